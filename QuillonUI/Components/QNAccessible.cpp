/*
 * Lets widgets tell assistive technologies their role, hidden state and selection. The setters
 * store these as dynamic properties on the widget, and the factory builds a KitAccessible for a
 * widget that carries at least one of them. That interface reads the properties on each query, so
 * later changes need no rebuild.
 */
#include "QuillonUI/Components/QNAccessible.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

#include <mutex>

namespace QuillonUI {

namespace {

constexpr char roleProperty[] = "qnAccessibleRole";
constexpr char hiddenProperty[] = "qnAccessibleHidden";
constexpr char selectedProperty[] = "qnAccessibleSelected";

class KitAccessible : public QAccessibleWidget {
public:
    explicit KitAccessible(QWidget* widget)
        : QAccessibleWidget(widget, defaultRole(widget))
    {
    }

    QAccessible::Role role() const override
    {
        const QVariant role = widget()->property(roleProperty);
        return role.isValid() ? QAccessible::Role(role.toInt()) : QAccessibleWidget::role();
    }

    // Static because the constructor calls it before the base class is built.
    static QAccessible::Role defaultRole(QWidget* widget)
    {
        return widget->inherits("QAbstractButton") ? QAccessible::Button : QAccessible::Client;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (widget()->property(hiddenProperty).toBool())
            s.invisible = true;
        // A value of false still marks the widget as selectable; only a widget never given the
        // property is left out.
        if (widget()->property(selectedProperty).isValid()) {
            s.selectable = true;
            s.selected = widget()->property(selectedProperty).toBool();
        }
        return s;
    }
};

QAccessibleInterface* kitFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget
        && (widget->property(roleProperty).isValid() || widget->property(hiddenProperty).isValid()
            || widget->property(selectedProperty).isValid()))
        return new KitAccessible(widget);
    // Null lets Qt go on looking, so widgets without kit properties keep their usual interface.
    return nullptr;
}

// Installs the kit's factory and drops an interface made for the widget before it had kit
// properties, so the next query builds the kit's.
void prepare(QWidget* widget)
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(kitFactory); });
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(widget);
        existing && !dynamic_cast<KitAccessible*>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

} // namespace

void qnSetAccessibleRole(QWidget* widget, QAccessible::Role role)
{
    widget->setProperty(roleProperty, int(role));
    prepare(widget);
}

void qnSetAccessibleHidden(QWidget* widget, bool hidden)
{
    widget->setProperty(hiddenProperty, hidden);
    prepare(widget);
}

void qnSetAccessibleSelected(QWidget* widget, bool selected)
{
    // Must be read before setProperty, which makes the property valid from then on.
    const bool first = !widget->property(selectedProperty).isValid();
    widget->setProperty(selectedProperty, selected);
    if (first)
        prepare(widget);
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // The event's state says which flags changed, not their new values, so this is true for a
        // deselection as well; the new value is read through state().
        changed.selected = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace QuillonUI

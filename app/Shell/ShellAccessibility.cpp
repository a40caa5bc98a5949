#include "app/Shell/ShellAccessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace Ferrowind::ShellAccessibility {

namespace {

constexpr const char* optInProperty = "ferrowindAccessible";
constexpr const char* valueProperty = "ferrowindAccessibleValue";
constexpr const char* selectedProperty = "ferrowindAccessibleSelected";
constexpr const char* hiddenProperty = "ferrowindAccessibleHidden";

class ShellAccessibleWidget : public QAccessibleWidget {
public:
    explicit ShellAccessibleWidget(QWidget* widget)
        : QAccessibleWidget(widget, roleOf(widget))
    {
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Value:
            return widget()->property(valueProperty).toString();
        case QAccessible::Name:
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            if (auto* button = qobject_cast<QAbstractButton*>(widget()))
                return button->text();
            return {};
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selected = widget()->property(selectedProperty).toBool();
        if (widget()->property(hiddenProperty).toBool())
            s.invisible = true;
        if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
            s.checkable = button->isCheckable();
            s.checked = button->isChecked();
        }
        return s;
    }

    QStringList actionNames() const override
    {
        if (qobject_cast<QAbstractButton*>(widget()))
            return {pressAction()};
        return QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && name == pressAction()) {
            if (button->isEnabled())
                button->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    static QAccessible::Role roleOf(QWidget* widget)
    {
        if (qobject_cast<QAbstractButton*>(widget))
            return widget->property("ferrowindAccessibleMenu").toBool() ? QAccessible::ButtonMenu : QAccessible::Button;
        return QAccessible::Client;
    }
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType() || !object->property(optInProperty).toBool())
        return nullptr;
    return new ShellAccessibleWidget(static_cast<QWidget*>(object));
}

void optIn(QWidget* widget)
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    if (widget->property(optInProperty).toBool())
        return;
    widget->setProperty(optInProperty, true);
    // A stock interface may already be cached for the widget (Qt creates one when an accessibility
    // event is sent during construction); drop it so the next query comes through the factory.
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(widget);
        existing && !dynamic_cast<ShellAccessibleWidget*>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

void announceChange(QWidget* widget)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(widget, widget->property(valueProperty));
    QAccessible::updateAccessibility(&event);
}

} // namespace

void setValue(QWidget* widget, const QString& value)
{
    optIn(widget);
    if (widget->property(valueProperty).toString() == value && widget->property(valueProperty).isValid())
        return;
    widget->setProperty(valueProperty, value);
    announceChange(widget);
}

void setSelected(QWidget* widget, bool selected)
{
    optIn(widget);
    widget->setProperty(selectedProperty, selected);
}

void setHidden(QWidget* widget)
{
    optIn(widget);
    widget->setProperty(hiddenProperty, true);
}

QString value(QWidget* widget)
{
    return widget->property(valueProperty).toString();
}

} // namespace Ferrowind::ShellAccessibility

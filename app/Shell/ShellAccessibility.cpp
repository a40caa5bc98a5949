#include "app/Shell/ShellAccessibility.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellText.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QUrl>
#include <QWidget>

namespace Ferrowind::ShellAccessibility {

namespace {

constexpr const char* optInProperty = "ferrowindAccessible";
constexpr const char* valueProperty = "ferrowindAccessibleValue";
constexpr const char* selectedProperty = "ferrowindAccessibleSelected";
constexpr const char* hiddenProperty = "ferrowindAccessibleHidden";
constexpr const char* expandedProperty = "ferrowindAccessibleExpanded";
constexpr const char* linkProperty = "ferrowindAccessibleLink";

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
            if (auto* box = qobject_cast<QComboBox*>(widget()))
                return box->currentText();
            return widget()->property(valueProperty).toString();
        case QAccessible::Name:
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            if (auto* button = qobject_cast<QAbstractButton*>(widget()))
                return shownText(button->text());
            return {};
        case QAccessible::Description: {
            // The Linux bridge drops the value of buttons, so it leads the description too.
            const QString value = text(QAccessible::Value);
            const QString described = QAccessibleWidget::text(t);
            if (value.isEmpty() || described == value)
                return described;
            return described.isEmpty() ? value : value + QStringLiteral(". ") + described;
        }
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
        if (const QVariant expanded = widget()->property(expandedProperty); expanded.isValid()) {
            s.expandable = true;
            s.expanded = expanded.toBool();
            s.collapsed = !expanded.toBool();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
            s.checkable = button->isCheckable();
            s.checked = button->isChecked();
        }
        return s;
    }

    QStringList actionNames() const override
    {
        if (qobject_cast<QAbstractButton*>(widget()) || isLink())
            return {pressAction()};
        if (qobject_cast<QComboBox*>(widget()))
            return {showMenuAction()};
        return QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && name == pressAction()) {
            if (button->isEnabled())
                button->click();
            return;
        }
        if (auto* box = qobject_cast<QComboBox*>(widget()); box && name == showMenuAction()) {
            if (box->isEnabled())
                box->showPopup();
            return;
        }
        if (auto* label = qobject_cast<QLabel*>(widget()); label && isLink() && name == pressAction()) {
            const QString address = label->property(linkProperty).toString();
            if (label->openExternalLinks())
                QDesktopServices::openUrl(QUrl(address));
            else
                emit label->linkActivated(address);
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    bool isLink() const { return widget()->property(linkProperty).isValid(); }

    static QAccessible::Role roleOf(QWidget* widget)
    {
        if (widget->property(linkProperty).isValid())
            return QAccessible::Link;
        if (qobject_cast<QComboBox*>(widget))
            return QAccessible::ComboBox;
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
    const QVariant value = qobject_cast<QComboBox*>(widget) ? QVariant(static_cast<QComboBox*>(widget)->currentText())
                                                            : widget->property(valueProperty);
    QAccessibleValueChangeEvent event(widget, value);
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

void setExpanded(QWidget* widget, bool expanded)
{
    optIn(widget);
    const QVariant before = widget->property(expandedProperty);
    widget->setProperty(expandedProperty, expanded);
    setValue(widget, expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    if (QAccessible::isActive() && before.isValid() && before.toBool() != expanded) {
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

// Tab leaves a one-link label at once: Qt's label would first walk its links with it, so Tab seems
// to do nothing.
class LinkKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* label = qobject_cast<QLabel*>(watched);
        if (!label || !label->parentWidget() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            || (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab))
            return false;
        QCoreApplication::sendEvent(label->parentWidget(), event);
        return true;
    }
};

void setLink(QLabel* label, const QString& address)
{
    label->setProperty(linkProperty, address);
    label->setAccessibleDescription(address);
    optIn(label);
    label->installEventFilter(new LinkKeys(label));
    // The label draws no focus of its own: a ring, kept transparent while it has none so nothing moves.
    label->setStyleSheet(QStringLiteral("QLabel { border: 2px solid transparent; border-radius: 4px; }"
                                        "QLabel:focus { border-color: %1; }")
                             .arg(FerrowindTheme::blue().name()));
}

void setChoiceBoxName(QComboBox* box, const QString& name)
{
    box->setAccessibleName(name);
    optIn(box);
    QObject::connect(box, &QComboBox::currentTextChanged, box, [box] { announceChange(box); });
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

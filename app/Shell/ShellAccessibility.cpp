/*
 * Supplies accessible interfaces for widgets that opt in and for menu actions given a name. The
 * setters store what is to be heard as dynamic properties on the widget or action, and the
 * installed factory looks for those marks when Qt asks for an interface. The interfaces read the
 * properties afresh on each query, so they need no copy to keep in step; a widget's role alone is
 * fixed at creation. Changes are announced after the property is written, so that a client asking
 * back gets the new answer.
 */
#include "app/Shell/ShellAccessibility.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellText.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace Ferrowind::ShellAccessibility {

namespace {

// Keys of the dynamic properties that link the setters to the interfaces. For some of them being
// absent differs from being false: a widget is expandable or a link as soon as the property
// exists, whatever it holds.
constexpr const char* optInProperty = "ferrowindAccessible";
constexpr const char* valueProperty = "ferrowindAccessibleValue";
constexpr const char* selectedProperty = "ferrowindAccessibleSelected";
constexpr const char* hiddenProperty = "ferrowindAccessibleHidden";
constexpr const char* expandedProperty = "ferrowindAccessibleExpanded";
constexpr const char* linkProperty = "ferrowindAccessibleLink";
constexpr const char* actionNameProperty = "ferrowindAccessibleName";

// Answers from the widget's current properties and leaves the rest to QAccessibleWidget. It exists
// only for widgets that carry the opt-in property.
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
            // A box's current text is its value, so a value stored on it by setValue() is not
            // reported here.
            if (auto* box = qobject_cast<QComboBox*>(widget()))
                return box->currentText();
            return widget()->property(valueProperty).toString();
        case QAccessible::Name:
            // A name set explicitly wins over the button's text. A widget with neither gets an
            // empty name.
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            if (auto* button = qobject_cast<QAbstractButton*>(widget()))
                return shownText(button->text());
            return {};
        case QAccessible::Description: {
            // The Linux bridge drops the value of buttons, so it leads the description too.
            const QString value = text(QAccessible::Value);
            const QString described = QAccessibleWidget::text(t);
            // A value of "Selected" with the description "Opens the list" reads "Selected. Opens
            // the list". With no description the value stands alone, and when both are the same
            // text it is said once.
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
        // Only ever adds the invisible state; a widget that Qt already reports as invisible stays
        // so.
        if (widget()->property(hiddenProperty).toBool())
            s.invisible = true;
        // A valid property holding false means collapsed, while a missing one means not
        // expandable. A header button takes this branch even if it is checkable, so it is not
        // announced as expanded and checked at once.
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
        // These lists replace the base class's names, though doAction() still passes on names it
        // does not handle itself.
        if (qobject_cast<QAbstractButton*>(widget()) || isLink())
            return {pressAction()};
        if (qobject_cast<QComboBox*>(widget()))
            return {showMenuAction()};
        return QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        // A press on a disabled button is used up here without effect. click() runs the same
        // signals as a click by the user.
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
            // Follows QLabel's own split: with external links on, the address is opened and no
            // signal is sent; otherwise the listeners of linkActivated decide.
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

    // Runs once, while the interface is being constructed. The link and menu properties must
    // therefore be set before the first accessible query, or the widget keeps the role it had
    // then.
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

// A menu entry with a name of its own; otherwise it behaves as Qt's entries do.
class ShellAccessibleMenuEntry : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit ShellAccessibleMenuEntry(QAction* action)
        : action_(action)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must name the base class: it is the second base, so its address can differ from
        // that of `this`, and a void pointer cannot correct that later.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    // Turns false once the action is deleted or taken out of its menu, since an interface can
    // outlive both.
    bool isValid() const override { return action_ && menu(); }
    QObject* object() const override { return action_; }
    QWindow* window() const override
    {
        QMenu* owner = menu();
        return owner ? owner->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(menu()); }
    QAccessibleInterface* child(int index) const override
    {
        // The only possible child is the submenu, at index 0; childCount() and indexOfChild() have
        // to agree with this.
        if (index != 0 || !action_ || !action_->menu())
            return nullptr;
        return QAccessible::queryAccessibleInterface(action_->menu());
    }
    int childCount() const override { return action_ && action_->menu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && action_ && child->object() == action_->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!action_)
            return {};
        switch (t) {
        case QAccessible::Name:
            return action_->property(actionNameProperty).toString();
        case QAccessible::Description:
            // With no tooltip of its own, an action returns its text for both calls. Equal strings
            // would only repeat the entry, so they give no description.
            return action_->toolTip() == action_->iconText() ? QString() : action_->toolTip();
        case QAccessible::Accelerator:
            return action_->shortcut().toString(QKeySequence::NativeText);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override { }

    QRect rect() const override
    {
        QMenu* owner = menu();
        if (!owner || !action_)
            return {};
        // The geometry is relative to the menu, but clients expect screen coordinates. An entry at
        // (4, 30) in a menu at (100, 200) is reported at (104, 230), with its size unchanged.
        const QRect local = owner->actionGeometry(action_);
        return QRect(owner->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::Role role() const override
    {
        return action_ && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        QMenu* owner = menu();
        // An entry that is not on show reports invisible and nothing more, so it is never
        // announced as focused or checked.
        if (!owner || !action_ || !owner->isVisible() || !action_->isVisible()) {
            s.invisible = true;
            return s;
        }
        s.focusable = true;
        s.disabled = !action_->isEnabled();
        // Keyboard focus belongs to the menu as a whole, so its active entry stands for the
        // focused one.
        s.focused = owner->activeAction() == action_;
        s.checkable = action_->isCheckable();
        s.checked = action_->isChecked();
        s.hasPopup = action_->menu() != nullptr;
        return s;
    }

    QStringList actionNames() const override
    {
        if (!action_ || !action_->isEnabled())
            return {};
        return action_->menu() ? QStringList {showMenuAction()} : QStringList {pressAction()};
    }
    void doAction(const QString& name) override
    {
        // Checked again although actionNames() lists nothing for a disabled entry: the client may
        // hold names from before it was disabled.
        if (!action_ || !action_->isEnabled())
            return;
        if (name == pressAction())
            action_->trigger();
        else if (name == showMenuAction() && menu())
            menu()->setActiveAction(action_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Finds the menu that contains the entry, not the submenu it opens, which is action_->menu().
    // An action can also sit in other widgets, such as toolbars, so those are passed over and the
    // first menu found supplies window, position and state.
    QMenu* menu() const
    {
        if (!action_)
            return nullptr;
        for (QObject* owner : action_->associatedObjects()) {
            if (auto* shown = qobject_cast<QMenu*>(owner))
                return shown;
        }
        return nullptr;
    }

    // Guarded because the interface does not own the action; it reads as null after deletion,
    // which the methods above test for.
    QPointer<QAction> action_;
};

// Returning null leaves the object to Qt's other factories. Actions are tested first because they
// are not widgets and carry a different mark. Qt's cache takes over the interface returned.
QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (auto* action = qobject_cast<QAction*>(object); action && action->property(actionNameProperty).isValid())
        return new ShellAccessibleMenuEntry(action);
    if (!object || !object->isWidgetType() || !object->property(optInProperty).toBool())
        return nullptr;
    return new ShellAccessibleWidget(static_cast<QWidget*>(object));
}

void installFactory()
{
    // A static initialiser runs once, so every setter can call this without installing the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Marks the widget and makes sure its interface is ours. If nothing is cached, the query below
// creates our interface on the spot and so fixes the role, which is why properties that decide the
// role come before this call.
void optIn(QWidget* widget)
{
    installFactory();
    if (widget->property(optInProperty).toBool())
        return;
    // Has to precede the query, as the factory turns down widgets without the mark.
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
    // A box is announced with its current text, matching what text() gives as its value.
    const QVariant value = qobject_cast<QComboBox*>(widget) ? QVariant(static_cast<QComboBox*>(widget)->currentText())
                                                            : widget->property(valueProperty);
    QAccessibleValueChangeEvent event(widget, value);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void setValue(QWidget* widget, const QString& value)
{
    optIn(widget);
    // An unset property also reads as an empty string. The isValid() test lets a first value of ""
    // be stored and announced, while a repeated one is dropped.
    if (widget->property(valueProperty).toString() == value && widget->property(valueProperty).isValid())
        return;
    widget->setProperty(valueProperty, value);
    announceChange(widget);
}

namespace {

// Holds at most one watcher, created empty on first use; setting another replaces it.
std::function<void(QWidget*, QAccessible::State)>& stateWatcher()
{
    static std::function<void(QWidget*, QAccessible::State)> watcher;
    return watcher;
}

} // namespace

void announceStateChange(QWidget* widget, QAccessible::State changed)
{
    // Comes before the isActive() test, so the watcher is called even with no assistive technology
    // running.
    if (stateWatcher())
        stateWatcher()(widget, changed);
    if (!QAccessible::isActive())
        return;
    // The event says which states changed, not what they became. Clients read the new values from
    // state(), so the caller must have stored them already.
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void watchStateChanges(std::function<void(QWidget*, QAccessible::State)> watcher)
{
    stateWatcher() = std::move(watcher);
}

void setSelected(QWidget* widget, bool selected)
{
    optIn(widget);
    // Read before it is overwritten. The first setting is treated as setup: unset to true is
    // silent, false to true is announced, and true to true is silent again.
    const QVariant before = widget->property(selectedProperty);
    widget->setProperty(selectedProperty, selected);
    // Otherwise a screen reader keeps announcing the row it last heard as selected.
    if (before.isValid() && before.toBool() != selected) {
        QAccessible::State changed;
        // Marks the flag as changed, so it is true for deselecting as well.
        changed.selected = true;
        announceStateChange(widget, changed);
    }
}

void setExpanded(QWidget* widget, bool expanded)
{
    optIn(widget);
    const QVariant before = widget->property(expandedProperty);
    widget->setProperty(expandedProperty, expanded);
    // The value is updated before the state event goes out, so a client reacting to that event
    // finds both in agreement.
    setValue(widget, expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    if (before.isValid() && before.toBool() != expanded) {
        QAccessible::State changed;
        // state() derives one flag as the opposite of the other, so a turn always changes both.
        changed.expanded = true;
        changed.collapsed = true;
        announceStateChange(widget, changed);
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
        // Shift is let through because Shift+Tab arrives as Backtab with that modifier.
        // Combinations with Ctrl or Alt, and labels without a parent, keep Qt's handling.
        if (!label || !label->parentWidget() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            || (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab))
            return false;
        // The parent moves the focus on, as it would for a Tab the label had ignored. Returning
        // true then keeps the label from handling the same key.
        QCoreApplication::sendEvent(label->parentWidget(), event);
        return true;
    }
};

void setLink(QLabel* label, const QString& address)
{
    // Set before optIn(), which may create the interface at once: without this property its role
    // would not be a link.
    label->setProperty(linkProperty, address);
    label->setAccessibleDescription(displayName(address));
    optIn(label);
    // Parented to the label, so the filter is deleted with it.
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
    // The box is also the context object, so the connection ends with it. The new text is already
    // current when the signal arrives.
    QObject::connect(box, &QComboBox::currentTextChanged, box, [box] { announceChange(box); });
}

void setHidden(QWidget* widget)
{
    optIn(widget);
    // Affects only the reported state; the widget is still painted and keeps its place in the
    // layout.
    widget->setProperty(hiddenProperty, true);
}

QString value(QWidget* widget)
{
    // Gives the stored value alone: empty if none was set, and not a combo box's current text.
    return widget->property(valueProperty).toString();
}

void setName(QAction* action, const QString& name)
{
    installFactory();
    // The factory makes our entry only for actions that have this property, so it has to be in
    // place before the query below.
    action->setProperty(actionNameProperty, name);
    // An entry already asked for has Qt's interface cached; the next query comes through ours.
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(action);
        existing && !dynamic_cast<ShellAccessibleMenuEntry*>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

} // namespace Ferrowind::ShellAccessibility

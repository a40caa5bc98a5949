/*
 * Runs a window-modal sheet from showing to handing the focus back. Showing it records the control
 * and window that had the focus, then puts the focus on a control of the sheet. While it is open,
 * plain Escape and Return go to the registered buttons, and Tab goes to the ScreenFocus first.
 * Closing hides the sheet at once but returns the focus on a later turn of the event loop, working
 * from copies because the sheet may be gone by then.
 */
#include "app/Shell/SheetDialog.h"

#include "app/Shell/ReadingOrder.h"
#include "app/Shell/ScreenFocus.h"
#include "app/Shell/ShellStyle.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>
#include <QTimer>

namespace Ferrowind {

SheetDialog::SheetDialog(QWidget* parent)
    : QDialog(parent, Qt::Sheet)
    , focus_(new ScreenFocus(this))
{
    setWindowModality(Qt::WindowModal);
}

void SheetDialog::setDefaultButton(QAbstractButton* button)
{
    defaultButton_ = button;
    // Other kinds of button have no default state in Qt, but Return still reaches them through
    // keyPressEvent().
    if (auto* push = qobject_cast<QPushButton*>(button))
        push->setDefault(true);
}

void SheetDialog::setCancelButton(QAbstractButton* button)
{
    cancelButton_ = button;
}

void SheetDialog::setSurface(const QColor& background, const QColor& text)
{
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, background);
    colors.setColor(QPalette::WindowText, text);
    setPalette(colors);
    setStyleSheet(shellStyleSheet());
}

void SheetDialog::setHeading(QLabel* heading)
{
    heading_ = heading;
    titleByHeading();
}

void SheetDialog::titleByHeading()
{
    // A title bar is one line.
    if (heading_)
        setWindowTitle(heading_->text().simplified());
}

void SheetDialog::present()
{
    setAttribute(Qt::WA_DeleteOnClose);
    open();
}

void SheetDialog::showEvent(QShowEvent* event)
{
    titleByHeading();
    // The control that opened the sheet still has the focus while the sheet is being shown.
    if (!openerWindow_) {
        // Focus inside the sheet itself is no opener; the parent's window is then recorded without
        // a control. While the recorded window lives, showing the sheet again keeps the first
        // opener.
        if (QWidget* focused = QApplication::focusWidget(); focused && !isAncestorOf(focused)) {
            opener_ = ScreenFocus::identify(focused);
            openerWindow_ = focused->window();
        } else if (parentWidget()) {
            openerWindow_ = parentWidget()->window();
        }
    }
    ScreenFocus::quietScrollAreas(this);
    // A control given the focus before the sheet was shown keeps it if it is a stop; otherwise the
    // first stop takes it.
    QWidget* chosen = focusWidget();
    if (!chosen || !ReadingOrder::isStop(chosen)) {
        const QList<QWidget*> stops = ReadingOrder::stops(this);
        if (!stops.isEmpty())
            stops.front()->setFocus(Qt::OtherFocusReason);
    }
    QDialog::showEvent(event);
}

void SheetDialog::done(int result)
{
    // The sheet has to close before the window below can take over. The delayed lambda captures no
    // `this`, so it may outlive the sheet.
    QDialog::done(result);
    // A sheet opened from another sheet that has closed meanwhile goes back to the window below.
    QPointer<QWidget> home = parentWidget() ? parentWidget()->window() : nullptr;
    // Once the window it came from is active again.
    QTimer::singleShot(0, qApp, [opener = opener_, window = openerWindow_, home] {
        QWidget* target = window ? window.data() : home.data();
        if (!target || !target->isVisible())
            return;
        // The window manager usually does this; some platforms leave no window active.
        if (!target->isActiveWindow())
            target->activateWindow();
        // The recorded control belongs to the recorded window, so the fallback window gets an
        // empty one.
        if (ScreenFocus* keeper = ScreenFocus::of(target))
            keeper->giveBack(target == window ? opener : ScreenFocus::Control {});
        else if (opener.widget && ReadingOrder::isStop(opener.widget))
            ReadingOrder::focus(opener.widget, Qt::OtherFocusReason);
    });
}

bool SheetDialog::focusNextPrevChild(bool next)
{
    return focus_->moveFocus(next) || QDialog::focusNextPrevChild(next);
}

void SheetDialog::keyPressEvent(QKeyEvent* event)
{
    // Keypad Enter carries KeypadModifier, which is masked out: it alone leaves 0 and is handled
    // below, while Shift+Return leaves Shift and goes to QDialog.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        // Clicking runs whatever is connected to the button. With no button, or a disabled one,
        // the sheet is rejected directly.
        if (cancelButton_ && cancelButton_->isEnabled())
            cancelButton_->click();
        else
            reject();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (defaultButton_) {
            if (defaultButton_->isEnabled() && defaultButton_->isVisible())
                defaultButton_->click();
            // The key is used up even when the default button is disabled or hidden, so QDialog
            // does not press another button in its place.
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Ferrowind

#include "moc_SheetDialog.cpp"

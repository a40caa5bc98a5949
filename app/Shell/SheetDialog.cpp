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
{
    setWindowModality(Qt::WindowModal);
}

void SheetDialog::setDefaultButton(QAbstractButton* button)
{
    defaultButton_ = button;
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
    if (!opener_) {
        if (QWidget* focused = QApplication::focusWidget(); focused && !isAncestorOf(focused)) {
            opener_ = focused;
            openerWindow_ = focused->window();
            openerPlace_ = ReadingOrder::placeIn(focused, focused->window());
            if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(focused))
                openerName_ = node->text(QAccessible::Name);
        }
    }
    ScreenFocus::quietScrollAreas(this);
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
    QDialog::done(result);
    if (!openerWindow_)
        return;
    // Once the window it came from is active again.
    QTimer::singleShot(
        0, openerWindow_.data(), [opener = opener_, window = openerWindow_, name = openerName_, place = openerPlace_] {
            if (!window)
                return;
            // The window manager usually does this; some platforms leave no window active.
            if (!window->isActiveWindow())
                window->activateWindow();
            QWidget* target = opener && ReadingOrder::isStop(opener) ? opener.data() : nullptr;
            // A rebuilt screen made the control afresh: the one of the same name, else the nearest.
            if (!target) {
                qint64 best = 0;
                for (QWidget* stop : ReadingOrder::stops(window)) {
                    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(stop);
                    const bool sameName = node && !name.isEmpty() && node->text(QAccessible::Name) == name;
                    const QPoint delta = ReadingOrder::placeIn(stop, window).center() - place.center();
                    const qint64 distance = qint64 {delta.x()} * delta.x() + qint64 {delta.y()} * delta.y()
                        + (sameName ? 0 : qint64 {1} << 40);
                    if (!target || distance < best) {
                        target = stop;
                        best = distance;
                    }
                }
            }
            if (target)
                ReadingOrder::focus(target, Qt::OtherFocusReason);
        });
}

void SheetDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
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

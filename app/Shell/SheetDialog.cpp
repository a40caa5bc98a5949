#include "app/Shell/SheetDialog.h"

#include "app/Shell/ShellStyle.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>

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

void SheetDialog::showEvent(QShowEvent* event)
{
    titleByHeading();
    QDialog::showEvent(event);
}

void SheetDialog::present()
{
    setAttribute(Qt::WA_DeleteOnClose);
    open();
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

#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QString>

#include "app/Shell/ScreenFocus.h"

namespace Ferrowind {

// A window-modal sheet over the main window: Escape presses the cancel button (or closes the sheet),
// Return and Enter press the default button while it is enabled. It opens with focus on its first
// control (or the one it chose), keeps it on its controls in reading order as the main window does
// and, once closed, gives focus back to the control that opened it (or the one made in its place).
class SheetDialog : public QDialog {
    Q_OBJECT
public:
    explicit SheetDialog(QWidget* parent = nullptr);

    void setDefaultButton(QAbstractButton* button);
    void setCancelButton(QAbstractButton* button);
    QAbstractButton* defaultButton() const { return defaultButton_; }
    QAbstractButton* cancelButton() const { return cancelButton_; }

    // Fills the sheet with `background`, draws its plain text in `text` and gives its controls the
    // shell's style.
    void setSurface(const QColor& background, const QColor& text);

    // The label that says what the sheet does. The sheet's window is titled by it (else the window
    // manager shows the application's name), as the heading reads when the sheet is shown.
    void setHeading(QLabel* heading);
    QLabel* heading() const { return heading_; }

    // Shows the sheet window-modally without blocking; it deletes itself once closed.
    void present();

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;

private:
    ScreenFocus* focus_;
    ScreenFocus::Control opener_;
    QPointer<QWidget> openerWindow_;
    void titleByHeading();

    QPointer<QLabel> heading_;
    QPointer<QAbstractButton> defaultButton_;
    QPointer<QAbstractButton> cancelButton_;
};

} // namespace Ferrowind

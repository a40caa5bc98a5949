#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QWidget;

namespace Ferrowind {

// Keyboard focus in the main window: Tab walks the sidebar and then the shown screen in reading
// order, and focus that a control loses by being disabled, hidden or rebuilt goes to the nearest
// control of the same screen instead of falling out of it.
class ScreenFocus : public QObject {
    Q_OBJECT
public:
    ScreenFocus(QWidget* sidebar, std::function<QWidget*()> screen, QObject* parent = nullptr);

    // Moves focus as Tab (`next`) or Shift+Tab does; false when focus is neither in the sidebar nor
    // on a stop of the screen, so Qt's own chain decides.
    bool moveFocus(bool next);

    // The screen's first stop in reading order, or none.
    QWidget* firstStop() const;

    // Scroll areas under `root` stop taking focus themselves: their controls take it and scroll them.
    static void quietScrollAreas(QWidget* root);

protected:
    // Makes every scroll area of the application quiet as it is first shown.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusChanged(QWidget* old, QWidget* now);
    void restore();

    QWidget* sidebar_;
    std::function<QWidget*()> screen_;
    QPointer<QWidget> last_;
    QPointer<QWidget> lastScreen_;
    QRect lastPlace_;
    bool restorePending_ = false;
};

} // namespace Ferrowind

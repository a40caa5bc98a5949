#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace Ferrowind {

// Keyboard focus in a window: Tab walks the sidebar and then the shown screen (or a sheet's own
// controls) in reading order, and an action never leaves focus anywhere but on the control that
// acted or on what the action opened. A control that goes away under the focus (hidden, disabled,
// rebuilt, deleted) keeps it until the screen has settled; then the control made afresh in its
// place takes it (same kind, same name), else the nearest control of the same screen. Focus never
// falls to the sidebar, to the last control or to nothing, and no scroll area jumps on the way.
class ScreenFocus : public QObject {
    Q_OBJECT
public:
    // The main window: the sidebar and the screen the detail area shows.
    ScreenFocus(QWidget* sidebar, std::function<QWidget*()> screen, QObject* parent = nullptr);
    // A sheet: its controls alone.
    explicit ScreenFocus(QWidget* sheet);
    ~ScreenFocus() override;

    // What identifies a control across a rebuild: the widget while it lives, else its kind, its
    // object name, its accessible name and where it was in its window.
    struct Control {
        QPointer<QWidget> widget;
        QByteArray kind;
        QString objectName;
        QString name;
        QRect place;
    };
    static Control identify(QWidget* widget);

    // The keeper of `window` (the main window or a sheet), if it has one.
    static ScreenFocus* of(const QWidget* window);

    // Moves focus as Tab (`next`) or Shift+Tab does. Called by Qt for a control that is going away
    // (hidden or disabled with the focus), it keeps the focus where it is until things settle.
    // False when focus is neither in the sidebar nor on the screen, so Qt's own chain decides.
    bool moveFocus(bool next);

    // The screen's first stop in reading order, or none.
    QWidget* firstStop() const;

    // Focus back to `control` or what stands in for it now (after a sheet over the window closed).
    void giveBack(const Control& control);

    // What an action opened takes the focus once shown, while the focus is still where it was when
    // the action asked (or was lost meanwhile): a user who moved on is left alone.
    static void handOver(QWidget* opened);

    // Scroll areas under `root` stop taking focus themselves: their controls take it and scroll them.
    static void quietScrollAreas(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* screen() const { return screen_(); }
    QWidget* window() const;
    bool inScope(const QWidget* widget) const;
    void walk(QWidget* from, bool next);
    QWidget* standIn(const Control& control, bool* same = nullptr) const;
    void focusChanged(QWidget* old, QWidget* now);
    void scheduleRestore();
    void restore();
    void returnToAwaited();

    QWidget* sidebar_ = nullptr;
    std::function<QWidget*()> screen_;
    QWidget* sheet_ = nullptr;
    Control last_;
    QPointer<QWidget> lastScreen_;
    bool restorePending_ = false;
    int attempts_ = 0;
    // The control a neighbour stands in for until the screen shows it again.
    Control awaited_;
    QPointer<QWidget> standingIn_;
    bool returnPending_ = false;
};

} // namespace Ferrowind

#pragma once

#include <QIcon>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace Ferrowind {

// The application's life-cycle answers: the icon, fitting the first window into its screen,
// staying alive without windows, and the quit review.
class FerrowindAppDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks what work is running; set each time the main window's content is shown.
    std::function<std::optional<QString>()> activeWork;
    // The application icon drawn from the page art; an empty icon leaves the current one.
    std::function<QIcon()> appIcon;

    // Sets the icon and schedules fitting `firstWindow` into its screen on a later turn.
    void didFinishLaunching(QWidget* firstWindow);
    void didBecomeActive();
    // The application keeps running after its last window closes.
    bool shouldTerminateAfterLastWindowClosed() const { return false; }
    // The quit review: true lets the termination through.
    bool shouldTerminate(QWidget* parent = nullptr);

    // The margin kept free on every side of the screen's available area.
    static constexpr int screenInset = 18;
    // The frame moved (and shrunk where needed) into `area`; unchanged when it already lies inside.
    static QRect fittedFrame(const QRect& frame, const QRect& area);
    // Fits the window's frame into its screen's available area inset by 18.
    static void fitIntoScreen(QWidget* window);

private:
    void applyIcon();
};

} // namespace Ferrowind

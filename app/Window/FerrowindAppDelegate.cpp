/*
 * Sets the application icon, fits the first window into its screen and puts quitting to a review.
 * The icon and the running work come from callbacks that may be unset. After launch, fitIntoScreen
 * runs from a zero timer: it measures the window, lets fittedFrame work out the rectangle and
 * applies it only if it differs.
 */
#include "app/Window/FerrowindAppDelegate.h"

#include "app/Shell/FerrowindQuitReview.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace Ferrowind {

void FerrowindAppDelegate::applyIcon()
{
    if (!appIcon)
        return;
    const QIcon icon = appIcon();
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}

void FerrowindAppDelegate::didFinishLaunching(QWidget* firstWindow)
{
    applyIcon();
    // The weak pointer turns null if the window is destroyed before the timer fires, and the fit
    // is then skipped.
    QPointer<QWidget> window = firstWindow;
    QTimer::singleShot(0, this, [window] {
        if (window)
            fitIntoScreen(window);
    });
}

void FerrowindAppDelegate::didBecomeActive()
{
    applyIcon();
}

bool FerrowindAppDelegate::shouldTerminate(QWidget* parent)
{
    const std::optional<QString> work = activeWork ? activeWork() : std::nullopt;
    return FerrowindQuitReview::shouldQuit(QStringLiteral("Ferrowind"), work, parent);
}

QRect FerrowindAppDelegate::fittedFrame(const QRect& frame, const QRect& area)
{
    if (area.contains(frame))
        return frame;
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    // QRect's right() and bottom() are inclusive; the edges are computed from left + width.
    const int areaRight = area.x() + area.width();
    const int areaBottom = area.y() + area.height();
    // The width is already capped to the area, so the far-edge limit never falls left of the area.
    // With an area from 18 to 1902 and a frame at 1500, 600 wide, x becomes min(1500, 1302) =
    // 1302.
    const int x = std::min(std::max(frame.x(), area.x()), areaRight - width);
    const int y = std::min(std::max(frame.y(), area.y()), areaBottom - height);
    return {x, y, width, height};
}

void FerrowindAppDelegate::fitIntoScreen(QWidget* window)
{
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry().adjusted(screenInset, screenInset, -screenInset, -screenInset);
    const QRect frame = window->frameGeometry();
    const QRect fitted = fittedFrame(frame, area);
    if (fitted == frame)
        return;
    // The window decorations keep their size; the client area takes the rest of the new frame.
    const QRect client = window->geometry();
    // The fit works on the outer frame but setGeometry takes the client area. A client starting 30
    // below the frame's top gives a top margin of 30.
    const QMargins decoration(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
        frame.bottom() - client.bottom());
    window->setGeometry(fitted.marginsRemoved(decoration));
    window->repaint();
}

} // namespace Ferrowind

#include "moc_FerrowindAppDelegate.cpp"

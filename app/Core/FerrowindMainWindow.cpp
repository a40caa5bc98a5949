/*
 * Fixes the main window's title and sizes, and turns Qt's show and close events into contentShown
 * and the shouldClose question.
 */
#include "app/Core/FerrowindMainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

namespace Ferrowind {

FerrowindMainWindow::FerrowindMainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Ferrowind"));
    setMinimumSize(minimumContentSize);
    resize(defaultContentSize);
}

void FerrowindMainWindow::centre()
{
    QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!target)
        return;
    // On a 1920 × 1040 area at the origin, 1180 × 740 lands at (370, 150).
    QRect frame(QPoint(), size());
    frame.moveCenter(target->availableGeometry().center());
    move(frame.topLeft());
}

void FerrowindMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimized window.
    if (!event->spontaneous())
        emit contentShown();
}

void FerrowindMainWindow::closeEvent(QCloseEvent* event)
{
    // An empty shouldClose permits closing.
    if (shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace Ferrowind

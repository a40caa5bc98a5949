/*
 * Holds the root view, sizes and centres the window around it, and passes showing and closing on
 * to its owner. Showing emits contentShown; closing first asks the shouldClose callback, which can
 * veto it.
 */
#include "app/Window/FerrowindMainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>

namespace Ferrowind {

FerrowindMainWindow::FerrowindMainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Ferrowind"));
    resizeToDefault();
}

void FerrowindMainWindow::setContent(QWidget* content)
{
    content->setMinimumSize(minimumContentSize);
    setCentralWidget(content);
}

void FerrowindMainWindow::resizeToDefault()
{
    // A menu bar drawn inside the window takes its height from the window, not from the content.
    const QWidget* bar = menuWidget();
    const auto* menuBar = qobject_cast<const QMenuBar*>(bar);
    const bool inside = bar && !(menuBar && menuBar->isNativeMenuBar());
    // A bar 30 high inside the window gives 1180 × 770, no bar 1180 × 740. The constructor's call
    // finds no bar yet, so the size has to be set again once one is installed.
    resize(defaultContentSize + QSize(0, inside ? bar->sizeHint().height() : 0));
}

void FerrowindMainWindow::centre()
{
    QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!target)
        return;
    QRect frame(QPoint(), size());
    frame.moveCenter(target->availableGeometry().center());
    move(frame.topLeft());
}

void FerrowindMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore from minimised, and
    // emit nothing.
    if (!event->spontaneous())
        emit contentShown();
}

void FerrowindMainWindow::closeEvent(QCloseEvent* event)
{
    // With no callback set, the close goes through.
    if (shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace Ferrowind

#include "moc_FerrowindMainWindow.cpp"

/*
 * Lets a launch prove that the main window really comes up, then ends the process with status 0
 * for success or 1 for failure. The command line is searched for the switch once; the first shown
 * content arms a single timer, whose callback looks for the window, draws it and exits.
 */
#include "app/Core/ContextStartupCheck.h"

#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace Ferrowind {

namespace {

QStringList processArguments()
{
    if (QCoreApplication::instance())
        return QCoreApplication::arguments();
    // Before the application object exists Qt has no arguments to give, so they are read from the
    // kernel's list, where each one ends in a null byte.
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray& argument : file.readAll().split('\0'))
        arguments.append(QString::fromLocal8Bit(argument));
    return arguments;
}

bool hasContent(QWidget* window)
{
    // A QMainWindow has its internal layout as a child from the start, so only the central widget
    // tells whether content was set.
    if (auto* main = qobject_cast<QMainWindow*>(window))
        return main->centralWidget() != nullptr;
    return !window->children().isEmpty();
}

void writeAll(int descriptor, const char* text, std::size_t size)
{
    // write() may take only part of the text, so the loop moves on by the amount accepted.
    while (size > 0) {
        const ssize_t written = ::write(descriptor, text, size);
        if (written <= 0)
            return;
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}

} // namespace

bool ContextStartupCheck::started_ = false;

bool ContextStartupCheck::enabled()
{
    static const bool value = processArguments().contains(QStringLiteral("--check-app-startup"));
    return value;
}

QWidget* ContextStartupCheck::verifiedWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowTitle() != QStringLiteral("Ferrowind") || !hasContent(window))
            continue;
        // Pending layout work is applied now, and repaint() paints at once where update() would
        // wait for an event loop turn that the exit cuts off.
        if (window->layout())
            window->layout()->activate();
        window->repaint();
        return window;
    }
    return nullptr;
}

void ContextStartupCheck::windowAppeared()
{
    if (!enabled() || started_)
        return;
    // Set before the timer fires, so content shown again within the 300 ms does not arm a second
    // check.
    started_ = true;
    QTimer::singleShot(300, Qt::PreciseTimer, qApp, [] {
        // The process ends here directly, without a termination request or the quit review.
        if (!verifiedWindow())
            ::_exit(1);
        static constexpr char line[] = "Ferrowind app startup verified\n";
        // Written straight to the descriptor because _exit() flushes no stdio buffers; the size
        // leaves out the terminating null.
        writeAll(STDOUT_FILENO, line, sizeof line - 1);
        ::_exit(0);
    });
}

} // namespace Ferrowind

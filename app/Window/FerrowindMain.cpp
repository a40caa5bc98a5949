#include "app/Window/FerrowindMain.h"

#include "app/Core/ContextUIResources.h"
#include "app/Window/FerrowindApp.h"

#include <QGuiApplication>

#include <cstdio>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace Ferrowind::FerrowindMain {

namespace {

bool hasArgument(int argc, char** argv, std::string_view flag)
{
    // Only exact, whole arguments count: "--check-ui-resources=1" is not the flag.
    for (int index = 1; index < argc; ++index) {
        if (argv[index] && std::string_view(argv[index]) == flag)
            return true;
    }
    return false;
}

void dropQtMessages(QtMsgType type, const QMessageLogContext&, const QString&)
{
    // A fatal message (no display to open, no platform plugin) is a failed check: exit status 1
    // with nothing printed, instead of an abort.
    if (type == QtFatalMsg)
        ::_exit(1);
}

// The self-check modes print exactly one line. Qt's messages are dropped, and standard error is
// pointed at /dev/null so that libraries below Qt (fontconfig, the platform plugin) print nothing;
// the returned descriptor is the original standard error, for the check's own failure line.
int silenceDiagnostics()
{
    qInstallMessageHandler(dropQtMessages);
    std::fflush(stderr);
    const int original = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    return original;
}

void writeAll(int descriptor, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

int checkUIResources(int argc, char** argv)
{
    const int errorOutput = silenceDiagnostics();
    // Registering fonts needs a GUI application, never a display: no window is created in this mode.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bool loaded = false;
    {
        QGuiApplication application(argc, argv);
        loaded = ContextUIResources::loaded();
    }
    if (loaded) {
        std::fputs("Ferrowind UI resources loaded\n", stdout);
        std::fflush(stdout);
        return 0;
    }
    writeAll(errorOutput >= 0 ? errorOutput : STDERR_FILENO, "Ferrowind UI resources missing or invalid\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (hasArgument(argc, argv, "--check-ui-resources"))
        return checkUIResources(argc, argv);
    if (hasArgument(argc, argv, "--check-app-startup"))
        silenceDiagnostics();
    return FerrowindApp::run(argc, argv);
}

} // namespace Ferrowind::FerrowindMain

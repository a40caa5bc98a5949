#pragma once

class QWidget;

namespace Ferrowind {

// The start-up self-check: with "--check-app-startup", 0.3 s after the main window's content is
// first shown, verifies that a visible window titled "Ferrowind" with content exists, draws it,
// prints one line and ends the process.
class ContextStartupCheck {
public:
    ContextStartupCheck() = delete;

    // The command line holds the exact argument "--check-app-startup" (computed once, thread-safe).
    static bool enabled();

    // Called every time the main window's content is shown; starts the check once, in check mode only.
    static void windowAppeared();

    // The first visible top-level window titled exactly "Ferrowind" with content, laid out and drawn;
    // null when there is none. Main thread.
    static QWidget* verifiedWindow();

private:
    static bool started_;
};

} // namespace Ferrowind

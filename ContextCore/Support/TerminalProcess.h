#pragma once

#include "ContextCore/Support/ContainedChild.h"
#include "ContextCore/Support/FileDescriptor.h"
#include "ContextCore/Support/InteractiveProcess.h"
#include "ContextCore/Support/Process.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace ContextCore {

struct TerminalProcessRequest {
    std::filesystem::path executable; // an absolute path to the program
    std::vector<std::string> arguments; // without the program name
    std::filesystem::path workingFolder; // empty: this process's current folder
    ProcessEnvironment environment; // the child's whole environment
    unsigned short rows = 64;
    unsigned short columns = 132;

    friend bool operator==(const TerminalProcessRequest&, const TerminalProcessRequest&) = default;
};

// A child run on a pseudo-terminal of its own, for tools that only show something to a person at a
// terminal. The child leads a new session with the terminal as its controlling terminal (so the
// whole session is its process group); the parent keeps the master side, non-blocking. The child
// runs contained (see ContainedChild): every way out (stop, destruction) ends the whole group and
// every descendant that left it, and reaps the child.
class TerminalProcess {
public:
    static std::expected<TerminalProcess, ProcessError> launch(const TerminalProcessRequest& request);

    ~TerminalProcess();
    TerminalProcess(TerminalProcess&& other) noexcept;
    TerminalProcess& operator=(TerminalProcess&& other) = delete;
    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;

    pid_t processIdentifier() const { return child_ ? child_->processIdentifier() : -1; }

    // Types `bytes` at the terminal; the error is errno. A short write counts as a failure.
    std::expected<void, int> write(std::string_view bytes);
    // Appends what the screen holds now, without waiting, until `buffer` holds `cap` bytes.
    bool readAvailable(std::string& buffer, std::size_t cap = InteractiveProcess::defaultReadCap);
    // True once the child has exited (it is not reaped until `stop`).
    bool hasEnded() const;
    // Closes the master side: the child's terminal hangs up.
    void closeTerminal() { master_.reset(); }
    // SIGTERM to the group, SIGKILL about half a second later, then waits for the child. Idempotent.
    void stop();

private:
    TerminalProcess(ContainedChild child, FileDescriptor master)
        : child_(std::move(child))
        , master_(std::move(master))
    {
    }

    std::optional<ContainedChild> child_;
    FileDescriptor master_;
};

} // namespace ContextCore

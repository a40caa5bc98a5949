#pragma once

#include "ContextCore/Support/FileDescriptor.h"
#include "ContextCore/Support/Process.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ContextCore {

// How a contained program is started.
struct ContainedLaunch {
    std::filesystem::path executable; // an absolute path to the program
    std::vector<std::string> arguments; // without the program name
    std::filesystem::path workingFolder; // empty: this process's current folder
    ProcessEnvironment environment; // the program's whole environment
    // The program's standard streams; -1 gives the null device. The caller keeps (and closes) these.
    int standardInput = -1;
    int standardOutput = -1;
    int standardError = -1;
    // `standardInput` is the slave side of a pseudo-terminal: the program leads a new session with it
    // as its controlling terminal and as all three streams. Otherwise it leads a new process group.
    bool terminalSession = false;
    // Without a terminal: the program leads a new session rather than only a process group, so it
    // has no controlling terminal (opening /dev/tty fails) and is out of reach of this
    // application's terminal and its signals.
    bool ownSession = false;
    // Bytes of private writable memory the program and each of its descendants may take (RLIMIT_DATA,
    // soft and hard); a lower limit already in force stays.
    std::size_t memoryLimit = defaultMemoryLimit;
};

// A program started under a reaper of its own, so nothing it starts outlives it.
//
// A process group alone does not hold a tool's descendants: one that calls setsid (or setpgid)
// leaves the group and would survive every group signal. So each program runs below a small
// dedicated process, forked from this one, that is a child subreaper (PR_SET_CHILD_SUBREAPER):
// every descendant orphaned on the way is re-parented to it, not to init. When the run ends (or
// this process dies, which closes the control pipe) the reaper kills the program's group and then
// every process re-parented to it, over and over until none is left, and exits.
//
// Between fork and exit the reaper runs only async-signal-safe calls: this process may have other
// threads.
class ContainedChild {
public:
    // The error is errno: of the reaper's start, the program's set-up or its exec.
    static std::expected<ContainedChild, int> launch(const ContainedLaunch& request);

    ~ContainedChild();
    ContainedChild(ContainedChild&& other) noexcept;
    ContainedChild& operator=(ContainedChild&& other) = delete;
    ContainedChild(const ContainedChild&) = delete;
    ContainedChild& operator=(const ContainedChild&) = delete;

    // The program's process id; it leads its own process group (or session). It stays reserved
    // (the program is kept a zombie) until `stop` or `kill`, so the group cannot be reused.
    pid_t processIdentifier() const { return pid_; }
    // Becomes readable when the program's state changes; for poll(2) beside other descriptors.
    int statusDescriptor() const { return status_.get(); }

    // True once the program has exited. Never waits.
    bool hasEnded() const;
    // The program's wait status (as waitpid gives it) once it has ended.
    std::optional<int> waitStatus() const;

    // SIGTERM to the program's group and to every descendant that left it.
    void terminate();
    // SIGKILL to every contained process, then waits until the reaper has reaped them all.
    void kill();
    // `terminate`, up to half a second for the program to end, then `kill`. Does nothing once
    // stopped or killed.
    void stop();

private:
    ContainedChild(pid_t reaper, pid_t pid, FileDescriptor control, FileDescriptor status)
        : reaper_(reaper)
        , pid_(pid)
        , control_(std::move(control))
        , status_(std::move(status))
    {
    }

    void readStatus() const;

    pid_t reaper_ = -1;
    pid_t pid_ = -1;
    FileDescriptor control_;
    FileDescriptor status_;
    mutable std::optional<int> waitStatus_;
};

} // namespace ContextCore

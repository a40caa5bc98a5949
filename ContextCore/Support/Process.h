#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

namespace ContextCore {

// A child's environment, built explicitly by the caller: name → value.
using ProcessEnvironment = std::map<std::string, std::string>;

// This process's own environment, as a starting point for a child's.
ProcessEnvironment currentProcessEnvironment();

// Where a child's standard output goes.
enum class StandardOutput {
    captured, // read through a pipe into the result, up to the output cap
    discarded, // the null device: nothing is read, so nothing can grow
};

// Where a child's standard error goes. Its text is never kept or shown.
enum class StandardError {
    discarded, // the null device
    // Read through a pipe as it comes and dropped; a failed run whose program said there that it
    // could not allocate memory is reported as `outOfMemory`.
    watched,
};

// The most private writable memory (heap, anonymous mappings, thread stacks: RLIMIT_DATA) an outside
// program and each of its descendants may take, unless its caller sets another (the usage client
// sizes ccusage's by the logs it will read). Mapped files and reserved but unused address space do
// not count, so runtimes that reserve large areas up front still start.
inline constexpr std::size_t defaultMemoryLimit = std::size_t {4} << 30;

// One run of an outside program. No shell is involved: the executable is started directly with the
// arguments as given.
struct ProcessRequest {
    std::filesystem::path executable; // an absolute path to the program
    std::vector<std::string> arguments; // without the program name
    std::filesystem::path workingFolder; // empty: this process's current folder
    ProcessEnvironment environment; // the child's whole environment
    std::chrono::milliseconds deadline {45'000};
    std::size_t outputCap = 5'000'000; // largest accepted standard output; one byte more fails
    StandardOutput standardOutput = StandardOutput::captured;
    std::chrono::milliseconds pollInterval {50};
    std::stop_token stopToken; // a stop request ends the run like the deadline does
    std::size_t memoryLimit = defaultMemoryLimit; // see defaultMemoryLimit; a lower limit already in force stays
    StandardError standardError = StandardError::discarded;
    // The child leads a session of its own: no controlling terminal, so a tool that would prompt on
    // /dev/tty fails at once instead of waiting on the terminal this application was started from.
    bool ownSession = false;

    friend bool operator==(const ProcessRequest&, const ProcessRequest&) = default;
};

// A program that ran to a normal exit.
struct ProcessResult {
    std::string standardOutput;
    int exitStatus = 0;

    friend bool operator==(const ProcessResult&, const ProcessResult&) = default;
};

struct ProcessError {
    enum class Kind {
        launchFailed, // the system refused to start the program; systemError holds errno
        timedOut, // still running at the deadline; stopped
        outputTooLarge, // wrote more than the output cap; stopped
        abnormalExit, // ended by a signal; signal holds it
        readFailed, // the output pipe failed; systemError holds errno
        cancelled, // the caller asked it to stop; stopped
        // ended by a signal (held in signal) or with a failing status after saying on its watched
        // standard error that it could not allocate memory
        outOfMemory,
    };

    Kind kind = Kind::launchFailed;
    int systemError = 0;
    int signal = 0;

    friend bool operator==(const ProcessError&, const ProcessError&) = default;
};

// One sentence for people.
std::string errorDescription(const ProcessError& error);

// Runs the program once and waits for it, blocking the calling thread.
//
// Standard input is the null device; standard output is read through a pipe and standard error is
// discarded, or either is handled as the request says. The program and everything it starts run
// within the request's memory limit. The child leads its own process group (or session, when the
// request says so) and runs contained
// (see ContainedChild), so descendants that leave the group with setsid are held too. At the deadline the group and
// those descendants get SIGTERM, then everything SIGKILL half a second later, and reading stops even when a grandchild
// still holds the pipe open. Once the child itself has exited, a grandchild holding the pipe gets a short grace, then
// the child's result is returned; either way every descendant is stopped when the run ends. The output cap is
// enforced while reading: the cap + 1st byte stops the run.
std::expected<ProcessResult, ProcessError> runProcess(const ProcessRequest& request);

} // namespace ContextCore

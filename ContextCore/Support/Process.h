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
// Standard input is the null device, standard error is discarded and standard output is read
// through a pipe (or also discarded, as the request says). The child leads its own process group and runs contained
// (see ContainedChild), so descendants that leave the group with setsid are held too. At the deadline the group and
// those descendants get SIGTERM, then everything SIGKILL half a second later, and reading stops even when a grandchild
// still holds the pipe open. Once the child itself has exited, a grandchild holding the pipe gets a short grace, then
// the child's result is returned; either way every descendant is stopped when the run ends. The output cap is
// enforced while reading: the cap + 1st byte stops the run.
std::expected<ProcessResult, ProcessError> runProcess(const ProcessRequest& request);

} // namespace ContextCore

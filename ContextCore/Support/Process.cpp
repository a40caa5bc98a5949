#include "ContextCore/Support/Process.h"

#include "ContextCore/Support/ContainedChild.h"
#include "ContextCore/Support/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

extern char** environ;

namespace ContextCore {

namespace {

using Clock = std::chrono::steady_clock;

std::unexpected<ProcessError> failure(ProcessError::Kind kind, int systemError = 0, int signal = 0)
{
    return std::unexpected(ProcessError {kind, systemError, signal});
}

// What programs print when an allocation fails, lower-cased: Rust's standard library ("memory
// allocation of N bytes failed"), Go, V8, JavaScriptCore and many C tools ("out of memory"), ENOMEM's
// text and bash ("cannot allocate"), C++ ("std::bad_alloc"), Python ("MemoryError") and gnulib
// ("memory exhausted").
constexpr std::string_view allocationFailureWords[] = {
    "memory allocation of",
    "out of memory",
    "cannot allocate",
    "bad_alloc",
    "memoryerror",
    "memory exhausted",
};

// A watched standard error: read as it comes, so the program never blocks on a full pipe, looked
// through for the words above and dropped.
class WatchedErrors {
public:
    WatchedErrors() = default;
    explicit WatchedErrors(FileDescriptor end)
        : end_(std::move(end))
    {
    }

    // -1 when nothing is watched or the stream has ended.
    int descriptor() const { return end_.get(); }
    bool saidOutOfMemory() const { return said_; }

    // Reads one chunk of what is waiting.
    void readSome() { read(1); }

    // Reads what is left once every writer is gone (a pipe holds at most a megabyte).
    void readRest() { read(64); }

private:
    void read(int chunks)
    {
        char buffer[16 * 1024];
        while (chunks > 0 && end_.get() >= 0) {
            const ssize_t count = ::read(end_.get(), buffer, sizeof buffer);
            if (count > 0) {
                look(std::string_view(buffer, static_cast<std::size_t>(count)));
                --chunks;
            } else if (count < 0 && errno == EINTR) {
                continue;
            } else if (count < 0 && errno == EAGAIN) {
                return;
            } else {
                end_.reset(); // the end of the stream, or a pipe that failed: nothing more to watch
            }
        }
    }

    void look(std::string_view chunk)
    {
        if (said_)
            return;
        for (const char c : chunk)
            window_ += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        said_ = std::ranges::any_of(
            allocationFailureWords, [&](std::string_view words) { return window_.find(words) != std::string::npos; });
        // Keep enough to find words that a write or a read split.
        constexpr std::size_t overlap
            = std::ranges::max(allocationFailureWords, {}, &std::string_view::size).size() - 1;
        if (window_.size() > overlap)
            window_.erase(0, window_.size() - overlap);
    }

    FileDescriptor end_;
    std::string window_;
    bool said_ = false;
};

// Waits until `child` changes state, its standard error has something, or `timeout` passes.
void waitForChange(const ContainedChild& child, WatchedErrors& errors, Clock::duration timeout)
{
    pollfd waiting[2] = {{child.statusDescriptor(), POLLIN, 0}, {errors.descriptor(), POLLIN, 0}};
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    const nfds_t count = errors.descriptor() >= 0 ? 2 : 1;
    if (::poll(waiting, count, static_cast<int>(std::max<std::int64_t>(milliseconds, 0))) > 0 && count == 2
        && waiting[1].revents != 0)
        errors.readSome();
}

// Waits for the child to end and stops everything it started; at the deadline or on a stop
// request the child is stopped first.
std::expected<ProcessResult, ProcessError> waitForExit(ContainedChild& child, const ProcessRequest& request,
    Clock::time_point deadlineAt, std::chrono::milliseconds pollInterval, std::string output, WatchedErrors& errors)
{
    while (true) {
        if (child.hasEnded()) {
            // Background children the tool left behind end with it.
            child.kill();
            errors.readRest();
            const int status = child.waitStatus().value_or(0);
            const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            const bool failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
            if (failed && errors.saidOutOfMemory())
                return failure(ProcessError::Kind::outOfMemory, 0, signal);
            if (WIFEXITED(status))
                return ProcessResult {std::move(output), WEXITSTATUS(status)};
            return failure(ProcessError::Kind::abnormalExit, 0, signal);
        }
        const auto now = Clock::now();
        if (request.stopToken.stop_requested()) {
            child.stop();
            return failure(ProcessError::Kind::cancelled);
        }
        if (now >= deadlineAt) {
            child.stop();
            return failure(ProcessError::Kind::timedOut);
        }
        waitForChange(child, errors, std::min<Clock::duration>(deadlineAt - now, pollInterval));
    }
}

} // namespace

ProcessEnvironment currentProcessEnvironment()
{
    ProcessEnvironment environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0)
            continue;
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

std::string errorDescription(const ProcessError& error)
{
    switch (error.kind) {
    case ProcessError::Kind::launchFailed:
        return fmt::format("The program could not be started: {}.", std::generic_category().message(error.systemError));
    case ProcessError::Kind::timedOut:
        return "The program did not finish in time and was stopped.";
    case ProcessError::Kind::outputTooLarge:
        return "The program wrote more output than allowed and was stopped.";
    case ProcessError::Kind::abnormalExit:
        return "The program ended abnormally.";
    case ProcessError::Kind::readFailed:
        return "The program's output could not be read.";
    case ProcessError::Kind::cancelled:
        return "The program was stopped.";
    case ProcessError::Kind::outOfMemory:
        return "The program ran out of memory.";
    }
    return "The program could not be run.";
}

std::expected<ProcessResult, ProcessError> runProcess(const ProcessRequest& request)
{
    const bool captured = request.standardOutput == StandardOutput::captured;
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
    if (captured) {
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return failure(ProcessError::Kind::launchFailed, errno);
        readEnd = FileDescriptor(pipeEnds[0]);
        writeEnd = FileDescriptor(pipeEnds[1]);
    }

    WatchedErrors errors;
    FileDescriptor errorWriteEnd;
    if (request.standardError == StandardError::watched) {
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return failure(ProcessError::Kind::launchFailed, errno);
        ::fcntl(pipeEnds[0], F_SETFL, ::fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);
        errors = WatchedErrors(FileDescriptor(pipeEnds[0]));
        errorWriteEnd = FileDescriptor(pipeEnds[1]);
    }

    ContainedLaunch launch;
    launch.executable = request.executable;
    launch.arguments = request.arguments;
    launch.workingFolder = request.workingFolder;
    launch.environment = request.environment;
    launch.standardOutput = captured ? writeEnd.get() : -1;
    launch.standardError = errorWriteEnd.get();
    launch.memoryLimit = request.memoryLimit;
    launch.ownSession = request.ownSession;
    auto launched = ContainedChild::launch(launch);
    writeEnd.reset();
    errorWriteEnd.reset();
    if (!launched)
        return failure(ProcessError::Kind::launchFailed, launched.error());
    ContainedChild& child = *launched;

    const auto deadlineAt = Clock::now() + request.deadline;
    const auto pollInterval = std::max(request.pollInterval, std::chrono::milliseconds(1));
    if (!captured)
        return waitForExit(child, request, deadlineAt, pollInterval, {}, errors);
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

    std::string output;
    char buffer[64 * 1024];
    bool ended = false;
    // Once the tool itself has exited, a background child may still hold the pipe open: what it
    // writes within a short grace is kept, then the tool's own result stands.
    constexpr auto grace = std::chrono::milliseconds(250);
    std::optional<Clock::time_point> exitedAt;
    while (!ended) {
        const auto now = Clock::now();
        if (request.stopToken.stop_requested()) {
            readEnd.reset();
            child.stop();
            return failure(ProcessError::Kind::cancelled);
        }
        if (!exitedAt && child.hasEnded())
            exitedAt = now;
        if (exitedAt && (now - *exitedAt >= grace || now >= deadlineAt))
            break;
        if (now >= deadlineAt) {
            readEnd.reset();
            child.stop();
            return failure(ProcessError::Kind::timedOut);
        }
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadlineAt - now);
        // The child's status wakes the wait too, so its exit starts the grace at once.
        pollfd waiting[3] = {{readEnd.get(), POLLIN, 0}, {errors.descriptor(), POLLIN, 0},
            {exitedAt ? -1 : child.statusDescriptor(), POLLIN, 0}};
        const int ready = ::poll(waiting, 3, static_cast<int>(std::min(remaining, pollInterval).count()));
        if (ready < 0 && errno != EINTR) {
            const int error = errno;
            readEnd.reset();
            child.stop();
            return failure(ProcessError::Kind::readFailed, error);
        }
        if (ready > 0 && waiting[1].revents != 0)
            errors.readSome();
        if (ready <= 0 || waiting[0].revents == 0)
            continue;
        // Never ask for more than one byte past the cap, so the cap holds however much is written.
        const std::size_t left = request.outputCap - output.size();
        const std::size_t room = left >= sizeof buffer ? sizeof buffer : left + 1;
        const ssize_t count = ::read(readEnd.get(), buffer, room);
        if (count > 0) {
            output.append(buffer, static_cast<std::size_t>(count));
            if (output.size() > request.outputCap) {
                readEnd.reset();
                child.stop();
                return failure(ProcessError::Kind::outputTooLarge);
            }
        } else if (count == 0) {
            ended = true;
        } else if (errno != EAGAIN && errno != EINTR) {
            const int error = errno;
            readEnd.reset();
            child.stop();
            return failure(ProcessError::Kind::readFailed, error);
        }
    }
    readEnd.reset();

    // The output is complete; the program may still be finishing.
    return waitForExit(child, request, deadlineAt, pollInterval, std::move(output), errors);
}

} // namespace ContextCore

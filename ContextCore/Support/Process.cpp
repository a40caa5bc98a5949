#include "ContextCore/Support/Process.h"

#include "ContextCore/Support/ContainedChild.h"
#include "ContextCore/Support/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>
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

// Waits until `child` changes state or `timeout` passes.
void waitForChange(const ContainedChild& child, Clock::duration timeout)
{
    pollfd waiting {child.statusDescriptor(), POLLIN, 0};
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    ::poll(&waiting, 1, static_cast<int>(std::max<std::int64_t>(milliseconds, 0)));
}

// Waits for the child to end and stops everything it started; at the deadline or on a stop
// request the child is stopped first.
std::expected<ProcessResult, ProcessError> waitForExit(ContainedChild& child, const ProcessRequest& request,
    Clock::time_point deadlineAt, std::chrono::milliseconds pollInterval, std::string output)
{
    while (true) {
        if (child.hasEnded()) {
            // Background children the tool left behind end with it.
            child.kill();
            const int status = child.waitStatus().value_or(0);
            if (WIFEXITED(status))
                return ProcessResult {std::move(output), WEXITSTATUS(status)};
            return failure(ProcessError::Kind::abnormalExit, 0, WIFSIGNALED(status) ? WTERMSIG(status) : 0);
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
        waitForChange(child, std::min<Clock::duration>(deadlineAt - now, pollInterval));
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

    ContainedLaunch launch;
    launch.executable = request.executable;
    launch.arguments = request.arguments;
    launch.workingFolder = request.workingFolder;
    launch.environment = request.environment;
    launch.standardOutput = captured ? writeEnd.get() : -1;
    auto launched = ContainedChild::launch(launch);
    writeEnd.reset();
    if (!launched)
        return failure(ProcessError::Kind::launchFailed, launched.error());
    ContainedChild& child = *launched;

    const auto deadlineAt = Clock::now() + request.deadline;
    const auto pollInterval = std::max(request.pollInterval, std::chrono::milliseconds(1));
    if (!captured)
        return waitForExit(child, request, deadlineAt, pollInterval, {});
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
        pollfd waiting[2] = {{readEnd.get(), POLLIN, 0}, {child.statusDescriptor(), POLLIN, 0}};
        const int ready
            = ::poll(waiting, exitedAt ? 1 : 2, static_cast<int>(std::min(remaining, pollInterval).count()));
        if (ready < 0 && errno != EINTR) {
            const int error = errno;
            readEnd.reset();
            child.stop();
            return failure(ProcessError::Kind::readFailed, error);
        }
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
    return waitForExit(child, request, deadlineAt, pollInterval, std::move(output));
}

} // namespace ContextCore

#include "ContextCore/Support/Process.h"

#include "ContextCore/Support/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

extern char** environ;

namespace ContextCore {

namespace {

using Clock = std::chrono::steady_clock;

class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

int reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return status;
}

bool hasEnded(pid_t pid)
{
    siginfo_t info {};
    // WNOWAIT leaves the child a zombie, so its pid (the group id) cannot be reused before the
    // group is killed below.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == pid;
}

// Stops the whole process group: SIGTERM, then SIGKILL half a second later, then reaps the child.
void terminateGroup(pid_t pid)
{
    ::kill(-pid, SIGTERM);
    const auto killAt = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < killAt && !hasEnded(pid))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Also ends grandchildren that outlived the child or ignore SIGTERM.
    ::kill(-pid, SIGKILL);
    reap(pid);
}

std::unexpected<ProcessError> failure(ProcessError::Kind kind, int systemError = 0, int signal = 0)
{
    return std::unexpected(ProcessError {kind, systemError, signal});
}

// Waits for the child to end, polling, and stops its group at the deadline or on a stop request.
std::expected<ProcessResult, ProcessError> waitForExit(pid_t pid, const ProcessRequest& request,
    Clock::time_point deadlineAt, std::chrono::milliseconds pollInterval, std::string output)
{
    while (true) {
        int status = 0;
        const pid_t waited = ::waitpid(pid, &status, WNOHANG);
        if (waited == pid) {
            if (WIFEXITED(status))
                return ProcessResult {std::move(output), WEXITSTATUS(status)};
            return failure(ProcessError::Kind::abnormalExit, 0, WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        }
        if (waited < 0 && errno != EINTR)
            return failure(ProcessError::Kind::readFailed, errno);
        const auto now = Clock::now();
        if (request.stopToken.stop_requested()) {
            terminateGroup(pid);
            return failure(ProcessError::Kind::cancelled);
        }
        if (now >= deadlineAt) {
            terminateGroup(pid);
            return failure(ProcessError::Kind::timedOut);
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(deadlineAt - now, pollInterval));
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

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (captured)
        posix_spawn_file_actions_adddup2(&setup.actions, writeEnd.get(), STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (!request.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, request.workingFolder.c_str());

    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaultSignals;
    sigfillset(&defaultSignals);
    sigdelset(&defaultSignals, SIGKILL);
    sigdelset(&defaultSignals, SIGSTOP);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaultSignals);

    std::vector<std::string> environmentLines;
    environmentLines.reserve(request.environment.size());
    for (const auto& [name, value] : request.environment)
        environmentLines.push_back(name + "=" + value);

    const std::string program = request.executable.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : request.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& line : environmentLines)
        envp.push_back(line.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawnError
        = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
    writeEnd.reset();
    if (spawnError != 0)
        return failure(ProcessError::Kind::launchFailed, spawnError);

    const auto deadlineAt = Clock::now() + request.deadline;
    const auto pollInterval = std::max(request.pollInterval, std::chrono::milliseconds(1));
    if (!captured)
        return waitForExit(pid, request, deadlineAt, pollInterval, {});
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

    std::string output;
    char buffer[64 * 1024];
    bool ended = false;
    while (!ended) {
        const auto now = Clock::now();
        if (request.stopToken.stop_requested()) {
            readEnd.reset();
            terminateGroup(pid);
            return failure(ProcessError::Kind::cancelled);
        }
        if (now >= deadlineAt) {
            readEnd.reset();
            terminateGroup(pid);
            return failure(ProcessError::Kind::timedOut);
        }
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadlineAt - now);
        pollfd waiting {readEnd.get(), POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::min(remaining, pollInterval).count()));
        if (ready < 0 && errno != EINTR) {
            const int error = errno;
            readEnd.reset();
            terminateGroup(pid);
            return failure(ProcessError::Kind::readFailed, error);
        }
        if (ready <= 0)
            continue;
        // Never ask for more than one byte past the cap, so the cap holds however much is written.
        const std::size_t left = request.outputCap - output.size();
        const std::size_t room = left >= sizeof buffer ? sizeof buffer : left + 1;
        const ssize_t count = ::read(readEnd.get(), buffer, room);
        if (count > 0) {
            output.append(buffer, static_cast<std::size_t>(count));
            if (output.size() > request.outputCap) {
                readEnd.reset();
                terminateGroup(pid);
                return failure(ProcessError::Kind::outputTooLarge);
            }
        } else if (count == 0) {
            ended = true;
        } else if (errno != EAGAIN && errno != EINTR) {
            const int error = errno;
            readEnd.reset();
            terminateGroup(pid);
            return failure(ProcessError::Kind::readFailed, error);
        }
    }
    readEnd.reset();

    // The output is complete; the program may still be finishing.
    return waitForExit(pid, request, deadlineAt, pollInterval, std::move(output));
}

} // namespace ContextCore

#include "ContextCore/Support/InteractiveProcess.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

std::unexpected<ProcessError> launchFailure(int systemError)
{
    return std::unexpected(ProcessError {ProcessError::Kind::launchFailed, systemError, 0});
}

// Blocks SIGPIPE on this thread for one write and swallows the one the write raised, so a closed
// pipe shows as EPIPE. Other threads and the process's own disposition are left alone.
class SigpipeGuard {
public:
    SigpipeGuard()
    {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous_);
    }
    ~SigpipeGuard()
    {
        if (raised_ && !alreadyPending_) {
            sigset_t pipeOnly;
            sigemptyset(&pipeOnly);
            sigaddset(&pipeOnly, SIGPIPE);
            const timespec noWait {0, 0};
            while (sigtimedwait(&pipeOnly, nullptr, &noWait) < 0 && errno == EINTR) { }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

    void noteRaised() { raised_ = true; }

private:
    sigset_t previous_ {};
    bool alreadyPending_ = false;
    bool raised_ = false;
};

} // namespace

bool readAvailable(int descriptor, std::string& buffer, std::size_t cap)
{
    bool appended = false;
    std::array<char, 8192> chunk {};
    while (buffer.size() < cap) {
        const std::size_t wanted = std::min(chunk.size(), cap - buffer.size());
        const ssize_t count = ::read(descriptor, chunk.data(), wanted);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        buffer.append(chunk.data(), static_cast<std::size_t>(count));
        appended = true;
    }
    return appended;
}

std::expected<InteractiveProcess, ProcessError> InteractiveProcess::launch(const InteractiveProcessRequest& request)
{
    int inputEnds[2];
    if (::pipe2(inputEnds, O_CLOEXEC) != 0)
        return launchFailure(errno);
    FileDescriptor inputRead(inputEnds[0]);
    FileDescriptor inputWrite(inputEnds[1]);
    int outputEnds[2];
    if (::pipe2(outputEnds, O_CLOEXEC) != 0)
        return launchFailure(errno);
    FileDescriptor outputRead(outputEnds[0]);
    FileDescriptor outputWrite(outputEnds[1]);

    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, inputRead.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, outputWrite.get(), STDOUT_FILENO);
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
    inputRead.reset();
    outputWrite.reset();
    if (spawnError != 0)
        return launchFailure(spawnError);
    ::fcntl(outputRead.get(), F_SETFL, ::fcntl(outputRead.get(), F_GETFL) | O_NONBLOCK);
    return InteractiveProcess(pid, std::move(inputWrite), std::move(outputRead));
}

InteractiveProcess::~InteractiveProcess()
{
    stop();
}

InteractiveProcess::InteractiveProcess(InteractiveProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1))
    , input_(std::move(other.input_))
    , output_(std::move(other.output_))
{
}

std::expected<void, int> InteractiveProcess::write(std::string_view bytes)
{
    if (input_.get() < 0)
        return std::unexpected(EPIPE);
    SigpipeGuard guard;
    while (!bytes.empty()) {
        const ssize_t count = ::write(input_.get(), bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            if (error == EPIPE)
                guard.noteRaised();
            return std::unexpected(error);
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
}

void InteractiveProcess::closeInput()
{
    input_.reset();
}

bool InteractiveProcess::readAvailable(std::string& buffer, std::size_t cap)
{
    return output_.get() >= 0 && ContextCore::readAvailable(output_.get(), buffer, cap);
}

bool InteractiveProcess::hasEnded() const
{
    if (pid_ < 0)
        return true;
    siginfo_t info {};
    // WNOWAIT keeps the child a zombie, so its pid (the group id) is not reused before stop().
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == pid_;
}

void InteractiveProcess::stop()
{
    if (pid_ < 0)
        return;
    input_.reset();
    if (!hasEnded()) {
        ::kill(-pid_, SIGTERM);
        const auto killAt = Clock::now() + std::chrono::milliseconds(500);
        while (Clock::now() < killAt && !hasEnded())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Also ends grandchildren that outlived the child or ignore SIGTERM.
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) { }
    output_.reset();
    pid_ = -1;
}

} // namespace ContextCore

#include "ContextCore/Support/TerminalProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ContextCore {

namespace {

std::unexpected<ProcessError> launchFailure(int systemError)
{
    return std::unexpected(ProcessError {ProcessError::Kind::launchFailed, systemError, 0});
}

} // namespace

std::expected<TerminalProcess, ProcessError> TerminalProcess::launch(const TerminalProcessRequest& request)
{
    int masterEnd = -1;
    int slaveEnd = -1;
    winsize size {};
    size.ws_row = request.rows;
    size.ws_col = request.columns;
    if (::openpty(&masterEnd, &slaveEnd, nullptr, nullptr, &size) != 0)
        return launchFailure(errno);
    FileDescriptor master(masterEnd);
    FileDescriptor slave(slaveEnd);
    ::fcntl(master.get(), F_SETFD, FD_CLOEXEC);
    ::fcntl(slave.get(), F_SETFD, FD_CLOEXEC);

    // Everything the child needs is built before fork: after it only async-signal-safe calls run.
    std::vector<std::string> environmentLines;
    environmentLines.reserve(request.environment.size());
    for (const auto& [name, value] : request.environment)
        environmentLines.push_back(name + "=" + value);
    const std::string program = request.executable.string();
    const std::string folder = request.workingFolder.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : request.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& line : environmentLines)
        envp.push_back(line.data());
    envp.push_back(nullptr);

    // The child reports a failed exec through this pipe; a successful exec closes it.
    int reportEnds[2];
    if (::pipe2(reportEnds, O_CLOEXEC) != 0)
        return launchFailure(errno);
    FileDescriptor reportRead(reportEnds[0]);
    FileDescriptor reportWrite(reportEnds[1]);

    const pid_t pid = ::fork();
    if (pid < 0)
        return launchFailure(errno);
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int signal = 1; signal < NSIG; ++signal) {
            if (signal != SIGKILL && signal != SIGSTOP)
                ::signal(signal, SIG_DFL);
        }
        int failure = 0;
        if (::setsid() < 0 || ::ioctl(slave.get(), TIOCSCTTY, 0) != 0 || ::dup2(slave.get(), STDIN_FILENO) < 0
            || ::dup2(slave.get(), STDOUT_FILENO) < 0 || ::dup2(slave.get(), STDERR_FILENO) < 0
            || (!folder.empty() && ::chdir(folder.c_str()) != 0))
            failure = errno;
        if (failure == 0) {
            ::execve(program.c_str(), argv.data(), envp.data());
            failure = errno;
        }
        [[maybe_unused]] const auto written = ::write(reportWrite.get(), &failure, sizeof failure);
        ::_exit(127);
    }
    reportWrite.reset();
    slave.reset();
    int failure = 0;
    ssize_t count = 0;
    while ((count = ::read(reportRead.get(), &failure, sizeof failure)) < 0 && errno == EINTR) { }
    if (count > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        return launchFailure(failure);
    }
    ::fcntl(master.get(), F_SETFL, ::fcntl(master.get(), F_GETFL) | O_NONBLOCK);
    return TerminalProcess(pid, std::move(master));
}

TerminalProcess::~TerminalProcess()
{
    stop();
}

TerminalProcess::TerminalProcess(TerminalProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1))
    , master_(std::move(other.master_))
{
}

std::expected<void, int> TerminalProcess::write(std::string_view bytes)
{
    if (master_.get() < 0)
        return std::unexpected(EBADF);
    ssize_t written = 0;
    while ((written = ::write(master_.get(), bytes.data(), bytes.size())) < 0 && errno == EINTR) { }
    if (written < 0)
        return std::unexpected(errno);
    if (static_cast<std::size_t>(written) != bytes.size())
        return std::unexpected(EAGAIN);
    return {};
}

bool TerminalProcess::readAvailable(std::string& buffer, std::size_t cap)
{
    // On Linux the master side reports EIO once the child's side is gone: that reads as "nothing".
    return master_.get() >= 0 && ContextCore::readAvailable(master_.get(), buffer, cap);
}

bool TerminalProcess::hasEnded() const
{
    if (pid_ < 0)
        return true;
    siginfo_t info {};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == pid_;
}

void TerminalProcess::stop()
{
    if (pid_ < 0)
        return;
    if (!hasEnded()) {
        ::kill(-pid_, SIGTERM);
        const auto killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < killAt && !hasEnded())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) { }
    master_.reset();
    pid_ = -1;
}

} // namespace ContextCore

/*
 * Runs a child on a fresh pseudo-terminal and keeps the master side for typing to it and reading
 * its screen. launch opens the pair, starts the child on the slave side and hands back an object
 * that owns both the child and the master. After that, write and readAvailable work on the master
 * alone, while hasEnded and stop go to the child. The destructor calls stop, so dropping the
 * object ends the child too.
 */
#include "ContextCore/Support/TerminalProcess.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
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

    ContainedLaunch launch;
    launch.executable = request.executable;
    launch.arguments = request.arguments;
    launch.workingFolder = request.workingFolder;
    launch.environment = request.environment;
    launch.standardInput = slave.get();
    launch.terminalSession = true;
    auto child = ContainedChild::launch(launch);
    // The parent gives up its copy of the slave side on success and failure alike. While it stayed
    // open here, the master would not see the terminal go quiet when the child's side closes.
    slave.reset();
    if (!child)
        return launchFailure(child.error());
    ::fcntl(master.get(), F_SETFL, ::fcntl(master.get(), F_GETFL) | O_NONBLOCK);
    return TerminalProcess(std::move(*child), std::move(master));
}

TerminalProcess::~TerminalProcess()
{
    stop();
}

TerminalProcess::TerminalProcess(TerminalProcess&& other) noexcept
    : child_(std::move(other.child_))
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
    // The terminal took only part of the bytes, which cannot be taken back: sending the whole text
    // again would type its start twice.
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
    return !child_ || child_->hasEnded();
}

void TerminalProcess::stop()
{
    if (child_)
        child_->stop();
    // Closed after the child is stopped, so the child gets its signals before its terminal hangs
    // up.
    master_.reset();
}

} // namespace ContextCore

/*
 * Runs a contained child with a pipe on each of its standard input and output. launch gives the
 * child one end of each pipe and keeps the others; from then on write waits until the pipe takes
 * all the bytes, while reading returns at once with what is there. stop closes the input, ends the
 * child and then closes the output, and the destructor goes through it too.
 */
#include "ContextCore/Support/InteractiveProcess.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace ContextCore {

namespace {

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
        // A SIGPIPE pending before the write is not this guard's to swallow, so the destructor
        // leaves it pending.
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous_);
    }
    ~SigpipeGuard()
    {
        // The signal must be taken before the old mask returns, or unblocking would deliver it.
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
        // Never asks for more than the cap leaves room for: with 262000 of 262144 bytes held, the
        // last read wants 144.
        const std::size_t wanted = std::min(chunk.size(), cap - buffer.size());
        const ssize_t count = ::read(descriptor, chunk.data(), wanted);
        if (count < 0 && errno == EINTR)
            continue;
        // End of output, nothing available yet and a real error all stop the loop alike; the
        // result tells only whether bytes came.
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
    // Close-on-exec keeps the ends out of other programs this process starts; a stray copy of the
    // write end would stop the child from seeing its input close.
    if (::pipe2(inputEnds, O_CLOEXEC) != 0)
        return launchFailure(errno);
    FileDescriptor inputRead(inputEnds[0]);
    FileDescriptor inputWrite(inputEnds[1]);
    int outputEnds[2];
    if (::pipe2(outputEnds, O_CLOEXEC) != 0)
        return launchFailure(errno);
    FileDescriptor outputRead(outputEnds[0]);
    FileDescriptor outputWrite(outputEnds[1]);

    ContainedLaunch launch;
    launch.executable = request.executable;
    launch.arguments = request.arguments;
    launch.workingFolder = request.workingFolder;
    launch.environment = request.environment;
    launch.standardInput = inputRead.get();
    launch.standardOutput = outputWrite.get();
    auto child = ContainedChild::launch(launch);
    // This process must drop its copies of the child's ends: holding outputWrite would keep the
    // output from ever reaching its end, and holding inputRead would hide a departed child from
    // write.
    inputRead.reset();
    outputWrite.reset();
    if (!child)
        return launchFailure(child.error());
    ::fcntl(outputRead.get(), F_SETFL, ::fcntl(outputRead.get(), F_GETFL) | O_NONBLOCK);
    return InteractiveProcess(std::move(*child), std::move(inputWrite), std::move(outputRead));
}

InteractiveProcess::~InteractiveProcess()
{
    stop();
}

// Moving from an optional leaves it engaged, so the destructor of other still calls stop on a
// moved-from ContainedChild, which has to accept that.
InteractiveProcess::InteractiveProcess(InteractiveProcess&& other) noexcept
    : child_(std::move(other.child_))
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
            // Saved first, since the guard's destructor makes system calls that may change errno.
            const int error = errno;
            if (error == EPIPE)
                guard.noteRaised();
            return std::unexpected(error);
        }
        // A write may take only part of the bytes; the loop goes on with the rest.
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
    return !child_ || child_->hasEnded();
}

void InteractiveProcess::stop()
{
    // Closing the input first lets a child waiting for requests see their end. The output stays
    // open until the child is gone; whatever was unread is then lost.
    input_.reset();
    if (child_)
        child_->stop();
    output_.reset();
}

} // namespace ContextCore

#include "ContextCore/Support/ContainedChild.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ContextCore {

namespace {

// What the reaper tells this process, one fixed-size message per write (atomic on a pipe).
enum MessageTag : int {
    startedTag = 1, // value: the program's process id
    launchFailedTag = 2, // value: errno
    endedTag = 3, // value: the program's wait status
};

struct Message {
    int tag = 0;
    int value = 0;
};

// The one command this process sends; closing the control socket means "kill everything".
constexpr char terminateCommand = 'T';

// Where the reaper keeps its descriptors; everything above is closed.
constexpr int controlSlot = 3;
constexpr int statusSlot = 4;
constexpr int inputSlot = 5;
constexpr int outputSlot = 6;
constexpr int errorSlot = 7;
constexpr int firstFreeSlot = 8;

// Everything the reaper and the program need, built before fork: after it nothing allocates.
struct ReaperPlan {
    const char* program = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    const char* folder = nullptr; // null: stay where we are
    int control = -1;
    int status = -1;
    int input = -1;
    int output = -1;
    int error = -1;
    bool terminal = false;
    bool session = false;
    rlim_t memoryLimit = RLIM_INFINITY;
};

// ---- Run in the forked reaper and program only: async-signal-safe calls, no allocation. ----

void sendMessage(int descriptor, int tag, int value)
{
    const Message message {tag, value};
    while (::write(descriptor, &message, sizeof message) < 0 && errno == EINTR) { }
}

int waitStatusOf(const siginfo_t& info)
{
    if (info.si_code == CLD_EXITED)
        return (info.si_status & 0xff) << 8;
    return (info.si_status & 0x7f) | (info.si_code == CLD_DUMPED ? 0x80 : 0);
}

int reapChild(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return status;
}

// Parses the decimal digits of `text`; -1 when it is empty or holds anything else.
long decimalValue(const char* text, std::size_t length)
{
    if (length == 0 || length > 9)
        return -1;
    long value = 0;
    for (std::size_t index = 0; index < length; ++index) {
        if (text[index] < '0' || text[index] > '9')
            return -1;
        value = value * 10 + (text[index] - '0');
    }
    return value;
}

// The parent of a process, from /proc/<pid>/stat ("pid (name) state ppid …"); -1 when unknown.
pid_t parentOf(long pid)
{
    char path[40] = "/proc/";
    std::size_t length = 6;
    char digits[12];
    std::size_t count = 0;
    for (long rest = pid; rest > 0 && count < sizeof digits; rest /= 10)
        digits[count++] = static_cast<char>('0' + rest % 10);
    while (count > 0)
        path[length++] = digits[--count];
    for (const char* tail = "/stat"; *tail != '\0'; ++tail)
        path[length++] = *tail;
    path[length] = '\0';

    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    char text[512];
    const ssize_t read = ::read(descriptor, text, sizeof text);
    ::close(descriptor);
    if (read <= 0)
        return -1;
    // The name may hold ')' itself: the last one ends it. The name is at most 16 bytes, so the
    // parent's id is well within the first 512.
    const auto size = static_cast<std::size_t>(read);
    std::size_t close = size;
    for (std::size_t index = 0; index < size; ++index) {
        if (text[index] == ')')
            close = index;
    }
    std::size_t start = close + 4; // ") S "
    if (start >= size)
        return -1;
    std::size_t end = start;
    while (end < size && text[end] != ' ')
        ++end;
    return static_cast<pid_t>(decimalValue(text + start, end - start));
}

// Fills `pids` with the children of `self` other than `except`, up to `capacity`; the count.
std::size_t childrenOf(pid_t self, pid_t except, pid_t* pids, std::size_t capacity)
{
    const int folder = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return 0;
    alignas(8) char entries[8192];
    std::size_t count = 0;
    while (count < capacity) {
        const long read = ::syscall(SYS_getdents64, folder, entries, sizeof entries);
        if (read <= 0)
            break;
        // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
        for (std::size_t offset = 0; offset < static_cast<std::size_t>(read) && count < capacity;) {
            unsigned short recordLength = 0;
            std::memcpy(&recordLength, entries + offset + 16, sizeof recordLength);
            const char* name = entries + offset + 19;
            offset += recordLength;
            const long pid = decimalValue(name, ::strnlen(name, 12));
            if (pid <= 0 || pid == self || pid == except)
                continue;
            if (parentOf(pid) == self)
                pids[count++] = static_cast<pid_t>(pid);
        }
    }
    ::close(folder);
    return count;
}

// Sends `signal` to the program's group and to every process re-parented to the reaper (and the
// group each of them may lead).
void signalContained(pid_t program, int signal)
{
    ::kill(-program, signal);
    pid_t children[256];
    const std::size_t count = childrenOf(::getpid(), program, children, std::size(children));
    for (std::size_t index = 0; index < count; ++index) {
        ::kill(-children[index], signal);
        ::kill(children[index], signal);
    }
}

// Kills and reaps everything contained but the program itself. A killed process's children are
// re-parented to the reaper before it can be reaped, so each round finds the next generation.
void killContained(pid_t program)
{
    ::kill(-program, SIGKILL);
    ::kill(program, SIGKILL);
    // Until the program has exited, its children are its own, not the reaper's, and a scan would
    // miss one that left the group. Wait for its end first, leaving it a zombie so that its id,
    // the group's, stays reserved.
    siginfo_t info {};
    while (::waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) { }
    pid_t children[256];
    while (true) {
        const std::size_t count = childrenOf(::getpid(), program, children, std::size(children));
        if (count == 0)
            return;
        for (std::size_t index = 0; index < count; ++index) {
            ::kill(-children[index], SIGKILL);
            ::kill(children[index], SIGKILL);
        }
        for (std::size_t index = 0; index < count; ++index)
            reapChild(children[index]);
    }
}

void closeFrom(int first)
{
    if (::close_range(static_cast<unsigned>(first), ~0U, 0) == 0)
        return;
    for (int descriptor = first; descriptor < 65536; ++descriptor)
        ::close(descriptor);
}

// The descriptor moved to the first free number from `firstFreeSlot` on; -1 when that fails.
int aboveSlots(int descriptor)
{
    if (descriptor >= firstFreeSlot)
        return descriptor;
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, firstFreeSlot);
    ::close(descriptor);
    return moved;
}

// Opens the null device as `target`.
bool nullDeviceAs(int target, int flags)
{
    const int descriptor = ::open("/dev/null", flags);
    if (descriptor < 0)
        return false;
    if (descriptor == target)
        return true;
    const bool placed = ::dup2(descriptor, target) == target;
    ::close(descriptor);
    return placed;
}

// Lowers the program's data limit to `limit`, soft and hard, so neither it nor anything it starts
// can raise it again. A lower limit already in force is kept.
bool boundMemory(rlim_t limit)
{
    rlimit current {};
    if (::getrlimit(RLIMIT_DATA, &current) != 0)
        return false;
    const rlimit bounded {std::min(current.rlim_cur, limit), std::min(current.rlim_max, limit)};
    return ::setrlimit(RLIMIT_DATA, &bounded) == 0;
}

[[noreturn]] void runProgram(const ReaperPlan& plan, int report)
{
    // The program starts with every signal at its default and none blocked (ignored signals would
    // survive the exec).
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::signal(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    bool ready = true;
    if (plan.terminal) {
        ready = ::setsid() >= 0 && ::ioctl(inputSlot, TIOCSCTTY, 0) == 0 && ::dup2(inputSlot, STDIN_FILENO) >= 0
            && ::dup2(inputSlot, STDOUT_FILENO) >= 0 && ::dup2(inputSlot, STDERR_FILENO) >= 0;
    } else {
        ready = (plan.session ? ::setsid() >= 0 : ::setpgid(0, 0) == 0)
            && (plan.input >= 0 ? ::dup2(inputSlot, STDIN_FILENO) >= 0 : nullDeviceAs(STDIN_FILENO, O_RDONLY))
            && (plan.output >= 0 ? ::dup2(outputSlot, STDOUT_FILENO) >= 0 : nullDeviceAs(STDOUT_FILENO, O_WRONLY))
            && (plan.error >= 0 ? ::dup2(errorSlot, STDERR_FILENO) >= 0 : nullDeviceAs(STDERR_FILENO, O_WRONLY));
    }
    if (ready && plan.folder != nullptr)
        ready = ::chdir(plan.folder) == 0;
    if (ready)
        ready = boundMemory(plan.memoryLimit);
    if (ready)
        ::execve(plan.program, plan.argv, plan.envp);
    const int failure = errno;
    [[maybe_unused]] const auto written = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

[[noreturn]] void runReaper(const ReaperPlan& plan)
{
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::signal(signal, SIG_DFL);
    }
    // The reaper ends when told or when this application's end closes the control socket, never
    // from a terminal's signals: it would leave the program uncontained.
    for (const int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU})
        ::signal(signal, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Copies first (above anything the slots could hold), then into the slots.
    const int sources[] = {plan.control, plan.status, plan.input, plan.output, plan.error};
    int copies[std::size(sources)];
    for (std::size_t index = 0; index < std::size(sources); ++index) {
        copies[index] = sources[index] < 0 ? -1 : ::fcntl(sources[index], F_DUPFD_CLOEXEC, 64);
        if (sources[index] >= 0 && copies[index] < 0) {
            sendMessage(plan.status, launchFailedTag, errno);
            ::_exit(0);
        }
    }
    for (std::size_t index = 0; index < std::size(copies); ++index) {
        const int slot = controlSlot + static_cast<int>(index);
        if (copies[index] >= 0)
            ::dup3(copies[index], slot, O_CLOEXEC);
        else
            ::close(slot); // whatever this application had there must not reach the program
    }
    closeFrom(firstFreeSlot);

    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        sendMessage(statusSlot, launchFailedTag, errno);
        ::_exit(0);
    }
    // Above the slots: a free slot (an absent stream) must not take one of its ends.
    int reportEnds[2];
    if (::pipe2(reportEnds, O_CLOEXEC) != 0 || (reportEnds[0] = aboveSlots(reportEnds[0])) < 0
        || (reportEnds[1] = aboveSlots(reportEnds[1])) < 0) {
        sendMessage(statusSlot, launchFailedTag, errno);
        ::_exit(0);
    }
    const pid_t program = ::fork();
    if (program == 0) {
        ::close(reportEnds[0]);
        runProgram(plan, reportEnds[1]);
    }
    const int forkError = errno;
    ::close(reportEnds[1]);
    for (const int slot : {inputSlot, outputSlot, errorSlot})
        ::close(slot);
    if (program < 0) {
        sendMessage(statusSlot, launchFailedTag, forkError);
        ::_exit(0);
    }
    // Also here, so no signal can miss the group; not for a session leader to be, whose setsid fails
    // once it leads a group.
    if (!plan.terminal && !plan.session)
        ::setpgid(program, program);
    int failure = 0;
    ssize_t reported = 0;
    while ((reported = ::read(reportEnds[0], &failure, sizeof failure)) < 0 && errno == EINTR) { }
    ::close(reportEnds[0]);
    if (reported > 0) {
        reapChild(program);
        sendMessage(statusSlot, launchFailedTag, failure);
        ::_exit(0);
    }
    sendMessage(statusSlot, startedTag, program);

    // The program's end wakes the poll through its pidfd; without one, a short poll.
    const int programDescriptor = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
    bool ended = false;
    while (true) {
        pollfd waiting[2] = {{controlSlot, POLLIN, 0}, {programDescriptor, POLLIN, 0}};
        const bool watchProgram = !ended && programDescriptor >= 0;
        const int ready = ::poll(waiting, watchProgram ? 2 : 1, ended || programDescriptor >= 0 ? -1 : 20);
        if (ready < 0 && errno != EINTR)
            break;
        if (!ended) {
            siginfo_t info {};
            // WNOWAIT keeps the program a zombie: its id, the group's, stays reserved until the end.
            if (::waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOHANG | WNOWAIT) == 0
                && info.si_pid == program) {
                ended = true;
                sendMessage(statusSlot, endedTag, waitStatusOf(info));
            }
        }
        if (ready > 0 && waiting[0].revents != 0) {
            char commands[16];
            const ssize_t count = ::read(controlSlot, commands, sizeof commands);
            if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN))
                break;
            for (ssize_t index = 0; index < count; ++index) {
                if (commands[index] == terminateCommand)
                    signalContained(program, SIGTERM);
            }
        }
    }
    killContained(program);
    const int status = reapChild(program);
    if (!ended)
        sendMessage(statusSlot, endedTag, status);
    ::_exit(0);
}

} // namespace

std::expected<ContainedChild, int> ContainedChild::launch(const ContainedLaunch& request)
{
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

    // A socket, not a pipe: sending to a reaper that is gone gives EPIPE instead of a SIGPIPE.
    int controlEnds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, controlEnds) != 0)
        return std::unexpected(errno);
    FileDescriptor control(controlEnds[0]);
    FileDescriptor controlForReaper(controlEnds[1]);
    int statusEnds[2];
    if (::pipe2(statusEnds, O_CLOEXEC) != 0)
        return std::unexpected(errno);
    FileDescriptor status(statusEnds[0]);
    FileDescriptor statusForReaper(statusEnds[1]);

    ReaperPlan plan;
    plan.program = program.c_str();
    plan.argv = argv.data();
    plan.envp = envp.data();
    plan.folder = folder.empty() ? nullptr : folder.c_str();
    plan.control = controlForReaper.get();
    plan.status = statusForReaper.get();
    plan.input = request.standardInput;
    plan.output = request.terminalSession ? -1 : request.standardOutput;
    plan.error = request.terminalSession ? -1 : request.standardError;
    plan.terminal = request.terminalSession;
    plan.session = request.ownSession;
    plan.memoryLimit = static_cast<rlim_t>(request.memoryLimit);

    const pid_t reaper = ::fork();
    if (reaper < 0)
        return std::unexpected(errno);
    if (reaper == 0)
        runReaper(plan);
    controlForReaper.reset();
    statusForReaper.reset();

    Message first;
    ssize_t count = 0;
    while ((count = ::read(status.get(), &first, sizeof first)) < 0 && errno == EINTR) { }
    if (count != static_cast<ssize_t>(sizeof first) || first.tag != startedTag) {
        reapChild(reaper);
        return std::unexpected(
            count == static_cast<ssize_t>(sizeof first) && first.tag == launchFailedTag ? first.value : EIO);
    }
    ::fcntl(status.get(), F_SETFL, ::fcntl(status.get(), F_GETFL) | O_NONBLOCK);
    return ContainedChild(reaper, first.value, std::move(control), std::move(status));
}

ContainedChild::~ContainedChild()
{
    stop();
}

ContainedChild::ContainedChild(ContainedChild&& other) noexcept
    : reaper_(std::exchange(other.reaper_, -1))
    , pid_(std::exchange(other.pid_, -1))
    , control_(std::move(other.control_))
    , status_(std::move(other.status_))
    , waitStatus_(std::exchange(other.waitStatus_, std::nullopt))
{
}

void ContainedChild::readStatus() const
{
    Message message;
    while (status_.get() >= 0) {
        const ssize_t count = ::read(status_.get(), &message, sizeof message);
        if (count < 0 && errno == EINTR)
            continue;
        if (count == 0 && !waitStatus_) {
            // The reaper is gone without a word (killed from outside): so is the program.
            waitStatus_ = SIGKILL;
            return;
        }
        if (count != static_cast<ssize_t>(sizeof message))
            return;
        if (message.tag == endedTag)
            waitStatus_ = message.value;
    }
}

bool ContainedChild::hasEnded() const
{
    if (reaper_ < 0)
        return true;
    if (!waitStatus_)
        readStatus();
    return waitStatus_.has_value();
}

std::optional<int> ContainedChild::waitStatus() const
{
    hasEnded();
    return waitStatus_;
}

void ContainedChild::terminate()
{
    if (control_.get() < 0)
        return;
    const char command = terminateCommand;
    while (::send(control_.get(), &command, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) { }
}

void ContainedChild::kill()
{
    if (reaper_ < 0)
        return;
    control_.reset();
    reapChild(reaper_);
    reaper_ = -1;
    readStatus();
    status_.reset();
}

void ContainedChild::stop()
{
    if (reaper_ < 0)
        return;
    if (!hasEnded()) {
        terminate();
        const auto killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (!hasEnded()) {
            const auto left
                = std::chrono::ceil<std::chrono::milliseconds>(killAt - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            pollfd waiting {status_.get(), POLLIN, 0};
            if (::poll(&waiting, 1, static_cast<int>(left)) > 0 && (waiting.revents & POLLHUP) != 0)
                break; // the reaper is gone
        }
    }
    kill();
}

} // namespace ContextCore

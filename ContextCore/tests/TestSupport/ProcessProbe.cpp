/*
 * Looks at processes from outside through Linux's /proc, so the process need not be a child of the
 * test. The single-process check and the group check both go through readState and count states Z
 * and X as ended, while vanishes polls the single check. Each answer is a snapshot: a process may
 * end right after it is read.
 */
#include "ContextCore/tests/TestSupport/ProcessProbe.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

namespace ContextCore::Testing {

namespace {

struct ProcessState {
    char state = '?';
    pid_t group = 0;
};

// Fields after the command name in /proc/<pid>/stat: state, parent, group.
std::optional<ProcessState> readState(const std::filesystem::path& statFile)
{
    std::ifstream stat(statFile);
    std::stringstream contents;
    contents << stat.rdbuf();
    const std::string line = contents.str();
    // The command name stands in parentheses and may itself hold spaces or a ')', so only the last
    // one ends it: "42 (a) b) S 1 42" gives state S, parent 1, group 42.
    const auto close = line.rfind(')');
    // This is also the path for a process that is gone: its stat file does not open and the text
    // stays empty.
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    ProcessState result;
    long parent = 0;
    long group = 0;
    if (!(fields >> result.state >> parent >> group))
        return std::nullopt;
    result.group = static_cast<pid_t>(group);
    return result;
}

} // namespace

bool isRunning(pid_t pid)
{
    const auto state = readState("/proc/" + std::to_string(pid) + "/stat");
    return state && state->state != 'Z' && state->state != 'X';
}

bool vanishes(pid_t pid, std::chrono::milliseconds bound)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + bound;
    while (isRunning(pid)) {
        // The clock is read only after a look at the process, so even a bound of zero checks once.
        if (std::chrono::steady_clock::now() >= giveUpAt)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool groupHasLiveMembers(pid_t group)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        // /proc also holds entries such as "self" and "meminfo"; the all-digit names are the
        // processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto state = readState(entry.path() / "stat");
        if (state && state->group == group && state->state != 'Z' && state->state != 'X')
            return true;
    }
    return false;
}

std::optional<pid_t> readPidFile(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    std::stringstream contents;
    contents << stream.rdbuf();
    const std::string text = contents.str();
    // The line break shows that the write is complete: "123" alone could be the start of "12345".
    if (text.empty() || text.back() != '\n')
        return std::nullopt;
    long pid = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size() - 1, pid);
    if (parsed.ec != std::errc {} || pid <= 0)
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

} // namespace ContextCore::Testing

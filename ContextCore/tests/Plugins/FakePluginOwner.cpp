// A stand-in for the owners' plugin tools (claude, codex), which need accounts and the network.
// Steered by the environment:
//   FAKE_OWNER_RECORD    file that receives argv, the working folder, PATH, what fds 0-2 are, and
//                        whether the tool leads its own session and has a controlling terminal
//   FAKE_OWNER_MODE      exit:<n> | hang | stubborn (ignores SIGTERM and leaves a grandchild) |
//                        signal (dies by SIGKILL) | enable:<true|false> (writes enabledPlugins) |
//                        print:<n> (writes FAKE_OWNER_OUTPUT to standard output, exits with n) |
//                        prompt (asks on /dev/tty and waits for an answer there, as a login would;
//                        exits 1 at once when there is no terminal)
//   FAKE_OWNER_PIDS      file that receives the grandchild's pid (stubborn)
//   FAKE_OWNER_SETTINGS  the settings file enable:<value> writes, FAKE_OWNER_KEY the plugin key
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

void writeFile(const std::string& path, const std::string& text)
{
    if (path.empty())
        return;
    if (FILE* file = std::fopen(path.c_str(), "w")) {
        std::fputs(text.c_str(), file);
        std::fclose(file);
    }
}

std::string descriptorTarget(int descriptor)
{
    char target[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "(closed)";
}

// The tty_nr field of /proc/self/stat: 0 without a controlling terminal.
std::string controllingTerminal()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return "(unreadable)";
    // After the name: state, ppid, pgrp, session, tty_nr.
    std::size_t start = close + 2;
    for (int field = 0; field < 4 && start != std::string::npos; ++field)
        start = text.find(' ', start) + 1;
    const auto end = text.find(' ', start);
    const std::string number = text.substr(start, end - start);
    return number == "0" ? "none" : number;
}

[[noreturn]] void sleepForever()
{
    while (true)
        ::pause();
}

} // namespace

int main(int argc, char** argv)
{
    std::string record;
    for (int index = 1; index < argc; ++index)
        record += std::string("arg=") + argv[index] + "\n";
    char folder[PATH_MAX] = {};
    record += std::string("cwd=") + (::getcwd(folder, sizeof folder) ? folder : "") + "\n";
    record += "PATH=" + environment("PATH") + "\n";
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        record += "fd" + std::to_string(descriptor) + "=" + descriptorTarget(descriptor) + "\n";
    record += std::string("session=") + (::getsid(0) == ::getpid() ? "own" : "inherited") + "\n";
    record += "terminal=" + controllingTerminal() + "\n";
    const std::string mode = environment("FAKE_OWNER_MODE");
    if (mode == "prompt") {
        const int terminal = ::open("/dev/tty", O_RDWR);
        record += std::string("prompt=") + (terminal >= 0 ? "asked" : std::strerror(errno)) + "\n";
        writeFile(environment("FAKE_OWNER_RECORD"), record);
        if (terminal < 0)
            return 1;
        const char question[] = "Password for the plugin marketplace: ";
        [[maybe_unused]] const auto written = ::write(terminal, question, sizeof question - 1);
        char answer[64];
        [[maybe_unused]] const auto read = ::read(terminal, answer, sizeof answer);
        return 0;
    }
    writeFile(environment("FAKE_OWNER_RECORD"), record);

    if (mode.starts_with("exit:"))
        return std::atoi(mode.c_str() + 5);
    if (mode.starts_with("print:")) {
        const std::string output = environment("FAKE_OWNER_OUTPUT");
        [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, output.data(), output.size());
        return std::atoi(mode.c_str() + 6);
    }
    if (mode == "hang")
        sleepForever();
    if (mode == "signal")
        ::raise(SIGKILL);
    if (mode == "stubborn") {
        std::signal(SIGTERM, SIG_IGN);
        const pid_t child = ::fork();
        if (child == 0)
            sleepForever();
        writeFile(environment("FAKE_OWNER_PIDS"), std::to_string(child));
        sleepForever();
    }
    if (mode.starts_with("enable:")) {
        writeFile(environment("FAKE_OWNER_SETTINGS"),
            "{\"enabledPlugins\":{\"" + environment("FAKE_OWNER_KEY") + "\":" + mode.substr(7) + "}}");
        return 0;
    }
    return 0;
}

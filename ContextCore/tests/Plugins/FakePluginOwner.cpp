// A stand-in for the owners' plugin tools (claude, codex), which need accounts and the network.
// Steered by the environment:
//   FAKE_OWNER_RECORD    file that receives argv, the working folder, PATH and what fds 0-2 are
//   FAKE_OWNER_MODE      exit:<n> | hang | stubborn (ignores SIGTERM and leaves a grandchild) |
//                        signal (dies by SIGKILL) | enable:<true|false> (writes enabledPlugins)
//   FAKE_OWNER_PIDS      file that receives the grandchild's pid (stubborn)
//   FAKE_OWNER_SETTINGS  the settings file enable:<value> writes, FAKE_OWNER_KEY the plugin key
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
    writeFile(environment("FAKE_OWNER_RECORD"), record);

    const std::string mode = environment("FAKE_OWNER_MODE");
    if (mode.starts_with("exit:"))
        return std::atoi(mode.c_str() + 5);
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

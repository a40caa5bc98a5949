/*
 * Times a find child process and this process's own CPU use, so that a benchmark can set its work
 * beside an anchor run under the same load. A run spawns find, drains its output through a pipe to
 * count lines, and only then reaps it for its CPU time. The load processes are forked on
 * construction and killed on destruction, so that object must live across the measurements. A
 * pipe, spawn or wait that fails aborts the program.
 */
#include "bench/PairedFind.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Ferrowind::Bench {

namespace {

double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

} // namespace

FindRun runFind(const std::vector<std::string>& arguments)
{
    // argv needs mutable char pointers. They point into these copies, which must stay unchanged
    // until the spawn.
    std::vector<std::string> copies = arguments;
    std::string program = "find";
    std::vector<char*> argv {program.data()};
    for (auto& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int output[2];
    // Close-on-exec shuts both pipe ends in find; only the duplicate on its standard output stays
    // open.
    if (::pipe2(output, O_CLOEXEC) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (::posix_spawnp(&child, "find", &actions, nullptr, argv.data(), environ) != 0)
        std::abort();
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    FindRun run;
    char buffer[1 << 16];
    // End of file comes because the parent has closed its own write end. Draining before wait4
    // keeps find from blocking on a full pipe.
    for (;;) {
        const auto got = ::read(output[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        run.entries += std::count(buffer, buffer + got, '\n');
    }
    ::close(output[0]);
    int status = 0;
    rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child)
        std::abort();
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return run;
}

double processCPUSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    // Four sorted values 1, 2, 3, 4 give middle 2, so the result is (2 + 3) / 2 = 2.5.
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

BackgroundLoad::BackgroundLoad()
{
    const char* asked = std::getenv("FERROWIND_BENCH_LOAD");
    const long count = asked ? std::strtol(asked, nullptr, 10) : 0;
    // Text that is not a number, or a negative one, starts nothing; 1000 is cut to 256.
    for (long index = 0; index < std::min(count, 256L); ++index) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;)
                asm volatile("" ::: "memory"); // busy, and not optimised away
        }
        if (child > 0)
            children_.push_back(child);
    }
}

BackgroundLoad::~BackgroundLoad()
{
    // All are killed before the first wait, so none keeps running while another is reaped; the
    // waits leave no zombies.
    for (const pid_t child : children_)
        ::kill(child, SIGKILL);
    for (const pid_t child : children_)
        ::waitpid(child, nullptr, 0);
}

} // namespace Ferrowind::Bench

#include "ContextCore/Support/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include <unistd.h>

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/ProcessProbe.h"

namespace ContextCore {
namespace {

using namespace std::chrono_literals;
using Testing::FakeHome;

ProcessRequest shell(std::string script, std::chrono::milliseconds deadline = 10s)
{
    ProcessRequest request;
    request.executable = "/bin/sh";
    request.arguments = {"-c", std::move(script)};
    request.environment = {{"PATH", "/usr/bin:/bin"}};
    request.deadline = deadline;
    return request;
}

int readPid(const std::filesystem::path& file)
{
    std::ifstream in(file);
    int pid = 0;
    in >> pid;
    return pid;
}

TEST(ProcessTests, PassesArgumentsWorkingFolderAndOnlyTheGivenEnvironment)
{
    FakeHome home;
    auto request = shell(R"sh(printf '%s|%s|%s|' "$0" "$1" "$(pwd)"; /usr/bin/env)sh");
    request.arguments.push_back("one two");
    request.arguments.push_back("$HOME; echo no");
    request.workingFolder = home.path();
    request.environment = {{"FERROWIND_ONLY", "yes"}};

    const auto result = runProcess(request);

    ASSERT_TRUE(result.has_value()) << errorDescription(result.error());
    EXPECT_EQ(result->exitStatus, 0);
    // The arguments arrive untouched by any shell; the child sees nothing but the built environment
    // (plus what sh itself adds: PWD).
    const std::string expectedStart = "one two|$HOME; echo no|" + home.path().string() + "|";
    EXPECT_TRUE(result->standardOutput.starts_with(expectedStart)) << result->standardOutput;
    EXPECT_NE(result->standardOutput.find("FERROWIND_ONLY=yes\n"), std::string::npos);
    EXPECT_EQ(result->standardOutput.find("PATH="), std::string::npos);
}

TEST(ProcessTests, OnRequestTheChildLeadsASessionOfItsOwn)
{
    // The child's pid, process group and session; sh's name has no space, so fields 5 and 6 are
    // the group and the session.
    const std::string script = "echo $$ $(cut -d' ' -f5,6 /proc/$$/stat)";
    const auto ids = [](const std::string& output) {
        std::istringstream in(output);
        long pid = 0;
        long group = 0;
        long session = 0;
        in >> pid >> group >> session;
        return std::tuple {pid, group, session};
    };
    const auto plain = runProcess(shell(script));
    ASSERT_TRUE(plain.has_value()) << errorDescription(plain.error());
    const auto [pid, group, session] = ids(plain->standardOutput);
    EXPECT_EQ(group, pid);
    EXPECT_EQ(session, ::getsid(0)); // this process's session

    auto request = shell(script);
    request.ownSession = true;
    const auto own = runProcess(request);
    ASSERT_TRUE(own.has_value()) << errorDescription(own.error());
    const auto [ownPid, ownGroup, ownSession] = ids(own->standardOutput);
    EXPECT_EQ(ownGroup, ownPid);
    EXPECT_EQ(ownSession, ownPid);
}

TEST(ProcessTests, StandardInputIsTheNullDeviceAndStandardErrorIsDiscarded)
{
    const auto result = runProcess(shell("cat; echo out; echo err >&2", 5s));
    ASSERT_TRUE(result.has_value()) << errorDescription(result.error());
    EXPECT_EQ(result->standardOutput, "out\n");
}

TEST(ProcessTests, DiscardedOutputGoesToTheNullDeviceWhateverItsSize)
{
    struct Case {
        std::string script;
        std::size_t outputCap;
        int exitStatus;
    };
    // Far more output than the cap, which only bounds captured output, and a look at what fd 1 is.
    const std::vector<Case> cases {
        {"head -c 3000000 /dev/zero; exit 4", 10, 4},
        {"test \"$(readlink /proc/$$/fd/1)\" = /dev/null", 10, 0},
    };
    for (const auto& item : cases) {
        auto request = shell(item.script, 10s);
        request.standardOutput = StandardOutput::discarded;
        request.outputCap = item.outputCap;
        const auto result = runProcess(request);
        ASSERT_TRUE(result.has_value()) << errorDescription(result.error());
        EXPECT_EQ(result->exitStatus, item.exitStatus) << item.script;
        EXPECT_EQ(result->standardOutput, "");
    }

    auto hanging = shell("trap '' TERM; while :; do sleep 1; done", 300ms);
    hanging.standardOutput = StandardOutput::discarded;
    const auto stopped = runProcess(hanging);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().kind, ProcessError::Kind::timedOut);
}

TEST(ProcessTests, ReportsTheExitStatusOfANormalExitOnly)
{
    const auto failed = runProcess(shell("echo partial; exit 3"));
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->exitStatus, 3);
    EXPECT_EQ(failed->standardOutput, "partial\n");

    const auto killed = runProcess(shell("kill -9 $$"));
    ASSERT_FALSE(killed.has_value());
    EXPECT_EQ(killed.error().kind, ProcessError::Kind::abnormalExit);
    EXPECT_EQ(killed.error().signal, SIGKILL);
}

TEST(ProcessTests, ALaunchTheSystemRefusesIsALaunchFailure)
{
    ProcessRequest missing;
    missing.executable = "/nonexistent/ferrowind-tool";
    const auto result = runProcess(missing);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ProcessError::Kind::launchFailed);
    EXPECT_EQ(result.error().systemError, ENOENT);
    EXPECT_FALSE(errorDescription(result.error()).empty());

    auto noFolder = shell("true");
    noFolder.workingFolder = "/nonexistent/folder";
    const auto inMissingFolder = runProcess(noFolder);
    ASSERT_FALSE(inMissingFolder.has_value());
    EXPECT_EQ(inMissingFolder.error().kind, ProcessError::Kind::launchFailed);
}

TEST(ProcessTests, TheOutputCapHoldsWhileReading)
{
    struct Case {
        const char* script;
        bool accepted;
    };
    const Case cases[] = {
        {"head -c 1000 /dev/zero", true},
        {"head -c 1001 /dev/zero", false},
        {"true", true},
        // Endless output must end at the cap, not at the deadline.
        {"yes", false},
    };
    for (const auto& test : cases) {
        auto request = shell(test.script, 60s);
        request.outputCap = 1000;
        const auto started = std::chrono::steady_clock::now();
        const auto result = runProcess(request);
        EXPECT_EQ(result.has_value(), test.accepted) << test.script;
        if (!test.accepted) {
            EXPECT_EQ(result.error().kind, ProcessError::Kind::outputTooLarge) << test.script;
            EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << test.script;
        }
    }
}

TEST(ProcessTests, AnUnlimitedCapReadsEverything)
{
    auto request = shell("head -c 200000 /dev/zero");
    request.outputCap = std::numeric_limits<std::size_t>::max();
    const auto result = runProcess(request);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->standardOutput.size(), 200'000u);
}

TEST(ProcessTests, TheDeadlineEndsAToolThatIgnoresTerminationAndItsWholeGroup)
{
    FakeHome home;
    const auto pidFile = home / "grandchild.pid";
    // The shell ignores SIGTERM; its background child would outlive it.
    auto request = shell(
        "trap '' TERM; sleep 30 & echo $! > '" + pidFile.string() + "'; echo started; while :; do sleep 1; done",
        1500ms);
    const auto started = std::chrono::steady_clock::now();

    const auto result = runProcess(request);

    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ProcessError::Kind::timedOut);
    EXPECT_GE(elapsed, 1500ms);
    EXPECT_LT(elapsed, 6s);
    const int grandchild = readPid(pidFile);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(Testing::vanishes(grandchild));
}

TEST(ProcessTests, AStopRequestEndsTheRunAndItsGroupBeforeTheDeadline)
{
    FakeHome home;
    const auto pidFile = home / "grandchild.pid";
    auto request = shell("sleep 30 & echo $! > '" + pidFile.string() + "'; wait", 60s);
    std::stop_source stop;
    request.stopToken = stop.get_token();
    std::jthread stopper([&] {
        for (int attempt = 0; attempt < 500 && readPid(pidFile) <= 0; ++attempt)
            std::this_thread::sleep_for(10ms);
        stop.request_stop();
    });

    const auto result = runProcess(request);

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ProcessError::Kind::cancelled);
    const int grandchild = readPid(pidFile);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(Testing::vanishes(grandchild));
}

TEST(ProcessTests, AGrandchildHoldingThePipeDoesNotHideTheToolsResult)
{
    FakeHome home;
    const auto pidFile = home / "grandchild.pid";
    // The child exits at once, but the grandchild keeps standard output open. The child's result
    // stands, long before the deadline, and the grandchild is stopped with the group.
    auto request = shell("sleep 30 & echo $! > '" + pidFile.string() + "'; echo done", 20s);
    const auto started = std::chrono::steady_clock::now();

    const auto result = runProcess(request);

    ASSERT_TRUE(result.has_value()) << errorDescription(result.error());
    EXPECT_EQ(result->standardOutput, "done\n");
    EXPECT_EQ(result->exitStatus, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    const int grandchild = readPid(pidFile);
    EXPECT_TRUE(Testing::vanishes(grandchild));
}

TEST(ProcessTests, BackgroundChildrenOfASuccessfulToolAreStopped)
{
    FakeHome home;
    const auto pidFile = home / "background.pid";
    // Output is discarded, so no pipe keeps the run waiting: the tool exits at once.
    auto request = shell("sleep 30 & echo $! > '" + pidFile.string() + "'", 20s);
    request.standardOutput = StandardOutput::discarded;
    const auto result = runProcess(request);
    ASSERT_TRUE(result.has_value()) << errorDescription(result.error());
    const int background = readPid(pidFile);
    EXPECT_TRUE(Testing::vanishes(background));
}

// A hostile tool: its background child calls setsid, leaving the tool's process group and session,
// then writes a marker file after a delay. Whatever way the run ends, that descendant must be gone
// when runProcess returns, and the marker is never written.
TEST(ProcessTests, ADescendantThatLeavesTheGroupEndsWithTheRun)
{
    struct Case {
        const char* name;
        const char* tail; // what the tool does once its descendant is in place
        std::chrono::milliseconds deadline;
        StandardOutput output;
        bool cancel;
        std::optional<ProcessError::Kind> failure;
    };
    const Case cases[] = {
        // Long enough for a loaded machine to start the descendant before the deadline.
        {"timeout", "trap '' TERM; while :; do sleep 1; done", 1500ms, StandardOutput::captured, false,
            ProcessError::Kind::timedOut},
        {"success", "echo done", 20s, StandardOutput::captured, false, std::nullopt},
        {"success, output discarded", "exit 0", 20s, StandardOutput::discarded, false, std::nullopt},
        {"failure", "exit 3", 20s, StandardOutput::captured, false, std::nullopt},
        {"cancelled", "while :; do sleep 1; done", 20s, StandardOutput::captured, true, ProcessError::Kind::cancelled},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        FakeHome home;
        const auto pidFile = home / "escaped.pid";
        const auto sessionFile = home / "escaped.sid";
        const auto marker = home / "marker";
        // The escaped shell leads a new session; its sleep is its own child there. It holds no pipe.
        const std::string escape = "setsid sh -c 'cut -d\" \" -f6 /proc/$$/stat > \"" + sessionFile.string()
            + "\"; echo $$ > \"" + pidFile.string() + "\"; sleep 2.5; touch \"" + marker.string()
            + "\"' </dev/null >/dev/null 2>&1 & while [ ! -s '" + pidFile.string() + "' ]; do sleep 0.01; done; ";
        auto request = shell(escape + test.tail, test.deadline);
        request.standardOutput = test.output;
        std::stop_source stop;
        request.stopToken = stop.get_token();
        std::jthread stopper;
        if (test.cancel) {
            stopper = std::jthread([&] {
                for (int attempt = 0; attempt < 500 && readPid(pidFile) <= 0; ++attempt)
                    std::this_thread::sleep_for(10ms);
                stop.request_stop();
            });
        }

        const auto started = std::chrono::steady_clock::now();
        const auto result = runProcess(request);

        if (test.failure) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().kind, *test.failure);
        } else {
            ASSERT_TRUE(result.has_value()) << errorDescription(result.error());
        }
        const int escaped = readPid(pidFile);
        ASSERT_GT(escaped, 0);
        EXPECT_EQ(readPid(sessionFile), escaped); // it left the tool's session
        EXPECT_FALSE(Testing::isRunning(escaped)); // already stopped and reaped when the run returns
        std::this_thread::sleep_until(started + 3s);
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
}

TEST(ProcessTests, TheProgramRunsWithinItsMemoryLimit)
{
    struct Case {
        std::optional<std::size_t> limit;
        const char* shown; // soft and hard "Max data size" in /proc/self/limits
    };
    for (const auto& [limit, shown] : {
             Case {std::nullopt, "4294967296 4294967296\n"},
             Case {std::size_t {64} << 20, "67108864 67108864\n"},
         }) {
        auto request = shell(R"sh(awk '$1 == "Max" && $2 == "data" { print $4, $5 }' /proc/self/limits)sh");
        if (limit)
            request.memoryLimit = *limit;
        const auto result = runProcess(request);
        ASSERT_TRUE(result.has_value()) << errorDescription(result.error());
        EXPECT_EQ(result->standardOutput, shown);
    }
}

TEST(ProcessTests, AFailedRunThatSaysItCouldNotAllocateRanOutOfMemory)
{
    // mawk doubles a string until the 64 MiB limit stops it and says "out of memory".
    const std::string allocates = R"sh(awk 'BEGIN { s = "x"; while (1) s = s s }')sh";
    struct Case {
        std::string name;
        std::string script;
        StandardError standardError;
        StandardOutput standardOutput;
        std::optional<ProcessError> failure;
        int exitStatus; // without a failure
    };
    const ProcessError outOfMemory {ProcessError::Kind::outOfMemory, 0, 0};
    const Case cases[] = {
        {"past the limit", allocates, StandardError::watched, StandardOutput::captured, outOfMemory, 0},
        {"past the limit, output discarded", allocates, StandardError::watched, StandardOutput::discarded, outOfMemory,
            0},
        // Unwatched, the same run is an ordinary failing exit.
        {"not watched", allocates, StandardError::discarded, StandardOutput::captured, std::nullopt, 2},
        // Rust's allocator says so and aborts (here without a core file).
        {"a signal", "ulimit -c 0; echo 'memory allocation of 1048576 bytes failed' >&2; kill -ABRT $$",
            StandardError::watched, StandardOutput::captured,
            ProcessError {ProcessError::Kind::outOfMemory, 0, SIGABRT}, 0},
        // The words after 65,530 bytes of other text, so that a read is likely to split them.
        {"split words", "head -c 65530 /dev/zero | tr '\\0' x >&2; echo 'Out of memory' >&2; exit 3",
            StandardError::watched, StandardOutput::captured, outOfMemory, 0},
        // Only a failed run is judged by its words, and only by these words.
        {"a success", "echo 'out of memory' >&2; exit 0", StandardError::watched, StandardOutput::captured,
            std::nullopt, 0},
        {"other words", "echo 'No such file or directory' >&2; exit 1", StandardError::watched,
            StandardOutput::captured, std::nullopt, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto request = shell(test.script, 60s);
        request.memoryLimit = std::size_t {64} << 20;
        request.standardError = test.standardError;
        request.standardOutput = test.standardOutput;
        const auto result = runProcess(request);
        if (test.failure) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *test.failure);
        } else {
            ASSERT_TRUE(result.has_value()) << errorDescription(result.error());
            EXPECT_EQ(result->exitStatus, test.exitStatus);
        }
    }
    EXPECT_EQ(errorDescription(outOfMemory), "The program ran out of memory.");
}

TEST(ProcessTests, AWatchedStandardErrorNeverHoldsTheProgramUpAndIsNotKept)
{
    // Far more than a pipe holds: the program finishes only if it is read as it comes.
    for (const auto output : {StandardOutput::captured, StandardOutput::discarded}) {
        auto request = shell("head -c 3000000 /dev/zero >&2; echo done", 60s);
        request.standardError = StandardError::watched;
        request.standardOutput = output;
        const auto result = runProcess(request);
        ASSERT_TRUE(result.has_value()) << errorDescription(result.error());
        EXPECT_EQ(result->exitStatus, 0);
        EXPECT_EQ(result->standardOutput, output == StandardOutput::captured ? "done\n" : "");
    }
}

TEST(ProcessTests, AToolThatFinishesBeforeTheDeadlineSucceeds)
{
    const auto result = runProcess(shell("sleep 0.2; echo late", 3s));
    ASSERT_TRUE(result.has_value()) << errorDescription(result.error());
    EXPECT_EQ(result->standardOutput, "late\n");
}

TEST(ProcessTests, CurrentEnvironmentReflectsThisProcess)
{
    ::setenv("FERROWIND_PROCESS_TEST", "a=b", 1);
    const auto environment = currentProcessEnvironment();
    ASSERT_TRUE(environment.contains("FERROWIND_PROCESS_TEST"));
    EXPECT_EQ(environment.at("FERROWIND_PROCESS_TEST"), "a=b");
    ::unsetenv("FERROWIND_PROCESS_TEST");
}

} // namespace
} // namespace ContextCore

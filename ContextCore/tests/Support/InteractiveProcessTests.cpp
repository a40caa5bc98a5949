/*
 * Runs real /bin/sh children through InteractiveProcess and checks the conversation over their
 * standard streams, the cap on reads, writes to an ended child, and what stopping or destroying
 * the object leaves behind. Tests synchronise with a child either on text it prints, through
 * readUntil(), or on its exit, through waitForEnd(). Both helpers give up after 20 seconds without
 * reporting a failure, so the assertions that follow them have to expose a stuck child. Process
 * ids and paths are saved before a stop so that the process table and files can be inspected
 * afterwards.
 */
#include "ContextCore/Support/InteractiveProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/ProcessProbe.h"

namespace ContextCore {
namespace {

using namespace std::chrono_literals;
using Testing::FakeHome;

InteractiveProcess shell(std::string script)
{
    auto process = InteractiveProcess::launch({"/bin/sh", {"-c", std::move(script)}, {}, {{"PATH", "/usr/bin:/bin"}}});
    EXPECT_TRUE(process.has_value());
    return std::move(*process);
}

// Polls the child's output until it holds `wanted` or a generous bound passes.
std::string readUntil(InteractiveProcess& process, std::string_view wanted)
{
    // A fresh buffer per call means a second call returns only what arrived after the first one
    // finished, which the exact comparisons in the conversation test rely on.
    std::string buffer;
    const auto giveUpAt = std::chrono::steady_clock::now() + 20s;
    while (buffer.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < giveUpAt) {
        process.readAvailable(buffer);
        std::this_thread::sleep_for(5ms);
    }
    return buffer;
}

// Waits until the child has exited or a generous bound passes.
void waitForEnd(const InteractiveProcess& process)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + 20s;
    while (!process.hasEnded() && std::chrono::steady_clock::now() < giveUpAt)
        std::this_thread::sleep_for(5ms);
}

TEST(InteractiveProcessTests, TalksOverStandardInputAndOutputInItsOwnGroup)
{
    auto process = shell("read line; echo \"got $line\"; read line; echo \"then $line\"");
    // A group id equal to the process id makes the child a group leader, so signals to its group
    // do not reach the test program.
    EXPECT_EQ(::getpgid(process.processIdentifier()), process.processIdentifier());
    ASSERT_TRUE(process.write("one\n").has_value());
    EXPECT_EQ(readUntil(process, "got one\n"), "got one\n");
    ASSERT_TRUE(process.write("two\n").has_value());
    EXPECT_EQ(readUntil(process, "then two\n"), "then two\n");
}

TEST(InteractiveProcessTests, ReadAvailableStopsAtTheCapAndLeavesTheRest)
{
    FakeHome home;
    const auto file = home.write("output", std::string(300'000, 'x'));
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    std::string buffer;
    // With 300,000 bytes in the file, the first call fills the buffer to 262,144. The second finds
    // it full, adds nothing and returns false, which here does not mean end of file. An empty
    // buffer then receives the remaining 37,856.
    EXPECT_TRUE(readAvailable(descriptor, buffer));
    EXPECT_EQ(buffer.size(), 262'144U);
    EXPECT_FALSE(readAvailable(descriptor, buffer));
    EXPECT_EQ(buffer.size(), 262'144U);
    std::string rest;
    EXPECT_TRUE(readAvailable(descriptor, rest));
    EXPECT_EQ(rest.size(), 300'000U - 262'144U);
    ::close(descriptor);

    auto silent = shell("sleep 5");
    std::string nothing;
    EXPECT_FALSE(silent.readAvailable(nothing)); // nothing there yet: returns at once
}

TEST(InteractiveProcessTests, WritingToAnEndedToolFailsWithBrokenPipeInsteadOfASignal)
{
    auto process = shell("exit 0");
    // Without this wait the write could be accepted before the shell exits, and no error would be
    // seen.
    waitForEnd(process);
    ASSERT_TRUE(process.hasEnded());
    const auto written = process.write("hello\n");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), EPIPE);
    // A blocked SIGPIPE would not end the test program but would stay pending, so the pending set
    // is checked as well as the error.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(InteractiveProcessTests, StopKillsAGroupThatIgnoresTerminationAfterHalfASecond)
{
    FakeHome home;
    const auto pidFile = home / "grandchild.pid";
    // An ignored signal stays ignored across fork and exec, so the background sleep disregards
    // TERM too. "ready" is printed after the pid file is written, so the file can be read once
    // that text arrives.
    auto process = shell("trap '' TERM; sleep 60 & echo $! > '" + pidFile.string() + "'; echo ready; wait");
    readUntil(process, "ready\n");
    const auto grandchild = Testing::readPidFile(pidFile);
    ASSERT_TRUE(grandchild.has_value());
    const pid_t group = process.processIdentifier();
    const auto startedAt = std::chrono::steady_clock::now();
    process.stop();
    const auto took = std::chrono::steady_clock::now() - startedAt;
    // The lower bound shows that a grace period was given, with 50ms of slack; the upper one is
    // far below the 60-second sleep, so the group cannot simply have finished.
    EXPECT_GE(took, 450ms);
    EXPECT_LT(took, 10s);
    EXPECT_FALSE(Testing::groupHasLiveMembers(group));
    EXPECT_FALSE(Testing::isRunning(*grandchild));
    std::string after;
    EXPECT_FALSE(process.readAvailable(after)); // stopped: nothing left to read
}

TEST(InteractiveProcessTests, StopOnAnEndedToolOnlyReapsIt)
{
    // A stop that waited out the termination grace would take at least half a second every time; an
    // honest one only reaps, so the quickest of a few stays under the grace however loaded the
    // machine is.
    auto quickest = std::chrono::steady_clock::duration::max();
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto process = shell("exit 3");
        const pid_t pid = process.processIdentifier();
        const std::filesystem::path entry = "/proc/" + std::to_string(pid);
        waitForEnd(process);
        ASSERT_TRUE(process.hasEnded());
        // Ended but not yet reaped: the id stays reserved until the stop.
        EXPECT_TRUE(std::filesystem::exists(entry));
        const auto startedAt = std::chrono::steady_clock::now();
        process.stop();
        quickest = std::min(quickest, std::chrono::steady_clock::now() - startedAt);
        EXPECT_FALSE(std::filesystem::exists(entry));
        // Repeating the stop on a child that is already reaped must be harmless; it sits outside
        // the timed span.
        process.stop();
    }
    EXPECT_LT(quickest, 500ms);
}

TEST(InteractiveProcessTests, DestroyingAConversationEndsItsGroup)
{
    pid_t group = 0;
    {
        auto process = shell("sleep 60");
        group = process.processIdentifier();
        // Confirms the group is alive first, so its absence after the scope closes is due to the
        // destructor.
        EXPECT_TRUE(Testing::groupHasLiveMembers(group));
    }
    EXPECT_FALSE(Testing::groupHasLiveMembers(group));
}

TEST(InteractiveProcessTests, StopEndsADescendantThatLeftTheGroup)
{
    FakeHome home;
    const auto pidFile = home / "escaped.pid";
    const auto marker = home / "marker";
    // The tool's background child calls setsid and would write the marker after a delay.
    auto process = shell("setsid sh -c 'echo $$ > \"" + pidFile.string() + "\"; sleep 0.8; touch \"" + marker.string()
        + "\"' </dev/null >/dev/null 2>&1 & while [ ! -s '" + pidFile.string()
        + "' ]; do sleep 0.01; done; echo ready; " + "read line");
    readUntil(process, "ready\n");
    const auto escaped = Testing::readPidFile(pidFile);
    ASSERT_TRUE(escaped.has_value());
    // Checks the premise: after setsid, a signal sent to the tool's group alone would miss this
    // process.
    EXPECT_NE(::getpgid(*escaped), process.processIdentifier());
    process.stop();
    EXPECT_FALSE(Testing::isRunning(*escaped));
    // The marker is due 0.8 seconds after the pid is written, so a survivor would have created it
    // within this wait.
    std::this_thread::sleep_for(1200ms);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(InteractiveProcessTests, AMissingProgramIsALaunchFailure)
{
    const auto process = InteractiveProcess::launch({"/nonexistent/tool", {}, {}, {}});
    // The failure must come from launch itself, not from a child that starts and then exits.
    ASSERT_FALSE(process.has_value());
    EXPECT_EQ(process.error().kind, ProcessError::Kind::launchFailed);
}

} // namespace
} // namespace ContextCore

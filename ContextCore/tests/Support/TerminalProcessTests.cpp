/*
 * Runs shell scripts through a terminal-backed process and checks what they see, what they receive
 * and what is left once they are stopped. The scripts are written into a temporary home, and a
 * test waits for a word on the screen before acting, so that the script has reached a known point.
 * The process identifier doubles as the group to probe after stop(), which has to end that whole
 * group and even a descendant in another session.
 */
#include "ContextCore/Support/TerminalProcess.h"

#include <gtest/gtest.h>

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/ProcessProbe.h"

#include <chrono>
#include <string>
#include <thread>

namespace ContextCore {
namespace {

using namespace std::chrono_literals;
using Testing::FakeHome;

// Reads the screen until `wanted` shows or the bound runs out.
std::string screenUntil(TerminalProcess& process, std::string_view wanted, std::chrono::milliseconds bound = 10s)
{
    // Text accumulates across reads, so a word split between two of them is still found. On
    // timeout the partial screen is returned, leaving the caller to check it.
    std::string screen;
    const auto until = std::chrono::steady_clock::now() + bound;
    while (screen.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < until) {
        process.readAvailable(screen);
        std::this_thread::sleep_for(10ms);
    }
    return screen;
}

TEST(TerminalProcessTests, RunsTheChildOnItsOwnControllingTerminal)
{
    FakeHome home;
    // MARK is printed last, so once it shows the earlier answers are on the screen too. The read
    // then holds the script open for input.
    const auto tool = home.writeScript("tool",
        "stty size; tty >/dev/null && echo has-tty; pwd\n"
        "awk '$1 == \"Max\" && $2 == \"data\" { print \"data\", $4, $5 }' /proc/self/limits; echo \"$MARK\"\n"
        "read line; echo \"got:$line\"; sleep 300");
    auto process = TerminalProcess::launch({tool, {}, home.path(), {{"MARK", "marked"}}, 64, 132});
    ASSERT_TRUE(process.has_value());
    const auto screen = screenUntil(*process, "marked");
    EXPECT_NE(screen.find("64 132"), std::string::npos) << screen;
    EXPECT_NE(screen.find("has-tty"), std::string::npos) << screen;
    EXPECT_NE(screen.find(home.path().string()), std::string::npos) << screen;
    // Outside tools on a terminal run within the same memory limit as the others.
    EXPECT_NE(screen.find("data 4294967296 4294967296"), std::string::npos) << screen;
    // The terminal turns the carriage return into the newline that ends read. Waiting for
    // "got:hello" rather than "hello" rules out mere terminal echo.
    ASSERT_TRUE(process->write("hello\r"));
    EXPECT_NE(screenUntil(*process, "got:hello").find("got:hello"), std::string::npos);

    const pid_t group = process->processIdentifier();
    EXPECT_FALSE(process->hasEnded());
    process->stop();
    EXPECT_TRUE(process->hasEnded());
    EXPECT_FALSE(Testing::groupHasLiveMembers(group));
}

TEST(TerminalProcessTests, EndsAGroupThatIgnoresTerminationAndReportsLaunchFailures)
{
    FakeHome home;
    // The background sleep inherits the ignored signals, so TERM, HUP and INT end nothing in this
    // group. "ready" comes after the trap, so stop() cannot arrive too early.
    const auto tool = home.writeScript("stubborn", "trap '' TERM HUP INT\nsleep 300 &\necho ready\nwait");
    auto process = TerminalProcess::launch({tool, {}, {}, {}, 24, 80});
    ASSERT_TRUE(process.has_value());
    screenUntil(*process, "ready");
    const pid_t group = process->processIdentifier();
    const auto start = std::chrono::steady_clock::now();
    process->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(Testing::groupHasLiveMembers(group));

    const auto missing = TerminalProcess::launch({home / "absent", {}, {}, {}, 24, 80});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, ProcessError::Kind::launchFailed);
    const auto notExecutable = TerminalProcess::launch(
        {home.writeScript("plain", "exit 0", FakeHome::ScriptMode::notExecutable), {}, {}, {}, 24, 80});
    EXPECT_FALSE(notExecutable.has_value());
}

TEST(TerminalProcessTests, StopEndsADescendantThatLeftTheSession)
{
    FakeHome home;
    const auto pidFile = home / "escaped.pid";
    const auto marker = home / "marker";
    // A new session of its own: the terminal's hang-up never reaches it.
    const auto tool = home.writeScript("escaping",
        "setsid sh -c 'echo $$ > \"" + pidFile.string() + "\"; sleep 0.8; touch \"" + marker.string()
            + "\"' </dev/null >/dev/null 2>&1 &\nwhile [ ! -s '" + pidFile.string()
            + "' ]; do sleep 0.01; done\necho ready\nsleep 300");
    auto process = TerminalProcess::launch({tool, {}, {}, {}, 24, 80});
    ASSERT_TRUE(process.has_value());
    screenUntil(*process, "ready");
    // The script prints "ready" only after the pid file has content, so it can be read now.
    const auto escaped = Testing::readPidFile(pidFile);
    ASSERT_TRUE(escaped.has_value());
    EXPECT_NE(::getsid(*escaped), process->processIdentifier());
    process->stop();
    EXPECT_FALSE(Testing::isRunning(*escaped));
    // The marker is due 0.8 s after the escape, so a survivor would have created it by the end of
    // this wait.
    std::this_thread::sleep_for(1200ms);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

} // namespace
} // namespace ContextCore

/*
 * Checks how a prompt history file, one JSON record per line, becomes a list of prompts ordered by
 * time, each with its folder and session. Text goes through readText, which writes it below a new
 * FakeHome and hands the path and the limits to the reader. Bad lines are expected to vanish from
 * the list without an error, while a passed deadline or a file that cannot be read ends in an
 * error kind.
 */
#include "ContextCore/SessionTime/ClaudePromptHistoryReader.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ContextCore;
using Testing::FakeHome;

namespace {

// The limits default to the reader's own; a test passes others to shorten the accepted line or to
// move the deadline.
std::expected<std::vector<SessionTimeHistoryPrompt>, SessionTimeReadError> readText(
    const std::string& text, SessionTimeReadLimits limits = {})
{
    FakeHome home;
    return ClaudePromptHistoryReader::read(home.write(".claude/history.jsonl", text), limits);
}

} // namespace

// 1740824430123 lies above 10^12 and is read as milliseconds, giving 1740824430.123, while
// 1740824430 is taken as seconds. A time written as text, a missing project, a project that is a
// number and a line that is not JSON each drop their line.
TEST(ClaudePromptHistoryReader, ReadsTimesFoldersAndSessions)
{
    const std::string text
        = R"({"display":"secret prompt","timestamp":1740824430123,"project":"/home/me/app","sessionId":"s1"})"
          "\n"
          R"({"timestamp":1740824430,"project":"/home/me/app"})"
          "\n"
          R"({"timestamp":"2025-03-01T10:20:30Z","project":"/home/me/app"})"
          "\n"
          R"({"timestamp":1740824400,"sessionId":"no project"})"
          "\n"
          R"({"timestamp":1740824500,"project":7})"
          "\n"
          "not json\n";
    const auto prompts = readText(text);
    ASSERT_TRUE(prompts.has_value());
    // The second line comes out first because it is 0.123 s earlier. It has no sessionId, so its
    // folder stands in as the session.
    EXPECT_EQ(*prompts,
        (std::vector<SessionTimeHistoryPrompt> {
            {1740824430, "/home/me/app", "/home/me/app"}, {1740824430.123, "/home/me/app", "s1"}}));
}

// 1740824400000 milliseconds equal 1740824400 seconds, so "first" and "second" tie and only a
// stable order keeps them as written.
TEST(ClaudePromptHistoryReader, SortsByTimeKeepingFileOrderForEqualTimes)
{
    const std::string text = R"({"timestamp":1740824500,"project":"/b","sessionId":"late"})"
                             "\n"
                             R"({"timestamp":1740824400,"project":"/a","sessionId":"first"})"
                             "\n"
                             R"({"timestamp":1740824400000,"project":"/a","sessionId":"second"})"
                             "\n";
    const auto prompts = readText(text);
    ASSERT_TRUE(prompts.has_value());
    ASSERT_EQ(prompts->size(), 3u);
    EXPECT_EQ((*prompts)[0].session, "first");
    EXPECT_EQ((*prompts)[1].session, "second");
    EXPECT_EQ((*prompts)[2].session, "late");
}

TEST(ClaudePromptHistoryReader, ImplausibleTimesAreDropped)
{
    // Exactly 10^12 is read as seconds, which lies far in the future.
    const std::string text = R"({"timestamp":1e300,"project":"/a"})"
                             "\n"
                             R"({"timestamp":1000000000000,"project":"/a"})"
                             "\n"
                             R"({"timestamp":5,"project":"/a"})"
                             "\n"
                             R"({"timestamp":1740824400,"project":"/a"})"
                             "\n";
    // 1e300 is still far out of range after division by 1000, and 5 seconds is too close to 1970,
    // so one of the four lines remains.
    const auto prompts = readText(text);
    ASSERT_TRUE(prompts.has_value());
    EXPECT_EQ(*prompts, (std::vector<SessionTimeHistoryPrompt> {{1740824400, "/a", "/a"}}));
}

TEST(ClaudePromptHistoryReader, EmptyOversizedAndUnreadableFiles)
{
    // An empty file is a successful read without prompts, not an error.
    EXPECT_EQ(readText(""), std::vector<SessionTimeHistoryPrompt> {});

    SessionTimeReadLimits small;
    // The first line is 152 bytes long and is passed over, the second has 39 and fits. An
    // oversized line must not stop the lines after it from being read.
    small.maximumLineBytes = 60;
    const auto bounded = readText(R"({"timestamp":1740824400,"project":"/a","display":")" + std::string(100, 'x')
            + "\"}\n" + R"({"timestamp":1740824401,"project":"/b"})" + "\n",
        small);
    ASSERT_TRUE(bounded.has_value());
    EXPECT_EQ(*bounded, (std::vector<SessionTimeHistoryPrompt> {{1740824401, "/b", "/b"}}));

    SessionTimeReadLimits late;
    // The deadline has passed before the read starts, so even one short line ends in an error
    // instead of a partial list.
    late.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const auto stopped = readText(R"({"timestamp":1740824400,"project":"/a"})"
                                  "\n",
        late);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().kind, SessionTimeReadError::Kind::deadline);

    FakeHome home;
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. The
    // reader has to report it as unreadable without waiting, or this test would hang.
    const auto fifo = home / "history.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto blocked = ClaudePromptHistoryReader::read(fifo, {});
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().kind, SessionTimeReadError::Kind::unreadable);
}

/*
 * Session files are read line by line through SessionTimeLines, and its helpers for timestamps and
 * message text are checked on their own. A read hands each line that fits the limit to a callback
 * and returns the number of lines skipped, or an error when the file cannot be read or the time
 * runs out. The callback may end the read by returning false, which is not an error, unlike a
 * passed deadline or a requested stop. Files are written into a FakeHome that each test makes for
 * itself.
 */
#include "ContextCore/SessionTime/SessionTimeLines.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace ContextCore;
using Testing::FakeHome;

namespace {

struct Collected {
    std::vector<std::string> lines;
    std::expected<std::int64_t, SessionTimeReadError> skipped;
};

// The lines are copied, so they stay usable after the call whatever becomes of the reader's
// buffer. The callback answers after adding its line, so stopAfter 1 still keeps one line, and the
// default never stops the read.
Collected readAll(const std::filesystem::path& path, SessionTimeReadLimits limits, std::size_t stopAfter = SIZE_MAX)
{
    Collected collected {{}, 0};
    collected.skipped = SessionTimeLines::read(path, limits, [&](std::string_view line) {
        collected.lines.emplace_back(line);
        return collected.lines.size() < stopAfter;
    });
    return collected;
}

// Only the line length is set. The deadline and the stop token keep their defaults, and tests that
// need them set them on the result.
SessionTimeReadLimits limit(std::int64_t bytes)
{
    SessionTimeReadLimits limits;
    limits.maximumLineBytes = bytes;
    return limits;
}

} // namespace

TEST(SessionTimeLines, TimestampsByFixedPositions)
{
    struct Case {
        std::string_view text;
        std::optional<double> expected;
    };
    // An offset is subtracted to reach UTC: +05:30 takes 19800 seconds off 1740824430 and gives
    // 1740804630, while -07:00 adds 25200. An offset that is not understood is ignored and does
    // not spoil the time, but a one-digit month shifts all later positions and does.
    const Case cases[] = {
        {"2025-03-01T10:20:30Z", 1740824430},
        {"2025-03-01T10:20:30", 1740824430},
        {"2025-03-01T10:20:30.250+05:30", 1740804630.25},
        {"2025-03-01T10:20:30-07:00", 1740849630},
        {"2025-03-01 10:20:30.5", 1740824430.5},
        {"2025-03-01T10:20:30+0530", 1740824430}, // not a full ±hh:mm: read as UTC
        {"2025-03-01T10:20:30.+01:00", 1740820830},
        {"2025-03-01T10:20:30+0x:00", 1740824430},
        {"2025-3-01T10:20:30Z", std::nullopt},
        {"2025-03-01", std::nullopt},
        {"1740824430", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = SessionTimeLines::timestamp(c.text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_DOUBLE_EQ(*parsed, *c.expected) << c.text;
        }
    }
}

TEST(SessionTimeLines, FieldsOutOfRangeCarryOverAsTimegmCarriesThem)
{
    // The reader does timegm's arithmetic itself; timegm stays the judge of every odd field.
    const char* texts[] = {"2025-00-01T00:00:00Z", "2025-13-01T00:00:00Z", "2025-99-31T00:00:00Z",
        "2024-02-30T00:00:00Z", "2025-01-00T00:00:00Z", "2025-12-99T99:99:99Z", "0000-01-01T00:00:00Z",
        "9999-12-31T23:59:59Z", "1969-12-31T23:59:59Z", "2000-02-29T12:00:00Z", "2100-02-29T12:00:00Z"};
    for (const std::string_view text : texts) {
        const auto number
            = [&](std::size_t at, std::size_t count) { return std::stoi(std::string(text.substr(at, count))); };
        // Zeroing the structure matters, as timegm also reads fields that are not set below.
        std::tm calendar {};
        calendar.tm_year = number(0, 4) - 1900;
        // Months count from zero here, so month 00 becomes -1, which timegm takes as December of
        // the year before. Month 99 becomes 98, eight years and two months on, which is March
        // 2033.
        calendar.tm_mon = number(5, 2) - 1;
        calendar.tm_mday = number(8, 2);
        calendar.tm_hour = number(11, 2);
        calendar.tm_min = number(14, 2);
        calendar.tm_sec = number(17, 2);
        // For 1969-12-31T23:59:59Z the right answer is -1, the same value timegm uses for failure,
        // so it is compared like any other.
        const auto expected = static_cast<double>(::timegm(&calendar));
        const auto parsed = SessionTimeLines::timestamp(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, expected) << text;
    }
}

// Both ends belong to the range: 946684800 is the first second of 2000 in UTC, and 86400 seconds
// make the day allowed after the read. Half a second beyond either end is refused.
TEST(SessionTimeLines, PlausibleTimesLieBetween2000AndADayAfterTheRead)
{
    const double readStart = 1'740'824'430;
    EXPECT_TRUE(SessionTimeLines::isPlausible(946'684'800, readStart));
    EXPECT_FALSE(SessionTimeLines::isPlausible(946'684'799.5, readStart));
    EXPECT_TRUE(SessionTimeLines::isPlausible(readStart + 86'400, readStart));
    EXPECT_FALSE(SessionTimeLines::isPlausible(readStart + 86'400.5, readStart));
    EXPECT_FALSE(SessionTimeLines::isPlausible(*SessionTimeLines::timestamp("0001-01-01T00:00:00Z"), readStart));
    EXPECT_FALSE(SessionTimeLines::isPlausible(*SessionTimeLines::timestamp("9999-12-31T00:00:00Z"), readStart));
    // Every comparison with NaN is false, so a check written only as "too early or too late" would
    // let it pass.
    EXPECT_FALSE(SessionTimeLines::isPlausible(std::numeric_limits<double>::quiet_NaN(), readStart));
}

TEST(SessionTimeLines, LineLimitCountsTheNewline)
{
    FakeHome home;
    struct Case {
        std::string_view content;
        std::vector<std::string> handed;
        std::int64_t skipped;
    };
    // Lines are handed over with their line ending, and a carriage return counts towards the limit
    // like any other byte. A skipped line does not end the read: in the sixth row the "b" after it
    // still arrives.
    const Case cases[] = {
        {"123456789\n", {"123456789\n"}, 0}, // ten bytes with the newline: still read
        {"1234567890\n", {}, 1}, // eleven: skipped
        {"1234567890", {"1234567890"}, 0}, // a last line without a newline is as it is
        {"12345678\r\n", {"12345678\r\n"}, 0},
        {"123456789\r\n", {}, 1},
        {"a\n1234567890123456789012345\nb", {"a\n", "b"}, 1},
        {"", {}, 0},
        {"\n\n", {"\n", "\n"}, 0},
    };
    for (const auto& c : cases) {
        const auto path = home.write("lines.jsonl", c.content);
        const auto collected = readAll(path, limit(10));
        ASSERT_TRUE(collected.skipped.has_value()) << c.content;
        EXPECT_EQ(*collected.skipped, c.skipped) << c.content;
        EXPECT_EQ(collected.lines, c.handed) << c.content;
    }
}

TEST(SessionTimeLines, OversizedLinesAreReadPastInChunks)
{
    FakeHome home;
    // Far longer than one chunk, so the reader must discard it piecewise.
    const std::string huge(3 << 20, 'x');
    const auto path = home.write("big.jsonl", "{}\n" + huge + "\n{\"a\":1}\n" + huge);
    const auto collected = readAll(path, limit(1000));
    ASSERT_TRUE(collected.skipped.has_value());
    EXPECT_EQ(*collected.skipped, 2);
    EXPECT_EQ(collected.lines, (std::vector<std::string> {"{}\n", "{\"a\":1}\n"}));
}

TEST(SessionTimeLines, BodyStopsTheReadEarly)
{
    FakeHome home;
    const auto path = home.write("lines.jsonl", "a\nb\n" + std::string(50, 'x') + "\n");
    const auto collected = readAll(path, limit(10), 1);
    // The third line is too long and would count as skipped if it were reached, so zero shows that
    // the read ended before it.
    EXPECT_EQ(collected.skipped, 0);
    EXPECT_EQ(collected.lines, (std::vector<std::string> {"a\n"}));
}

TEST(SessionTimeLines, DeadlineAndStopEndTheReadBeforeTheNextLine)
{
    FakeHome home;
    const auto path = home.write("lines.jsonl", "a\nb\n");

    SessionTimeReadLimits passed = limit(10);
    // The deadline is already past when the read begins, so not even the first line may be handed
    // over.
    passed.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const auto late = readAll(path, passed);
    EXPECT_TRUE(late.lines.empty());
    ASSERT_FALSE(late.skipped.has_value());
    EXPECT_EQ(late.skipped.error().kind, SessionTimeReadError::Kind::deadline);

    std::stop_source source;
    SessionTimeReadLimits stoppable = limit(10);
    stoppable.stopToken = source.get_token();
    std::vector<std::string> lines;
    const auto stopped = SessionTimeLines::read(path, stoppable, [&](std::string_view line) {
        lines.emplace_back(line);
        // The callback asks for the stop but still returns true, so only the token can keep the
        // second line back. The outcome is reported as a deadline, the same kind as running out of
        // time.
        source.request_stop();
        return true;
    });
    EXPECT_EQ(lines, (std::vector<std::string> {"a\n"}));
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().kind, SessionTimeReadError::Kind::deadline);
}

TEST(SessionTimeLines, ADeadlinePassingDuringALongFileEndsTheRead)
{
    FakeHome home;
    std::string text;
    for (int index = 0; index < 2000; ++index)
        text += "{}\n";
    const auto path = home.write("long.jsonl", text);

    SessionTimeReadLimits limits = limit(10);
    // Each of the 2000 lines sleeps at least a millisecond, so a full read takes two seconds or
    // more against these 30 milliseconds. The deadline must therefore be looked at during the
    // read. How many lines get through depends on the machine, so only an upper bound is checked.
    limits.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    int lines = 0;
    const auto read = SessionTimeLines::read(path, limits, [&](std::string_view) {
        ++lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    });
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, SessionTimeReadError::Kind::deadline);
    EXPECT_LT(lines, 2000);
}

TEST(SessionTimeLines, FilesThatCannotBeReadFailAtOnce)
{
    FakeHome home;
    const auto fifo = home / "history.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = home.mkdir("folder.jsonl");
    const auto target = home.write("target.jsonl", "a\n");
    // The target is an ordinary readable file, so it is the link itself that gets refused.
    const auto link = home.symlink("link.jsonl", target);
    for (const auto& path : {fifo, folder, link, home / "missing.jsonl"}) {
        // A FIFO with no writer would block an ordinary open for ever.
        const auto collected = readAll(path, limit(100));
        ASSERT_FALSE(collected.skipped.has_value()) << path;
        EXPECT_EQ(collected.skipped.error().kind, SessionTimeReadError::Kind::unreadable) << path;
        EXPECT_FALSE(errorDescription(collected.skipped.error()).empty());
    }
}

TEST(SessionTimeLines, TextOfMessageContent)
{
    struct Case {
        std::string_view json;
        std::string_view text;
    };
    // Parts are joined by a newline, and "type" need not be present. A part whose text is not a
    // string is passed over, but an element that is not an object empties the whole result,
    // including the "a" before it.
    const Case cases[] = {
        {R"("plain")", "plain"},
        {R"([{"type":"text","text":"a"},{"type":"image"},{"text":"b"}])", "a\nb"},
        {R"([{"text":"a"},"loose"])", ""},
        {R"([{"text":5},{"text":"b"}])", "b"},
        {R"(12)", ""},
        {R"({"text":"a"})", ""},
        {R"(null)", ""},
        {R"([])", ""},
    };
    simdjson::ondemand::parser parser;
    for (const auto& c : cases) {
        // simdjson reads a little past the end of its input, hence the padded copy, which must
        // live as long as the document that points into it.
        const simdjson::padded_string padded(c.json);
        simdjson::ondemand::document document;
        ASSERT_FALSE(parser.iterate(padded).get(document)) << c.json;
        // The old content must be gone even when there is no text to give, so an untouched string
        // would fail the rows that expect an empty one.
        std::string text = "stale";
        EXPECT_FALSE(SessionTimeLines::text(document, text)) << c.json;
        EXPECT_EQ(text, c.text) << c.json;
    }
}

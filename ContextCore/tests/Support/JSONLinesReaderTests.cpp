/*
 * Feeds small JSON Lines files to a reader that parses each line and passes the document to a
 * handler, then compares the collected events and the counters of the returned summary. Most tests
 * share the handler readEvent, which appends an event only after both fields were read, so a line
 * that fails leaves nothing behind. Events carry their line number to show that blank, malformed
 * and skipped lines still count. An error in place of a summary means the file itself could not be
 * read; trouble within a line shows only in the counters.
 */
#include "ContextCore/Support/JSONLinesReader.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

using namespace ContextCore;

namespace {

struct Event {
    std::string type;
    std::int64_t tokens = 0;
    std::uint64_t lineNumber = 0;

    // Equality covers the line number too, so the right fields taken from the wrong line still
    // fail a comparison.
    friend bool operator==(const Event&, const Event&) = default;
};

// Reads "type" and "tokens" the way a usage scan would: only those two fields.
simdjson::error_code readEvent(simdjson::ondemand::document& document, const Line& line, std::vector<Event>& into)
{
    std::string_view type;
    if (auto error = document["type"].get_string().get(type))
        return error;
    std::int64_t tokens = 0;
    // Lookup with brackets does not depend on the order of the keys: simdjson wraps around to the
    // start of the object, so "tokens" is found even where it stands before "type", as in the
    // second line of the first test.
    if (auto error = document["tokens"].get_int64().get(tokens))
        return error;
    // The type is copied because the view points into memory that simdjson reuses for later
    // documents.
    into.push_back({std::string(type), tokens, line.number});
    return simdjson::SUCCESS;
}

} // namespace

TEST(JSONLinesReader, ReadsTheFieldsEachHandlerAsksFor)
{
    Testing::FakeHome home;
    // The last line has no newline, so it is parsed against the spaces the reader pads it with.
    const auto file = home.write("session.jsonl",
        "{\"type\":\"user\",\"tokens\":12}\n"
        "{\"message\":{\"content\":[1,2,3]},\"tokens\":30,\"type\":\"assistant\"}\r\n"
        "{\"type\":\"tool\",\"tokens\":7}");
    // With one-byte chunks the CR and LF of the second line arrive in different chunks, while 1 <<
    // 18 = 262,144 bytes exceed the whole file.
    for (const std::size_t chunk : {std::size_t {1}, std::size_t {16}, std::size_t {1} << 18}) {
        SCOPED_TRACE(chunk);
        JSONLinesReader reader;
        std::vector<Event> events;
        const auto summary = reader.read(file, {.chunkSize = chunk},
            [&](auto& document, const Line& line) { return readEvent(document, line, events); });
        ASSERT_TRUE(summary.has_value());
        EXPECT_EQ(events, (std::vector<Event> {{"user", 12, 1}, {"assistant", 30, 2}, {"tool", 7, 3}}));
        EXPECT_EQ(summary->linesAccepted, 3u);
        EXPECT_EQ(summary->linesMalformed, 0u);
        EXPECT_EQ(summary->lines.end, LineReadEnd::endOfFile);
    }
}

TEST(JSONLinesReader, CountsMalformedAndBlankLinesAndReadsOn)
{
    Testing::FakeHome home;
    const std::string content = "{\"type\":\"a\",\"tokens\":1}\n"
                                "not json\n"
                                "\n"
                                "   \t\r\n"
                                "{\"type\":\"b\",\"tokens\":2\n" // cut off mid-write
                                "{\"type\":\"c\",\"tokens\":1x}\n" // a broken number
                                "{\"type\":\"d\",\"tokens\":\"4\"}\n" // the wrong type for the handler
                                "{\"type\":\"e\xff\",\"tokens\":5}\n" // not UTF-8
                                "{\"type\":\"f\",\"tokens\":6}\n";
    JSONLinesReader reader;
    std::vector<Event> events;
    const auto summary = reader.read(home.write("session.jsonl", content), {},
        [&](auto& document, const Line& line) { return readEvent(document, line, events); });
    ASSERT_TRUE(summary.has_value());
    // The cut-off fifth line holds both fields, yet it must give no event. The missing brace
    // therefore has to be noticed before readEvent reaches its push_back, since nothing takes an
    // event back afterwards.
    EXPECT_EQ(events, (std::vector<Event> {{"a", 1, 1}, {"f", 6, 9}}));
    EXPECT_EQ(summary->linesAccepted, 2u);
    EXPECT_EQ(summary->linesMalformed, 5u);
    EXPECT_EQ(summary->linesBlank, 2u);
    // The three counters add up to the lines delivered: 2 + 5 + 2 = 9.
    EXPECT_EQ(summary->lines.linesDelivered, 9u);
}

TEST(JSONLinesReader, AThrowingHandlerCountsTheLineAsMalformed)
{
    Testing::FakeHome home;
    const auto file = home.write("session.jsonl", "{\"type\":\"a\"}\n{\"kind\":\"b\"}\n{\"type\":\"c\"}\n");
    JSONLinesReader reader;
    std::vector<std::string> types;
    const auto summary = reader.read(file, {}, [&](simdjson::ondemand::document& document, const Line&) {
        // This conversion throws when the key is absent, as in the second line, so nothing is
        // added for it. The reader has to catch the exception and go on to the third line.
        types.emplace_back(std::string_view(document["type"]));
        return simdjson::SUCCESS;
    });
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(types, (std::vector<std::string> {"a", "c"}));
    EXPECT_EQ(summary->linesAccepted, 2u);
    EXPECT_EQ(summary->linesMalformed, 1u);
}

TEST(JSONLinesReader, SkipsAHugeLineOverTheLimitAndReadsTheRest)
{
    Testing::FakeHome home;
    const std::string huge = "{\"type\":\"huge\",\"tokens\":1,\"text\":\"" + std::string(5'000'000, 'x') + "\"}";
    const auto file
        = home.write("session.jsonl", "{\"type\":\"a\",\"tokens\":1}\n" + huge + "\n{\"type\":\"b\",\"tokens\":2}\n");
    JSONLinesReader reader;
    std::vector<Event> events;
    const auto summary = reader.read(file, {.maximumLineLength = std::size_t {1} << 20},
        [&](auto& document, const Line& line) { return readEvent(document, line, events); });
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(events, (std::vector<Event> {{"a", 1, 1}, {"b", 2, 3}}));
    // The line over the limit has a counter of its own and is not taken for malformed.
    EXPECT_EQ(summary->linesMalformed, 0u);
    EXPECT_EQ(summary->lines.linesSkippedTooLong, 1u);
    EXPECT_EQ(summary->lines.skippedLines, (std::vector<SkippedLine> {{2, 24, huge.size()}}));
}

TEST(JSONLinesReader, PassesOnTheLineReaderLimitsAndErrors)
{
    Testing::FakeHome home;
    std::string content;
    for (int i = 0; i < 100; ++i)
        content += "{\"type\":\"t\",\"tokens\":" + std::to_string(i) + "}\n";
    const auto file = home.write("session.jsonl", content);

    JSONLinesReader reader;
    std::stop_source stop;
    std::vector<Event> events;
    const auto stopped = reader.read(file, {.stopToken = stop.get_token()}, [&](auto& document, const Line& line) {
        // One event is stored when the second line arrives, so the stop is requested during that
        // line. It is still handled to its end, and no third line follows, which makes two events.
        if (events.size() == 1)
            stop.request_stop();
        return readEvent(document, line, events);
    });
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(stopped->lines.end, LineReadEnd::stopped);

    // The same reader is used again after a read that was stopped early, so nothing of that read
    // may carry over.
    const auto missing = reader.read(home / "missing.jsonl", {}, [](auto&, const Line&) { return simdjson::SUCCESS; });
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, LineReadError::Kind::missing);
    const auto folder = reader.read(home.path(), {}, [](auto&, const Line&) { return simdjson::SUCCESS; });
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().kind, LineReadError::Kind::notRegularFile);
}

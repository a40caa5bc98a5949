/*
 * Exercises a reader that splits a file into lines, both through the callback form read and
 * through open, next and summary. Small chunk sizes make line ends, CRLF pairs and over-long lines
 * fall across chunk borders. Many tests go through readAll, which copies what the callback
 * receives and keeps the summary. A recurring rule is that endOffset marks where the last finished
 * line ends, not how far bytes were read, so that a later read can start there. The remaining
 * tests cover how a read ends or fails: byte bound, stop request, deadline, refused paths and
 * files that change meanwhile.
 */
#include "ContextCore/Support/LineReader.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace ContextCore;

namespace ContextCore {

// Readable failure messages instead of byte dumps.
void PrintTo(const SkippedLine& line, std::ostream* out)
{
    *out << "{line " << line.number << ", offset " << line.offset << ", length " << line.length << "}";
}

// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads have to stand in the
// namespace of their types.
void PrintTo(const Line& line, std::ostream* out)
{
    *out << "{line " << line.number << ", offset " << line.offset << ", \"" << line.text << "\"}";
}

} // namespace ContextCore

namespace {

// The three vectors run in parallel: the same index in each belongs to the same delivered line.
// Skipped lines appear only in the summary.
struct Collected {
    std::vector<std::string> lines;
    std::vector<std::uint64_t> numbers;
    std::vector<std::uint64_t> offsets;
    LineReadSummary summary;
};

Collected readAll(const std::filesystem::path& path, LineReaderOptions options = {})
{
    Collected collected;
    auto summary = LineReader::read(path, std::move(options), [&](const Line& line) {
        // The text is copied, which keeps the result independent of the reader's buffer after read
        // returns.
        collected.lines.emplace_back(line.text);
        collected.numbers.push_back(line.number);
        collected.offsets.push_back(line.offset);
    });
    // ASSERT_TRUE would not compile here, because it returns without a value. After a failure the
    // caller gets an empty result with a default summary.
    EXPECT_TRUE(summary.has_value());
    if (summary)
        collected.summary = *summary;
    return collected;
}

void append(const std::filesystem::path& path, std::string_view text)
{
    // Append mode leaves the existing bytes in place, and the stream is flushed and closed on
    // return, so a reader sees the new text from then on.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

using Lines = std::vector<std::string>;

} // namespace

TEST(LineReader, SplitsSmallFilesAtEveryChunkSize)
{
    const std::string huge(10'000, 'z');
    // The limit applies to the text without its line end. With a limit of 4, "abcd" followed by
    // CRLF passes, but "abcd" and a CR at the end of the file make five bytes, because a CR
    // belongs to the line end only before an LF. A skipped entry holds line number, offset and
    // length; the second of two huge lines starts at 10,000 + 1 = 10,001.
    const struct {
        const char* name;
        std::string content;
        std::size_t limit;
        Lines expected;
        std::vector<SkippedLine> skipped;
    } cases[] = {
        {"empty", "", 8, {}, {}},
        {"one line without a newline", "abc", 8, {"abc"}, {}},
        {"CRLF endings", "a\r\nb\r\n", 8, {"a", "b"}, {}},
        {"a lone CR is text", "a\rb\nc\r", 8, {"a\rb", "c\r"}, {}},
        {"blank lines", "\n\nx\n\n", 8, {"", "", "x", ""}, {}},
        {"exactly at the limit", "abcd\nx\n", 4, {"abcd", "x"}, {}},
        {"one byte over the limit", "abcde\nx\n", 4, {"x"}, {{1, 0, 5}}},
        {"at the limit with CRLF", "abcd\r\nx", 4, {"abcd", "x"}, {}},
        {"over the limit with CRLF", "abcde\r\nx", 4, {"x"}, {{1, 0, 5}}},
        {"at the limit plus a final CR", "abcd\r", 4, {}, {{1, 0, 5}}},
        {"a huge line in the middle", "first\n" + huge + "\nsecond\r\nthird", 16, {"first", "second", "third"},
            {{2, 6, 10'000}}},
        {"a huge CRLF line", "first\n" + huge + "\r\nsecond\n", 16, {"first", "second"}, {{2, 6, 10'000}}},
        {"a huge last line", "ok\n" + huge, 8, {"ok"}, {{2, 3, 10'000}}},
        {"only huge lines", huge + "\n" + huge + "\n", 8, {}, {{1, 0, 10'000}, {2, 10'001, 10'000}}},
        {"a zero limit keeps empty lines", "\na\n\r\n", 0, {"", ""}, {{2, 1, 1}}},
    };
    for (const auto& testCase : cases) {
        // The result must not depend on the chunk size. Chunks of 1 to 7 bytes split CRLF pairs
        // and the lines themselves, while 4096 takes the short cases in one piece and still splits
        // the huge ones.
        for (const std::size_t chunk : {1uz, 2uz, 3uz, 7uz, 4096uz}) {
            SCOPED_TRACE(testing::Message() << testCase.name << ", chunk " << chunk);
            Testing::FakeHome home;
            const auto file = home.write("log.jsonl", testCase.content);
            const auto result = readAll(file, {.maximumLineLength = testCase.limit, .chunkSize = chunk});
            EXPECT_EQ(result.lines, testCase.expected);
            EXPECT_EQ(result.summary.linesDelivered, testCase.expected.size());
            EXPECT_EQ(result.summary.linesSkippedTooLong, testCase.skipped.size());
            EXPECT_EQ(result.summary.skippedLines, testCase.skipped);
            // Line ends and skipped lines count as bytes read, so reading to the end covers the
            // whole content even when nothing was delivered.
            EXPECT_EQ(result.summary.bytesRead, testCase.content.size());
            EXPECT_EQ(result.summary.endOffset, testCase.content.size());
            EXPECT_EQ(result.summary.end, LineReadEnd::endOfFile);
        }
    }
}

TEST(LineReader, NumbersAndOffsetsCountSkippedLines)
{
    Testing::FakeHome home;
    const auto file = home.write("log.jsonl", "a\r\n" + std::string(20, 'x') + "\nbb\n\ncc");
    const auto result = readAll(file, {.maximumLineLength = 4, .chunkSize = 5});
    EXPECT_EQ(result.lines, (Lines {"a", "bb", "", "cc"}));
    EXPECT_EQ(result.numbers, (std::vector<std::uint64_t> {1, 3, 4, 5}));
    // Offsets count raw bytes: 3 for "a" with its CRLF and 21 for the skipped line put "bb" at 24.
    // Its 3 bytes put the empty line at 27, and one more newline puts "cc" at 28.
    EXPECT_EQ(result.offsets, (std::vector<std::uint64_t> {0, 24, 27, 28}));
}

TEST(LineReader, KeepsOnlyTheFirstSkippedLinePositions)
{
    Testing::FakeHome home;
    std::string content;
    for (int i = 0; i < 100; ++i)
        content += "too long\nok\n";
    const auto result = readAll(home.write("log.jsonl", content), {.maximumLineLength = 2});
    EXPECT_EQ(result.summary.linesDelivered, 100u);
    EXPECT_EQ(result.summary.linesSkippedTooLong, 100u);
    ASSERT_EQ(result.summary.skippedLines.size(), LineReadSummary::maximumSkippedLinesKept);
    EXPECT_EQ(result.summary.skippedLines.back(),
        (SkippedLine {
            2 * LineReadSummary::maximumSkippedLinesKept - 1, 12 * (LineReadSummary::maximumSkippedLinesKept - 1), 8}));
}

TEST(LineReader, RefusesWhatIsNotARegularFileAtOnce)
{
    Testing::FakeHome home;
    const auto target = home.write("real.jsonl", "line\n");
    const auto fifo = home / "pipe.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link points to a regular file that could be read, so it is refused for being a link. A
    // path that leads through a regular file fails with ENOTDIR rather than ENOENT, yet it has to
    // be reported as missing too.
    const struct {
        const char* name;
        std::filesystem::path path;
        LineReadError::Kind kind;
    } cases[] = {
        // Opening a FIFO for reading would wait for a writer, and reading it would wait for data.
        {"a FIFO", fifo, LineReadError::Kind::notRegularFile},
        {"a folder", home.mkdir("folder.jsonl"), LineReadError::Kind::notRegularFile},
        {"a device", "/dev/null", LineReadError::Kind::notRegularFile},
        {"a symbolic link", home.symlink("link.jsonl", target), LineReadError::Kind::symbolicLink},
        {"a missing file", home / "missing.jsonl", LineReadError::Kind::missing},
        {"a file used as a folder", target / "inner.jsonl", LineReadError::Kind::missing},
        {"an empty path", "", LineReadError::Kind::missing},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto opened = LineReader::open(testCase.path);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().kind, testCase.kind);
        // Both entry points must report the same kind, and read must not call back before the file
        // has been accepted.
        bool called = false;
        const auto read = LineReader::read(testCase.path, {}, [&](const Line&) { called = true; });
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind, testCase.kind);
        EXPECT_FALSE(called);
    }
}

TEST(LineReader, DescribesEachErrorInOneSentence)
{
    // The system's own text appears only for the unreadable kind, and there only with a nonzero
    // error number; the other kinds have a fixed sentence. "Permission denied" is the English text
    // for EACCES.
    const struct {
        LineReadError error;
        const char* sentence;
    } cases[] = {
        {{LineReadError::Kind::missing, ENOENT}, "The file does not exist."},
        {{LineReadError::Kind::symbolicLink, ELOOP}, "The file is a symbolic link, which is not followed."},
        {{LineReadError::Kind::notRegularFile, 0}, "The path is not a regular file."},
        {{LineReadError::Kind::unreadable, EACCES}, "The file could not be opened (Permission denied)."},
        {{LineReadError::Kind::unreadable, 0}, "The file could not be opened."},
    };
    for (const auto& [error, sentence] : cases)
        EXPECT_EQ(errorDescription(error), sentence);
}

TEST(LineReader, ResumesFromTheEndOffsetWithOnlyAppendedLines)
{
    Testing::FakeHome home;
    const auto file = home.write("rollout.jsonl", "a\nb\npart");
    const LineReaderOptions incremental {.chunkSize = 3, .unterminatedLastLine = UnterminatedLastLine::leaveForLater};

    const auto first = readAll(file, incremental);
    EXPECT_EQ(first.lines, (Lines {"a", "b"}));
    // The two whole lines end at byte 4. "part" was read as well, which makes 8 bytes, but it is
    // held back, so the next read has to start at its first byte to get the line whole.
    EXPECT_EQ(first.summary.endOffset, 4u);
    EXPECT_EQ(first.summary.bytesRead, 8u);

    append(file, "ial\nc\n");
    auto options = incremental;
    options.startOffset = first.summary.endOffset;
    const auto second = readAll(file, options);
    EXPECT_EQ(second.lines, (Lines {"partial", "c"}));
    // Line numbers begin again at 1 with each read, because they count from the start offset. A
    // caller that resumes has to add the earlier lines itself.
    EXPECT_EQ(second.numbers, (std::vector<std::uint64_t> {1, 2}));
    // Offsets stay relative to the whole file: "partial" and its newline take 8 bytes from 4, so
    // "c" starts at 12 and ends at 14.
    EXPECT_EQ(second.offsets, (std::vector<std::uint64_t> {4, 12}));
    EXPECT_EQ(second.summary.endOffset, 14u);

    options.startOffset = second.summary.endOffset;
    const auto third = readAll(file, options);
    EXPECT_TRUE(third.lines.empty());
    EXPECT_EQ(third.summary.endOffset, 14u);
    EXPECT_EQ(third.summary.end, LineReadEnd::endOfFile);

    // A log that was cut shorter than the saved offset reads as empty rather than failing.
    options.startOffset = 1'000;
    const auto beyond = readAll(file, options);
    EXPECT_TRUE(beyond.lines.empty());
    // The requested offset is handed back unchanged instead of being pulled back to the file's
    // size of 14.
    EXPECT_EQ(beyond.summary.endOffset, 1'000u);
    EXPECT_EQ(beyond.summary.end, LineReadEnd::endOfFile);
}

TEST(LineReader, AnOverLongLineStillBeingWrittenIsLeftForLater)
{
    Testing::FakeHome home;
    const auto file = home.write("rollout.jsonl", "ok\n" + std::string(50, 'q'));
    const LineReaderOptions options {
        .maximumLineLength = 8, .chunkSize = 4, .unterminatedLastLine = UnterminatedLastLine::leaveForLater};
    const auto result = readAll(file, options);
    EXPECT_EQ(result.lines, (Lines {"ok"}));
    // The 50 bytes are far over the limit of 8, but without a newline the line is not finished, so
    // it is not counted as skipped yet. The end offset stays at 3, right after "ok" and its
    // newline, and a later read meets the line from its start.
    EXPECT_EQ(result.summary.linesSkippedTooLong, 0u);
    EXPECT_EQ(result.summary.endOffset, 3u);
}

TEST(LineReader, StopsAtTheTotalByteBound)
{
    Testing::FakeHome home;
    const auto file = home.write("log.jsonl", "aa\nbb\ncc\n");
    const auto unterminated = home.write("tail.jsonl", "aa\nbb");
    // Bounds 5 and 5 show the difference a file end makes: both reads see "aa", a newline and
    // "bb", but in the longer file "bb" may go on, so it is dropped and the end offset falls back
    // to 3. A bound of 6 stops exactly after a line and still reports byteLimit, because more
    // bytes follow; 9 is the full size and gives endOfFile.
    const struct {
        std::filesystem::path path;
        std::uint64_t bound;
        Lines expected;
        LineReadEnd end;
        std::uint64_t endOffset;
    } cases[] = {
        {file, 0, {}, LineReadEnd::byteLimit, 0},
        {file, 5, {"aa"}, LineReadEnd::byteLimit, 3},
        {file, 6, {"aa", "bb"}, LineReadEnd::byteLimit, 6},
        {file, 8, {"aa", "bb"}, LineReadEnd::byteLimit, 6},
        {file, 9, {"aa", "bb", "cc"}, LineReadEnd::endOfFile, 9},
        {file, 1'000, {"aa", "bb", "cc"}, LineReadEnd::endOfFile, 9},
        // The bound falls exactly on the end of a file without a final newline.
        {unterminated, 5, {"aa", "bb"}, LineReadEnd::endOfFile, 5},
        {unterminated, 4, {"aa"}, LineReadEnd::byteLimit, 3},
    };
    for (const auto& [path, bound, expected, end, endOffset] : cases) {
        SCOPED_TRACE(testing::Message() << path.filename() << " bound " << bound);
        const auto result = readAll(path, {.chunkSize = 2, .maximumTotalBytes = bound});
        EXPECT_EQ(result.lines, expected);
        EXPECT_EQ(result.summary.end, end);
        EXPECT_EQ(result.summary.endOffset, endOffset);
        // An odd bound does not divide into chunks of 2, so the last chunk has to be shortened: a
        // bound of 5 allows 2 + 2 + 1 bytes.
        EXPECT_LE(result.summary.bytesRead, bound);
    }
}

TEST(LineReader, AStopRequestedFromTheCallbackEndsTheReadWithTheLinesSoFar)
{
    Testing::FakeHome home;
    std::string content;
    for (int i = 0; i < 1'000; ++i)
        content += "line " + std::to_string(i) + "\n";
    const auto file = home.write("log.jsonl", content);

    std::stop_source stop;
    Lines seen;
    const auto summary = LineReader::read(file, {.stopToken = stop.get_token()}, [&](const Line& line) {
        seen.emplace_back(line.text);
        if (seen.size() == 3)
            stop.request_stop();
    });
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(seen, (Lines {"line 0", "line 1", "line 2"}));
    EXPECT_EQ(summary->linesDelivered, 3u);
    EXPECT_EQ(summary->end, LineReadEnd::stopped);
    EXPECT_EQ(summary->endOffset, std::string("line 0\nline 1\nline 2\n").size());
}

TEST(LineReader, EndsAtTheDeadlineCheckedPerChunk)
{
    Testing::FakeHome home;
    const auto file = home.write("log.jsonl", "abc\nabc\nabc\nabc\nabc\n");
    // A made-up time keeps the first two reads independent of the real clock.
    const auto start = std::chrono::steady_clock::time_point {} + std::chrono::hours(1);

    const auto past = readAll(file, {.deadline = start - std::chrono::seconds(1), .clock = [&] { return start; }});
    EXPECT_TRUE(past.lines.empty());
    // The deadline is checked before the first chunk as well, so one that has already passed lets
    // no byte through.
    EXPECT_EQ(past.summary.bytesRead, 0u);
    EXPECT_EQ(past.summary.end, LineReadEnd::deadline);

    // Each look at the clock moves it on a second: two chunks fit before the deadline.
    int calls = 0;
    const auto ticking
        = readAll(file, {.chunkSize = 4, .deadline = start + std::chrono::milliseconds(1'500), .clock = [&] {
                             return start + std::chrono::seconds(calls++);
                         }});
    EXPECT_EQ(ticking.lines, (Lines {"abc", "abc"}));
    // The clock shows 0, 1 and 2 seconds after start, and the deadline lies at 1.5, so the third
    // look ends the read. Each chunk of 4 bytes holds exactly one line with its newline.
    EXPECT_EQ(ticking.summary.bytesRead, 8u);
    EXPECT_EQ(ticking.summary.endOffset, 8u);
    EXPECT_EQ(ticking.summary.end, LineReadEnd::deadline);

    const auto real = readAll(file, {.deadline = std::chrono::steady_clock::now() + std::chrono::hours(1)});
    EXPECT_EQ(real.lines.size(), 5u);
    EXPECT_EQ(real.summary.end, LineReadEnd::endOfFile);
}

TEST(LineReader, ReadsAFileThatChangesUnderneathToItsEndAsSeen)
{
    Testing::FakeHome home;
    const auto file = home.write("log.jsonl", "one\ntwo\nthree\n");

    // The chunk of 4 matches "one" and its newline, so the first call to next need not read
    // further. The rest is still on disk when the file changes below, here and in the shrinking
    // case.
    auto growing = LineReader::open(file, {.chunkSize = 4});
    ASSERT_TRUE(growing.has_value());
    EXPECT_EQ(growing->next()->text, "one");
    append(file, "four\n");
    Lines rest;
    while (const auto line = growing->next())
        rest.emplace_back(line->text);
    EXPECT_EQ(rest, (Lines {"two", "three", "four"}));

    auto shrinking = LineReader::open(file, {.chunkSize = 4});
    ASSERT_TRUE(shrinking.has_value());
    EXPECT_EQ(shrinking->next()->text, "one");
    // Six bytes leave "one", its newline and "tw".
    ASSERT_EQ(::truncate(file.c_str(), 6), 0);
    const auto partial = shrinking->next();
    ASSERT_TRUE(partial.has_value());
    // The cut-off rest has no newline and is delivered as the last line, since these options do
    // not ask for it to be left for later.
    EXPECT_EQ(partial->text, "tw");
    EXPECT_FALSE(shrinking->next().has_value());
    EXPECT_EQ(shrinking->summary().end, LineReadEnd::endOfFile);
    EXPECT_EQ(shrinking->summary().endOffset, 6u);
}

TEST(LineReader, StaysFinishedOnceTheReadIsOver)
{
    Testing::FakeHome home;
    auto reader = LineReader::open(home.write("log.jsonl", "a\n"));
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(reader->next(), (Line {"a", 1, 0}));
    // Further calls after the end must neither deliver the line again nor raise the count.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(reader->next().has_value());
    EXPECT_EQ(reader->summary().linesDelivered, 1u);
}

TEST(LineReader, FollowsEveryLineWithTheRequestedPadding)
{
    Testing::FakeHome home;
    const auto file = home.write("log.jsonl", "{\"a\":1}\r\n{\"b\":2}\n{\"c\":3}");
    const std::size_t padding = 32;
    // Parsers such as simdjson read in blocks and may touch bytes past the end of a text, which
    // the padding makes allowed. Chunks of 5 are shorter than each of these 7-byte lines, so the
    // promise has to hold for lines put together from several chunks.
    auto reader = LineReader::open(file, {.chunkSize = 5, .paddingAfterLine = padding});
    ASSERT_TRUE(reader.has_value());
    int count = 0;
    while (const auto line = reader->next()) {
        ++count;
        const char after = line->text.data()[line->text.size()];
        // The bytes after the text need not be blank: they can be the line's own CR or LF. Only
        // past the end of the file are spaces to be expected.
        EXPECT_TRUE(after == '\r' || after == '\n' || after == ' ') << line->text;
        // Reading the whole padding must stay inside the buffer (the sanitizers would say otherwise).
        std::string tail(line->text.data() + line->text.size(), padding);
        EXPECT_EQ(tail.size(), padding);
    }
    // Without this count the test would pass even if no line came and the loop checked nothing.
    EXPECT_EQ(count, 3);
}

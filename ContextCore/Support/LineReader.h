#pragma once

#include "ContextCore/Support/FileDescriptor.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// Why a file could not be read line by line at all. Problems met after the file opened end the read
// early instead (see LineReadEnd), keeping the lines read so far.
struct LineReadError {
    enum class Kind {
        missing, // nothing at the path, or a folder on the way is not one
        symbolicLink, // the path itself is a symbolic link, which is never followed
        notRegularFile, // a folder, FIFO, socket or device
        unreadable, // the system refused to open it; systemError holds errno
    };

    Kind kind = Kind::missing;
    int systemError = 0;

    friend bool operator==(const LineReadError&, const LineReadError&) = default;
};

std::string errorDescription(const LineReadError& error);

// What to do with bytes after the last line break when the file ends there.
enum class UnterminatedLastLine {
    deliver, // a line like any other
    leaveForLater, // a line still being written: not handed out, and the end offset stays before it
};

using LineReaderClock = std::function<std::chrono::steady_clock::time_point()>;

// Not a value type: it carries a stop token and a clock.
struct LineReaderOptions {
    // A longer line (not counting its "\n" or "\r\n") is skipped and counted, never held whole.
    std::size_t maximumLineLength = std::size_t {1} << 20;
    std::size_t chunkSize = std::size_t {256} << 10;
    // A bound on the bytes read in this run, counted from startOffset.
    std::uint64_t maximumTotalBytes = std::numeric_limits<std::uint64_t>::max();
    // Where to begin: a previous run's end offset resumes an appended log. Line numbers count from here.
    std::uint64_t startOffset = 0;
    UnterminatedLastLine unterminatedLastLine = UnterminatedLastLine::deliver;
    // Checked before every chunk is read.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    LineReaderClock clock; // empty: std::chrono::steady_clock::now
    // Checked before every line and every chunk.
    std::stop_token stopToken;
    // Every line handed out is followed by at least this many readable bytes, the first of them a
    // line break or a space, so a parser that reads ahead (simdjson) can work on the line in place.
    std::size_t paddingAfterLine = 0;
};

enum class LineReadEnd {
    endOfFile, // every byte up to the end as seen while reading
    byteLimit, // maximumTotalBytes reached with more to read
    deadline,
    stopped,
    readFailed, // a read error after the file opened; the summary's systemError holds errno
};

struct SkippedLine {
    std::uint64_t number = 0; // 1 for the line starting at the start offset
    std::uint64_t offset = 0; // of its first byte in the file
    std::uint64_t length = 0; // without its line break

    friend bool operator==(const SkippedLine&, const SkippedLine&) = default;
};

struct LineReadSummary {
    // Only the first ones are kept, so a file of nothing but over-long lines stays cheap.
    static constexpr std::size_t maximumSkippedLinesKept = 64;

    std::uint64_t linesDelivered = 0;
    std::uint64_t linesSkippedTooLong = 0;
    std::vector<SkippedLine> skippedLines;
    std::uint64_t bytesRead = 0;
    // Just after the last line delivered or skipped: where a later run resumes.
    std::uint64_t endOffset = 0;
    LineReadEnd end = LineReadEnd::endOfFile;
    int systemError = 0;

    friend bool operator==(const LineReadSummary&, const LineReadSummary&) = default;
};

// One line, without its "\n" or "\r\n". The text points into the reader's buffer and is valid until
// the next call to the reader.
struct Line {
    std::string_view text;
    std::uint64_t number = 0; // 1 for the line starting at the start offset
    std::uint64_t offset = 0; // of its first byte in the file

    friend bool operator==(const Line&, const Line&) = default;
};

// Reads a regular file line by line in fixed chunks. It holds at most one chunk plus the longest
// accepted line (plus the padding) whatever the file holds; the rest of an over-long line is read
// and thrown away. A file that grows or shrinks meanwhile is read up to its end as seen.
class LineReader {
public:
    // Opens without following a link at the path and without blocking on a FIFO, then accepts
    // regular files only.
    static std::expected<LineReader, LineReadError> open(
        const std::filesystem::path& path, LineReaderOptions options = {});

    // Every line in turn, handed to `onLine`, then how the read went.
    static std::expected<LineReadSummary, LineReadError> read(
        const std::filesystem::path& path, LineReaderOptions options, const std::function<void(const Line&)>& onLine);

    // The next line; none once the read is over (summary().end says why).
    std::optional<Line> next();

    const LineReadSummary& summary() const { return summary_; }

private:
    LineReader(FileDescriptor descriptor, LineReaderOptions options);

    enum class Fill { read, endOfFile, stopped };
    Fill fill();
    std::optional<Line> finishAtEndOfFile();
    void makeRoomForChunk();
    void noteSkipped(std::uint64_t offset, std::uint64_t length);
    std::optional<Line> finish(LineReadEnd end);

    FileDescriptor descriptor_;
    LineReaderOptions options_;
    LineReadSummary summary_;
    // Grown with realloc, which for large buffers remaps pages instead of holding an old and a new
    // copy at once: a line near the limit never costs much more than the limit.
    struct FreeBuffer {
        void operator()(char* buffer) const { std::free(buffer); }
    };
    std::unique_ptr<char[], FreeBuffer> buffer_;
    std::size_t capacity_ = 0; // usable bytes; the padding follows them
    std::size_t maximumCapacity_ = 0; // one chunk plus the longest line and its "\r"
    std::size_t begin_ = 0; // first byte not yet handed out
    std::size_t scanned_ = 0; // bytes from begin_ on known to hold no "\n"
    std::size_t end_ = 0; // end of the bytes read
    std::uint64_t bufferOffset_ = 0; // file offset of buffer_[0]
    std::uint64_t nextLineNumber_ = 1;
    // Set while the rest of an over-long line is being thrown away.
    bool discarding_ = false;
    std::uint64_t discardedOffset_ = 0;
    std::uint64_t discardedLength_ = 0;
    bool discardedEndsWithCarriageReturn_ = false;
    bool finished_ = false;
};

} // namespace ContextCore

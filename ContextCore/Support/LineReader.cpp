/*
 * Reads a regular file through one reusable buffer and hands out its lines as views into that
 * buffer. Each pass of next() looks for a line break in the bytes at hand and calls fill() for
 * another chunk when there is none. A line that grows past the limit switches the reader to
 * discarding, where only its offset, length and last byte are tracked. Whatever ends the read goes
 * through finish(), which records the reason in the summary and makes later calls return nothing.
 * The summary's end offset moves only past completed lines, or past an unterminated last one when
 * those are delivered.
 */
#include "ContextCore/Support/LineReader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ContextCore {

namespace {

// Caps that keep the buffer arithmetic far from overflow, whatever a caller passes.
constexpr std::size_t largestChunk = std::size_t {1} << 30;
constexpr std::size_t largestLine = std::size_t {1} << 40;
constexpr std::size_t largestPadding = 4096;

LineReadError openError(int systemError)
{
    // ENOTDIR means a leading part of the path is not a folder, so nothing can exist at the path.
    // O_NOFOLLOW makes open fail with ELOOP when the last component is a link.
    switch (systemError) {
    case ENOENT:
    case ENOTDIR:
        return {LineReadError::Kind::missing, systemError};
    case ELOOP:
        return {LineReadError::Kind::symbolicLink, systemError};
    default:
        return {LineReadError::Kind::unreadable, systemError};
    }
}

// Reads at `offset`, retrying when a signal interrupts; negative on failure with errno set.
ssize_t readAt(int descriptor, char* into, std::size_t count, std::uint64_t offset)
{
    while (true) {
        const ssize_t result = ::pread(descriptor, into, count, static_cast<off_t>(offset));
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

} // namespace

std::string errorDescription(const LineReadError& error)
{
    switch (error.kind) {
    case LineReadError::Kind::missing:
        return "The file does not exist.";
    case LineReadError::Kind::symbolicLink:
        return "The file is a symbolic link, which is not followed.";
    case LineReadError::Kind::notRegularFile:
        return "The path is not a regular file.";
    case LineReadError::Kind::unreadable:
        break;
    }
    // strerrordesc_np returns null for a number it does not know, which falls through to the plain
    // sentence, as does a systemError of 0.
    if (const char* reason = error.systemError != 0 ? ::strerrordesc_np(error.systemError) : nullptr)
        return fmt::format("The file could not be opened ({}).", reason);
    return "The file could not be opened.";
}

std::expected<LineReader, LineReadError> LineReader::open(const std::filesystem::path& path, LineReaderOptions options)
{
    // Opened here rather than through NoFollowFile because the kind of failure depends on errno.
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (descriptor.get() < 0)
        return std::unexpected(openError(errno));
    struct stat status { };
    if (::fstat(descriptor.get(), &status) != 0)
        return std::unexpected(LineReadError {LineReadError::Kind::unreadable, errno});
    // The check uses the status of the open descriptor, so it describes the very file that will be
    // read even if the path is replaced meanwhile.
    if (!S_ISREG(status.st_mode))
        return std::unexpected(LineReadError {LineReadError::Kind::notRegularFile, 0});
    return LineReader(std::move(descriptor), std::move(options));
}

// Only a failure to open gives an error here. A deadline, stop request, byte limit or later read
// failure still returns a summary, so callers must look at its end. The text passed to onLine must
// be copied if it is needed after the callback returns.
std::expected<LineReadSummary, LineReadError> LineReader::read(
    const std::filesystem::path& path, LineReaderOptions options, const std::function<void(const Line&)>& onLine)
{
    auto reader = open(path, std::move(options));
    if (!reader)
        return std::unexpected(reader.error());
    while (const auto line = reader->next())
        onLine(*line);
    return reader->summary();
}

LineReader::LineReader(FileDescriptor descriptor, LineReaderOptions options)
    : descriptor_(std::move(descriptor))
    , options_(std::move(options))
{
    // A chunk of 0 would make every read return 0 bytes, which fill() takes for the end of the
    // file. The sums below rely on all three values being capped first.
    options_.chunkSize = std::clamp<std::size_t>(options_.chunkSize, 1, largestChunk);
    options_.maximumLineLength = std::min(options_.maximumLineLength, largestLine);
    options_.paddingAfterLine = std::min(options_.paddingAfterLine, largestPadding);
    // A line at the limit may still carry its "\r" when the next chunk is needed to find its "\n".
    maximumCapacity_ = options_.maximumLineLength + 1 + options_.chunkSize;
    capacity_ = options_.chunkSize;
    buffer_.reset(static_cast<char*>(std::malloc(capacity_ + options_.paddingAfterLine)));
    if (!buffer_)
        throw std::bad_alloc();
    // Offsets are absolute in the file, so a run that completes no line reports its own start as
    // the place to resume.
    bufferOffset_ = options_.startOffset;
    summary_.endOffset = options_.startOffset;
}

std::optional<Line> LineReader::next()
{
    if (finished_)
        return std::nullopt;
    while (true) {
        if (options_.stopToken.stop_requested())
            return finish(LineReadEnd::stopped);

        // Taken anew on each pass, because fill() may move or reallocate the buffer.
        char* const start = buffer_.get() + begin_;
        const std::size_t available = end_ - begin_;
        if (discarding_) {
            if (const auto* lineBreak = static_cast<const char*>(std::memchr(start, '\n', available))) {
                const auto length = static_cast<std::size_t>(lineBreak - start);
                // When the "\n" is the first byte of this chunk, its "\r" was the last byte of the
                // one before. With 10 bytes discarded, the last a "\r", the length reported is 10
                // + 0 - 1 = 9.
                const bool carriageReturn = length > 0 ? start[length - 1] == '\r' : discardedEndsWithCarriageReturn_;
                noteSkipped(discardedOffset_, discardedLength_ + length - (carriageReturn ? 1 : 0));
                discarding_ = false;
                begin_ += length + 1;
                scanned_ = 0;
                summary_.endOffset = bufferOffset_ + begin_;
                continue;
            }
            // Nothing of this line is kept: the whole buffer is free for the next chunk.
            discardedLength_ += available;
            if (available > 0)
                discardedEndsWithCarriageReturn_ = buffer_[end_ - 1] == '\r';
            bufferOffset_ += end_;
            begin_ = end_ = scanned_ = 0;
        } else {
            if (const auto* lineBreak
                = static_cast<const char*>(std::memchr(start + scanned_, '\n', available - scanned_))) {
                const auto length = static_cast<std::size_t>(lineBreak - start);
                // One "\r" directly before the "\n" belongs to the line break; any others stay in
                // the text.
                const std::size_t contentLength = length > 0 && start[length - 1] == '\r' ? length - 1 : length;
                const std::uint64_t offset = bufferOffset_ + begin_;
                begin_ += length + 1;
                scanned_ = 0;
                summary_.endOffset = bufferOffset_ + begin_;
                // An over-long line can also sit whole in the buffer, for example 50 bytes with a
                // limit of 10 and a chunk of 100, and then never passes through discarding.
                if (contentLength > options_.maximumLineLength) {
                    noteSkipped(offset, contentLength);
                    continue;
                }
                ++summary_.linesDelivered;
                return Line {std::string_view(start, contentLength), nextLineNumber_++, offset};
            }
            // The next pass searches only the new bytes, so a line spanning many chunks is not
            // scanned again from its start.
            scanned_ = available;
            // With a limit of 10, 11 bytes may still be 10 of text and a "\r", but 12 cannot fit.
            if (available > options_.maximumLineLength + 1) {
                // Too long whatever follows: from here on only its length is kept.
                discarding_ = true;
                discardedOffset_ = bufferOffset_ + begin_;
                discardedLength_ = available;
                discardedEndsWithCarriageReturn_ = buffer_[end_ - 1] == '\r';
                bufferOffset_ += end_;
                begin_ = end_ = scanned_ = 0;
            }
        }

        switch (fill()) {
        case Fill::read:
            break;
        case Fill::endOfFile:
            return finishAtEndOfFile();
        // fill() has already called finish() with the reason. An incomplete line in the buffer is
        // dropped, and the end offset stays before it.
        case Fill::stopped:
            return std::nullopt;
        }
    }
}

LineReader::Fill LineReader::fill()
{
    if (options_.deadline) {
        const auto now = options_.clock ? options_.clock() : std::chrono::steady_clock::now();
        if (now >= *options_.deadline) {
            finish(LineReadEnd::deadline);
            return Fill::stopped;
        }
    }
    // Cannot wrap below zero, since no read asks for more than the budget left.
    const std::uint64_t budget = options_.maximumTotalBytes - summary_.bytesRead;
    if (budget == 0) {
        // The bound is reached: one more byte tells a file that ends here from one that was cut.
        char probe = 0;
        // The probed byte is neither stored nor counted. With a bound of 100, a file with exactly
        // 100 bytes to read ends as endOfFile, and one with 101 as byteLimit.
        const ssize_t count = readAt(descriptor_.get(), &probe, 1, bufferOffset_ + end_);
        if (count == 0)
            return Fill::endOfFile;
        summary_.systemError = count < 0 ? errno : 0;
        finish(count < 0 ? LineReadEnd::readFailed : LineReadEnd::byteLimit);
        return Fill::stopped;
    }
    makeRoomForChunk();
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(options_.chunkSize, budget));
    const ssize_t count = readAt(descriptor_.get(), buffer_.get() + end_, wanted, bufferOffset_ + end_);
    if (count < 0) {
        summary_.systemError = errno;
        finish(LineReadEnd::readFailed);
        return Fill::stopped;
    }
    if (count == 0)
        return Fill::endOfFile;
    // A read may bring fewer bytes than wanted; next() simply scans them and comes back for more.
    end_ += static_cast<std::size_t>(count);
    summary_.bytesRead += static_cast<std::uint64_t>(count);
    return Fill::read;
}

// Ensures a full chunk fits after end_, trying the cheapest way first: restart an empty buffer,
// move the kept bytes to the front, then grow. bufferOffset_ advances by whatever is dropped in
// front, so file offsets stay right, and scanned_ survives because it counts from begin_. Moving
// the bytes is what invalidates the previous line's text.
void LineReader::makeRoomForChunk()
{
    if (begin_ == end_) {
        bufferOffset_ += end_;
        begin_ = end_ = 0;
    }
    if (capacity_ - end_ >= options_.chunkSize)
        return;
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        bufferOffset_ += begin_;
        end_ -= begin_;
        begin_ = 0;
    }
    if (capacity_ - end_ >= options_.chunkSize)
        return;
    // The bytes kept here are never more than the longest line and its "\r", so one chunk always
    // fits within the maximum capacity.
    const std::size_t grown = std::min(maximumCapacity_, std::max(capacity_ * 2, end_ + options_.chunkSize));
    auto* buffer = static_cast<char*>(std::realloc(buffer_.get(), grown + options_.paddingAfterLine));
    if (!buffer)
        throw std::bad_alloc();
    // A successful realloc has already taken over the old block, so it must be released, not freed
    // again. After a failed one, buffer_ still owns it.
    static_cast<void>(buffer_.release());
    buffer_.reset(buffer);
    capacity_ = grown;
}

std::optional<Line> LineReader::finishAtEndOfFile()
{
    const bool deliver = options_.unterminatedLastLine == UnterminatedLastLine::deliver;
    if (discarding_) {
        discarding_ = false;
        // With leaveForLater the line is neither counted nor passed, so a later run starts at its
        // first byte again.
        if (deliver) {
            noteSkipped(discardedOffset_, discardedLength_);
            summary_.endOffset = bufferOffset_ + end_;
        }
        return finish(LineReadEnd::endOfFile);
    }
    if (begin_ == end_ || !deliver)
        return finish(LineReadEnd::endOfFile);

    // No line break follows this line, so spaces stand in for one.
    const std::size_t length = end_ - begin_;
    const std::uint64_t offset = bufferOffset_ + begin_;
    // end_ never exceeds capacity_, and the padding is allocated beyond that, so this fits even in
    // a full buffer.
    std::memset(buffer_.get() + end_, ' ', options_.paddingAfterLine);
    const char* const start = buffer_.get() + begin_;
    begin_ = end_;
    summary_.endOffset = bufferOffset_ + end_;
    // The read is over although a line may still be returned; the following call gives none.
    finish(LineReadEnd::endOfFile);
    if (length > options_.maximumLineLength) {
        noteSkipped(offset, length);
        return std::nullopt;
    }
    ++summary_.linesDelivered;
    return Line {std::string_view(start, length), nextLineNumber_++, offset};
}

// A skipped line uses up a number, so the lines after it keep their true position. The count goes
// on after the list of details is full.
void LineReader::noteSkipped(std::uint64_t offset, std::uint64_t length)
{
    ++summary_.linesSkippedTooLong;
    if (summary_.skippedLines.size() < LineReadSummary::maximumSkippedLinesKept)
        summary_.skippedLines.push_back({nextLineNumber_, offset, length});
    ++nextLineNumber_;
}

// Returns an empty optional so that next() can end the read and return in one statement.
std::optional<Line> LineReader::finish(LineReadEnd end)
{
    finished_ = true;
    summary_.end = end;
    return std::nullopt;
}

} // namespace ContextCore

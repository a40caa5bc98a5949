/*
 * Opens a file without following a link at its last component and reads it through the resulting
 * descriptor. Status and contents therefore come from the same opened file, whatever happens to
 * the path. readBounded() advances the descriptor's position, while readAt() takes explicit
 * offsets and leaves that position alone.
 */
#include "ContextCore/Support/NoFollowFile.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace ContextCore {

std::optional<NoFollowFile> NoFollowFile::open(const std::filesystem::path& path)
{
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (descriptor.get() < 0)
        return std::nullopt;
    return NoFollowFile(std::move(descriptor));
}

std::optional<struct stat> NoFollowFile::status() const
{
    struct stat status { };
    if (::fstat(descriptor_.get(), &status) != 0)
        return std::nullopt;
    return status;
}

// With a bound of 100, a 100-byte file returns 100 bytes and a 500-byte file returns 101. A second
// call continues where the first stopped.
std::optional<std::string> NoFollowFile::readBounded(std::size_t maximumBytes) const
{
    // The buffer grows with what arrives, never to the whole bound up front: most files are far
    // smaller than their bound, and a bound can be large.
    constexpr std::size_t firstChunk = 16 * 1024;
    // Adding 1 to the largest size_t would wrap to 0 and read nothing.
    const std::size_t limit = maximumBytes == std::numeric_limits<std::size_t>::max() ? maximumBytes : maximumBytes + 1;
    std::string buffer;
    std::size_t total = 0;
    while (total < limit) {
        // Growing whenever the buffer is full also keeps the read size above zero, so a count of 0
        // can only mean the end.
        if (total == buffer.size())
            buffer.resize(std::min(limit, std::max(firstChunk, buffer.size() * 2)));
        const ssize_t count = ::read(descriptor_.get(), buffer.data() + total, buffer.size() - total);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (count == 0)
            break;
        total += static_cast<std::size_t>(count);
    }
    // Cuts off the part of the buffer that was never filled.
    buffer.resize(total);
    return buffer;
}

// Loops because pread may return less than asked. A result below `capacity` means the file ended
// first.
std::optional<std::size_t> NoFollowFile::readAt(std::uint64_t offset, char* into, std::size_t capacity) const
{
    std::size_t total = 0;
    while (total < capacity) {
        const ssize_t count
            = ::pread(descriptor_.get(), into + total, capacity - total, static_cast<off_t>(offset + total));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (count == 0)
            break;
        total += static_cast<std::size_t>(count);
    }
    return total;
}

} // namespace ContextCore

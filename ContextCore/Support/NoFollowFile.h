#pragma once

#include "ContextCore/Support/FileDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace ContextCore {

// A file opened the way every bounded reader opens one: read-only, never through a symbolic link
// at the last component, without blocking on a FIFO, closed on exec. What the status and the bytes
// must look like is the caller's to judge.
class NoFollowFile {
public:
    // No value when the path cannot be opened that way (missing, a link, not permitted, …).
    static std::optional<NoFollowFile> open(const std::filesystem::path& path);

    // The status of the opened descriptor, not of whatever the path names by now.
    std::optional<struct stat> status() const;

    // Reads from the current position until the end or `maximumBytes` + 1 bytes, so the caller can
    // tell a file that fills the bound from one that passes it. No value on a read error.
    std::optional<std::string> readBounded(std::size_t maximumBytes) const;

    // Reads from `offset` into `into` until it is full or the file ends, and returns how many bytes
    // came: for a caller that owns the memory. No value on a read error.
    std::optional<std::size_t> readAt(std::uint64_t offset, char* into, std::size_t capacity) const;

private:
    explicit NoFollowFile(FileDescriptor descriptor)
        : descriptor_(std::move(descriptor))
    {
    }

    FileDescriptor descriptor_;
};

} // namespace ContextCore

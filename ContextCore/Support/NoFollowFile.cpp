#include "ContextCore/Support/NoFollowFile.h"

#include <cerrno>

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

std::optional<std::string> NoFollowFile::readBounded(std::size_t maximumBytes) const
{
    std::string buffer(maximumBytes + 1, '\0');
    std::size_t total = 0;
    while (total < buffer.size()) {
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
    buffer.resize(total);
    return buffer;
}

} // namespace ContextCore

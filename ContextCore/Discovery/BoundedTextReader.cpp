/*
 * Reads a whole regular file as text, or refuses it. The path is examined with lstat and then
 * opened, and the open descriptor is compared with that first look, so the bytes come from the
 * file that was examined. Reading goes at most one byte past the limit, and the bytes become a
 * string only if they hold no NUL and are strict UTF-8.
 */
#include "ContextCore/Discovery/BoundedTextReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ContextCore {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(const unsigned char* bytes, std::size_t size)
{
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // Only the second byte's range depends on the lead; later bytes are always 80 to BF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // E0 80 would start an overlong form, and ED A0 a surrogate (U+D800).
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // F0 80 would be overlong; F4 90 would exceed U+10FFFF.
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // Keeps the reads below in bounds: E2 82 at the end leaves 2 bytes where 3 are needed.
        if (size - i < length)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (std::size_t k = 2; k < length; ++k)
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
                return false;
        i += length;
    }
    return true;
}

// Closes the descriptor on every return path; copying is deleted because two owners would close it
// twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::expected<std::string, SkillDocumentReadError> BoundedTextReader::read(const std::filesystem::path& url,
                                                                           std::int64_t maximumBytes)
{
    const std::string path = url.string();
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode))
        return std::unexpected(SkillDocumentReadError::unreadable);

    // O_NOFOLLOW fails if a link has replaced the file since lstat, and O_NONBLOCK keeps a FIFO
    // from blocking the open.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        return std::unexpected(SkillDocumentReadError::unreadable);

    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0 || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino)
        return std::unexpected(SkillDocumentReadError::changedDuringRead);

    const std::size_t limit = maximumBytes > 0 ? static_cast<std::size_t>(maximumBytes) : 0;
    // The extra byte reveals excess: with a limit of 4, a 4-byte file ends at total 4, a longer
    // one reaches 5.
    std::vector<unsigned char> buffer(limit + 1);
    std::size_t total = 0;
    while (total < buffer.size()) {
        const ssize_t count = ::read(file.get(), buffer.data() + total, buffer.size() - total);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(SkillDocumentReadError::unreadable);
        }
        if (count == 0)
            break;
        total += static_cast<std::size_t>(count);
    }
    if (total > limit)
        return std::unexpected(SkillDocumentReadError::unreadable);
    // NUL is valid UTF-8, so it needs its own test.
    if (std::memchr(buffer.data(), 0, total) != nullptr || !isValidUTF8(buffer.data(), total))
        return std::unexpected(SkillDocumentReadError::unreadable);
    return std::string(reinterpret_cast<const char*>(buffer.data()), total);
}

} // namespace ContextCore

#include "ContextCore/Skills/SkillDocumentMetadata.h"

#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/Sha256.h"
#include "ContextCore/Support/UnicodeText.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ContextCore::SkillDocumentMetadataReader {

std::optional<std::string> readBoundedText(const std::string& path, std::int64_t bound)
{
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode) || bound < 0)
        return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string buffer(static_cast<std::size_t>(bound) + 1, '\0');
    std::size_t total = 0;
    bool failed = false;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
        failed = true;
    } else {
        while (total < buffer.size()) {
            const ssize_t count = ::read(fd, buffer.data() + total, buffer.size() - total);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                failed = true;
                break;
            }
            if (count == 0)
                break;
            total += static_cast<std::size_t>(count);
        }
    }
    ::close(fd);
    if (failed || total > static_cast<std::size_t>(bound))
        return std::nullopt;
    buffer.resize(total);
    if (buffer.find('\0') != std::string::npos || !UnicodeText::isValidUTF8(buffer))
        return std::nullopt;
    return buffer;
}

SkillDocumentMetadata readDocument(std::string_view path)
{
    const auto text = readBoundedText(resolvingSymlinks(path), maximumBytes);
    if (!text)
        return {};
    std::string digest = sha256Hex(*text);
    if (digest.empty())
        return {};
    return {FrontmatterGrammar::readMetadata(*text), std::move(digest)};
}

} // namespace ContextCore::SkillDocumentMetadataReader

/*
 * Turns a path into its file's text or one specific error. The path is examined with lstat, opened
 * through NoFollowFile, and the open file is matched against that first look, so the later steps
 * concern one known file. Its bytes are then fetched under the limit and tested for size, zero
 * bytes and UTF-8 form, in that order, and the first failing test decides the error.
 */
#include "ContextCore/Support/BoundedTextReader.h"

#include "ContextCore/Support/NoFollowFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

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
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 are left out because they could only start overlong forms of values below
        // 0x80.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // Some leads narrow the second byte's range: E0 80 would begin an overlong form, and
            // ED A0 80 would encode the surrogate U+D800.
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // Must come before bytes[i + 1] is read; a sequence cut off by the end of the text is
        // invalid.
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

} // namespace

std::expected<std::string, SkillDocumentReadError> BoundedTextReader::read(
    const std::filesystem::path& url, std::int64_t maximumBytes)
{
    const std::string path = url.string();
    struct stat before { };
    if (::lstat(path.c_str(), &before) != 0)
        return std::unexpected(
            errno == EACCES ? SkillDocumentReadError::permissionDenied : SkillDocumentReadError::unreadable);
    if (S_ISLNK(before.st_mode))
        return std::unexpected(SkillDocumentReadError::symlink);
    if (!S_ISREG(before.st_mode))
        return std::unexpected(SkillDocumentReadError::notRegularFile);

    const auto file = NoFollowFile::open(url);
    if (!file)
        return std::unexpected(
            errno == EACCES ? SkillDocumentReadError::permissionDenied : SkillDocumentReadError::unreadable);

    // Another file may have taken the path since lstat; a different device or inode number shows
    // it.
    const auto opened = file->status();
    if (!opened || opened->st_dev != before.st_dev || opened->st_ino != before.st_ino)
        return std::unexpected(SkillDocumentReadError::changedDuringRead);

    // A zero or negative limit admits only an empty file.
    const std::size_t limit = maximumBytes > 0 ? static_cast<std::size_t>(maximumBytes) : 0;
    auto text = file->readBounded(limit);
    if (!text)
        return std::unexpected(SkillDocumentReadError::unreadable);
    if (text->size() > limit)
        return std::unexpected(SkillDocumentReadError::tooLarge);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text->data());
    // A zero byte is valid UTF-8, so the check below would let it through.
    if (std::memchr(bytes, 0, text->size()) != nullptr)
        return std::unexpected(SkillDocumentReadError::binary);
    if (!isValidUTF8(bytes, text->size()))
        return std::unexpected(SkillDocumentReadError::invalidUTF8);
    // The read's buffer may have grown past the text; callers that keep many texts should not pay for it.
    text->shrink_to_fit();
    return std::move(*text);
}

} // namespace ContextCore

#pragma once

#include "ContextCore/Support/SkillDocumentReadError.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace ContextCore {

// Reads one small UTF-8 text file whole. A file larger than the limit is refused, never truncated;
// symbolic links, non-regular files, zero bytes, invalid UTF-8 and a file swapped between the check
// and the open are refused too.
class BoundedTextReader {
public:
    static std::expected<std::string, SkillDocumentReadError> read(
        const std::filesystem::path& url, std::int64_t maximumBytes);
};

} // namespace ContextCore

#pragma once

#include "ContextCore/Skills/Frontmatter.h"
#include "ContextCore/Support/SkillDocumentReadError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ContextCore {

// What one bounded read of a SKILL.md yields: its front matter and the SHA-256 of its content.
// The fingerprint is present exactly when the file was read, which the policy takes as proof.
struct SkillDocumentMetadata {
    Frontmatter metadata;
    std::optional<std::string> fingerprint;
    std::optional<SkillDocumentReadError> readError; // why there is no fingerprint

    friend bool operator==(const SkillDocumentMetadata&, const SkillDocumentMetadata&) = default;
};

namespace SkillDocumentMetadataReader {

// A larger SKILL.md is refused whole, never cut.
inline constexpr std::int64_t maximumBytes = 65'536;

// Resolves links in the path, reads the file within the bound and parses its front matter. Never
// fails: an unreadable file gives an empty front matter and no fingerprint.
SkillDocumentMetadata readDocument(std::string_view path);

} // namespace SkillDocumentMetadataReader

} // namespace ContextCore

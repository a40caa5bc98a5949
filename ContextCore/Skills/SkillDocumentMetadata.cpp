/*
 * Reads the text once and takes both fingerprint and front matter from it, so the two describe the
 * same bytes.
 */
#include "ContextCore/Skills/SkillDocumentMetadata.h"

#include "ContextCore/Support/BoundedTextReader.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/Sha256.h"

namespace ContextCore::SkillDocumentMetadataReader {

SkillDocumentMetadata readDocument(std::string_view path)
{
    const auto text = BoundedTextReader::read(resolvingSymlinks(path), maximumBytes);
    if (!text)
        return {.readError = text.error()};
    // An empty digest must not pass as a fingerprint, so it becomes a read error.
    std::string digest = sha256Hex(*text);
    if (digest.empty())
        return {.readError = SkillDocumentReadError::unreadable};
    return {FrontmatterGrammar::readMetadata(*text), std::move(digest), std::nullopt};
}

} // namespace ContextCore::SkillDocumentMetadataReader

/*
 * Finds the checkout an item lies in by walking up its parent folders, and compares the checkouts
 * of two items to decide whether one may link to the other.
 */
#include "ContextCore/Changes/SkillConsolidationBoundary.h"

#include "ContextCore/Support/PathUtilities.h"

#include <sys/stat.h>

namespace ContextCore::SkillConsolidationBoundary {

std::optional<std::string> repositoryRoot(std::string_view path)
{
    // Links are resolved first, so the walk follows the item's real location.
    std::string folder = parentPath(resolvingSymlinks(path));
    while (!folder.empty() && folder != "/") {
        struct stat status { };
        if (::stat(appendingPathComponent(folder, ".git").c_str(), &status) == 0)
            return folder;
        folder = parentPath(folder);
    }
    return std::nullopt;
}

std::optional<std::string> reason(std::string_view duplicate, std::string_view canonical)
{
    const auto duplicateRoot = repositoryRoot(duplicate);
    if (!duplicateRoot)
        return std::nullopt;
    // A canonical copy outside any checkout gives none here, which differs from the duplicate's
    // root and is refused.
    if (repositoryRoot(canonical) == duplicateRoot)
        return std::nullopt;
    return std::string(refusal);
}

} // namespace ContextCore::SkillConsolidationBoundary

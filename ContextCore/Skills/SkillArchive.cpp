/*
 * Judges a skill archived by comparing whole folder names on its path with a fixed list,
 * case-sensitively. The record test applies the path test to the id and to each exposure, so one
 * route outside an archive keeps the skill active.
 */
#include "ContextCore/Skills/SkillArchive.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ContextCore/Skills/SkillRecord.h"
#include "ContextCore/Support/PathUtilities.h"

namespace ContextCore::SkillArchive {

bool isArchivedPath(std::string_view path)
{
    std::vector<std::string_view> components;
    const std::string standard = standardizedPath(path);
    std::string_view rest = standard;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const auto piece = rest.substr(0, slash);
        if (!piece.empty())
            components.push_back(piece);
        rest = slash == std::string_view::npos ? std::string_view {} : rest.substr(slash + 1);
    }
    if (components.size() <= 2)
        return false;
    // For /a/archives/foo/SKILL.md this leaves "a" and "archives", a match; /a/archives/SKILL.md
    // leaves only "a", so it is not archived.
    components.resize(components.size() - 2);
    return std::ranges::any_of(components, [](std::string_view component) {
        return std::ranges::find(archiveFolderNames, component) != archiveFolderNames.end();
    });
}

bool isArchived(const SkillRecord& record)
{
    // A record without exposures is judged by its id alone.
    return isArchivedPath(record.id) && std::ranges::all_of(record.exposures, [](const SkillExposure& exposure) {
        return isArchivedPath(exposure.logicalPath);
    });
}

} // namespace ContextCore::SkillArchive

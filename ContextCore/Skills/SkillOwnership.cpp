#include "ContextCore/Skills/SkillOwnership.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "ContextCore/Skills/SkillRecord.h"
#include "ContextCore/Support/PathUtilities.h"

namespace ContextCore {

namespace {

// The standardised absolute path: a relative one is taken from the working folder.
std::string absoluteStandardPath(std::string_view path)
{
    std::string absolute(path);
    if (absolute.empty() || absolute.front() != '/') {
        std::error_code error;
        absolute = appendingPathComponent(std::filesystem::current_path(error).string(), absolute);
    }
    return standardizedPath(absolute);
}

} // namespace

SkillOwnership classifySkillOwnership(std::string_view path)
{
    const std::string absolute = absoluteStandardPath(path);
    const auto components = pathComponents(absolute);
    const auto has = [&](std::string_view name) { return std::ranges::find(components, name) != components.end(); };
    if (has("plugins") && has("cache"))
        return SkillOwnership::plugin;
    if (has(".system") || has("synced") || has(".synced"))
        return SkillOwnership::system;
    // System-wide folders; /usr/ and /opt/ are where Linux keeps what /Applications/ and /Library/ hold.
    // The prefixes are tested on the standardised text, so "/etc/../home/me" is not system-wide; a
    // relative path never matches them.
    const std::string standard = standardizedPath(path);
    for (const std::string_view prefix : {"/Applications/", "/etc/", "/Library/", "/usr/", "/opt/"})
        if (standard.starts_with(prefix))
            return SkillOwnership::system;
    return SkillOwnership::local;
}

SkillOwnership ownership(const SkillRecord& record)
{
    return classifySkillOwnership(record.id);
}

int linkedExposureCount(const SkillRecord& record)
{
    return static_cast<int>(std::ranges::count_if(
        record.exposures, [](const SkillExposure& exposure) { return exposure.logicalPath != exposure.resolvedPath; }));
}

std::string locationSummary(const SkillRecord& record)
{
    const auto count = record.exposures.size();
    return fmt::format("{} location{} \u00B7 {} linked \u00B7 {}", count, count == 1 ? "" : "s",
        linkedExposureCount(record), toString(ownership(record)));
}

} // namespace ContextCore

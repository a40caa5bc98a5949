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

std::vector<std::string> pathComponents(std::string_view path)
{
    std::string absolute(path);
    if (absolute.empty() || absolute.front() != '/') {
        std::error_code error;
        absolute = appendingPathComponent(std::filesystem::current_path(error).string(), absolute);
    }
    const std::string standard = standardizedPath(absolute);
    std::vector<std::string> components;
    std::string_view rest = standard;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const auto piece = rest.substr(0, slash);
        if (!piece.empty())
            components.emplace_back(piece);
        rest = slash == std::string_view::npos ? std::string_view {} : rest.substr(slash + 1);
    }
    return components;
}

} // namespace

SkillOwnership classifySkillOwnership(std::string_view path)
{
    const auto components = pathComponents(path);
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

/*
 * Picks out of a snapshot the observations that belong to one skill and counts them by kind of
 * evidence. The filter compares names, paths and folders only after bringing both sides to the
 * same form, and copies what passes in snapshot order. The counts and the last day are worked out
 * anew from that copy at each call, so they cover only what the filter let through.
 */
#include "ContextCore/Analysis/SkillActivitySummary.h"

#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/UnicodeText.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace ContextCore {

namespace {

// A relative path is taken from the working directory, or from "/" when that cannot be read.
std::string absolute(std::string_view path)
{
    if (path.starts_with('/'))
        return std::string(path);
    std::error_code error;
    auto current = std::filesystem::current_path(error);
    return appendingPathComponent(error ? std::string("/") : current.native(), path);
}

std::string canonical(std::string_view path)
{
    return canonicalPath(absolute(path));
}

// The runtime is part of the key, so the same session text under two agents counts as two
// sessions, while repeats within one agent count once.
int distinctSessions(const std::vector<SkillActivityObservation>& observations, SkillActivityEvidence evidence)
{
    std::set<std::string> sessions;
    for (const auto& item : observations)
        if (item.evidence == evidence)
            sessions.insert(std::string(toString(item.runtime)) + ":" + item.session);
    return static_cast<int>(sessions.size());
}

} // namespace

// Keeps the last non-empty piece between colons, in lower case: "Tools:Review:" yields "Tools",
// "Review" and an empty piece, and gives "review". A name of colons alone has no such piece and is
// used whole.
std::string normalizedSkillActivityName(std::string_view name)
{
    std::string_view last;
    std::size_t start = 0;
    while (start <= name.size()) {
        auto end = name.find(':', start);
        if (end == std::string_view::npos)
            end = name.size();
        if (end > start)
            last = name.substr(start, end - start);
        start = end + 1;
    }
    return UnicodeText::lowercased(last.empty() ? name : last);
}

SkillActivitySummary SkillActivitySummary::of(const SkillActivitySnapshot& snapshot, const SkillRecord& record,
    std::optional<AgentRuntime> runtime, const std::optional<std::string>& folder,
    const std::optional<std::string>& sinceDay)
{
    // A log may use either the skill's own name or the name of the folder that holds it, so both
    // are accepted.
    const std::set<std::string> names {normalizedSkillActivityName(record.name),
        normalizedSkillActivityName(lastPathComponent(parentPath(record.id)))};
    std::set<std::string> paths {canonical(record.id)};
    for (const auto& exposure : record.exposures) {
        paths.insert(canonical(exposure.logicalPath));
        paths.insert(canonical(exposure.resolvedPath));
    }
    std::optional<std::string> folderCondition;
    if (folder) {
        auto trimmed = UnicodeText::trim(*folder);
        // A blank folder sets no condition, the same as no folder at all.
        if (!trimmed.empty())
            folderCondition = standardizedPath(trimmed);
    }

    SkillActivitySummary summary;
    for (const auto& item : snapshot.observations) {
        if (!names.contains(normalizedSkillActivityName(item.name)))
            continue;
        if (runtime && item.runtime != *runtime)
            continue;
        // Days in "yyyy-MM-dd" form sort as text in date order. An empty day sorts before any
        // date, so undated observations drop out once a start day is given.
        if (sinceDay && item.day < *sinceDay)
            continue;
        // Without a path the name match is enough; with one, it must also be a path of this
        // record, which keeps apart skills that share a name.
        if (item.skillPath && !paths.contains(canonical(*item.skillPath)))
            continue;
        if (folderCondition) {
            if (!item.project)
                continue;
            const auto project = standardizedPath(*item.project);
            const auto& base = *folderCondition;
            // The added slash stops "/a/app" from matching "/a/apple" while "/a/app/x" still
            // matches. The root already ends in one, and "//" would match no ordinary path.
            if (project != base && !project.starts_with(base == "/" ? base : base + "/"))
                continue;
        }
        summary.observations.push_back(item);
    }
    return summary;
}

int SkillActivitySummary::toolCalls() const
{
    return static_cast<int>(
        std::ranges::count(observations, SkillActivityEvidence::toolCall, &SkillActivityObservation::evidence));
}

int SkillActivitySummary::failedToolCalls() const
{
    return static_cast<int>(std::ranges::count_if(observations,
        [](const auto& item) { return item.evidence == SkillActivityEvidence::toolCall && item.failed; }));
}

int SkillActivitySummary::fileReadSessions() const
{
    return distinctSessions(observations, SkillActivityEvidence::fileRead);
}

int SkillActivitySummary::pathReferenceSessions() const
{
    return distinctSessions(observations, SkillActivityEvidence::pathReference);
}

// Counts single observations, not sessions: two slash commands in one session add 2.
int SkillActivitySummary::explicitInvocations() const
{
    return static_cast<int>(std::ranges::count_if(observations, [](const auto& item) {
        return item.evidence == SkillActivityEvidence::slashCommand
            || item.evidence == SkillActivityEvidence::explicitMention;
    }));
}

std::optional<std::string> SkillActivitySummary::lastSeen() const
{
    std::optional<std::string> latest;
    // Empty days are skipped, so the result is empty when no observation has a day.
    for (const auto& item : observations)
        if (!item.day.empty() && (!latest || item.day > *latest))
            latest = item.day;
    return latest;
}

} // namespace ContextCore

/*
 * Turns a flat discovery report into one project per ranked folder. projects() lists the distinct
 * ranked folders, assigns report items to the folder that owns them, collects which providers
 * import which files, and then has buildProject() merge, group and sort the files of each folder.
 * Import attribution must be complete before the first project is built, because it is looked up
 * by file path across all rankings. A block index shared within the call spares rereading
 * contributions that several rankings have in common. agentLoads() is independent of this and only
 * filters and sorts rankings.
 */
#include "ContextCore/Discovery/AIContextProjectCatalog.h"

#include "ContextCore/Discovery/AIContextDiscoveryReport.h"
#include "ContextCore/Discovery/ContextOwnerMarkers.h"
#include "ContextCore/Discovery/InstructionImports.h"
#include "ContextCore/Support/LocalizedOrder.h"
#include "ContextCore/Support/PathUtilities.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace ContextCore {

namespace {

// Plugin caches group every file below them into the cache folder itself; the owner markers follow.
constexpr std::array<std::string_view, 2> pluginCacheMarkers = {"/.codex/plugins/cache/", "/.claude/plugins/cache/"};

// `marker` is a view into the table that was searched, so a hit must not outlive that table.
struct MarkerHit {
    std::size_t position;
    std::string_view marker;
};

// The first marker in table order that occurs, at its first occurrence.
template <typename Markers> std::optional<MarkerHit> firstMarker(std::string_view path, const Markers& markers)
{
    for (const std::string_view marker : markers) {
        const auto position = path.find(marker);
        if (position != std::string_view::npos)
            return MarkerHit {position, marker};
    }
    return std::nullopt;
}

// The folder a file is grouped under. Plugin caches are tested first, so a cached file stays with
// the cache even when its path also holds an owner marker. Dropping the last character of the
// marker removes the closing slash: "/u/.codex/plugins/cache/x/SKILL.md" gives
// "/u/.codex/plugins/cache".
std::string locationPath(const AIContextItem& item)
{
    if (auto hit = firstMarker(item.path, pluginCacheMarkers))
        return item.path.substr(0, hit->position + hit->marker.size() - 1);
    if (auto hit = firstMarker(item.path, contextOwnerMarkers))
        return item.path.substr(0, hit->position + hit->marker.size() - 1);
    return parentPath(item.path);
}

// The folder a file belongs to, which buildProject() compares with the project folder as an exact
// string. It can differ from the location: the location includes the marker, the owner is what
// stands before it.
std::string projectOwner(const AIContextItem& item, const std::string& location)
{
    switch (item.kind) {
    case AIContextKind::skill:
    case AIContextKind::rule:
    case AIContextKind::agentDefinition:
        if (auto hit = firstMarker(item.path, contextOwnerMarkers))
            return item.path.substr(0, hit->position);
        // Without an owner marker the location itself is the owner, which is why the caller works
        // it out first and passes it in.
        return location;
    case AIContextKind::instruction:
    case AIContextKind::mcpConfig:
        break;
    }
    // This file sits one level deeper than other instructions: "/a/.claude/CLAUDE.md" belongs to
    // "/a", just as "/a/CLAUDE.md" does.
    if (std::string_view(item.path).ends_with("/.claude/CLAUDE.md"))
        return parentPath(parentPath(item.path));
    return parentPath(item.path);
}

// A lower number wins when several rankings reach the same file with different origins.
int originPreference(AIContextOrigin origin)
{
    switch (origin) {
    case AIContextOrigin::local:
        return 0;
    case AIContextOrigin::inherited:
        return 1;
    case AIContextOrigin::conditional:
        return 2;
    case AIContextOrigin::global:
        return 3;
    case AIContextOrigin::installedOnly:
        return 4;
    }
    // Reached only by a value outside the enumerators, which then ranks last.
    return 4;
}

// Uses the numeric values of the enumerators, so reordering the enum reorders the locations of a
// project.
int scopeRank(AIContextProjectLocationScope scope)
{
    return static_cast<int>(scope);
}

bool providerBefore(AIContextProvider a, AIContextProvider b)
{
    return toString(a) < toString(b);
}

// The set orders providers by enum value; the second sort puts them in order of their text form,
// so the result does not depend on how the enum is laid out.
std::vector<AIContextProvider> sortedProviders(const std::set<AIContextProvider>& providers)
{
    std::vector<AIContextProvider> list(providers.begin(), providers.end());
    std::sort(list.begin(), list.end(), providerBefore);
    return list;
}

// Names that compare equal in the localized order fall back to the byte order of the path, which
// keeps the result the same from run to run.
bool itemOrder(const AIContextItem& a, const AIContextItem& b)
{
    const int byName = LocalizedOrder::compare(a.name, b.name);
    if (byName != 0)
        return byName < 0;
    if (a.path != b.path)
        return a.path < b.path;
    return toString(a.provider) < toString(b.provider);
}

bool locationOrder(const AIContextProjectLocation& a, const AIContextProjectLocation& b)
{
    if (scopeRank(a.scope) != scopeRank(b.scope))
        return scopeRank(a.scope) < scopeRank(b.scope);
    return a.path < b.path;
}

bool projectOrder(const AIContextProject& a, const AIContextProject& b)
{
    const int byName = LocalizedOrder::compare(a.name, b.name);
    if (byName != 0)
        return byName < 0;
    return a.path < b.path;
}

// Scope is part of the key because one folder can hold files of both scopes. For project "/w",
// "/w/.claude/CLAUDE.md" is owned by "/w" and counts as project, while an instruction
// "/w/.claude/X.md" is owned by "/w/.claude" and counts as inherited.
struct LocationKey {
    std::string path;
    AIContextProjectLocationScope scope;
    friend auto operator<=>(const LocationKey&, const LocationKey&) = default;
};

// One file's entry in a project: the contribution that reached it, or the project's own item.
struct Entry {
    AIContextItem item;
    std::optional<AIContextOrigin> origin;
};

using ImportAttribution = std::unordered_map<std::string, std::set<AIContextProvider>>;

// What the catalog needs of one block of contributions, found once however many rankings share
// it: the positions of the contributions a project can list (not global, not installed-only), and
// of those a Claude instruction file's imports brought in.
struct BlockFacts {
    std::vector<std::size_t> projectPositions;
    std::vector<std::size_t> importedPositions;
};

bool isImported(const AIContextContribution& contribution)
{
    return std::string_view(contribution.item().source).starts_with(InstructionImports::sourcePrefix);
}

// Caches facts by block address, so an index is valid only while the report that holds the blocks
// is alive and unchanged.
class BlockIndex {
public:
    const BlockFacts& facts(const AIContextContributionList::Block& block)
    {
        // The map is node based, so a returned reference stays valid when later blocks are added.
        auto [found, inserted] = facts_.try_emplace(&block);
        if (inserted) {
            for (std::size_t i = 0; i < block.size(); ++i) {
                if (block[i].item().scope != AIContextScope::global
                    && block[i].origin != AIContextOrigin::installedOnly)
                    found->second.projectPositions.push_back(i);
                if (isImported(block[i]))
                    found->second.importedPositions.push_back(i);
            }
        }
        return found->second;
    }

private:
    std::unordered_map<const AIContextContributionList::Block*, BlockFacts> facts_;
};

// Calls `visit` with each contribution of the run whose position is in `positions` (ascending).
template <typename Visit>
void forEachAt(const AIContextContributionList::Run& run, const std::vector<std::size_t>& positions, Visit visit)
{
    // The binary search skips positions before the run, and the end of the run is exclusive. With
    // positions 1, 4, 7, 9 and a run from 4 to 9, the visits are 4 and 7.
    for (auto at = std::ranges::lower_bound(positions, run.begin); at != positions.end() && *at < run.end; ++at)
        visit((*run.block)[*at]);
}

// Merges everything that reaches `folder` into one entry per path, groups the entries by location
// and scope, then totals them. The result may have no project items; projects() discards such a
// folder.
AIContextProject buildProject(const std::string& folder, const std::vector<const AIContextFolderRanking*>& rankings,
    const std::vector<const AIContextItem*>& ownItems, const ImportAttribution& imports, BlockIndex& blocks)
{
    std::map<std::string, Entry> entries;
    for (const auto* ranking : rankings) {
        for (const auto& run : ranking->sources.runs()) {
            forEachAt(run, blocks.facts(*run.block).projectPositions, [&](const AIContextContribution& contribution) {
                auto [slot, inserted]
                    = entries.try_emplace(contribution.item().path, Entry {contribution.item(), contribution.origin});
                // A later contribution replaces an earlier one only when its origin is strictly
                // preferred: local displaces inherited, while a second inherited one changes
                // nothing.
                if (!inserted && slot->second.origin
                    && originPreference(contribution.origin) < originPreference(*slot->second.origin))
                    slot->second = Entry {contribution.item(), contribution.origin};
            });
        }
    }
    // The project's own items replace what a ranking brought for the same path, and they are
    // listed even when no ranking reached them.
    for (const auto* item : ownItems)
        entries.insert_or_assign(item->path, Entry {*item, std::nullopt});

    std::map<LocationKey, std::vector<AIContextItem>> groups;
    for (auto& [path, entry] : entries) {
        // Location and scope must be read before the item is moved into its group. For folder
        // "/w/app", the instruction "/w/CLAUDE.md" has owner "/w" and so becomes inherited.
        const auto location = locationPath(entry.item);
        const auto scope = projectOwner(entry.item, location) == folder ? AIContextProjectLocationScope::project
                                                                        : AIContextProjectLocationScope::inherited;
        groups[LocationKey {location, scope}].push_back(std::move(entry.item));
    }

    AIContextProject project;
    project.id = folder;
    project.path = folder;
    project.name = lastPathComponent(folder);
    std::set<AIContextProvider> projectProviders;
    for (auto& [key, items] : groups) {
        AIContextProjectLocation location;
        std::stable_sort(items.begin(), items.end(), itemOrder);
        std::set<AIContextProvider> providers;
        for (const auto& item : items) {
            providers.insert(item.provider);
            // A provider that reads the file through an import counts as well, next to the
            // provider recorded on the item itself.
            if (auto imported = imports.find(item.path); imported != imports.end())
                providers.insert(imported->second.begin(), imported->second.end());
            location.logicalBytes += item.logicalBytes;
        }
        location.id = std::string(toString(key.scope)) + ":" + key.path;
        location.path = key.path;
        location.name = lastPathComponent(key.path);
        location.scope = key.scope;
        location.providers = sortedProviders(providers);
        location.items = std::move(items);
        // Inherited locations are listed but stay out of the project's counts, bytes and
        // providers.
        if (key.scope == AIContextProjectLocationScope::project) {
            project.projectItemCount += static_cast<std::int64_t>(location.items.size());
            project.projectLogicalBytes += location.logicalBytes;
            projectProviders.insert(location.providers.begin(), location.providers.end());
        }
        project.locations.push_back(std::move(location));
    }
    // The groups come out by path first; this puts scope ahead of path.
    std::stable_sort(project.locations.begin(), project.locations.end(), locationOrder);
    // Files of the agents provider count for Codex too. Only the project's list gains the entry;
    // the lists of its locations stay as they were.
    if (projectProviders.contains(AIContextProvider::agents))
        projectProviders.insert(AIContextProvider::codex);
    project.providers = sortedProviders(projectProviders);
    return project;
}

} // namespace

std::vector<AIContextProject> AIContextProjectCatalog::projects(const AIContextDiscoveryReport& report)
{
    std::vector<std::string> candidates;
    std::unordered_map<std::string, std::vector<const AIContextFolderRanking*>> rankingsByPath;
    for (const auto& ranking : report.folderRankings) {
        // Several rankings can share a path. The empty list marks the first of them, so each
        // folder becomes a candidate once.
        auto& list = rankingsByPath[ranking.path];
        if (list.empty())
            candidates.push_back(ranking.path);
        // These pointers, like those to items below, refer into the report, which must not change
        // during the call.
        list.push_back(&ranking);
    }

    std::unordered_map<std::string, std::vector<const AIContextItem*>> ownItems;
    for (const auto& item : report.items) {
        if (item.scope != AIContextScope::project || item.applicability == AIContextOrigin::installedOnly)
            continue;
        // An owner that is not a ranked folder is never looked up, so its items start no project
        // of their own.
        ownItems[projectOwner(item, locationPath(item))].push_back(&item);
    }

    // Rankings share runs of their contributions: each block is read once, and only at the
    // positions that matter.
    BlockIndex blocks;
    // Keyed by file path alone: a file imported in one folder's ranking carries that provider in
    // every project that lists it.
    ImportAttribution imports;
    for (const auto& ranking : report.folderRankings)
        for (const auto& run : ranking.sources.runs())
            forEachAt(run, blocks.facts(*run.block).importedPositions, [&](const AIContextContribution& contribution) {
                imports[contribution.item().path].insert(ranking.provider);
            });

    // Lets a folder without own items bind to an empty list by reference, so neither branch of the
    // conditional below copies a vector.
    static const std::vector<const AIContextItem*> none;
    std::vector<AIContextProject> projects;
    for (const auto& folder : candidates) {
        const auto own = ownItems.find(folder);
        auto project
            = buildProject(folder, rankingsByPath[folder], own == ownItems.end() ? none : own->second, imports, blocks);
        // A folder reached only by inherited files is not a project.
        if (project.projectItemCount > 0)
            projects.push_back(std::move(project));
    }
    std::stable_sort(projects.begin(), projects.end(), projectOrder);
    return projects;
}

std::vector<AIContextFolderRanking> AIContextProjectCatalog::agentLoads(
    std::string_view path, const std::vector<AIContextFolderRanking>& rankings)
{
    std::vector<AIContextFolderRanking> loads;
    for (const auto& ranking : rankings) {
        // Compared as plain text, so `path` must be spelled exactly as in the ranking.
        if (ranking.path != path)
            continue;
        switch (ranking.provider) {
        case AIContextProvider::codex:
        case AIContextProvider::claude:
        case AIContextProvider::cursor:
        case AIContextProvider::gemini:
            break;
        default:
            // Continues the loop over rankings, not the switch, so other providers are left out.
            continue;
        }
        // A ranking whose sources are all installed-only, or that has none, loads nothing and is
        // skipped.
        const bool loaded = std::any_of(ranking.sources.begin(), ranking.sources.end(),
            [](const auto& source) { return source.origin != AIContextOrigin::installedOnly; });
        if (loaded)
            loads.push_back(ranking);
    }
    // Equal byte counts are ordered by provider text, so ties do not depend on the order of the
    // input.
    std::stable_sort(loads.begin(), loads.end(), [](const auto& a, const auto& b) {
        if (a.instructionBytes != b.instructionBytes)
            return a.instructionBytes > b.instructionBytes;
        return toString(a.provider) < toString(b.provider);
    });
    return loads;
}

} // namespace ContextCore

#include "ContextCore/Discovery/FolderRanking.h"

#include "ContextCore/Discovery/BoundedDirectoryReader.h"
#include "ContextCore/Discovery/ContextOwnerMarkers.h"
#include "ContextCore/Discovery/InstructionImports.h"
#include "ContextCore/Support/PathUtilities.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace ContextCore {

namespace {

// Whether `text` ends with the lower-case ASCII `suffix`, ignoring the letter case of `text`.
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    const auto tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

// Owner before canonicalisation: the literal folder the file belongs to.
std::string rawOwner(const AIContextItem& item)
{
    const std::string_view path = item.path;
    if (item.kind == AIContextKind::skill || item.kind == AIContextKind::rule
        || item.kind == AIContextKind::agentDefinition) {
        for (const auto marker : contextOwnerMarkers) {
            const auto position = path.find(marker);
            if (position != std::string_view::npos)
                return std::string(path.substr(0, position));
        }
    }
    if (path.ends_with("/.claude/CLAUDE.md"))
        return std::string(path.substr(0, path.find("/.claude/")));
    return parentPath(path);
}

// The same bound as the scan's own listings.
constexpr double gitListingTimeout = 2.0;

// Whether a folder holds a ".git" entry (a folder, or a file for worktrees and submodules). Listed
// with a deadline so that a dead mount above a project cannot hang the ranking.
bool holdsGitEntry(const std::string& folder)
{
    const auto listing = BoundedDirectoryReader::children(folder, gitListingTimeout);
    if (!listing)
        return false;
    for (const auto& entry : *listing) {
        if (entry.filename() != ".git")
            continue;
        // A link named .git counts only when its target exists.
        struct stat status {};
        return ::lstat(entry.c_str(), &status) == 0 && (!S_ISLNK(status.st_mode) || ::stat(entry.c_str(), &status) == 0);
    }
    return false;
}

// Remembers canonical owners and git roots across the roots and providers of one computation.
class RankingMemo {
public:
    const std::string& canonical(const std::string& path)
    {
        auto found = canonical_.find(path);
        if (found == canonical_.end())
            found = canonical_.emplace(path, canonicalPath(path)).first;
        return found->second;
    }

    std::optional<std::string> gitRoot(const std::string& canonicalFolder)
    {
        std::string current = canonicalFolder;
        while (!current.empty() && current != "/") {
            auto found = hasGit_.find(current);
            if (found == hasGit_.end())
                found = hasGit_.emplace(current, holdsGitEntry(current)).first;
            if (found->second)
                return current;
            current = parentPath(current);
        }
        return std::nullopt;
    }

private:
    std::unordered_map<std::string, std::string> canonical_;
    std::unordered_map<std::string, bool> hasGit_;
};

// Claude's import closures, shared by the workers of one computation. Each closure is computed once,
// under the lock, together with the canonical form of every file it lists.
class SharedClosures {
public:
    struct Entry {
        const std::vector<InstructionImports::ImportedFile>* files;
        const std::vector<std::string>* canonicalPaths;
    };

    SharedClosures(const fs::path& home, InstructionImports::Allows allows, RankingMemo& memo)
        : cache_(home, std::move(allows)), memo_(memo)
    {
    }

    Entry closure(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        const auto& files = cache_.closure(path);
        auto found = canonical_.find(path);
        if (found == canonical_.end()) {
            std::vector<std::string> paths;
            paths.reserve(files.size());
            for (const auto& file : files)
                paths.push_back(memo_.canonical(file.path));
            found = canonical_.emplace(path, std::move(paths)).first;
        }
        return {&files, &found->second};
    }

private:
    std::mutex mutex_;
    InstructionImportCache cache_;
    RankingMemo& memo_;
    std::unordered_map<std::string, std::vector<std::string>> canonical_;
};

bool reaches(const AIContextItem& item, AIContextProvider provider)
{
    return item.provider == provider
        || (item.provider == AIContextProvider::agents && item.kind == AIContextKind::skill
            && provider == AIContextProvider::codex);
}

std::vector<std::string> notesFor(AIContextProvider provider)
{
    switch (provider) {
    case AIContextProvider::codex:
        return {"Potential ancestor scope; 32 KiB default project cap is not an exact loaded-byte measurement."};
    case AIContextProvider::claude:
        return {"CLAUDE.local.md and skill activation are conditional. @imported files are counted up to 5 hops."};
    default:
        return {"Availability and activation are conditional or unknown."};
    }
}

// Everything about the items that does not depend on the root, worked out once.
struct PreparedItems {
    const std::vector<AIContextItem>& items;
    // One shared copy of each item: every contribution of a file, across all roots and agents,
    // points at it.
    std::vector<std::shared_ptr<const AIContextItem>> shared;
    std::vector<std::size_t> byPath;       // indices, stably sorted by path
    std::vector<std::string> owners;       // canonical owner of each project item; empty for global
    std::vector<std::string> canonicalSelf; // canonical resolved path of each Claude instruction item
};

PreparedItems prepare(const std::vector<AIContextItem>& items, RankingMemo& memo)
{
    PreparedItems prepared{items, {}, {}, std::vector<std::string>(items.size()), std::vector<std::string>(items.size())};
    prepared.shared.reserve(items.size());
    prepared.byPath.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        prepared.shared.push_back(std::make_shared<const AIContextItem>(item));
        prepared.byPath[i] = i;
        if (item.scope == AIContextScope::project)
            prepared.owners[i] = memo.canonical(rawOwner(item));
        if (item.provider == AIContextProvider::claude && item.kind == AIContextKind::instruction)
            prepared.canonicalSelf[i] = memo.canonical(item.resolvedPath.value_or(item.path));
    }
    std::stable_sort(prepared.byPath.begin(), prepared.byPath.end(),
                     [&](std::size_t a, std::size_t b) { return items[a].path < items[b].path; });
    return prepared;
}

AIContextFolderRanking rankOne(const PreparedItems& prepared, const std::string& root, const std::string& canonicalRoot,
                               const std::optional<std::string>& gitRoot, AIContextProvider provider,
                               bool deduplicateSkills, SharedClosures& imports)
{
    // 1-2. Contributions, loaded ones first, each group in path order. Worked out on indices so that
    // only the items that stay are copied into the ranking.
    struct Pick {
        std::size_t index;
        AIContextOrigin origin;
    };
    std::vector<Pick> picks;
    std::vector<Pick> installed;
    for (const auto index : prepared.byPath) {
        const auto& item = prepared.items[index];
        if (!reaches(item, provider))
            continue;
        AIContextOrigin origin = item.applicability;
        if (item.scope == AIContextScope::project) {
            const auto& owner = prepared.owners[index];
            if (!isSameOrBelow(canonicalRoot, owner))
                continue;
            if (provider == AIContextProvider::codex) {
                if (gitRoot ? !isSameOrBelow(owner, *gitRoot) : owner != canonicalRoot)
                    continue;
            }
            if (owner == canonicalRoot)
                origin = item.applicability == AIContextOrigin::inherited ? AIContextOrigin::local : item.applicability;
            else
                origin = item.applicability == AIContextOrigin::conditional ? AIContextOrigin::conditional
                                                                             : AIContextOrigin::inherited;
        }
        (origin == AIContextOrigin::installedOnly ? installed : picks).push_back({index, origin});
    }
    picks.insert(picks.end(), installed.begin(), installed.end());
    const auto itemOf = [&](const Pick& pick) -> const AIContextItem& { return prepared.items[pick.index]; };

    // 3. One contribution per physical skill.
    if (deduplicateSkills) {
        std::unordered_set<std::string_view> seen;
        std::erase_if(picks, [&](const Pick& pick) {
            const auto& item = itemOf(pick);
            if (item.kind != AIContextKind::skill)
                return false;
            return !seen.insert(item.resolvedPath ? std::string_view(*item.resolvedPath) : std::string_view(item.path))
                        .second;
        });
    }

    // 4. A folder's AGENTS.override.md replaces its AGENTS.md for Codex.
    if (provider == AIContextProvider::codex) {
        std::unordered_set<std::string> overridden;
        for (const auto& pick : picks)
            if (endsWithIgnoringCase(itemOf(pick).path, "/agents.override.md"))
                overridden.insert(parentPath(itemOf(pick).path));
        if (!overridden.empty())
            std::erase_if(picks, [&](const Pick& pick) {
                return endsWithIgnoringCase(itemOf(pick).path, "/agents.md")
                    && overridden.contains(parentPath(itemOf(pick).path));
            });
    }

    std::vector<AIContextContribution> sources;
    sources.reserve(picks.size());
    for (const auto& pick : picks)
        sources.emplace_back(prepared.shared[pick.index], pick.origin);

    // 5. Automatic instruction sources.
    std::vector<std::size_t> automatic;
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (isAutomaticInstructionSource(sources[i]))
            automatic.push_back(i);

    // 6. Claude also loads what its automatic instruction files import.
    if (provider == AIContextProvider::claude && !automatic.empty()) {
        std::unordered_set<std::string_view> seen;
        for (const auto i : automatic)
            seen.insert(prepared.canonicalSelf[picks[i].index]);
        const std::size_t firstCount = automatic.size();
        for (std::size_t n = 0; n < firstCount; ++n) {
            const auto source = sources[automatic[n]];
            const auto& sourceItem = source.item();
            const auto closure = imports.closure(sourceItem.path);
            for (std::size_t f = 0; f < closure.files->size(); ++f) {
                if (!seen.insert((*closure.canonicalPaths)[f]).second)
                    continue;
                const auto& file = (*closure.files)[f];
                AIContextItem imported;
                imported.id = file.path;
                imported.path = file.path;
                imported.name = lastPathComponent(file.path);
                imported.scope = sourceItem.scope;
                imported.kind = AIContextKind::instruction;
                imported.provider = AIContextProvider::claude;
                imported.source = std::string(InstructionImports::sourcePrefix) + lastPathComponent(file.importer);
                imported.logicalBytes = file.bytes;
                imported.allocatedBytes = file.bytes;
                imported.modified = file.modified;
                imported.applicability = sourceItem.applicability;
                sources.emplace_back(std::move(imported), source.origin);
                automatic.push_back(sources.size() - 1);
            }
        }
    }

    // 8. The figures.
    AIContextFolderRanking ranking;
    ranking.id = std::string(toString(provider)) + ":" + root;
    ranking.path = root;
    ranking.provider = provider;
    for (const auto i : automatic) {
        const auto& contribution = sources[i];
        ranking.instructionBytes += contribution.item().logicalBytes;
        if (contribution.origin == AIContextOrigin::global)
            ranking.globalBytes += contribution.item().logicalBytes;
        else if (contribution.origin == AIContextOrigin::inherited)
            ranking.inheritedBytes += contribution.item().logicalBytes;
        else if (contribution.origin == AIContextOrigin::local)
            ranking.localBytes += contribution.item().logicalBytes;
    }
    for (const auto& contribution : sources) {
        if (contribution.item().kind == AIContextKind::skill && contribution.origin != AIContextOrigin::installedOnly) {
            ++ranking.skillCount;
            ranking.skillBytes += contribution.item().logicalBytes;
        }
        if (contribution.origin == AIContextOrigin::conditional)
            ++ranking.conditionalCount;
        if (contribution.origin == AIContextOrigin::installedOnly)
            ++ranking.installedOnlyCount;
    }
    ranking.sources = std::move(sources);
    ranking.notes = notesFor(provider);
    return ranking;
}

bool containsIgnoringCase(const icu::UnicodeString& haystack, const icu::UnicodeString& needle)
{
    return haystack.indexOf(needle) >= 0;
}

icu::UnicodeString folded(std::string_view text)
{
    auto value = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    value.foldCase();
    return value;
}

} // namespace

namespace AIContextDiscovery {

std::string contextOwner(const AIContextItem& item) { return canonicalPath(rawOwner(item)); }

std::optional<std::string> nearestGitRoot(const std::string& folder)
{
    RankingMemo memo;
    return memo.gitRoot(canonicalPath(folder));
}

std::vector<AIContextFolderRanking> rank(const std::vector<AIContextItem>& items, const std::set<std::string>& roots,
                                         const fs::path& home, bool deduplicateSkills, const PathFilter& allows)
{
    return rank(items, roots, home, deduplicateSkills, allows, 0);
}

std::vector<AIContextFolderRanking> rank(const std::vector<AIContextItem>& items, const std::set<std::string>& roots,
                                         const fs::path& home, bool deduplicateSkills, const PathFilter& allows,
                                         int workers)
{
    RankingMemo memo;
    SharedClosures imports(home, allows ? allows : PathFilter([](const fs::path&) { return true; }), memo);

    std::set<std::string> chosen = roots;
    if (chosen.empty())
        for (const auto& item : items)
            if (item.scope == AIContextScope::project)
                chosen.insert(parentPath(item.path));

    // Everything that touches the disk for a root (canonical paths, git roots) is settled first, on
    // this thread; the rankings themselves are then independent of one another.
    struct Root {
        const std::string* path;
        std::string canonical;
        std::optional<std::string> gitRoot;
        std::vector<AIContextFolderRanking> rankings;
    };
    std::vector<Root> work;
    work.reserve(chosen.size());
    for (const auto& root : chosen) {
        auto canonical = memo.canonical(root);
        auto gitRoot = memo.gitRoot(canonical);
        work.push_back({&root, std::move(canonical), std::move(gitRoot), {}});
    }
    const auto prepared = prepare(items, memo);

    const auto rankRoot = [&](Root& root) {
        for (const auto provider : allCases<AIContextProvider>())
            if (provider != AIContextProvider::project)
                root.rankings.push_back(rankOne(prepared, *root.path, root.canonical, root.gitRoot, provider,
                                                deduplicateSkills, imports));
    };
    // Many roots are ranked on a few threads: the work is mostly copying items into contributions.
    // Each root's rankings go to its own slot, so the result does not depend on the thread count.
    if (workers <= 0)
        workers = work.size() < 32 ? 1 : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    if (workers == 1) {
        for (auto& root : work)
            rankRoot(root);
    } else {
        std::atomic<std::size_t> next{0};
        const auto takeRoots = [&] {
            for (std::size_t i = next++; i < work.size(); i = next++)
                rankRoot(work[i]);
        };
        std::vector<std::jthread> helpers;
        for (int t = 1; t < workers; ++t) {
            try {
                helpers.emplace_back(takeRoots);
            } catch (const std::system_error&) {
                break; // no thread to spare: this thread ranks what is left
            }
        }
        takeRoots();
    }

    std::vector<AIContextFolderRanking> rankings;
    rankings.reserve(work.size() * 7);
    for (auto& root : work)
        std::ranges::move(root.rankings, std::back_inserter(rankings));
    std::stable_sort(rankings.begin(), rankings.end(), [](const auto& a, const auto& b) {
        if (a.instructionBytes != b.instructionBytes)
            return a.instructionBytes > b.instructionBytes;
        if (a.path != b.path)
            return a.path > b.path;
        return toString(a.provider) > toString(b.provider);
    });
    return rankings;
}

} // namespace AIContextDiscovery

bool AIContextFolderRanking::matches(std::string_view search) const
{
    // Trim white space and line breaks at both ends.
    auto needle = icu::UnicodeString::fromUTF8(icu::StringPiece(search.data(), static_cast<std::int32_t>(search.size())));
    needle.trim();
    if (needle.isEmpty())
        return true;
    needle.foldCase();
    const auto has = [&](std::string_view text) { return containsIgnoringCase(folded(text), needle); };
    if (has(path) || has(toString(provider)))
        return true;
    return std::any_of(sources.begin(), sources.end(), [&](const AIContextContribution& contribution) {
        const auto& item = contribution.item();
        return has(item.name) || has(item.path) || has(item.source) || has(toString(item.provider))
            || has(toString(item.kind));
    });
}

} // namespace ContextCore

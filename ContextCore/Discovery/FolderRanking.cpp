#include "ContextCore/Discovery/FolderRanking.h"

#include "ContextCore/Discovery/AIContextContributionList.h"
#include "ContextCore/Discovery/ContextOwnerMarkers.h"
#include "ContextCore/Discovery/InstructionImports.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/Support/FileDescriptor.h"
#include "ContextCore/Support/PathUtilities.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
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

// One folder's look for a ".git" entry, and the folder above it opened for the next look.
struct GitLook {
    bool holdsGit = false;
    FileDescriptor parent; // open for reading; -1 when it could not be opened
};

// Whether a folder holds a ".git" entry (a folder, or a file for worktrees and submodules; a link
// counts when its target exists). Listed with a deadline so that a dead mount above a project
// cannot hang the ranking. The folder is listed through `handle` when the look below it opened it,
// and the folder above is opened from it through "..": the levels of a deep folder are reached one
// from the next, instead of walking the whole path again for each.
GitLook lookForGit(const std::string& folder, FileDescriptor handle)
{
    struct Shared {
        FileDescriptor folder;
        GitLook result;
    };
    auto shared = std::make_shared<Shared>();
    shared->folder = std::move(handle);
    // The reader may outlive this call (a hung listing): it owns what it touches through `shared`.
    const auto read = [shared](const fs::path& path) -> BoundedDirectoryReader::TypedListing {
        const int folderHandle = shared->folder.get() >= 0
            ? shared->folder.get()
            : (shared->folder = FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))).get();
        if (folderHandle < 0)
            return {};
        // The listing reads its own descriptor: closing the stream closes it.
        DIR* stream = ::fdopendir(::openat(folderHandle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!stream)
            return {};
        bool listed = false;
        errno = 0;
        while (const dirent* entry = ::readdir(stream)) {
            if (std::string_view(entry->d_name) == ".git") {
                listed = true;
                break;
            }
        }
        ::closedir(stream);
        struct stat status { };
        shared->result.holdsGit = listed && ::fstatat(folderHandle, ".git", &status, AT_SYMLINK_NOFOLLOW) == 0
            && (!S_ISLNK(status.st_mode) || ::fstatat(folderHandle, ".git", &status, 0) == 0);
        if (!shared->result.holdsGit)
            shared->result.parent = FileDescriptor(::openat(folderHandle, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return {};
    };
    // With a handle the path is not needed, and a deep one is not worth parsing.
    const fs::path path = shared->folder.get() >= 0 ? fs::path() : fs::path(folder);
    if (!BoundedDirectoryReader::typedChildren(path, gitListingTimeout, read)) {
        GitLook unknown; // not looked at in time: no git entry there, and nothing opened above
        return unknown;
    }
    return std::move(shared->result);
}

// Absolute, with no empty, "." or ".." component and no trailing slash.
bool isPlainAbsolute(std::string_view path)
{
    return path.starts_with('/') && isStandard(path);
}

// Remembers canonical owners and git roots across the roots and providers of one computation.
class RankingMemo {
public:
    // `known`: folders whose .git entries the caller knows already, by their paths as listed. Such a
    // path names the same folder as an equal canonical path, so only those are ever looked up there.
    explicit RankingMemo(const AIContextDiscovery::GitEntries* known = nullptr)
        : known_(known)
    {
    }

    // Thousands of owners and roots share their leading folders, so a path is resolved from its
    // parent's remembered canonical form with one look at its last component; a last component that
    // is a link (or a path that is not plainly absolute) is resolved whole, as before.
    const std::string& canonical(const std::string& path)
    {
        if (const auto found = canonical_.find(path); found != canonical_.end())
            return found->second;
        std::string result;
        if (isPlainAbsolute(path) && path != "/") {
            const auto slash = path.rfind('/');
            // The parent is resolved whole when it is not remembered: resolving each leading part
            // in turn would look at the disk once per level, each look walking the whole path again.
            const auto parentText = slash == 0 ? std::string("/") : path.substr(0, slash);
            auto known = canonical_.find(parentText);
            if (known == canonical_.end())
                known = canonical_.emplace(parentText, canonicalPath(parentText)).first;
            const auto& parent = known->second;
            const std::string candidate = (parent == "/" ? std::string() : parent) + path.substr(slash);
            struct stat status { };
            if (::lstat(candidate.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
                result = canonicalPath(path);
            else
                result = candidate;
        } else {
            result = canonicalPath(path);
        }
        return canonical_.emplace(path, std::move(result)).first->second;
    }

    std::optional<std::string> gitRoot(const std::string& canonicalFolder)
    {
        std::string current = canonicalFolder;
        FileDescriptor handle; // of `current`, when the look below it opened it
        while (!current.empty() && current != "/") {
            auto found = hasGit_.find(current);
            if (found == hasGit_.end() && known_) {
                if (const auto listed = known_->find(current); listed != known_->end())
                    found = hasGit_.emplace(current, listed->second).first;
            }
            if (found == hasGit_.end()) {
                auto look = lookForGit(current, std::move(handle));
                found = hasGit_.emplace(current, look.holdsGit).first;
                handle = std::move(look.parent);
            } else {
                handle.reset();
            }
            if (found->second)
                return current;
            current = parentPath(current);
        }
        return std::nullopt;
    }

private:
    std::unordered_map<std::string, std::string> canonical_;
    std::unordered_map<std::string, bool> hasGit_;
    const AIContextDiscovery::GitEntries* known_;
};

// Claude's import closures, shared by the workers of one computation. Each closure is computed once,
// together with the canonical form of every file it lists; workers needing different closures
// compute them at the same time, a worker needing one being computed waits for it.
class SharedClosures {
public:
    struct Entry {
        const std::vector<InstructionImports::ImportedFile>* files;
        const std::vector<std::string>* canonicalPaths;
    };

    SharedClosures(const fs::path& home, InstructionImports::Allows allows, RankingMemo& memo, std::stop_token stop,
        const InstructionImports::ListedFolders* listed)
        : home_(home)
        , allows_(std::move(allows))
        , memo_(memo)
        , stop_(std::move(stop))
        , listed_(listed)
    {
    }

    Entry closure(const std::string& path)
    {
        Slot* slot = nullptr;
        {
            std::lock_guard lock(mutex_);
            slot = &slots_[path];
        }
        std::call_once(slot->once, [&] {
            slot->files = InstructionImports::closure(fs::path(path), home_, allows_, stop_, listed_);
            slot->canonicalPaths.reserve(slot->files.size());
            std::lock_guard lock(mutex_);
            for (const auto& file : slot->files)
                slot->canonicalPaths.push_back(memo_.canonical(file.path));
        });
        return {&slot->files, &slot->canonicalPaths};
    }

private:
    struct Slot {
        std::once_flag once;
        std::vector<InstructionImports::ImportedFile> files;
        std::vector<std::string> canonicalPaths;
    };

    std::mutex mutex_; // guards slots_ and the memo
    fs::path home_;
    InstructionImports::Allows allows_;
    RankingMemo& memo_;
    std::stop_token stop_;
    const InstructionImports::ListedFolders* listed_; // read only, shared by the workers
    std::unordered_map<std::string, Slot> slots_;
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
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

    // What a ranking asks of an item, kept small and together. The numbers stand for strings, so a
    // ranking compares numbers instead of hashing paths: the physical file of each skill (its
    // resolved path, or its path), and the folder of each AGENTS.md and AGENTS.override.md (whose
    // names match ignoring letter case).
    struct Facts {
        AIContextScope scope;
        AIContextKind kind;
        AIContextOrigin applicability;
        std::uint32_t skillKey = none;
        std::uint32_t agentsFileFolder = none;
        std::uint32_t overrideFileFolder = none;
        std::uint32_t pathRank = 0; // position in path order (equal paths in item order)
        std::int64_t logicalBytes;
    };

    // The one copy of the items every contribution points into.
    std::shared_ptr<const std::vector<AIContextItem>> items;
    std::vector<Facts> facts;
    std::uint32_t skillKeyCount = 0;
    // For each provider, the items that reach it, stably sorted by path.
    std::array<std::vector<std::size_t>, allCases<AIContextProvider>().size()> reaching;
    std::vector<std::string> owners; // canonical owner of each project item; empty for global
    std::vector<std::string> canonicalSelf; // canonical resolved path of each Claude instruction item
    // Project items by canonical owner, in path order: a root finds its items by looking up the
    // folders it lies in, instead of testing every item.
    std::unordered_map<std::string, std::vector<std::size_t>> ownedBy;
};

std::size_t providerIndex(AIContextProvider provider)
{
    return static_cast<std::size_t>(provider);
}

PreparedItems prepare(const std::vector<AIContextItem>& givenItems, RankingMemo& memo)
{
    const auto count = givenItems.size();
    PreparedItems prepared;
    prepared.items = std::make_shared<const std::vector<AIContextItem>>(givenItems);
    const auto& items = *prepared.items;
    prepared.facts.reserve(count);
    prepared.owners.resize(count);
    prepared.canonicalSelf.resize(count);
    std::unordered_map<std::string_view, std::uint32_t> skillKeys;
    std::unordered_map<std::string, std::uint32_t> folders;
    const auto folderKey = [&](const std::string& path) {
        return folders.try_emplace(parentPath(path), static_cast<std::uint32_t>(folders.size())).first->second;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const auto& item = items[i];
        PreparedItems::Facts facts {item.scope, item.kind, item.applicability, PreparedItems::none, PreparedItems::none,
            PreparedItems::none, 0, item.logicalBytes};
        if (item.scope == AIContextScope::project)
            prepared.owners[i] = memo.canonical(rawOwner(item));
        if (item.provider == AIContextProvider::claude && item.kind == AIContextKind::instruction)
            prepared.canonicalSelf[i] = memo.canonical(item.resolvedPath.value_or(item.path));
        if (item.kind == AIContextKind::skill) {
            const std::string_view key
                = item.resolvedPath ? std::string_view(*item.resolvedPath) : std::string_view(item.path);
            facts.skillKey = skillKeys.try_emplace(key, static_cast<std::uint32_t>(skillKeys.size())).first->second;
        }
        if (endsWithIgnoringCase(item.path, "/agents.override.md"))
            facts.overrideFileFolder = folderKey(item.path);
        else if (endsWithIgnoringCase(item.path, "/agents.md"))
            facts.agentsFileFolder = folderKey(item.path);
        prepared.facts.push_back(facts);
    }
    prepared.skillKeyCount = static_cast<std::uint32_t>(skillKeys.size());

    std::vector<std::size_t> byPath(count);
    for (std::size_t i = 0; i < count; ++i)
        byPath[i] = i;
    std::stable_sort(
        byPath.begin(), byPath.end(), [&](std::size_t a, std::size_t b) { return items[a].path < items[b].path; });
    for (std::size_t position = 0; position < count; ++position)
        prepared.facts[byPath[position]].pathRank = static_cast<std::uint32_t>(position);
    for (const auto provider : allCases<AIContextProvider>())
        for (const auto index : byPath)
            if (reaches(items[index], provider))
                prepared.reaching[providerIndex(provider)].push_back(index);
    for (const auto index : byPath)
        if (items[index].scope == AIContextScope::project)
            prepared.ownedBy[prepared.owners[index]].push_back(index);
    return prepared;
}

bool isAutomatic(AIContextKind kind, AIContextOrigin origin)
{
    return kind == AIContextKind::instruction
        && (origin == AIContextOrigin::global || origin == AIContextOrigin::inherited
            || origin == AIContextOrigin::local);
}

// The figures of a ranking, summed contribution by contribution.
struct Figures {
    std::int64_t instructionBytes = 0;
    std::int64_t globalBytes = 0;
    std::int64_t inheritedBytes = 0;
    std::int64_t localBytes = 0;
    std::int64_t skillCount = 0;
    std::int64_t skillBytes = 0;
    std::int64_t conditionalCount = 0;
    std::int64_t installedOnlyCount = 0;

    void count(AIContextKind kind, AIContextOrigin origin, std::int64_t bytes)
    {
        if (isAutomatic(kind, origin)) {
            instructionBytes += bytes;
            if (origin == AIContextOrigin::global)
                globalBytes += bytes;
            else if (origin == AIContextOrigin::inherited)
                inheritedBytes += bytes;
            else
                localBytes += bytes;
        }
        if (kind == AIContextKind::skill && origin != AIContextOrigin::installedOnly) {
            ++skillCount;
            skillBytes += bytes;
        }
        if (origin == AIContextOrigin::conditional)
            ++conditionalCount;
        if (origin == AIContextOrigin::installedOnly)
            ++installedOnlyCount;
    }
};

// A contribution before it is made: the item and its origin at one root.
struct Pick {
    std::size_t index;
    AIContextOrigin origin;
};

// Contributions come loaded ones first, installed-only ones after, each group in path order.
struct Position {
    bool installed;
    std::uint32_t pathRank;
    friend auto operator<=>(const Position&, const Position&) = default;
};

Position positionOf(const PreparedItems& prepared, const Pick& pick)
{
    return {pick.origin == AIContextOrigin::installedOnly, prepared.facts[pick.index].pathRank};
}

// An automatic instruction file of the shared part, with what it imports made once for every root.
struct SharedImportSource {
    std::size_t position; // in the shared block
    std::size_t index; // of the item
    AIContextOrigin origin;
    struct Imported {
        std::string_view canonicalPath;
        std::shared_ptr<const AIContextItem> item;
    };
    std::vector<Imported> imported;
};

// What every ranking of one provider has in common. A home-level item reaches every root with the
// same origin, so it is the same contribution in every ranking, unless something below the home can
// remove it at some roots: a project skill with the same physical file that may come first, or a
// project AGENTS.override.md in its folder. Those few are "contested" and handled root by root with
// the project items; all others form one shared block that each ranking refers to, whose figures
// are summed once.
struct ProviderShare {
    std::shared_ptr<AIContextContributionList::Block> block; // loaded ones, then installed-only ones
    std::vector<Position> positions; // of each contribution of the block
    Figures figures; // over the block
    std::vector<bool> sharedSkillKeys; // skill keys a shared contribution holds
    std::unordered_set<std::uint32_t> overrideFolders; // of the home-level AGENTS.override.md files kept
    std::vector<Pick> contested; // home-level contributions decided per root
    std::vector<SharedImportSource> importSources; // Claude's automatic instruction files in the block
};

std::shared_ptr<const AIContextItem> importedItem(
    const AIContextItem& sourceItem, const InstructionImports::ImportedFile& file)
{
    auto imported = std::make_shared<AIContextItem>();
    imported->id = file.path;
    imported->path = file.path;
    imported->name = lastPathComponent(file.path);
    imported->scope = sourceItem.scope;
    imported->kind = AIContextKind::instruction;
    imported->provider = AIContextProvider::claude;
    imported->source = std::string(InstructionImports::sourcePrefix) + lastPathComponent(file.importer);
    imported->logicalBytes = file.bytes;
    imported->allocatedBytes = file.bytes;
    imported->modified = file.modified;
    imported->applicability = sourceItem.applicability;
    imported->unreadable = file.unreadable;
    return imported;
}

ProviderShare shareOf(const PreparedItems& prepared, const std::shared_ptr<const void>& keeper,
    AIContextProvider provider, bool deduplicateSkills, SharedClosures& imports)
{
    ProviderShare share;
    share.block = std::make_shared<AIContextContributionList::Block>();
    share.sharedSkillKeys.resize(prepared.skillKeyCount);
    const bool codex = provider == AIContextProvider::codex;
    const auto& reaching = prepared.reaching[providerIndex(provider)];

    std::vector<Pick> global;
    std::vector<Pick> installed;
    std::unordered_map<std::uint32_t, std::uint32_t> firstProjectSkill; // key → earliest path rank
    std::unordered_set<std::uint32_t> projectOverrideFolders;
    bool overrideSkill = false;
    for (const auto index : reaching) {
        const auto& facts = prepared.facts[index];
        overrideSkill = overrideSkill
            || (facts.skillKey != PreparedItems::none && facts.overrideFileFolder != PreparedItems::none);
        if (facts.scope == AIContextScope::project) {
            if (facts.skillKey != PreparedItems::none)
                firstProjectSkill.try_emplace(facts.skillKey, facts.pathRank);
            if (facts.overrideFileFolder != PreparedItems::none)
                projectOverrideFolders.insert(facts.overrideFileFolder);
            continue;
        }
        (facts.applicability == AIContextOrigin::installedOnly ? installed : global)
            .push_back({index, facts.applicability});
    }
    global.insert(global.end(), installed.begin(), installed.end());

    // A skill that is also an AGENTS.override.md could be removed at some roots and take its
    // override with it: no sharing for such a provider, every contribution is decided per root.
    if (codex && deduplicateSkills && overrideSkill) {
        share.contested = std::move(global);
        return share;
    }

    // The same steps as every ranking takes, among the home-level items alone: what they remove
    // here is removed at every root, as project items only ever add skills seen and folders
    // overridden.
    if (deduplicateSkills) {
        std::vector<bool> seen(prepared.skillKeyCount);
        std::erase_if(global, [&](const Pick& pick) {
            const auto key = prepared.facts[pick.index].skillKey;
            if (key == PreparedItems::none)
                return false;
            if (seen[key])
                return true;
            seen[key] = true;
            return false;
        });
    }
    if (codex) {
        for (const auto& pick : global)
            if (const auto folder = prepared.facts[pick.index].overrideFileFolder; folder != PreparedItems::none)
                share.overrideFolders.insert(folder);
        std::erase_if(global, [&](const Pick& pick) {
            const auto folder = prepared.facts[pick.index].agentsFileFolder;
            return folder != PreparedItems::none && share.overrideFolders.contains(folder);
        });
    }

    const auto& items = *prepared.items;
    for (const auto& pick : global) {
        const auto& facts = prepared.facts[pick.index];
        const auto position = positionOf(prepared, pick);
        bool contested = false;
        if (deduplicateSkills && facts.skillKey != PreparedItems::none) {
            // A project item comes first at best as a loaded contribution at its path.
            const auto first = firstProjectSkill.find(facts.skillKey);
            contested = first != firstProjectSkill.end() && Position {false, first->second} < position;
        }
        if (codex && facts.agentsFileFolder != PreparedItems::none)
            contested = contested || projectOverrideFolders.contains(facts.agentsFileFolder);
        if (contested) {
            share.contested.push_back(pick);
            continue;
        }
        if (facts.skillKey != PreparedItems::none)
            share.sharedSkillKeys[facts.skillKey] = true;
        share.figures.count(facts.kind, pick.origin, facts.logicalBytes);
        if (provider == AIContextProvider::claude && isAutomatic(facts.kind, pick.origin)) {
            SharedImportSource source {share.block->size(), pick.index, pick.origin, {}};
            const auto closure = imports.closure(items[pick.index].path);
            for (std::size_t f = 0; f < closure.files->size(); ++f)
                source.imported.push_back(
                    {(*closure.canonicalPaths)[f], importedItem(items[pick.index], (*closure.files)[f])});
            share.importSources.push_back(std::move(source));
        }
        share.block->emplace_back(std::shared_ptr<const AIContextItem>(keeper, &items[pick.index]), pick.origin);
        share.positions.push_back(position);
    }
    return share;
}

// The owners a canonical root lies in or at, as isSameOrBelow(root, owner) reads them: the root
// itself, each leading part that ends before a "/", and each leading part that ends with one.
template <typename Visit> void forEachEnclosingOwner(const std::string& root, Visit visit)
{
    visit(root);
    for (std::size_t length = 1; length < root.size(); ++length) {
        if (root[length - 1] == '/')
            visit(root.substr(0, length));
        else if (root[length] == '/')
            visit(root.substr(0, length));
    }
}

// `keeper` keeps the prepared items alive; each worker has its own, so the reference counting of
// contributions never contends between threads.
AIContextFolderRanking rankOne(const PreparedItems& prepared, const ProviderShare& share,
    const std::shared_ptr<const void>& keeper, const std::string& root, const std::string& canonicalRoot,
    const std::optional<std::string>& gitRoot, AIContextProvider provider, bool deduplicateSkills,
    SharedClosures& imports)
{
    // 1-2. The contributions this root decides: the project items of the folders it lies in, and
    // the contested home-level ones; loaded ones first, each group in path order.
    std::vector<Pick> picks = share.contested;
    forEachEnclosingOwner(canonicalRoot, [&](const std::string& owner) {
        const auto found = prepared.ownedBy.find(owner);
        if (found == prepared.ownedBy.end())
            return;
        for (const auto index : found->second) {
            if (!reaches((*prepared.items)[index], provider))
                continue;
            if (provider == AIContextProvider::codex) {
                if (gitRoot ? !isSameOrBelow(owner, *gitRoot) : owner != canonicalRoot)
                    continue;
            }
            const auto applicability = prepared.facts[index].applicability;
            AIContextOrigin origin;
            if (owner == canonicalRoot)
                origin = applicability == AIContextOrigin::inherited ? AIContextOrigin::local : applicability;
            else
                origin = applicability == AIContextOrigin::conditional ? AIContextOrigin::conditional
                                                                       : AIContextOrigin::inherited;
            picks.push_back({index, origin});
        }
    });
    std::ranges::sort(picks, {}, [&](const Pick& pick) { return positionOf(prepared, pick); });

    // 3. One contribution per physical skill: a shared one always comes before any project one.
    if (deduplicateSkills) {
        std::unordered_set<std::uint32_t> seen;
        std::erase_if(picks, [&](const Pick& pick) {
            const auto key = prepared.facts[pick.index].skillKey;
            if (key == PreparedItems::none)
                return false;
            return share.sharedSkillKeys[key] || !seen.insert(key).second;
        });
    }

    // 4. A folder's AGENTS.override.md replaces its AGENTS.md for Codex. The shared AGENTS.md files
    // are in no folder a project override names.
    if (provider == AIContextProvider::codex) {
        auto overridden = share.overrideFolders;
        for (const auto& pick : picks)
            if (const auto folder = prepared.facts[pick.index].overrideFileFolder; folder != PreparedItems::none)
                overridden.insert(folder);
        if (!overridden.empty())
            std::erase_if(picks, [&](const Pick& pick) {
                const auto folder = prepared.facts[pick.index].agentsFileFolder;
                return folder != PreparedItems::none && overridden.contains(folder);
            });
    }

    // 5, 7, 8. The contributions, in order: the shared block with this root's own ones placed
    // between its runs, and the figures: the block's summed once per provider, plus this root's.
    AIContextFolderRanking ranking;
    ranking.id = std::string(toString(provider)) + ":" + root;
    ranking.path = root;
    ranking.provider = provider;
    Figures figures = share.figures;
    auto own = std::make_shared<AIContextContributionList::Block>();
    own->reserve(picks.size());
    AIContextContributionList sources;
    std::size_t sharedDone = 0;
    const auto shareUpTo = [&](std::size_t end) {
        sources.append(share.block, sharedDone, end);
        sharedDone = end;
    };
    const auto addOwn = [&](AIContextContribution contribution) {
        own->push_back(std::move(contribution));
        sources.append(own, own->size() - 1, own->size());
    };
    // Claude's automatic instruction sources in order: a shared one by its place in the block, or
    // this root's own one.
    struct Automatic {
        const SharedImportSource* shared;
        std::size_t pick;
    };
    std::vector<Automatic> automatic;
    std::size_t nextImportSource = 0;
    const auto& items = *prepared.items;
    const bool claude = provider == AIContextProvider::claude;
    for (std::size_t p = 0; p < picks.size(); ++p) {
        const auto& pick = picks[p];
        const auto& facts = prepared.facts[pick.index];
        const auto before = static_cast<std::size_t>(
            std::ranges::lower_bound(share.positions, positionOf(prepared, pick)) - share.positions.begin());
        if (claude)
            for (; nextImportSource < share.importSources.size()
                 && share.importSources[nextImportSource].position < before;
                 ++nextImportSource)
                automatic.push_back({&share.importSources[nextImportSource], 0});
        shareUpTo(before);
        if (claude && isAutomatic(facts.kind, pick.origin))
            automatic.push_back({nullptr, p});
        figures.count(facts.kind, pick.origin, facts.logicalBytes);
        addOwn({std::shared_ptr<const AIContextItem>(keeper, &items[pick.index]), pick.origin});
    }
    shareUpTo(share.block->size());
    if (claude)
        for (; nextImportSource < share.importSources.size(); ++nextImportSource)
            automatic.push_back({&share.importSources[nextImportSource], 0});

    // 6. Claude also loads what its automatic instruction files import.
    if (claude && !automatic.empty()) {
        std::unordered_set<std::string_view> seen;
        for (const auto& source : automatic)
            seen.insert(prepared.canonicalSelf[source.shared ? source.shared->index : picks[source.pick].index]);
        for (const auto& source : automatic) {
            if (source.shared) {
                const auto origin = source.shared->origin;
                for (const auto& imported : source.shared->imported) {
                    if (!seen.insert(imported.canonicalPath).second)
                        continue;
                    figures.count(AIContextKind::instruction, origin, imported.item->logicalBytes);
                    addOwn({imported.item, origin});
                }
                continue;
            }
            const auto& sourceItem = items[picks[source.pick].index];
            const auto sourceOrigin = picks[source.pick].origin;
            const auto closure = imports.closure(sourceItem.path);
            for (std::size_t f = 0; f < closure.files->size(); ++f) {
                if (!seen.insert((*closure.canonicalPaths)[f]).second)
                    continue;
                const auto& file = (*closure.files)[f];
                figures.count(AIContextKind::instruction, sourceOrigin, file.bytes);
                addOwn({importedItem(sourceItem, file), sourceOrigin});
            }
        }
    }

    ranking.instructionBytes = figures.instructionBytes;
    ranking.globalBytes = figures.globalBytes;
    ranking.inheritedBytes = figures.inheritedBytes;
    ranking.localBytes = figures.localBytes;
    ranking.skillCount = figures.skillCount;
    ranking.skillBytes = figures.skillBytes;
    ranking.conditionalCount = figures.conditionalCount;
    ranking.installedOnlyCount = figures.installedOnlyCount;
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

std::string contextOwner(const AIContextItem& item)
{
    return canonicalPath(rawOwner(item));
}

std::optional<std::string> nearestGitRoot(const std::string& folder)
{
    RankingMemo memo;
    return memo.gitRoot(canonicalPath(folder));
}

std::vector<AIContextFolderRanking> rank(const std::vector<AIContextItem>& items, const std::set<std::string>& roots,
    const fs::path& home, bool deduplicateSkills, const PathFilter& allows, std::stop_token stop)
{
    return rank(items, roots, home, deduplicateSkills, allows, 0, std::move(stop));
}

std::vector<AIContextFolderRanking> rank(const std::vector<AIContextItem>& items, const std::set<std::string>& roots,
    const fs::path& home, bool deduplicateSkills, const PathFilter& allows, int workers, std::stop_token stop,
    const GitEntries* known, const InstructionImports::ListedFolders* listed)
{
    RankingMemo memo(known);
    SharedClosures imports(
        home, allows ? allows : PathFilter([](const fs::path&) { return true; }), memo, stop, listed);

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
        if (stop.stop_requested())
            return {};
        auto canonical = memo.canonical(root);
        auto gitRoot = memo.gitRoot(canonical);
        work.push_back({&root, std::move(canonical), std::move(gitRoot), {}});
    }
    const auto prepared = prepare(items, memo);
    const auto newKeeper = [&]() -> std::shared_ptr<const void> {
        return std::make_shared<const std::shared_ptr<const std::vector<AIContextItem>>>(prepared.items);
    };
    std::array<ProviderShare, allCases<AIContextProvider>().size()> shares;
    {
        const auto keeper = newKeeper();
        for (const auto provider : allCases<AIContextProvider>())
            if (provider != AIContextProvider::project)
                shares[providerIndex(provider)] = shareOf(prepared, keeper, provider, deduplicateSkills, imports);
    }

    const auto rankRoot = [&](Root& root, const std::shared_ptr<const void>& keeper) {
        for (const auto provider : allCases<AIContextProvider>())
            if (provider != AIContextProvider::project && !stop.stop_requested())
                root.rankings.push_back(rankOne(prepared, shares[providerIndex(provider)], keeper, *root.path,
                    root.canonical, root.gitRoot, provider, deduplicateSkills, imports));
    };
    // Many roots are ranked on a few threads: the work is mostly each root's own items and Claude's imports.
    // Each root's rankings go to its own slot, so the result does not depend on the thread count.
    if (workers <= 0)
        workers = work.size() < 32 ? 1 : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    if (workers == 1) {
        const auto keeper = newKeeper();
        for (auto& root : work)
            rankRoot(root, keeper);
    } else {
        std::atomic<std::size_t> next {0};
        const auto takeRoots = [&] {
            const auto keeper = newKeeper();
            for (std::size_t i = next++; i < work.size(); i = next++)
                rankRoot(work[i], keeper);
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
    auto needle
        = icu::UnicodeString::fromUTF8(icu::StringPiece(search.data(), static_cast<std::int32_t>(search.size())));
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

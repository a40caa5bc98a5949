#pragma once

#include "ContextCore/Discovery/AIContextDiscoveryConfiguration.h"
#include "ContextCore/Discovery/AIContextItem.h"
#include "ContextCore/Discovery/AIContextVocabulary.h"
#include "ContextCore/Discovery/InstructionImports.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/Support/Cancellation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

// The scan state shared by every walker of one discovery scan, and the path rules they all obey.
//
// One State exists per scan and is used by that scan's thread only, without locks. Walkers only
// add to it: counters only grow, flags only turn on. Its fields are public so the phases of a
// scan (home folders, projects, plugin caches, ranking) can live in their own source files as
// further member functions or as free functions taking a State&. The canonical form of a path
// (links resolved, standardised) is ContextCore::canonicalPath in ContextCore/Support/PathUtilities.h.
namespace ContextCore::AIContextDiscovery {

using WalkResult = std::expected<void, CancellationError>;

// Whether an entry is charged to the plugin-cache bounds or to the general ones.
enum class Plugin : bool { no = false, yes = true };

// The folder names (lower case) the scan never enters, wherever they appear in a path.
inline constexpr std::array<std::string_view, 26> blocked {
    ".aws",
    ".cache",
    ".docker",
    ".git",
    ".gnupg",
    ".kube",
    ".ssh",
    "node_modules",
    "build",
    ".build",
    "deriveddata",
    "cache",
    "caches",
    "credentials",
    "env",
    "environment",
    "environments",
    "secret",
    "secrets",
    "session",
    "sessions",
    "tmp",
    "temp",
    "artifacts",
    "archives",
    "releases",
};

// True when the one folder or file name, lower-cased, is a blocked name.
bool isBlockedName(std::string_view name);

// True when any component of the path, lower-cased, is a blocked name. Looks at the path exactly
// as given, without resolving anything.
bool isBlocked(const std::filesystem::path& url);
// The same for a path held as a string.
bool isBlockedPath(std::string_view path);

// Like isBlocked, but below an explicit root only the components under that root count (a plugin
// cache may itself live under ~/.cache). The root itself is never blocked; a path outside the
// root (through a link) is judged whole.
bool isBlockedForTraversal(const std::filesystem::path& url, const std::optional<std::filesystem::path>& explicitRoot);

// isBlockedForTraversal for a path and a root that are both canonical already: no file system call.
bool isBlockedBelowCanonicalRoot(std::string_view canonicalUrl, std::string_view canonicalRoot);

// A Markdown or TOML file somewhere inside a folder named "agents" (any letter case).
bool isAgentDefinition(const std::filesystem::path& url);

// File status without following a link at the path itself, and following it. Empty when the
// path cannot be examined.
std::optional<struct stat> linkStatus(const std::filesystem::path& path);
std::optional<struct stat> targetStatus(const std::filesystem::path& path);
// Exists and is a folder when links are followed.
bool isExistingFolder(const std::filesystem::path& path);
bool isSymbolicLink(const std::filesystem::path& path);

// What a listed entry is, link not followed: from the type the listing gave, else from one lstat.
// An entry that cannot be examined is neither a link nor a folder.
struct EntryKind {
    bool isLink = false;
    bool isFolder = false;
};
EntryKind entryKind(const BoundedDirectoryReader::Entry& entry);

// An item from a file's lstat-style status: sizes, allocated blocks times 512 and the
// modification time with its nanoseconds. `path` becomes the id.
AIContextItem makeItem(std::string path, std::optional<std::string> resolvedPath, std::string name,
    const struct stat& status, AIContextScope scope, AIContextKind kind, AIContextProvider provider, std::string source,
    AIContextOrigin applicability);

struct State {
    // Discovery listings wait at most this long for one folder.
    static constexpr double listingTimeout = 2.0;
    // Unreadable folders stop adding notes once the scan holds this many.
    static constexpr std::size_t maximumNotes = 40;

    Configuration configuration;
    std::unordered_map<std::string, AIContextItem> items; // by id; only add() changes it
    std::int64_t pluginItems = 0;
    std::int64_t pluginEntries = 0;
    std::int64_t visited = 0; // plugin-cache visits included
    std::int64_t unreadable = 0; // listings that failed or timed out
    std::int64_t skippedLinks = 0;
    std::int64_t brokenSkillLinks = 0;
    bool itemLimitReached = false;
    bool entryLimitReached = false;
    bool projectDepthReached = false;
    bool skillDepthReached = false;
    bool pluginEntryLimitReached = false;
    bool pluginItemLimitReached = false;
    std::vector<std::string> coverageRoots; // in the order taken up
    std::set<std::string> rankingRoots;
    // Every folder the project walk listed, with whether it holds a .git entry, for the ranking.
    std::unordered_map<std::string, bool> gitEntries;
    // The names in each folder the project walk listed that holds a Claude instruction file: the
    // ranking resolves that file's imports without listing the folder again.
    InstructionImports::ListedFolders instructionFolders;
    std::vector<std::string> notes;
    std::stop_token stopToken; // the caller's cancellation
    // The system-wide Codex skill folder; tests point it at a fixture instead.
    std::filesystem::path adminSkillsFolder = "/etc/codex/skills";
    // Listings of folders a walk is about to enter (and of those below them), made ahead while it
    // works on the current one. typedChildren() takes its listing from here when there is one; a
    // walk drops what was listed ahead and not used when it leaves the folder.
    BoundedDirectoryReader::ListingsAhead ahead;

    explicit State(Configuration configuration, std::stop_token stopToken = {});

    // Fails with the cancellation error once the caller asked the scan to stop.
    WalkResult checkCancellation() const;

    // The scan's listing of one folder, sorted by path (byte order). Never fails: a folder outside
    // the allowed roots lists as empty without a count; a failed or timed-out listing counts as
    // unreadable and adds a note while fewer than 40 notes exist.
    std::vector<std::filesystem::path> children(const std::filesystem::path& folder);
    // The same listing with the type of each entry as the directory gave it.
    std::vector<BoundedDirectoryReader::Entry> typedChildren(const std::filesystem::path& folder);

    // True when the path lies inside one of the allowed roots (compared canonically), or when the
    // configuration has none. A present but empty list allows nothing.
    bool allows(const std::filesystem::path& url) const;

    // Charges one folder or entry. Plugin entries are bounded by the plugin entry limit alone but
    // still raise `visited`. False (with the limit flag set) when the limit is exhausted.
    bool visit(Plugin plugin);

    // Admits one item: the first item for an id wins; plugin items count against the plugin item
    // limit (even when the general item limit then drops them).
    void add(AIContextItem item, Plugin plugin);

    // Skill walk: every SKILL.md (any letter case) below `folder`, following links to folders,
    // refusing cycles, up to the skill depth limit. A plugin walk (pluginRoot set to the cache
    // folder with links resolved) charges the plugin bounds, judges blocked names only below the
    // root and also collects agent definition files.
    WalkResult skills(const std::filesystem::path& folder, AIContextProvider provider, const std::string& source,
        AIContextOrigin origin, AIContextScope scope, int depth = 0, const std::set<std::string>& seen = {},
        const std::optional<std::filesystem::path>& pluginRoot = std::nullopt);

    // Named-file walk: the regular files with one extension (lower case, no dot) in `folder` and,
    // when recursive, its subfolders. Never follows links.
    WalkResult namedChildren(const std::filesystem::path& folder, std::string_view extension,
        AIContextProvider provider, AIContextKind kind, const std::string& source, AIContextOrigin origin,
        AIContextScope scope, bool recursive, int depth = 0);

    // The home-level agent folders: instruction files, personal skills, agent definitions and
    // rules of every agent, the system skill folder, their coverage roots and two notes.
    WalkResult discoverGlobals();

private:
    struct SkillWalkLabels {
        AIContextProvider provider;
        const std::string& source;
        AIContextOrigin origin;
        AIContextScope scope;
        const std::optional<std::filesystem::path>& pluginRoot;
        std::optional<std::string> canonicalPluginRoot; // worked out once per walk
        // The walk's start folder with links resolved, and where it sits (its parent resolved, its
        // own name kept): a link to either or to anything above them would walk the walk again.
        std::string canonicalRoot;
        std::string rootLocation;
    };
    // True when a link's resolved target is the walk's start or lies above it (`/` included).
    static bool leadsBackAbove(const std::string& target, const SkillWalkLabels& labels);
    // The skill walk with the folder's link-resolved path when the parent already knows it, and
    // whether the parent's listing showed that path to be a folder.
    WalkResult skillWalk(const std::filesystem::path& folder, const std::filesystem::path* resolvedFolder,
        const SkillWalkLabels& labels, int depth, std::set<std::string>& seen, bool listedAsFolder = false);
    WalkResult namedWalk(const std::filesystem::path& folder, std::string_view extension, AIContextProvider provider,
        AIContextKind kind, const std::string& source, AIContextOrigin origin, AIContextScope scope, bool recursive,
        int depth, bool listedAsFolder);
    WalkResult probe(const std::filesystem::path& file, AIContextProvider provider, AIContextKind kind,
        const std::string& source, AIContextOrigin applicability);
    // A link the skill walk will not follow: it counts as skipped and as broken.
    void skipSkillLink();

public:
    // A marker or SKILL.md that is there but is no regular file (a FIFO, a device, a folder): it
    // is skipped with a note, while fewer than maximumNotes notes exist.
    void noteIrregularFile(const std::filesystem::path& path);
};

// Hands the subfolders a walk is about to enter to workers that list them, and the folders the walk
// will list below them, ahead of the walk; on leaving the folder it drops what was not used. The walk
// itself decides as before which folders it enters and in which order; only the listings are made
// earlier.
class ListingPrefetcher {
public:
    template <class WillEnter>
    ListingPrefetcher(State& state, const std::vector<BoundedDirectoryReader::Entry>& entries, WillEnter willEnter,
        BoundedDirectoryReader::ListingsAhead::WillList willList)
    {
        std::vector<std::filesystem::path> folders;
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const auto& entry = entries[index];
            if (willEnter(entry) && state.allows(entry.path)) {
                folders.push_back(entry.path);
                positions_.push_back(index);
            }
        }
        if (!folders.empty())
            handover_ = state.ahead.handOver(std::move(folders), std::move(willList));
    }

    // Called before the walk works on entry `index`.
    void ahead(std::size_t index)
    {
        if (!positions_.empty())
            handover_.reach(static_cast<std::size_t>(std::ranges::lower_bound(positions_, index) - positions_.begin()));
    }

private:
    std::vector<std::size_t> positions_; // of the folders handed over, among the entries
    BoundedDirectoryReader::ListingsAhead::Handover handover_;
};

} // namespace ContextCore::AIContextDiscovery

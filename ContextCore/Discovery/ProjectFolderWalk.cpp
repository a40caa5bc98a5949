#include "ContextCore/Discovery/ProjectFolderWalk.h"

#include "ContextCore/Support/ASCIIText.h"
#include "ContextCore/Support/PathUtilities.h"

#include <algorithm>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace ContextCore::AIContextDiscovery {

namespace {

template <typename Names> bool contains(const Names& names, std::string_view name)
{
    return std::ranges::find(names, name) != names.end();
}

// The last component of a path held without a trailing slash, as a view into it.
std::string_view nameOf(const fs::path& url)
{
    const std::string_view path = url.native();
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A file name's extension with its dot, as fs::path gives it: none for ".", ".." and ".hidden".
std::string_view extensionOf(std::string_view name)
{
    if (name == "." || name == "..")
        return {};
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return name.substr(dot);
}

// The name and extension tests a subfolder must pass before the walk looks at the disk.
bool isWalkableName(const fs::path& url)
{
    const auto name = ASCIIText::lowercased(nameOf(url));
    if (contains(blocked, name) || contains(generatedProjectDirectories, name)
        || contains(agentProjectDirectories, name))
        return false;
    return extensionOf(name) != ".app";
}

struct InstructionMarker {
    std::string_view relativePath;
    AIContextProvider provider;
    AIContextKind kind;
    AIContextOrigin origin;
};

constexpr std::array<InstructionMarker, 7> instructionMarkerTable {{
    {"AGENTS.md", AIContextProvider::codex, AIContextKind::instruction, AIContextOrigin::inherited},
    {"AGENTS.override.md", AIContextProvider::codex, AIContextKind::instruction, AIContextOrigin::inherited},
    {"CLAUDE.md", AIContextProvider::claude, AIContextKind::instruction, AIContextOrigin::inherited},
    {".claude/CLAUDE.md", AIContextProvider::claude, AIContextKind::instruction, AIContextOrigin::inherited},
    {"CLAUDE.local.md", AIContextProvider::claude, AIContextKind::instruction, AIContextOrigin::conditional},
    {"GEMINI.md", AIContextProvider::gemini, AIContextKind::instruction, AIContextOrigin::conditional},
    {".cursorrules", AIContextProvider::cursor, AIContextKind::rule, AIContextOrigin::conditional},
}};

// A ".git" entry among a folder's listed entries (a folder, or a file for worktrees and
// submodules; a link counts when its target exists). Taken from the listing the walk makes
// anyway, so a dead mount costs one bounded listing and nothing more.
bool holdsGitEntry(const std::vector<BoundedDirectoryReader::Entry>& entries)
{
    for (const auto& entry : entries)
        if (nameOf(entry.path) == ".git")
            return !entryKind(entry).isLink || targetStatus(entry.path).has_value();
    return false;
}

// A subfolder the walk would enter, judged from its listed type where the listing gave one.
bool shouldWalkListedChild(const BoundedDirectoryReader::Entry& entry)
{
    if (!isWalkableName(entry.path))
        return false;
    const auto kind = entryKind(entry);
    return !kind.isLink && kind.isFolder;
}

// The agent folders whose skill, agent and rule folders projectMarkers walks, as they are named there.
constexpr std::array<std::string_view, 9> markerFolders {".agents/skills", ".codex/skills", ".claude/skills",
    ".cursor/skills", ".grok/skills", ".cursor/rules", ".codex/agents", ".claude/agents", ".claude/rules"};

bool isMarkerFolder(std::string_view parent, std::string_view name)
{
    return std::ranges::any_of(markerFolders, [&](std::string_view marker) {
        return marker.size() == parent.size() + 1 + name.size() && marker.starts_with(parent)
            && marker[parent.size()] == '/' && marker.ends_with(name);
    });
}

// Whether the markers of a folder the walk enters list `entry`, met `level` levels below the folders
// handed over, where those the walk enters are at most `levelsLeft` deep: an agent folder beside
// them, its skill, agent and rule folders, and the skill folders in those. Listed ahead with the
// project folders, so reading the markers seldom waits for a listing of its own.
bool markersWillList(const BoundedDirectoryReader::Entry& entry, int level, int levelsLeft)
{
    if (entry.type != BoundedDirectoryReader::EntryType::directory)
        return false;
    const std::string_view path = entry.path.native();
    const auto components = [&](int count) {
        std::vector<std::string_view> last;
        std::size_t end = path.size();
        while (count-- > 0 && end > 0) {
            const auto slash = path.rfind('/', end - 1);
            if (slash == std::string_view::npos)
                break;
            last.insert(last.begin(), path.substr(slash + 1, end - slash - 1));
            end = slash;
        }
        return last;
    };
    const auto names = components(3);
    if (names.empty())
        return false;
    const auto name = names.back();
    if (std::ranges::find(agentProjectDirectories, name) != agentProjectDirectories.end())
        return level - 1 <= levelsLeft;
    if (names.size() >= 2 && isMarkerFolder(names[names.size() - 2], name))
        return level - 2 <= levelsLeft;
    return names.size() == 3 && names[1] == "skills" && isMarkerFolder(names[0], names[1]) && !isBlockedName(name)
        && level - 3 <= levelsLeft;
}

// projectWalk, told whether the parent's listing already showed `folder` to be a folder (not a link).
WalkResult walkFolder(State& state, const fs::path& folder, int depth, bool listedAsFolder)
{
    if (auto done = state.checkCancellation(); !done)
        return done;
    const auto& limits = state.configuration.limits;
    if (depth > limits.maximumProjectDepth)
        return {};
    if (state.visited >= limits.maximumEntries) {
        state.entryLimitReached = true;
        return {};
    }
    ++state.visited;
    if (!listedAsFolder && !isExistingFolder(folder))
        return {};
    // Listed before the markers are read, so the markers can skip what the folder does not hold.
    const auto unreadableBefore = state.unreadable;
    const auto notesBefore = state.notes.size();
    const auto entries = state.typedChildren(folder);
    const bool listed = state.unreadable == unreadableBefore && state.allows(folder);
    // A failed listing is noted after the markers' own notes, as if the folder were listed after
    // its markers were read; the note cap is applied at that point too.
    std::optional<std::string> listingNote;
    if (state.notes.size() > notesBefore) {
        listingNote = std::move(state.notes.back());
        state.notes.pop_back();
    }
    ListedNames names;
    for (const auto& entry : entries)
        names.emplace(nameOf(entry.path));
    if (auto done = projectMarkers(state, folder, listed ? &names : nullptr); !done)
        return done;
    if (listingNote && state.notes.size() < State::maximumNotes)
        state.notes.push_back(std::move(*listingNote));
    const bool holdsGit = holdsGitEntry(entries);
    if (holdsGit)
        state.rankingRoots.insert(folder.native());
    if (listed) {
        state.gitEntries.emplace(folder.native(), holdsGit);
        if (names.contains("CLAUDE.md") || names.contains("CLAUDE.local.md"))
            state.instructionFolders.try_emplace(folder.native(), names.begin(), names.end());
    }

    if (depth < limits.maximumProjectDepth) {
        // Folders listed plainly as folders, under walkable names: the ones the walk enters, level by
        // level down to the depth limit.
        const auto walkable = [](const BoundedDirectoryReader::Entry& entry) {
            return entry.type == BoundedDirectoryReader::EntryType::directory && isWalkableName(entry.path);
        };
        ListingPrefetcher prefetcher(state, entries, walkable,
            [walkable, levelsLeft = limits.maximumProjectDepth - depth - 1](
                const BoundedDirectoryReader::Entry& entry, int level) {
                return (level <= levelsLeft && walkable(entry)) || markersWillList(entry, level, levelsLeft);
            });
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const auto& entry = entries[index];
            prefetcher.ahead(index);
            if (auto done = state.checkCancellation(); !done)
                return done;
            if (state.visited >= limits.maximumEntries) {
                state.entryLimitReached = true;
                break;
            }
            ++state.visited;
            if (!isWalkableName(entry.path))
                continue;
            const auto kind = entryKind(entry);
            if (kind.isLink) {
                ++state.skippedLinks;
                continue;
            }
            if (!kind.isFolder)
                continue;
            if (auto done = walkFolder(state, entry.path, depth + 1, true); !done)
                return done;
        }
    } else if (std::ranges::any_of(entries, shouldWalkListedChild)) {
        state.projectDepthReached = true;
    }
    return {};
}

enum class Link : bool { notFollowed, followed };

// The status of `relative` below `folder`: through the folder's open handle when the look has one,
// else by its whole path.
std::optional<struct stat> statusIn(
    std::string_view folder, const FolderLook& look, std::string_view relative, Link link)
{
    struct stat status { };
    const int flags = link == Link::followed ? 0 : AT_SYMLINK_NOFOLLOW;
    const int result = look.descriptor >= 0
        ? ::fstatat(look.descriptor, std::string(relative).c_str(), &status, flags)
        : ::fstatat(AT_FDCWD, appendingPathComponent(folder, relative).c_str(), &status, flags);
    if (result != 0)
        return std::nullopt;
    return status;
}

// Whether the first component of `relative` is among the listed names.
bool isListed(const ListedNames& names, std::string_view relative)
{
    return names.contains(relative.substr(0, relative.find('/')));
}

} // namespace

WalkResult discoverProjects(State& state)
{
    std::set<std::string> addedRoots;
    for (const auto& root : state.configuration.additionalRoots)
        addedRoots.insert(standardizedPath(root.native()));

    std::vector<fs::path> roots = state.configuration.projectRoots;
    roots.insert(roots.end(), state.configuration.additionalRoots.begin(), state.configuration.additionalRoots.end());
    for (const auto& given : roots) {
        const std::string root = standardizedPath(given.native());
        state.coverageRoots.push_back(root);
        if (addedRoots.contains(root)) {
            state.rankingRoots.insert(root);
            if (auto done = discoverAncestorMarkers(state, root); !done)
                return done;
        }
        if (auto done = projectWalk(state, root, 0); !done)
            return done;
    }
    return {};
}

WalkResult projectWalk(State& state, const fs::path& folder, int depth)
{
    return walkFolder(state, folder, depth, false);
}

bool shouldWalkProjectChild(const fs::path& url)
{
    return isWalkableName(url) && !isSymbolicLink(url) && isExistingFolder(url);
}

WalkResult projectMarkers(State& state, const fs::path& folder, const ListedNames* listed)
{
    return projectMarkers(state, folder.native(), FolderLook {listed});
}

WalkResult projectMarkers(State& state, std::string_view folder, const FolderLook& look)
{
    const auto before = state.items.size();
    if (auto done = instructionMarkers(state, folder, look); !done)
        return done;

    const auto project = AIContextScope::project;
    const auto conditional = AIContextOrigin::conditional;
    const auto* listed = look.listed;
    const auto skillWalk
        = [&](std::string_view relative, AIContextProvider provider, std::string_view label) -> WalkResult {
        if ((listed && !isListed(*listed, relative))
            || (!listed && !statusIn(folder, look, relative, Link::notFollowed))) {
            // What the skill walk does with a folder that is not there: one entry, nothing found.
            if ((!state.configuration.allowedRoots || state.allows(fs::path(folder) / relative))
                && state.configuration.limits.maximumSkillDepth >= 0)
                state.visit(Plugin::no);
            return {};
        }
        return state.skills(fs::path(folder) / relative, provider, std::string(label), conditional, project);
    };
    const auto namedWalk = [&](std::string_view relative, std::string_view extension, AIContextProvider provider,
                               AIContextKind kind, std::string_view label, bool recursive) -> WalkResult {
        // The named-file walk charges nothing for a folder that is not there.
        if (listed && !isListed(*listed, relative))
            return {};
        if (!listed) {
            const auto status = statusIn(folder, look, relative, Link::followed);
            if (!status || !S_ISDIR(status->st_mode))
                return {};
        }
        return state.namedChildren(fs::path(folder) / relative, extension, provider, kind, std::string(label),
            conditional, project, recursive);
    };
    // One after another, stopping at the first failure (cancellation).
    WalkResult done;
    if (!(done = namedWalk(".cursor/rules", "mdc", AIContextProvider::cursor, AIContextKind::rule,
              "Cursor \xC2\xB7 Project rules", false))
        || !(done = skillWalk(".agents/skills", AIContextProvider::agents, "Agents \xC2\xB7 Project skills"))
        || !(done = skillWalk(".codex/skills", AIContextProvider::codex, "Codex \xC2\xB7 Project skills"))
        || !(done = skillWalk(".claude/skills", AIContextProvider::claude, "Claude \xC2\xB7 Project skills"))
        || !(done = skillWalk(".cursor/skills", AIContextProvider::cursor, "Cursor \xC2\xB7 Project skills"))
        || !(done = skillWalk(".grok/skills", AIContextProvider::grok, "Grok \xC2\xB7 Project skills"))
        || !(done = namedWalk(".codex/agents", "toml", AIContextProvider::codex, AIContextKind::agentDefinition,
                 "Codex \xC2\xB7 Project agents", true))
        || !(done = namedWalk(".claude/agents", "md", AIContextProvider::claude, AIContextKind::agentDefinition,
                 "Claude \xC2\xB7 Project agents", true))
        || !(done = namedWalk(".claude/rules", "md", AIContextProvider::claude, AIContextKind::rule,
                 "Claude \xC2\xB7 Project rules", true)))
        return done;
    if (state.items.size() > before)
        state.rankingRoots.insert(std::string(folder));
    return {};
}

WalkResult instructionMarkers(State& state, const fs::path& folder, const ListedNames* listed)
{
    return instructionMarkers(state, folder.native(), FolderLook {listed});
}

WalkResult instructionMarkers(State& state, std::string_view folder, const FolderLook& look)
{
    const std::string source = "Project \xC2\xB7 " + lastPathComponent(folder);
    const auto* listed = look.listed;
    // The markers' own names are never blocked, so a marker's path is blocked exactly when the
    // folder's is; worked out once, when first needed. A marker's path is only built for a look at
    // the disk or at the allowed roots, and only when it is there.
    std::optional<bool> folderBlocked = look.blocked;
    for (const auto& marker : instructionMarkerTable) {
        if (marker.relativePath.starts_with(".claude/") && (!listed || isListed(*listed, ".claude"))) {
            const auto claude = statusIn(folder, look, ".claude", Link::notFollowed);
            if (claude && S_ISLNK(claude->st_mode))
                continue;
        }
        if (auto done = state.checkCancellation(); !done)
            return done;
        if (state.configuration.allowedRoots && !state.allows(fs::path(folder) / marker.relativePath))
            continue;
        if (state.visited >= state.configuration.limits.maximumEntries) {
            state.entryLimitReached = true;
            continue;
        }
        ++state.visited;
        if (!folderBlocked)
            folderBlocked = isBlockedPath(folder);
        if (*folderBlocked)
            continue;
        if (listed && !isListed(*listed, marker.relativePath))
            continue;
        const auto status = statusIn(folder, look, marker.relativePath, Link::notFollowed);
        if (!status)
            continue;
        const auto candidate = appendingPathComponent(folder, marker.relativePath);
        if (!S_ISREG(status->st_mode) && !S_ISLNK(status->st_mode))
            state.noteIrregularFile(candidate);
        if (!S_ISREG(status->st_mode))
            continue;
        const auto path = standardizedPath(candidate);
        state.add(makeItem(path, std::nullopt, lastPathComponent(path), *status, AIContextScope::project, marker.kind,
                      marker.provider, source, marker.origin),
            Plugin::no);
    }
    return {};
}

WalkResult discoverAncestorMarkers(State& state, const fs::path& root)
{
    if (!isExistingFolder(root))
        return {};
    const auto rootStatus = linkStatus(root);
    if (!rootStatus || S_ISLNK(rootStatus->st_mode))
        return {};
    const auto device = rootStatus->st_dev;
    if (auto done = state.checkCancellation(); !done)
        return done;
    std::string current = standardizedPath(root.native());
    while (true) {
        if (isSymbolicLink(current))
            break;
        if (auto done = instructionMarkers(state, current); !done)
            return done;
        const auto parent = parentPath(current);
        if (parent == current || parent.empty())
            break;
        const auto parentStatus = linkStatus(parent);
        if (!parentStatus || !S_ISDIR(parentStatus->st_mode) || parentStatus->st_dev != device)
            break;
        current = parent;
        if (auto done = state.checkCancellation(); !done)
            return done;
    }
    return {};
}

} // namespace ContextCore::AIContextDiscovery

#include "ContextCore/Discovery/ProjectFolderWalk.h"

#include "ContextCore/Support/ASCIIText.h"
#include "ContextCore/Support/PathUtilities.h"

#include <algorithm>
#include <set>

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
    if (holdsGitEntry(entries))
        state.rankingRoots.insert(folder.native());

    if (depth < limits.maximumProjectDepth) {
        ListingPrefetcher prefetcher(state, entries, [](const BoundedDirectoryReader::Entry& entry) {
            return entry.type == BoundedDirectoryReader::EntryType::directory && isWalkableName(entry.path);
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
    const auto before = state.items.size();
    if (auto done = instructionMarkers(state, folder, listed); !done)
        return done;

    const auto project = AIContextScope::project;
    const auto conditional = AIContextOrigin::conditional;
    const auto skillWalk
        = [&](std::string_view relative, AIContextProvider provider, std::string_view label) -> WalkResult {
        if (listed && !isListed(*listed, relative)) {
            // What the skill walk does with a folder that is not there: one entry, nothing found.
            if ((!state.configuration.allowedRoots || state.allows(folder / relative))
                && state.configuration.limits.maximumSkillDepth >= 0)
                state.visit(Plugin::no);
            return {};
        }
        return state.skills(folder / relative, provider, std::string(label), conditional, project);
    };
    const auto namedWalk = [&](std::string_view relative, std::string_view extension, AIContextProvider provider,
                               AIContextKind kind, std::string_view label, bool recursive) -> WalkResult {
        // The named-file walk charges nothing for a folder that is not there.
        if (listed && !isListed(*listed, relative))
            return {};
        return state.namedChildren(
            folder / relative, extension, provider, kind, std::string(label), conditional, project, recursive);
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
        state.rankingRoots.insert(folder.native());
    return {};
}

WalkResult instructionMarkers(State& state, const fs::path& folder, const ListedNames* listed)
{
    const std::string source = "Project \xC2\xB7 " + lastPathComponent(folder.native());
    // The markers' own names are never blocked, so a marker's path is blocked exactly when the
    // folder's is; worked out once, when first needed. A marker's path is only built for a look at
    // the disk or at the allowed roots.
    std::optional<bool> folderBlocked;
    for (const auto& marker : instructionMarkerTable) {
        if (marker.relativePath.starts_with(".claude/") && (!listed || isListed(*listed, ".claude"))
            && isSymbolicLink(folder / ".claude"))
            continue;
        if (auto done = state.checkCancellation(); !done)
            return done;
        if (state.configuration.allowedRoots && !state.allows(folder / marker.relativePath))
            continue;
        if (state.visited >= state.configuration.limits.maximumEntries) {
            state.entryLimitReached = true;
            continue;
        }
        ++state.visited;
        if (!folderBlocked)
            folderBlocked = isBlocked(folder);
        if (*folderBlocked)
            continue;
        if (listed && !isListed(*listed, marker.relativePath))
            continue;
        const fs::path candidate = folder / marker.relativePath;
        const auto status = linkStatus(candidate);
        if (status && !S_ISREG(status->st_mode) && !S_ISLNK(status->st_mode))
            state.noteIrregularFile(candidate);
        if (!status || !S_ISREG(status->st_mode))
            continue;
        const auto path = standardizedPath(candidate.native());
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

// The two recursive collectors of the scan state: the skill walk and the named-file walk.

#include "ContextCore/Discovery/AIContextScanState.h"
#include "ContextCore/Support/ASCIIText.h"
#include "ContextCore/Support/PathUtilities.h"

#include <algorithm>
#include <cctype>

namespace ContextCore::AIContextDiscovery {

namespace {

// The last component of a path held without a trailing slash, as a view into it.
std::string_view nameOf(const std::filesystem::path& url)
{
    const std::string_view path = url.native();
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension as a file manager shows it: lower-cased, without the dot; none for ".hidden".
std::string extensionOf(const std::filesystem::path& path)
{
    const auto name = nameOf(path);
    if (name == "." || name == "..")
        return {};
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return ASCIIText::lowercased(name.substr(dot + 1));
}

bool isSkillDocumentName(std::string_view name)
{
    constexpr std::string_view skill = "skill.md";
    return name.size() == skill.size() && std::ranges::equal(name, skill, {}, [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
}

} // namespace

void State::noteIrregularFile(const std::filesystem::path& path)
{
    if (notes.size() < maximumNotes)
        notes.push_back("Not a regular file, skipped: " + path.native() + ".");
}

void State::skipSkillLink()
{
    // Whatever stops the walk here (a missing target, a loop, a file where a folder belongs, a
    // refused folder), the user's link does not give the agent its skill: it is broken.
    ++skippedLinks;
    ++brokenSkillLinks;
}

WalkResult State::skills(const std::filesystem::path& folder, AIContextProvider provider, const std::string& source,
    AIContextOrigin origin, AIContextScope scope, int depth, const std::set<std::string>& seen,
    const std::optional<std::filesystem::path>& pluginRoot)
{
    SkillWalkLabels labels {provider, source, origin, scope, pluginRoot, std::nullopt};
    if (pluginRoot)
        labels.canonicalPluginRoot = canonicalPath(pluginRoot->native());
    // Most project folders hold no skills folder: one lstat settles that, where resolving links
    // would cost a look at every component of a deep path.
    auto chain = seen;
    if (!linkStatus(folder))
        return skillWalk(folder, nullptr, labels, depth, chain);
    const auto standard = standardizedPath(folder.native());
    labels.rootLocation = standard == "/"
        ? standard
        : appendingPathComponent(canonicalPath(parentPath(standard)), lastPathComponent(standard));
    labels.canonicalRoot = canonicalPath(standard);
    // A start folder that is a link to a folder above its own place (a plugin cache linked to
    // the home) would walk the home under this walk's labels.
    if (allows(folder) && labels.canonicalRoot != labels.rootLocation && isSymbolicLink(folder)
        && isSameOrBelow(labels.rootLocation, labels.canonicalRoot)) {
        skipSkillLink();
        return {};
    }
    return skillWalk(folder, nullptr, labels, depth, chain);
}

bool State::leadsBackAbove(const std::string& target, const SkillWalkLabels& labels)
{
    return isSameOrBelow(labels.rootLocation, target) || isSameOrBelow(labels.canonicalRoot, target);
}

// Every path the skill walk judges is canonical already: the folder it starts from is resolved,
// an entry that is not a link below a resolved folder is its own resolved path, and a link is
// resolved. So the blocked test needs no further look at the disk.
WalkResult State::skillWalk(const std::filesystem::path& folder, const std::filesystem::path* resolvedFolder,
    const SkillWalkLabels& labels, int depth, std::set<std::string>& seen, bool listedAsFolder)
{
    const auto& pluginRoot = labels.pluginRoot;
    const auto plugin = pluginRoot ? Plugin::yes : Plugin::no;
    const auto& limits = configuration.limits;
    if (!allows(folder) || depth > limits.maximumSkillDepth || !visit(plugin))
        return {};

    const auto blockedForTraversal = [&](const std::filesystem::path& canonical) {
        return labels.canonicalPluginRoot ? isBlockedBelowCanonicalRoot(canonical.native(), *labels.canonicalPluginRoot)
                                          : isBlocked(canonical);
    };
    std::filesystem::path resolvedHere;
    if (!resolvedFolder) {
        if (!linkStatus(folder))
            return {}; // nothing there, not even a dangling link
        resolvedHere = resolvingSymlinks(folder.native());
    }
    const auto& resolved = resolvedFolder ? *resolvedFolder : resolvedHere;
    // A folder the parent listed as a plain folder was already judged there, by the same test on
    // the same path.
    if (!(listedAsFolder || isExistingFolder(resolved)) || (!listedAsFolder && blockedForTraversal(resolved))
        || seen.contains(resolved.native())) {
        if (isSymbolicLink(folder))
            skipSkillLink();
        return {};
    }

    // `seen` holds the resolved folders from the walk's start down to this one, so a link back
    // to any of them is refused; this folder leaves it again when the walk leaves the folder.
    const auto inChain = seen.insert(resolved.native()).first;
    struct LeaveChain {
        std::set<std::string>& seen;
        std::set<std::string>::iterator folder;
        ~LeaveChain() { seen.erase(folder); }
    } leaveChain {seen, inChain};
    const auto entries = typedChildren(resolved);

    if (depth == limits.maximumSkillDepth) {
        const bool hasDeeper = std::ranges::any_of(entries, [](const auto& entry) {
            const auto kind = entryKind(entry);
            return kind.isFolder || kind.isLink;
        });
        if (hasDeeper)
            skillDepthReached = true;
    }

    // Below a folder that passed the blocked test (and lies inside the plugin root, when there is
    // one), an entry that is not a link is blocked exactly when its own name is.
    const bool resolvedInsideRoot
        = !labels.canonicalPluginRoot || isSameOrBelow(resolved.native(), *labels.canonicalPluginRoot);
    const auto folderName = lastPathComponent(folder.native());
    // The subfolders this walk will most likely enter: plain folders (not links) under the depth
    // limit whose names are not blocked.
    // Below them, the walk enters plain folders the same way, down to the depth limit.
    ListingPrefetcher prefetcher(
        *this, entries,
        [&](const BoundedDirectoryReader::Entry& entry) {
            return depth < limits.maximumSkillDepth && entry.type == BoundedDirectoryReader::EntryType::directory
                && resolvedInsideRoot && !isBlockedName(nameOf(entry.path));
        },
        [levelsLeft = limits.maximumSkillDepth - depth - 1](const BoundedDirectoryReader::Entry& entry, int level) {
            return level <= levelsLeft && entry.type == BoundedDirectoryReader::EntryType::directory
                && !isBlockedName(nameOf(entry.path));
        });
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const auto& listed = entries[index];
        prefetcher.ahead(index);
        if (auto cancelled = checkCancellation(); !cancelled)
            return cancelled;
        if (!visit(plugin))
            return {};

        const auto& entry = listed.path;
        const auto name = nameOf(entry);
        const bool isSkillDocument = isSkillDocumentName(name);
        const bool mayDefineAgent = !isSkillDocument && plugin == Plugin::yes && isAgentDefinition(entry);
        // The listing tells folders, files and links apart; only a file that may become an item
        // needs its full status.
        std::optional<struct stat> entryStatus;
        EntryKind kind;
        if (isSkillDocument || mayDefineAgent || listed.type == BoundedDirectoryReader::EntryType::unknown) {
            entryStatus = linkStatus(entry);
            kind = {entryStatus && S_ISLNK(entryStatus->st_mode), entryStatus && S_ISDIR(entryStatus->st_mode)};
        } else {
            kind = entryKind(listed);
        }
        const bool entryIsLink = kind.isLink;
        const std::filesystem::path linkTarget
            = entryIsLink ? std::filesystem::path(resolvingSymlinks(entry.native())) : std::filesystem::path();
        const auto& target = entryIsLink ? linkTarget : entry;
        if (!entryIsLink && resolvedInsideRoot ? isBlockedName(name) : blockedForTraversal(target))
            continue;
        if (!isSkillDocument && !mayDefineAgent && !entryIsLink && !kind.isFolder)
            continue; // an ordinary file: nothing to record, nothing to enter
        const std::filesystem::path reached = folder / name;

        if (isSkillDocument) {
            if (!allows(reached) || !allows(entry))
                continue;
            const auto status = entryIsLink ? linkStatus(target) : entryStatus;
            if (status && S_ISREG(status->st_mode)) {
                add(makeItem(standardizedPath(reached.native()), target.native(), folderName, *status, labels.scope,
                        AIContextKind::skill, labels.provider, labels.source, labels.origin),
                    plugin);
                continue;
            }
            if (entryIsLink)
                skipSkillLink();
            if (status)
                noteIrregularFile(reached);
            continue;
        }

        if (mayDefineAgent) {
            if (auto cancelled = checkCancellation(); !cancelled)
                return cancelled;
            if (!allows(reached) || !allows(entry))
                continue;
            if (entryStatus && S_ISREG(entryStatus->st_mode)) {
                add(makeItem(standardizedPath(reached.native()), standardizedPath(entry.native()), std::string(name),
                        *entryStatus, labels.scope, AIContextKind::agentDefinition, labels.provider, labels.source,
                        labels.origin),
                    Plugin::yes);
            }
            continue;
        }

        const bool isFolder = entryIsLink ? isExistingFolder(entry) : kind.isFolder;
        // A link to the walk's start or above it would crawl the home or the whole disk and
        // re-label everything there: a loop, however long the way round.
        if (entryIsLink && depth < limits.maximumSkillDepth && leadsBackAbove(target.native(), labels)) {
            skipSkillLink();
            continue;
        }
        if (depth < limits.maximumSkillDepth && (isFolder || entryIsLink)) {
            if (auto walked = skillWalk(reached, &target, labels, depth + 1, seen, !entryIsLink); !walked)
                return walked;
        }
    }
    return {};
}

WalkResult State::namedChildren(const std::filesystem::path& folder, std::string_view extension,
    AIContextProvider provider, AIContextKind kind, const std::string& source, AIContextOrigin origin,
    AIContextScope scope, bool recursive, int depth)
{
    return namedWalk(folder, extension, provider, kind, source, origin, scope, recursive, depth, false);
}

WalkResult State::namedWalk(const std::filesystem::path& folder, std::string_view extension, AIContextProvider provider,
    AIContextKind kind, const std::string& source, AIContextOrigin origin, AIContextScope scope, bool recursive,
    int depth, bool listedAsFolder)
{
    if (!allows(folder) || !(listedAsFolder || isExistingFolder(folder)))
        return {};
    const auto& limits = configuration.limits;
    for (const auto& listed : typedChildren(folder)) {
        const auto& entry = listed.path;
        if (auto cancelled = checkCancellation(); !cancelled)
            return cancelled;
        if (visited >= limits.maximumEntries) {
            entryLimitReached = true;
            return {};
        }
        ++visited;

        if (extensionOf(entry) == extension) {
            if (auto cancelled = checkCancellation(); !cancelled)
                return cancelled;
            if (!allows(entry))
                continue;
            // A matching file costs a second entry.
            if (visited >= limits.maximumEntries) {
                entryLimitReached = true;
                continue;
            }
            ++visited;
            if (isBlocked(entry))
                continue;
            const auto status = linkStatus(entry);
            if (!status || !S_ISREG(status->st_mode))
                continue;
            add(makeItem(standardizedPath(entry.native()), std::nullopt, std::string(nameOf(entry)), *status, scope,
                    kind, provider, source, origin),
                Plugin::no);
        } else if (recursive) {
            // A link is never followed here, so the entry's own type decides.
            if (!entryKind(listed).isFolder || isBlocked(entry))
                continue;
            if (depth < limits.maximumSkillDepth) {
                if (auto walked
                    = namedWalk(entry, extension, provider, kind, source, origin, scope, recursive, depth + 1, true);
                    !walked)
                    return walked;
            } else {
                skillDepthReached = true;
            }
        }
    }
    return {};
}

} // namespace ContextCore::AIContextDiscovery

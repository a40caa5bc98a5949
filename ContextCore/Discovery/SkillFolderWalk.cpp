// The two recursive collectors of the scan state: the skill walk and the named-file walk.

#include "ContextCore/Discovery/AIContextScanState.h"
#include "ContextCore/Support/PathUtilities.h"

#include <algorithm>
#include <cctype>

namespace ContextCore::AIContextDiscovery {

namespace {

std::string lowercased(std::string_view text)
{
    std::string result(text);
    std::ranges::transform(result, result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The extension as a file manager shows it: lower-cased, without the dot; none for ".hidden".
std::string extensionOf(const std::filesystem::path& path)
{
    const auto extension = path.extension().native();
    return extension.empty() ? std::string() : lowercased(std::string_view(extension).substr(1));
}

} // namespace

void State::skipSkillLink(const std::filesystem::path& link)
{
    ++skippedLinks;
    // A link to an ordinary file (a README, a script) or to a folder the walk refuses is only
    // skipped; it is broken when its target is missing or cannot be examined.
    if (!targetStatus(link))
        ++brokenSkillLinks;
}

WalkResult State::skills(const std::filesystem::path& folder, AIContextProvider provider, const std::string& source,
                         AIContextOrigin origin, AIContextScope scope, int depth, const std::set<std::string>& seen,
                         const std::optional<std::filesystem::path>& pluginRoot)
{
    const SkillWalkLabels labels{provider, source, origin, scope, pluginRoot};
    return skillWalk(folder, std::nullopt, labels, depth, seen);
}

WalkResult State::skillWalk(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& resolvedFolder,
                            const SkillWalkLabels& labels, int depth, const std::set<std::string>& seen)
{
    const auto& pluginRoot = labels.pluginRoot;
    const auto plugin = pluginRoot ? Plugin::yes : Plugin::no;
    const auto& limits = configuration.limits;
    if (!allows(folder) || depth > limits.maximumSkillDepth || !visit(plugin))
        return {};

    const std::filesystem::path resolved = resolvedFolder ? *resolvedFolder : std::filesystem::path(resolvingSymlinks(folder.native()));
    if (!isExistingFolder(resolved) || isBlockedForTraversal(resolved, pluginRoot) || seen.contains(resolved.native())) {
        if (isSymbolicLink(folder))
            skipSkillLink(folder);
        return {};
    }

    auto below = seen;
    below.insert(resolved.native());
    const auto entries = children(resolved);

    if (depth == limits.maximumSkillDepth) {
        const bool hasDeeper = std::ranges::any_of(entries, [](const auto& entry) {
            return isExistingFolder(entry) || isSymbolicLink(entry);
        });
        if (hasDeeper)
            skillDepthReached = true;
    }

    const auto folderName = lastPathComponent(folder.native());
    for (const auto& entry : entries) {
        if (auto cancelled = checkCancellation(); !cancelled)
            return cancelled;
        if (!visit(plugin))
            return {};

        // The listed folder is already resolved, so an entry that is not a link is its own target:
        // one lstat instead of resolving every component again.
        const auto entryStatus = linkStatus(entry);
        const bool entryIsLink = entryStatus && S_ISLNK(entryStatus->st_mode);
        const std::filesystem::path target = entryIsLink ? std::filesystem::path(resolvingSymlinks(entry.native())) : entry;
        if (isBlockedForTraversal(target, pluginRoot))
            continue;
        const auto name = entry.filename();
        const std::filesystem::path reached = folder / name;

        if (lowercased(name.native()) == "skill.md") {
            if (!allows(reached) || !allows(entry))
                continue;
            const auto status = entryIsLink ? linkStatus(target) : entryStatus;
            if (status && S_ISREG(status->st_mode)) {
                add(makeItem(standardizedPath(reached.native()), target.native(), folderName, *status, labels.scope,
                             AIContextKind::skill, labels.provider, labels.source, labels.origin),
                    plugin);
            } else if (entryIsLink) {
                skipSkillLink(entry);
            }
            continue;
        }

        if (plugin == Plugin::yes && isAgentDefinition(entry)) {
            if (auto cancelled = checkCancellation(); !cancelled)
                return cancelled;
            if (!allows(reached) || !allows(entry))
                continue;
            if (entryStatus && S_ISREG(entryStatus->st_mode)) {
                add(makeItem(standardizedPath(reached.native()), standardizedPath(entry.native()), name.native(),
                             *entryStatus, labels.scope, AIContextKind::agentDefinition, labels.provider, labels.source,
                             labels.origin),
                    Plugin::yes);
            }
            continue;
        }

        const bool isFolder = entryIsLink ? isExistingFolder(entry) : (entryStatus && S_ISDIR(entryStatus->st_mode));
        if (depth < limits.maximumSkillDepth && (isFolder || entryIsLink)) {
            if (auto walked = skillWalk(reached, target, labels, depth + 1, below); !walked)
                return walked;
        }
    }
    return {};
}

WalkResult State::namedChildren(const std::filesystem::path& folder, std::string_view extension, AIContextProvider provider,
                                AIContextKind kind, const std::string& source, AIContextOrigin origin, AIContextScope scope,
                                bool recursive, int depth)
{
    if (!allows(folder) || !isExistingFolder(folder))
        return {};
    const auto& limits = configuration.limits;
    for (const auto& entry : children(folder)) {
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
            add(makeItem(standardizedPath(entry.native()), std::nullopt, entry.filename().native(), *status, scope, kind,
                         provider, source, origin),
                Plugin::no);
        } else if (recursive) {
            // A link is never followed here, so the entry's own status decides.
            const auto status = linkStatus(entry);
            if (!status || !S_ISDIR(status->st_mode) || isBlocked(entry))
                continue;
            if (depth < limits.maximumSkillDepth) {
                if (auto walked = namedChildren(entry, extension, provider, kind, source, origin, scope, recursive, depth + 1);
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

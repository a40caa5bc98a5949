/*
 * Applies the path rules of a discovery scan and keeps its running totals. The free functions
 * judge paths and read file status; the State members list folders, charge entries against limits
 * and admit items. A listing passes the allowed-roots test first, then comes from the listings
 * made ahead or from a direct read, and a failure becomes a count and perhaps a note instead of an
 * error. Limits work alike: a refused entry or item sets a flag and the scan can go on.
 */
#include "ContextCore/Discovery/AIContextScanState.h"

#include "ContextCore/Support/ASCIIText.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/Support/PathUtilities.h"

#include <algorithm>
#include <cctype>

namespace ContextCore::AIContextDiscovery {

namespace {

bool hasBlockedComponent(std::string_view path);

} // namespace

// Compared letter by letter with ASCII case folding: every blocked name is ASCII, and this runs
// for every path the walkers consider.
bool isBlockedName(std::string_view component)
{
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::any_of(blocked, [&](std::string_view name) {
        // Only the component is folded, so the table must stay in lower case: an entry written
        // "Cache" would match nothing. The whole name has to match, so ".GIT" is blocked and
        // ".github" is not.
        return name.size() == component.size() && std::ranges::equal(component, name, {}, fold);
    });
}

namespace {

bool hasBlockedComponent(std::string_view path)
{
    while (!path.empty()) {
        const auto slash = path.find('/');
        // With no slash left, the piece is the whole rest, so the last component is tested before
        // the loop ends. "/a/.git/x" is tested as an empty piece, "a" and ".git", where it stops.
        if (isBlockedName(path.substr(0, slash)))
            return true;
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return false;
}

} // namespace

bool isBlocked(const std::filesystem::path& url)
{
    // The path's components are the pieces between slashes; the root and empty pieces are never
    // blocked names.
    return hasBlockedComponent(url.native());
}

bool isBlockedPath(std::string_view path)
{
    return hasBlockedComponent(path);
}

bool isBlockedForTraversal(const std::filesystem::path& url, const std::optional<std::filesystem::path>& explicitRoot)
{
    if (!explicitRoot)
        return isBlocked(url);
    const auto path = canonicalPath(url.native());
    const auto root = canonicalPath(explicitRoot->native());
    // Outside the root the path is judged as it was given, not in its canonical form.
    if (!isSameOrBelow(path, root))
        return isBlocked(url);
    return isBlockedBelowCanonicalRoot(path, root);
}

bool isBlockedBelowCanonicalRoot(std::string_view canonicalUrl, std::string_view canonicalRoot)
{
    if (canonicalUrl == canonicalRoot)
        return false;
    if (!isSameOrBelow(canonicalUrl, canonicalRoot))
        return hasBlockedComponent(canonicalUrl);
    // Skips the root and its slash: "/h/.cache/p/env/x" below "/h/.cache/p" leaves "env/x", so
    // "env" blocks it and ".cache" does not count. The root "/" already ends in its slash;
    // skipping two characters there would turn "/tmp" into "mp" and miss it.
    return hasBlockedComponent(canonicalUrl.substr(canonicalRoot == "/" ? 1 : canonicalRoot.size() + 1));
}

bool isAgentDefinition(const std::filesystem::path& url)
{
    const auto extension = ASCIIText::lowercased(url.extension().native());
    if (extension != ".md" && extension != ".toml")
        return false;
    // Only folders are searched, so a file that is itself called "agents.md" does not qualify by
    // its name.
    const auto parent = url.parent_path();
    for (const auto& component : parent)
        if (ASCIIText::lowercased(component.native()) == "agents")
            return true;
    return false;
}

std::optional<struct stat> linkStatus(const std::filesystem::path& path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status;
}

std::optional<struct stat> targetStatus(const std::filesystem::path& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status;
}

// A link whose target is gone has no target status and so counts as not existing.
bool isExistingFolder(const std::filesystem::path& path)
{
    const auto status = targetStatus(path);
    return status && S_ISDIR(status->st_mode);
}

bool isSymbolicLink(const std::filesystem::path& path)
{
    // Needs the status of the link itself; following it would describe the target and never report
    // a link.
    const auto status = linkStatus(path);
    return status && S_ISLNK(status->st_mode);
}

// The two fields are link, then folder. A link to a folder is reported as a link only, so a caller
// that wants to follow it must examine the target itself.
EntryKind entryKind(const BoundedDirectoryReader::Entry& entry)
{
    using Type = BoundedDirectoryReader::EntryType;
    switch (entry.type) {
    case Type::directory:
        return {false, true};
    case Type::symbolicLink:
        return {true, false};
    case Type::regular:
    case Type::other:
        return {false, false};
    // Some file systems give no type with a listing; only these entries cost an extra status call.
    case Type::unknown:
        break;
    }
    const auto status = linkStatus(entry.path);
    if (!status)
        return {};
    return {S_ISLNK(status->st_mode), S_ISDIR(status->st_mode)};
}

AIContextItem makeItem(std::string path, std::optional<std::string> resolvedPath, std::string name,
    const struct stat& status, AIContextScope scope, AIContextKind kind, AIContextProvider provider, std::string source,
    AIContextOrigin applicability)
{
    AIContextItem item;
    // Copied before the next line moves the path away.
    item.id = path;
    item.path = std::move(path);
    item.resolvedPath = std::move(resolvedPath);
    item.name = std::move(name);
    item.scope = scope;
    item.kind = kind;
    item.provider = provider;
    item.source = std::move(source);
    item.logicalBytes = static_cast<std::int64_t>(status.st_size);
    // st_blocks counts units of 512 bytes, not blocks of the file system's own size: 8 blocks are
    // 4096 bytes, even for a file of 100 bytes.
    item.allocatedBytes = static_cast<std::int64_t>(status.st_blocks) * 512;
    item.modified = contextDate(status.st_mtim);
    item.applicability = applicability;
    return item;
}

State::State(Configuration configuration, std::stop_token stopToken)
    : configuration(std::move(configuration))
    , stopToken(std::move(stopToken))
{
}

// Only reports the request. A walk stops when its caller checks this result and passes the error
// on.
WalkResult State::checkCancellation() const
{
    if (stopToken.stop_requested())
        return std::unexpected(CancellationError {});
    return {};
}

std::vector<std::filesystem::path> State::children(const std::filesystem::path& folder)
{
    auto entries = typedChildren(folder);
    std::vector<std::filesystem::path> paths;
    paths.reserve(entries.size());
    for (auto& entry : entries)
        paths.push_back(std::move(entry.path));
    return paths;
}

std::vector<BoundedDirectoryReader::Entry> State::typedChildren(const std::filesystem::path& folder)
{
    if (!allows(folder))
        return {};
    // A listing made ahead is used up here and may itself hold a failure, which is handled like
    // that of a direct read.
    auto taken = ahead.take(folder, listingTimeout);
    auto listing = taken ? std::move(*taken) : BoundedDirectoryReader::typedChildren(folder, listingTimeout);
    if (!listing) {
        // Counted even once the notes are full, so the total stays exact.
        ++unreadable;
        if (notes.size() < maximumNotes)
            notes.push_back("Could not read directory: " + folder.string() + ". " + errorDescription(listing.error()));
        return {};
    }
    // The default reader sorts on its worker; an injected one may not.
    const auto byPath = [](const auto& a, const auto& b) { return a.path.native() < b.path.native(); };
    if (!std::ranges::is_sorted(*listing, byPath))
        std::ranges::stable_sort(*listing, byPath);
    // The explicit move is needed because the vector sits inside the result object; returning it
    // plainly would copy every entry.
    return std::move(*listing);
}

bool State::allows(const std::filesystem::path& url) const
{
    if (!configuration.allowedRoots)
        return true;
    // Both sides are resolved before the comparison, so a link inside an allowed root that leads
    // out of it is refused.
    const auto path = canonicalPath(url.native());
    for (const auto& root : *configuration.allowedRoots)
        if (isSameOrBelow(path, canonicalPath(root.native())))
            return true;
    return false;
}

// The flag is set by the first refusal, not by using up the limit: a limit of 3 grants three
// visits and flags the fourth.
bool State::visit(Plugin plugin)
{
    if (plugin == Plugin::yes) {
        if (pluginEntries < configuration.limits.maximumPluginEntries) {
            ++pluginEntries;
            // Plugin visits use up the general allowance as well. With 100 general entries
            // allowed, 30 plugin visits leave 70, though plugin visits themselves are never
            // refused by the general limit.
            ++visited;
            return true;
        }
        pluginEntryLimitReached = true;
        return false;
    }
    if (visited < configuration.limits.maximumEntries) {
        ++visited;
        return true;
    }
    entryLimitReached = true;
    return false;
}

void State::add(AIContextItem item, Plugin plugin)
{
    // Tested before any limit, so a repeated id uses no plugin allowance and sets no flag.
    if (items.contains(item.id))
        return;
    if (plugin == Plugin::yes) {
        if (pluginItems >= configuration.limits.maximumPluginItems) {
            pluginItemLimitReached = true;
            return;
        }
        ++pluginItems;
    }
    if (static_cast<std::int64_t>(items.size()) < configuration.limits.maximumItems) {
        // The map needs a key of its own, since the stored item keeps its id.
        auto id = item.id;
        items.emplace(std::move(id), std::move(item));
    } else {
        itemLimitReached = true;
    }
}

} // namespace ContextCore::AIContextDiscovery

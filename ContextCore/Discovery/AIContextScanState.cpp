#include "ContextCore/Discovery/AIContextScanState.h"

#include "ContextCore/Discovery/BoundedDirectoryReader.h"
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

bool isBlockedName(std::string_view component)
{
    const auto lower = lowercased(component);
    return std::ranges::find(blocked, std::string_view(lower)) != blocked.end();
}

} // namespace

bool isBlocked(const std::filesystem::path& url)
{
    for (const auto& component : url)
        if (isBlockedName(component.native()))
            return true;
    return false;
}

bool isBlockedForTraversal(const std::filesystem::path& url, const std::optional<std::filesystem::path>& explicitRoot)
{
    if (!explicitRoot)
        return isBlocked(url);
    const auto path = canonicalPath(url.native());
    const auto root = canonicalPath(explicitRoot->native());
    if (path == root)
        return false;
    if (!isSameOrBelow(path, root))
        return isBlocked(url);
    std::string_view rest = std::string_view(path).substr(root == "/" ? 1 : root.size() + 1);
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const auto piece = rest.substr(0, slash);
        if (!piece.empty() && isBlockedName(piece))
            return true;
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return false;
}

bool isAgentDefinition(const std::filesystem::path& url)
{
    const auto extension = lowercased(url.extension().native());
    if (extension != ".md" && extension != ".toml")
        return false;
    const auto parent = url.parent_path();
    for (const auto& component : parent)
        if (lowercased(component.native()) == "agents")
            return true;
    return false;
}

std::optional<struct stat> linkStatus(const std::filesystem::path& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status;
}

std::optional<struct stat> targetStatus(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status;
}

bool isExistingFolder(const std::filesystem::path& path)
{
    const auto status = targetStatus(path);
    return status && S_ISDIR(status->st_mode);
}

bool isSymbolicLink(const std::filesystem::path& path)
{
    const auto status = linkStatus(path);
    return status && S_ISLNK(status->st_mode);
}

AIContextItem makeItem(std::string path, std::optional<std::string> resolvedPath, std::string name,
                       const struct stat& status, AIContextScope scope, AIContextKind kind, AIContextProvider provider,
                       std::string source, AIContextOrigin applicability)
{
    AIContextItem item;
    item.id = path;
    item.path = std::move(path);
    item.resolvedPath = std::move(resolvedPath);
    item.name = std::move(name);
    item.scope = scope;
    item.kind = kind;
    item.provider = provider;
    item.source = std::move(source);
    item.logicalBytes = static_cast<std::int64_t>(status.st_size);
    item.allocatedBytes = static_cast<std::int64_t>(status.st_blocks) * 512;
    item.modified = AIContextDate(std::chrono::duration<double>(static_cast<double>(status.st_mtim.tv_sec)
                                                                + static_cast<double>(status.st_mtim.tv_nsec) / 1e9));
    item.applicability = applicability;
    return item;
}

State::State(Configuration configuration, std::stop_token stopToken)
    : configuration(std::move(configuration))
    , stopToken(std::move(stopToken))
{
}

WalkResult State::checkCancellation() const
{
    if (stopToken.stop_requested())
        return std::unexpected(CancellationError{});
    return {};
}

std::vector<std::filesystem::path> State::children(const std::filesystem::path& folder)
{
    if (!allows(folder))
        return {};
    auto listing = BoundedDirectoryReader::children(folder, listingTimeout);
    if (!listing) {
        ++unreadable;
        if (notes.size() < maximumNotes)
            notes.push_back("Could not read directory: " + folder.string() + ". " + listing.error().errorDescription());
        return {};
    }
    std::ranges::stable_sort(*listing, [](const auto& a, const auto& b) { return a.native() < b.native(); });
    return std::move(*listing);
}

bool State::allows(const std::filesystem::path& url) const
{
    if (!configuration.allowedRoots)
        return true;
    const auto path = canonicalPath(url.native());
    for (const auto& root : *configuration.allowedRoots)
        if (isSameOrBelow(path, canonicalPath(root.native())))
            return true;
    return false;
}

bool State::visit(Plugin plugin)
{
    if (plugin == Plugin::yes) {
        if (pluginEntries < configuration.limits.maximumPluginEntries) {
            ++pluginEntries;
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
        auto id = item.id;
        items.emplace(std::move(id), std::move(item));
    } else {
        itemLimitReached = true;
    }
}

} // namespace ContextCore::AIContextDiscovery

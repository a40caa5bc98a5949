#include "ContextCore/Memory/MemoryInventory.h"

#include "ContextCore/Memory/MemoryPaths.h"
#include "ContextCore/Support/ASCIIText.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/RawValue.h"
#include "ContextCore/Support/Sha256.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <sys/stat.h>

namespace ContextCore {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Seconds of 0001-01-01T00:00:00Z since 1970: the date of a saved memory whose time is unknown.
constexpr double distantPastSeconds = -62'135'769'600.0;

constexpr std::array<std::string_view, 4> skippedStoreFolders = {"rollout_summaries", "skills", "team", ".git"};

std::string applicabilityLabel(AIContextOrigin origin)
{
    return std::string(toString(origin));
}

std::optional<AgentRuntime> agentFor(AIContextProvider provider)
{
    return fromString<AgentRuntime>(toString(provider));
}

std::optional<MemoryEntry> entryFromItem(const AIContextItem& item)
{
    // The document the agent loads: a link's target, so its size and date are the text's.
    struct stat status { };
    if (::stat(item.path.c_str(), &status) != 0)
        return std::nullopt;
    return MemoryEntry {
        .path = item.path,
        .category = item.kind == AIContextKind::rule ? "Rule" : "Instructions",
        .agent = agentFor(item.provider),
        .scope = item.scope == AIContextScope::project ? "Project" : "Global",
        .access = applicabilityLabel(item.applicability) + " · potential access",
        .bytes = static_cast<std::int64_t>(status.st_size),
        .modified = contextDate(status.st_mtim),
        .editable = !item.resolvedPath && item.provider != AIContextProvider::gemini
            && item.path.find("/plugins/") == std::string::npos,
    };
}

// The walks of one scan share the counter, the limit and the deadline.
class StoreWalk {
public:
    StoreWalk(int limit, Clock::time_point deadline, std::stop_token stopToken, std::set<std::string>& notes)
        : limit_(limit)
        , deadline_(deadline)
        , stopToken_(std::move(stopToken))
        , notes_(notes)
    {
    }

    // False when the scan was stopped.
    bool walk(const std::string& folder, std::optional<AgentRuntime> agent, std::string_view scope, int depth)
    {
        if (stopToken_.stop_requested())
            return false;
        if (depth > MemoryInventory::maximumStoreDepth || counter_ >= limit_ || Clock::now() >= deadline_) {
            notes_.insert(std::string(MemoryInventory::walkRefusedNote));
            return true;
        }
        struct stat status { };
        if (::stat(folder.c_str(), &status) != 0)
            return true;
        if (standardizedPath(folder) != resolvingSymlinks(folder)) {
            notes_.insert(std::string(MemoryInventory::linkedLocationPrefix) + folder);
            return true;
        }
        auto listing = BoundedDirectoryReader::typedChildren(folder, MemoryInventory::listingTimeoutSeconds);
        if (!listing) {
            notes_.insert(std::string(MemoryInventory::unavailableLocationPrefix) + folder);
            return true;
        }
        std::ranges::sort(*listing, {}, [](const BoundedDirectoryReader::Entry& entry) { return entry.path.native(); });

        for (const auto& child : *listing) {
            ++counter_;
            if (counter_ > limit_ || Clock::now() >= deadline_) {
                notes_.insert(std::string(MemoryInventory::walkStoppedNote));
                return true;
            }
            if (!visit(child, agent, scope, depth))
                return false;
        }
        return true;
    }

    std::vector<MemoryEntry>& entries() { return entries_; }

private:
    bool visit(const BoundedDirectoryReader::Entry& child, std::optional<AgentRuntime> agent, std::string_view scope,
        int depth)
    {
        using Type = BoundedDirectoryReader::EntryType;
        const std::string path = child.path.string();
        const std::string name = child.path.filename().string();
        Type type = child.type;
        const bool markdown = ASCIIText::lowercased(child.path.extension().string()) == ".md";
        if (type == Type::regular && !markdown)
            return true;
        struct stat status { };
        bool haveStatus = false;
        if (type == Type::unknown || type == Type::regular) {
            if (::lstat(path.c_str(), &status) != 0)
                return true;
            haveStatus = true;
            type = S_ISLNK(status.st_mode) ? Type::symbolicLink
                : S_ISDIR(status.st_mode)  ? Type::directory
                : S_ISREG(status.st_mode)  ? Type::regular
                                           : Type::other;
        }
        switch (type) {
        case Type::symbolicLink:
        case Type::other:
        case Type::unknown:
            return true;
        case Type::directory:
            if (std::ranges::find(skippedStoreFolders, name) != skippedStoreFolders.end())
                return true;
            return walk(path, agent, scope, depth + 1);
        case Type::regular:
            break;
        }
        if (!markdown || !haveStatus)
            return true;
        entries_.push_back(MemoryEntry {
            .path = MemoryPaths::mapped(path),
            .category = "Saved memory",
            .agent = agent,
            .scope = std::string(scope),
            .access = "Agent-owned store · loading unverified",
            .bytes = static_cast<std::int64_t>(status.st_size),
            .modified = contextDate(status.st_mtim),
            .editable = agent == AgentRuntime::claude,
        });
        return true;
    }

    int limit_;
    Clock::time_point deadline_;
    std::stop_token stopToken_;
    std::set<std::string>& notes_;
    int counter_ = 0;
    std::vector<MemoryEntry> entries_;
};

AIContextDate now()
{
    return std::chrono::time_point_cast<AIContextDate::duration>(std::chrono::system_clock::now());
}

} // namespace

std::expected<MemoryInventory, CancellationError> MemoryInventory::scan(const std::vector<AIContextItem>& items,
    const fs::path& home, const std::optional<fs::path>& folder, int limit, std::stop_token stopToken)
{
    if (stopToken.stop_requested())
        return std::unexpected(CancellationError {});
    const std::string resolvedHome = resolvingSymlinks(home.string());

    std::vector<MemoryEntry> entries;
    for (const auto& item : items) {
        if (item.kind != AIContextKind::instruction && item.kind != AIContextKind::rule)
            continue;
        if (auto entry = entryFromItem(item))
            entries.push_back(std::move(*entry));
    }

    std::set<std::string> notes {std::string(availabilityNote), std::string(codexReadOnlyNote)};
    StoreWalk walk(limit,
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(deadlineSeconds)),
        stopToken, notes);

    if (!walk.walk(appendingPathComponent(resolvedHome, ".codex/memories"), AgentRuntime::codex, "User store", 0))
        return std::unexpected(CancellationError {});

    const std::string projects = appendingPathComponent(resolvedHome, ".claude/projects");
    struct stat status { };
    if (::lstat(projects.c_str(), &status) == 0 && standardizedPath(projects) == resolvingSymlinks(projects)) {
        const auto listing = BoundedDirectoryReader::children(projects, listingTimeoutSeconds);
        if (!listing) {
            notes.insert(std::string(claudeUnlistedNote));
        } else {
            const std::size_t walked = std::min(listing->size(), static_cast<std::size_t>(maximumClaudeProjects));
            for (std::size_t index = 0; index < walked; ++index) {
                const std::string store = appendingPathComponent((*listing)[index].string(), "memory");
                if (!walk.walk(store, AgentRuntime::claude, "Project store · folder mapping unverified", 0))
                    return std::unexpected(CancellationError {});
            }
            if (listing->size() > static_cast<std::size_t>(maximumClaudeProjects))
                notes.insert(std::string(claudeStoreLimitNote));
        }
    }

    if (folder)
        notes.insert(std::string(folderNote));

    std::unordered_set<std::string> seen;
    std::vector<MemoryEntry> unique;
    for (auto* source : {&entries, &walk.entries()}) {
        for (auto& entry : *source) {
            if (seen.insert(entry.path).second)
                unique.push_back(std::move(entry));
        }
    }
    std::ranges::sort(unique, {}, &MemoryEntry::path);

    return MemoryInventory {
        .entries = std::move(unique),
        .notes = std::vector<std::string>(notes.begin(), notes.end()),
        .checkedAt = now(),
    };
}

std::expected<SkillDocument, SkillDocumentReadError> MemoryInventoryDetail::readDocument(std::string_view path,
    const std::optional<MemoryPaths::HomeForms>& home, const SkillDocumentReader::detail::ReadObserver& observer)
{
    std::optional<fs::path> root;
    if (home)
        root = MemoryPaths::linkCheckRoot(path, *home).value_or(fs::path(home->given));
    return SkillDocumentReader::detail::read(fs::path(MemoryPaths::mapped(path)), MemoryInventory::maximumDocumentBytes,
        AIContextKind::rule, root, observer);
}

std::expected<SkillDocument, SkillDocumentReadError> MemoryInventory::read(
    const MemoryEntry& entry, const std::optional<fs::path>& home)
{
    std::optional<MemoryPaths::HomeForms> forms;
    if (home)
        forms = MemoryPaths::homeForms(*home);
    return MemoryInventoryDetail::readDocument(entry.path, forms, nullptr);
}

std::expected<MemoryComparison, CancellationError> MemoryInventoryDetail::compare(
    const std::vector<MemoryEntry>& entries, const std::optional<fs::path>& home, std::stop_token stopToken,
    const SkillDocumentReader::detail::ReadObserver& observer)
{
    std::optional<MemoryPaths::HomeForms> forms;
    if (home)
        forms = MemoryPaths::homeForms(*home);
    MemoryComparison comparison;
    std::vector<std::vector<MemoryEntry>> lists;
    std::unordered_map<std::string, std::size_t> listForKey;
    for (const auto& entry : entries) {
        if (stopToken.stop_requested())
            return std::unexpected(CancellationError {});
        const auto document = readDocument(entry.path, forms, observer);
        if (!document || document->truncated) {
            ++comparison.skipped;
            continue;
        }
        const auto [found, inserted] = listForKey.try_emplace(sha256Hex(document->text), lists.size());
        if (inserted)
            lists.emplace_back();
        lists[found->second].push_back(entry);
    }
    for (auto& list : lists) {
        if (list.size() > 1)
            comparison.groups.push_back(std::move(list));
    }
    std::ranges::stable_sort(
        comparison.groups, {}, [](const std::vector<MemoryEntry>& group) { return group.front().path; });
    return comparison;
}

std::expected<MemoryComparison, CancellationError> MemoryInventory::compare(
    const std::vector<MemoryEntry>& entries, const std::optional<fs::path>& home, std::stop_token stopToken)
{
    return MemoryInventoryDetail::compare(entries, home, std::move(stopToken), nullptr);
}

} // namespace ContextCore

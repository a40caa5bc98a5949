/*
 * Gathers memory documents from two sources, the discovered items and a bounded walk of the
 * agents' store folders, and groups documents with equal text. A scan makes an entry for each
 * instruction or rule item, then sends a single StoreWalk through the Codex store and the Claude
 * project stores, so the entry count, deadline and notes carry over from one store to the next.
 * Both lists are then merged by path and sorted. Limits and unreadable stores end up as notes in
 * the result, while a stop request discards it. Comparing reads each document afresh and groups by
 * the hash of its text.
 */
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

// Matched by exact, case-sensitive name at any level below a store root. Such a folder is passed
// over without a note, though it still uses up one of the counted entries.
constexpr std::array<std::string_view, 4> skippedStoreFolders = {"rollout_summaries", "skills", "team", ".git"};

std::string applicabilityLabel(AIContextOrigin origin)
{
    return std::string(toString(origin));
}

// Relies on both enums spelling the same agent the same way; a provider without a matching runtime
// name gives an entry with no agent.
std::optional<AgentRuntime> agentFor(AIContextProvider provider)
{
    return fromString<AgentRuntime>(toString(provider));
}

std::optional<MemoryEntry> entryFromItem(const AIContextItem& item)
{
    // The document the agent loads: a link's target, so its size and date are the text's.
    struct stat status { };
    // An item that has vanished since discovery, or a link that leads nowhere, is dropped without
    // a note.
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
    // `notes` is kept by reference and also written by the scan itself, so it must outlive the
    // walk.
    StoreWalk(int limit, Clock::time_point deadline, std::stop_token stopToken, std::set<std::string>& notes)
        : limit_(limit)
        , deadline_(deadline)
        , stopToken_(std::move(stopToken))
        , notes_(notes)
    {
    }

    // False when the scan was stopped. `verified` is a folder at or above `folder` already known to
    // be reached without links (the resolved home, or the folder itself when it came from a listing),
    // so only the components below it are examined.
    bool walk(const std::string& folder, const std::string& verified, std::optional<AgentRuntime> agent,
        std::string_view scope, int depth)
    {
        // A stop request is looked for only on entering a folder, so the files of the current
        // folder are still finished.
        if (stopToken_.stop_requested())
            return false;
        // The store root has depth 0, so with a maximum of 4 a folder at depth 4 is still listed
        // and its subfolders are refused. Refusal returns true because it is no cancellation: the
        // siblings and later stores are still tried, and the note set keeps one copy of the note.
        if (depth > MemoryInventory::maximumStoreDepth || counter_ >= limit_ || Clock::now() >= deadline_) {
            notes_.insert(std::string(MemoryInventory::walkRefusedNote));
            return true;
        }
        // Must come before the listing, or the walk could follow a link out of the store.
        switch (reach(folder, verified)) {
        case Reach::missing:
            return true;
        case Reach::linked:
            notes_.insert(std::string(MemoryInventory::linkedLocationPrefix) + folder);
            return true;
        case Reach::direct:
            break;
        }
        auto listing = list(folder);
        if (!listing) {
            notes_.insert(std::string(MemoryInventory::unavailableLocationPrefix) + folder);
            return true;
        }
        // A fixed order means that a scan cut short by the entry limit keeps the same documents
        // each time for the same files.
        std::ranges::sort(*listing, {},
            [](const BoundedDirectoryReader::Entry& entry) -> const std::string& { return entry.path.native(); });

        for (const auto& child : *listing) {
            // Every listed child counts, including those visit ignores. With 3 entries left and 5
            // children, three are visited and the fourth ends the folder with a note. The counter
            // then stands above the limit, so every later folder is refused on entry.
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

    // Hands over the stores the walk will go through next, in order: workers list them and the
    // folders the walk enters below them ahead of it, many folders each, so the walk seldom waits
    // for a listing. The walk's order, counting and results are unchanged.
    void listAhead(std::vector<fs::path> stores)
    {
        // The filter mirrors the walk's own depth and folder rules, so workers don't list folders
        // the walk would not enter. A child of unknown type is not listed ahead; the walk finds
        // out its type and lists it when it gets there.
        handover_ = ahead_.handOver(std::move(stores), [](const BoundedDirectoryReader::Entry& entry, int level) {
            return level <= MemoryInventory::maximumStoreDepth
                && entry.type == BoundedDirectoryReader::EntryType::directory && !isSkippedFolder(entry.path);
        });
    }

    // The walk has come to the `index`th store handed over.
    void reach(std::size_t index) { handover_.reach(index); }

private:
    BoundedDirectoryReader::TypedListing list(const std::string& folder)
    {
        // Falls back to listing the folder here when the workers have nothing for it, so listing
        // ahead affects speed and not which folders are read.
        if (auto taken = ahead_.take(folder, MemoryInventory::listingTimeoutSeconds))
            return std::move(*taken);
        return BoundedDirectoryReader::typedChildren(folder, MemoryInventory::listingTimeoutSeconds);
    }

    static bool isSkippedFolder(const fs::path& path)
    {
        return std::ranges::find(skippedStoreFolders, path.filename().string()) != skippedStoreFolders.end();
    }

    enum class Reach { missing, linked, direct };

    // Whether the folder exists and is reached without a link: the same answer as comparing the
    // path with its links resolved, for a path whose part up to `verified` has none, with one
    // status call per remaining component instead of one per component of the whole path.
    static Reach reach(const std::string& folder, const std::string& verified)
    {
        // `verified` must be a leading part of `folder` without a trailing slash. With "/h" and
        // "/h/.codex/memories" the loop examines "/h/.codex" and then the whole path; when both
        // are equal it examines nothing and the answer is direct. It goes on after finding a link,
        // because a later component that doesn't exist must still give missing.
        bool linked = false;
        std::size_t end = verified.size();
        while (end < folder.size()) {
            end = std::min(folder.find('/', end + 1), folder.size());
            struct stat status { };
            if (::lstat(folder.substr(0, end).c_str(), &status) != 0)
                return Reach::missing;
            linked = linked || S_ISLNK(status.st_mode);
        }
        if (!linked)
            return Reach::direct;
        // A link that leads nowhere leaves nothing to walk, as a missing folder does.
        struct stat target { };
        return ::stat(folder.c_str(), &target) == 0 ? Reach::linked : Reach::missing;
    }

    bool visit(const BoundedDirectoryReader::Entry& child, std::optional<AgentRuntime> agent, std::string_view scope,
        int depth)
    {
        using Type = BoundedDirectoryReader::EntryType;
        const std::string path = child.path.string();
        Type type = child.type;
        // The extension is compared in lower case, so "NOTES.MD" counts; a file named just ".md"
        // has no extension and does not.
        const bool markdown = ASCIIText::lowercased(child.path.extension().string()) == ".md";
        // Drops other files before any status call is spent on them, and without a note.
        if (type == Type::regular && !markdown)
            return true;
        struct stat status { };
        bool haveStatus = false;
        // A regular file needs its size and date anyway, and the fresh status also catches one
        // replaced by a link since the listing. Folders and links keep the type the listing gave.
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
            skipped(path);
            return true;
        case Type::unknown: // gone since the listing
            return true;
        case Type::directory:
            if (isSkippedFolder(child.path))
                return true;
            return walk(path, path, agent, scope, depth + 1);
        case Type::regular:
            break;
        }
        // The early return covers only files the listing already called regular; one whose type
        // was unknown until the status call is filtered here.
        if (!markdown || !haveStatus)
            return true;
        // Nothing larger can be read, compared or edited; a huge (or sparse) file is no saved memory.
        if (status.st_size > MemoryInventory::maximumDocumentBytes) {
            // A document of exactly the maximum size is kept; one byte more is skipped with a
            // note.
            skipped(path);
            return true;
        }
        // Only documents from a Claude store are marked editable, in line with the note that Codex
        // memory is read-only here.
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

    void skipped(const std::string& path)
    {
        notes_.insert(std::string(MemoryInventory::skippedItemPrefix) + path + ".");
    }

    int limit_;
    Clock::time_point deadline_;
    std::stop_token stopToken_;
    std::set<std::string>& notes_;
    int counter_ = 0;
    std::vector<MemoryEntry> entries_;
    BoundedDirectoryReader::ListingsAhead ahead_;
    BoundedDirectoryReader::ListingsAhead::Handover handover_;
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
    // With links in the home path resolved first, a home folder that is itself a link doesn't make
    // every store below it count as linked.
    const std::string resolvedHome = resolvingSymlinks(home.string());

    std::vector<MemoryEntry> entries;
    for (const auto& item : items) {
        if (item.kind != AIContextKind::instruction && item.kind != AIContextKind::rule)
            continue;
        if (auto entry = entryFromItem(item))
            entries.push_back(std::move(*entry));
    }

    // A set keeps repeated notes from different stores to one copy and leaves them sorted. These
    // two are present in every result.
    std::set<std::string> notes {std::string(availabilityNote), std::string(codexReadOnlyNote)};
    // The deadline starts after the items have been examined, so they use up neither the time nor
    // the entry limit of the walk.
    StoreWalk walk(limit,
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(deadlineSeconds)),
        stopToken, notes);

    const std::string codexStore = appendingPathComponent(resolvedHome, ".codex/memories");
    walk.listAhead({codexStore});
    walk.reach(0);
    if (!walk.walk(codexStore, resolvedHome, AgentRuntime::codex, "User store", 0))
        return std::unexpected(CancellationError {});

    const std::string projects = appendingPathComponent(resolvedHome, ".claude/projects");
    struct stat status { };
    // The walks below take this folder as verified, so it must itself be free of links. When it is
    // missing or linked, the Claude stores are left out without a note.
    if (::lstat(projects.c_str(), &status) == 0 && standardizedPath(projects) == resolvingSymlinks(projects)) {
        const auto listing = BoundedDirectoryReader::children(projects, listingTimeoutSeconds);
        if (!listing) {
            notes.insert(std::string(claudeUnlistedNote));
        } else {
            // With 620 projects, 500 are walked and the limit note is added; with exactly 500
            // there is no note.
            const std::size_t walked = std::min(listing->size(), static_cast<std::size_t>(maximumClaudeProjects));
            std::vector<fs::path> stores;
            // Each listed child is assumed to have a memory folder. One that has none, or is a
            // plain file, is found missing by the walk and adds no note.
            for (std::size_t index = 0; index < walked; ++index)
                stores.emplace_back(appendingPathComponent((*listing)[index].string(), "memory"));
            walk.listAhead(stores);
            for (std::size_t index = 0; index < walked; ++index) {
                // Indexes count from the latest handover, so they start again at 0 after the Codex
                // store.
                walk.reach(index);
                if (!walk.walk(stores[index].native(), projects, AgentRuntime::claude,
                        "Project store · folder mapping unverified", 0))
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
    // Discovered items come first, so a document found both ways keeps its instruction or rule
    // entry and the saved memory entry is dropped.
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
    // Falls back to the home folder as the caller gave it when no other root applies to this path.
    // Without a home the root stays empty and the choice is left to the reader.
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
        // A truncated text could match another in its first part and differ after it, so it counts
        // as skipped.
        if (!document || document->truncated) {
            ++comparison.skipped;
            continue;
        }
        // The map holds each text's index in `lists`, and a new hash takes the next free index.
        // Texts A, B, A get indexes 0, 1 and 0, which gives one list of two entries and one of a
        // single entry.
        const auto [found, inserted] = listForKey.try_emplace(sha256Hex(document->text), lists.size());
        if (inserted)
            lists.emplace_back();
        lists[found->second].push_back(entry);
    }
    // Lists of one have no duplicate and are dropped. Entries are not made unique here, so the
    // same path passed twice forms a group with itself.
    for (auto& list : lists) {
        if (list.size() > 1)
            comparison.groups.push_back(std::move(list));
    }
    // Groups are ordered by the path of their first member, which is the first in input order and
    // not necessarily the smallest.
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

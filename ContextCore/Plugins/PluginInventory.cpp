/*
 * Scans a home folder's Claude and Codex plugin caches and joins each plugin found with its
 * registrations, its enabled settings and the local skills that share its content. A single-use
 * Reader does the work: registry and settings are read first, because the cache walk looks both up
 * for each plugin, and registered plugins without a cache are added afterwards. One entry budget
 * and one deadline cover the walk of both owners, so what an early folder uses up is missing for
 * later ones. Unreadable metadata and folders leave notes and the scan goes on; a stop request is
 * what makes it fail.
 */
#include "ContextCore/Plugins/PluginInventory.h"

#include "ContextCore/Skills/SkillOwnership.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/Support/GraphemeText.h"
#include "ContextCore/Support/LocalizedOrder.h"
#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/RegularExpression.h"
#include "ContextCore/Support/Sha256.h"
#include "ContextCore/Support/StrictJson.h"
#include "ContextCore/Support/UnicodeText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>
#include <utility>

#include <sys/stat.h>

namespace ContextCore::PluginInventory {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = StrictJson::Json;
using BoundedDirectoryReader::Entry;
using BoundedDirectoryReader::EntryType;

std::optional<Instant> modificationTime(const struct stat& status)
{
    // The cast truncates nanoseconds to microseconds: 1.234567891 s becomes 1.234567 s.
    const auto since = std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
    return Instant(std::chrono::duration_cast<std::chrono::microseconds>(since));
}

std::string metadataNote(std::string_view prefix, const std::string& path)
{
    return std::string(prefix) + path + ".";
}

bool isLinkFree(const std::string& path)
{
    // Compares the whole path, so a link in a parent folder counts as much as one at the end.
    return resolvingSymlinks(path) == standardizedPath(path);
}

// Whether the walk lists `entry`, met `level` levels below a plugin folder: its version folders
// and, inside them, the folders measure() enters. Links and what the walk prunes are left out.
bool willListBelowPlugin(const Entry& entry, int level)
{
    if (entry.type != EntryType::directory)
        return false;
    if (level == 1)
        return true;
    const auto name = entry.path.filename();
    // Level 1 is a version folder, which measure() calls depth 0, so level - 1 is the depth there:
    // a folder met at level 3 has depth 2. The depth limit and the three names must match those in
    // measure(), or workers list folders that the walk won't enter.
    return level - 1 <= maximumVersionDepth && name != ".git" && name != "node_modules" && name != ".venv";
}

// A plugin key's settings, per owner, in the order the files were read.
using PreferenceMap = std::map<std::pair<AgentRuntime, std::string>, std::vector<PluginPreference>>;

// One scan's walk: the budget, the deadline and what it noted. Used once, then dropped.
class Reader {
public:
    // A negative timeout counts as 0, which puts the deadline at the moment of construction, so
    // children() then lists nothing.
    Reader(std::string home, int maximumEntries, double timeoutSeconds, std::stop_token stop)
        : home_(std::move(home))
        , remaining_(maximumEntries)
        , deadline_(Clock::now()
              + std::chrono::duration_cast<Clock::duration>(
                  std::chrono::duration<double>(std::max(timeoutSeconds, 0.0))))
        , stop_(std::move(stop))
    {
    }

    std::expected<PluginInventorySnapshot, CancellationError> scan(
        const std::optional<fs::path>& folder, const std::vector<SkillRecord>& localSkills);

private:
    bool pastDeadline() const { return Clock::now() >= deadline_; }

    std::vector<Entry> children(const std::string& folder);
    std::optional<std::string> read(const std::string& path);
    std::optional<Json> json(const std::string& path);
    bool safeDirectory(const std::string& path) const;
    PluginCacheVersion measure(const std::string& folder, AgentRuntime owner);

    void readRegistry();
    void readSettings(const std::optional<fs::path>& folder);
    std::expected<void, CancellationError> readCache(AgentRuntime owner, const std::vector<SkillRecord>& localSkills);

    std::string home_;
    // Entries the walk may still take. children() lowers it for both owners and nothing resets it
    // between plugins.
    int remaining_;
    Clock::time_point deadline_;
    std::stop_token stop_;
    // May hold repeats, which scan() removes at the end. measure() also compares its size before
    // and after a walk to notice trouble.
    std::vector<std::string> notes_;
    std::vector<std::string> sources_;

    // Listings of the plugin folders the walk will enter, and of what it lists below them, made
    // ahead of it by workers that list many folders each: the walk waits for a listing seldom, and
    // then once for many.
    BoundedDirectoryReader::ListingsAhead ahead_;

    std::vector<std::pair<std::string, std::vector<PluginRegistration>>> registry_;
    // True only if the registry has version 2 and each record in it passed the checks in
    // readRegistry().
    bool verified_ = false;
    PreferenceMap preferences_;
    std::vector<PluginInventoryEntry> entries_;
};

// The walk lists its folders through here, which makes this the one place that spends the budget.
// An empty result can mean an empty folder, a spent budget, a passed deadline or a failed listing;
// the last three add a note.
std::vector<Entry> Reader::children(const std::string& folder)
{
    if (remaining_ <= 0 || pastDeadline()) {
        notes_.emplace_back(scanLimitNote);
        return {};
    }
    const double left = std::chrono::duration<double>(deadline_ - Clock::now()).count();
    // At most 2 s, so that one slow folder doesn't take all the time left, and at least 0.01 s in
    // case the deadline passed since the check above: 10 s left gives 2, 0.5 s gives 0.5.
    const double timeout = std::clamp(left, 0.01, 2.0);
    // Uses the workers' listing when there is one and otherwise lists the folder now; a failure is
    // handled the same way for both.
    auto taken = ahead_.take(folder, timeout);
    auto listing = taken ? std::move(*taken) : BoundedDirectoryReader::typedChildren(folder, timeout);
    if (!listing) {
        notes_.push_back(metadataNote("Could not enumerate ", folder));
        return {};
    }
    std::vector<Entry> entries = std::move(*listing);
    // Sorting comes before the cut so that the entries kept don't depend on the order the file
    // system gives. With 3 left and children a to e, a, b and c stay, remaining_ drops to 0 and
    // the next call returns nothing.
    std::ranges::sort(entries, {}, [](const Entry& entry) -> const std::string& { return entry.path.native(); });
    const auto available = static_cast<std::size_t>(remaining_);
    if (entries.size() > available) {
        entries.resize(available);
        notes_.emplace_back(entryLimitNote);
    }
    remaining_ -= static_cast<int>(entries.size());
    return entries;
}

// Returns the bytes of a regular file that is reached without links and is within the size limit.
// A file that isn't there gives nullopt without a note, because settings, manifests and the
// registry may all be absent; one that exists but fails the checks is noted.
std::optional<std::string> Reader::read(const std::string& path)
{
    struct stat status { };
    const bool found = ::lstat(path.c_str(), &status) == 0;
    // ENOTDIR means that a parent in the path is no folder, so the file is absent in that case
    // too.
    if (!found && (errno == ENOENT || errno == ENOTDIR))
        return std::nullopt;
    const auto refuse = [&]() -> std::optional<std::string> {
        notes_.push_back(metadataNote("Skipped linked, unreadable or oversized metadata: ", path));
        return std::nullopt;
    };
    // The one status serves: the descriptor is checked again below.
    if (!found || !isLinkFree(path) || !S_ISREG(status.st_mode)
        || static_cast<std::size_t>(status.st_size) > maximumMetadataBytes)
        return refuse();
    // The descriptor is checked again: the path may have changed since the status call.
    const auto file = NoFollowFile::open(path);
    if (!file)
        return refuse();
    const auto opened = file->status();
    if (!opened || !S_ISREG(opened->st_mode) || static_cast<std::size_t>(opened->st_size) > maximumMetadataBytes)
        return refuse();
    auto bytes = file->readBounded(maximumMetadataBytes);
    // The size is tested once more on the bytes themselves, since the file may have grown after
    // its status was taken.
    if (!bytes || bytes->size() > maximumMetadataBytes)
        return std::nullopt;
    // Recorded only after the read succeeded, so a refused file isn't reported as a checked
    // source.
    sources_.push_back(path);
    return bytes;
}

std::optional<Json> Reader::json(const std::string& path)
{
    const auto bytes = read(path);
    if (!bytes)
        return std::nullopt;
    auto parsed = StrictJson::parse(*bytes);
    // A top-level array or string is refused as well, because callers look up keys in the result
    // as in an object.
    if (!parsed || !parsed->is_object()) {
        notes_.push_back(metadataNote("Unsupported JSON metadata: ", path));
        return std::nullopt;
    }
    return std::move(*parsed);
}

// Asked before the cache root and the marketplace, plugin and version folders are entered. Below a
// version folder, measure() goes by entry types instead.
bool Reader::safeDirectory(const std::string& path) const
{
    struct stat status { };
    return isLinkFree(path) && ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Walks one version folder with an explicit stack and gathers sizes, skills and components on the
// way. Whatever is skipped, apart from runtime markers, clears `complete`, so the caller can tell
// an exact size from a lower bound.
PluginCacheVersion Reader::measure(const std::string& folder, AgentRuntime owner)
{
    PluginCacheVersion version {.path = folder, .version = lastPathComponent(folder)};
    bool complete = true;
    std::set<std::string> components;
    // children() and read() report trouble through notes, not through their results. If there were
    // 4 notes before the walk and 5 after, something was left out and the size can't be called
    // complete.
    const std::size_t notesBefore = notes_.size();

    std::vector<std::pair<std::string, int>> stack {{folder, 0}};
    while (!stack.empty()) {
        auto [current, depth] = std::move(stack.back());
        stack.pop_back();
        // Goes on instead of breaking, because shallower folders may still wait on the stack when
        // one is too deep. Once the budget or the time is spent, the loop just empties the stack.
        if (depth > maximumVersionDepth || remaining_ < 1 || pastDeadline()) {
            complete = false;
            continue;
        }
        for (const auto& entry : children(current)) {
            const std::string path = entry.path.string();
            const std::string name = entry.path.filename().string();
            EntryType type = entry.type;
            struct stat status { };
            bool haveStatus = false;
            // Regular files need a status for their size, and unknown entries need one to settle
            // what they are. Folders and links keep the listed type, which saves a system call.
            if (type == EntryType::unknown || type == EntryType::regular) {
                if (::lstat(path.c_str(), &status) != 0) {
                    complete = false;
                    continue;
                }
                haveStatus = true;
                type = S_ISLNK(status.st_mode) ? EntryType::symbolicLink
                    : S_ISDIR(status.st_mode)  ? EntryType::directory
                    : S_ISREG(status.st_mode)  ? EntryType::regular
                                               : EntryType::other;
            }
            // Claude's runtime markers are no content: sessions add and remove them as they run.
            if (depth == 0 && (type == EntryType::directory || type == EntryType::regular)
                && isRuntimeMarker(owner, name, type == EntryType::directory))
                continue;
            switch (type) {
            case EntryType::directory:
                // These folders are pruned, so their bytes are missing from the total and the size
                // is no longer exact.
                if (name == ".git" || name == "node_modules" || name == ".venv") {
                    complete = false;
                    break;
                }
                // Upper-cases the first ASCII letter: for "hooks", 'h' - 'a' + 'A' is 'H', and
                // "ooks" follows. The match holds at whatever depth the folder is met, and the set
                // keeps one of each.
                if (name == "agents" || name == "commands" || name == "hooks")
                    components.insert(std::string(1, static_cast<char>(name[0] - 'a' + 'A')) + name.substr(1));
                stack.emplace_back(path, depth + 1);
                break;
            case EntryType::regular:
                version.bytes += haveStatus ? static_cast<std::int64_t>(status.st_size) : 0;
                if (name == "SKILL.md") {
                    // A skill is named after the folder that holds its SKILL.md; one at the top of
                    // version folder 1.2.0 is therefore listed as "1.2.0".
                    version.skillNames.push_back(entry.path.parent_path().filename().string());
                    // If the read is refused, the name stays without a fingerprint. Files with the
                    // same bytes share one fingerprint, so the two collections can differ in size.
                    if (const auto bytes = read(path))
                        version.fingerprints.insert(sha256Hex(*bytes));
                } else if (name == ".mcp.json" || name == "mcp.json") {
                    components.insert("MCP");
                }
                break;
            case EntryType::symbolicLink:
            case EntryType::other:
            case EntryType::unknown:
                // Links are neither followed nor sized, which also keeps the walk inside the
                // version folder and free of loops.
                complete = false;
                break;
            }
        }
    }
    // The stack visits folders in reverse order of pushing, so the names have to be sorted here.
    std::ranges::sort(version.skillNames);
    version.components.assign(components.begin(), components.end());
    version.sizeComplete = complete && notes_.size() == notesBefore;
    struct stat status { };
    if (::lstat(folder.c_str(), &status) == 0)
        version.modified = modificationTime(status);
    return version;
}

// Fills registry_ and decides verified_. Records are judged one by one: a bad one is left out and
// clears verified_, while the good ones around it are still used.
void Reader::readRegistry()
{
    const auto document = json(appendingPathComponent(home_, ".claude/plugins/installed_plugins.json"));
    verified_ = false;
    if (document) {
        const auto version = document->find("version");
        const auto plugins = document->find("plugins");
        // Another version clears verified_, yet the plugins below are still read as far as they
        // have the expected shape.
        verified_ = version != document->end() && version->is_number() && *version == 2 && plugins != document->end()
            && plugins->is_object();
        if (plugins != document->end() && plugins->is_object()) {
            for (const auto& [key, value] : plugins->items()) {
                std::vector<PluginRegistration> registrations;
                // One element that is no object costs the key all its registrations. An empty
                // array passes, yields no registrations and is left out below without clearing
                // verified_.
                if (!value.is_array()
                    || !std::ranges::all_of(value, [](const Json& item) { return item.is_object(); })) {
                    verified_ = false;
                    continue;
                }
                for (const auto& record : value) {
                    const auto text = [&](const char* name) -> std::optional<std::string> {
                        const auto found = record.find(name);
                        if (found == record.end() || !found->is_string())
                            return std::nullopt;
                        return found->get<std::string>();
                    };
                    const auto installPath = text("installPath");
                    const auto scope = text("scope");
                    const auto projectPath = text("projectPath");
                    const bool validScope = scope
                        && (*scope == "user" || *scope == "project" || *scope == "local" || *scope == "managed");
                    // Project and local registrations must name an absolute project folder: scope
                    // "local" with projectPath "app" is refused, while "user" needs no project.
                    const bool needsProject = scope && (*scope == "project" || *scope == "local");
                    if (record.empty() || !installPath || !installPath->starts_with("/") || !validScope
                        || (needsProject && (!projectPath || !projectPath->starts_with("/")))) {
                        verified_ = false;
                        continue;
                    }
                    registrations.push_back(PluginRegistration {
                        .path = standardizedPath(*installPath),
                        .scope = *scope,
                        .project = projectPath,
                    });
                }
                if (!registrations.empty())
                    registry_.emplace_back(key, std::move(registrations));
            }
        }
    }
    // A missing or unreadable registry ends here too, since verified_ was set to false before the
    // document was looked at.
    if (!verified_)
        notes_.emplace_back(registryNote);
}

// Collects the settings files from the home folder inwards to `folder`, so that a key's
// preferences end with the file nearest to `folder`.
void Reader::readSettings(const std::optional<fs::path>& folder)
{
    std::vector<std::string> folders;
    if (folder) {
        std::string current = resolvingSymlinks(standardizedPath(folder->string()));
        // Climbs from `folder` towards home, whose own files are added separately. With home /u/a
        // and folder /u/a/x/y this gives /u/a/x/y and /u/a/x. When the limit is reached, the outer
        // folders are the ones left out.
        while (folders.size() < static_cast<std::size_t>(maximumSettingsFolders) && current != home_ && current != "/"
            && !current.empty()) {
            folders.push_back(current);
            current = parentPath(current);
        }
    }
    for (const AgentRuntime owner : {AgentRuntime::codex, AgentRuntime::claude}) {
        std::vector<std::string> files;
        if (owner == AgentRuntime::codex)
            files.push_back(appendingPathComponent(home_, ".codex/config.toml"));
        else
            files.push_back(appendingPathComponent(home_, ".claude/settings.json"));
        // The list runs from the inside out, so it is read backwards: /u/a/x comes before
        // /u/a/x/y. For Claude, settings.local.json follows the settings.json of the same folder.
        for (auto outer = folders.rbegin(); outer != folders.rend(); ++outer) {
            if (owner == AgentRuntime::codex) {
                files.push_back(appendingPathComponent(*outer, ".codex/config.toml"));
            } else {
                files.push_back(appendingPathComponent(*outer, ".claude/settings.json"));
                files.push_back(appendingPathComponent(*outer, ".claude/settings.local.json"));
            }
        }
        for (const auto& file : files) {
            const auto bytes = read(file);
            if (!bytes)
                continue;
            std::vector<std::pair<std::string, bool>> pairs;
            if (owner == AgentRuntime::claude) {
                const auto parsed = StrictJson::parse(*bytes);
                if (!parsed || !parsed->is_object()) {
                    notes_.push_back(metadataNote("Unsupported JSON metadata: ", file));
                    continue;
                }
                const auto enabled = parsed->find("enabledPlugins");
                if (enabled == parsed->end() || !enabled->is_object())
                    continue;
                for (const auto& [key, value] : enabled->items())
                    if (value.is_boolean())
                        pairs.emplace_back(key, value.get<bool>());
            } else {
                if (!UnicodeText::isValidUTF8(*bytes))
                    continue;
                for (const auto& [key, value] : codexPreferences(*bytes))
                    pairs.emplace_back(key, value);
            }
            // Appends instead of overwriting, so a key set in three files has three preferences in
            // reading order. Nothing here decides which of them takes effect.
            for (auto& [key, value] : pairs)
                preferences_[{owner, key}].push_back(PluginPreference {.path = file, .enabled = value});
        }
    }
}

// Walks marketplace, plugin and version folders of one owner and adds an entry per plugin folder,
// even when it holds no version. The stop token is checked once per plugin, so a request that
// arrives during measure() takes effect at the next plugin.
std::expected<void, CancellationError> Reader::readCache(
    AgentRuntime owner, const std::vector<SkillRecord>& localSkills)
{
    const std::string root = appendingPathComponent(
        home_, owner == AgentRuntime::claude ? ".claude/plugins/cache" : ".codex/plugins/cache");
    // A missing cache counts as success, so an owner that isn't installed doesn't keep the other
    // from being scanned.
    if (!safeDirectory(root)) {
        notes_.push_back(std::string(toString(owner)) + " default cache is absent, linked or inaccessible.");
        return {};
    }
    sources_.push_back(root);
    for (const auto& marketplace : children(root)) {
        const std::string marketplacePath = marketplace.path.string();
        if (!safeDirectory(marketplacePath))
            continue;
        const auto plugins = children(marketplacePath);
        std::vector<fs::path> pluginFolders;
        for (const auto& plugin : plugins)
            if (plugin.type == EntryType::directory)
                pluginFolders.push_back(plugin.path);
        auto handover = ahead_.handOver(std::move(pluginFolders), willListBelowPlugin);
        std::size_t handedOver = 0;
        for (const auto& plugin : plugins) {
            // Counts the same folders, in the same order, as pluginFolders: with folder a, file b
            // and folder c, c is number 1. This must stay ahead of the `continue` below, or the
            // count falls behind after a skipped folder.
            if (plugin.type == EntryType::directory)
                handover.reach(handedOver++);
            const std::string pluginPath = plugin.path.string();
            if (!safeDirectory(pluginPath))
                continue;
            if (stop_.stop_requested())
                return std::unexpected(CancellationError {});

            PluginInventoryEntry entry {
                .owner = owner,
                .marketplace = marketplace.path.filename().string(),
                .name = plugin.path.filename().string(),
            };
            for (const auto& child : children(pluginPath)) {
                const std::string versionPath = child.path.string();
                if (!safeDirectory(versionPath))
                    continue;
                // The first description that isn't empty becomes the summary, and later versions
                // don't replace it. Versions are visited in path order here, since the sort by
                // version comes after the loop.
                for (const char* manifest : {".codex-plugin/plugin.json", ".claude-plugin/plugin.json"}) {
                    if (!entry.summary.empty())
                        break;
                    const auto document = json(appendingPathComponent(versionPath, manifest));
                    if (!document)
                        continue;
                    const auto description = document->find("description");
                    if (description != document->end() && description->is_string())
                        entry.summary = std::string(GraphemeText::leading(
                            description->get_ref<const std::string&>(), maximumSummaryCharacters));
                }
                // Runs after the manifests are read, so a note about a manifest at that point
                // doesn't count against this version's sizeComplete.
                entry.versions.push_back(measure(versionPath, owner));
            }
            // The comparison is reversed to put the highest version first; being stable, the sort
            // leaves versions that compare equal in path order.
            std::ranges::stable_sort(entry.versions, [](const auto& first, const auto& second) {
                return LocalizedOrder::compare(first.version, second.version) > 0;
            });
            if (owner == AgentRuntime::claude) {
                const std::string key = entry.pluginKey();
                for (const auto& [registered, registrations] : registry_)
                    if (registered == key)
                        entry.registrations.insert(
                            entry.registrations.end(), registrations.begin(), registrations.end());
                entry.registryVerified = verified_;
            }
            if (const auto found = preferences_.find({owner, entry.pluginKey()}); found != preferences_.end())
                entry.preferences = found->second;
            // A local skill matches when its fingerprint is found in some cached version, whatever
            // the skill is called. any_of stops at the first such version, so one skill is added
            // once even if several versions contain it.
            for (const auto& skill : localSkills) {
                if (!skill.contentFingerprint || classifySkillOwnership(skill.id) != SkillOwnership::local)
                    continue;
                if (std::ranges::any_of(entry.versions, [&](const PluginCacheVersion& version) {
                        return version.fingerprints.contains(*skill.contentFingerprint);
                    }))
                    entry.localMatches.push_back(skill.id);
            }
            std::ranges::sort(entry.localMatches);
            entries_.push_back(std::move(entry));
        }
    }
    return {};
}

std::vector<std::string> sortedUnique(std::vector<std::string> texts)
{
    // unique removes only neighbouring repeats, so the sort must come first: b, a, b becomes a, b,
    // b and then a, b.
    std::ranges::sort(texts);
    const auto duplicates = std::ranges::unique(texts);
    texts.erase(duplicates.begin(), duplicates.end());
    return texts;
}

std::expected<PluginInventorySnapshot, CancellationError> Reader::scan(
    const std::optional<fs::path>& folder, const std::vector<SkillRecord>& localSkills)
{
    readRegistry();
    readSettings(folder);
    // Claude's cache is walked first and so has first use of the shared budget and time; Codex
    // gets what is left.
    for (const AgentRuntime owner : {AgentRuntime::claude, AgentRuntime::codex})
        if (auto done = readCache(owner, localSkills); !done)
            return std::unexpected(done.error());

    // Adds the plugins that are registered but have no cache folder, so that they still show up,
    // with a fixed summary and no versions.
    for (const auto& [key, registrations] : registry_) {
        const bool cached = std::ranges::any_of(entries_, [&](const PluginInventoryEntry& entry) {
            return entry.owner == AgentRuntime::claude && entry.pluginKey() == key;
        });
        if (cached)
            continue;
        std::vector<std::string> pieces;
        // Splits at the first '@': "tool@market" gives name "tool" and marketplace "market", and
        // "a@b@c" gives "a" and "b@c". Keys such as "tool", "tool@" or "@market" leave fewer than
        // two pieces and are skipped.
        const auto at = key.find('@');
        for (const auto& piece : at == std::string::npos
                ? std::vector<std::string> {key}
                : std::vector<std::string> {key.substr(0, at), key.substr(at + 1)})
            if (!piece.empty())
                pieces.push_back(piece);
        if (pieces.size() != 2)
            continue;
        PluginInventoryEntry entry {
            .owner = AgentRuntime::claude,
            .marketplace = pieces[1],
            .name = pieces[0],
            .summary = std::string(noCacheSummary),
            .registrations = registrations,
            .registryVerified = verified_,
        };
        if (const auto found = preferences_.find({AgentRuntime::claude, key}); found != preferences_.end())
            entry.preferences = found->second;
        entries_.push_back(std::move(entry));
    }
    notes_.emplace_back(coverageNote);

    // Plugins with more cached versions come first, which puts those without a cache last; equal
    // counts are ordered by id.
    std::ranges::stable_sort(entries_, [](const PluginInventoryEntry& first, const PluginInventoryEntry& second) {
        if (first.versions.size() != second.versions.size())
            return first.versions.size() > second.versions.size();
        return LocalizedOrder::compare(first.id(), second.id()) < 0;
    });
    // Moves the members out, which is why a Reader serves a single scan.
    return PluginInventorySnapshot {
        .entries = std::move(entries_),
        .notes = sortedUnique(std::move(notes_)),
        .checkedSources = sortedUnique(std::move(sources_)),
        .generatedAt = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()),
    };
}

// Splits at every line break: LF, CR LF, a lone CR and the Unicode line and paragraph separators.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> result;
    std::size_t start = 0;
    std::size_t index = 0;
    while (index < text.size()) {
        std::size_t breakLength = 0;
        // CR LF is taken as one break of length 2, so "a\r\nb" gives two lines and not a third,
        // empty one between them.
        if (text[index] == '\n' || text[index] == '\r')
            breakLength = text[index] == '\r' && index + 1 < text.size() && text[index + 1] == '\n' ? 2 : 1;
        else if (text.substr(index, 2) == "\xC2\x85")
            breakLength = 2;
        else if (text.substr(index, 3) == "\xE2\x80\xA8" || text.substr(index, 3) == "\xE2\x80\xA9")
            breakLength = 3;
        if (breakLength == 0) {
            ++index;
            continue;
        }
        result.push_back(text.substr(start, index - start));
        index += breakLength;
        start = index;
    }
    // The rest is added even when it is empty, so empty text gives one empty line.
    result.push_back(text.substr(start));
    return result;
}

std::string_view trimmedSpacesAndTabs(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    // Text made of blanks alone ends here, so the second search is sure to find a character.
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

std::expected<PluginInventorySnapshot, CancellationError> scan(const fs::path& home,
    const std::optional<fs::path>& folder, const std::vector<SkillRecord>& localSkills, int maximumEntries,
    double timeoutSeconds, std::stop_token stop)
{
    // Home is resolved before anything is built on it because isLinkFree() compares whole paths:
    // below a home reached through a link, every file would look linked and be refused.
    Reader reader(resolvingSymlinks(standardizedPath(home.string())), maximumEntries, timeoutSeconds, std::move(stop));
    return reader.scan(folder, localSkills);
}

// Name and kind must both fit, so a regular file named .in_use is content. measure() and
// PluginCacheEvidence share this test and therefore leave out the same entries.
bool isRuntimeMarker(AgentRuntime owner, std::string_view name, bool isDirectory)
{
    return owner == AgentRuntime::claude && (isDirectory ? name == ".in_use" : name == ".orphaned_at");
}

// Picks the `enabled` settings of plugin tables out of TOML line by line, without a full parser. A
// key whose setting isn't clear is left out of the result instead of being guessed.
std::map<std::string, bool> codexPreferences(std::string_view text)
{
    // Within a multi-line string a line can look like a header or a setting, which a line scan
    // can't tell apart, so such text yields no preferences at all.
    if (text.find("\"\"\"") != std::string_view::npos || text.find("'''") != std::string_view::npos)
        return {};
    static const auto header = RegularExpression::compile(R"re(^\[plugins\."([A-Za-z0-9_.@-]+)"\]\s*(?:#.*)?$)re");
    std::optional<std::string> current;
    std::map<std::string, bool> values;
    std::set<std::string> headers;
    std::set<std::string> ambiguous;
    for (const std::string_view raw : lines(text)) {
        const std::string_view line = trimmedSpacesAndTabs(raw);
        if (line.starts_with("[")) {
            // A new table ends the one before it even when its header doesn't match, so an
            // `enabled` under another table isn't credited to the plugin above.
            current.reset();
            if (!header)
                continue;
            const auto match = header->firstMatch(line);
            if (match && *match) {
                // The only quoted piece is the key: the class of key characters has no quote.
                const std::string key = (*match)->group(1)->text;
                // insert() reports false for a header seen before; the repeated table makes the
                // key ambiguous even if both give the same value.
                if (!headers.insert(key).second)
                    ambiguous.insert(key);
                current = key;
            }
            continue;
        }
        if (!current || !line.starts_with("enabled"))
            continue;
        const std::string_view beforeComment = line.substr(0, line.find('#'));
        const auto equals = beforeComment.find('=');
        if (equals == std::string_view::npos) {
            ambiguous.insert(*current);
            continue;
        }
        const std::string_view name = trimmedSpacesAndTabs(beforeComment.substr(0, equals));
        const std::string_view value = trimmedSpacesAndTabs(beforeComment.substr(equals + 1));
        // The bare words true and false are the accepted values; `enabled = 1` or a quoted "true"
        // marks the key as ambiguous.
        if (name != "enabled" || (value != "true" && value != "false")) {
            ambiguous.insert(*current);
            continue;
        }
        if (values.contains(*current))
            ambiguous.insert(*current);
        else
            values.emplace(*current, value == "true");
    }
    // Erased at the end because doubt can arise after a value was stored, for instance when a
    // second `enabled` line follows the first.
    for (const auto& key : ambiguous)
        values.erase(key);
    return values;
}

} // namespace ContextCore::PluginInventory

#include "ContextCore/SessionTime/SessionTimeScanner.h"

#include "ContextCore/SessionTime/ClaudePromptHistoryReader.h"
#include "ContextCore/SessionTime/ClaudeSessionTimeReader.h"
#include "ContextCore/SessionTime/CodexSessionTimeReader.h"
#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/Support/StrictJson.h"
#include "ContextCore/Support/SupportFolder.h"

#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include <sys/stat.h>

namespace ContextCore {

namespace {

namespace fs = std::filesystem;
using Directory = BoundedDirectoryReader::EntryType;

enum class FileKind { claudeMain, claudeSubagent, codex };

struct SessionFile {
    fs::path path;
    FileKind kind = FileKind::claudeMain;
};

SessionTimeAgent agentOf(FileKind kind)
{
    return kind == FileKind::codex ? SessionTimeAgent::codex : SessionTimeAgent::claude;
}

// What the entry is, never following a link at it; a type the listing did not give is looked up,
// and one that cannot be is neither a folder nor a file.
Directory typeOf(const BoundedDirectoryReader::Entry& entry)
{
    if (entry.type != Directory::unknown) {
        return entry.type;
    }
    struct stat status { };
    if (::lstat(entry.path.c_str(), &status) != 0) {
        return Directory::other;
    }
    if (S_ISLNK(status.st_mode)) {
        return Directory::symbolicLink;
    }
    if (S_ISDIR(status.st_mode)) {
        return Directory::directory;
    }
    return S_ISREG(status.st_mode) ? Directory::regular : Directory::other;
}

Directory typeAt(const fs::path& path)
{
    return typeOf({path, Directory::unknown});
}

bool isTranscript(const BoundedDirectoryReader::Entry& entry, Directory type)
{
    return type == Directory::regular && entry.path.extension() == ".jsonl";
}

// A listing that fails or times out contributes nothing.
std::vector<BoundedDirectoryReader::Entry> list(const fs::path& folder)
{
    auto listing = BoundedDirectoryReader::typedChildren(folder, SessionTimeScanner::listingTimeoutSeconds);
    return listing ? std::move(*listing) : std::vector<BoundedDirectoryReader::Entry> {};
}

void discoverClaude(const fs::path& home, std::stop_token stop, std::vector<SessionFile>& files)
{
    const auto projects = home / ".claude" / "projects";
    if (typeAt(projects) != Directory::directory) {
        return;
    }
    for (const auto& project : list(projects)) {
        if (stop.stop_requested()) {
            return;
        }
        if (typeOf(project) != Directory::directory) {
            continue;
        }
        for (const auto& entry : list(project.path)) {
            if (stop.stop_requested()) {
                return;
            }
            const auto type = typeOf(entry);
            if (isTranscript(entry, type)) {
                files.push_back({entry.path, FileKind::claudeMain});
            } else if (type == Directory::directory) {
                const auto subagents = entry.path / "subagents";
                if (typeAt(subagents) != Directory::directory) {
                    continue;
                }
                for (const auto& subagent : list(subagents)) {
                    if (isTranscript(subagent, typeOf(subagent))) {
                        files.push_back({subagent.path, FileKind::claudeSubagent});
                    }
                }
            }
        }
    }
}

void walkCodex(const fs::path& folder, std::stop_token stop, std::vector<SessionFile>& files)
{
    for (const auto& entry : list(folder)) {
        if (stop.stop_requested()) {
            return;
        }
        const auto type = typeOf(entry);
        if (type == Directory::directory) {
            walkCodex(entry.path, stop, files);
        } else if (isTranscript(entry, type)) {
            files.push_back({entry.path, FileKind::codex});
        }
    }
}

void discoverCodex(const fs::path& home, std::stop_token stop, std::vector<SessionFile>& files)
{
    const auto sessions = home / ".codex" / "sessions";
    if (typeAt(sessions) == Directory::directory) {
        walkCodex(sessions, stop, files);
    }
}

struct CacheEntry {
    std::int64_t size = 0;
    double modified = 0;
    std::int64_t skipped = 0;
    std::optional<SessionTimeline> timeline;
    std::optional<std::string> scriptedSession;
};

using Cache = std::unordered_map<std::string, CacheEntry>;

std::expected<CacheEntry, JsonDecodingError> decodeEntry(const StrictJson& json)
{
    CacheEntry entry;
    auto size = json["size"].int64();
    auto modified = json["modified"].number();
    auto skipped = json["skipped"].int64();
    auto scripted = json["scriptedSession"].optionalString();
    if (!size || !modified || !skipped || !scripted) {
        return std::unexpected(!size ? size.error()
                : !modified          ? modified.error()
                : !skipped           ? skipped.error()
                                     : scripted.error());
    }
    entry.size = *size;
    entry.modified = *modified;
    entry.skipped = *skipped;
    entry.scriptedSession = std::move(*scripted);
    const auto timeline = json["timeline"];
    if (timeline.isPresent() && !timeline.value()->is_null()) {
        auto decoded = decodeSessionTimeline(timeline);
        if (!decoded) {
            return std::unexpected(decoded.error());
        }
        entry.timeline = std::move(*decoded);
    }
    return entry;
}

// Any fault (missing, a link, too large, not the format, another version) gives an empty cache.
Cache loadCache(const fs::path& url)
{
    const auto file = NoFollowFile::open(url);
    if (!file) {
        return {};
    }
    const auto status = file->status();
    if (!status || !S_ISREG(status->st_mode)) {
        return {};
    }
    // Sized by the status, not the cap: a buffer of the cap would cost a gigabyte per scan. A file
    // that grows while it is read is judged unreadable this time.
    if (status->st_size < 0 || static_cast<std::uint64_t>(status->st_size) > SessionTimeScanner::maximumCacheBytes) {
        return {};
    }
    const auto expected = static_cast<std::size_t>(status->st_size);
    const auto text = file->readBounded(expected);
    if (!text || text->size() > expected) {
        return {};
    }
    const auto document = StrictJson::parse(*text);
    if (!document) {
        return {};
    }
    const StrictJson root(*document);
    const auto version = root["version"].int64();
    const auto members = root["entries"].members();
    if (!version || *version != SessionTimeScanner::cacheVersion || !members) {
        return {};
    }
    Cache cache;
    for (const auto& [key, value] : *members) {
        auto entry = decodeEntry(value);
        if (!entry) {
            return {};
        }
        cache.insert_or_assign(key, std::move(*entry));
    }
    return cache;
}

// Each entry is dumped on its own so one that cannot be written (a path that is not UTF-8, a
// number that is not finite) is left out instead of losing the whole cache.
std::string encodeCache(const std::vector<std::pair<std::string, const CacheEntry*>>& entries)
{
    std::string text = "{\"version\":" + std::to_string(SessionTimeScanner::cacheVersion) + ",\"entries\":{";
    bool first = true;
    for (const auto& [key, entry] : entries) {
        const auto keyJson = StrictJson::encodeText(key);
        if (!keyJson) {
            continue;
        }
        StrictJson::Json value = StrictJson::Json::object();
        value["size"] = entry->size;
        value["modified"] = entry->modified;
        value["skipped"] = entry->skipped;
        if (entry->timeline) {
            value["timeline"] = toJson(*entry->timeline);
        }
        if (entry->scriptedSession) {
            value["scriptedSession"] = *entry->scriptedSession;
        }
        const auto keyText = StrictJson::dump(*keyJson);
        const auto valueText = StrictJson::dump(value);
        if (!keyText || !valueText) {
            continue;
        }
        if (!first) {
            text += ',';
        }
        first = false;
        text += *keyText;
        text += ':';
        text += *valueText;
    }
    text += "}}";
    return text;
}

void saveCache(const fs::path& url, const std::string& text)
{
    // The cache holds paths, folders and session ids: private folder, private file.
    if (!makePrivateFolder(url.parent_path())) {
        return;
    }
    (void)writeFileAtomically(url, text, 0600);
}

struct Metadata {
    std::int64_t size = 0;
    double modified = 0;
};

std::optional<Metadata> metadata(const fs::path& path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return Metadata {static_cast<std::int64_t>(status.st_size),
        static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9};
}

struct Counters {
    std::int64_t files = 0;
    std::int64_t cached = 0;
    std::int64_t skippedFiles = 0;
    std::int64_t skippedRecords = 0;
    bool overLimit = false;
};

std::chrono::steady_clock::time_point deadlineAfter(std::chrono::steady_clock::time_point start, double seconds)
{
    if (!(seconds > 0)) {
        return start;
    }
    if (seconds > 1e9) {
        return std::chrono::steady_clock::time_point::max();
    }
    return start
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

SessionTimeScanner::SessionTimeScanner(fs::path home, std::optional<fs::path> cacheDirectory, Limits limits)
    : home_(std::move(home))
    , cacheURL_((cacheDirectory ? *cacheDirectory : supportFolder(home_)) / cacheFileName)
    , limits_(limits)
{
}

SessionTimeSnapshot SessionTimeScanner::scan(const Progress& progress, std::stop_token stop) const
{
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = deadlineAfter(start, limits_.maximumSeconds);

    const auto oldEntries = loadCache(cacheURL_);

    std::vector<SessionFile> files;
    discoverClaude(home_, stop, files);
    discoverCodex(home_, stop, files);

    std::array<Counters, 2> counters {};
    const auto countersOf
        = [&](FileKind kind) -> Counters& { return counters[agentOf(kind) == SessionTimeAgent::claude ? 0 : 1]; };
    const auto total = static_cast<std::int64_t>(files.size());
    const auto considered = static_cast<std::size_t>(std::clamp<std::int64_t>(limits_.maximumFiles, 0, total));

    SessionTimeSnapshot snapshot;
    std::set<std::string> scripted;
    // Keys in the order the files were met; the entries live in newEntries.
    std::map<std::string, CacheEntry> newEntries;
    std::vector<std::pair<std::string, const CacheEntry*>> entryOrder;
    const auto keep = [&](const std::string& key, CacheEntry entry) {
        auto [place, inserted] = newEntries.insert_or_assign(key, std::move(entry));
        if (inserted) {
            entryOrder.emplace_back(key, &place->second);
        }
    };

    const SessionTimeReadLimits readLimits {limits_.maximumLineBytes, deadline, stop};
    for (std::size_t position = 0; position < considered; ++position) {
        const auto& file = files[position];
        auto& counter = countersOf(file.kind);
        counter.files += 1;
        const auto report = [&] {
            if (progress) {
                progress(static_cast<std::int64_t>(position) + 1, total);
            }
        };

        const auto meta = metadata(file.path);
        if (!meta) {
            counter.skippedFiles += 1;
            report();
            continue;
        }
        const auto key = file.path.string();
        if (const auto old = oldEntries.find(key);
            old != oldEntries.end() && old->second.size == meta->size && old->second.modified == meta->modified) {
            counter.cached += 1;
            counter.skippedRecords += old->second.skipped;
            if (old->second.timeline) {
                snapshot.timelines.push_back(*old->second.timeline);
            }
            if (old->second.scriptedSession) {
                scripted.insert(*old->second.scriptedSession);
            }
            keep(key, old->second);
            report();
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline || stop.stop_requested()) {
            counter.skippedFiles += 1;
            counter.overLimit = true;
            report();
            continue;
        }

        std::expected<SessionTimeReadResult, SessionTimeReadError> result;
        std::optional<std::string> scriptedSession;
        if (file.kind == FileKind::codex) {
            result = CodexSessionTimeReader {file.path, readLimits}.read();
        } else {
            ClaudeSessionTimeReader reader {file.path, file.kind == FileKind::claudeSubagent, readLimits, std::nullopt};
            result = reader.read();
            scriptedSession = reader.scriptedSession;
        }
        if (!result) {
            counter.skippedFiles += 1;
            if (result.error().kind == SessionTimeReadError::Kind::deadline) {
                counter.overLimit = true;
            }
            report();
            continue;
        }
        if (scriptedSession) {
            scripted.insert(*scriptedSession);
        }
        counter.skippedRecords += result->skipped;
        if (result->timeline) {
            snapshot.timelines.push_back(*result->timeline);
        }
        keep(key,
            CacheEntry {meta->size, meta->modified, result->skipped, std::move(result->timeline), scriptedSession});
        report();
    }
    for (std::size_t position = considered; position < files.size(); ++position) {
        auto& counter = countersOf(files[position].kind);
        counter.files += 1;
        counter.skippedFiles += 1;
        counter.overLimit = true;
    }

    saveCache(cacheURL_, encodeCache(entryOrder));

    std::vector<SessionTimeHistoryPrompt> history;
    const SessionTimeReadLimits historyLimits {
        limits_.maximumLineBytes, deadlineAfter(std::chrono::steady_clock::now(), historySeconds), stop};
    if (auto read = ClaudePromptHistoryReader::read(home_ / ".claude" / "history.jsonl", historyLimits)) {
        history = std::move(*read);
    }
    std::set<std::string> interactive;
    for (const auto& timeline : snapshot.timelines) {
        if (timeline.agent == SessionTimeAgent::claude && !timeline.isSubagent) {
            interactive.insert(timeline.id);
        }
    }
    snapshot.history = interactiveHistory(history, scripted, interactive);

    for (const auto agent : {SessionTimeAgent::claude, SessionTimeAgent::codex}) {
        const auto& counter = counters[agent == SessionTimeAgent::claude ? 0 : 1];
        snapshot.coverage.push_back(SessionTimeCoverage::make(
            agent, counter.files, counter.cached, counter.skippedFiles, counter.skippedRecords, counter.overLimit));
    }
    snapshot.generatedAt = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    return snapshot;
}

std::vector<SessionTimeHistoryPrompt> SessionTimeScanner::interactiveHistory(
    const std::vector<SessionTimeHistoryPrompt>& prompts, const std::set<std::string>& scripted,
    const std::set<std::string>& interactive)
{
    std::unordered_map<std::string, std::int64_t> counts;
    for (const auto& prompt : prompts) {
        counts[prompt.session] += 1;
    }
    std::vector<SessionTimeHistoryPrompt> kept;
    for (const auto& prompt : prompts) {
        if (!scripted.contains(prompt.session)
            && (interactive.contains(prompt.session) || counts[prompt.session] > 1)) {
            kept.push_back(prompt);
        }
    }
    return kept;
}

} // namespace ContextCore

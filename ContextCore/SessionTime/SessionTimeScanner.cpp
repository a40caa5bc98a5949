#include "ContextCore/SessionTime/SessionTimeScanner.h"

#include "ContextCore/SessionTime/ClaudePromptHistoryReader.h"
#include "ContextCore/SessionTime/ClaudeSessionTimeReader.h"
#include "ContextCore/SessionTime/CodexSessionTimeReader.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/Support/SharedWork.h"
#include "ContextCore/Support/SupportFolder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include <sys/stat.h>

namespace ContextCore {

namespace {

namespace fs = std::filesystem;
using Directory = BoundedDirectoryReader::EntryType;

enum class FileKind { claudeMain, claudeSubagent, codex };

struct Metadata {
    std::int64_t size = 0;
    double modified = 0;
};

struct SessionFile {
    std::string path; // a string, not a path: most rescans never open the file
    FileKind kind = FileKind::claudeMain;
    std::optional<Metadata> metadata; // as the listing found it; looked up again when it gave none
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
    return typeOf({path, Directory::unknown, std::nullopt});
}

// A regular file whose name has the extension ".jsonl" (a name that is only ".jsonl" has none).
bool isTranscript(const BoundedDirectoryReader::Entry& entry, Directory type)
{
    if (type != Directory::regular) {
        return false;
    }
    const std::string_view path = entry.path.native();
    const std::string_view name = path.substr(path.rfind('/') + 1);
    return name.size() > std::string_view(".jsonl").size() && name.ends_with(".jsonl");
}

// Claude Code 2.0 wrote a subagent's transcript beside its session's, as agent-<id>.jsonl.
bool isBesideAgent(const BoundedDirectoryReader::Entry& entry)
{
    const std::string_view path = entry.path.native();
    return path.substr(path.rfind('/') + 1).starts_with("agent-");
}

Metadata metadataOf(const struct stat& status)
{
    return {static_cast<std::int64_t>(status.st_size),
        static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9};
}

std::optional<Metadata> metadataOf(const BoundedDirectoryReader::Entry& entry)
{
    if (!entry.status) {
        return std::nullopt;
    }
    return Metadata {entry.status->size,
        static_cast<double>(entry.status->modifiedSeconds)
            + static_cast<double>(entry.status->modifiedNanoseconds) / 1e9};
}

std::optional<Metadata> metadataAt(const std::string& path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return metadataOf(status);
}

SessionFile sessionFile(const BoundedDirectoryReader::Entry& entry, FileKind kind)
{
    return {entry.path.native(), kind, metadataOf(entry)};
}

// A listing that fails or times out contributes nothing. Each entry comes with its status, taken
// relative to the open folder while it is listed: every file's size and age are needed, and a
// lookup of each whole path would cost more than the listings.
std::vector<BoundedDirectoryReader::Entry> orNothing(BoundedDirectoryReader::TypedListing listing)
{
    return listing ? std::move(*listing) : std::vector<BoundedDirectoryReader::Entry> {};
}

std::vector<BoundedDirectoryReader::Entry> list(const fs::path& folder)
{
    return orNothing(BoundedDirectoryReader::typedChildren(
        folder, SessionTimeScanner::listingTimeoutSeconds, BoundedDirectoryReader::statusReader));
}

// Lists folders one after another in a known order while the next few are listed ahead on the
// shared pool's free permits: the walk waits for listings, one at a time, far longer than it works.
class ListingsInOrder {
public:
    explicit ListingsInOrder(std::vector<fs::path> folders)
        : folders_(std::move(folders))
    {
        startAhead();
    }

    // The next folder's listing; call once per folder, in order.
    std::vector<BoundedDirectoryReader::Entry> next()
    {
        std::optional<BoundedDirectoryReader::PendingListing> pending;
        if (!ahead_.empty()) {
            pending = std::move(ahead_.front());
            ahead_.pop_front();
        } else {
            ++started_;
        }
        const fs::path& folder = folders_[taken_++];
        startAhead();
        return pending ? orNothing(pending->take(SessionTimeScanner::listingTimeoutSeconds)) : list(folder);
    }

private:
    static constexpr std::size_t maximumAhead = 8;

    void startAhead()
    {
        while (started_ < folders_.size() && ahead_.size() < maximumAhead) {
            auto pending = BoundedDirectoryReader::tryStart(folders_[started_], BoundedDirectoryReader::statusReader);
            if (!pending) {
                return;
            }
            ahead_.push_back(std::move(*pending));
            ++started_;
        }
    }

    std::vector<fs::path> folders_;
    std::size_t taken_ = 0;
    std::size_t started_ = 0; // folders_[taken_, started_) are listing in ahead_
    std::deque<BoundedDirectoryReader::PendingListing> ahead_;
};

// Each entry's type, found once: the folders listed ahead must be exactly the ones the walk enters.
std::vector<Directory> typesOf(const std::vector<BoundedDirectoryReader::Entry>& entries)
{
    std::vector<Directory> types;
    types.reserve(entries.size());
    for (const auto& entry : entries) {
        types.push_back(typeOf(entry));
    }
    return types;
}

std::vector<fs::path> foldersIn(
    const std::vector<BoundedDirectoryReader::Entry>& entries, const std::vector<Directory>& types)
{
    std::vector<fs::path> folders;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (types[index] == Directory::directory) {
            folders.push_back(entries[index].path);
        }
    }
    return folders;
}

void discoverClaude(const fs::path& home, std::stop_token stop, std::vector<SessionFile>& files)
{
    const auto projects = home / ".claude" / "projects";
    if (typeAt(projects) != Directory::directory) {
        return;
    }
    const auto projectEntries = list(projects);
    const auto projectTypes = typesOf(projectEntries);
    ListingsInOrder listings(foldersIn(projectEntries, projectTypes));
    for (std::size_t index = 0; index < projectEntries.size(); ++index) {
        if (stop.stop_requested()) {
            return;
        }
        if (projectTypes[index] != Directory::directory) {
            continue;
        }
        for (const auto& entry : listings.next()) {
            if (stop.stop_requested()) {
                return;
            }
            const auto type = typeOf(entry);
            if (isTranscript(entry, type)) {
                files.push_back(
                    sessionFile(entry, isBesideAgent(entry) ? FileKind::claudeSubagent : FileKind::claudeMain));
            } else if (type == Directory::directory) {
                const auto subagents = entry.path / "subagents";
                if (typeAt(subagents) != Directory::directory) {
                    continue;
                }
                for (const auto& subagent : list(subagents)) {
                    if (isTranscript(subagent, typeOf(subagent))) {
                        files.push_back(sessionFile(subagent, FileKind::claudeSubagent));
                    }
                }
            }
        }
    }
}

void walkCodex(
    const std::vector<BoundedDirectoryReader::Entry>& entries, std::stop_token stop, std::vector<SessionFile>& files)
{
    const auto types = typesOf(entries);
    ListingsInOrder listings(foldersIn(entries, types));
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (stop.stop_requested()) {
            return;
        }
        if (types[index] == Directory::directory) {
            walkCodex(listings.next(), stop, files);
        } else if (isTranscript(entries[index], types[index])) {
            files.push_back(sessionFile(entries[index], FileKind::codex));
        }
    }
}

void discoverCodex(const fs::path& home, std::stop_token stop, std::vector<SessionFile>& files)
{
    const auto sessions = home / ".codex" / "sessions";
    if (typeAt(sessions) == Directory::directory) {
        walkCodex(list(sessions), stop, files);
    }
}

struct Counters {
    std::int64_t files = 0;
    std::int64_t cached = 0;
    std::int64_t skippedFiles = 0;
    std::int64_t skippedRecords = 0;
    std::int64_t leftOut = 0;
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

// What became of one considered file. A file to be read starts with its metadata in `entry`.
struct Outcome {
    enum class Kind { unreadable, overLimit, cached, read };
    Kind kind = Kind::unreadable;
    std::string key;
    SessionTimeCacheEntry entry;
};

void readOne(const SessionFile& file, const SessionTimeReadLimits& limits, Outcome& outcome)
{
    if (std::chrono::steady_clock::now() >= limits.deadline || limits.stopToken.stop_requested()) {
        outcome.kind = Outcome::Kind::overLimit;
        return;
    }
    std::expected<SessionTimeReadResult, SessionTimeReadError> result;
    std::optional<std::string> scriptedSession;
    if (file.kind == FileKind::codex) {
        result = CodexSessionTimeReader {fs::path(file.path), limits}.read();
    } else {
        ClaudeSessionTimeReader reader {
            fs::path(file.path), file.kind == FileKind::claudeSubagent, limits, std::nullopt};
        result = reader.read();
        scriptedSession = reader.scriptedSession;
    }
    if (!result) {
        outcome.kind = result.error().kind == SessionTimeReadError::Kind::deadline ? Outcome::Kind::overLimit
                                                                                   : Outcome::Kind::unreadable;
        return;
    }
    outcome.kind = Outcome::Kind::read;
    outcome.entry.skipped = result->skipped;
    outcome.entry.timeline = std::move(result->timeline);
    // Held until the scan ends at their size, not at what the reader grew them to: the timelines of
    // a large home are most of the scan's memory.
    if (auto& timeline = outcome.entry.timeline) {
        timeline->intervals.shrink_to_fit();
        timeline->prompts.shrink_to_fit();
        timeline->signals.shrink_to_fit();
    }
    outcome.entry.scriptedSession = std::move(scriptedSession);
}

std::size_t readerCount()
{
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, SessionTimeScanner::readers);
}

// Calls body(0) … body(count - 1), on up to readerCount() threads, this one included.
void forEachOnReaders(std::size_t count, const std::function<void(std::size_t)>& body)
{
    std::atomic<std::size_t> next {0};
    const auto work = [&] {
        for (auto index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
            body(index);
        }
    };
    runSharedWork(std::min<std::size_t>(readerCount(), count), work);
}

// Reads the files at `toRead` on up to readerCount() threads, this one included, and
// reports every considered file on this thread, in order, as soon as it and all before it are done.
// `afterRead(position)` runs on the reading thread once a file is read; `whenReported(position)`
// on this thread as each considered file is reported, in order. Either may be empty.
void readAll(const std::vector<SessionFile>& files, const std::vector<std::size_t>& toRead,
    std::vector<Outcome>& outcomes, const SessionTimeReadLimits& limits, const SessionTimeScanner::Progress& progress,
    std::int64_t total, const std::function<void(std::size_t)>& afterRead,
    const std::function<void(std::size_t)>& whenReported)
{
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<char> done(outcomes.size(), 1);
    for (const auto position : toRead) {
        done[position] = 0;
    }
    std::atomic<std::size_t> next {0};
    // Takes files until none is left.
    const auto work = [&] {
        for (auto index = next.fetch_add(1); index < toRead.size(); index = next.fetch_add(1)) {
            const auto position = toRead[index];
            readOne(files[position], limits, outcomes[position]);
            if (afterRead) {
                afterRead(position);
            }
            {
                const std::scoped_lock lock(mutex);
                done[position] = 1;
            }
            finished.notify_all();
        }
    };

    std::vector<std::jthread> helpers;
    const auto wanted = std::min<std::size_t>(readerCount(), toRead.size());
    for (std::size_t count = 1; count < wanted; ++count) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer threads, same result
        }
    }

    std::size_t reported = 0;
    const auto report = [&](bool wait) {
        while (reported < outcomes.size()) {
            {
                std::unique_lock lock(mutex);
                if (wait) {
                    finished.wait(lock, [&] { return done[reported] != 0; });
                } else if (done[reported] == 0) {
                    return;
                }
            }
            if (whenReported) {
                whenReported(reported);
            }
            ++reported;
            if (progress) {
                progress(static_cast<std::int64_t>(reported), total);
            }
        }
    };
    // This thread reads too, one file at a time, reporting between files.
    report(false);
    for (auto index = next.fetch_add(1); index < toRead.size(); index = next.fetch_add(1)) {
        const auto position = toRead[index];
        readOne(files[position], limits, outcomes[position]);
        if (afterRead) {
            afterRead(position);
        }
        {
            const std::scoped_lock lock(mutex);
            done[position] = 1;
        }
        report(false);
    }
    report(true);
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

    // The cache is decoded while the folders are listed: on a rescan the two take about as long.
    std::optional<SessionTimeCache::Entries> loaded;
    std::vector<SessionFile> files;
    {
        std::jthread loader;
        try {
            loader = std::jthread([&] { loaded = SessionTimeCache::load(cacheURL_); });
        } catch (const std::system_error&) {
            loaded = SessionTimeCache::load(cacheURL_);
        }
        discoverClaude(home_, stop, files);
        discoverCodex(home_, stop, files);
    }
    const bool cacheRead = loaded.has_value();
    SessionTimeCache::Entries oldEntries = cacheRead ? std::move(*loaded) : SessionTimeCache::Entries {};
    loaded.reset();
    const std::size_t oldCount = oldEntries.size();

    const auto total = static_cast<std::int64_t>(files.size());
    const auto considered = static_cast<std::size_t>(std::clamp<std::int64_t>(limits_.maximumFiles, 0, total));

    // Unchanged files are answered from the cache here; the rest are read below.
    std::vector<Outcome> outcomes(considered);
    std::vector<std::size_t> toRead;
    for (std::size_t position = 0; position < considered; ++position) {
        auto& outcome = outcomes[position];
        const auto meta = files[position].metadata ? files[position].metadata : metadataAt(files[position].path);
        if (!meta) {
            outcome.kind = Outcome::Kind::unreadable;
            continue;
        }
        outcome.key = files[position].path;
        if (auto old = oldEntries.find(outcome.key);
            old != oldEntries.end() && old->second.size == meta->size && old->second.modified == meta->modified) {
            outcome.kind = Outcome::Kind::cached;
            outcome.entry = std::move(old->second);
            continue;
        }
        outcome.entry.size = meta->size;
        outcome.entry.modified = meta->modified;
        toRead.push_back(position);
    }
    oldEntries.clear();

    const SessionTimeReadLimits readLimits {limits_.maximumLineBytes, deadline, stop};
    // Without a cache to reuse, every file is read and the cache written anew. Its members are then
    // made on the reading threads as each file is read, and written in file order while the rest
    // are still read: on a large home that is over a hundred megabytes the scan need not wait for.
    bool savedAhead = false;
    bool producing = false;
    if (!cacheRead) {
        std::vector<std::optional<std::string>> members(considered);
        savedAhead = SessionTimeCache::save(cacheURL_, [&](const SessionTimeCache::MemberWriter& add) {
            producing = true;
            bool writing = true;
            readAll(
                files, toRead, outcomes, readLimits, progress, total,
                [&](std::size_t position) {
                    const auto& outcome = outcomes[position];
                    if (outcome.kind == Outcome::Kind::read) {
                        members[position] = SessionTimeCache::encodeMember(outcome.key, outcome.entry);
                    }
                },
                [&](std::size_t position) {
                    writing = writing && add(members[position]);
                    members[position].reset();
                });
            return writing;
        });
    }
    if (!producing) {
        readAll(files, toRead, outcomes, readLimits, progress, total, {}, {});
    }

    std::array<Counters, 2> counters {};
    const auto countersOf
        = [&](FileKind kind) -> Counters& { return counters[agentOf(kind) == SessionTimeAgent::claude ? 0 : 1]; };
    std::set<std::string> scripted;
    // Entries in the order the files were met; the cache is rewritten only when one changed.
    std::vector<std::pair<std::string, const SessionTimeCacheEntry*>> entries;
    entries.reserve(considered);
    bool changed = !cacheRead;
    std::size_t reused = 0;
    for (std::size_t position = 0; position < considered; ++position) {
        auto& outcome = outcomes[position];
        auto& counter = countersOf(files[position].kind);
        counter.files += 1;
        switch (outcome.kind) {
        case Outcome::Kind::unreadable:
            counter.skippedFiles += 1;
            continue;
        case Outcome::Kind::overLimit:
            counter.skippedFiles += 1;
            counter.overLimit = true;
            continue;
        case Outcome::Kind::cached:
            counter.cached += 1;
            reused += 1;
            break;
        case Outcome::Kind::read:
            changed = true;
            break;
        }
        counter.skippedRecords += outcome.entry.skipped;
        if (!outcome.entry.timeline) {
            counter.leftOut += 1;
        }
        if (outcome.entry.scriptedSession) {
            scripted.insert(*outcome.entry.scriptedSession);
        }
        entries.emplace_back(std::move(outcome.key), &outcome.entry);
    }
    for (std::size_t position = considered; position < files.size(); ++position) {
        auto& counter = countersOf(files[position].kind);
        counter.files += 1;
        counter.skippedFiles += 1;
        counter.overLimit = true;
    }

    // An entry dropped (its file gone, unreadable or beyond the limit) changes the cache too.
    if (!savedAhead && (changed || reused != oldCount)) {
        // A large home's cache is over a hundred megabytes of text: its members are written on
        // the reading threads too.
        std::vector<std::optional<std::string>> members(entries.size());
        forEachOnReaders(entries.size(), [&](std::size_t index) {
            members[index] = SessionTimeCache::encodeMember(entries[index].first, *entries[index].second);
        });
        (void)SessionTimeCache::save(cacheURL_, members);
    }

    SessionTimeSnapshot snapshot;
    entries.clear();
    for (auto& outcome : outcomes) {
        const bool kept = outcome.kind == Outcome::Kind::cached || outcome.kind == Outcome::Kind::read;
        if (kept && outcome.entry.timeline) {
            snapshot.timelines.push_back(std::move(*outcome.entry.timeline));
        }
    }
    outcomes.clear();

    std::vector<SessionTimeHistoryPrompt> history;
    const SessionTimeReadLimits historyLimits {
        limits_.maximumLineBytes, deadlineAfter(std::chrono::steady_clock::now(), historySeconds), stop};
    if (auto read = ClaudePromptHistoryReader::read(home_ / ".claude" / "history.jsonl", historyLimits)) {
        history = std::move(*read);
    }
    // Only a history has a use for the sessions' ids.
    std::set<std::string> interactive;
    for (const auto& timeline : snapshot.timelines) {
        if (!history.empty() && timeline.agent == SessionTimeAgent::claude && !timeline.isSubagent) {
            interactive.insert(timeline.id);
        }
    }
    snapshot.history = interactiveHistory(history, scripted, interactive);

    for (const auto agent : {SessionTimeAgent::claude, SessionTimeAgent::codex}) {
        const auto& counter = counters[agent == SessionTimeAgent::claude ? 0 : 1];
        snapshot.coverage.push_back(SessionTimeCoverage::make(agent, counter.files, counter.cached,
            counter.skippedFiles, counter.skippedRecords, counter.leftOut, counter.overLimit));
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

#pragma once

#include "ContextCore/SessionTime/SessionTimeCache.h"
#include "ContextCore/SessionTime/SessionTimeSnapshot.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace ContextCore {

struct SessionTimeScanLimits {
    double maximumSeconds = 600; // wall-clock budget for reading, from the start of scan
    std::int64_t maximumLineBytes = 64'000'000;
    std::int64_t maximumFiles = 60'000; // discovered files beyond this are counted as skipped

    friend bool operator==(const SessionTimeScanLimits&, const SessionTimeScanLimits&) = default;
};

// Turns every local Claude Code transcript and Codex rollout log under a home folder into one
// snapshot. Unchanged files are answered from a per-file cache (session-time-cache.json); the rest
// are read within a file limit, a line limit and a deadline. It never fails: whatever it cannot
// read becomes a count and a note in the coverage rows. Synchronous and blocking: run it off the
// main thread.
class SessionTimeScanner {
public:
    using Limits = SessionTimeScanLimits;

    // (files done, files discovered); called on the scanning thread for each considered file, in order.
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

    static constexpr std::int64_t cacheVersion = SessionTimeCache::version;
    static constexpr std::string_view cacheFileName = "session-time-cache.json";
    // A cache file larger than this counts as unreadable.
    static constexpr std::size_t maximumCacheBytes = SessionTimeCache::maximumBytes;
    // How many files are read at once at most, the scanning thread included, and never more than
    // the machine has processors. Files are independent, and a large home's logs are read several
    // times faster than by one thread.
    static constexpr std::size_t readers = 8;
    // How long one folder listing of the discovery may take; a dead mount then contributes nothing.
    static constexpr double listingTimeoutSeconds = 10;
    // The prompt history read has a deadline of its own.
    static constexpr double historySeconds = 60;

    // No cache folder: the support folder of `home`. Touches no file.
    explicit SessionTimeScanner(std::filesystem::path home,
        std::optional<std::filesystem::path> cacheDirectory = std::nullopt, Limits limits = {});

    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& cacheURL() const { return cacheURL_; }
    const Limits& limits() const { return limits_; }

    // A stop request does not abort the scan: unread files count as skipped over the limit, the
    // history reads as empty, and a complete snapshot is still returned. The cache is rewritten only
    // when an entry changed: a file read anew, or one gone, unreadable or beyond the file limit.
    SessionTimeSnapshot scan(const Progress& progress = {}, std::stop_token stop = {}) const;

    // The prompts of interactive sessions, in their order: a prompt is kept when its session was not
    // judged scripted and either has an interactive timeline or occurs more than once in the history.
    static std::vector<SessionTimeHistoryPrompt> interactiveHistory(
        const std::vector<SessionTimeHistoryPrompt>& prompts, const std::set<std::string>& scripted,
        const std::set<std::string>& interactive);

private:
    std::filesystem::path home_;
    std::filesystem::path cacheURL_;
    Limits limits_;
};

} // namespace ContextCore

#pragma once

#include "ContextCore/SessionTime/SessionTimeVocabulary.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ContextCore {

// What one session file gave when it was last read, and the size and modification time it had then.
struct SessionTimeCacheEntry {
    std::int64_t size = 0;
    double modified = 0;
    std::int64_t skipped = 0;
    std::optional<SessionTimeline> timeline;
    std::optional<std::string> scriptedSession;

    friend bool operator==(const SessionTimeCacheEntry&, const SessionTimeCacheEntry&) = default;
};

// The session-time cache file, {"version":5,"entries":{path: entry, …}}, read and written without
// building a JSON tree: a large home's cache holds millions of intervals, and the scan that reads
// it should cost little more than the listing of the files.
namespace SessionTimeCache {

// Raised whenever the readers' verdict on an unchanged file changes, so that no entry keeps an old
// one: 3 reads the files of earlier agent versions that 2 left without a timeline, 4 the subagent
// transcripts Claude Code 2.0 kept beside their session and Codex rollouts without turn starts.
// 5 stores a timeline's intervals and prompts in their compact form: the form's letter ("m" for
// milliseconds, "d" for doubles) and the list's bytes in base64.
inline constexpr std::int64_t version = 5;
// Each list is written with its check beside it, "intervalsCheck" and "promptsCheck": its size,
// last instant and a checksum of its form and bytes. A list with a check is taken once the check
// matches, without walking its bytes; one without (an older writer's) is walked.
// A cache file larger than this counts as unreadable.
inline constexpr std::size_t maximumBytes = std::size_t {1} << 30;

using Entries = std::unordered_map<std::string, SessionTimeCacheEntry>;

// The check written beside `list`: "size.last.checksum", the checksum in 16 hex digits.
std::string listCheck(const SessionTimeSeriesBytes& list);

// The entries of a cache document; none when it is not JSON, not the format or another version.
// The text is copied into a padded buffer first.
std::optional<Entries> decode(std::string_view text);

// The file at `path`, read without following a link at it; none when it is missing, not a regular
// file, larger than maximumBytes, not starting as encode() starts its documents, or not a cache.
std::optional<Entries> load(const std::filesystem::path& path);

// The document for the entries in their order. An entry that cannot be written (a path or name
// that is not UTF-8, a number that is not finite) is left out, not the whole cache. Numbers and
// strings are written exactly as nlohmann writes them.
std::string encode(const std::vector<std::pair<std::string, const SessionTimeCacheEntry*>>& entries);

// One member of the entries object, `"path":{…}`, for the parts of encode() that run in parallel;
// none when the entry cannot be written.
std::optional<std::string> encodeMember(const std::string& key, const SessionTimeCacheEntry& entry);

// The document holding the members given, in their order, leaving out the ones that are none.
std::string document(const std::vector<std::optional<std::string>>& members);

// Writes the document atomically as a private file (0600) in a private folder (0700): the cache
// holds paths, folders and session ids. False when it could not be written.
bool save(const std::filesystem::path& path, const std::string& text);

// save() of document(members), written piece by piece: a large home's cache is never held twice.
bool save(const std::filesystem::path& path, const std::vector<std::optional<std::string>>& members);

// Takes the document's next member (none for an entry left out); false once writing has failed.
using MemberWriter = std::function<bool(const std::optional<std::string>& member)>;

// save() of a document whose members come over time, in order: `produce` is called once, when the
// file is ready to be written, and hands each member to the writer as soon as it is made. The cache
// is put in place when `produce` returns true. False when it was not written; then `produce` may
// not have been called at all.
bool save(const std::filesystem::path& path, const std::function<bool(const MemberWriter& add)>& produce);

} // namespace SessionTimeCache

} // namespace ContextCore

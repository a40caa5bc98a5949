#pragma once

#include "ContextCore/SessionTime/SessionTimeVocabulary.h"
#include "ContextCore/Support/JSONLineScan.h"
#include "ContextCore/Support/LineReader.h"

#include <simdjson.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ContextCore {

// Why a session file's read gave no result.
struct SessionTimeReadError {
    enum class Kind {
        deadline, // the scan's deadline passed or it was asked to stop; the scan counts it as over its limit
        unreadable, // missing, a link, not a regular file, or refused by the system
        readFailed, // a read error after the file opened
    };

    Kind kind = Kind::unreadable;
    int systemError = 0;

    friend bool operator==(const SessionTimeReadError&, const SessionTimeReadError&) = default;
};

std::string errorDescription(const SessionTimeReadError& error);

// What one session file gave: its timeline (none when the file holds no session the report counts)
// and how many lines were skipped as longer than the limit.
struct SessionTimeReadResult {
    std::optional<SessionTimeline> timeline;
    std::int64_t skipped = 0;

    friend bool operator==(const SessionTimeReadResult&, const SessionTimeReadResult&) = default;
};

// The bounds one reader works within: a byte limit per line and a wall-clock deadline, with the
// scan's stop token standing for a cancelled task. Not a value type: it carries a stop token.
struct SessionTimeReadLimits {
    std::int64_t maximumLineBytes = 64'000'000; // newline included
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::stop_token stopToken;
};

// The toolkit the transcript, rollout and history readers share: the bounded line loop, the
// timestamp parser for the fixed ISO 8601 layout of those files, and plain text out of message content.
namespace SessionTimeLines {

// Hands each line within the limit to `body`, in file order, as its raw bytes with its newline
// when it has one; `body` returns false to stop. Returns how many lines were skipped as longer
// than the limit. The file is opened without following a link or blocking on a FIFO and must be
// regular; it is read in fixed chunks, so at most one chunk and the longest accepted line are held
// and the rest of a longer line is read past. The stop token is checked before every line and
// every chunk, the deadline before every chunk, the first line and every 64th line after it. Every line handed on is
// followed in memory by at least `simdjson::SIMDJSON_PADDING` readable bytes, so it can be parsed in place.
std::expected<std::int64_t, SessionTimeReadError> read(const std::filesystem::path& path,
    const SessionTimeReadLimits& limits, const std::function<bool(std::string_view line)>& body);

// The instant of "YYYY-MM-DDThh:mm:ss" with an optional fraction and "±hh:mm" offset, as seconds
// since 1970; the separators are not examined and anything but a full "±hh:mm" reads as UTC.
// None when a field holds a non-digit or the text is shorter than 19 bytes.
std::optional<double> timestamp(std::string_view text);

// The earliest instant a reader accepts, 2000-01-01T00:00:00Z.
inline constexpr double earliestTime = 946'684'800;
// How far past the start of its read a reader still accepts an instant.
inline constexpr double latestAfterRead = 86'400;
// Whether an instant lies in [2000-01-01, readStart + one day]. A stray date in year 1 or 9999
// would otherwise have the report build millions of periods, so the readers treat such times as
// unparsable.
bool isPlausible(double time, double readStart);
// The instant of a timestamp field when it reads and is plausible for a read started at `readStart`.
std::optional<double> plausibleTime(std::optional<std::string_view> text, double readStart);
// Seconds since 1970 now, the readers' read start.
double now();

// The plain text of a message content value: a string as it is; an array whose elements are all
// objects, the string "text" values of those that have one joined with "\n"; else "".
// Errors inside the value (malformed JSON) are reported as such.
simdjson::error_code text(simdjson::ondemand::value value, std::string& into);
// The same for a whole document (a content value cut out of its line and parsed alone).
simdjson::error_code text(simdjson::ondemand::document& document, std::string& into);

// The raw JSON text of a value without decoding it, to be parsed later when needed.
simdjson::error_code rawJSON(simdjson::ondemand::value value, std::string_view& into);

// Whether a CI tool's raw result content reports a failure. `raw` lies inside the padded `line`,
// so `parser` reads it where it lies; its plain text goes through `scratch`.
bool resultReportsFailure(
    simdjson::ondemand::parser& parser, std::string_view line, std::string_view raw, std::string& scratch);

// The line-level readers' comparisons and field walk, shared with the other log readers.
using JSONLineScan::forEachField;
using JSONLineScan::is;

// Appends the decimal digits of `value`, as a memo key's length prefix.
inline void appendDecimal(std::string& into, std::size_t value)
{
    std::array<char, 24> digits {};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    into.append(digits.data(), end);
}

// Answers remembered by their text for one file's read: a session runs the same few commands over
// and over, and classifying one runs a dozen expressions. Bounded, so a file of distinct commands
// costs no more than before.
template <class Value> class Memo {
public:
    template <class Compute> Value get(std::string_view key, Compute&& compute)
    {
        if (const auto found = values_.find(key); found != values_.end())
            return found->second;
        if (values_.size() >= limit)
            values_.clear();
        Value value = compute();
        values_.emplace(std::string(key), value);
        return value;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
    };
    static constexpr std::size_t limit = 4096;
    std::unordered_map<std::string, Value, Hash, std::equal_to<>> values_;
};

} // namespace SessionTimeLines

} // namespace ContextCore

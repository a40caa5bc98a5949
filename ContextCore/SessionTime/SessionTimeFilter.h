#pragma once

#include "ContextCore/SessionTime/SessionTimeVocabulary.h"
#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Support/RawValue.h"
#include "ContextCore/Support/TimeZones.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

// What a session-time report covers and how it is cut up: the period length, the filter, the
// workspace key that groups folders, and the rows the report carries per period and per folder.
namespace ContextCore {

enum class SessionTimeScale { day, week };

template <> struct RawValueTable<SessionTimeScale> {
    static constexpr std::array entries {
        std::pair {SessionTimeScale::day, std::string_view("day")},
        std::pair {SessionTimeScale::week, std::string_view("week")},
    };
};

struct SessionTimeFilter {
    std::set<SessionTimeAgent> agents;
    std::optional<std::string> workspace; // a workspace key; none is every folder
    std::optional<Instant> start; // inclusive; none is unbounded
    std::optional<Instant> end; // exclusive; none is unbounded
    TimeZone timeZone = TimeZone::utc(); // where period boundaries fall
    SessionTimeScale scale = SessionTimeScale::week;

    friend bool operator==(const SessionTimeFilter&, const SessionTimeFilter&) = default;
};

namespace SessionTimeWorkspace {

inline constexpr std::string_view temporary = "Temporary folders";
inline constexpr std::string_view unknown = "Unknown folder";

// The key that groups a folder: "Unknown folder" without one, "Temporary folders" under a
// temporary location (tested as plain prefixes, so /tmpfiles counts), "~" for home itself, else
// the first two components under home ("~/code/app") or under the root ("/opt/work").
// `temporaryFolder` is $TMPDIR's folder, also temporary when given.
std::string key(
    const std::optional<std::string>& folder, std::string_view home, const std::optional<std::string>& temporaryFolder);

// The same with the process's $TMPDIR.
std::string key(const std::optional<std::string>& folder, std::string_view home);

// $TMPDIR when it is an absolute path other than the root, without a trailing slash.
std::optional<std::string> currentTemporaryFolder();

} // namespace SessionTimeWorkspace

struct SessionTimeSignalTotal {
    std::int64_t count = 0;
    double seconds = 0;

    friend bool operator==(const SessionTimeSignalTotal&, const SessionTimeSignalTotal&) = default;
};

// One day or week of a report, the half-open span [start, end).
struct SessionTimePeriod {
    Instant start {};
    Instant end {};
    std::int64_t prompts = 0; // main-timeline prompts in range
    std::int64_t sessions = 0; // distinct sessions with such a prompt here
    std::map<SessionTimeGroup, double> groupSeconds; // parallel sessions add up
    std::map<SessionTimeState, double> stateSeconds; // shared clock: each moment once
    double activeSeconds = 0;
    double activeLiveWeighted = 0;
    std::int64_t peakLive = 0;
    std::optional<std::int64_t> historyPrompts; // none when Claude is not chosen
    std::optional<std::int64_t> historySessions;
    double historyActiveSeconds = 0;
    double historyLiveWeighted = 0;
    std::int64_t historyPeakLive = 0;
    std::int64_t claudePrompts = 0;

    // Every group but `you`.
    double sessionSeconds() const;
    // Local runs and CI over session time; none without session time.
    std::optional<double> blockingShare() const;
    std::optional<double> averageLiveWhileActive() const;
    std::optional<double> historyAverageLive() const;
    // How much of the typed prompts the transcripts still hold, at most 1; none without history prompts.
    std::optional<double> coverage() const;

    friend bool operator==(const SessionTimePeriod&, const SessionTimePeriod&) = default;
};

struct SessionTimeFolderRow {
    std::string folder; // as recorded, or "Unknown folder"
    std::int64_t sessions = 0;
    std::int64_t prompts = 0;
    std::map<SessionTimeGroup, double> groupSeconds;

    double sessionSeconds() const;

    friend bool operator==(const SessionTimeFolderRow&, const SessionTimeFolderRow&) = default;
};

// Seconds since 1970 for a report's dates, and back; none for a time no Instant holds (NaN, ±inf).
double secondsSince1970(Instant instant);
std::optional<Instant> instantFromSecondsSince1970(double seconds);

} // namespace ContextCore

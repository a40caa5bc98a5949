#pragma once

#include "ContextCore/SessionTime/SessionTimeFilter.h"
#include "ContextCore/SessionTime/SessionTimeSnapshot.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ContextCore {

// A workspace key the folder picker offers, with its prompt count.
struct SessionTimeWorkspaceCount {
    std::string key;
    std::int64_t prompts = 0;

    friend bool operator==(const SessionTimeWorkspaceCount&, const SessionTimeWorkspaceCount&) = default;
};

// One snapshot aggregated under one filter. Session time adds every session's intervals
// separately (two sessions side by side for an hour make two hours); the shared clock
// (`stateSeconds`, the live histograms) counts each moment once.
struct SessionTimeReport {
    using Span = std::pair<double, double>;

    SessionTimeFilter filter;
    std::int64_t sessions = 0; // main timelines passing the agent and workspace tests, whatever their dates
    std::int64_t subagentSessions = 0;
    std::int64_t prompts = 0;
    std::map<SessionTimeGroup, double> groupSeconds;
    std::map<SessionTimeActivity, double> activitySeconds;
    std::map<SessionTimeGroup, double> subagentGroupSeconds;
    std::map<SessionTimeState, double> stateSeconds;
    std::map<std::int64_t, double> liveWhileActive; // live intervals → seconds while the user is active
    std::map<std::int64_t, double> workingWhileActive; // working intervals → the same seconds
    std::vector<SessionTimePeriod> periods;
    std::vector<SessionTimeFolderRow> folders; // most session time first
    std::map<SessionTimeSignalKind, SessionTimeSignalTotal> signals;
    std::vector<SessionTimeWorkspaceCount> workspaces;
    std::optional<Instant> earliestTranscript;
    std::optional<Instant> earliestHistory;

    // Every field counts: a scan that changed only the folders or signals must still reach the screen.
    friend bool operator==(const SessionTimeReport&, const SessionTimeReport&) = default;

    double sessionSeconds() const;
    double blockingSeconds() const;
    std::optional<double> blockingShare() const;
    double liveSeconds() const;
    std::optional<double> averageLiveWhileActive() const;
    std::optional<double> averageWorkingWhileActive() const;

    // Pure and synchronous; cannot fail. `home` is used for workspace keys only.
    static SessionTimeReport build(const SessionTimeSnapshot& snapshot, const SessionTimeFilter& filter,
        std::string_view home, const std::optional<std::string>& temporaryFolder);
    // The same with the process's $TMPDIR.
    static SessionTimeReport build(
        const SessionTimeSnapshot& snapshot, const SessionTimeFilter& filter, std::string_view home);

    // Period boundaries, ascending, computed in the zone's calendar (a day changing daylight
    // saving lasts 23 or 25 hours; weeks start on Monday). Starts at local midnight of `from`'s day
    // or week and ends with the first boundary after `to`. Empty for times that are not finite;
    // never more than maximumBoundaries.
    static std::vector<double> periodStarts(double from, double to, SessionTimeScale scale, const TimeZone& timeZone);
    static constexpr std::size_t maximumBoundaries = 100'000;

    // The index of the period in `boundaries` holding t, if any.
    static std::optional<std::size_t> periodIndex(const std::vector<double>& boundaries, double t);
    // Walks [a, b) over the periods, calling body(period, seconds inside it) for each one touched.
    static void split(const std::vector<double>& boundaries, double a, double b,
        const std::function<void(std::size_t, double)>& body);

    // The union of the spans as disjoint ascending spans; empty, inverted and NaN spans are dropped
    // and touching spans join.
    static std::vector<Span> merged(std::vector<Span> spans);
};

} // namespace ContextCore

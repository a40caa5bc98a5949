/*
 * Builds snapshots by hand, turns them into reports and compares the results with totals worked
 * out in the tests. The helpers make intervals, timelines and filters in seconds since 1970, and
 * build passes them to SessionTimeReport::build with one fixed home. The first tests call the
 * static pieces directly: workspace keys, period boundaries, lookup, splitting and merging. The
 * later ones check whole reports, where the same time is counted by group, by state on one shared
 * clock and by period. Most times are offsets from one fixed UTC day, so a wrong total can be
 * traced back by hand.
 */
#include "ContextCore/SessionTime/SessionTimeReport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace ContextCore;
using A = SessionTimeActivity;
using G = SessionTimeGroup;
using S = SessionTimeState;

namespace {

constexpr double day0 = 1'740'787'200; // 2025-03-01T00:00:00Z
constexpr double hour = 3600;
constexpr double at10 = day0 + 10 * hour;
// Ends in a slash, while folders such as /home/ann in the tests do not, so the key must give "~"
// with or without it.
const std::string home = "/home/ann/";

double minutes(double value)
{
    return value * 60;
}

// By default this is foreground model work. A background interval counts as live but not as
// working, which is what the shared clock tests rely on.
SessionTimeInterval interval(double start, double end, A activity = A::model, bool background = false)
{
    return {start, end, activity, background};
}

// The braces follow the member order of SessionTimeline, not the parameter order here: agent comes
// second there and fifth here. The last member starts empty, and the signals test fills signals
// afterwards.
SessionTimeline timeline(std::string id, std::optional<std::string> folder, std::vector<SessionTimeInterval> intervals,
    std::vector<double> prompts = {}, SessionTimeAgent agent = SessionTimeAgent::claude, bool isSubagent = false)
{
    return {std::move(id), agent, std::move(folder), isSubagent, std::move(intervals), std::move(prompts), {}};
}

// Without arguments the filter takes both agents, has no start or end and uses days. A bound is
// set only when given, so leaving one out means an open side, not the time zero.
SessionTimeFilter filterFor(std::set<SessionTimeAgent> agents = {SessionTimeAgent::claude, SessionTimeAgent::codex},
    std::optional<double> start = std::nullopt, std::optional<double> end = std::nullopt,
    SessionTimeScale scale = SessionTimeScale::day)
{
    SessionTimeFilter filter;
    filter.agents = std::move(agents);
    if (start) {
        filter.start = instantFromSecondsSince1970(*start);
    }
    if (end) {
        filter.end = instantFromSecondsSince1970(*end);
    }
    filter.scale = scale;
    return filter;
}

// A shortcut that fixes the home, so the workspace keys in the expected values can be written with
// "~".
SessionTimeReport build(const SessionTimeSnapshot& snapshot, const SessionTimeFilter& filter = filterFor())
{
    return SessionTimeReport::build(snapshot, filter, home, std::nullopt);
}

SessionTimeSnapshot snapshotOf(
    std::vector<SessionTimeline> timelines, std::vector<SessionTimeHistoryPrompt> history = {})
{
    SessionTimeSnapshot snapshot;
    snapshot.timelines = std::move(timelines);
    snapshot.history = std::move(history);
    return snapshot;
}

TimeZone zone(std::string_view name)
{
    auto found = TimeZone::named(name);
    // ASSERT_TRUE would not compile here, as it returns without a value. An unknown zone is
    // therefore recorded as a failure, and UTC keeps the rest of the test running.
    EXPECT_TRUE(found.has_value()) << name;
    return found.value_or(TimeZone::utc());
}

} // namespace

// Keys keep at most two folder names, counted below the home or below the root:
// /home/ann/code/app/src gives ~/code/app and /opt/work/a/b gives /opt/work. The home has to match
// whole names, so /home/annex is not under /home/ann. The temporary test is looser, as /tmpfiles
// counts too.
TEST(SessionTimeWorkspace, KeysGroupFolders)
{
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, "Unknown folder"},
        {"", "Unknown folder"},
        {"/home/ann", "~"},
        {"/home/ann/code", "~/code"},
        {"/home/ann/code/app/src", "~/code/app"},
        {"/home/ann//code///app/src", "~/code/app"},
        {"/home/annex/x", "/home/annex"},
        {"/tmp/build", "Temporary folders"},
        {"/tmpfiles", "Temporary folders"},
        {"/private/var/folders/x/T/y", "Temporary folders"},
        {"/var/tmp/x", "Temporary folders"},
        {"/scratch/me/work", "Temporary folders"},
        {"/var/log/x", "/var/log"},
        {"/opt/work/a/b", "/opt/work"},
        {"/", "/"},
    };
    for (const auto& [folder, key] : cases) {
        // The third argument names one more temporary location, which is why /scratch/me/work is
        // grouped with /tmp/build and not kept as /scratch/me.
        EXPECT_EQ(SessionTimeWorkspace::key(folder, home, "/scratch/me"), key) << folder.value_or("(none)");
    }
    // A home under a temporary location never gives "~": the temporary test comes first.
    EXPECT_EQ(SessionTimeWorkspace::key("/private/var/home", "/private/var/home", std::nullopt), "Temporary folders");
}

// The list holds the start of each period and also the end of the last one, so one period needs
// two boundaries. Lengths follow the local calendar: the London day runs from 1743292800 to
// 1743375600, which is 82800 s or 23 hours, so adding 24 hours to a start would drift. A value
// that is not finite gives an empty list.
TEST(SessionTimeReport, PeriodStartsFollowTheZonesCalendar)
{
    struct Case {
        std::string name;
        std::string zone;
        double from;
        double to;
        SessionTimeScale scale;
        std::vector<double> boundaries;
    };
    const std::vector<Case> cases = {
        // Midnight never happened in Sao Paulo that day: the day starts at 01:00 local.
        {"missing midnight", "America/Sao_Paulo", 1'541'332'800, 1'541'332'800, SessionTimeScale::day,
            {1'541'300'400, 1'541'383'200}},
        {"23-hour day", "Europe/London", 1'743'336'000, 1'743'336'000, SessionTimeScale::day,
            {1'743'292'800, 1'743'375'600}},
        // Sunday 2025-03-09 21:00 London → Monday 2025-03-03 00:00.
        {"week from Sunday evening", "Europe/London", 1'741'554'000, 1'741'554'000, SessionTimeScale::week,
            {1'740'960'000, 1'741'564'800}},
        {"to on a boundary opens one more period", "UTC", day0 + hour, day0 + 24 * hour, SessionTimeScale::day,
            {day0, day0 + 24 * hour, day0 + 48 * hour}},
        {"not finite", "UTC", std::numeric_limits<double>::quiet_NaN(), day0, SessionTimeScale::day, {}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(SessionTimeReport::periodStarts(test.from, test.to, test.scale, zone(test.zone)), test.boundaries)
            << test.name;
    }
    // A far future `to` stops at the guard instead of filling memory.
    EXPECT_EQ(SessionTimeReport::periodStarts(day0, 1e12, SessionTimeScale::day, TimeZone::utc()).size(),
        SessionTimeReport::maximumBoundaries);
}

// Periods are half open: a boundary belongs to the period it starts. With 0, 10, 20, 30 the time
// 10 would be in period 1, and 30 is in none because nothing starts there. A single boundary
// encloses no period.
TEST(SessionTimeReport, PeriodLookupAndSplit)
{
    const std::vector<double> boundaries = {0, 10, 20, 30};
    EXPECT_EQ(SessionTimeReport::periodIndex(boundaries, 0), 0u);
    EXPECT_EQ(SessionTimeReport::periodIndex(boundaries, 19.5), 1u);
    EXPECT_EQ(SessionTimeReport::periodIndex(boundaries, 29), 2u);
    EXPECT_EQ(SessionTimeReport::periodIndex(boundaries, 30), std::nullopt);
    EXPECT_EQ(SessionTimeReport::periodIndex(boundaries, -1), std::nullopt);
    EXPECT_EQ(SessionTimeReport::periodIndex(boundaries, std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(SessionTimeReport::periodIndex({0}, 0), std::nullopt);

    std::vector<std::pair<std::size_t, double>> pieces;
    const auto collect = [&](std::size_t index, double seconds) { pieces.emplace_back(index, seconds); };
    // The span 5 to 25 touches three periods and gives 5 s, 10 s and 5 s, which add up to its 20
    // s.
    SessionTimeReport::split(boundaries, 5, 25, collect);
    EXPECT_EQ(pieces, (std::vector<std::pair<std::size_t, double>> {{0, 5}, {1, 10}, {2, 5}}));
    pieces.clear();
    // Time after the last boundary is dropped: of 25 to 40 only the 5 s up to 30 are reported.
    SessionTimeReport::split(boundaries, 25, 40, collect);
    EXPECT_EQ(pieces, (std::vector<std::pair<std::size_t, double>> {{2, 5}}));
    pieces.clear();
    // A span that starts before the first boundary reports nothing, not even its part from 0 to 5.
    // Callers must clip the start to the boundaries first.
    SessionTimeReport::split(boundaries, -5, 5, collect);
    EXPECT_TRUE(pieces.empty());
}

TEST(SessionTimeReport, MergedJoinsTouchingSpansAndDropsEmptyOnes)
{
    using Spans = std::vector<SessionTimeReport::Span>;
    // The input need not be sorted. Spans that meet at 5 become one, and {20, 20} has no length,
    // so it leaves no span behind.
    EXPECT_EQ(SessionTimeReport::merged({{5, 10}, {0, 5}, {20, 20}}), (Spans {{0, 10}}));
    // A span inside another must not shorten it: after {2, 4} the end is still 10.
    EXPECT_EQ(SessionTimeReport::merged({{0, 10}, {2, 4}}), (Spans {{0, 10}}));
    EXPECT_EQ(
        SessionTimeReport::merged({{3, 1}, {std::numeric_limits<double>::quiet_NaN(), 4}, {6, 8}}), (Spans {{6, 8}}));
}

// Groups and states count differently. Groups add up intervals, so 1800 s and 600 s overlap, while
// states divide real time, so the half hour gives 1800 s once. Within the 900 active seconds one
// interval is live for the first 600 and two for the last 300.
TEST(SessionTimeReport, SharedClockCountsEachMomentOnce)
{
    // Working 10:00–10:30, background 10:10–10:20, one prompt at 10:00 (active until 10:15).
    const auto report = build(snapshotOf({timeline("s", "/home/ann/app",
        {interval(at10, at10 + minutes(30)), interval(at10 + minutes(10), at10 + minutes(20), A::unitTests, true)},
        {at10})}));
    EXPECT_EQ(report.stateSeconds, (std::map<S, double> {{S::working, 1800}}));
    EXPECT_EQ(report.liveWhileActive, (std::map<std::int64_t, double> {{1, 600}, {2, 300}}));
    EXPECT_EQ(report.workingWhileActive, (std::map<std::int64_t, double> {{1, 900}}));
    EXPECT_EQ(report.groupSeconds, (std::map<G, double> {{G::model, 1800}, {G::localRuns, 600}}));
    ASSERT_EQ(report.periods.size(), 1u);
    EXPECT_EQ(report.periods[0].peakLive, 2);
    EXPECT_EQ(report.periods[0].activeSeconds, 900);
    // Each active second is weighted by the number of live intervals: 600 × 1 + 300 × 2 = 1200.
    // Divided by the 900 active seconds this gives the average of about 1.33.
    EXPECT_EQ(report.periods[0].activeLiveWeighted, 1200);
    EXPECT_DOUBLE_EQ(*report.averageLiveWhileActive(), 1200.0 / 900);
    // The share is taken of the summed group time, 1800 + 600 = 2400, not of the 1800 s on the
    // clock.
    EXPECT_DOUBLE_EQ(*report.blockingShare(), 600.0 / 2400);
}

// When intervals overlap, a moment gets one state. Waiting on the user wins over CI, and CI wins
// over background work. The peak still counts all live intervals, so it can be 2 while one state
// is reported. In "touching intervals" the peak is 1, because the interval ending at 10:10 must be
// gone before the one starting then is counted.
TEST(SessionTimeReport, SharedClockStatePriorities)
{
    struct Case {
        std::string name;
        std::vector<SessionTimeInterval> intervals;
        std::map<S, double> states;
        std::int64_t peak;
    };
    const std::vector<Case> cases = {
        {"CI alone", {interval(at10, at10 + 1200, A::ciWait)}, {{S::ciOnly, 1200}}, 1},
        {"CI over background", {interval(at10, at10 + 1200, A::ciWait), interval(at10, at10 + 600, A::install, true)},
            {{S::ciOnly, 1200}}, 2},
        {"waiting beats CI", {interval(at10, at10 + 1200, A::ciWait), interval(at10, at10 + 600, A::replyLong)},
            {{S::waitingOnYou, 600}, {S::ciOnly, 600}}, 2},
        {"touching intervals", {interval(at10, at10 + 600), interval(at10 + 600, at10 + 1200, A::git, true)},
            {{S::working, 600}, {S::backgroundOnly, 600}}, 1},
    };
    for (const auto& test : cases) {
        const auto report = build(snapshotOf({timeline("s", "/w", test.intervals)}));
        EXPECT_EQ(report.stateSeconds, test.states) << test.name;
        // These timelines have no prompts, so no moment is active, however much is live.
        EXPECT_TRUE(report.liveWhileActive.empty()) << test.name;
        ASSERT_EQ(report.periods.size(), 1u) << test.name;
        EXPECT_EQ(report.periods[0].peakLive, test.peak) << test.name;
    }
    // Active with only background work live: zero working intervals is a key of its own.
    const auto background
        = build(snapshotOf({timeline("s", "/w", {interval(at10, at10 + 600, A::git, true)}, {at10})}));
    EXPECT_EQ(background.workingWhileActive, (std::map<std::int64_t, double> {{0, 600}}));
    // The average is 0.0 and not absent: there were 600 active seconds with something live, and
    // none of them had working time.
    EXPECT_EQ(background.averageWorkingWhileActive(), 0.0);
    // Active without anything live adds nothing.
    const auto idle = build(snapshotOf({timeline("s", "/w", {}, {at10})}));
    EXPECT_TRUE(idle.stateSeconds.empty());
    EXPECT_TRUE(idle.liveWhileActive.empty());
    // No active second had anything live, so there is nothing to divide by and the average has no
    // value.
    EXPECT_EQ(idle.averageLiveWhileActive(), std::nullopt);
}

// The range includes its start and excludes its end. Of the four prompts, the one a second before
// 10:00 and the one exactly at the end fall out, leaving 2. The prompt at 10:00 is active until
// 10:15, but the interval ends at 10:10, so 600 s are live while active.
TEST(SessionTimeReport, RangeClipsIntervalsAndPrompts)
{
    // 09:50–10:10 with the range starting at 10:00 adds 600 s; a prompt at the start counts, at the end not.
    const auto end = at10 + hour;
    const auto report = build(snapshotOf({timeline("s", "/w", {interval(at10 - minutes(10), at10 + minutes(10))},
                                  {at10 - 1, at10, end - 100, end})}),
        filterFor({SessionTimeAgent::claude}, at10, end));
    EXPECT_EQ(report.groupSeconds, (std::map<G, double> {{G::model, 600}}));
    EXPECT_EQ(report.prompts, 2);
    // The prompt 100 s before the end is active for 100 s only, and nothing is live then.
    EXPECT_EQ(report.liveWhileActive, (std::map<std::int64_t, double> {{1, 600}}));
    ASSERT_EQ(report.periods.size(), 1u);
    EXPECT_EQ(report.periods[0].prompts, 2);
    EXPECT_EQ(report.periods[0].sessions, 1);
}

// One hour centred on midnight must give each day its own 1800 s, in groups and in states alike.
TEST(SessionTimeReport, DaysSplitTimeAcrossMidnight)
{
    const auto midnight = day0 + 24 * hour;
    const auto report
        = build(snapshotOf({timeline("s", "/w", {interval(midnight - minutes(30), midnight + minutes(30))})}));
    ASSERT_EQ(report.periods.size(), 2u);
    for (const auto& period : report.periods) {
        EXPECT_EQ(period.groupSeconds, (std::map<G, double> {{G::model, 1800}}));
        EXPECT_EQ(period.stateSeconds, (std::map<S, double> {{S::working, 1800}}));
        EXPECT_EQ(period.peakLive, 1);
        // Claude is in the filter, so a day without history reports 0. With Codex alone the value
        // is absent instead.
        EXPECT_EQ(period.historyPrompts, 0);
    }
    EXPECT_EQ(secondsSince1970(report.periods[1].start), midnight);
}

// The same test run stands in timelines a and b with equal start, end and activity. It counts once
// and goes to the first, so /w/two keeps only its reply time.
TEST(SessionTimeReport, DuplicatesCountOnceAndFoldersSortBySessionTime)
{
    const auto shared = interval(at10, at10 + 600, A::unitTests);
    const auto report = build(snapshotOf({
        timeline("a", "/w/one", {shared}, {at10}),
        timeline("b", "/w/two", {shared, interval(at10, at10 + 1200, A::replyLong)}, {at10 + 5}),
        timeline("c", std::nullopt, {interval(at10, at10 + 60, A::git)}),
        timeline("d", "/w/three", {}, {at10 + 1}),
    }));
    EXPECT_EQ(report.groupSeconds, (std::map<G, double> {{G::localRuns, 600}, {G::you, 1200}, {G::otherTools, 60}}));
    EXPECT_EQ(report.sessions, 4);
    EXPECT_EQ(report.prompts, 3);
    // Rows are sorted by session time, which leaves out time spent by the user. /w/two therefore
    // ranks with 0 s despite its 1200 s, and the tie with /w/three is listed by name. Timeline d
    // has no intervals, yet its prompt gives its folder a row.
    const std::vector<SessionTimeFolderRow> folders = {
        {"/w/one", 1, 1, {{G::localRuns, 600}}},
        {"Unknown folder", 1, 0, {{G::otherTools, 60}}},
        {"/w/three", 0, 1, {}},
        {"/w/two", 1, 1, {{G::you, 1200}}},
    };
    EXPECT_EQ(report.folders, folders);
    // 600 s of tests plus 60 s of git; the 1200 s under G::you are not session time.
    EXPECT_EQ(report.sessionSeconds(), 660);
}

// A workspace's count is the larger of its transcript prompts and its history prompts, never their
// sum, since both may record the same prompt. For ~/code/app that is 40 from history against 12.
// For ~/b it is 3 from the transcript against 1.
TEST(SessionTimeReport, WorkspacesCountTheLargerOfTranscriptsAndHistory)
{
    std::vector<double> prompts(12, at10);
    std::vector<double> codexPrompts(5, at10);
    std::vector<SessionTimeHistoryPrompt> history(40, {at10, "/home/ann/code/app", "h"});
    history.push_back({at10, "/home/ann/b", "x"});
    const auto snapshot = snapshotOf(
        {
            timeline("c", "/home/ann/code/app/src", {}, prompts),
            timeline("x", "/home/ann/code/app", {}, codexPrompts, SessionTimeAgent::codex),
            timeline("o", "/opt/x", {}, std::vector<double>(5, at10), SessionTimeAgent::codex),
            timeline("a", "/home/ann/a", {}, std::vector<double>(3, at10)),
            timeline("b", "/home/ann/b", {}, std::vector<double>(3, at10)),
        },
        history);
    EXPECT_EQ(build(snapshot, filterFor({SessionTimeAgent::claude})).workspaces,
        (std::vector<SessionTimeWorkspaceCount> {{"~/code/app", 40}, {"~/a", 3}, {"~/b", 3}}));
    // Prompts of both agents are added before comparing: 12 + 5 = 17 is still below 40. Adding
    // Codex after the comparison would give 45.
    EXPECT_EQ(build(snapshot).workspaces,
        (std::vector<SessionTimeWorkspaceCount> {{"~/code/app", 40}, {"/opt/x", 5}, {"~/a", 3}, {"~/b", 3}}));
    // The history belongs to Claude. With Codex alone it must not raise a count, and the history
    // fields are absent rather than 0. The two counts of 5 are then listed by name.
    const auto codex = build(snapshot, filterFor({SessionTimeAgent::codex}));
    EXPECT_EQ(codex.workspaces, (std::vector<SessionTimeWorkspaceCount> {{"/opt/x", 5}, {"~/code/app", 5}}));
    EXPECT_EQ(codex.earliestHistory, std::nullopt);
    for (const auto& period : codex.periods) {
        EXPECT_EQ(period.historyPrompts, std::nullopt);
        EXPECT_EQ(period.historySessions, std::nullopt);
    }

    // The workspace filter picks the timelines and history of one key.
    auto filter = filterFor({SessionTimeAgent::claude});
    filter.workspace = "~/code/app";
    const auto app = build(snapshot, filter);
    EXPECT_EQ(app.prompts, 12);
    ASSERT_EQ(app.periods.size(), 1u);
    EXPECT_EQ(app.periods[0].historyPrompts, 40);
    // All 40 history prompts share the session "h", so they count as one session.
    EXPECT_EQ(app.periods[0].historySessions, 1);
    EXPECT_EQ(app.periods[0].coverage(), 12.0 / 40);
}

// Each history prompt keeps its session live for 15 minutes. Two sessions at 09:00 share the same
// 900 active seconds, but the weighted sum counts both: 2 × 900 = 1800, an average of 2. No
// timeline exists, so sessions stays 0.
TEST(SessionTimeReport, HistorySweepCountsLiveSessionsWhileActive)
{
    const auto nine = day0 + 9 * hour;
    const auto two = build(snapshotOf({}, {{nine, "/w", "a"}, {nine, "/w", "b"}}), filterFor());
    ASSERT_EQ(two.periods.size(), 1u);
    EXPECT_EQ(two.periods[0].historyActiveSeconds, 900);
    EXPECT_EQ(two.periods[0].historyLiveWeighted, 1800);
    EXPECT_EQ(two.periods[0].historyPeakLive, 2);
    EXPECT_EQ(two.periods[0].historySessions, 2);
    EXPECT_EQ(two.periods[0].historyAverageLive(), 2.0);
    EXPECT_EQ(two.earliestHistory, instantFromSecondsSince1970(nine));
    EXPECT_EQ(two.sessions, 0);

    // Prompts 20 minutes apart leave a gap: 09:00 to 09:15 and 09:20 to 09:35 make 30 active
    // minutes, and one session never counts as two.
    const auto one = build(snapshotOf({}, {{nine, "/w", "a"}, {nine + minutes(20), "/w", "a"}}), filterFor());
    EXPECT_EQ(one.periods[0].historyPeakLive, 1);
    EXPECT_EQ(one.periods[0].historyActiveSeconds, minutes(30));
}

// The range starts at day0, after the old timeline. A subagent's time alone does not count as
// something in range, so the totals and periods stay empty. The workspace list and the earliest
// date ignore the range and still show the old prompt.
TEST(SessionTimeReport, NothingInRangeKeepsOnlyTheListsAndEarliestDates)
{
    const auto month = day0 - 30 * 24 * hour;
    const auto snapshot = snapshotOf({
        timeline("old", "/w", {interval(month, month + 600)}, {month}),
        timeline("sub", "/w", {interval(at10, at10 + 600)}, {}, SessionTimeAgent::claude, true),
    });
    const auto report = build(snapshot, filterFor({SessionTimeAgent::claude}, day0));
    EXPECT_EQ(report.sessions, 0);
    EXPECT_EQ(report.subagentSessions, 0);
    EXPECT_TRUE(report.subagentGroupSeconds.empty());
    EXPECT_TRUE(report.periods.empty());
    EXPECT_EQ(report.earliestTranscript, instantFromSecondsSince1970(month));
    EXPECT_EQ(report.workspaces, (std::vector<SessionTimeWorkspaceCount> {{"/w", 1}}));

    // With something in range the old timeline counts as a session, and the subagent's time shows.
    auto withPrompt = snapshot;
    withPrompt.timelines.push_back(timeline("new", "/w", {}, {at10}));
    const auto live = build(withPrompt, filterFor({SessionTimeAgent::claude}, day0));
    EXPECT_EQ(live.sessions, 2);
    EXPECT_EQ(live.subagentSessions, 1);
    EXPECT_EQ(live.subagentGroupSeconds, (std::map<G, double> {{G::model, 600}}));
    // The subagent's 600 s appear in the subagent totals only, not on the shared clock.
    EXPECT_EQ(live.stateSeconds, (std::map<S, double> {}));

    // With no agent chosen even the lists and the earliest dates are empty, leaving a report that
    // holds just its filter.
    EXPECT_EQ(build(snapshot, filterFor({})), SessionTimeReport {.filter = filterFor({})});
}

// Each kind gets a count and a sum of seconds. The two CI fix cycles give 300 + 100 = 400. The
// interrupt lies a second before the range, and the subagent's tool error is ignored, otherwise
// toolError would count 2.
TEST(SessionTimeReport, SignalsOfMainTimelinesInRangeAreTotalled)
{
    auto main = timeline("m", "/w", {interval(at10, at10 + 60)});
    main.signals = {{at10, SessionTimeSignalKind::toolError, 0}, {at10 + 5, SessionTimeSignalKind::ciFixCycle, 300},
        {at10 + 9, SessionTimeSignalKind::ciFixCycle, 100}, {day0 - 1, SessionTimeSignalKind::interrupt, 0}};
    auto sub = timeline("s", "/w", {}, {}, SessionTimeAgent::claude, true);
    sub.signals = {{at10, SessionTimeSignalKind::toolError, 0}};
    const auto report = build(snapshotOf({main, sub}), filterFor({SessionTimeAgent::claude}, day0));
    EXPECT_EQ(report.signals,
        (std::map<SessionTimeSignalKind, SessionTimeSignalTotal> {
            {SessionTimeSignalKind::ciFixCycle, {2, 400}}, {SessionTimeSignalKind::toolError, {1, 0}}}));
}

// Changes one value inside a row and one whole list, so a comparison that skipped either would be
// caught. The last line shows that two builds from equal input are equal.
TEST(SessionTimeReport, EqualityComparesEveryField)
{
    const auto report = build(snapshotOf({timeline("s", "/w", {interval(at10, at10 + 60)}, {at10})}));
    auto changed = report;
    changed.folders[0].folder = "/elsewhere";
    EXPECT_NE(report, changed);
    changed = report;
    changed.workspaces.clear();
    EXPECT_NE(report, changed);
    EXPECT_EQ(report, build(snapshotOf({timeline("s", "/w", {interval(at10, at10 + 60)}, {at10})})));
}

TEST(SessionTimeReport, PeriodDerivedValues)
{
    SessionTimePeriod period;
    // Coverage needs a history count above zero. A missing count and a count of 0 both give no
    // value, which avoids dividing by zero.
    EXPECT_EQ(period.coverage(), std::nullopt);
    period.historyPrompts = 0;
    EXPECT_EQ(period.coverage(), std::nullopt);
    period.historyPrompts = 4;
    period.claudePrompts = 9;
    // 9 prompts in transcripts against 4 in the history would be 2.25; the share is capped at 1.
    EXPECT_EQ(period.coverage(), 1.0);
    period.groupSeconds = {{G::you, 500}};
    // Time under G::you is not session time, so 500 s of it leave 0 s and no base for a share.
    EXPECT_EQ(period.sessionSeconds(), 0);
    EXPECT_EQ(period.blockingShare(), std::nullopt);
    period.groupSeconds = {{G::you, 500}, {G::ciCD, 100}, {G::model, 300}};
    // 100 s of CI out of 100 + 300 = 400 s; the 500 s under G::you are in neither number.
    EXPECT_EQ(period.blockingShare(), 0.25);
    EXPECT_EQ(period.averageLiveWhileActive(), std::nullopt);
    EXPECT_EQ(period.historyAverageLive(), std::nullopt);
}

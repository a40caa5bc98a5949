/*
 * Pins down how ActivityAnswers selects, orders and sums the usage sessions of one agent runtime.
 * The tests build sessions with session(), send them through answer(), which supplies a fixed
 * clock, and compare the outcome by ID, so a failure shows which sessions came back and in what
 * order. The order of the input lists matters, because sessions with equal times are expected to
 * keep it.
 */
#include "ContextCore/Usage/ActivityAnswers.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace ContextCore;

namespace {

constexpr auto maxTokens = std::numeric_limits<std::uint64_t>::max();
// A fixed clock keeps the window bounds the same on every run. The dereference relies on the
// parser accepting this text.
const Instant now = *parseISO8601("2025-06-15T12:00:00Z");

// Designated initialisers let a test name just the counts it is about. The total is a figure of
// its own and is not summed from the others, so it need not agree with them.
struct Figures {
    std::uint64_t input = 0;
    std::uint64_t cacheCreation = 0;
    std::uint64_t cacheRead = 0;
    std::uint64_t output = 0;
    std::uint64_t total = 0;
};

// The optionals keep an absent project apart from an empty one: the folder test expects only the
// absent one to count as missing.
UsageSession session(std::string id, std::optional<std::string> lastActivity, std::optional<std::string> project = {},
    std::string agent = "codex", Figures figures = {})
{
    return {.sessionID = std::move(id),
        .agent = std::move(agent),
        .lastActivity = std::move(lastActivity),
        .project = std::move(project),
        .reasoningOutputTokens = 0,
        .totals = {.inputTokens = figures.input,
            .cacheCreationTokens = figures.cacheCreation,
            .cacheReadTokens = figures.cacheRead,
            .outputTokens = figures.output,
            .totalTokens = figures.total,
            .costUSD = 0},
        .models = {}};
}

std::vector<std::string> ids(const std::vector<UsageSession>& sessions)
{
    std::vector<std::string> result;
    for (const auto& entry : sessions)
        result.push_back(entry.sessionID);
    return result;
}

// The defaults set no folder and no day window, so a test passes only the limit it checks.
ActivityAnswers answer(const std::vector<UsageSession>& sessions, AgentRuntime runtime = AgentRuntime::codex,
    std::string_view folder = {}, std::optional<std::int64_t> days = std::nullopt)
{
    return ActivityAnswers::build(sessions, runtime, folder, days, now);
}

TEST(ActivityAnswers, RuntimeRowsCompareTheAgentIgnoringCaseButWhole)
{
    // "claude-code" begins with the runtime's name, so a prefix comparison would wrongly let it
    // in.
    const std::vector<UsageSession> sessions {
        session("upper", "2025-06-14T10:00:00Z", "/w", "CLAUDE"),
        session("lower", "2025-06-14T09:00:00Z", "/w", "claude"),
        session("code", "2025-06-14T08:00:00Z", "/w", "claude-code"),
        session("other", "2025-06-14T07:00:00Z", "/w", "codex"),
    };
    const auto answers = answer(sessions, AgentRuntime::claude);
    EXPECT_EQ(ids(answers.sessions), (std::vector<std::string> {"upper", "lower"}));
    EXPECT_EQ(answers.missingDates, 0);
    EXPECT_EQ(answers.missingProjects, 0);
}

TEST(ActivityAnswers, DayWindowIsExactSecondsWithBothBoundsInclusive)
{
    // 7 × 86,400 s before now is 2025-06-08T12:00:00Z.
    const std::vector<UsageSession> sessions {
        session("start", "2025-06-08T12:00:00Z"),
        session("before-start", "2025-06-08T11:59:59Z"),
        session("now", "2025-06-15T12:00:00Z"),
        session("after-now", "2025-06-15T12:00:01Z"),
        session("start-in-other-zone", "2025-06-08T14:00:00+02:00"),
        session("no-date", std::nullopt),
        session("bare-date", "2025-06-14"),
    };
    // One session lies a second before the window and one a second after it. 14:00+02:00 is the
    // same instant as the start, 12:00Z, so it is kept and follows "start" as a tie. The missing
    // dates are the absent one and the bare one.
    const auto week = answer(sessions, AgentRuntime::codex, {}, 7);
    EXPECT_EQ(ids(week.sessions), (std::vector<std::string> {"now", "start", "start-in-other-zone"}));
    EXPECT_EQ(week.missingDates, 2);

    // Without a window every row passes, dateless ones last in report order; they still count as missing.
    const auto all = answer(sessions);
    // "after-now" leads here: a time in the future is dropped by a window, not by the sorting.
    EXPECT_EQ(ids(all.sessions),
        (std::vector<std::string> {
            "after-now", "now", "start", "start-in-other-zone", "before-start", "no-date", "bare-date"}));
    EXPECT_EQ(all.missingDates, 2);

    // A zero-day window holds exactly now; a negative one holds nothing.
    EXPECT_EQ(ids(answer(sessions, AgentRuntime::codex, {}, 0).sessions), (std::vector<std::string> {"now"}));
    EXPECT_TRUE(answer(sessions, AgentRuntime::codex, {}, -1).sessions.empty());
    // Day counts beyond any clock do not overflow: everything dated up to now passes.
    EXPECT_EQ(answer(sessions, AgentRuntime::codex, {}, std::numeric_limits<std::int64_t>::max()).sessions.size(), 4U);
}

TEST(ActivityAnswers, TimesWithAndWithoutFractionsCountButNotBareDatesOrZonelessTimes)
{
    const std::vector<UsageSession> sessions {
        session("fraction", "2025-06-14T10:00:00.123Z"),
        session("whole", "2025-06-14T10:00:00+01:00"),
        session("bare-date", "2025-06-14"),
        session("no-zone", "2025-06-14T10:00:00"),
        session("garbage", "yesterday"),
        session("empty", ""),
    };
    // The window is wide enough for both readable times, so a session left out here was left out
    // for its format. 10:00+01:00 is 09:00Z and therefore comes after the fractional 10:00Z. The
    // other four texts, the empty one included, count as missing dates.
    const auto answers = answer(sessions, AgentRuntime::codex, {}, 30);
    EXPECT_EQ(ids(answers.sessions), (std::vector<std::string> {"fraction", "whole"}));
    EXPECT_EQ(answers.missingDates, 4);
}

TEST(ActivityAnswers, FolderMatchesItselfAndDescendantsByStandardisedPath)
{
    // Five of these projects are absolute paths: same, sub, sibling, dotted and parent. That is
    // the number the root folder has to give further down.
    const std::vector<UsageSession> sessions {
        session("same", "2025-06-14T10:00:00Z", "/work/app"),
        session("sub", "2025-06-14T09:00:00Z", "/work/app/sub"),
        session("sibling", "2025-06-14T08:00:00Z", "/work/app2"),
        session("dotted", "2025-06-14T07:00:00Z", "/work/x/../app/./lib/"),
        session("encoded", "2025-06-14T06:00:00Z", "-work-app"),
        session("relative", "2025-06-14T05:00:00Z", "work/app"),
        session("empty", "2025-06-14T04:00:00Z", ""),
        session("none", "2025-06-14T03:00:00Z", std::nullopt),
        session("parent", "2025-06-14T02:00:00Z", "/work"),
    };
    // "/work/x/../app/./lib/" standardises to /work/app/lib and so lies inside. "/work/app2"
    // shares the leading text but not the whole component, and "-work-app" and "work/app" are not
    // absolute.
    const std::vector<std::string> expected {"same", "sub", "dotted"};
    // All four spellings standardise to /work/app, so they must give the same sessions.
    for (const std::string_view folder : {"/work/app", "/work/app/", "/work/./app", "/work/app/sub/.."}) {
        SCOPED_TRACE(folder);
        const auto answers = answer(sessions, AgentRuntime::codex, folder);
        EXPECT_EQ(ids(answers.sessions), expected);
        // Counted over every runtime row, before the folder applies; an empty project text is present.
        EXPECT_EQ(answers.missingProjects, 1);
        EXPECT_EQ(answers.missingDates, 0);
    }
    // The root holds every absolute project.
    EXPECT_EQ(answer(sessions, AgentRuntime::codex, "/").sessions.size(), 5U);
    // No folder: every row, with or without a project.
    EXPECT_EQ(answer(sessions).sessions.size(), sessions.size());
}

TEST(ActivityAnswers, NewestFirstByInstantWithTiesInReportOrder)
{
    // Comparing the texts would go wrong twice: "11:00+02:00" would beat "10:00Z" although it is
    // 09:00Z, and "12:00+02:00" would beat "tie-first" although both are 10:00Z.
    const std::vector<UsageSession> sessions {
        session("plus-two", "2025-06-02T11:00:00+02:00"), // 09:00Z
        session("utc", "2025-06-02T10:00:00Z"),
        session("tie-first", "2025-06-03T10:00:00Z"),
        session("tie-second", "2025-06-03T12:00:00+02:00"),
        session("missing-first", std::nullopt),
        session("unreadable", "soon"),
        session("newest", "2025-06-04T00:00:00.5Z"),
    };
    // An absent time and an unreadable one rank alike: both come last, in input order.
    const std::vector<std::string> expected {
        "newest", "tie-first", "tie-second", "utc", "plus-two", "missing-first", "unreadable"};
    EXPECT_EQ(ids(answer(sessions).sessions), expected);
    // The list without folder or window has to follow the same order as the full answers.
    EXPECT_EQ(ids(ActivityAnswers::runtimeSessionsNewestFirst(sessions, AgentRuntime::codex)), expected);
    EXPECT_TRUE(ActivityAnswers::runtimeSessionsNewestFirst(sessions, AgentRuntime::devin).empty());
}

TEST(ActivityAnswers, SumsSaturateAndLeaveCacheCreationOut)
{
    // Session "c" belongs to another runtime; were it let in, the cached sum would be 16 instead
    // of 15.
    const std::vector<UsageSession> sessions {
        session("a", "2025-06-14T10:00:00Z", "/w", "codex",
            {.input = maxTokens - 5, .cacheCreation = 1000, .cacheRead = 7, .output = 3, .total = 10}),
        session("b", "2025-06-14T09:00:00Z", "/w", "codex",
            {.input = 10, .cacheCreation = 1000, .cacheRead = 8, .output = maxTokens, .total = 20}),
        session("c", "2025-06-14T08:00:00Z", "/w", "claude", {.input = 1, .cacheRead = 1, .output = 1, .total = 1}),
    };
    const auto answers = answer(sessions);
    // maxTokens - 5 + 10 would wrap round to 4, so the sum has to stop at the maximum. The output
    // sum, 3 + maxTokens, meets the same limit.
    EXPECT_EQ(answers.input, maxTokens);
    // 7 + 8 from the cache reads; with the two cache creations it would be 2,015.
    EXPECT_EQ(answers.cached, 15U);
    EXPECT_EQ(answers.output, maxTokens);
}

TEST(ActivityAnswers, LargestAreTheThreeBiggestTotalsWithTiesNewestFirst)
{
    const std::vector<UsageSession> sessions {
        session("old-big", "2025-06-01T10:00:00Z", "/w", "codex", {.total = 500}),
        session("tie-old", "2025-06-02T10:00:00Z", "/w", "codex", {.total = 300}),
        session("tie-new", "2025-06-05T10:00:00Z", "/w", "codex", {.total = 300}),
        session("small", "2025-06-06T10:00:00Z", "/w", "codex", {.total = 1}),
        session("outside", "2025-06-06T10:00:00Z", "/elsewhere", "codex", {.total = 9000}),
    };
    // The folder applies before the choice, or "outside" with 9,000 would lead. "small" is the
    // newest match but ranks fourth by total, and of the two with 300 the one from 5 June precedes
    // the one from 2 June.
    EXPECT_EQ(ids(answer(sessions, AgentRuntime::codex, "/w").largest),
        (std::vector<std::string> {"old-big", "tie-new", "tie-old"}));
    // Fewer than three sessions give a shorter list, without padding.
    const std::vector<UsageSession> two(sessions.begin(), sessions.begin() + 2);
    EXPECT_EQ(ids(answer(two).largest), (std::vector<std::string> {"old-big", "tie-old"}));
    EXPECT_TRUE(answer({}).largest.empty());
}

TEST(ActivityAnswers, NoSessionsGiveEmptyAnswers)
{
    // Comparing with a default-constructed value checks the sums, lists and missing counts
    // together, and shows that a folder and a window leave no trace when there are no sessions.
    EXPECT_EQ(answer({}, AgentRuntime::cursor, "/w", 7), ActivityAnswers {});
}

} // namespace

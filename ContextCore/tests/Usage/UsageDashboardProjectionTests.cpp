/*
 * Checks how one usage report is projected into dashboard data: a slice, trend points, model rows,
 * recent sessions and project rows. Tests build a small report and send it through `project`,
 * which supplies a fixed `now` and defaults, so a call names just the parameters it varies. For
 * agent services the trend and model rows come from `daily`, and the session and project figures
 * from `sessions`. Devin figures come from the window of the chosen range instead. Day totals and
 * model rows are set independently, so a result shows which of them it was read from.
 */
#include "ContextCore/Usage/UsageDashboardProjection.h"

#include <gtest/gtest.h>

#include <date/date.h>
#include <fmt/format.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace ContextCore;

namespace {

constexpr auto maxTokens = std::numeric_limits<std::uint64_t>::max();

// The result is dereferenced unchecked. `now` below calls this during static initialisation, so
// its text has to parse before any test runs.
Instant at(std::string_view text)
{
    return *parseISO8601(text);
}

// Input and cache creation stay 0, so the generated tokens equal `output`.
UsageTotals totals(std::uint64_t output, double cost = 0, std::uint64_t cacheRead = 0)
{
    return {.inputTokens = 0,
        .cacheCreationTokens = 0,
        .cacheReadTokens = cacheRead,
        .outputTokens = output,
        .totalTokens = output,
        .costUSD = cost};
}

UsageModel model(std::string name, std::uint64_t output, bool priced = true, bool fallback = false)
{
    // Each model row costs 0.5, so the cost of a merged row tells how many rows went into it.
    return {std::move(name), totals(output, 0.5), fallback, priced};
}

// Holds one agent per entry. Two agents on the same date take two entries with the same period.
UsageDay day(std::string period, std::string agent, UsageTotals figures, std::vector<UsageModel> models = {})
{
    return {std::move(period), {{std::move(agent), figures, std::move(models)}}, std::nullopt};
}

// Each session costs 0.25 and has 2 cache reads, which makes the sums in a project row easy to
// trace back.
UsageSession session(std::string id, std::optional<std::string> lastActivity, std::optional<std::string> project = {},
    std::uint64_t output = 1, std::string agent = "claude", std::vector<UsageModel> models = {})
{
    return {.sessionID = std::move(id),
        .agent = std::move(agent),
        .lastActivity = std::move(lastActivity),
        .project = std::move(project),
        .reasoningOutputTokens = 0,
        .totals = totals(output, 0.25, 2),
        .models = std::move(models)};
}

LocalUsageReport report(std::vector<UsageDay> days, std::vector<UsageSession> sessions = {})
{
    LocalUsageReport value;
    value.status = "ready";
    value.provenance.engine = "ccusage";
    value.provenance.version = "20.0.24";
    value.provenance.timezone = "UTC";
    value.daily = std::move(days);
    // An omitted argument stores an empty list, not an absent one.
    value.sessions = std::move(sessions);
    return value;
}

// 2025-06-15 is a Sunday.
const Instant now = at("2025-06-15T12:00:00Z");

// The default range is unbounded, so dates filter nothing but the future unless a test asks for a
// range.
UsageDashboardProjection project(const LocalUsageReport& input, UsageService service = UsageService::claude,
    std::optional<std::string> model = std::nullopt, UsageRange range = UsageRange::all,
    UsageChartScale scale = UsageChartScale::day, UsageChartMetric metric = UsageChartMetric::generated)
{
    return UsageDashboardProjection::build(input, service, model, range, scale, metric, now);
}

std::vector<std::string> periods(const UsageDashboardProjection& projection)
{
    std::vector<std::string> result;
    for (const auto& point : projection.trend)
        result.push_back(point.period);
    return result;
}

// Subtracting on sys_days crosses month ends correctly: 15 days before 06-15 is 05-31. The zero
// padding is needed to match the period text of the trend points.
std::string dayBefore(int days)
{
    const date::year_month_day result {date::sys_days(date::year(2025) / 6 / 15) - date::days(days)};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(result.year()), static_cast<unsigned>(result.month()),
        static_cast<unsigned>(result.day()));
}

} // namespace

TEST(UsageChartTest, MetricsAndScales)
{
    EXPECT_EQ(fromString<UsageChartMetric>("Est. cost"), UsageChartMetric::estimatedCost);
    // Parsing takes the display text, so the enumerator's own name is refused.
    EXPECT_EQ(fromString<UsageChartMetric>("generated"), std::nullopt);
    EXPECT_EQ(fromString<UsageChartScale>("Week"), UsageChartScale::week);
    const UsageTotals figures {.inputTokens = 1,
        .cacheCreationTokens = 2,
        .cacheReadTokens = 40,
        .outputTokens = 3,
        .totalTokens = 99,
        .costUSD = 1.5};
    // 1 + 2 + 3 = 6. The 40 cache reads and the stated total of 99 are not used.
    EXPECT_EQ(value(UsageChartMetric::generated, figures), 6.0);
    EXPECT_EQ(value(UsageChartMetric::cacheRead, figures), 40.0);
    EXPECT_EQ(value(UsageChartMetric::estimatedCost, figures), 1.5);
    // The sum has to saturate as an integer before it becomes a double; wrapping would give 0.
    EXPECT_EQ(value(UsageChartMetric::generated, UsageTotals {.inputTokens = maxTokens, .outputTokens = 1}),
        static_cast<double>(maxTokens));
}

TEST(UsageDashboardProjectionTest, UnavailableReportAndCursorGiveOnlyTheSlice)
{
    // The report is filled with usable rows, so an empty result can come only from its status.
    auto unavailable = report({day("2025-06-15", "codex", totals(5), {model("gpt-5", 5)})},
        {session("a", "2025-06-15T10:00:00Z", "/p", 1, "codex")});
    unavailable.status = "unavailable";
    const auto codex = project(unavailable, UsageService::codex);
    // The expected value sets just the slice, so the comparison also requires that the other
    // fields keep their defaults.
    EXPECT_EQ(codex,
        UsageDashboardProjection {.slice = unavailable.slice(UsageService::codex, std::nullopt, UsageRange::all, now)});

    const auto ready = report({day("2025-06-15", "codex", totals(5), {model("gpt-5", 5)})});
    EXPECT_EQ(project(ready, UsageService::cursor), UsageDashboardProjection {});

    // Stale is read like ready.
    auto stale = ready;
    stale.status = "stale";
    stale.stale = true;
    EXPECT_EQ(project(stale, UsageService::codex), project(ready, UsageService::codex));
    // Makes sure that the comparison above did not succeed on two empty projections.
    EXPECT_EQ(project(ready, UsageService::codex).trend.size(), 1u);
}

TEST(UsageDashboardProjectionTest, DaysInRangeNeverIncludeTheFuture)
{
    // The rows are given newest first, while the trend must come out oldest first.
    const auto input = report({
        day("2025-06-16", "claude", totals(1000)), // after today
        day("2025-06-15", "claude", totals(1)),
        day("2025-06-09", "claude", totals(10)), // the start day of the week
        day("2025-06-08", "claude", totals(100)),
    });
    struct Case {
        UsageRange range;
        std::vector<std::string> periods;
    };
    // The week ending on Sunday 06-15 starts on 06-09. The unbounded range has no first day but
    // still stops at today, so 06-16 is missing from it too.
    const std::vector<Case> cases {
        {UsageRange::week, {"2025-06-09", "2025-06-15"}},
        {UsageRange::month, {"2025-06-08", "2025-06-09", "2025-06-15"}},
        {UsageRange::all, {"2025-06-08", "2025-06-09", "2025-06-15"}},
    };
    for (const auto& entry : cases) {
        const auto projection = project(input, UsageService::claude, std::nullopt, entry.range);
        EXPECT_EQ(periods(projection), entry.periods) << toString(entry.range);
    }
}

TEST(UsageDashboardProjectionTest, TrendKeepsTheScaleLimitOfLatestPoints)
{
    struct Case {
        int days;
        std::size_t points;
        bool truncated;
    };
    // One day above the limit of 60 points for the day scale, exactly at it, and far below it. The
    // flag is set when a point was cut, not when the limit is merely reached.
    for (const auto& entry : std::vector<Case> {{61, 60, true}, {60, 60, false}, {1, 1, false}}) {
        std::vector<UsageDay> days;
        for (int index = 0; index < entry.days; ++index)
            days.push_back(day(dayBefore(index), "claude", totals(1)));
        const auto projection
            = project(report(days), UsageService::claude, std::nullopt, UsageRange::all, UsageChartScale::day);
        EXPECT_EQ(projection.trend.size(), entry.points) << entry.days;
        EXPECT_EQ(projection.chartTruncated, entry.truncated) << entry.days;
        EXPECT_EQ(projection.trend.back().period, "2025-06-15");
        // With 61 days, the one 60 days back is dropped and the trend starts at dayBefore(59), so
        // the cut falls on the oldest end.
        EXPECT_EQ(projection.trend.front().period, dayBefore(static_cast<int>(entry.points) - 1));
    }
}

TEST(UsageDashboardProjectionTest, WeekAndMonthPeriods)
{
    // The outputs are powers of two, so a sum tells which days went into it: 3 can only be 1 + 2.
    const auto input = report({
        day("2025-06-09", "claude", totals(1)), // Monday
        day("2025-06-15", "claude", totals(2)), // Sunday: the Monday six days earlier
        day("2025-06-08", "claude", totals(4)), // the Sunday before
        day("2025-05-31", "claude", totals(8)),
        day("2025-06-0x", "claude", totals(16), {model("m", 16)}),
    });
    const auto weeks = project(input, UsageService::claude, std::nullopt, UsageRange::all, UsageChartScale::week);
    // A week is named by its Monday. Saturday 05-31 belongs to 05-26 and Sunday 06-08 to 06-02,
    // while 06-09 and 06-15 share one week.
    EXPECT_EQ(weeks.trend, (std::vector<UsageChartPoint> {{"2025-05-26", 8}, {"2025-06-02", 4}, {"2025-06-09", 3}}));
    const auto months = project(input, UsageService::claude, std::nullopt, UsageRange::all, UsageChartScale::month,
        UsageChartMetric::estimatedCost);
    // The day totals carry no cost, yet both months keep their point with a value of 0.
    EXPECT_EQ(months.trend, (std::vector<UsageChartPoint> {{"2025-05", 0}, {"2025-06", 0}}));
    // An unparseable period adds no point but its model rows count.
    ASSERT_EQ(weeks.models.size(), 1u);
    EXPECT_EQ(weeks.models[0].generatedTokens, 16u);
}

TEST(UsageDashboardProjectionTest, ModelRowsMergeFlagsAndOrderByGeneratedThenName)
{
    const auto input = report({
        day("2025-06-14", "claude", totals(10), {model("b", 5, true, true), model("c", 1), model("a", 5)}),
        day("2025-06-15", "claude", totals(10), {model("b", 5, false), model("c", 1)}),
        day("2025-06-15", "codex", totals(99), {model("z", 99)}),
    });
    const auto projection = project(input);
    ASSERT_EQ(projection.models.size(), 3u);
    // Merging adds 5 + 5 tokens and 0.5 + 0.5 cost. One unpriced row is enough to make the result
    // unpriced, and one fallback row is enough to set the fallback flag.
    EXPECT_EQ(projection.models[0], (UsageModelSummary {"b", 10, 0, 1.0, false, true}));
    EXPECT_EQ(projection.models[1], (UsageModelSummary {"a", 5, 0, 0.5, true, false}));
    EXPECT_EQ(projection.models[2], (UsageModelSummary {"c", 2, 0, 1.0, true, false}));

    // A filter: only days with the model add to rows and the trend.
    const auto filtered = project(input, UsageService::claude, "a");
    EXPECT_EQ(filtered.models, (std::vector<UsageModelSummary> {{"a", 5, 0, 0.5, true, false}}));
    // The point takes the model's 5 tokens, not the day's total of 10.
    EXPECT_EQ(filtered.trend, (std::vector<UsageChartPoint> {{"2025-06-14", 5}}));
}

TEST(UsageDashboardProjectionTest, SessionsNeedAUsableTimeOnlyForBoundedRanges)
{
    // Covers a time with a fraction, a plain one, an absent one, an unreadable one, one an hour
    // after `now`, one before the week, and a session of another agent.
    const auto input = report({},
        {session("in", "2025-06-14T10:00:00.123Z"), session("plain", "2025-06-15T11:00:00Z"),
            session("absent", std::nullopt), session("garbled", "yesterday"), session("future", "2025-06-15T13:00:00Z"),
            session("old", "2025-06-01T10:00:00Z"), session("codex", "2025-06-15T10:00:00Z", {}, 1, "codex")});
    const auto week = project(input, UsageService::claude, std::nullopt, UsageRange::week);
    std::vector<std::string> ids;
    for (const auto& entry : week.recentSessions)
        ids.push_back(entry.id);
    EXPECT_EQ(ids, (std::vector<std::string> {"claude:plain", "claude:in"}));
    EXPECT_EQ(week.sessionCount, 2);
    // Without a bounded range the time is not examined: the absent, unreadable and future ones
    // count as well, and just the Codex session is left out.
    EXPECT_EQ(project(input).sessionCount, 6);
}

TEST(UsageDashboardProjectionTest, RecentSessionsNewestInstantFirst)
{
    std::vector<UsageSession> sessions;
    for (int index = 0; index < 10; ++index)
        sessions.push_back(session(fmt::format("s{:02}", index), fmt::format("2025-06-01T{:02}:00:00Z", index)));
    // An hour older than 10:00Z although its text sorts above it.
    sessions.push_back(session("offset", "2025-06-02T11:00:00+02:00"));
    sessions.push_back(session("utc", "2025-06-02T10:00:00Z"));
    // These two share an instant and are added in reverse order, so the id has to break the tie.
    sessions.push_back(session("b-tie", "2025-06-03T10:00:00Z"));
    sessions.push_back(session("a-tie", "2025-06-03T10:00:00Z"));
    sessions.push_back(session("none", std::nullopt));
    const auto projection = project(report({}, sessions));
    // 10 hourly sessions, 2 with different offsets, 2 tied and 1 without a time; the count is
    // taken before the list is cut to twelve.
    EXPECT_EQ(projection.sessionCount, 15);
    ASSERT_EQ(projection.recentSessions.size(), 12u);
    std::vector<std::string> ids;
    for (const auto& entry : projection.recentSessions)
        ids.push_back(entry.id);
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 5),
        (std::vector<std::string> {"claude:a-tie", "claude:b-tie", "claude:utc", "claude:offset", "claude:s09"}));
    // The two tied sessions, "utc" and "offset" take four places, which leaves eight for s09 down
    // to s02.
    EXPECT_EQ(ids.back(), "claude:s02");

    // Thirteen sessions: all counted, twelve listed; one without a time lists last.
    sessions.resize(13);
    // This slot held "b-tie". Twelve sessions with a time remain, so the one without a time is the
    // one that exceeds the list.
    sessions[12] = session("none", std::nullopt);
    const auto thirteen = project(report({}, sessions));
    EXPECT_EQ(thirteen.sessionCount, 13);
    ASSERT_EQ(thirteen.recentSessions.size(), 12u);
    // An unreadable time ranks behind a readable one, even though that session was added first.
    EXPECT_EQ(project(report({}, {session("x", "bad"), session("y", "2025-01-01T00:00:00Z")})).recentSessions[0].id,
        "claude:y");
}

TEST(UsageDashboardProjectionTest, ProjectRowsAndAttribution)
{
    // The projects are given as a slash path used twice, a dashed folder name, an empty text and
    // an absent value.
    const auto input = report({},
        {session("a", "2025-06-15T10:00:00Z", "/Users/me/app", 5), session("b", "2025-06-15T10:00:00Z", "", 1),
            session("c", "2025-06-15T10:00:00Z", std::nullopt, 2),
            session("d", "2025-06-15T10:00:00Z", "-Users-me-zed", 5),
            session("e", "2025-06-15T10:00:00Z", "/Users/me/app", 5)});
    const auto projection = project(input);
    EXPECT_EQ(projection.sessionCount, 5);
    EXPECT_EQ(projection.attributedSessionCount, 4); // the empty project text counts
    ASSERT_EQ(projection.projects.size(), 3u);
    EXPECT_EQ(projection.projects[0].name(), "app");
    // Sessions "a" and "e" have the same path and merge into one row: 5 + 5.
    EXPECT_EQ(projection.projects[0].generatedTokens, 10u);
    EXPECT_EQ(projection.projects[0].sessions, 2);
    EXPECT_EQ(projection.projects[1].name(), "me-zed");
    // Sessions "b" and "c" share this row: 1 + 2 tokens, 2 + 2 cache reads and 0.25 + 0.25 cost.
    // Being counted as attributed above does not give "b" a project row of its own.
    EXPECT_EQ(projection.projects[2],
        (UsageProjectSummary {
            .path = std::nullopt, .generatedTokens = 3, .cacheReadTokens = 4, .costUSD = 0.5, .sessions = 2}));
    EXPECT_EQ(projection.projects[2].id(), "unattributed");
    EXPECT_EQ(projection.projects[2].name(), "Unattributed");
    // In the session list the two keep different names, although they share a project row.
    for (const auto& entry : projection.recentSessions) {
        if (entry.id == "claude:b") {
            EXPECT_EQ(entry.projectName(), "");
        }
        if (entry.id == "claude:c") {
            EXPECT_EQ(entry.projectName(), "Unattributed");
        }
    }

    // A model filter leaves out sessions without that model, even from the counts.
    auto withModel = input;
    (*withModel.sessions)[0].models = {model("m", 7)};
    const auto filtered = project(withModel, UsageService::claude, "m");
    EXPECT_EQ(filtered.sessionCount, 1);
    // The session's figures are replaced by those of the matching model, 7 instead of 5.
    EXPECT_EQ(filtered.recentSessions[0].generatedTokens, 7u);
}

TEST(UsageDashboardProjectionTest, TokenSumsSaturate)
{
    const auto input = report({day("2025-06-14", "claude", totals(maxTokens), {model("m", maxTokens)}),
                                  day("2025-06-15", "claude", totals(maxTokens), {model("m", maxTokens)})},
        {session("a", "2025-06-15T10:00:00Z", "/p", maxTokens), session("b", "2025-06-15T10:00:00Z", "/p", 5)});
    const auto projection = project(input);
    // Wrapping would give one less than the maximum for the model row and 4 for the project row.
    EXPECT_EQ(projection.models[0].generatedTokens, maxTokens);
    EXPECT_EQ(projection.projects[0].generatedTokens, maxTokens);
}

TEST(UsageDashboardProjectionTest, DevinReadsTheRangeWindow)
{
    auto input = report({});
    // The report as a whole is unavailable, but the Devin part below has its own status of
    // "ready", and that is the one that counts for this service.
    input.status = "unavailable";
    DevinUsage devin {.status = "ready",
        .source = "Devin CLI sessions.db \u00b7 read-only",
        .windows = {{.window = "90d",
            .sessions = 4,
            .generatedTokens = 30,
            .cacheReadTokens = 1,
            .costUSD = 0,
            .models = {{"b", 1, 10, -5, 0}, {"a", 3, 10, 0, 0}, {"c", -2, 20, 0, 0}}}},
        .daily = std::vector<DevinUsageDay> {},
        .limitations = {},
        .costAvailable = false};
    input.devin = devin;
    const auto quarter = project(input, UsageService::devin, std::nullopt, UsageRange::quarter);
    ASSERT_EQ(quarter.models.size(), 3u);
    // The order is by generated tokens, 20 first. "a" and "b" tie at 10 and are ordered by name.
    // The rows are unpriced because `costAvailable` is false.
    EXPECT_EQ(quarter.models[0], (UsageModelSummary {"c", 20, 0, 0, false, false}));
    EXPECT_EQ(quarter.models[1].name, "a");
    // The -5 cache reads of "b" are raised to 0.
    EXPECT_EQ(quarter.models[2], (UsageModelSummary {"b", 10, 0, 0, false, false}));
    // Taken from the window itself; adding up the model rows would give 1 + 3 - 2 = 2.
    EXPECT_EQ(quarter.sessionCount, 4);
    EXPECT_TRUE(quarter.trend.empty());
    EXPECT_EQ(project(input, UsageService::devin, "c", UsageRange::quarter).sessionCount, 0); // negative → 0
    // With a filter the count comes from the model's own row, and a model that is not listed gives
    // 0.
    EXPECT_EQ(project(input, UsageService::devin, "a", UsageRange::quarter).sessionCount, 3);
    EXPECT_EQ(project(input, UsageService::devin, "zz", UsageRange::quarter).sessionCount, 0);

    // The report has just a 90-day window, and the week does not fall back to it.
    const auto week = project(input, UsageService::devin, std::nullopt, UsageRange::week);
    EXPECT_TRUE(week.models.empty());
    EXPECT_EQ(week.sessionCount, 0);

    // An absent flag is not read as false: without it the rows count as priced.
    input.devin->costAvailable.reset();
    EXPECT_TRUE(project(input, UsageService::devin, std::nullopt, UsageRange::quarter).models[0].priced);
}

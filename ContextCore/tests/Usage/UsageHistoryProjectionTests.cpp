/*
 * Checks how UsageHistoryProjection turns a usage report, or Devin's daily records alone, into
 * time buckets and ranked series. The helpers build small reports, history() projects them against
 * a fixed clock, and the tests compare periods, series, totals and unattributed amounts. Model and
 * provider groupings draw on daily records, the project grouping on sessions. Series are expected
 * from the largest value down, so the order in the expected vectors matters.
 */
#include "ContextCore/Usage/UsageHistoryProjection.h"

#include <gtest/gtest.h>

#include <date/date.h>
#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

using namespace ContextCore;

namespace {

Instant at(std::string_view text)
{
    return *parseISO8601(text);
}

// Cache reads are twice the output, which lets a cache-read total be told from a generated one:
// output 5 gives 10 cache-read tokens.
UsageTotals totals(std::uint64_t output, double cost = 0)
{
    return {.inputTokens = 0,
        .cacheCreationTokens = 0,
        .cacheReadTokens = output * 2,
        .outputTokens = output,
        .totalTokens = output,
        .costUSD = cost};
}

UsageModel model(std::string name, std::uint64_t output, double cost = 0)
{
    return {std::move(name), totals(output, cost), false, true};
}

// The agent's totals need not match the sum of its models; the gap is what the tests expect to see
// as unattributed.
UsageAgent agent(std::string key, std::uint64_t output, std::vector<UsageModel> models = {}, double cost = 0)
{
    return {std::move(key), totals(output, cost), std::move(models)};
}

UsageDay day(std::string period, std::vector<UsageAgent> agents)
{
    return {std::move(period), std::move(agents), std::nullopt};
}

UsageSession session(std::string id, std::optional<std::string> lastActivity, std::optional<std::string> project,
    std::uint64_t output, std::string agentKey = "claude")
{
    return {.sessionID = std::move(id),
        .agent = std::move(agentKey),
        .lastActivity = std::move(lastActivity),
        .project = std::move(project),
        .reasoningOutputTokens = 0,
        .totals = totals(output),
        .models = {}};
}

LocalUsageReport report(std::vector<UsageDay> days, std::vector<UsageSession> sessions = {})
{
    LocalUsageReport value;
    value.status = "ready";
    value.provenance.engine = "ccusage";
    value.provenance.version = "20.0.24";
    value.provenance.timezone = "UTC";
    value.daily = std::move(days);
    value.sessions = std::move(sessions);
    return value;
}

DevinUsage devin(std::string status, std::vector<DevinUsageDay> days)
{
    return {.status = std::move(status),
        .source = "Devin CLI sessions.db \u00b7 read-only",
        .windows = {},
        .daily = std::move(days),
        .limitations = {},
        .costAvailable = false};
}

// Fixed so that ranges and the future check on sessions don't depend on the day the tests run. It
// is noon, so a session at 13:00 the same day is still ahead.
const Instant now = at("2025-06-15T12:00:00Z");

// An empty agent set means no filter. build takes these arguments in a different order from this
// helper.
UsageHistoryProjection history(const LocalUsageReport& input,
    UsageHistoryGrouping grouping = UsageHistoryGrouping::model, UsageChartMetric metric = UsageChartMetric::generated,
    std::set<std::string> agents = {}, UsageChartScale scale = UsageChartScale::day, UsageRange range = UsageRange::all)
{
    return UsageHistoryProjection::build(input, agents, range, scale, grouping, metric, now);
}

// Counts back from the same date as now, so the two must change together. Going through sys_days
// lets the subtraction cross month ends: 15 days back is 2025-05-31.
std::string dayBefore(int days)
{
    const date::year_month_day result {date::sys_days(date::year(2025) / 6 / 15) - date::days(days)};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(result.year()), static_cast<unsigned>(result.month()),
        static_cast<unsigned>(result.day()));
}

std::vector<std::string> periods(const UsageHistoryProjection& projection)
{
    std::vector<std::string> result;
    for (const auto& bucket : projection.buckets)
        result.push_back(bucket.period);
    return result;
}

} // namespace

TEST(UsageHistoryProjectionTest, GroupingRawValues)
{
    EXPECT_EQ(fromString<UsageHistoryGrouping>("Model provider"), UsageHistoryGrouping::provider);
    EXPECT_EQ(fromString<UsageHistoryGrouping>("provider"), std::nullopt);
    EXPECT_EQ(toString(UsageHistoryGrouping::project), "Project");
}

TEST(UsageHistoryProjectionTest, WhatModelsDoNotAccountForIsUnattributed)
{
    const auto projection
        = history(report({day("2025-06-15", {agent("claude", 100, {model("claude-a", 40), model("claude-b", 20)})})}));
    // The agent reports 100 and its models explain 40 + 20, so the remaining 40 becomes its own
    // series. It ties with claude-a and comes second because ids break ties: "model:claude-a"
    // sorts before "unattributed".
    EXPECT_EQ(projection.series,
        (std::vector<UsageHistorySeries> {{"model:claude-a", "claude-a", 40}, {"unattributed", "Unattributed", 40},
            {"model:claude-b", "claude-b", 20}}));
    EXPECT_EQ(projection.total, 100);
    EXPECT_EQ(projection.unattributed, 40);
    ASSERT_EQ(projection.buckets.size(), 1u);
    EXPECT_EQ(projection.buckets[0].total(), 100);

    // Two models of one provider add into one series.
    const auto providers
        = history(report({day("2025-06-15", {agent("claude", 60, {model("claude-a", 40), model("claude-b", 20)})})}),
            UsageHistoryGrouping::provider);
    EXPECT_EQ(providers.series, (std::vector<UsageHistorySeries> {{"provider:Anthropic", "Anthropic", 60}}));
    EXPECT_EQ(providers.unattributed, 0);
}

TEST(UsageHistoryProjectionTest, CostPartsWithinAMillionthAreKept)
{
    struct Case {
        double modelCost;
        double expectedUnattributed;
        std::size_t seriesCount;
    };
    // The agent's cost is 100. An excess of 0.0000005 passes as rounding, so nothing is
    // unattributed. At 101 the parts exceed the whole, so the model is dropped and all 100 is
    // unattributed. At 60 the model stays and 40 is left over, giving two series.
    for (const auto& entry : std::vector<Case> {{100.0000005, 0, 1}, {101, 100, 1}, {60, 40, 2}}) {
        const auto projection
            = history(report({day("2025-06-15", {agent("codex", 10, {model("gpt-5", 10, entry.modelCost)}, 100)})}),
                UsageHistoryGrouping::model, UsageChartMetric::estimatedCost);
        EXPECT_EQ(projection.unattributed, entry.expectedUnattributed) << entry.modelCost;
        EXPECT_EQ(projection.series.size(), entry.seriesCount) << entry.modelCost;
    }
}

TEST(UsageHistoryProjectionTest, AgentSelectionAndEmptyBuckets)
{
    const auto input = report({
        day("2025-06-14", {agent("claude", 0)}),
        day("2025-06-15", {agent("codex", 5, {model("gpt-5", 5)}), agent("claude", 3, {model("claude-x", 3)})}),
        day("2025-06-16", {agent("claude", 7, {model("claude-x", 7)})}), // after today: `all` still counts it
    });
    const auto claude = history(input, UsageHistoryGrouping::model, UsageChartMetric::generated, {"claude"});
    EXPECT_EQ(periods(claude), (std::vector<std::string> {"2025-06-14", "2025-06-15", "2025-06-16"}));
    // Claude's 0 tokens on 14 June add no value, yet the reported day keeps its bucket.
    EXPECT_TRUE(claude.buckets[0].values.empty());
    EXPECT_EQ(claude.series, (std::vector<UsageHistorySeries> {{"model:claude-x", "claude-x", 10}}));
    EXPECT_EQ(history(input).total, 15);
    const auto week = history(
        input, UsageHistoryGrouping::model, UsageChartMetric::generated, {}, UsageChartScale::day, UsageRange::week);
    // The week range ends today, so 16 June drops out although `all` counts it.
    EXPECT_EQ(periods(week), (std::vector<std::string> {"2025-06-14", "2025-06-15"}));
}

// The day scale shows at most 60 buckets. With more days, the newest 59 keep their own bucket and
// the rest are summed into "Earlier": 70 days put 11 there, 61 put 2, and exactly 60 need no
// merging.
TEST(UsageHistoryProjectionTest, BucketsCondenseToTheScaleLimit)
{
    struct Case {
        int days;
        std::size_t buckets;
        bool earlier;
    };
    for (const auto& entry : std::vector<Case> {{70, 60, true}, {60, 60, false}, {61, 60, true}}) {
        std::vector<UsageDay> days;
        // Days go in newest first while the checks expect buckets oldest first, so the projection
        // has to order them.
        for (int index = 0; index < entry.days; ++index)
            days.push_back(day(dayBefore(index), {agent("claude", 1, {model("m", 1)})}));
        const auto projection = history(report(days));
        ASSERT_EQ(projection.buckets.size(), entry.buckets) << entry.days;
        EXPECT_EQ(projection.buckets.front().period == "Earlier", entry.earlier) << entry.days;
        EXPECT_EQ(projection.buckets.back().period, "2025-06-15");
        if (entry.earlier) {
            const auto merged = static_cast<double>(entry.days - 59);
            EXPECT_EQ(projection.buckets.front().values.at("model:m"), merged);
            EXPECT_EQ(projection.buckets[1].period, dayBefore(58));
        }
    }
}

TEST(UsageHistoryProjectionTest, WeekPeriodsAreNamedByTheirMonday)
{
    const auto input = report({
        day("2025-06-09", {agent("claude", 1)}),
        day("2025-06-15", {agent("claude", 2)}),
        day("2025-06-08", {agent("claude", 4)}),
        day("2025-6-1", {agent("claude", 8)}), // unpadded numbers still name a date
        day("2025-06", {agent("claude", 16)}),
    });
    const auto projection
        = history(input, UsageHistoryGrouping::model, UsageChartMetric::generated, {}, UsageChartScale::week);
    // 15 June 2025 is a Sunday and joins Monday 9 June (1 + 2 = 3), Sunday 8 June belongs to 2
    // June, and Sunday 1 June goes back to 26 May. "2025-06" names no day, so it keeps its own
    // text, which sorts before "2025-06-02".
    EXPECT_EQ(periods(projection), (std::vector<std::string> {"2025-05-26", "2025-06", "2025-06-02", "2025-06-09"}));
    EXPECT_EQ(projection.buckets[3].total(), 3);
    EXPECT_EQ(projection.buckets[2].total(), 4);
    const auto months
        = history(input, UsageHistoryGrouping::model, UsageChartMetric::generated, {}, UsageChartScale::month);
    // Month periods come out as the first seven characters of the text, so "2025-6-1" yields
    // "2025-6-" and stays apart from "2025-06".
    EXPECT_EQ(periods(months), (std::vector<std::string> {"2025-06", "2025-6-"}));
}

TEST(UsageHistoryProjectionTest, VisibleSeriesFoldTheSmallOnesIntoOther)
{
    std::vector<UsageModel> models;
    // The values run 60, 50, 40, 30, 20, 10 and sum to the agent's 210, so no unattributed series
    // joins the count.
    for (int index = 0; index < 6; ++index)
        models.push_back(model(fmt::format("m{}", index), static_cast<std::uint64_t>(60 - index * 10)));
    const auto six = history(report({day("2025-06-15", {agent("claude", 210, models)})}));
    const auto visible = six.visibleSeries();
    // At most five series are visible. With six, the top four stay and the last two fold into
    // "other": 20 + 10 = 30.
    ASSERT_EQ(visible.size(), 5u);
    EXPECT_EQ(visible[3].id, "model:m3");
    EXPECT_EQ(visible[4], (UsageHistorySeries {"other", "Other (2)", 30}));
    // value() must answer for the folded id as well as for real ones, and gives 0 for an id the
    // bucket lacks.
    EXPECT_EQ(six.value(six.buckets[0], "other"), 30);
    EXPECT_EQ(six.value(six.buckets[0], "model:m0"), 60);
    EXPECT_EQ(six.value(six.buckets[0], "model:none"), 0);

    // Without the 10 there are five series, which fit, so none is folded.
    models.pop_back();
    const auto five = history(report({day("2025-06-15", {agent("claude", 200, models)})}));
    EXPECT_EQ(five.visibleSeries(), five.series);

    // Equal values: by id, whatever the labels.
    const auto ties = history(report({day("2025-06-15", {agent("claude", 2, {model("b", 1), model("a", 1)})})}));
    EXPECT_EQ(ties.series[0].id, "model:a");
}

TEST(UsageHistoryProjectionTest, DevinDaysJoinWhenTheReportHasNone)
{
    auto input = report({
        day("2025-06-14", {agent("devin", 5, {model("swe-2", 5)})}),
        day("2025-06-15", {agent("claude", 1, {model("claude-x", 1)})}),
    });
    // These records fill in only days for which the report has no devin agent. On 14 June the
    // report's 5 stands and the 100 is ignored; on 15 June the 50 is added.
    const std::vector<DevinUsageDay> devinDays {
        {"2025-06-14", 1, 100, 0, {{"swe-2", 1, 100, 0, 0}}}, // the report's own figures win
        {"2025-06-15", 1, 50, 7, {{"swe-2", 1, 30, 7, 0}}}, {"2025-06-13", 0, 0, 0, {}}, // nothing: no bucket
    };
    struct Case {
        std::string status;
        UsageChartMetric metric;
        std::set<std::string> agents;
        double total;
    };
    // Generated tokens are 5 + 1 from the report plus Devin's 50, and an "unavailable" status
    // leaves out the 50. The agent filter covers joined days too: devin alone is 5 + 50. Cache
    // reads are 2 * (5 + 1) = 12 plus Devin's 7. No record here carries a cost, so that total is
    // 0.
    const std::vector<Case> cases {
        {"ready", UsageChartMetric::generated, {}, 56},
        {"empty", UsageChartMetric::generated, {}, 56},
        {"unavailable", UsageChartMetric::generated, {}, 6},
        {"ready", UsageChartMetric::generated, {"claude"}, 1},
        {"ready", UsageChartMetric::generated, {"devin"}, 55},
        {"ready", UsageChartMetric::cacheRead, {}, 12 + 7},
        {"ready", UsageChartMetric::estimatedCost, {}, 0},
    };
    for (const auto& entry : cases) {
        input.devin = devin(entry.status, devinDays);
        const auto projection = history(input, UsageHistoryGrouping::model, entry.metric, entry.agents);
        EXPECT_EQ(projection.total, entry.total) << entry.status << " " << toString(entry.metric);
        for (const auto& bucket : projection.buckets)
            EXPECT_NE(bucket.period, "2025-06-13");
    }
    input.devin = devin("ready", devinDays);
    const auto merged = history(input);
    // On 15 June Devin's day has 50 tokens but its model only 30, which leaves 20. The 30 joins
    // the report's 5 under one id, giving 35.
    EXPECT_EQ(merged.unattributed, 20);
    EXPECT_EQ(merged.series[0], (UsageHistorySeries {"model:swe-2", "swe-2", 35}));
}

TEST(UsageHistoryProjectionTest, DevinAloneHasOnlyItsDailyRecords)
{
    const auto part = devin("ready", {{"2025-06-15", 1, 50, 7, {{"swe-2-lite", 1, 30, 7, 0}}}});
    const auto providers = UsageHistoryProjection::build(
        part, UsageRange::week, UsageChartScale::day, UsageHistoryGrouping::provider, UsageChartMetric::generated, now);
    EXPECT_EQ(providers.series,
        (std::vector<UsageHistorySeries> {
            {"provider:Cognition", "Cognition", 30}, {"unattributed", "Unattributed", 20}}));
    // With no cost available, no grouping may produce a series, not even an unattributed one.
    for (const auto grouping : allCases<UsageHistoryGrouping>()) {
        const auto cost = UsageHistoryProjection::build(
            part, UsageRange::all, UsageChartScale::day, grouping, UsageChartMetric::estimatedCost, now);
        EXPECT_TRUE(cost.series.empty());
    }
    const auto projects = UsageHistoryProjection::build(
        part, UsageRange::all, UsageChartScale::day, UsageHistoryGrouping::project, UsageChartMetric::generated, now);
    // Devin's daily records name no project, and their 50 tokens aren't shown as unattributed
    // either; the empty projection still carries the grouping asked for.
    EXPECT_TRUE(projects.series.empty());
    EXPECT_TRUE(projects.buckets.empty());
    EXPECT_EQ(projects.grouping, UsageHistoryGrouping::project);
}

TEST(UsageHistoryProjectionTest, ProjectsComeFromSessionsWithUsableTimes)
{
    // A session counts only if its last activity is known and not after now. "absent" has no time
    // and "future" is an hour ahead, so both are left out even for `all`, unlike a future-dated
    // day in the daily records. "codex" falls to the agent filter.
    const auto input = report({},
        {session("a", "2025-06-15T10:00:00.5Z", "-Users-me-work-app", 5),
            session("b", "2025-06-14T10:00:00Z", "/Users/me/app", 0),
            session("c", "2025-06-14T10:00:00Z", std::nullopt, 3), session("absent", std::nullopt, "/x", 100),
            session("future", "2025-06-15T13:00:00Z", "/x", 100), session("old", "2025-05-01T10:00:00Z", "/old", 9),
            session("codex", "2025-06-14T10:00:00Z", "/x", 100, "codex")});
    const auto projection = history(input, UsageHistoryGrouping::project, UsageChartMetric::generated, {"claude"});
    // Session c names no project, so its 3 is unattributed. Session b's project stays listed
    // although its value is 0.
    EXPECT_EQ(projection.series,
        (std::vector<UsageHistorySeries> {{"project:/old", "old", 9}, {"project:-Users-me-work-app", "work-app", 5},
            {"unattributed", "Unattributed", 3}, {"project:/Users/me/app", "app", 0}}));
    EXPECT_EQ(periods(projection), (std::vector<std::string> {"2025-05-01", "2025-06-14", "2025-06-15"}));
    const auto week = history(input, UsageHistoryGrouping::project, UsageChartMetric::generated, {"claude"},
        UsageChartScale::day, UsageRange::week);
    // The session of 1 May is outside the week, leaving 5 + 0 + 3.
    EXPECT_EQ(week.total, 8);
}

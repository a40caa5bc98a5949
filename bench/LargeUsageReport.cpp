/*
 * Builds a large usage report purely from loop counters and fixed dates, so every call gives the
 * same content. The daily rows come first, oldest day first, each holding all agents, and each
 * agent sums the models beneath it. The sessions follow, drawn from the same agent and model names
 * and the same span of days. Their token figures are made independently, so sessions do not add up
 * to the daily rows.
 */
#include "bench/LargeUsageReport.h"

#include "ContextCore/Support/ISO8601.h"

#include <date/date.h>
#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace Ferrowind::Bench {

using namespace ContextCore;

LocalUsageReport largeUsageReport()
{
    const std::vector<std::string> agents {"claude", "codex", "grok"};
    const std::vector<std::string> models {
        "claude-sonnet-4", "claude-opus-4", "gpt-5", "gpt-5-codex", "o3", "grok-4", "grok-code-fast-1", "swe-2-lite"};
    LocalUsageReport report;
    report.status = "ready";
    report.provenance = {
        .engine = "ccusage", .version = "20.0.24", .generatedAt = "2026-06-15T12:00:00Z", .timezone = "Europe/Paris"};
    const auto today = date::sys_days(date::year(2026) / 6 / 15);
    // Three years of 365 days plus the leap day in 2024 make 1,096 days, from 2023-06-16 up to and
    // including 2026-06-15.
    constexpr int days = 3 * 365 + 1;
    for (int index = days - 1; index >= 0; --index) {
        const date::year_month_day day {today - date::days(index)};
        UsageDay row {fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                          static_cast<unsigned>(day.day())),
            {}, std::nullopt};
        for (std::size_t agent = 0; agent < agents.size(); ++agent) {
            UsageAgent entry {agents[agent], {}, {}};
            for (std::size_t model = 0; model < models.size(); ++model) {
                // Every day, agent and model gets its own number: the model and agent part is at
                // most 7 * 37 + 2 = 261, below the 1,000 between days. On the last day, model 1 of
                // agent 2 gets 1000 + 37 + 2 = 1039, and the integer division by 4 then gives 259.
                const auto tokens
                    = static_cast<std::uint64_t>((index + 1) * 1000 + static_cast<int>(model * 37 + agent));
                const UsageTotals totals {
                    tokens / 4, tokens / 8, tokens * 3, tokens / 2, tokens * 4, static_cast<double>(tokens) / 1e5};
                // The two flags vary separately: models 0, 1, 3 and 5 between them show all four
                // combinations.
                entry.models.push_back({models[model], totals, model % 3 == 0, model % 5 != 0});
                entry.totals.inputTokens += totals.inputTokens;
                entry.totals.cacheCreationTokens += totals.cacheCreationTokens;
                entry.totals.cacheReadTokens += totals.cacheReadTokens;
                entry.totals.outputTokens += totals.outputTokens;
                entry.totals.costUSD += totals.costUSD;
            }
            row.agents.push_back(std::move(entry));
        }
        report.daily.push_back(std::move(row));
    }
    // The session list is optional, so it must be given a value before anything is appended
    // through it.
    report.sessions.emplace();
    for (int index = 0; index < 40'000; ++index) {
        // Sessions wrap around the days, 36 or 37 to each. Session 1500 lands 1500 % 1096 = 404
        // days back, at minute 1500 % 1440 = 60, which is 01:00.
        const auto when = date::sys_days(today) - date::days(index % days) + std::chrono::minutes(index % 1440);
        const auto model = models[static_cast<std::size_t>(index) % models.size()];
        const UsageTotals totals {static_cast<std::uint64_t>(index), 5, 7, 11, 0, 0.01};
        report.sessions->push_back({.sessionID = fmt::format("session-{:08}", index),
            .agent = agents[static_cast<std::size_t>(index) % agents.size()],
            .lastActivity = formatISO8601(std::chrono::time_point_cast<std::chrono::microseconds>(when)),
            .project
            = index % 11 == 0 ? std::nullopt : std::optional(fmt::format("/Users/me/code/project-{}", index % 200)),
            .reasoningOutputTokens = 0,
            .totals = totals,
            .models = {{model, totals, false, true}}});
    }
    return report;
}

} // namespace Ferrowind::Bench

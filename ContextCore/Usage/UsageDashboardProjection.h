#pragma once

// The usage dashboard of one service: its slice, a trend chart by day, week or month, model and
// project rows, the most recent sessions and two session counts. A pure value of its arguments,
// rebuilt on every read; missing or unusable data give empty lists and zero counts.

#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Support/RawValue.h"
#include "ContextCore/Usage/LocalUsageReport.h"
#include "ContextCore/Usage/UsageRange.h"
#include "ContextCore/Usage/UsageService.h"
#include "ContextCore/Usage/UsageTotals.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ContextCore {

// The measure a usage chart plots.
enum class UsageChartMetric { generated, cacheRead, estimatedCost };

template <> struct RawValueTable<UsageChartMetric> {
    static constexpr std::array entries {
        std::pair {UsageChartMetric::generated, std::string_view("Generated")},
        std::pair {UsageChartMetric::cacheRead, std::string_view("Cache read")},
        std::pair {UsageChartMetric::estimatedCost, std::string_view("Est. cost")},
    };
};

// The metric's figure of one totals record.
double value(UsageChartMetric metric, const UsageTotals& totals);

// The period of one chart point: a day, the week named by its Monday, or a month.
enum class UsageChartScale { day, week, month };

template <> struct RawValueTable<UsageChartScale> {
    static constexpr std::array entries {
        std::pair {UsageChartScale::day, std::string_view("Day")},
        std::pair {UsageChartScale::week, std::string_view("Week")},
        std::pair {UsageChartScale::month, std::string_view("Month")},
    };
};

// The most points a chart of this scale keeps: 60 days, 52 weeks, 24 months.
std::size_t pointLimit(UsageChartScale scale);

struct UsageChartPoint {
    std::string period; // "yyyy-MM-dd" (a day or a week's Monday) or "yyyy-MM"
    double value = 0;

    const std::string& id() const { return period; }
    friend bool operator==(const UsageChartPoint&, const UsageChartPoint&) = default;
};

struct UsageModelSummary {
    std::string name;
    std::uint64_t generatedTokens = 0;
    std::uint64_t cacheReadTokens = 0;
    double costUSD = 0;
    bool priced = true; // every record behind the row was priced
    bool fallback = false; // some record behind the row used fallback pricing

    const std::string& id() const { return name; }
    friend bool operator==(const UsageModelSummary&, const UsageModelSummary&) = default;
};

struct UsageProjectSummary {
    std::optional<std::string> path; // absent for sessions without a project
    std::uint64_t generatedTokens = 0;
    std::uint64_t cacheReadTokens = 0;
    double costUSD = 0;
    std::int64_t sessions = 0;

    std::string id() const { return path.value_or("unattributed"); }
    std::string name() const; // "Unattributed", or the project's display name

    friend bool operator==(const UsageProjectSummary&, const UsageProjectSummary&) = default;
};

struct UsageRecentSession {
    std::string id; // agent ":" session id
    std::optional<std::string> project;
    std::optional<std::string> lastActivity;
    std::uint64_t generatedTokens = 0;
    std::uint64_t cacheReadTokens = 0;
    double costUSD = 0;

    std::string projectName() const; // "Unattributed", or the project's display name

    friend bool operator==(const UsageRecentSession&, const UsageRecentSession&) = default;
};

struct UsageDashboardProjection {
    static constexpr std::size_t recentSessionLimit = 12;

    std::optional<UsageSlice> slice;
    std::vector<UsageChartPoint> trend; // oldest first
    bool chartTruncated = false; // older points were dropped to keep the scale's limit
    std::vector<UsageModelSummary> models;
    std::vector<UsageProjectSummary> projects;
    std::vector<UsageRecentSession> recentSessions; // newest first, at most 12
    std::int64_t sessionCount = 0;
    std::int64_t attributedSessionCount = 0; // sessions that name a project, an empty one included

    // `model` none means every model. Never fails.
    static UsageDashboardProjection build(const LocalUsageReport& report, UsageService service,
        const std::optional<std::string>& model, UsageRange range, UsageChartScale scale, UsageChartMetric metric,
        Instant now);

    friend bool operator==(const UsageDashboardProjection&, const UsageDashboardProjection&) = default;
};

} // namespace ContextCore

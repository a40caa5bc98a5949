#pragma once

// The multi-agent usage history chart: series per model, model provider or project with their totals,
// and period buckets condensed to the scale's limit, the oldest merged into "Earlier". Devin's own day
// records join for the days the report has no Devin figures of its own. A pure value, rebuilt on
// every read.

#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Support/RawValue.h"
#include "ContextCore/Usage/LocalUsageReport.h"
#include "ContextCore/Usage/UsageDashboardProjection.h"
#include "ContextCore/Usage/UsageRange.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ContextCore {

enum class UsageHistoryGrouping { model, provider, project };

template <> struct RawValueTable<UsageHistoryGrouping> {
    static constexpr std::array entries {
        std::pair {UsageHistoryGrouping::model, std::string_view("Model")},
        std::pair {UsageHistoryGrouping::provider, std::string_view("Model provider")},
        std::pair {UsageHistoryGrouping::project, std::string_view("Project")},
    };
};

struct UsageHistorySeries {
    std::string id; // "model:…", "provider:…", "project:…", "unattributed" or "other"
    std::string label;
    double value = 0; // the sum over every bucket

    friend bool operator==(const UsageHistorySeries&, const UsageHistorySeries&) = default;
};

struct UsageHistoryBucket {
    std::string period; // a chart period text, or "Earlier"
    std::map<std::string, double> values; // series id → value; absent means 0

    const std::string& id() const { return period; }
    double total() const;

    friend bool operator==(const UsageHistoryBucket&, const UsageHistoryBucket&) = default;
};

struct UsageHistoryProjection {
    std::vector<UsageHistorySeries> series; // largest first, ties by id
    std::vector<UsageHistoryBucket> buckets; // oldest first
    double total = 0; // "unattributed" included
    double unattributed = 0;
    UsageHistoryGrouping grouping = UsageHistoryGrouping::model;
    UsageChartMetric metric = UsageChartMetric::generated;

    // `agents` are agent keys ("codex", "claude", "grok", "devin"); empty selects every agent.
    static UsageHistoryProjection build(const LocalUsageReport& report, const std::set<std::string>& agents,
        UsageRange range, UsageChartScale scale, UsageHistoryGrouping grouping, UsageChartMetric metric, Instant now);

    // Devin's history alone: its daily records only, so nothing for `project` or `estimatedCost`.
    static UsageHistoryProjection build(const DevinUsage& devin, UsageRange range, UsageChartScale scale,
        UsageHistoryGrouping grouping, UsageChartMetric metric, Instant now);

    // At most five: every series when fewer than six, else the first four and "Other (n)".
    std::vector<UsageHistorySeries> visibleSeries() const;

    // The series' value in the bucket; for "other", the bucket's values outside the first four series.
    double value(const UsageHistoryBucket& bucket, std::string_view seriesID) const;

    friend bool operator==(const UsageHistoryProjection&, const UsageHistoryProjection&) = default;
};

} // namespace ContextCore

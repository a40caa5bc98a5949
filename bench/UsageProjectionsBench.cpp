// The usage desk rebuilds its dashboard and history projections on every read, so one build must fit
// in a 60 Hz frame (goal: at most 16 ms) for a report at the 40 MiB scale: three years of days with
// three agents of eight models each, and 40,000 sessions. Each benchmark builds one projection for one
// scale, grouping and metric over all history.
#include "ContextCore/Usage/UsageDashboardProjection.h"
#include "ContextCore/Usage/UsageHistoryProjection.h"

#include "bench/LargeUsageReport.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

using namespace ContextCore;

namespace {

const Instant now = *parseISO8601("2026-06-15T12:00:00Z");

const LocalUsageReport& report()
{
    static const LocalUsageReport value = Ferrowind::Bench::largeUsageReport();
    return value;
}

void BM_Dashboard(benchmark::State& state)
{
    const auto scale = allCases<UsageChartScale>()[static_cast<std::size_t>(state.range(0))];
    const auto metric = allCases<UsageChartMetric>()[static_cast<std::size_t>(state.range(1))];
    state.SetLabel(fmt::format("{} / {}", toString(scale), toString(metric)));
    for (auto _ : state)
        benchmark::DoNotOptimize(UsageDashboardProjection::build(
            report(), UsageService::claude, std::nullopt, UsageRange::all, scale, metric, now));
}
BENCHMARK(BM_Dashboard)->ArgsProduct({{0, 1, 2}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

void BM_History(benchmark::State& state)
{
    const auto scale = allCases<UsageChartScale>()[static_cast<std::size_t>(state.range(0))];
    const auto grouping = allCases<UsageHistoryGrouping>()[static_cast<std::size_t>(state.range(1))];
    const auto metric = allCases<UsageChartMetric>()[static_cast<std::size_t>(state.range(2))];
    state.SetLabel(fmt::format("{} / {} / {}", toString(scale), toString(grouping), toString(metric)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            UsageHistoryProjection::build(report(), {}, UsageRange::all, scale, grouping, metric, now));
}
BENCHMARK(BM_History)->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Catalog resolution over a synthetic home with 5,000 skills spread across every agent's skill
// folders, the projects and the plugin caches (links and copies included), as discovery reports it.
#include "bench/HeapCount.h"
#include "bench/ScratchFolder.h"
#include "bench/SyntheticHome.h"

#include "ContextCore/Discovery/AIContextDiscovery.h"
#include "ContextCore/Skills/SkillPolicyResolver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace ContextCore;

namespace {

// The report a discovery run gives for the synthetic home, with room for every skill in it.
AIContextDiscoveryReport discoveredReport(const fs::path& home)
{
    AIContextDiscovery::Configuration configuration(home);
    configuration.limits.maximumItems = 50'000;
    auto report = AIContextDiscovery::discover(configuration);
    if (!report)
        std::abort();
    // Resolution reads only the items and the coverage.
    report->folderRankings.clear();
    report->folderRankings.shrink_to_fit();
    return *report;
}

void BM_ResolveFiveThousandSkills(benchmark::State& state)
{
    const Ferrowind::Bench::ScratchFolder scratch;
    const fs::path home = scratch / "home";
    const Ferrowind::Bench::SyntheticHomeSize size {.projects = 200,
        .nestedFoldersPerProject = 1,
        .filesPerNestedFolder = 1,
        .skills = 5000,
        .pluginSkills = 600,
        .logBytes = 0};
    Ferrowind::Bench::writeSyntheticHome(home, 11, size);
    const AIContextDiscoveryReport report = discoveredReport(home);

    // Memory of one resolution: what the snapshot keeps, and the high-water mark while building it.
    const std::int64_t baseline = Ferrowind::Bench::HeapCount::live();
    Ferrowind::Bench::HeapCount::resetPeak(baseline);
    std::int64_t retained = 0;
    {
        const SkillCatalogSnapshot once = SkillPolicyResolver::resolve(report);
        retained = Ferrowind::Bench::HeapCount::live() - baseline;
    }
    const std::int64_t peak = Ferrowind::Bench::HeapCount::peak() - baseline;

    SkillCatalogSnapshot snapshot;
    for (auto _ : state) {
        snapshot = SkillPolicyResolver::resolve(report);
        benchmark::DoNotOptimize(snapshot.records.data());
    }
    state.counters["skillItems"]
        = static_cast<double>(std::ranges::count(report.items, AIContextKind::skill, &AIContextItem::kind));
    state.counters["records"] = static_cast<double>(snapshot.records.size());
    state.counters["conflicts"] = static_cast<double>(snapshot.sharing().definitionConflictCount);
    state.counters["review"] = static_cast<double>(snapshot.reviewCount());
    state.counters["snapshotKiB"] = static_cast<double>(retained) / 1024.0;
    state.counters["peakHeapKiB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_ResolveFiveThousandSkills)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();

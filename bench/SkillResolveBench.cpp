// Catalog resolution over a synthetic home with 5,000 skills spread across every agent's skill
// folders, the projects and the plugin caches (links and copies included), as discovery reports it.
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

#include <malloc.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ContextCore;

// Heap bytes in use and their high-water mark, counted for every C++ allocation of the process.
// The replacement operators below hand malloc'd blocks to free, which is what they are.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<std::int64_t> liveBytes {0};
std::atomic<std::int64_t> peakBytes {0};

void* counted(void* pointer)
{
    if (pointer == nullptr)
        throw std::bad_alloc();
    const auto live = liveBytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(pointer)))
        + static_cast<std::int64_t>(malloc_usable_size(pointer));
    auto peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) { }
    return pointer;
}

void released(void* pointer) noexcept
{
    if (pointer == nullptr)
        return;
    liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(pointer)));
    std::free(pointer);
}

} // namespace

void* operator new(std::size_t size)
{
    return counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](std::size_t size)
{
    return counted(std::malloc(size == 0 ? 1 : size));
}
void operator delete(void* pointer) noexcept
{
    released(pointer);
}
void operator delete[](void* pointer) noexcept
{
    released(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    released(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    released(pointer);
}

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
    std::string pattern = "/dev/shm/ferrowind-bench-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        std::abort();
    const fs::path home = fs::path(pattern) / "home";
    const Ferrowind::Bench::SyntheticHomeSize size {.projects = 200,
        .nestedFoldersPerProject = 1,
        .filesPerNestedFolder = 1,
        .skills = 5000,
        .pluginSkills = 600,
        .logBytes = 0};
    Ferrowind::Bench::writeSyntheticHome(home, 11, size);
    const AIContextDiscoveryReport report = discoveredReport(home);

    // Memory of one resolution: what the snapshot keeps, and the high-water mark while building it.
    const std::int64_t baseline = liveBytes.load();
    peakBytes.store(baseline);
    std::int64_t retained = 0;
    {
        const SkillCatalogSnapshot once = SkillPolicyResolver::resolve(report);
        retained = liveBytes.load() - baseline;
    }
    const std::int64_t peak = peakBytes.load() - baseline;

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
    fs::remove_all(pattern);
}
BENCHMARK(BM_ResolveFiveThousandSkills)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();

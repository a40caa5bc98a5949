// The memory inventory over a synthetic home with 500 Claude project stores and 3,000 documents of
// 4–256 KiB: the comparison against sha256sum over the same files, the scan against find over the
// same stores to depth 5. One warm run each, as the goals are stated.
#include "bench/ScratchFolder.h"
#include "bench/SyntheticHome.h"

#include "ContextCore/Memory/MemoryInventory.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace ContextCore;

namespace {

constexpr int scanLimit = 100'000; // above the entries written, so both sides do all the work

double secondsOf(const std::string& command)
{
    const auto started = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

struct Fixture {
    Ferrowind::Bench::ScratchFolder parent;
    fs::path home;
    std::vector<MemoryEntry> entries;
    std::vector<fs::path> stores;
    double sha256sumSeconds = 0;
    double findSeconds = 0;
    double bytes = 0;

    Fixture()
    {
        home = parent / "home";
        Ferrowind::Bench::writeSyntheticHome(
            home, 11, Ferrowind::Bench::SyntheticHomeSize {.memoryProjectStores = 500, .memoryDocuments = 3000});

        const auto inventory = MemoryInventory::scan({}, home, std::nullopt, scanLimit);
        if (!inventory)
            std::abort();
        entries = inventory->entries;
        for (const auto& entry : entries)
            bytes += static_cast<double>(entry.bytes);
        for (const auto& project : fs::directory_iterator(home / ".claude/projects"))
            stores.push_back(project.path() / "memory");
        stores.push_back(home / ".codex/memories");

        const fs::path list = parent / "files.txt";
        {
            std::ofstream out(list);
            for (const auto& entry : entries)
                out << entry.path << '\n';
        }
        const std::string sha = fmt::format("xargs -d '\\n' -a '{}' sha256sum >/dev/null", list.string());
        secondsOf(sha); // warm
        sha256sumSeconds = secondsOf(sha);

        std::string find = "find";
        for (const auto& store : stores)
            find += " '" + store.string() + "'";
        find += " -maxdepth 5 >/dev/null";
        secondsOf(find);
        findSeconds = secondsOf(find);
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void BM_MemoryCompare(benchmark::State& state)
{
    auto& shared = fixture();
    benchmark::DoNotOptimize(MemoryInventory::compare(shared.entries, shared.home)); // warm
    double seconds = 0;
    std::size_t groups = 0;
    int skipped = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const auto comparison = MemoryInventory::compare(shared.entries, shared.home);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!comparison)
            std::abort();
        groups = comparison->groups.size();
        skipped = comparison->skipped;
    }
    const double perRun = seconds / static_cast<double>(state.iterations());
    state.counters["documents"] = static_cast<double>(shared.entries.size());
    state.counters["MB"] = shared.bytes / 1e6;
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["skipped"] = skipped;
    state.counters["sha256sum_ms"] = shared.sha256sumSeconds * 1000;
    state.counters["ratio_to_sha256sum"] = perRun / shared.sha256sumSeconds;
}
BENCHMARK(BM_MemoryCompare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_MemoryScan(benchmark::State& state)
{
    auto& shared = fixture();
    benchmark::DoNotOptimize(MemoryInventory::scan({}, shared.home, std::nullopt, scanLimit)); // warm
    double seconds = 0;
    std::size_t entries = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const auto inventory = MemoryInventory::scan({}, shared.home, std::nullopt, scanLimit);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!inventory)
            std::abort();
        entries = inventory->entries.size();
    }
    const double perRun = seconds / static_cast<double>(state.iterations());
    state.counters["stores"] = static_cast<double>(shared.stores.size());
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["find_ms"] = shared.findSeconds * 1000;
    state.counters["ratio_to_find"] = perRun / shared.findSeconds;
}
BENCHMARK(BM_MemoryScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_MemoryScanRepeated(benchmark::State& state)
{
    auto& shared = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(MemoryInventory::scan({}, shared.home, std::nullopt, scanLimit));
}
BENCHMARK(BM_MemoryScanRepeated)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

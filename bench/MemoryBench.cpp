// The memory inventory over a synthetic home with 500 Claude project stores and 3,000 documents of
// 4–256 KiB: the comparison against sha256sum over the same files, the scan against find over the
// same stores to depth 5. One warm run each, as the goals are stated. Then the scan at half, once and
// twice those documents (the half with half the stores; twice with the same 500, as no more stores are
// walked), each scan paired in every iteration with find over the same stores, with its growth over
// the size half as large. FERROWIND_BENCH_LOAD=N runs N busy processes beside the paired series.
#include "bench/PairedFind.h"
#include "bench/ScratchFolder.h"
#include "bench/SyntheticHome.h"

#include "ContextCore/Memory/MemoryInventory.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace ContextCore;

namespace {

constexpr int scanLimit = 100'000; // above the entries written, so both sides do all the work

// Wall time of a shell command, including the start of the shell. A nonzero exit status aborts, so
// a tool that failed partway cannot serve as a baseline.
double secondsOf(const std::string& command)
{
    const auto started = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// The state shared by the comparison and the plain scan benchmarks: the home, its entries and
// stores, and the tool times. The tools are timed once here, so the ratios in those benchmarks
// divide by a fixed number.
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

        // The scan itself supplies the list of files, so sha256sum later reads the same documents
        // that the comparison is given.
        const auto inventory = MemoryInventory::scan({}, home, std::nullopt, scanLimit);
        if (!inventory)
            std::abort();
        entries = inventory->entries;
        for (const auto& entry : entries)
            bytes += static_cast<double>(entry.bytes);
        // Every project folder is expected to have a memory folder. If one were missing, find
        // would exit with an error and the run would abort.
        for (const auto& project : fs::directory_iterator(home / ".claude/projects"))
            stores.push_back(project.path() / "memory");
        stores.push_back(home / ".codex/memories");

        const fs::path list = parent / "files.txt";
        {
            // The inner scope closes the stream, which flushes the list to disk before xargs opens
            // it.
            std::ofstream out(list);
            for (const auto& entry : entries)
                out << entry.path << '\n';
        }
        // With the line break as the only delimiter, xargs takes spaces and quotes in a path
        // literally.
        const std::string sha = fmt::format("xargs -d '\\n' -a '{}' sha256sum >/dev/null", list.string());
        // The first run only fills the page cache and its time is dropped; the second one counts.
        // The find command below is treated the same way.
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

// Built on first use, so a run filtered to other benchmarks does not pay for it. Callers fetch it
// before their timing loop, which keeps the setup out of the measured time.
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
        // Timed by hand next to the library's own clock, because the ratio counter needs the
        // seconds inside this function.
        const auto started = std::chrono::steady_clock::now();
        const auto comparison = MemoryInventory::compare(shared.entries, shared.home);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!comparison)
            std::abort();
        groups = comparison->groups.size();
        skipped = comparison->skipped;
    }
    // The mean per iteration, which with the single registered iteration is just that run.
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
    // Above 1 the scan is slower than find: 20 ms against 10 ms gives 2.
    state.counters["ratio_to_find"] = perRun / shared.findSeconds;
}
BENCHMARK(BM_MemoryScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same scan with no fixed iteration count, so the library repeats it until the timing is
// steady enough to report.
void BM_MemoryScanRepeated(benchmark::State& state)
{
    auto& shared = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(MemoryInventory::scan({}, shared.home, std::nullopt, scanLimit));
}
BENCHMARK(BM_MemoryScanRepeated)->Unit(benchmark::kMillisecond)->UseRealTime();

// A home with `stores` Claude project stores and `documents` documents, written once per size.
const fs::path& memoryHome(int stores, int documents)
{
    // References into a map stay valid when more sizes are added, so the returned path can be held
    // while other homes are written.
    static std::map<std::pair<int, int>, fs::path> homes;
    if (const auto found = homes.find({stores, documents}); found != homes.end())
        return found->second;
    // The folder has to outlast this call, since later calls with the same size return the stored
    // path without writing anything.
    const fs::path home = Ferrowind::Bench::ScratchFolder::keptUntilExit("memory") / "home";
    Ferrowind::Bench::writeSyntheticHome(
        home, 11, Ferrowind::Bench::SyntheticHomeSize {.memoryProjectStores = stores, .memoryDocuments = documents});
    return homes.emplace(std::pair(stores, documents), home).first->second;
}

// Median scan seconds by document count, kept across the sizes so that each can be compared with
// the one half as large.
std::map<int, double>& pairedSeconds()
{
    static std::map<int, double> seconds;
    return seconds;
}

// Each scan is divided by the find that ran just before it, so a machine that slows down for a
// while affects both sides. Pairs of 20 and 10 ms, then 60 and 30 ms, both give a ratio of 2,
// although the times themselves tripled.
void BM_MemoryScanPairedWithFind(benchmark::State& state)
{
    const int stores = static_cast<int>(state.range(0));
    const int documents = static_cast<int>(state.range(1));
    const fs::path& home = memoryHome(stores, documents);
    std::vector<std::string> find;
    for (const auto& project : fs::directory_iterator(home / ".claude/projects"))
        find.push_back((project.path() / "memory").string());
    find.push_back((home / ".codex/memories").string());
    // The options go last because find expects its starting folders before any expression.
    find.insert(find.end(), {"-maxdepth", "5"});
    Ferrowind::Bench::runFind(find); // warm
    benchmark::DoNotOptimize(MemoryInventory::scan({}, home, std::nullopt, scanLimit));
    // Declared after the warm-up and kept in scope until the function ends, so it spans all the
    // paired runs.
    const Ferrowind::Bench::BackgroundLoad load;
    std::vector<double> scanWall, findWall, ratio;
    std::size_t entries = 0;
    for (auto _ : state) {
        // This find runs inside the iteration, so the time the library reports covers both
        // commands. The scan alone is in the scan_ms counter.
        const auto anchor = Ferrowind::Bench::runFind(find);
        const auto started = std::chrono::steady_clock::now();
        const auto inventory = MemoryInventory::scan({}, home, std::nullopt, scanLimit);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!inventory)
            std::abort();
        entries = inventory->entries.size();
        scanWall.push_back(wall);
        findWall.push_back(anchor.wallSeconds);
        ratio.push_back(wall / anchor.wallSeconds);
    }
    // The median keeps one disturbed run out of the nine from moving the result.
    const double seconds = Ferrowind::Bench::median(scanWall);
    state.counters["stores"] = stores;
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["load_processes"] = load.processes();
    state.counters["scan_ms"] = seconds * 1000;
    state.counters["find_ms"] = Ferrowind::Bench::median(findWall) * 1000;
    state.counters["ratio_to_find"] = Ferrowind::Bench::median(ratio);
    // The 3,000 document run looks up 1,500, and the 6,000 run looks up 3,000. The smallest finds
    // nothing under 750 and gets no growth counter, nor does a size whose half was filtered out.
    // Time in proportion to the documents would give about 2.
    if (const auto half = pairedSeconds().find(documents / 2); half != pairedSeconds().end())
        state.counters["growth_over_half"] = seconds / half->second;
    pairedSeconds()[documents] = seconds;
}
// The sizes must stay in ascending order, because each one reads the median that the smaller one
// stored. An odd number of iterations gives the median a true middle value.
BENCHMARK(BM_MemoryScanPairedWithFind)
    ->Args({250, 1'500})
    ->Args({500, 3'000})
    ->Args({500, 6'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(9);

} // namespace

BENCHMARK_MAIN();

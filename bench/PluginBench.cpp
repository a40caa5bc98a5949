// The plugin inventory over a synthetic home whose caches hold about 60,000 entries (2–3 versions
// per plugin, node_modules in every version, Claude's registry): one scan at the 60,000-entry budget
// against find over the same caches (same prunes, 15 levels below each version folder) plus sha256sum of their SKILL.md
// files. One warm run, as the goal is stated. Then the same home at half, once and twice that many
// plugin skills, each scan paired in every iteration with a plain find of the same caches (same
// prunes and depth), with its growth over the size half as large. FERROWIND_BENCH_LOAD=N runs N
// busy processes beside the paired series.
#include "bench/PairedFind.h"
#include "bench/ScratchFolder.h"
#include "bench/SyntheticHome.h"

#include "ContextCore/Plugins/PluginInventory.h"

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

double secondsOf(const std::string& command)
{
    const auto started = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// The process's peak resident memory so far, in MiB.
double peakResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmHWM:") {
            double kib = 0;
            status >> kib;
            return kib / 1024;
        }
    return 0;
}

struct Fixture {
    Ferrowind::Bench::ScratchFolder parent;
    fs::path home;
    double referenceSeconds = 0;
    double entriesOnDisk = 0;

    Fixture()
    {
        home = parent / "home";
        Ferrowind::Bench::writeSyntheticHome(
            home, 7, Ferrowind::Bench::SyntheticHomeSize {.pluginSkills = 5'000, .pluginHistory = true});

        const std::string caches = fmt::format(
            "'{}' '{}'", (home / ".claude/plugins/cache").string(), (home / ".codex/plugins/cache").string());
        const std::string prunes = "\\( -name node_modules -o -name .git -o -name .venv \\) -prune";
        const std::string reference
            = fmt::format("find {0} -maxdepth 18 {1} -o -print >/dev/null && "
                          "find {0} -maxdepth 18 {1} -o -name SKILL.md -type f -print0 | xargs -0 sha256sum >/dev/null",
                caches, prunes);
        secondsOf(reference); // warm
        referenceSeconds = secondsOf(reference);
        const std::string count = fmt::format("find {} | wc -l > '{}'", caches, (parent / "count").string());
        secondsOf(count);
        std::ifstream(parent / "count") >> entriesOnDisk;
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void BM_PluginScan(benchmark::State& state)
{
    auto& shared = fixture();
    benchmark::DoNotOptimize(PluginInventory::scan(shared.home, std::nullopt, {})); // warm
    double seconds = 0;
    std::size_t entries = 0;
    int versions = 0;
    bool partial = false;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const auto snapshot = PluginInventory::scan(shared.home, std::nullopt, {});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!snapshot)
            std::abort();
        entries = snapshot->entries.size();
        versions = snapshot->versionCount();
        partial = snapshot->isPartial();
    }
    const double perRun = seconds / static_cast<double>(state.iterations());
    state.counters["cache_entries"] = shared.entriesOnDisk;
    state.counters["plugins"] = static_cast<double>(entries);
    state.counters["versions"] = versions;
    state.counters["partial"] = partial ? 1 : 0;
    state.counters["reference_ms"] = shared.referenceSeconds * 1000;
    state.counters["ratio_to_reference"] = perRun / shared.referenceSeconds;
    state.counters["peak_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_PluginScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A home with `skills` plugin skills and their versions' history, written once per size.
const fs::path& pluginHome(int skills)
{
    static std::map<int, fs::path> homes;
    if (const auto found = homes.find(skills); found != homes.end())
        return found->second;
    const fs::path home = Ferrowind::Bench::ScratchFolder::keptUntilExit("plugins") / "home";
    Ferrowind::Bench::writeSyntheticHome(
        home, 7, Ferrowind::Bench::SyntheticHomeSize {.pluginSkills = skills, .pluginHistory = true});
    return homes.emplace(skills, home).first->second;
}

std::map<int, double>& pairedSeconds()
{
    static std::map<int, double> seconds;
    return seconds;
}

void BM_PluginScanPairedWithFind(benchmark::State& state)
{
    const int skills = static_cast<int>(state.range(0));
    const fs::path& home = pluginHome(skills);
    const std::vector<std::string> find {(home / ".claude/plugins/cache").string(),
        (home / ".codex/plugins/cache").string(), "-maxdepth", "18", "(", "-name", "node_modules", "-o", "-name",
        ".git", "-o", "-name", ".venv", ")", "-prune", "-o", "-print"};
    Ferrowind::Bench::runFind(find); // warm
    benchmark::DoNotOptimize(PluginInventory::scan(home, std::nullopt, {}));
    const Ferrowind::Bench::BackgroundLoad load;
    std::vector<double> scanWall, scanCPU, findWall, wallRatio, cpuRatio;
    std::size_t plugins = 0;
    for (auto _ : state) {
        const auto anchor = Ferrowind::Bench::runFind(find);
        const double cpuBefore = Ferrowind::Bench::processCPUSeconds();
        const auto started = std::chrono::steady_clock::now();
        const auto snapshot = PluginInventory::scan(home, std::nullopt, {});
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double cpu = Ferrowind::Bench::processCPUSeconds() - cpuBefore;
        if (!snapshot)
            std::abort();
        plugins = snapshot->entries.size();
        scanWall.push_back(wall);
        scanCPU.push_back(cpu);
        findWall.push_back(anchor.wallSeconds);
        wallRatio.push_back(wall / anchor.wallSeconds);
        cpuRatio.push_back(cpu / anchor.cpuSeconds);
    }
    const double seconds = Ferrowind::Bench::median(scanWall);
    state.counters["plugins"] = static_cast<double>(plugins);
    state.counters["load_processes"] = load.processes();
    state.counters["scan_s"] = seconds;
    state.counters["scan_cpu_s"] = Ferrowind::Bench::median(scanCPU);
    state.counters["find_s"] = Ferrowind::Bench::median(findWall);
    state.counters["ratio_to_find"] = Ferrowind::Bench::median(wallRatio);
    state.counters["cpu_ratio_to_find"] = Ferrowind::Bench::median(cpuRatio);
    if (const auto half = pairedSeconds().find(skills / 2); half != pairedSeconds().end())
        state.counters["growth_over_half"] = seconds / half->second;
    pairedSeconds()[skills] = seconds;
    state.counters["peak_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_PluginScanPairedWithFind)
    ->Arg(2'500)
    ->Arg(5'000)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();

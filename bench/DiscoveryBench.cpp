// Discovery over the large synthetic home, each run paired with `find` walking the same roots to the
// same depths in the same iteration: with the default limits, and with limits raised so the scan
// covers the whole home at half, once and twice the large size. Then the folder ranking of 500 roots
// over 5,000 items, and the scan of one folder 350, 700 and 1,400 levels deep beside `find` over it.
// FERROWIND_BENCH_LOAD=N runs N busy processes beside the raised-limits series.
#include "bench/PairedFind.h"
#include "bench/RaisedDiscoveryLimits.h"
#include "bench/ScratchFolder.h"
#include "bench/SyntheticHome.h"

#include "ContextCore/Discovery/AIContextDiscovery.h"
#include "ContextCore/Discovery/AIContextProjectCatalog.h"
#include "ContextCore/Discovery/FolderRanking.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;
using namespace ContextCore;

namespace {

// The large synthetic home with its projects and skills scaled by `percent` / 100. Written once per
// process and size, in a child so the generator's memory does not count as discovery's.
const fs::path& scaledHome(int percent)
{
    static std::map<int, fs::path> homes;
    if (const auto found = homes.find(percent); found != homes.end())
        return found->second;
    const fs::path folder = Ferrowind::Bench::ScratchFolder::keptUntilExit() / "home";
    const pid_t child = ::fork();
    if (child == 0) {
        auto size = Ferrowind::Bench::SyntheticHomeSize::large();
        size.logBytes = 0; // discovery never reads transcripts; a gigabyte of them only fills memory
        size.projects = size.projects * percent / 100;
        size.skills = size.skills * percent / 100;
        size.pluginSkills = size.pluginSkills * percent / 100;
        Ferrowind::Bench::writeSyntheticHome(folder, 42, size);
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    return homes.emplace(percent, folder).first->second;
}

const fs::path& largeHome()
{
    return scaledHome(100);
}

long threadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("Threads:"))
            return std::strtol(line.c_str() + 8, nullptr, 10);
    return 0;
}

// Samples the process's thread count while it lives.
class ThreadSampler {
public:
    ThreadSampler()
        : thread_([this] {
            while (!stop_.load()) {
                peak_.store(std::max(peak_.load(), threadCount()));
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        })
    {
    }
    ~ThreadSampler() { stopAndJoin(); }
    // Peak thread count, the sampler itself not included.
    long peak()
    {
        stopAndJoin();
        return peak_.load() - 1;
    }

private:
    void stopAndJoin()
    {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
    }
    std::atomic<bool> stop_ {false};
    std::atomic<long> peak_ {0};
    std::thread thread_;
};

double maxResidentMiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

using Ferrowind::Bench::FindRun;
using Ferrowind::Bench::processCPUSeconds;
using Ferrowind::Bench::runFind;

// `find` over the roots a full scan walks, each to the depth the scan may reach there: the home-level
// agent folders (skill depth 12 below their skill folders) and the default project roots (depth 4,
// whose entries the scan still looks at).
FindRun findAsDiscovery(const fs::path& home)
{
    std::vector<std::string> agentFolders;
    for (const char* folder :
        {".codex", ".claude", ".agents", ".cursor", ".grok", ".config/devin/skills", ".config/cognition/skills"})
        agentFolders.push_back((home / folder).string());
    agentFolders.insert(agentFolders.end(), {"-maxdepth", "15"});
    std::vector<std::string> projectRoots;
    for (const char* folder : {"Desktop", "Documents", "Developer", "Projects", "Code", "src"})
        projectRoots.push_back((home / folder).string());
    projectRoots.insert(projectRoots.end(), {"-maxdepth", "5"});
    const auto first = runFind(agentFolders);
    const auto second = runFind(projectRoots);
    return {
        first.wallSeconds + second.wallSeconds, first.cpuSeconds + second.cpuSeconds, first.entries + second.entries};
}

double timeFind(const fs::path& home)
{
    return findAsDiscovery(home).wallSeconds;
}

// The contributions a report's rankings list, and what holds them: a ranking's list is a sequence
// of runs over blocks that many rankings share, so the contributions kept are those of the distinct
// blocks, and each ranking adds its runs.
struct ContributionCount {
    std::size_t listed = 0;
    std::size_t kept = 0;
    std::size_t runs = 0;
};

ContributionCount countContributions(const std::vector<AIContextFolderRanking>& rankings)
{
    ContributionCount count;
    std::unordered_set<const void*> blocks;
    for (const auto& ranking : rankings) {
        count.listed += ranking.sources.size();
        count.runs += ranking.sources.runs().size();
        for (const auto& run : ranking.sources.runs())
            if (blocks.insert(run.block.get()).second)
                count.kept += run.block->size();
    }
    return count;
}

// Each iteration runs the anchor and then the scan, back to back. Wall times swing with the load of
// the machine, so the ratios are medians of the pairs' own ratios; CPU times (user + system, the
// scan's over all its threads) are steadier.
class PairedRuns {
public:
    void add(const FindRun& anchor, double scanWall, double scanCPU)
    {
        anchorWall_.push_back(anchor.wallSeconds);
        anchorCPU_.push_back(anchor.cpuSeconds);
        scanWall_.push_back(scanWall);
        scanCPU_.push_back(scanCPU);
        wallRatio_.push_back(scanWall / anchor.wallSeconds);
        cpuRatio_.push_back(scanCPU / anchor.cpuSeconds);
        entries_ = anchor.entries;
    }

    double scanWall() const { return median(scanWall_); }
    double scanCPU() const { return median(scanCPU_); }

    void report(benchmark::State& state) const
    {
        state.counters["find_s"] = median(anchorWall_);
        state.counters["find_cpu_s"] = median(anchorCPU_);
        state.counters["find_entries"] = static_cast<double>(entries_);
        state.counters["discover_s"] = median(scanWall_);
        state.counters["discover_cpu_s"] = median(scanCPU_);
        state.counters["ratio_to_find"] = median(wallRatio_);
        state.counters["cpu_ratio_to_find"] = median(cpuRatio_);
        state.counters["fastest_ratio_to_find"]
            = *std::ranges::min_element(scanWall_) / *std::ranges::min_element(anchorWall_);
    }

private:
    static double median(std::vector<double> values)
    {
        if (values.empty())
            return 0;
        std::ranges::sort(values);
        const auto middle = values.size() / 2;
        return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }

    std::vector<double> anchorWall_, anchorCPU_, scanWall_, scanCPU_, wallRatio_, cpuRatio_;
    std::int64_t entries_ = 0;
};

void BM_DiscoverLargeHome(benchmark::State& state)
{
    const auto& home = largeHome();
    const AIContextDiscovery::Configuration configuration(home);
    // Warm the page and directory caches for both walkers. The process is small before this first
    // run (the home was written by a child), so its high-water mark is one run's peak.
    timeFind(home);
    const double before = maxResidentMiB();
    benchmark::DoNotOptimize(AIContextDiscovery::discover(configuration));
    const double oneRun = maxResidentMiB();
    PairedRuns paired;
    long peakThreads = 0;
    std::size_t items = 0, rankings = 0, contributions = 0;
    std::int64_t visited = 0;
    for (auto _ : state) {
        const auto find = findAsDiscovery(home);
        ThreadSampler sampler;
        const double cpuBefore = processCPUSeconds();
        const auto start = std::chrono::steady_clock::now();
        auto report = AIContextDiscovery::discover(configuration);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        paired.add(find, wall, processCPUSeconds() - cpuBefore);
        peakThreads = std::max(peakThreads, sampler.peak());
        items = report->items.size();
        rankings = report->folderRankings.size();
        contributions = 0;
        for (const auto& ranking : report->folderRankings)
            contributions += ranking.sources.size();
        visited = report->coverage.visitedEntries;
        benchmark::DoNotOptimize(report);
    }
    // The share of the run that is ranking, timed on its own over the same items and roots.
    {
        std::vector<AIContextItem> rankedItems;
        std::set<std::string> roots;
        {
            auto report = AIContextDiscovery::discover(configuration);
            for (const auto& ranking : report->folderRankings)
                roots.insert(ranking.path);
            rankedItems = std::move(report->items);
        }
        const auto start = std::chrono::steady_clock::now();
        auto ranked = AIContextDiscovery::rank(rankedItems, roots, home, true);
        // Timed without dropping the result, as discover() hands it on.
        state.counters["of_which_rank_s"]
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(ranked);
    }
    paired.report(state);
    state.counters["rss_before_MiB"] = before;
    state.counters["peak_rss_one_run_MiB"] = oneRun;
    state.counters["peak_threads"] = static_cast<double>(peakThreads);
    state.counters["items"] = static_cast<double>(items);
    state.counters["rankings"] = static_cast<double>(rankings);
    state.counters["contributions"] = static_cast<double>(contributions);
    state.counters["visited"] = static_cast<double>(visited);
}
BENCHMARK(BM_DiscoverLargeHome)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The kernel's high-water mark of this process's resident memory, reset first by resetPeakResident().
double peakResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:"))
            return static_cast<double>(std::strtol(line.c_str() + 6, nullptr, 10)) / 1024.0;
    return 0;
}

// Returns freed memory to the system and starts a new high-water mark from what is resident now.
double resetPeakResident()
{
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return peakResidentMiB();
}

// What a size of the raised-limits series measured, for the growth of the next size, twice as large.
struct SeriesPoint {
    double wall = 0;
    double cpu = 0;
    double listed = 0;
    double kept = 0;
};

std::map<int, SeriesPoint>& raisedSeries()
{
    static std::map<int, SeriesPoint> series;
    return series;
}

// Limits raised so the scan covers the whole home: the cost per covered project, not a cut-off,
// is what grows with the home. The argument is the home's size in percent of the large one. Sizes
// run in order, so each one after the first also reports its growth over the size half as large.
void BM_DiscoverRaisedLimits(benchmark::State& state)
{
    const int percent = static_cast<int>(state.range(0));
    const auto& home = scaledHome(percent);
    AIContextDiscovery::Configuration configuration(home);
    configuration.limits = Ferrowind::Bench::raisedDiscoveryLimits();
    timeFind(home);

    // One run first, for its peak resident memory (the process's, from `base` before the run) with
    // discovery alone and with the project catalog after it.
    const double base = resetPeakResident();
    double discoverPeak = 0;
    double catalogPeak = 0;
    std::size_t projects = 0;
    {
        auto report = AIContextDiscovery::discover(configuration);
        discoverPeak = peakResidentMiB();
        projects = AIContextProjectCatalog::projects(*report).size();
        catalogPeak = peakResidentMiB();
    }

    const Ferrowind::Bench::BackgroundLoad load;
    PairedRuns paired;
    double catalogSeconds = 0;
    std::size_t items = 0, rankings = 0;
    std::int64_t visited = 0;
    ContributionCount contributions;
    for (auto _ : state) {
        const auto find = findAsDiscovery(home);
        const double cpuBefore = processCPUSeconds();
        auto start = std::chrono::steady_clock::now();
        auto report = AIContextDiscovery::discover(configuration);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        paired.add(find, wall, processCPUSeconds() - cpuBefore);
        start = std::chrono::steady_clock::now();
        auto catalog = AIContextProjectCatalog::projects(*report);
        catalogSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        items = report->items.size();
        rankings = report->folderRankings.size();
        visited = report->coverage.visitedEntries;
        contributions = countContributions(report->folderRankings);
        benchmark::DoNotOptimize(report);
        benchmark::DoNotOptimize(catalog);
    }
    paired.report(state);
    const auto n = static_cast<double>(state.iterations());
    state.counters["projects_s"] = catalogSeconds / n;
    state.counters["load_processes"] = load.processes();
    state.counters["rss_base_MiB"] = base;
    state.counters["peak_discover_MiB"] = discoverPeak;
    state.counters["peak_with_projects_MiB"] = catalogPeak;
    state.counters["items"] = static_cast<double>(items);
    state.counters["projects"] = static_cast<double>(projects);
    state.counters["rankings"] = static_cast<double>(rankings);
    state.counters["visited"] = static_cast<double>(visited);
    // Every ranking lists each home-level file that reaches it, so the listed count grows with
    // folders times home-level files; what is kept grows with the files and the folders' own runs.
    state.counters["contributions"] = static_cast<double>(contributions.listed);
    state.counters["contributions_kept"] = static_cast<double>(contributions.kept);
    state.counters["contribution_runs"] = static_cast<double>(contributions.runs);
    const SeriesPoint point {paired.scanWall(), paired.scanCPU(), static_cast<double>(contributions.listed),
        static_cast<double>(contributions.kept + contributions.runs)};
    if (const auto half = raisedSeries().find(percent / 2); percent % 2 == 0 && half != raisedSeries().end()) {
        state.counters["wall_growth"] = point.wall / half->second.wall;
        state.counters["cpu_growth"] = point.cpu / half->second.cpu;
        state.counters["contributions_growth"] = point.listed / half->second.listed;
        state.counters["kept_growth"] = point.kept / half->second.kept;
    }
    raisedSeries()[percent] = point;
}
BENCHMARK(BM_DiscoverRaisedLimits)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// 500 ranked project folders, each a git repository, and 5,000 items: 4,000 project files (with
// Claude imports) and 1,000 home-level ones.
struct RankingFixture {
    fs::path home;
    std::vector<AIContextItem> items;
    std::set<std::string> roots;
};

AIContextItem benchItem(
    const fs::path& path, AIContextKind kind, AIContextProvider provider, AIContextScope scope, AIContextOrigin origin)
{
    AIContextItem item;
    item.id = path.string();
    item.path = path.string();
    item.name = path.filename().string();
    item.scope = scope;
    item.kind = kind;
    item.provider = provider;
    item.source = std::string(toString(provider)) + " \xC2\xB7 Bench";
    item.logicalBytes = 2048;
    item.allocatedBytes = 4096;
    item.applicability = origin;
    return item;
}

const RankingFixture& rankingFixture()
{
    static const RankingFixture fixture = [] {
        RankingFixture made;
        made.home = Ferrowind::Bench::ScratchFolder::keptUntilExit() / "home";
        const auto write = [](const fs::path& path, const std::string& text) {
            fs::create_directories(path.parent_path());
            std::ofstream(path) << text;
        };
        write(made.home / ".claude/CLAUDE.md", "Home rules @~/notes.md\n");
        write(made.home / "notes.md", "notes\n");
        made.items.push_back(benchItem(made.home / ".claude/CLAUDE.md", AIContextKind::instruction,
            AIContextProvider::claude, AIContextScope::global, AIContextOrigin::global));
        constexpr std::array providers {AIContextProvider::codex, AIContextProvider::claude, AIContextProvider::agents,
            AIContextProvider::cursor, AIContextProvider::grok, AIContextProvider::devin};
        constexpr std::array folders {".codex/skills", ".claude/skills", ".agents/skills", ".cursor/skills",
            ".grok/skills", ".config/devin/skills"};
        for (int s = 0; s < 999; ++s) {
            const auto index = static_cast<std::size_t>(s) % providers.size();
            made.items.push_back(benchItem(made.home / folders[index] / fmt::format("skill{:04}", s) / "SKILL.md",
                AIContextKind::skill, providers[index], AIContextScope::global, AIContextOrigin::conditional));
        }
        for (int p = 0; p < 500; ++p) {
            const fs::path project = made.home / "Projects" / fmt::format("app{:03}", p);
            fs::create_directories(project / ".git");
            fs::create_directories(project / "src/module");
            made.roots.insert(project.string());
            write(project / "CLAUDE.md", "Project rules @docs/guide.md\n");
            write(project / "docs/guide.md", "Guide @more.md\n");
            write(project / "docs/more.md", "More\n");
            const auto projectItem
                = [&](const fs::path& path, AIContextKind kind, AIContextProvider provider, AIContextOrigin origin) {
                      made.items.push_back(benchItem(path, kind, provider, AIContextScope::project, origin));
                  };
            projectItem(project / "AGENTS.md", AIContextKind::instruction, AIContextProvider::codex,
                AIContextOrigin::inherited);
            projectItem(project / "CLAUDE.md", AIContextKind::instruction, AIContextProvider::claude,
                AIContextOrigin::inherited);
            projectItem(project / "src/module/AGENTS.md", AIContextKind::instruction, AIContextProvider::codex,
                AIContextOrigin::inherited);
            projectItem(project / "GEMINI.md", AIContextKind::instruction, AIContextProvider::gemini,
                AIContextOrigin::conditional);
            projectItem(project / ".cursor/rules/style.mdc", AIContextKind::rule, AIContextProvider::cursor,
                AIContextOrigin::conditional);
            projectItem(project / ".claude/skills/review/SKILL.md", AIContextKind::skill, AIContextProvider::claude,
                AIContextOrigin::conditional);
            projectItem(project / ".agents/skills/lint/SKILL.md", AIContextKind::skill, AIContextProvider::agents,
                AIContextOrigin::conditional);
            projectItem(project / ".claude/agents/reviewer.md", AIContextKind::agentDefinition,
                AIContextProvider::claude, AIContextOrigin::conditional);
        }
        return made;
    }();
    return fixture;
}

void BM_Rankings500RootsBy5000Items(benchmark::State& state)
{
    const auto& fixture = rankingFixture();
    std::size_t rankings = 0, contributions = 0;
    for (auto _ : state) {
        auto result = AIContextDiscovery::rank(fixture.items, fixture.roots, fixture.home, true);
        rankings = result.size();
        contributions = 0;
        for (const auto& ranking : result)
            contributions += ranking.sources.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["items"] = static_cast<double>(fixture.items.size());
    state.counters["roots"] = static_cast<double>(fixture.roots.size());
    state.counters["rankings"] = static_cast<double>(rankings);
    state.counters["contributions"] = static_cast<double>(contributions);
    state.counters["peak_rss_MiB"] = maxResidentMiB();
}
BENCHMARK(BM_Rankings500RootsBy5000Items)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Scanning one folder `levels` deep, up to 1,400, near the longest path the system takes, paired with
// `find` over the same tree (every level of it). The time should grow with the depth alone: work
// that grew with its cube took minutes at 1,400.
void BM_DiscoverDeepFolder(benchmark::State& state)
{
    const auto levels = static_cast<int>(state.range(0));
    const fs::path home = Ferrowind::Bench::ScratchFolder::keptUntilExit();
    std::ofstream(home / "AGENTS.md") << "top";
    // Made one level at a time: the library's own folder making gives up on paths this long.
    fs::path deep = home;
    int folder = ::open(home.c_str(), O_DIRECTORY | O_RDONLY);
    for (int level = 0; level < levels + 3; ++level) {
        const char* name = level < levels ? "d" : level == levels ? ".claude" : level == levels + 1 ? "skills" : "s";
        if (level < levels)
            deep /= "d";
        ::mkdirat(folder, name, 0700);
        const int next = ::openat(folder, name, O_DIRECTORY | O_RDONLY);
        ::close(folder);
        folder = next;
    }
    if (folder < 0)
        std::abort();
    const int skill = ::openat(folder, "SKILL.md", O_CREAT | O_WRONLY, 0600);
    if (skill < 0 || ::write(skill, "skill", 5) != 5)
        std::abort();
    ::close(skill);
    ::close(folder);
    std::size_t items = 0;
    PairedRuns paired;
    for (auto _ : state) {
        const auto find = runFind({home.string()});
        const double cpuBefore = processCPUSeconds();
        const auto start = std::chrono::steady_clock::now();
        auto report = AIContextDiscovery::discoverFolder(deep, home);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        paired.add(find, wall, processCPUSeconds() - cpuBefore);
        if (!report)
            std::abort();
        items = report->items.size();
        benchmark::DoNotOptimize(report);
    }
    paired.report(state);
    state.counters["levels"] = levels;
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_DiscoverDeepFolder)
    ->Arg(350)
    ->Arg(700)
    ->Arg(1400)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();

// Discovery over the large synthetic home, measured beside `find` walking the same roots to the
// same depths: with the default limits, and with limits raised so the scan covers the whole home at
// half, once and twice the large size. Then the folder ranking of 500 roots over 5,000 items.
#include "bench/RaisedDiscoveryLimits.h"
#include "bench/ScratchFolder.h"
#include "bench/SyntheticHome.h"

#include "ContextCore/Discovery/AIContextDiscovery.h"
#include "ContextCore/Discovery/AIContextProjectCatalog.h"
#include "ContextCore/Discovery/FolderRanking.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

// `find` over the roots discovery walks, each to the depth discovery may reach there.
double timeFind(const fs::path& home)
{
    const auto h = home.string();
    const std::string command = fmt::format(
        "find {0}/.codex {0}/.claude {0}/.agents {0}/.cursor {0}/.grok {0}/.config/devin/skills "
        "{0}/.config/cognition/skills -maxdepth 15 >/dev/null 2>&1; "
        "find {0}/Desktop {0}/Documents {0}/Developer {0}/Projects {0}/Code {0}/src -maxdepth 5 >/dev/null 2>&1",
        h);
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) == -1)
        std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
    double findSeconds = 0;
    double discoverSeconds = 0;
    long peakThreads = 0;
    std::size_t items = 0, rankings = 0, contributions = 0;
    std::int64_t visited = 0;
    for (auto _ : state) {
        findSeconds += timeFind(home);
        ThreadSampler sampler;
        const auto start = std::chrono::steady_clock::now();
        auto report = AIContextDiscovery::discover(configuration);
        discoverSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    const auto n = static_cast<double>(state.iterations());
    state.counters["find_s"] = findSeconds / n;
    state.counters["discover_s"] = discoverSeconds / n;
    state.counters["ratio_to_find"] = discoverSeconds / findSeconds;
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

// User and system time of this process (all its threads), or of its waited-for children.
double cpuSeconds(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    const auto seconds
        = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Limits raised so the scan covers the whole home. The argument is the home's size in percent of
// the large one.
void BM_DiscoverRaisedLimits(benchmark::State& state)
{
    const auto& home = scaledHome(static_cast<int>(state.range(0)));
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

    // Wall times swing with the machine's load; the fastest run and the CPU times are steadier.
    double findSeconds = 0, discoverSeconds = 0, catalogSeconds = 0;
    double fastestFind = 1e9, fastestDiscover = 1e9, findCPU = 0, discoverCPU = 0;
    std::size_t items = 0, rankings = 0, contributions = 0;
    for (auto _ : state) {
        const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
        const double find = timeFind(home);
        findCPU += cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
        findSeconds += find;
        fastestFind = std::min(fastestFind, find);
        const double selfBefore = cpuSeconds(RUSAGE_SELF);
        auto start = std::chrono::steady_clock::now();
        auto report = AIContextDiscovery::discover(configuration);
        const double discover = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        discoverCPU += cpuSeconds(RUSAGE_SELF) - selfBefore;
        discoverSeconds += discover;
        fastestDiscover = std::min(fastestDiscover, discover);
        start = std::chrono::steady_clock::now();
        auto catalog = AIContextProjectCatalog::projects(*report);
        catalogSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        items = report->items.size();
        rankings = report->folderRankings.size();
        contributions = 0;
        for (const auto& ranking : report->folderRankings)
            contributions += ranking.sources.size();
        benchmark::DoNotOptimize(report);
        benchmark::DoNotOptimize(catalog);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["find_s"] = findSeconds / n;
    state.counters["discover_s"] = discoverSeconds / n;
    state.counters["ratio_to_find"] = discoverSeconds / findSeconds;
    state.counters["fastest_find_s"] = fastestFind;
    state.counters["fastest_discover_s"] = fastestDiscover;
    state.counters["fastest_ratio_to_find"] = fastestDiscover / fastestFind;
    state.counters["find_cpu_s"] = findCPU / n;
    state.counters["discover_cpu_s"] = discoverCPU / n;
    state.counters["cpu_ratio_to_find"] = discoverCPU / findCPU;
    state.counters["projects_s"] = catalogSeconds / n;
    state.counters["rss_base_MiB"] = base;
    state.counters["peak_discover_MiB"] = discoverPeak;
    state.counters["peak_with_projects_MiB"] = catalogPeak;
    state.counters["items"] = static_cast<double>(items);
    state.counters["projects"] = static_cast<double>(projects);
    state.counters["rankings"] = static_cast<double>(rankings);
    state.counters["contributions"] = static_cast<double>(contributions);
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

// Scanning one folder `levels` deep, up to 1,400, near the longest path the system takes. The time
// should grow with the depth alone: work that grew with its cube took minutes at 1,400.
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
    for (auto _ : state) {
        auto report = AIContextDiscovery::discoverFolder(deep, home);
        if (!report)
            std::abort();
        items = report->items.size();
        benchmark::DoNotOptimize(report);
    }
    state.counters["levels"] = levels;
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_DiscoverDeepFolder)
    ->Arg(350)
    ->Arg(700)
    ->Arg(1400)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();

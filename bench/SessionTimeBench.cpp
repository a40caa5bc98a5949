// The session-time scan and report over the large synthetic home (1 GB of logs), warm page cache,
// one run each: a cold scan against `cat` of the same files, its peak memory against an all-cached
// rescan's, an all-cached rescan of 10,000 files against `stat` of them, and the report build with
// every date by day against one sort of its sweep events.
#include "ContextCore/SessionTime/SessionTimeReport.h"
#include "ContextCore/SessionTime/SessionTimeScanner.h"
#include "bench/ScratchFolder.h"
#include "bench/SyntheticHome.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ContextCore;

namespace {

double secondsOf(const std::function<void()>& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Peak resident memory in KiB of one scan of `home` with its cache in `cache`, run in a fresh
// process: earlier runs do not count, and a forked child would lack the listing threads.
long scanPeakKiB(const fs::path& home, const fs::path& cache)
{
    const auto self = fs::read_symlink("/proc/self/exe");
    FILE* child
        = ::popen(fmt::format("'{}' --scan-once '{}' '{}'", self.string(), home.string(), cache.string()).c_str(), "r");
    if (child == nullptr)
        return -1;
    long peak = -1;
    if (std::fscanf(child, "%ld", &peak) != 1)
        peak = -1;
    ::pclose(child);
    return peak;
}

std::vector<fs::path> sessionFiles(const fs::path& home)
{
    std::vector<fs::path> files;
    for (const auto* root : {".claude/projects", ".codex/sessions"}) {
        if (!fs::exists(home / root))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(home / root))
            if (entry.is_regular_file() && entry.path().extension() == ".jsonl")
                files.push_back(entry.path());
    }
    return files;
}

struct Scratch {
    Ferrowind::Bench::ScratchFolder root {"sessiontime-bench"};
};

void BM_SessionTimeLargeHome(benchmark::State& state)
{
    Scratch scratch;
    const fs::path home = scratch.root / "home";
    Ferrowind::Bench::writeSyntheticHome(home, 1, Ferrowind::Bench::SyntheticHomeSize::large());
    const auto files = sessionFiles(home);
    std::uint64_t bytes = 0;
    for (const auto& file : files)
        bytes += fs::file_size(file);
    std::ofstream list(scratch.root / "files.txt");
    for (const auto& file : files)
        list << file.string() << '\0';
    list.close();
    const fs::path cache = scratch.root / "cache";
    const SessionTimeScanner scanner(home, cache);

    for (auto _ : state) {
        // Warm the page cache, then time cat against a cold (uncached) scan.
        (void)!std::system(fmt::format("xargs -0 cat < {} > /dev/null", (scratch.root / "files.txt").string()).c_str());
        const double cat = secondsOf([&] {
            (void)!std::system(
                fmt::format("xargs -0 cat < {} > /dev/null", (scratch.root / "files.txt").string()).c_str());
        });
        fs::remove_all(cache);
        SessionTimeSnapshot snapshot;
        const double cold = secondsOf([&] { snapshot = scanner.scan(); });
        const double cached = secondsOf([&] { benchmark::DoNotOptimize(scanner.scan()); });
        fs::remove_all(cache);
        const long coldPeak = scanPeakKiB(home, cache);
        const long cachedPeak = scanPeakKiB(home, cache);

        SessionTimeFilter filter;
        filter.agents = {SessionTimeAgent::claude, SessionTimeAgent::codex};
        filter.scale = SessionTimeScale::day;
        SessionTimeReport report {.filter = filter};
        const double build = secondsOf([&] { report = SessionTimeReport::build(snapshot, filter, home.string()); });
        std::vector<std::pair<double, int>> events;
        for (const auto& timeline : snapshot.timelines)
            for (const auto& interval : timeline.intervals)
                if (!timeline.isSubagent) {
                    events.emplace_back(interval.start, 1);
                    events.emplace_back(interval.end, -1);
                }
        const double sort = secondsOf([&] { std::sort(events.begin(), events.end()); });

        state.counters["files"] = static_cast<double>(files.size());
        state.counters["MB"] = static_cast<double>(bytes) / 1e6;
        state.counters["timelines"] = static_cast<double>(snapshot.timelines.size());
        state.counters["cat_s"] = cat;
        state.counters["cold_scan_s"] = cold;
        state.counters["scan_vs_cat_throughput"] = cat / cold;
        state.counters["cached_rescan_s"] = cached;
        state.counters["cold_peak_MiB"] = static_cast<double>(coldPeak) / 1024;
        state.counters["cached_peak_MiB"] = static_cast<double>(cachedPeak) / 1024;
        state.counters["peak_ratio"] = static_cast<double>(coldPeak) / static_cast<double>(cachedPeak);
        state.counters["sweep_events"] = static_cast<double>(events.size());
        state.counters["periods"] = static_cast<double>(report.periods.size());
        state.counters["build_s"] = build;
        state.counters["sort_s"] = sort;
        state.counters["build_vs_sort"] = build / sort;
    }
}
BENCHMARK(BM_SessionTimeLargeHome)->Iterations(1)->Unit(benchmark::kSecond);

void BM_SessionTimeCachedRescanOf10000Files(benchmark::State& state)
{
    Scratch scratch;
    const fs::path home = scratch.root / "home";
    std::vector<fs::path> files;
    for (int index = 0; index < 10'000; ++index) {
        const bool claude = index % 2 == 0;
        const fs::path path = claude
            ? home / ".claude/projects" / fmt::format("-p{:03}", index % 100) / fmt::format("s{:05}.jsonl", index)
            : home / ".codex/sessions/2026/11" / fmt::format("{:02}", 1 + index % 28)
                / fmt::format("r{:05}.jsonl", index);
        fs::create_directories(path.parent_path());
        std::ofstream out(path);
        if (claude)
            out << fmt::format(
                R"({{"type":"user","entrypoint":"cli","cwd":"/w","sessionId":"s{0}","uuid":"a{0}","timestamp":"2026-11-02T10:00:00.000Z","message":{{"role":"user","content":"go"}}}})"
                "\n"
                R"({{"type":"assistant","entrypoint":"cli","cwd":"/w","sessionId":"s{0}","uuid":"b{0}","timestamp":"2026-11-02T10:00:30.000Z","message":{{"role":"assistant","stop_reason":"end_turn","content":[{{"type":"text","text":"Done."}}]}}}})"
                "\n",
                index);
        else
            out << fmt::format(
                R"({{"timestamp":"2026-11-02T10:00:00.000Z","type":"session_meta","payload":{{"id":"c{0}","timestamp":"2026-11-02T10:00:00.000Z","cwd":"/w","originator":"codex-tui","source":"cli"}}}})"
                "\n"
                R"({{"timestamp":"2026-11-02T10:00:01.000Z","type":"event_msg","payload":{{"type":"task_started","turn_id":"A","turn_attribution":{{"turn_trigger":"user"}}}}}})"
                "\n"
                R"({{"timestamp":"2026-11-02T10:00:40.000Z","type":"event_msg","payload":{{"type":"task_complete","turn_id":"A"}}}})"
                "\n",
                index);
        files.push_back(path);
    }
    const SessionTimeScanner scanner(home, scratch.root / "cache");
    benchmark::DoNotOptimize(scanner.scan());
    for (auto _ : state) {
        // The best of five of each: on a shared machine one run of tens of milliseconds mostly
        // measures the neighbours.
        SessionTimeSnapshot snapshot;
        double rescan = std::numeric_limits<double>::infinity();
        double stats = std::numeric_limits<double>::infinity();
        for (int run = 0; run < 5; ++run) {
            rescan = std::min(rescan, secondsOf([&] { snapshot = scanner.scan(); }));
            stats = std::min(stats, secondsOf([&] {
                for (const auto& file : files) {
                    struct stat status { };
                    benchmark::DoNotOptimize(::lstat(file.c_str(), &status));
                }
            }));
        }
        state.counters["cached"]
            = static_cast<double>(snapshot.coverage[0].cachedFiles + snapshot.coverage[1].cachedFiles);
        state.counters["rescan_s"] = rescan;
        state.counters["stat_s"] = stats;
        state.counters["rescan_vs_stat"] = rescan / stats;
    }
}
BENCHMARK(BM_SessionTimeCachedRescanOf10000Files)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// `--scan-once HOME CACHE`: one scan, then the peak resident memory in KiB on standard output.
int main(int argc, char** argv)
{
    if (argc == 4 && std::string_view(argv[1]) == "--scan-once") {
        const SessionTimeScanner scanner(argv[2], fs::path(argv[3]));
        benchmark::DoNotOptimize(scanner.scan());
        rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        std::printf("%ld\n", usage.ru_maxrss);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

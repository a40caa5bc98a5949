// The session-time scan and report over the large synthetic home (1 GB of logs), warm page cache,
// one run each: a cold scan against `cat` of the same files, its peak memory against an all-cached
// rescan's, an all-cached rescan of 10,000 files against `stat` of them, and the report build with
// every date by day against one sort of its sweep events. Then the scan's rows over logs alone at
// three sizes, each paired with its anchor (below).
#include "ContextCore/SessionTime/SessionTimeCache.h"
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
#include <memory>
#include <optional>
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

// Paired rows over logs of 0.5, 1 and 2 GiB (64, 128 and 256 files of about 8 MB), warm page cache:
// a cold scan against `cat` of the same files, and an all-cached rescan against the cold scan and
// against `stat` of the same files plus `cat` of the cache file. Each row's peak resident memory is
// that of one scan run alone in a fresh process, so no row's peak hides another's; the cold row
// also gives the memory the snapshot itself holds (the goal is a peak under 64 MiB at every size,
// the snapshot included, and a rescan within twice its anchor and half the cold scan).

// A home of session logs only, `halves` half-gibibytes of them, with the list of its files for
// xargs. One home at a time: the rows of one size run one after another, and the next size
// replaces it.
struct LogHome {
    int halves = 0;
    std::optional<Ferrowind::Bench::ScratchFolder> root;
    fs::path home;
    fs::path list;
    fs::path cache;
    std::vector<fs::path> files;
    std::uint64_t bytes = 0;
};

const LogHome& logHome(int halves)
{
    static std::unique_ptr<LogHome> current;
    if (current && current->halves == halves)
        return *current;
    current.reset();
    current = std::make_unique<LogHome>();
    LogHome& logs = *current;
    logs.halves = halves;
    logs.root.emplace("sessiontime-logs");
    logs.home = *logs.root / "home";
    logs.cache = *logs.root / "cache";
    Ferrowind::Bench::writeSyntheticHome(
        logs.home, 1, {.logBytes = static_cast<std::uint64_t>(halves) * 512 * 1024 * 1024});
    logs.files = sessionFiles(logs.home);
    for (const auto& file : logs.files)
        logs.bytes += fs::file_size(file);
    logs.list = *logs.root / "files.txt";
    std::ofstream list(logs.list);
    for (const auto& file : logs.files)
        list << file.string() << '\0';
    return logs;
}

void catFiles(const fs::path& list)
{
    (void)!std::system(fmt::format("xargs -0 cat < '{}' > /dev/null", list.string()).c_str());
}

// The best of `runs`: on a shared machine one run mostly measures the neighbours.
double bestOf(int runs, const std::function<void()>& body)
{
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run)
        best = std::min(best, secondsOf(body));
    return best;
}

constexpr int runs = 3;

void logCounters(benchmark::State& state, const LogHome& logs)
{
    state.counters["files"] = static_cast<double>(logs.files.size());
    state.counters["log_MiB"] = static_cast<double>(logs.bytes) / (1024.0 * 1024);
}

// The heap memory the snapshot itself holds, in MiB: the result every scan's peak includes.
double resultMiB(const SessionTimeSnapshot& snapshot)
{
    const auto text = [](const std::string& value) { return value.capacity() > 15 ? value.capacity() + 1 : 0; };
    std::size_t bytes = snapshot.timelines.capacity() * sizeof(SessionTimeline)
        + snapshot.history.capacity() * sizeof(SessionTimeHistoryPrompt);
    for (const auto& timeline : snapshot.timelines) {
        bytes += timeline.intervals.capacity() + timeline.prompts.capacity()
            + timeline.signals.capacity() * sizeof(SessionTimeSignal) + text(timeline.id)
            + (timeline.folder ? text(*timeline.folder) : 0);
    }
    for (const auto& prompt : snapshot.history)
        bytes += text(prompt.folder) + text(prompt.session);
    return static_cast<double>(bytes) / (1024.0 * 1024);
}

void BM_SessionTimeColdScan(benchmark::State& state)
{
    const LogHome& logs = logHome(static_cast<int>(state.range(0)));
    const SessionTimeScanner scanner(logs.home, logs.cache);
    for (auto _ : state) {
        catFiles(logs.list); // warms the page cache
        const double cat = bestOf(runs, [&] { catFiles(logs.list); });
        SessionTimeSnapshot snapshot;
        const double scan = bestOf(runs, [&] {
            fs::remove_all(logs.cache);
            snapshot = scanner.scan();
        });
        fs::remove_all(logs.cache);
        const long peak = scanPeakKiB(logs.home, logs.cache);
        logCounters(state, logs);
        state.counters["cat_s"] = cat;
        state.counters["scan_s"] = scan;
        state.counters["speed_vs_cat"] = cat / scan;
        state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
        state.counters["result_MiB"] = resultMiB(snapshot);
        std::size_t intervals = 0;
        for (const auto& timeline : snapshot.timelines)
            intervals += timeline.intervals.size();
        state.counters["intervals"] = static_cast<double>(intervals);
    }
}

void BM_SessionTimeRescan(benchmark::State& state)
{
    const LogHome& logs = logHome(static_cast<int>(state.range(0)));
    const SessionTimeScanner scanner(logs.home, logs.cache);
    const fs::path cacheFile = scanner.cacheURL();
    for (auto _ : state) {
        catFiles(logs.list);
        fs::remove_all(logs.cache);
        const double cold = secondsOf([&] { benchmark::DoNotOptimize(scanner.scan()); });
        SessionTimeSnapshot snapshot;
        const double rescan = bestOf(runs, [&] { snapshot = scanner.scan(); });
        const double stats = bestOf(runs, [&] {
            for (const auto& file : logs.files) {
                struct stat status { };
                benchmark::DoNotOptimize(::lstat(file.c_str(), &status));
            }
        });
        const double catCache = bestOf(
            runs, [&] { (void)!std::system(fmt::format("cat '{}' > /dev/null", cacheFile.string()).c_str()); });
        const long peak = scanPeakKiB(logs.home, logs.cache);
        const double cacheMiB = static_cast<double>(fs::file_size(cacheFile)) / (1024.0 * 1024);
        logCounters(state, logs);
        state.counters["cached"]
            = static_cast<double>(snapshot.coverage[0].cachedFiles + snapshot.coverage[1].cachedFiles);
        state.counters["cold_s"] = cold;
        state.counters["rescan_s"] = rescan;
        state.counters["rescan_vs_cold"] = rescan / cold;
        state.counters["stat_s"] = stats;
        state.counters["cat_cache_s"] = catCache;
        state.counters["rescan_vs_stat_cat"] = rescan / (stats + catCache);
        state.counters["cache_MiB"] = cacheMiB;
        state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
        state.counters["peak_over_cache_MiB"] = static_cast<double>(peak) / 1024 - cacheMiB;
    }
}

// Peak resident memory in KiB of one cache load of `file`, run in a fresh process.
long loadPeakKiB(const fs::path& file)
{
    const auto self = fs::read_symlink("/proc/self/exe");
    FILE* child = ::popen(fmt::format("'{}' --load-once '{}'", self.string(), file.string()).c_str(), "r");
    if (child == nullptr)
        return -1;
    long peak = -1;
    if (std::fscanf(child, "%ld", &peak) != 1)
        peak = -1;
    ::pclose(child);
    return peak;
}

// A cache file of zeros at the size cap (a hole: it costs no memory) is refused, against reading
// its first bytes with `head` and against loading a missing cache; the peak is one load's.
void BM_SessionTimeZeroCacheAtTheCap(benchmark::State& state)
{
    Scratch scratch;
    const fs::path file = scratch.root / "session-time-cache.json";
    {
        std::ofstream out(file);
    }
    fs::resize_file(file, SessionTimeCache::maximumBytes);
    const fs::path missing = scratch.root / "missing.json";
    for (auto _ : state) {
        bool refused = true;
        const double load = bestOf(runs, [&] { refused = refused && !SessionTimeCache::load(file); });
        const double head = bestOf(
            runs, [&] { (void)!std::system(fmt::format("head -c 64 '{}' > /dev/null", file.string()).c_str()); });
        const double none = bestOf(runs, [&] { benchmark::DoNotOptimize(SessionTimeCache::load(missing)); });
        state.counters["refused"] = refused ? 1 : 0;
        state.counters["cache_MiB"] = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024);
        state.counters["load_s"] = load;
        state.counters["head_s"] = head;
        state.counters["load_vs_head"] = load / head;
        state.counters["missing_s"] = none;
        state.counters["peak_MiB"] = static_cast<double>(loadPeakKiB(file)) / 1024;
        state.counters["missing_peak_MiB"] = static_cast<double>(loadPeakKiB(missing)) / 1024;
    }
}

// Both rows of one size before the next size, so each home is written once.
const bool registered = [] {
    for (const int halves : {1, 2, 4}) {
        benchmark::RegisterBenchmark("BM_SessionTimeColdScan", BM_SessionTimeColdScan)
            ->Arg(halves)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_SessionTimeRescan", BM_SessionTimeRescan)
            ->Arg(halves)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_SessionTimeZeroCacheAtTheCap", BM_SessionTimeZeroCacheAtTheCap)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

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
    // `--load-once CACHE`: one cache load, then the peak resident memory in KiB.
    if (argc == 3 && std::string_view(argv[1]) == "--load-once") {
        benchmark::DoNotOptimize(SessionTimeCache::load(argv[2]));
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

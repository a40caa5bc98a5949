// The usage read. Over a large synthetic home the ccusage tool does the reading, so a load must cost
// about what its five command lines cost when run by hand (goal: at most 1.05 times). Normalising a
// 40 MiB required report must be quicker than jq merely re-printing it (goal: at most half its
// time) and stay within three times the report's size in memory, which a DOM could not. Measuring the
// logs for the tool's memory bound reads file sizes only, so it must cost about what `find` printing
// the same sizes does (goal: at most 1.5 times).
#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/Process.h"
#include "ContextCore/Usage/CCUsageClient.h"
#include "ContextCore/Usage/CCUsageMemoryBound.h"
#include "ContextCore/Usage/CCUsageNormalizer.h"
#include "bench/ScratchFolder.h"
#include "bench/SyntheticHome.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace ContextCore;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path tool = fs::path(FERROWIND_HELPERS_DIR) / "ccusage";
// 40 × 1,048,576 = 41,943,040 bytes, which still fits the 32-bit unsigned shift.
constexpr std::size_t fortyMiB = 40u << 20;

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Resident memory now and its high-water mark, in bytes.
std::uint64_t statusBytes(std::string_view field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The field is passed with its colon, as in "VmRSS:". For "VmRSS:   1234 kB" strtoull skips
    // the blanks, stops at " kB" and gives 1234, so the result is 1,263,616 bytes.
    while (std::getline(status, line))
        if (line.starts_with(field))
            return std::strtoull(line.c_str() + field.size(), nullptr, 10) * 1024;
    // Zero stands for a field that is absent or a status file that could not be read.
    return 0;
}

// On Linux, writing 5 sets the high-water mark VmHWM back to the current resident size. The stream
// is a temporary, so the write is flushed when the statement ends and the mark is reset before the
// function returns.
void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A fixture home in /dev/shm, removed afterwards; FERROWIND_USAGE_HOME names an existing one instead.
class BenchHome {
public:
    BenchHome()
    {
        // A home named by the variable is used as it stands and nothing is written to it, since
        // the writer accepts only an empty folder.
        if (const char* given = std::getenv("FERROWIND_USAGE_HOME")) {
            home_ = given;
            return;
        }
        home_ = root_.emplace("usage-bench") / "home";
        Ferrowind::Bench::writeSyntheticHome(home_, 1, Ferrowind::Bench::SyntheticHomeSize::large());
    }
    const fs::path& path() const { return home_; }

private:
    // Empty when the home was given from outside, so destroying this object leaves that home in
    // place.
    std::optional<Ferrowind::Bench::ScratchFolder> root_;
    fs::path home_;
};

// The hand-run commands and the client get this same small environment, so settings in the
// caller's shell cannot favour one side of the ratio.
ProcessEnvironment toolEnvironment(const fs::path& home)
{
    return {{"HOME", home.string()}, {"PATH", "/usr/bin:/bin"}, {"NO_COLOR", "1"}};
}

// The five command lines of a load, each run as a person would: one after another.
Clock::duration runByHand(const fs::path& home, const fs::path& scratch)
{
    const auto configuration = scratch / "config.json";
    // The temporary stream closes at the end of the statement, so the tool finds a complete file.
    // This happens before the clock starts.
    std::ofstream(configuration) << "{}";
    const std::vector<std::vector<std::string>> commands {
        {"--version"},
        {"daily", "--sections", "daily,session", "--by-agent", "--json", "--offline", "--timezone", "UTC", "--no-color",
            "--config", configuration.string()},
        {"claude", "daily", "--instances", "--json", "--offline", "--timezone", "UTC", "--no-color", "--config",
            configuration.string()},
        {"claude", "session", "--json", "--offline", "--timezone", "UTC", "--no-color", "--config",
            configuration.string()},
        {"grok", "session", "--json", "--offline", "--timezone", "UTC", "--no-color", "--config",
            configuration.string()},
    };
    const auto started = Clock::now();
    for (const auto& arguments : commands) {
        ProcessRequest request;
        request.executable = tool;
        request.arguments = arguments;
        request.environment = toolEnvironment(home);
        request.deadline = std::chrono::minutes(5);
        request.outputCap = CCUsageClient::outputLimit;
        // A failed command would end early and make the hand-run time too short, so the whole
        // program stops instead of reporting a false ratio. The result is tested first because the
        // exit status is read through it.
        if (const auto result = runProcess(request); !result || result->exitStatus != 0)
            std::abort();
    }
    return Clock::now() - started;
}

void BM_LoadUsageOfALargeHome(benchmark::State& state)
{
    const BenchHome home;
    const Ferrowind::Bench::ScratchFolder scratchFolder("usage-scratch");
    const fs::path& scratch = scratchFolder.path();

    CCUsageHost host;
    host.home = home.path();
    host.environment = toolEnvironment(home.path());
    host.zoneSources = {"UTC", std::nullopt};
    host.temporaryParent = scratch;
    host.memoryBound = CCUsageHost::current().memoryBound; // the application's bound on this machine
    const CCUsageClient client(tool, host);

    runByHand(home.path(), scratch); // warms the page cache
    // Only this second run counts. If it takes 10 s and the load 10.4 s, the ratio is 1.04, just
    // within the goal.
    const auto byHand = runByHand(home.path(), scratch);
    Clock::duration load {};
    std::size_t days = 0;
    std::size_t sessions = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        const auto report = client.loadUsage(false);
        // The clock stops before the report is looked at, so reading the counts costs the load
        // nothing.
        load = Clock::now() - started;
        if (!report)
            state.SkipWithError(errorDescription(report.error()).c_str());
        else {
            days = report->daily.size();
            sessions = report->sessions->size();
        }
    }
    state.counters["load_s"] = seconds(load);
    state.counters["by_hand_s"] = seconds(byHand);
    state.counters["ratio"] = seconds(load) / seconds(byHand);
    state.counters["days"] = static_cast<double>(days);
    state.counters["sessions"] = static_cast<double>(sessions);
}
// A fixed count keeps the library from calling the function again with growing counts to find one,
// which would repeat the costly setup. With one pass, the load time kept after the loop is also
// the only one.
BENCHMARK(BM_LoadUsageOfALargeHome)->Iterations(1)->Unit(benchmark::kSecond);

void BM_MeasureLogsOfALargeHome(benchmark::State& state)
{
    const BenchHome home;
    // Both sides measure this one list of folders, which is what makes their byte counts
    // comparable.
    const auto folders = CCUsageMemoryBound::logFolders(home.path(), toolEnvironment(home.path()));
    std::string script = "find";
    // Absent folders are left out, since find reports an error for a starting point that does not
    // exist.
    for (const auto& folder : folders)
        if (fs::is_directory(folder))
            script += " '" + folder.string() + "'";
    // The raw string hands the backslashes to the shell unchanged. find prints one size per line
    // and awk adds them up, so the output is one number and a newline.
    script += R"( -type f \( -name '*.jsonl' -o -name '*.json' \) -printf '%s\n' | awk '{ s += $1 } END { print s }')";
    ProcessRequest find;
    find.executable = "/bin/sh";
    find.arguments = {"-c", script};
    find.environment = {{"PATH", "/usr/bin:/bin"}};
    find.deadline = std::chrono::minutes(1);

    // Best of three each, after a warm-up; both must find the same bytes.
    Clock::duration findBest = Clock::duration::max();
    std::string found;
    for (int run = 0; run < 4; ++run) {
        const auto started = Clock::now();
        const auto result = runProcess(find);
        if (!result || result->exitStatus != 0)
            std::abort();
        // Run 0 only warms the caches; runs 1 to 3 compete for the best time.
        if (run > 0)
            findBest = std::min(findBest, Clock::now() - started);
        found = result->standardOutput;
    }
    Clock::duration best = Clock::duration::max();
    std::optional<std::uint64_t> bytes;
    for (auto _ : state) {
        const auto started = Clock::now();
        bytes = CCUsageMemoryBound::logBytes(folders);
        best = std::min(best, Clock::now() - started);
    }
    // The number is given a newline to match what awk prints, so 1000 is compared as "1000\n". A
    // missing value is caught first, before it is dereferenced.
    if (!bytes || fmt::format("{}\n", *bytes) != found)
        state.SkipWithError("the measured bytes differ from find's");
    state.counters["log_GB"] = bytes ? static_cast<double>(*bytes) / 1e9 : 0;
    state.counters["measure_ms"] = seconds(best) * 1000;
    state.counters["find_ms"] = seconds(findBest) * 1000;
    state.counters["time_vs_find"] = seconds(best) / seconds(findBest);
}
BENCHMARK(BM_MeasureLogsOfALargeHome)->Iterations(4)->Unit(benchmark::kMillisecond);

// A required report of just under 40 MiB: days with three agents and their models, and sessions.
std::string fortyMiBReport()
{
    // Gives the members without braces, so callers can place them inside their own object. The
    // total is the sum of the four parts, 7 + 3 + 11 + 5 = 26 times the seed: seed 10 gives 70,
    // 30, 110 and 50, together 260.
    const auto totals = [](std::uint64_t seed) {
        return fmt::format(R"("inputTokens":{},"cacheCreationTokens":{},"cacheReadTokens":{},"outputTokens":{},)"
                           R"("totalTokens":{},"totalCost":{:.6f})",
            seed * 7, seed * 3, seed * 11, seed * 5, seed * 26, static_cast<double>(seed) / 1000.0);
    };
    // Names wrap round at 40, so seed 39 yields model-39, model-0 and model-1. Each entry after
    // the first brings its own leading comma.
    const auto models = [&](std::uint64_t seed) {
        std::string text = "[";
        for (int index = 0; index < 3; ++index)
            text += fmt::format(R"({}{{"modelName":"model-{}","inputTokens":{},"outputTokens":{},)"
                                R"("cacheCreationTokens":{},"cacheReadTokens":{},"cost":{:.6f},"isFallback":false}})",
                index == 0 ? "" : ",", (seed + static_cast<std::uint64_t>(index)) % 40, seed, seed * 2, seed / 2,
                seed * 4, static_cast<double>(seed) / 3000.0);
        return text + "]";
    };
    std::string report = R"({"daily":[)";
    for (int day = 0; day < 3000; ++day) {
        // Adding to sys_days lets the library handle month ends and leap years: day 31 becomes
        // 2018-02-01 and the last, day 2999, is 2026-03-19.
        const auto date = date::year_month_day(date::sys_days(date::year(2018) / 1 / 1) + date::days(day));
        report += fmt::format(R"({}{{"period":"{:04}-{:02}-{:02}","agents":[)", day == 0 ? "" : ",",
            static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
        const char* agents[] = {"claude", "codex", "grok"};
        // The two seeds differ on purpose of spread: day 2 with agent 1 has totals from seed 4 and
        // models from seed 7. Totals start at seed 1, so they are never zero.
        for (int agent = 0; agent < 3; ++agent)
            report += fmt::format(R"({}{{"agent":"{}",{},"modelBreakdowns":{}}})", agent == 0 ? "" : ",", agents[agent],
                totals(static_cast<std::uint64_t>(day + agent + 1)),
                models(static_cast<std::uint64_t>(day * 3 + agent)));
        report += "]}";
    }
    report += R"(],"session":[)";
    for (std::uint64_t index = 0;; ++index) {
        auto session
            = fmt::format(R"({}{{"agent":"{}","period":"2025/06/01/rollout-{:08}",)"
                          R"("metadata":{{"lastActivity":"2025-06-01T10:00:02.000Z","reasoningOutputTokens":{}}},)"
                          R"({},"modelBreakdowns":{}}})",
                index == 0 ? "" : ",", index % 2 ? "codex" : "claude", index, index % 100, totals(index + 1),
                models(index));
        // The 2 keeps room for the closing "]}", so the report never exceeds 40 MiB. The session
        // that no longer fits is dropped whole, and as commas lead their entries, none is left
        // dangling.
        if (report.size() + session.size() + 2 > fortyMiB)
            break;
        report += session;
    }
    return report + "]}";
}

void BM_NormalizeFortyMiB(benchmark::State& state)
{
    const std::string report = fortyMiBReport();
    // The process id keeps benchmarks running at the same time from sharing a file.
    const auto file = fs::path(fmt::format("/dev/shm/ferrowind-usage-report-{}.json", ::getpid()));
    std::ofstream(file, std::ios::binary) << report;

    // jq only re-prints the document; best of three, after a warm-up.
    ProcessRequest jq;
    jq.executable = "/bin/sh";
    jq.arguments = {"-c", fmt::format("jq -c . '{}' >/dev/null", file.string())};
    jq.environment = {{"PATH", "/usr/bin:/bin"}};
    jq.deadline = std::chrono::minutes(5);
    Clock::duration jqBest = Clock::duration::max();
    for (int run = 0; run < 4; ++run) {
        const auto started = Clock::now();
        if (const auto result = runProcess(jq); !result || result->exitStatus != 0)
            std::abort();
        if (run > 0)
            jqBest = std::min(jqBest, Clock::now() - started);
    }
    // Only jq reads the file; the normaliser works on the string in memory.
    fs::remove(file);

    // A fixed moment keeps the input the same on whatever day the benchmark runs.
    const auto now = *parseISO8601("2025-06-01T00:00:00Z");
    const Clock::duration best = [&] {
        Clock::duration fastest = Clock::duration::max();
        for (auto _ : state) {
            const auto started = Clock::now();
            auto normalized = CCUsageNormalizer::normalize(report, std::nullopt, "20.0.24", {}, {}, "UTC", now);
            // Taken before the result is checked or destroyed, so neither is part of the time.
            fastest = std::min(fastest, Clock::now() - started);
            if (!normalized)
                state.SkipWithError("the report was refused");
            benchmark::DoNotOptimize(normalized);
        }
        return fastest;
    }();

    // Peak memory of one normalisation, counted from the moment before it (the report is already held).
    // As the client holds the tool's output (read in chunks, so with spare capacity), moved in.
    std::string held;
    held.reserve(report.size() + 64);
    // The reserved capacity already holds the text, so assigning does not reallocate. Filling the
    // buffer here makes it resident before the baseline is read, which keeps the input out of the
    // measured growth.
    held.assign(report);
    // Must come after the buffer is filled and right before the baseline: the timed loop above has
    // already raised the mark, and that older peak would otherwise be reported.
    resetPeakResident();
    const auto before = statusBytes("VmRSS:");
    {
        auto normalized = CCUsageNormalizer::normalize(std::move(held), std::nullopt, "20.0.24", {}, {}, "UTC", now);
        benchmark::DoNotOptimize(normalized);
    }
    // The kernel keeps the mark after memory is freed, so it can be read once the result is gone.
    const auto peak = statusBytes("VmHWM:");

    const auto input = static_cast<double>(report.size());
    state.counters["input_MiB"] = input / (1 << 20);
    state.counters["normalize_s"] = seconds(best);
    state.counters["jq_s"] = seconds(jqBest);
    state.counters["time_vs_jq"] = seconds(best) / seconds(jqBest);
    state.counters["extra_memory_vs_input"] = static_cast<double>(peak - before) / input;
    // The input was resident before the baseline, so it is added back here. With a 40 MiB report
    // and 60 MiB of growth, the counter above shows 1.5 and this one 2.5.
    state.counters["memory_with_input_vs_input"] = (static_cast<double>(peak - before) + input) / input;
}
BENCHMARK(BM_NormalizeFortyMiB)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

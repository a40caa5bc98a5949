// The activity-file scan over a Codex sessions folder of 12,000 entries (the recorded-activity
// screen's limit) against `find` with the same pruning, sorted by time and cut to the newest 200 by
// the system's tools; warm cache, one run each.
#include "bench/ScratchFolder.h"

#include "ContextCore/Support/Process.h"
#include "ContextCore/Usage/AgentActivityFiles.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ContextCore;

namespace {

constexpr std::int64_t entries = 12'000;

// ~/.codex/sessions/YYYY/MM/DD/rollout-*.jsonl, as Codex lays it out: 2 years, 24 months, 730 days,
// and the rest files spread over the days, each with its own modification time. In memory, never
// under /tmp or a build folder; removed when the program ends.
struct Fixture {
    Ferrowind::Bench::ScratchFolder root {"activity"};
    fs::path home;
    std::int64_t files = 0;

    Fixture()
    {
        home = root / "home";
        const fs::path sessions = home / ".codex/sessions";
        std::vector<fs::path> days;
        std::int64_t made = 0;
        for (int year = 2024; year <= 2025; ++year) {
            ++made;
            for (int month = 1; month <= 12; ++month) {
                ++made;
                for (int day = 1; day <= 30 + (month % 2); ++day) {
                    if (days.size() == 730)
                        break;
                    days.push_back(sessions / fmt::format("{}/{:02}/{:02}", year, month, day));
                    fs::create_directories(days.back());
                    ++made;
                }
            }
        }
        files = entries - made;
        for (std::int64_t index = 0; index < files; ++index) {
            const auto path
                = days[static_cast<std::size_t>(index) % days.size()] / fmt::format("rollout-{:05}.jsonl", index);
            std::ofstream(path) << "{}\n";
            const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000 + index * 37 % 9'000'000, 0}};
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void BM_AgentActivityFilesScan(benchmark::State& state)
{
    // Warms the cache and checks the fixture: every entry looked at, the newest 200 kept.
    const auto first = AgentActivityFiles::scan(AgentRuntime::codex, fixture().home, entries);
    if (first.files.size() != AgentActivityFiles::maximumFiles || first.status != AgentActivityFiles::foundStatus)
        std::abort();
    for (auto _ : state) {
        auto result = AgentActivityFiles::scan(AgentRuntime::codex, fixture().home, entries);
        benchmark::DoNotOptimize(result.files.data());
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_AgentActivityFilesScan)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FindSortHead(benchmark::State& state)
{
    const std::string script = "find \"$0\" -mindepth 1 -maxdepth 7 \\( -name '.*' -o -name mcps -o -name canvases "
                               "-o -name memory -o -name tool-results -o -name node_modules \\) -prune "
                               "-o -type f -name '*.jsonl' -printf '%T@ %p\\n' | sort -rn | head -200 >/dev/null";
    const ProcessRequest request {
        "/bin/sh", {"-c", script, (fixture().home / ".codex/sessions").string()}, {}, {{"PATH", "/usr/bin:/bin"}}};
    if (!runProcess(request)) // warm cache
        std::abort();
    for (auto _ : state) {
        const auto result = runProcess(request);
        if (!result || result->exitStatus != 0)
            std::abort();
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_FindSortHead)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

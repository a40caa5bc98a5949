// A first benchmark: writing and walking a small synthetic home, so the harness is known to work.
#include "bench/ScratchFolder.h"
#include "bench/SyntheticHome.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The home is written once, outside the timing; each iteration is one full walk.
void BM_WalkSmallSyntheticHome(benchmark::State& state)
{
    const Ferrowind::Bench::ScratchFolder scratch;
    const fs::path home = scratch / "home";
    const auto summary = Ferrowind::Bench::writeSyntheticHome(home, 7, Ferrowind::Bench::SyntheticHomeSize::small());
    std::uint64_t entries = 0;
    for (auto _ : state) {
        // Restarted so the counter reports a single walk rather than the sum of them.
        entries = 0;
        // The iterator does not follow folder links by default, so a linked skill folder counts as
        // one entry.
        for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it)
            ++entries;
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["files"] = static_cast<double>(summary.files);
}
BENCHMARK(BM_WalkSmallSyntheticHome)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

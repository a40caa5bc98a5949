// A first benchmark: writing and walking a small synthetic home, so the harness is known to work.
#include "bench/SyntheticHome.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path freshFolder()
{
    std::string pattern = "/dev/shm/ferrowind-bench-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

void BM_WalkSmallSyntheticHome(benchmark::State& state)
{
    const fs::path home = freshFolder() / "home";
    const auto summary = Ferrowind::Bench::writeSyntheticHome(home, 7, Ferrowind::Bench::SyntheticHomeSize::small());
    std::uint64_t entries = 0;
    for (auto _ : state) {
        entries = 0;
        for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it)
            ++entries;
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["files"] = static_cast<double>(summary.files);
    fs::remove_all(home.parent_path());
}
BENCHMARK(BM_WalkSmallSyntheticHome)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

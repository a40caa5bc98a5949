// The bounded directory listing and the home-level agent folder walk over the large synthetic home,
// with `find` over the same folders as the yardstick.
#include "bench/ScratchFolder.h"
#include "bench/SyntheticHome.h"

#include "ContextCore/Discovery/AIContextScanState.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace ContextCore;

namespace {

// Everything the benchmarks share: the folders to list and the time `find` needs for the same
// trees, both settled in the constructor before a measuring loop starts.
struct Fixture {
    Ferrowind::Bench::ScratchFolder scratch;
    fs::path home;
    std::vector<fs::path> walkedRoots; // the folders the home walk descends into
    std::vector<fs::path> folders; // every folder below them
    double findSeconds = 0;

    Fixture()
    {
        home = scratch / "home";
        auto size = Ferrowind::Bench::SyntheticHomeSize::large();
        size.logBytes = 0;
        Ferrowind::Bench::writeSyntheticHome(home, 7, size);

        for (const char* root : {".codex/skills", ".codex/agents", ".claude/skills", ".claude/agents", ".claude/rules",
                 ".agents/skills", ".cursor/rules", ".cursor/skills", ".grok/skills", ".grok/agents",
                 ".config/devin/skills", ".config/cognition/skills"}) {
            // A missing root must be left out: the iterator below would throw on it, and `find`
            // would exit non-zero, which aborts the run.
            if (!fs::is_directory(home / root))
                continue;
            walkedRoots.push_back(home / root);
            // The root is listed too, since the recursive iterator yields only what lies below it.
            folders.push_back(home / root);
            // The iterator does not descend through folder links by default; the symlink test also
            // keeps the links themselves out, because is_directory() follows them.
            for (auto it = fs::recursive_directory_iterator(home / root); it != fs::recursive_directory_iterator();
                 ++it)
                if (it->is_directory() && !it->is_symlink())
                    folders.push_back(it->path());
        }

        std::string command = "find";
        for (const auto& root : walkedRoots)
            command += " '" + root.string() + "'";
        command += " >/dev/null 2>&1";
        // The mean of 20 runs, each including the start of a shell: 0.2 s in total gives 0.01 s.
        constexpr int runs = 20;
        const auto started = std::chrono::steady_clock::now();
        for (int run = 0; run < runs; ++run)
            if (std::system(command.c_str()) != 0)
                std::abort();
        findSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / runs;
    }
};

Fixture& fixture()
{
    // Built on the first call; the language makes other threads wait here until it is complete.
    static Fixture instance;
    return instance;
}

void BM_BoundedListing(benchmark::State& state)
{
    const auto& folders = fixture().folders;
    // Each benchmark thread has its own index, so all of them take the folders in the same order
    // and wrap round: with three folders, 0, 1, 2, 0. The list must not be empty.
    std::size_t index = 0;
    for (auto _ : state) {
        auto listing = BoundedDirectoryReader::children(folders[index++ % folders.size()], 2.0);
        benchmark::DoNotOptimize(listing);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["listings_per_s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall time, because the calling thread's CPU time would leave out what the worker does. Eight
// threads show the cost of concurrent callers.
BENCHMARK(BM_BoundedListing)->Threads(1)->Threads(8)->UseRealTime();

// The same listings without the worker and its deadline: what the bounding costs.
void BM_UnboundedListing(benchmark::State& state)
{
    const auto& folders = fixture().folders;
    std::size_t index = 0;
    for (auto _ : state) {
        auto listing = BoundedDirectoryReader::defaultReader(folders[index++ % folders.size()]);
        benchmark::DoNotOptimize(listing);
    }
    state.counters["listings_per_s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UnboundedListing)->UseRealTime();

void BM_HomeWalk(benchmark::State& state)
{
    auto& shared = fixture();
    std::int64_t items = 0;
    std::int64_t visited = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        // A fresh state for each iteration, so the item and visit counts kept below are those of
        // one walk, not sums. Building it is part of the measured time.
        AIContextDiscovery::State scan(AIContextDiscovery::Configuration(shared.home));
        if (!scan.discoverGlobals())
            std::abort();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        items = static_cast<std::int64_t>(scan.items.size());
        visited = scan.visited;
    }
    // For example, 0.06 s over 3 iterations is 0.02 s a walk; with 500 folders that is 25,000
    // listings a second, and against a `find` of 0.01 s the ratio is 2.
    const double perWalk = seconds / static_cast<double>(state.iterations());
    state.counters["items"] = static_cast<double>(items);
    state.counters["visited"] = static_cast<double>(visited);
    state.counters["folders"] = static_cast<double>(shared.folders.size());
    // The folder count comes from the fixture's own traversal, not from what the scan listed.
    state.counters["listings_per_s"] = static_cast<double>(shared.folders.size()) / perWalk;
    state.counters["find_ms"] = shared.findSeconds * 1000;
    state.counters["ratio_to_find"] = perWalk / shared.findSeconds;
}
BENCHMARK(BM_HomeWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

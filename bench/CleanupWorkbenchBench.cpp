// The cleanup workbench's whole-library scan over the large synthetic home: from the catalog to the
// assessment on screen, against the planner alone on the same records, and the longest gap between
// 10 ms main-thread timer ticks while the scan runs.
#include "bench/DiscoveredHome.h"

#include "app/Cleanup/CleanupWorkbenchState.h"
#include "app/Core/FerrowindModel.h"

#include "ContextCore/Changes/SkillCleanupPlanner.h"
#include "ContextCore/Changes/SkillLibraryManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using namespace Ferrowind;

namespace {

using BenchHome = Bench::DiscoveredHome;

// Built on the first call and kept until exit, so both benchmarks share one home and one
// discovery. Each calls it before its timed loop, which keeps the writing and scanning out of the
// figures.
BenchHome& benchHome()
{
    static BenchHome made("cleanup");
    return made;
}

// The manager is made inside the timed loop here, while workbenchScan makes its own with the clock
// paused.
void plannerAlone(benchmark::State& state)
{
    const auto& records = benchHome().discovery.catalog.records;
    for (auto _ : state) {
        ContextCore::SkillLibraryManager manager(benchHome().root / "history-planner", benchHome().home);
        benchmark::DoNotOptimize(ContextCore::SkillCleanupPlanner::assess(records, manager));
    }
    state.counters["records"] = static_cast<double>(records.size());
}

void workbenchScan(benchmark::State& state)
{
    const FerrowindDiscovery discovery = benchHome().discovery;
    // The loader ignores its folders and stop token and returns the ready discovery, so refresh()
    // fills the model without walking the disk again.
    FerrowindModel model(
        [discovery](const std::vector<fs::path>&,
            std::stop_token) -> std::expected<FerrowindDiscovery, FerrowindDiscoveryError> { return discovery; });
    {
        QEventLoop loop;
        QFutureWatcher<void> watcher;
        // Connected before setFuture(), so a future that ends quickly cannot finish unheard.
        QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(model.refresh());
        if (!watcher.isFinished())
            loop.exec();
    }
    double longestGap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto manager = std::make_shared<ContextCore::SkillLibraryManager>(
            benchHome().root / "history-workbench", benchHome().home);
        CleanupWorkbenchState workbench(model, manager);
        QEventLoop loop;
        // A change while the state is still busy does not end the wait; only one that finds it
        // idle does.
        QObject::connect(&workbench, &CleanupWorkbenchState::changed, &loop, [&] {
            if (!workbench.busy())
                loop.quit();
        });
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(10);
        // restart() returns the milliseconds since the last tick and counts again from zero. An
        // idle loop gives about 10; a main thread blocked for 250 ms gives about 250.
        QObject::connect(&ticker, &QTimer::timeout, &loop,
            [&] { longestGap = std::max(longestGap, static_cast<double>(sinceTick.restart())); });
        state.ResumeTiming();
        sinceTick.start();
        ticker.start();
        workbench.assess();
        // If assess() has already finished, quit() has come and gone, and exec() would wait
        // forever.
        if (workbench.busy())
            loop.exec();
        ticker.stop();
        // Counts the stretch after the last tick too: with a last tick at 40 ms and an end at 300
        // ms, the gap is 260.
        longestGap = std::max(longestGap, static_cast<double>(sinceTick.elapsed()));
        benchmark::DoNotOptimize(workbench.assessment());
    }
    state.counters["longestTickGapMs"] = longestGap;
}

} // namespace

BENCHMARK(plannerAlone)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(workbenchScan)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    // The event loops and timers in workbenchScan need the application object, so it comes before
    // any benchmark runs.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

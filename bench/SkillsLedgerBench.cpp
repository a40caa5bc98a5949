// The "Agent policies" ledger over the large synthetic home (5,000 skills) against 500 of them:
// open the ledger, type one search character, change the agent, each until the window has painted.
// And the location map's grouping beside a plain stable sort of the same route ids.
#include "bench/DiscoveredHome.h"

#include "app/Core/FerrowindModel.h"
#include "app/Skills/PolicyLedgerView.h"
#include "app/Skills/SkillLocationMap.h"
#include "app/Skills/SkillsLedgerView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace Ferrowind;

namespace {

using BenchHome = Bench::DiscoveredHome;

// The home is built on the first call and then shared by each benchmark here, so its set-up cost
// is paid once per process. Callers must not change it: modelWith copies the discovery before
// trimming it.
BenchHome& benchHome()
{
    static BenchHome made("ledger");
    return made;
}

// A model that holds the first `records` skills of the synthetic catalog.
std::unique_ptr<FerrowindModel> modelWith(std::size_t records)
{
    // A copy, because the trimming below must not shorten the shared catalog for later benchmarks.
    // Only the record list is cut, and a catalog with fewer records than asked for stays whole.
    FerrowindDiscovery discovery = benchHome().discovery;
    if (discovery.catalog.records.size() > records)
        discovery.catalog.records.resize(records);
    // The model gets a stand-alone discovery function that ignores the folders and the stop token
    // and returns the captured result, so refreshing does no scan of the disk.
    auto model = std::make_unique<FerrowindModel>(
        [discovery](const std::vector<fs::path>&,
            std::stop_token) -> std::expected<FerrowindDiscovery, FerrowindDiscoveryError> { return discovery; });
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    // Connected before the future is set, so the finish cannot slip by unseen. The local loop
    // keeps events running while waiting, and a future that is already done skips it.
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(model->refresh());
    if (!watcher.isFinished())
        loop.exec();
    return model;
}

// Lets queued layout work run, then paints the window synchronously.
void paint(QWidget& window)
{
    // Handling one layout request can post another for a parent or child, so a single pass may
    // leave the geometry unsettled.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    // repaint() draws before it returns, whereas update() would only queue the drawing and let it
    // fall outside the caller's clock.
    window.repaint();
}

enum class Step { open, search, agent };

// Each iteration puts the navigation back to a known start, paints that, and only then clocks one
// change together with the paint that follows it. The window and model are built once, so their
// construction is not in the figures.
void ledgerStep(benchmark::State& state, Step step)
{
    const auto records = static_cast<std::size_t>(state.range(0));
    auto model = modelWith(records);
    NavigationModel& navigation = model->navigation();
    QWidget window;
    window.resize(1180, 740);
    auto* host = new SkillsLedgerView(*model, {}, &window);
    host->setGeometry(0, 0, 1180, 740);
    window.show();
    paint(window);
    std::size_t rows = 0;
    for (auto _ : state) {
        // The library's own timer stays paused for the whole body. The reported time comes from
        // SetIterationTime, which is why the registrations below need UseManualTime.
        state.PauseTiming();
        // Opening has to start from the library, or switching to the ledger would change nothing.
        // The other two steps start with the ledger already showing.
        navigation.setSkillsMode(step == Step::open ? SkillsMode::library : SkillsMode::ledger);
        navigation.setSearch({});
        navigation.setSelectedRuntime(ContextCore::AgentRuntime::codex);
        // Settles the reset before the clock starts; otherwise its layout and painting would be
        // charged to the measured step.
        paint(window);
        QElapsedTimer clock;
        clock.start();
        switch (step) {
        case Step::open:
            navigation.setSkillsMode(SkillsMode::ledger);
            break;
        case Step::search:
            navigation.setSearch(QStringLiteral("a"));
            break;
        case Step::agent:
            navigation.setSelectedRuntime(ContextCore::AgentRuntime::claude);
            break;
        }
        paint(window);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        // Read after the clock, so the lookup costs nothing in the result. It is 0 when the host
        // has no ledger.
        rows = host->ledger() ? static_cast<std::size_t>(host->ledger()->rows().size()) : 0;
        state.ResumeTiming();
    }
    // Counts what the model really holds, which can be below the requested argument if the catalog
    // is smaller.
    state.counters["records"] = static_cast<double>(model->context().catalog()->records.size());
    state.counters["rowWidgets"] = static_cast<double>(rows);
}

void BM_OpenAgentPolicies(benchmark::State& state)
{
    ledgerStep(state, Step::open);
}
BENCHMARK(BM_OpenAgentPolicies)->Arg(500)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TypeOneSearchCharacter(benchmark::State& state)
{
    ledgerStep(state, Step::search);
}
BENCHMARK(BM_TypeOneSearchCharacter)
    ->Arg(500)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_ChangeAgent(benchmark::State& state)
{
    ledgerStep(state, Step::agent);
}
BENCHMARK(BM_ChangeAgent)->Arg(500)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The full, untrimmed catalog, by reference into the shared home, so it stays valid for as long as
// the benchmarks run.
const std::vector<ContextCore::SkillRecord>& catalogRecords()
{
    return benchHome().discovery.catalog.records;
}

void BM_MapLocationsAndDuplicates(benchmark::State& state)
{
    // Fetched before the loop, so building the home is not timed if this benchmark is the first to
    // ask for it.
    const auto& records = catalogRecords();
    std::size_t locations = 0;
    for (auto _ : state) {
        const SkillLocationMap::Map built = SkillLocationMap::build(records);
        locations = built.locations.size();
        benchmark::DoNotOptimize(built.locations.data());
        benchmark::DoNotOptimize(built.duplicateIDs.size());
    }
    state.counters["records"] = static_cast<double>(records.size());
    state.counters["locations"] = static_cast<double>(locations);
}
BENCHMARK(BM_MapLocationsAndDuplicates)->Unit(benchmark::kMillisecond);

// The yardstick: the route ids (record id and logical path) stably sorted.
void BM_StableSortOfRouteIDs(benchmark::State& state)
{
    std::vector<std::string> ids;
    for (const auto& record : catalogRecords()) {
        for (const auto& exposure : record.exposures)
            ids.push_back(record.id + exposure.logicalPath);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs its own unsorted input, since sorting an already sorted list is a
        // different job. The pause keeps the copying out of the time.
        std::vector<std::string> sorted = ids;
        state.ResumeTiming();
        std::stable_sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
    state.counters["routes"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_StableSortOfRouteIDs)->Unit(benchmark::kMillisecond);

// The same sort with the route ids read from the records inside the timing, as the map must read
// them: the yardstick above sorts copies fresh in the cache.
void BM_RouteIDsFromTheRecordsStablySorted(benchmark::State& state)
{
    std::size_t routes = 0;
    for (auto _ : state) {
        // The views point into the catalog's own strings, so no text is copied and the comparisons
        // read the records' memory.
        std::vector<std::string_view> ids;
        for (const auto& record : catalogRecords()) {
            for (const auto& exposure : record.exposures)
                ids.push_back(exposure.logicalPath);
        }
        std::stable_sort(ids.begin(), ids.end());
        routes = ids.size();
        benchmark::DoNotOptimize(ids.data());
    }
    state.counters["routes"] = static_cast<double>(routes);
}
BENCHMARK(BM_RouteIDsFromTheRecordsStablySorted)->Unit(benchmark::kMillisecond);

} // namespace

// Written out rather than using BENCHMARK_MAIN because a QApplication must exist before a
// benchmark creates a widget.
int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin on construction. A value
    // set by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

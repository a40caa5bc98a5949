// The skill library over the large synthetic home (about 5,000 skills, discovery limits raised):
// rebuilding the index for a two-word query, and one typed character until the window has
// painted. The peer is one pass that makes every record's lower-cased searchable text.
#include "bench/DiscoveredHome.h"

#include "app/Core/FerrowindModel.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryView.h"

#include "ContextCore/Skills/SkillLibraryIndex.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace Ferrowind;

namespace {

using BenchHome = Bench::DiscoveredHome;

// Built on the first call and shared by all the benchmarks here, so the costly discovery runs once
// for the program.
BenchHome& benchHome()
{
    static BenchHome made("library");
    return made;
}

// Gives a model whose library is already loaded. Its discovery function hands back the result
// found earlier, so no benchmark walks the disk again, and the refresh is waited for before the
// model is returned.
std::unique_ptr<FerrowindModel> model()
{
    // Captured by value below, so the function keeps its own copy, whichever thread the model
    // calls it on.
    const FerrowindDiscovery discovery = benchHome().discovery;
    auto made = std::make_unique<FerrowindModel>(
        [discovery](const std::vector<fs::path>&,
            std::stop_token) -> std::expected<FerrowindDiscovery, FerrowindDiscoveryError> { return discovery; });
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    // Connected before `setFuture`, so the finished signal cannot slip by.
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(made->refreshSkillLibrary());
    // A future that is already done needs no wait. Otherwise the loop keeps handling events until
    // the watcher ends it; blocking here instead would hold up any work posted to this thread.
    if (!watcher.isFinished())
        loop.exec();
    return made;
}

// Brings the window fully up to date within the call. Handling a layout request can post further
// ones, hence several passes.
void paint(QWidget& window)
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Sent by name because `processEvents` alone does not deliver deferred deletions posted
        // outside a running event loop, and replaced widgets would pile up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // `repaint` draws before it returns, while `update` would only ask for a later paint.
    window.repaint();
}

// Two words that many records hold apart.
const QString twoWords = QStringLiteral("skill global");

void BM_RebuildIndexTwoWordQuery(benchmark::State& state)
{
    auto made = model();
    SkillLibraryState library(*made, benchHome().root / "history");
    library.appeared();
    library.setOwnership(std::nullopt);
    // Set before the loop, so each iteration times the rebuild alone, without the change of query.
    library.setQuery(twoWords);
    for (auto _ : state) {
        library.rebuildIndex();
        benchmark::DoNotOptimize(library.indexedRecords().data());
    }
    state.counters["records"] = static_cast<double>(library.records().size());
    state.counters["indexed"] = static_cast<double>(library.indexedRecords().size());
}
BENCHMARK(BM_RebuildIndexTwoWordQuery)->Unit(benchmark::kMillisecond);

// The peer: every record's searchable text made and lower-cased once.
void BM_LowerCaseEverySearchableText(benchmark::State& state)
{
    // Taken straight from the discovery result, so neither the model nor the library state adds to
    // the time.
    const auto& records = benchHome().discovery.catalog.records;
    for (auto _ : state) {
        // Adding up the sizes uses each text, so the compiler cannot leave out the work of making
        // it.
        std::size_t bytes = 0;
        for (const auto& record : records)
            bytes += ContextCore::SkillLibraryIndex::searchText(record).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["records"] = static_cast<double>(records.size());
}
BENCHMARK(BM_LowerCaseEverySearchableText)->Unit(benchmark::kMillisecond);

// One typed character, from the state's change to the painted ledger, in the window.
void BM_KeystrokeToPaintedLedger(benchmark::State& state)
{
    auto made = model();
    QWidget window;
    window.resize(1180, 740);
    // The window is the parent and deletes the view, so `library` below stays valid for as long as
    // the window lives. The model is declared before the window and so outlives both.
    auto* view = new SkillLibraryView(*made, {}, &window, benchHome().root / "history");
    view->setGeometry(0, 0, 1180, 740);
    window.show();
    // The first layout and paint happen here, so the iterations measure a window that is already
    // on show.
    paint(window);
    SkillLibraryState& library = view->state();
    library.setOwnership(std::nullopt);
    double stateMilliseconds = 0;
    double layoutMilliseconds = 0;
    for (auto _ : state) {
        // The library's own timer rests for the whole iteration; the time reported is the one
        // passed to `SetIterationTime`.
        state.PauseTiming();
        // Goes back to the one-word query and paints it. Without this, the second iteration would
        // set the query that is already there.
        library.setQuery(QStringLiteral("skill"));
        paint(window);
        QElapsedTimer clock;
        clock.start();
        library.setQuery(twoWords);
        stateMilliseconds += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        QElapsedTimer part;
        part.start();
        // The same passes as in `paint`, written out so the clock can be read between layout and
        // repaint.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        layoutMilliseconds += static_cast<double>(part.nsecsElapsed()) / 1e6;
        window.repaint();
        // `clock` has run since before the query was set, so this covers state, layout and
        // repaint. It is given in seconds: 25,000,000 ns becomes 0.025.
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        state.ResumeTiming();
    }
    {
        // With no change waiting, these three figures show the fixed cost of a full paint, of a
        // repaint alone and of the event passes alone, to hold against the keystroke's time.
        QElapsedTimer clock;
        clock.start();
        paint(window);
        state.counters["idlePaintMs"] = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        window.repaint();
        state.counters["repaintOnlyMs"] = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        state.counters["eventsOnlyMs"] = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    // The part spent in the state's rules and the widgets' rebuild, before layout and paint.
    state.counters["stateAndRebuildMs"] = stateMilliseconds / static_cast<double>(state.iterations());
    // An average per iteration, like the one above. What is left of the reported time after these
    // two is the repaint.
    state.counters["layoutMs"] = layoutMilliseconds / static_cast<double>(state.iterations());
    state.counters["records"] = static_cast<double>(library.records().size());
    state.counters["indexed"] = static_cast<double>(library.indexedRecords().size());
}
BENCHMARK(BM_KeystrokeToPaintedLedger)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

// Written out instead of the library's macro because widgets need a QApplication, which must exist
// before the first benchmark runs.
int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform when it is made. The offscreen
    // platform needs no display; a value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

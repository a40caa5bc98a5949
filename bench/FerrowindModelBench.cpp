// The model's main thread over the large synthetic home (5,000 skills): the longest stall of the
// event loop while refresh() applies a discovery, and the skills ledger's projection with a search.
#include "bench/ScratchFolder.h"
#include "bench/SyntheticHome.h"

#include "app/Core/FerrowindModel.h"

#include "ContextCore/Analysis/SkillRedundancyAnalyzer.h"
#include "ContextCore/Discovery/AIContextDiscovery.h"
#include "ContextCore/Discovery/AIContextProjectCatalog.h"
#include "ContextCore/Skills/SkillPolicyResolver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QSettings>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace Ferrowind;

namespace {

// One synthetic home for the whole program, under /dev/shm, removed at exit.
struct BenchHome {
    Bench::ScratchFolder root;
    fs::path home;

    BenchHome()
    {
        home = root / "home";
        Ferrowind::Bench::SyntheticHomeSize size = Ferrowind::Bench::SyntheticHomeSize::large();
        // The refresh reads no logs; the activity and usage scans are measured elsewhere.
        size.logBytes = 0;
        Ferrowind::Bench::writeSyntheticHome(home, 11, size);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(
            QSettings::IniFormat, QSettings::UserScope, QString::fromStdString((root / "settings").string()));
    }
};

BenchHome& benchHome()
{
    static BenchHome made;
    return made;
}

// The application's discovery, but with room for every item, so all 5,000 skills reach the catalog.
DiscoverFunction roomyDiscovery()
{
    return [](const std::vector<fs::path>& extraRoots,
               std::stop_token stop) -> std::expected<FerrowindDiscovery, FerrowindDiscoveryError> {
        ContextCore::AIContextDiscovery::Limits limits = FerrowindDiscoveryDefaults::limits();
        limits.maximumItems = 50'000;
        const ContextCore::AIContextDiscovery::Configuration configuration(
            benchHome().home, std::nullopt, extraRoots, {}, limits, std::nullopt);
        auto report = ContextCore::AIContextDiscovery::discover(configuration, stop);
        if (!report)
            return std::unexpected(FerrowindDiscoveryError {QStringLiteral("failed")});
        FerrowindDiscovery discovery;
        discovery.catalog = ContextCore::SkillPolicyResolver::resolve(*report);
        discovery.projects = ContextCore::AIContextProjectCatalog::projects(*report);
        discovery.report = std::move(*report);
        return discovery;
    };
}

TelemetrySetup quietTelemetry()
{
    TelemetrySetup setup;
    // Nothing listens on the discard port: the reading fails at once.
    setup.grafanaBaseURL = "http://127.0.0.1:9";
    setup.storeDirectory = benchHome().root / "telemetry";
    return setup;
}

// Runs the event loop until `future` finishes and returns the longest gap between two ticks of a
// 1 ms timer meanwhile, in milliseconds: how long the main thread was busy at a stretch.
double longestStall(const QFuture<void>& future)
{
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    probe.start();
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return static_cast<double>(longest) / 1e6;
}

void refreshStall(benchmark::State& state, const DiscoverFunction& discover, bool repeated, bool withActivity = false)
{
    benchHome();
    double worst = 0;
    std::size_t skills = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<FerrowindModel>(discover, std::nullopt, quietTelemetry());
        // A repeated refresh replaces a catalog that is already shown.
        if (repeated)
            longestStall(model->refresh());
        // With an activity snapshot held, the audit at the end of the run reads the catalog's records.
        if (withActivity)
            model->skillAnalysis().setSkillActivity(ContextCore::SkillActivitySnapshot {});
        state.ResumeTiming();
        const double stall = longestStall(model->refresh());
        state.PauseTiming();
        worst = std::max(worst, stall);
        skills = model->context().catalog() ? model->context().catalog()->records.size() : 0;
        model.reset();
        state.ResumeTiming();
    }
    state.counters["longestStallMs"] = worst;
    state.counters["records"] = static_cast<double>(skills);
}

void BM_RefreshStall_AppLimits(benchmark::State& state)
{
    refreshStall(state, FerrowindDiscoveryDefaults::discover(), false);
}
BENCHMARK(BM_RefreshStall_AppLimits)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RefreshStall_AllSkills(benchmark::State& state)
{
    refreshStall(state, roomyDiscovery(), false);
}
BENCHMARK(BM_RefreshStall_AllSkills)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RefreshStall_AllSkillsAgain(benchmark::State& state)
{
    refreshStall(state, roomyDiscovery(), true);
}
BENCHMARK(BM_RefreshStall_AllSkillsAgain)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RefreshStall_AllSkillsWithActivity(benchmark::State& state)
{
    refreshStall(state, roomyDiscovery(), true, true);
}
BENCHMARK(BM_RefreshStall_AllSkillsWithActivity)->Unit(benchmark::kMillisecond)->Iterations(3);

// The model after one refresh with every skill, shared by the projection benchmarks; released
// before the application object goes.
std::unique_ptr<FerrowindModel> sharedModel;

FerrowindModel& refreshedModel()
{
    if (!sharedModel) {
        sharedModel = std::make_unique<FerrowindModel>(roomyDiscovery(), std::nullopt, quietTelemetry());
        longestStall(sharedModel->refresh());
    }
    return *sharedModel;
}

void visibleSkillsWithSearch(benchmark::State& state, const QString& search)
{
    FerrowindModel& model = refreshedModel();
    model.navigation().setSearch(search);
    std::size_t shown = 0;
    for (auto _ : state) {
        const auto visible = model.skills().visibleSkills();
        shown = visible.size();
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["records"] = static_cast<double>(model.context().catalog()->records.size());
    state.counters["shown"] = static_cast<double>(shown);
}

void BM_VisibleSkills_OneLetter(benchmark::State& state)
{
    visibleSkillsWithSearch(state, QStringLiteral("a"));
}
BENCHMARK(BM_VisibleSkills_OneLetter)->Unit(benchmark::kMillisecond);

// Nothing matches: every name, description and logical path is searched.
void BM_VisibleSkills_NoMatch(benchmark::State& state)
{
    visibleSkillsWithSearch(state, QStringLiteral("\u00e6\u00f8\u00e5"));
}
BENCHMARK(BM_VisibleSkills_NoMatch)->Unit(benchmark::kMillisecond);

void BM_VisibleRedundancyFindings_OneLetter(benchmark::State& state)
{
    FerrowindModel& model = refreshedModel();
    model.navigation().setSearch(QStringLiteral("a"));
    model.navigation().setRedundancyKindFilter(RedundancyKindFilter::all);
    std::size_t shown = 0;
    for (auto _ : state) {
        const auto visible = model.skills().visibleRedundancyFindings();
        shown = visible.size();
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["findings"] = static_cast<double>(model.context().redundancySummary()->findings.size());
    state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_VisibleRedundancyFindings_OneLetter)->Unit(benchmark::kMillisecond);

// What a catalog assignment would cost on the main thread if the analysis ran there.
void BM_RedundancyAnalysisOfTheCatalog(benchmark::State& state)
{
    const std::vector<ContextCore::SkillRecord>& records = refreshedModel().context().catalog()->records;
    for (auto _ : state)
        benchmark::DoNotOptimize(ContextCore::SkillRedundancyAnalyzer::analyze(records).findings.data());
    state.counters["records"] = static_cast<double>(records.size());
}
BENCHMARK(BM_RedundancyAnalysisOfTheCatalog)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedModel.reset();
    return 0;
}

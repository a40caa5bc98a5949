// The redundancy review over thousands of findings against a tenth of them: open the review, type
// one search character, switch the Evidence menu, each until the window has painted. The catalog
// is made of byte-identical pairs (one exact-copy finding each) and drifted pairs (one version-drift
// finding each); the search and the menu both narrow the list. The screen is the window's: in the
// skills frame, with the diagnostics family's recommendations panel.
#include "bench/ScratchFolder.h"

#include "app/Core/FerrowindModel.h"
#include "app/Diagnostics/EfficiencyOpportunityPanel.h"
#include "app/Skills/RedundancyReviewView.h"
#include "app/Skills/SkillsLedgerView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QSettings>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace Ferrowind;
using ContextCore::AgentRuntime;
using ContextCore::SkillRecord;

namespace {

// Builds one copy of a skill. The two copies of a pair share index, and so name, description and
// size; the folder sets the path, and the caller's fingerprint decides whether they count as
// identical. Index 7 under .codex becomes /home/bench/.codex/skills/skill-00007/SKILL.md.
SkillRecord record(const std::string& agentFolder, AgentRuntime runtime, int index, const std::string& fingerprint)
{
    SkillRecord made;
    made.id = fmt::format("/home/bench/{}/skills/skill-{:05}/SKILL.md", agentFolder, index);
    made.name = fmt::format("skill-{:05}", index);
    made.description = fmt::format("Handles task number {} for the bench.", index);
    // Sizes run from 1200 to 1899 and then repeat: index 700 is back at 1200.
    made.logicalBytes = 1200 + index % 700;
    made.contentFingerprint = fingerprint;
    ContextCore::SkillExposure exposure;
    exposure.logicalPath = made.id;
    exposure.resolvedPath = made.id;
    exposure.provider = runtime == AgentRuntime::codex ? ContextCore::AIContextProvider::codex
                                                       : ContextCore::AIContextProvider::claude;
    made.exposures.push_back(exposure);
    ContextCore::SkillRuntimePolicy policy;
    policy.runtime = runtime;
    policy.mode = ContextCore::InvocationMode::automatic;
    policy.isExposed = true;
    made.policies.push_back(policy);
    return made;
}

// `pairs` skills in two copies: three in four identical (for Codex and Claude), the rest drifted
// (two versions that both reach Codex: drift is only reported where the copies compete).
FerrowindDiscovery discoveryOf(int pairs)
{
    FerrowindDiscovery discovery;
    // With 500 pairs this makes 1000 records: 375 identical pairs and 125 drifted ones, at index
    // 3, 7, 11 and so on.
    for (int index = 0; index < pairs; ++index) {
        const std::string fingerprint = fmt::format("{:064x}", index);
        discovery.catalog.records.push_back(record(".codex", AgentRuntime::codex, index, fingerprint));
        // The offset of a million keeps the second version's fingerprint different from that of
        // every other record, as long as there are no more than a million pairs.
        if (index % 4 == 3)
            discovery.catalog.records.push_back(
                record(".agents", AgentRuntime::codex, index, fmt::format("{:064x}", index + 1'000'000)));
        else
            discovery.catalog.records.push_back(record(".claude", AgentRuntime::claude, index, fingerprint));
    }
    return discovery;
}

// Returns a model whose refresh has already finished, so callers can measure the views without
// discovery running beside them.
std::unique_ptr<FerrowindModel> modelWith(int pairs)
{
    FerrowindDiscovery discovery = discoveryOf(pairs);
    // The discovery is captured by value, so each refresh gets the same catalog and the lambda
    // stays valid after this function returns.
    auto model = std::make_unique<FerrowindModel>(
        [discovery](const std::vector<fs::path>&,
            std::stop_token) -> std::expected<FerrowindDiscovery, FerrowindDiscoveryError> { return discovery; });
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    // Connected before the future is set, so the finished signal cannot be missed. A refresh that
    // ends between the check below and exec still quits the loop, because the signal is delivered
    // by the loop's own events.
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(model->refresh());
    if (!watcher.isFinished())
        loop.exec();
    return model;
}

// Brings the window fully up to date before returning, so that a clock read afterwards includes
// layout and painting.
void paint(QWidget& window)
{
    // Handling one layout request can post others for nested widgets, so a single pass could leave
    // some of the layout for later.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    // Unlike update, repaint draws at once instead of queueing a paint event.
    window.repaint();
}

enum class Step { open, search, evidence };

// Shared body of the three benchmarks. Each iteration returns the navigation to a known state and
// paints it off the clock, then makes the one change that the step names and times it through to
// the finished paint.
void reviewStep(benchmark::State& state, Step step)
{
    auto model = modelWith(static_cast<int>(state.range(0)));
    NavigationModel& navigation = model->navigation();
    // Declared after the model, so that the window and the views it owns are destroyed while the
    // model they were given still exists.
    QWidget window;
    window.resize(1180, 740);
    // Pairs the panel with a function that replaces its opportunities, so the review can refresh
    // it without knowing the concrete type. That function keeps a plain pointer and must not be
    // called once the panel is gone.
    const RecommendationsPanelFactory recommendations = [](RecommendationsPanelSetup setup) {
        auto* panel = new EfficiencyOpportunityPanel(setup.title, setup.sourceNote, std::move(setup.opportunities),
            setup.maxVisible, setup.columnCount, setup.copyCount, std::move(setup.onCopyAll));
        return RecommendationsPanel {panel, [panel](auto opportunities, std::optional<int> count) {
                                         panel->setOpportunities(std::move(opportunities), count);
                                     }};
    };
    // The window is the parent and deletes this view. The factory holds the local model pointer by
    // reference, so it must not outlive this function.
    auto* host = new SkillsLedgerView(*model,
        {.redundancy = [&model, recommendations](
                           bool compact) { return new RedundancyReviewView(*model, compact, recommendations); }},
        &window);
    host->setGeometry(0, 0, 1180, 740);
    window.show();
    // The first layout and paint happen here, so the first iteration does not pay for them.
    paint(window);
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Opening starts from the ledger, since the mode must really change to be measured; the
        // other steps start with the review already open. Clearing the search and resetting the
        // filter undo the previous iteration's change, which would otherwise make the next one a
        // no-op.
        navigation.setSkillsMode(step == Step::open ? SkillsMode::ledger : SkillsMode::redundancy);
        navigation.setSearch({});
        navigation.setRedundancyKindFilter(RedundancyKindFilter::review);
        paint(window);
        QElapsedTimer clock;
        clock.start();
        switch (step) {
        case Step::open:
            navigation.setSkillsMode(SkillsMode::redundancy);
            break;
        case Step::search:
            navigation.setSearch(QStringLiteral("7"));
            break;
        case Step::evidence:
            navigation.setRedundancyKindFilter(RedundancyKindFilter::drift);
            break;
        }
        paint(window);
        // The elapsed time is read before the row lookup below, so the lookup is not counted.
        // Nanoseconds become the seconds the library expects: 25,000,000 is 0.025.
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        // Zero rows means that the current screen holds no review, which shows in the counter
        // instead of crashing.
        auto* review = host->screen() ? host->screen()->findChild<RedundancyReviewView*>() : nullptr;
        rows = review ? static_cast<std::size_t>(review->rows().size()) : 0;
        state.ResumeTiming();
    }
    // The findings counter is the size of the whole summary, while the row count is what the last
    // iteration left in the list.
    state.counters["findings"] = static_cast<double>(model->context().redundancySummary()->findings.size());
    state.counters["rowWidgets"] = static_cast<double>(rows);
}

void BM_OpenRedundancyReview(benchmark::State& state)
{
    reviewStep(state, Step::open);
}
// The argument is the number of pairs, so the two rows differ tenfold in size. Manual time makes
// the reported figure the one passed to SetIterationTime.
BENCHMARK(BM_OpenRedundancyReview)->Arg(500)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TypeOneReviewSearchCharacter(benchmark::State& state)
{
    reviewStep(state, Step::search);
}
BENCHMARK(BM_TypeOneReviewSearchCharacter)
    ->Arg(500)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_SwitchEvidenceMenu(benchmark::State& state)
{
    reviewStep(state, Step::evidence);
}
// Of 5000 pairs, 1250 are drifted, the kind this step switches to.
BENCHMARK(BM_SwitchEvidenceMenu)->Arg(500)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when QApplication is constructed, so this must come first; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Home, data and settings all point into this folder before any Qt object exists, so the run
    // neither reads nor changes the user's own files there.
    const Ferrowind::Bench::ScratchFolder root("review-bench");
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(
        QSettings::IniFormat, QSettings::UserScope, QString::fromStdString((root / "settings").string()));
    int result = 0;
    {
        // Widgets need a live application. It takes Qt's own options out of argv before the
        // benchmark library parses the rest, and the block ends it before the scratch folder is
        // removed.
        QApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    return result;
}

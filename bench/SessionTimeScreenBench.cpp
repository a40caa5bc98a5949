// Main-thread time for the session-time screen to take in a report of two years by day (730
// periods, 12 folders, every activity and signal): the sections built and laid out at the wide
// window's width, then once more with the first screenful painted. Goal: within one 16 ms frame.
// Before any Qt header: the report has a field named `signals`, Qt's keyword.
#include "ContextCore/SessionTime/SessionTimeReport.h"

#include "app/SessionTime/SessionTimeView.h"
#include "app/Shell/FerrowindTheme.h"

#include "QuillonUI/Components/QNPalette.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

// The report's `signals` field, not Qt's keyword, below; no Qt header follows.
#undef signals

using namespace ContextCore;

namespace {

constexpr double firstDay = 1'704'067'200; // 2024-01-01T00:00:00Z

SessionTimeReport twoYearsByDay()
{
    SessionTimeReport report;
    report.filter.scale = SessionTimeScale::day;
    report.filter.timeZone = TimeZone::utc();
    for (int day = 0; day < 730; ++day) {
        SessionTimePeriod period;
        period.start = *instantFromSecondsSince1970(firstDay + day * 86400.0);
        period.end = *instantFromSecondsSince1970(firstDay + (day + 1) * 86400.0);
        period.prompts = 20 + day % 17;
        period.sessions = 3 + day % 4;
        period.groupSeconds = {{SessionTimeGroup::localRuns, 1800.0 + day % 9 * 60},
            {SessionTimeGroup::ciCD, 600.0 * (day % 3)}, {SessionTimeGroup::model, 3600},
            {SessionTimeGroup::subagents, 300}, {SessionTimeGroup::otherTools, 240}, {SessionTimeGroup::you, 2400}};
        period.activeSeconds = 5400;
        period.activeLiveWeighted = 9000;
        period.peakLive = 3;
        period.historyPrompts = 25;
        period.historySessions = 4;
        period.claudePrompts = day < 400 ? 5 : 25;
        period.historyActiveSeconds = 5400;
        period.historyLiveWeighted = 10000;
        period.historyPeakLive = 4;
        report.periods.push_back(std::move(period));
    }
    report.sessions = 2500;
    report.prompts = 17000;
    report.groupSeconds = {{SessionTimeGroup::localRuns, 1.5e6}, {SessionTimeGroup::ciCD, 4e5},
        {SessionTimeGroup::model, 2.6e6}, {SessionTimeGroup::subagents, 2e5}, {SessionTimeGroup::otherTools, 1.7e5}};
    for (int activity = 0; activity < 34; ++activity)
        report.activitySeconds[static_cast<SessionTimeActivity>(activity)] = 1000.0 * (activity + 1);
    report.stateSeconds = {{SessionTimeState::working, 2e6}, {SessionTimeState::waitingOnYou, 1e6},
        {SessionTimeState::ciOnly, 1e5}, {SessionTimeState::backgroundOnly, 5e4}};
    report.liveWhileActive = {{1, 1e6}, {2, 5e5}, {3, 2e5}, {4, 1e5}, {6, 1e4}};
    report.workingWhileActive = {{0, 2e5}, {1, 1.2e6}, {2, 4e5}};
    report.subagentGroupSeconds = {{SessionTimeGroup::localRuns, 3e4}};
    report.subagentSessions = 40;
    for (int kind = 0; kind < 6; ++kind)
        report.signals[static_cast<SessionTimeSignalKind>(kind)] = {kind * 7, kind * 900.0};
    for (int folder = 0; folder < 12; ++folder)
        report.folders.push_back({"/home/me/code/project-" + std::to_string(folder), 40, 900,
            {{SessionTimeGroup::localRuns, 4e4}, {SessionTimeGroup::model, 6e4}}});
    report.earliestTranscript = report.periods[400].start;
    report.earliestHistory = report.periods[0].start;
    return report;
}

// The report's sections in a column as wide as the wide window gives them, laid out.
std::unique_ptr<QWidget> applied(const SessionTimeReport& report)
{
    auto host = std::make_unique<QWidget>();
    QuillonUI::qnTheme(host.get(), Ferrowind::FerrowindTheme::palette());
    auto* column = new QVBoxLayout(host.get());
    column->addWidget(Ferrowind::SessionTimeView::content(report, nullptr, QStringLiteral("/home/me")));
    host->resize(940, 900);
    column->activate();
    return host;
}

void BM_ApplyTwoYearsByDay(benchmark::State& state)
{
    const SessionTimeReport report = twoYearsByDay();
    for (auto _ : state) {
        auto host = applied(report);
        benchmark::DoNotOptimize(host.get());
        // The screen drops the previous report's widgets later, on a pass of their own.
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyTwoYearsByDay)->Unit(benchmark::kMillisecond);

void BM_ApplyAndPaintFirstScreen(benchmark::State& state)
{
    const SessionTimeReport report = twoYearsByDay();
    QImage image(940, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto host = applied(report);
        QPainter painter(&image);
        host->render(&painter, {}, QRegion(0, 0, 940, 900));
    }
}
BENCHMARK(BM_ApplyAndPaintFirstScreen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Main-thread time for the usage desk to follow a change of service, range or grouping with a report
// at the 40 MiB scale loaded (three years of days, three agents of eight models each, 40,000
// sessions): the model's setter, the desk's and the history's rebuilds (projections, chart, legend,
// breakdown, the open chapters) and the layout of the window-sized desk, until the event loop is
// idle. The diagnostics area is open with every chapter unfolded. Goal: at most 50 ms (three 60 Hz
// frames).
#include "app/Core/FerrowindModel.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Usage/FocusDeskView.h"

#include "QuillonUI/Components/QNPalette.h"

#include "bench/LargeUsageReport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>
#include <string>

using namespace ContextCore;

namespace {

const Instant now = *parseISO8601("2026-06-15T12:00:00Z");

struct Desk {
    std::unique_ptr<Ferrowind::FerrowindModel> model;
    std::unique_ptr<Ferrowind::FocusDeskView> view;

    Desk()
    {
        Ferrowind::UsageSetup usage;
        usage.loadUsage = [](bool, std::stop_token) -> std::expected<LocalUsageReport, std::string> {
            return std::unexpected(std::string("not read"));
        };
        usage.loadDevin = [](std::stop_token) { return DevinUsage::unavailable("not read"); };
        usage.clock = [] { return now; };
        // The model starts no work of its own: nothing is discovered or checked here.
        model = std::make_unique<Ferrowind::FerrowindModel>(Ferrowind::FerrowindDiscoveryDefaults::discover(), false,
            Ferrowind::TelemetrySetup {}, usage,
            [](UsageService, std::stop_token) -> std::expected<ProviderQuotaReceipt, ProviderQuotaError> {
                return std::unexpected(ProviderQuotaError::unsupportedProvider());
            });
        model->usage().setUsageReport(Ferrowind::Bench::largeUsageReport());
        model->usage().setUsageRange(UsageRange::all);
        view = std::make_unique<Ferrowind::FocusDeskView>(model.get());
        QuillonUI::qnTheme(view.get(), Ferrowind::FerrowindTheme::palette());
        view->setAttribute(Qt::WA_DontShowOnScreen, true);
        view->resize(940, 740);
        view->show();
        view->setShowDiagnostics(true);
        for (const char* key : {"summary", "models", "projects", "sessions", "sources"})
            view->setChapterExpanded(QString::fromLatin1(key), true);
        settle();
    }

    static void settle()
    {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

void BM_ChangeService(benchmark::State& state)
{
    Desk desk;
    bool claude = false;
    for (auto _ : state) {
        claude = !claude;
        desk.model->usage().setUsageService(claude ? UsageService::claude : UsageService::codex);
        Desk::settle();
    }
}
BENCHMARK(BM_ChangeService)->Unit(benchmark::kMillisecond);

void BM_ChangeRange(benchmark::State& state)
{
    Desk desk;
    bool all = false;
    for (auto _ : state) {
        all = !all;
        desk.model->usage().setUsageRange(all ? UsageRange::all : UsageRange::quarter);
        Desk::settle();
    }
}
BENCHMARK(BM_ChangeRange)->Unit(benchmark::kMillisecond);

void BM_ChangeGrouping(benchmark::State& state)
{
    Desk desk;
    const auto groupings = allCases<UsageHistoryGrouping>();
    std::size_t next = 0;
    for (auto _ : state) {
        next = (next + 1) % groupings.size();
        desk.model->usage().setUsageHistoryGrouping(groupings[next]);
        Desk::settle();
    }
}
BENCHMARK(BM_ChangeGrouping)->Unit(benchmark::kMillisecond);

// The same change and the first screenful painted, as the next frame shows it.
void BM_ChangeServiceAndPaint(benchmark::State& state)
{
    Desk desk;
    QImage image(940, 740, QImage::Format_ARGB32_Premultiplied);
    bool claude = false;
    for (auto _ : state) {
        claude = !claude;
        desk.model->usage().setUsageService(claude ? UsageService::claude : UsageService::codex);
        Desk::settle();
        QPainter painter(&image);
        desk.view->render(&painter, {}, QRegion(0, 0, 940, 740));
    }
}
BENCHMARK(BM_ChangeServiceAndPaint)->Unit(benchmark::kMillisecond);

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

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

#include <benchmark/benchmark.h>
#include <date/date.h>
#include <fmt/format.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

using namespace ContextCore;

namespace {

const Instant now = *parseISO8601("2026-06-15T12:00:00Z");

// The same shape as the projections' benchmark report.
LocalUsageReport largeReport()
{
    const std::vector<std::string> agents {"claude", "codex", "grok"};
    const std::vector<std::string> models {
        "claude-sonnet-4", "claude-opus-4", "gpt-5", "gpt-5-codex", "o3", "grok-4", "grok-code-fast-1", "swe-2-lite"};
    LocalUsageReport report;
    report.status = "ready";
    report.provenance = {
        .engine = "ccusage", .version = "20.0.24", .generatedAt = "2026-06-15T12:00:00Z", .timezone = "Europe/Paris"};
    const auto today = date::sys_days(date::year(2026) / 6 / 15);
    constexpr int days = 3 * 365 + 1;
    for (int index = days - 1; index >= 0; --index) {
        const date::year_month_day day {today - date::days(index)};
        UsageDay row {fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                          static_cast<unsigned>(day.day())),
            {}, std::nullopt};
        for (std::size_t agent = 0; agent < agents.size(); ++agent) {
            UsageAgent entry {agents[agent], {}, {}};
            for (std::size_t model = 0; model < models.size(); ++model) {
                const auto tokens
                    = static_cast<std::uint64_t>((index + 1) * 1000 + static_cast<int>(model * 37 + agent));
                const UsageTotals totals {
                    tokens / 4, tokens / 8, tokens * 3, tokens / 2, tokens * 4, static_cast<double>(tokens) / 1e5};
                entry.models.push_back({models[model], totals, model % 3 == 0, model % 5 != 0});
                entry.totals.inputTokens += totals.inputTokens;
                entry.totals.cacheCreationTokens += totals.cacheCreationTokens;
                entry.totals.cacheReadTokens += totals.cacheReadTokens;
                entry.totals.outputTokens += totals.outputTokens;
                entry.totals.costUSD += totals.costUSD;
            }
            row.agents.push_back(std::move(entry));
        }
        report.daily.push_back(std::move(row));
    }
    report.sessions.emplace();
    for (int index = 0; index < 40'000; ++index) {
        const auto when = date::sys_days(today) - date::days(index % days) + std::chrono::minutes(index % 1440);
        const auto model = models[static_cast<std::size_t>(index) % models.size()];
        const UsageTotals totals {static_cast<std::uint64_t>(index), 5, 7, 11, 0, 0.01};
        report.sessions->push_back({.sessionID = fmt::format("session-{:08}", index),
            .agent = agents[static_cast<std::size_t>(index) % agents.size()],
            .lastActivity = formatISO8601(std::chrono::time_point_cast<std::chrono::microseconds>(when)),
            .project
            = index % 11 == 0 ? std::nullopt : std::optional(fmt::format("/Users/me/code/project-{}", index % 200)),
            .reasoningOutputTokens = 0,
            .totals = totals,
            .models = {{model, totals, false, true}}});
    }
    return report;
}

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
        model->usage().setUsageReport(largeReport());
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

// The run-telemetry screen in the real application over a fixture home, its telemetry stack a
// loopback Grafana stand-in in front of the real Prometheus (counters that connect Codex and Claude)
// with a Tempo search that returns three traces: Check telemetry, the Codex dashboard with its runs
// newest first, Claude's dashboard, and renders of the dashboard, an outage and a narrow window.
#include "app/Core/FerrowindModel.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Telemetry/BreakdownPanel.h"
#include "app/Telemetry/OTelDashboardView.h"
#include "app/Telemetry/RecentRunsPanel.h"
#include "app/Telemetry/TelemetryView.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LoopbackTelemetryStack.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/PrometheusServer.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <memory>

using namespace Ferrowind;
using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Three Codex session roots, given oldest first: the screen must show them newest first.
std::string threeTraces()
{
    // Start times are counted back from the present, so the traces are one to three hours old
    // whenever the test runs. Whole seconds are enough, because nine zeros are appended below to
    // make nanoseconds.
    const auto now
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    Json traces = Json::array();
    // Each entry holds the trace id, its age in seconds, its duration in milliseconds and its span
    // count. The durations all differ, so the test can recognise a run by its duration alone.
    const std::vector<std::tuple<std::string, int, double, int>> runs {
        {"trace-old", 3 * 3600, 90'000, 30}, {"trace-mid", 2 * 3600, 60'000, 1}, {"trace-new", 3600, 45'300, 12}};
    // The start time is sent as a string, since a nanosecond count of this size is beyond what a
    // double can hold exactly. The nested braces become JSON objects because each inner pair
    // starts with a string.
    for (const auto& [id, secondsAgo, milliseconds, spans] : runs) {
        traces.push_back({{"traceID", id}, {"rootServiceName", "codex-cli"}, {"rootTraceName", "session_loop"},
            {"startTimeUnixNano", std::to_string(now - secondsAgo) + "000000000"}, {"durationMs", milliseconds},
            {"serviceStats", {{"codex-cli", {{"spanCount", spans}}}}}});
    }
    return Json {{"traces", traces}}.dump();
}

} // namespace

// The slots share one application and run in declaration order. Later ones rely on what earlier
// ones leave behind, such as the opened measurements group and the selected runtime.
class TelemetryEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    std::unique_ptr<ContextCore::Testing::PrometheusServer> prometheus;
    std::unique_ptr<Testing::LoopbackTelemetryStack> stack;
    // Declared last, so it is destroyed first, ahead of the servers and the home it works with.
    std::unique_ptr<FerrowindApp> app;

    // Switches section through the model and returns the telemetry view, or null when the detail
    // widget is something else. It reports failure by its return value because QVERIFY expands to
    // a plain return, which a function returning a pointer cannot use; callers verify the result.
    TelemetryView* openScreen()
    {
        app->model()->navigation().setSection(AppSection::telemetry);
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        if (!root || !root->detail())
            return nullptr;
        auto* view = qobject_cast<TelemetryView*>(root->detail());
        if (view)
            (void)QTest::qWaitFor([view] { return view->isVisible(); });
        return view;
    }

    // The window at `width` scrolled to the live signals, and the live-signal area whole.
    void snapshot(TelemetryView* view, const QString& name, int width, int height)
    {
        // The first wait lets the new size reach the layout, because scrolling depends on final
        // positions. The second lets the scrolled content repaint before the window is saved.
        app->window()->resize(width, height);
        QTest::qWait(80);
        if (auto* scroll = view->findChild<QScrollArea*>())
            scroll->ensureWidgetVisible(view->liveSignals(), 0, 0);
        QTest::qWait(80);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), name, width, height).isEmpty());
        // Writes a second picture beside the window snapshot, named with "-live.png". Grabbing the
        // widget itself also captures the parts scrolled out of view. Without the environment
        // variable it goes to the current directory.
        const QString folder = qEnvironmentVariable("FERROWIND_SNAPSHOT_DIR", QDir::currentPath());
        QVERIFY(view->liveSignals()->grab().save(QDir(folder).filePath(name + QStringLiteral("-live.png"))));
    }

private slots:
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qputenv("TZ", "Europe/London");
        // The C library keeps the time zone it has already read, so changing TZ takes full effect
        // only after this call.
        tzset();
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        // HOME must point at the fixture before discover() runs below, so that a lookup through
        // HOME finds the fixture and not the real home of whoever runs the test.
        qputenv("HOME", QFile::encodeName(QString::fromStdString(home->path().string())));
        // Series for both runtimes are supplied, so the Codex and the Claude dashboards each have
        // something to show.
        prometheus = std::make_unique<ContextCore::Testing::PrometheusServer>(
            std::vector<ContextCore::Testing::CounterSeries> {
                {"codex_turn_token_usage_sum", {{"token_type", "total"}}, 10},
                {"codex_tool_call_total", {{"tool", "shell"}}, 2},
                {"claude_code_token_usage_tokens_total", {{"type", "input"}, {"model", "opus"}}, 5},
            });
        QVERIFY(prometheus->isReady());
        // Needs the Prometheus port, so that server has to be up first.
        stack = std::make_unique<Testing::LoopbackTelemetryStack>(prometheus->port());
        QVERIFY(stack->isReady());
        // The stack's address is known only once it is listening, hence the application is built
        // last. Its telemetry store is placed inside the fixture home.
        app = std::make_unique<FerrowindApp>(FerrowindDiscoveryDefaults::discover(), false,
            TelemetrySetup {.grafanaBaseURL = stack->url(), .storeDirectory = home->path() / "telemetry-store"});
        app->launch();
        QVERIFY(QTest::qWaitForWindowExposed(app->window()));
        app->window()->resize(1220, 900);
        // The launch refresh reads the stack once, before any trace was recorded.
        QTRY_VERIFY_WITH_TIMEOUT(app->model()->telemetry().telemetry().collectorReachable, 60000);
        // Checked after reachability, because a loading flag on its own could be false simply
        // because the refresh had not begun.
        QTRY_VERIFY_WITH_TIMEOUT(!app->model()->telemetry().isTelemetryLoading(), 60000);
    }

    void cleanupTestCase()
    {
        // Taken down in reverse order of creation: the application before the stack it queries,
        // and the stack before the Prometheus server behind it.
        app.reset();
        stack.reset();
        prometheus.reset();
        home.reset();
    }

    void checkTelemetryShowsTheCodexRunsNewestFirst()
    {
        TelemetryView* view = openScreen();
        QVERIFY(view);
        // Nothing has chosen a runtime yet, so this also checks that Codex is the initial
        // selection.
        QVERIFY(app->model()->navigation().selectedTelemetryRuntime() == ContextCore::AgentRuntime::codex);
        QVERIFY(view->dashboard());
        // The shell tool's 2,880 calls pass the review threshold for call volume.
        QCOMPARE(view->dashboard()->headlineLabel()->text(),
            QStringLiteral("Codex · 0 recorded sessions · 1 review signals"));

        // The traces are supplied only now, so the rise from 0 to 3 recorded sessions must come
        // from the click below and not from the launch refresh.
        stack->setTempoBody(threeTraces());
        FerrowindButton* button = view->refreshButton();
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Check telemetry"));
        button->click();
        // No events are processed between the click and this check, so the busy text and the
        // disabled state must be set within the click itself. The button is fetched again in case
        // the view has replaced it.
        QCOMPARE(view->refreshButton()->text(), QStringLiteral("Checking…"));
        QVERIFY(!view->refreshButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!app->model()->telemetry().isTelemetryLoading(), 60000);
        QCOMPARE(view->refreshButton()->text(), QStringLiteral("Check telemetry"));

        OTelDashboardView* dashboard = view->dashboard();
        QVERIFY(dashboard);
        QCOMPARE(dashboard->headlineLabel()->text(), QStringLiteral("Codex · 3 recorded sessions · 1 review signals"));
        QVERIFY(dashboard->cautionLabel());
        RecentRunsPanel* runs = dashboard->recentRuns();
        QCOMPARE(runs->runRows().size(), 3);
        // Three runs fit without folding, so there is no fold button, and dividers stand only
        // between rows: 3 rows give 2.
        QVERIFY(!runs->foldButton());
        QCOMPARE(runs->dividers().size(), 2);
        QStringList durations;
        for (auto* row : runs->runRows())
            durations.append(row->findChild<QLabel*>(QStringLiteral("runDuration"))->text());
        // Checks the order and the format together. 45,300 ms is under a minute and reads 45.3 s,
        // while 60,000 and 90,000 ms become 1.0 and 1.5 min. The traces were supplied in the
        // opposite order.
        QCOMPARE(durations, (QStringList {u"45.3 s"_s, u"1.0 min"_s, u"1.5 min"_s}));

        // Opened before the tiles and panels are examined; the Claude test later expects this
        // group to be still open.
        dashboard->measurements()->setExpanded(true);
        QCOMPARE(dashboard->signalTiles().size(), 4);
        QVERIFY(!dashboard->breakdownPanels().isEmpty());
        QVERIFY(dashboard->sourceNotes());
        dashboard->sourceNotes()->setExpanded(true);
        runs->evidenceGroups().front()->setExpanded(true);
        snapshot(view, QStringLiteral("telemetry-dashboard"), 1220, 900);
    }

    void claudeConnectedShowsItsDashboard()
    {
        TelemetryView* view = openScreen();
        QVERIFY(view);
        app->model()->navigation().setSelectedTelemetryRuntime(ContextCore::AgentRuntime::claude);
        OTelDashboardView* dashboard = view->dashboard();
        QVERIFY(dashboard);
        QCOMPARE(dashboard->headlineLabel()->text(), QStringLiteral("Claude · 0 review signals"));
        QCOMPARE(dashboard->captionLabel()->text(),
            QStringLiteral("Session traces and tool/API events are not available for Claude in this adapter."));
        // Without session traces for Claude, these accessors return null instead of an empty
        // panel, so callers must check them before use.
        QVERIFY(!dashboard->recentRuns());
        QVERIFY(!dashboard->sourceNotes());
        // The measurements group stayed open from the Codex dashboard.
        QVERIFY(dashboard->measurements()->isExpanded());
        // Collects the titles and looks for one among them, so further panels or a different order
        // do not break the test.
        QStringList titles;
        for (auto* panel : dashboard->breakdownPanels())
            titles.append(panel->findChild<QLabel*>(QStringLiteral("breakdownTitle"))->text());
        QVERIFY(titles.contains(QStringLiteral("Claude tokens \u00b7 24h")));
        snapshot(view, QStringLiteral("telemetry-claude"), 1220, 900);
        // Puts the selection back, so the next slot starts from the Codex dashboard.
        app->model()->navigation().setSelectedTelemetryRuntime(ContextCore::AgentRuntime::codex);
    }

    void anOutageAndANarrowWindow()
    {
        TelemetryView* view = openScreen();
        QVERIFY(view);
        // This is a copy, not a reference, so the good snapshot survives being overwritten in the
        // model and can be restored below.
        const auto reached = app->model()->telemetry().telemetry();
        // The outage is placed straight into the model while the servers keep running, which makes
        // it immediate and easy to undo.
        app->model()->telemetry().setTelemetry(ContextCore::ObservabilitySnapshot::unavailable(
            "Local telemetry unavailable: the connection was refused."));
        QVERIFY(view->noActivityPanel());
        QVERIFY(view->connectionStatus());
        snapshot(view, QStringLiteral("telemetry-unreachable"), 1220, 900);

        app->model()->telemetry().setTelemetry(reached);
        snapshot(view, QStringLiteral("telemetry-narrow"), 960, 690);
        // The snapshot call has already narrowed the window to 960, and the compact layout may
        // follow a moment later, so this retries. The spacing and padding checked at the end are
        // those of the compact layout.
        QTRY_VERIFY(view->isCompact());
        // The heading and the controls at the top of the narrow screen.
        if (auto* scroll = view->findChild<QScrollArea*>())
            scroll->ensureVisible(0, 0);
        QTest::qWait(80);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("telemetry-narrow-top"), 960, 690)
                     .isEmpty());
        QCOMPARE(view->stackSpacing(), 13);
        QCOMPARE(view->stackPadding(), 18);
    }
};

QTEST_MAIN(TelemetryEndToEndTests)
#include "TelemetryEndToEndTests.moc"

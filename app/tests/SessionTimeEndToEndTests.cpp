// The session-time screen in the real application over a fixture home with one Claude Code and one
// Codex session two days ago: the first start, a read through the read button, the report's answer,
// a restart that reads at once, the progress texts, the zone menu under a pinned zone, a home whose
// sessions were all scripted, and renders of the window, empty and with a report, at two widths.
#include "app/Core/FerrowindModel.h"
#include "app/SessionTime/SessionTimeView.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>

using namespace Ferrowind;
using Json = nlohmann::ordered_json;

namespace {

// Noon two days ago, so the sessions sit well inside one day of the pinned zone.
double twoDaysAgo()
{
    const auto now = std::chrono::system_clock::now();
    const double seconds = double(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
    // Cuts the time down to midnight UTC, goes back two days and adds twelve hours. With now =
    // 1000000 the day starts at 950400, two days earlier is 777600, and the result is 820800. In
    // London that is 12:00 or 13:00, so sessions of about an hour cannot cross midnight.
    return std::floor(seconds / 86400) * 86400 - 2 * 86400 + 12 * 3600;
}

std::string iso(double seconds)
{
    // Seconds are rounded to whole microseconds, not cut off, so a small error in the double
    // cannot move a timestamp down by one unit.
    return ContextCore::formatISO8601(ContextCore::Instant {std::chrono::microseconds {std::llround(seconds * 1e6)}},
        ContextCore::FractionalSeconds::milliseconds);
}

// A prompt, `npm test` from 10 s to 3610 s, the reply at 3615 s and the next prompt at 3740 s.
std::string claudeSession(double base)
{
    // Shared by all records through the lambda's reference capture, so ids never repeat. They do
    // not follow time: the call, result and reply are built first and take u1 to u3, and the two
    // prompts get theirs in the return expression. Order in the transcript comes from the
    // timestamps and the line order.
    int uuid = 0;
    const auto record = [&](std::string_view type, double at) {
        return Json {{"type", type}, {"entrypoint", "cli"}, {"cwd", "/home/me/app"}, {"sessionId", "claude-1"},
            {"uuid", "u" + std::to_string(++uuid)}, {"timestamp", iso(base + at)}};
    };
    const auto human = [&](double at) {
        Json line = record("user", at);
        line["message"] = {{"role", "user"}, {"content", "do the thing"}};
        return line.dump() + "\n";
    };
    // The id t1 ties this call to the result below. The command therefore runs from 10 to 3610,
    // exactly 3600 s, which is the bulk of the "1.0 h" the report tests expect.
    Json call = record("assistant", 10);
    // Json::array states outright that content is a list with one block, instead of leaving it to
    // how nlohmann reads nested braces.
    call["message"] = {{"role", "assistant"},
        {"content",
            Json::array(
                {{{"type", "tool_use"}, {"id", "t1"}, {"name", "Bash"}, {"input", {{"command", "npm test"}}}}})}};
    Json result = record("user", 3610);
    result["message"] = {{"role", "user"},
        {"content",
            Json::array({{{"type", "tool_result"}, {"tool_use_id", "t1"}, {"content", "ok"}, {"is_error", false}}})}};
    Json reply = record("assistant", 3615);
    reply["message"] = {{"role", "assistant"}, {"stop_reason", "end_turn"},
        {"content", Json::array({{{"type", "text"}, {"text", "Done."}}})}};
    return human(0) + call.dump() + "\n" + result.dump() + "\n" + reply.dump() + "\n" + human(3740);
}

// A turn at 0 s with `npm test` from 5 s to 65 s, done at 70 s; the next prompt at 300 s.
std::string codexSession(double base)
{
    const auto line = [&](std::string_view type, double at, Json payload) {
        return Json {{"timestamp", iso(base + at)}, {"type", type}, {"payload", std::move(payload)}}.dump() + "\n";
    };
    const auto started = [&](std::string turn, double at) {
        return line("event_msg", at,
            {{"type", "task_started"}, {"turn_id", turn}, {"turn_attribution", {{"turn_trigger", "user"}}}});
    };
    // The call and its output share call_id c1, which makes the command 60 s long. Its arguments
    // are a JSON text inside a string, hence the inner dump(). Turn A is closed by a task_complete
    // with the same turn_id, while turn B is only started and stays open.
    return line("session_meta", 0,
               {{"id", "codex-1"}, {"timestamp", iso(base)}, {"cwd", "/home/me/app"}, {"originator", "codex-tui"},
                   {"source", "cli"}})
        + started("A", 0)
        + line("response_item", 5,
            {{"type", "function_call"}, {"name", "exec"}, {"arguments", Json({{"cmd", "npm test"}}).dump()},
                {"call_id", "c1"}})
        + line("response_item", 65, {{"type", "function_call_output"}, {"call_id", "c1"}, {"output", "ok"}})
        + line("event_msg", 70, {{"type", "task_complete"}, {"turn_id", "A"}}) + started("B", 300);
}

// A label that is not found gives an empty string, so the comparison fails with readable text
// instead of crashing. The root itself must not be null; callers make sure of the report first.
QString labelText(QWidget* root, const char* name)
{
    auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one app, home and
// settings. The order matters: the first test needs a start without any earlier read, the read
// test leaves the report that the refresh test uses and the saved flag that the restart tests
// depend on.
class SessionTimeEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    // Declared after the home it runs over, so it is also destroyed before it.
    std::unique_ptr<FerrowindApp> app;

    // Goes to the telemetry section and finds the view under the root's detail. Returns null if
    // the root, its detail or the view is absent, so tests check the result before use. Each test
    // asks again, because a restart destroys the earlier view. The wait for visibility does not
    // change what is returned.
    SessionTimeView* openScreen()
    {
        app->model()->navigation().setSection(AppSection::telemetry);
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        if (!root || !root->detail())
            return nullptr;
        auto* view = root->detail()->findChild<SessionTimeView*>();
        if (view)
            (void)QTest::qWaitFor([view] { return view->isVisible(); });
        return view;
    }

    void startApp()
    {
        // The launch runs before the assignment releases an old app, so tests that restart call
        // app.reset() first; otherwise two apps would exist at once over the same settings.
        app = Testing::launchOver(home->path());
        QVERIFY(QTest::qWaitForWindowExposed(app->window()));
    }

    // Saves two pictures per width, for example "session-time-empty" at 960 as a window snapshot
    // named with "-960" and a full view ending in "-960-full.png". The short wait lets the layout
    // settle after the resize. The window is left at the narrower width, so a later test that
    // needs a certain size sets it itself.
    void snapshot(const QString& name)
    {
        // The window's narrowest is 960, where the screen's own column is about 660 points wide.
        for (int width : {1220, 960}) {
            app->window()->resize(width, 900);
            QTest::qWait(60);
            QVERIFY(
                !QuillonUI::Testing::saveSnapshot(app->window(), name + QStringLiteral("-%1").arg(width), width, 900)
                     .isEmpty());
            // The whole screen as it scrolls, at the width the window gives it.
            if (auto* view = openScreen()) {
                const QString folder = qEnvironmentVariable("FERROWIND_SNAPSHOT_DIR", QDir::currentPath());
                QVERIFY(view->grab().save(QDir(folder).filePath(name + QStringLiteral("-%1-full.png").arg(width))));
            }
        }
    }

private slots:
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        // Locale and time zone are set before the app starts, so that number texts such as "1.0 h"
        // and the zone titles do not depend on the machine. tzset() makes the C library take up
        // the changed TZ.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qputenv("TZ", "Europe/London");
        tzset();
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        const double base = twoDaysAgo();
        home->write(".claude/projects/-home-me-app/claude-1.jsonl", claudeSession(base));
        // The folder's date is fixed while the records inside are dated two days ago; the tests
        // expect the session to be counted all the same.
        home->write(".codex/sessions/2026/01/01/rollout-codex-1.jsonl", codexSession(base));
        startApp();
    }

    void cleanupTestCase()
    {
        // The app was launched over the home's path, so it has to go before the home does.
        app.reset();
        home.reset();
    }

    void firstStartInvitesTheFirstRead()
    {
        SessionTimeView* view = openScreen();
        QVERIFY(view);
        QVERIFY(!view->hasRead());
        QCOMPARE(view->emptyHeadline()->text(), QStringLiteral("Session time has not been read yet"));
        QCOMPARE(view->emptyCaption()->text(),
            QStringLiteral("Reads local transcripts under ~/.claude/projects and ~/.codex/sessions. The first read can "
                           "take a minute; later reads use a cache."));
        QVERIFY(!view->progressBar()->isVisible());
        QCOMPARE(view->readButton()->text(), QStringLiteral("Read sessions"));
        QVERIFY(view->readButton()->isEnabled());
        // Opening the screen for the first time must not start a read by itself; that happens only
        // once a read has been asked for, as the restart test shows.
        QCOMPARE(view->automaticReads(), 0);
        QVERIFY(!app->model()->sessionTime().isSessionTimeLoading());
        snapshot(QStringLiteral("session-time-empty"));
    }

    void theZoneMenuLeavesOutTheSystemZone()
    {
        SessionTimeView* view = openScreen();
        QVERIFY(view);
        // The controls come in more than one arrangement, so the menu is looked up in a definite
        // one, the first.
        auto* zone = view->controls()->arrangement(0)->findChild<ContextChoiceMenuView*>(QStringLiteral("zoneMenu"));
        QVERIFY(zone);
        QStringList titles;
        for (QAction* action : zone->menu()->actions())
            titles.append(action->text());
        QCOMPARE(titles.size(), 5);
        QCOMPARE(titles.mid(1),
            (QStringList {QStringLiteral("IST (India)"), QStringLiteral("GST (Dubai)"), QStringLiteral("New York"),
                QStringLiteral("UTC")}));
        // London's short name depends on the date the test runs, so both the winter and the summer
        // form are accepted.
        QVERIFY2(titles[0] == QStringLiteral("System (GMT)") || titles[0] == QStringLiteral("System (BST)"),
            qPrintable(titles[0]));
        QCOMPARE(zone->selectedTitle(), titles[0]);
        // The zone itself shows in the control's room: the whole title, or the zone alone.
        const QString zoneName = titles[0].sliced(8).chopped(1);
        // "System (" is 8 characters, so sliced(8) and chopped(1) turn "System (BST)" into "BST".
        // Which form is shown depends on the room the control has.
        QVERIFY2(zone->shownTitle() == titles[0] || zone->shownTitle() == zoneName, qPrintable(zone->shownTitle()));
    }

    void progressShowsOnTheButtonAndTheEmptyPanel()
    {
        SessionTimeView* view = openScreen();
        QVERIFY(view);
        SessionTimeModel& part = app->model()->sessionTime();
        // The model's loading flag and progress as a scan sets them.
        part.setIsSessionTimeLoading(true);
        QCOMPARE(view->readButton()->text(), QStringLiteral("Reading sessions…"));
        QVERIFY(!view->readButton()->isEnabled());
        QCOMPARE(view->emptyHeadline()->text(), QStringLiteral("Reading sessions…"));
        QVERIFY(view->progressBar()->isVisible());
        part.relayProgress(20, 143);
        QTRY_COMPARE(view->readButton()->text(), QStringLiteral("Reading 20 of 143 files…"));
        QCOMPARE(view->emptyHeadline()->text(), QStringLiteral("Reading 20 of 143 files…"));
        // 20 / 143 is 0.13986, so 140 fits a bar counted in thousandths and rounded to the
        // nearest; cutting off would give 139.
        QCOMPARE(view->progressBar()->value(), 140);
        app->window()->resize(960, 600);
        QTest::qWait(50);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("session-time-reading-960"), 960, 600)
                     .isEmpty());
        // Puts the shared model back to idle with no progress, as the next test clicks the same
        // button and needs it enabled.
        part.setIsSessionTimeLoading(false);
        part.relayProgress(0, 0);
        QTRY_COMPARE(view->readButton()->text(), QStringLiteral("Read sessions"));
        QVERIFY(view->readButton()->isEnabled());
        QVERIFY(!view->progressBar()->isVisible());
    }

    void readingAnswersWhereTheTimeWent()
    {
        SessionTimeView* view = openScreen();
        QVERIFY(view);
        QTest::mouseClick(view->readButton(), Qt::LeftButton);
        // The read is noted at the click, before any result: the view's flag and the saved setting
        // are both checked before the report is waited for. The setting is what a later start
        // finds.
        QVERIFY(view->hasRead());
        QVERIFY(QSettings().value(QStringLiteral("ferrowindSessionTimeRead")).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(view->report(), 30000);
        // The two commands take 3600 + 60 = 3660 s, or 1.02 h, shown as 1.0. The answered turns
        // last 3615 + 70 = 3685 s, and 3660 / 3685 is 99.3%, which fits the 99% below. Two prompts
        // in each session make four.
        QCOMPARE(labelText(view->report(), "answerHeadline"), QStringLiteral("1.0 h on CI and local runs"));
        QCOMPARE(labelText(view->report(), "answerDetail"),
            QStringLiteral("99% of session time · CI alone stopped all work for 0.0 h · 2 sessions, 4 prompts"));
        QCOMPARE(view->readButton()->text(), QStringLiteral("Refresh"));
        // The folder menu offers the report's workspace.
        auto* folder
            = view->controls()->arrangement(0)->findChild<ContextChoiceMenuView*>(QStringLiteral("workspaceMenu"));
        QVERIFY(folder);
        // Both sessions have the same working folder, so the menu holds one folder besides "All
        // folders".
        QCOMPARE(folder->menu()->actions().size(), 2);
        QCOMPARE(folder->menu()->actions()[0]->text(), QStringLiteral("All folders"));

        view->notesDisclosure()->setExpanded(true);
        app->model()->sessionTime().setSessionTimeScale(ContextCore::SessionTimeScale::day);
        // The report is tested for null on each try, since a change of scale may replace it while
        // this waits. The next wait makes sure the report in place was made for the day scale.
        QTRY_VERIFY(view->report() && labelText(view->report(), "answerHeadline").endsWith(QStringLiteral("runs")));
        QTRY_VERIFY(
            app->model()->sessionTime().sessionTimeReport()->filter.scale == ContextCore::SessionTimeScale::day);
        QTest::qWait(100);
        // The notes were opened before the scale changed, and must still be open after the new
        // report is in.
        QVERIFY(view->notesDisclosure()->isExpanded());
        snapshot(QStringLiteral("session-time-report"));
    }

    void refreshingKeepsThePageWhereItIs()
    {
        SessionTimeView* view = openScreen();
        QVERIFY(view && view->report());
        app->window()->resize(960, 700);
        QScrollArea* page = nullptr;
        // Climbs from the view to the nearest enclosing scroll area, and stops with null at the
        // top of the window if there is none.
        for (QWidget* ancestor = view->parentWidget(); ancestor && !page; ancestor = ancestor->parentWidget())
            page = qobject_cast<QScrollArea*>(ancestor);
        QVERIFY(page);
        QScrollBar* bar = page->verticalScrollBar();
        // The page needs real room to scroll; on a short page the bar would clamp the position and
        // the comparisons below would prove little.
        QTRY_VERIFY(bar->maximum() > 600);
        // The read button just below the top of the view, and the keyboard on it.
        QTRY_VERIFY(view->readButton() && view->readButton()->isVisible());
        FerrowindButton* button = view->readButton();
        // The button's place is taken in the page's own coordinates, which do not change with
        // scrolling; 40 less puts it 40 pixels below the visible top. The value is read back
        // because the bar may clamp it.
        bar->setValue(button->mapTo(page->widget(), QPoint()).y() - 40);
        const int before = bar->value();
        QApplication::setActiveWindow(app->window());
        QTRY_VERIFY(app->window()->isActiveWindow());
        // A widget has focus only in the active window, hence the activation first. Focus matters
        // here: the button is disabled while reading, Qt then moves focus on, and a scroll area
        // can scroll to the newly focused widget.
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());

        // QPointer turns null when its widget is destroyed, so the wait below ends only when the
        // old report is really gone and a new one is visible.
        const QPointer<QWidget> shown = view->report();
        QTest::keyClick(button, Qt::Key_Space);
        QVERIFY(app->model()->sessionTime().isSessionTimeLoading());
        QCOMPARE(bar->value(), before);
        // The new report replaces the old one once the read is over.
        QTRY_VERIFY_WITH_TIMEOUT(!shown && view->report() && view->report()->isVisible(), 30000);
        QTRY_VERIFY(!app->model()->sessionTime().isSessionTimeLoading());
        // Checked a second time because swapping the report can change the page's height, which
        // could move the bar even if starting the read did not.
        QCOMPARE(bar->value(), before);
    }

    void aRestartReadsAtOnce()
    {
        app.reset();
        startApp();
        // Nothing has been read before the screen is opened; opening it starts the single
        // automatic read counted below, thanks to the setting saved by the earlier click.
        QVERIFY(!app->model()->sessionTime().sessionTimeSnapshot());
        SessionTimeView* view = openScreen();
        QVERIFY(view);
        QVERIFY(view->hasRead());
        QCOMPARE(view->automaticReads(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(view->report(), 30000);
        QCOMPARE(labelText(view->report(), "answerHeadline"), QStringLiteral("1.0 h on CI and local runs"));
    }

    void aHomeOfScriptedSessionsSaysSoOnceTheFiltersAreWidest()
    {
        app.reset();
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        const double base = twoDaysAgo();
        // The same sessions, one run by a script and one by `codex exec`.
        std::string scripted = claudeSession(base);
        // The quotes are part of the search. The replacement "sdk-cli" has no quote right before
        // cli, so searching again from the same place cannot find it and the loop ends.
        for (auto at = scripted.find("\"cli\""); at != std::string::npos; at = scripted.find("\"cli\"", at))
            scripted.replace(at, 5, "\"sdk-cli\"");
        std::string exec = codexSession(base);
        // The 9 is the length of codex-tui. The name must occur in the session text, as replace()
        // throws when given npos as its position.
        exec.replace(exec.find("codex-tui"), 9, "codex_exec");
        home->write(".claude/projects/-home-me-app/claude-1.jsonl", scripted);
        home->write(".codex/sessions/2026/01/01/rollout-codex-1.jsonl", exec);
        startApp();
        SessionTimeView* view = openScreen();
        QVERIFY(view);
        // Read at once, as the user has read before.
        QTRY_VERIFY_WITH_TIMEOUT(app->model()->sessionTime().sessionTimeSnapshot(), 30000);
        QTRY_VERIFY(!app->model()->sessionTime().isSessionTimeLoading());
        // No report ever comes in this test, so it waits for the snapshot and the end of loading
        // instead. With the narrower default range the view blames the filters; only at the widest
        // range can it say that no interactive session exists.
        QCOMPARE(view->emptyHeadline()->text(), QStringLiteral("No sessions match these filters"));
        app->model()->sessionTime().setSessionTimeRange(SessionTimeRange::all);
        QTRY_COMPARE(view->emptyHeadline()->text(), QStringLiteral("No interactive sessions found"));
        // Both files are counted as read and as left out, which tells this case apart from a home
        // without transcripts.
        QCOMPARE(view->emptyCaption()->text(),
            QStringLiteral("2 files read, 2 left out as scripted or not from the terminal."));
        QVERIFY(!view->report());
        QVERIFY(!view->progressBar()->isVisible());
        snapshot(QStringLiteral("session-time-left-out"));
    }
};

QTEST_MAIN(SessionTimeEndToEndTests)
#include "SessionTimeEndToEndTests.moc"

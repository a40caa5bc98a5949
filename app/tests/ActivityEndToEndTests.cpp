// The activity views in the real application over a fixture home: Codex's rollout logs read by the
// real pinned ccusage (with Codex's state database naming each session's folder), Devin's session
// database, and the agents' activity folders scanned for real. The run-telemetry section shows both
// views for the agent chosen there; each case saves the window it looked at to the snapshots.
#include "app/Core/FerrowindModel.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/Sidebar.h"
#include "app/Telemetry/TelemetryView.h"
#include "app/Usage/ActivityAnswersView.h"
#include "app/Usage/AgentRecordedActivityView.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <fmt/format.h>
#include <sqlite3.h>

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

using namespace Ferrowind;
using ContextCore::AgentRuntime;

namespace {

using Clock = std::chrono::system_clock;

// The cast drops digits below a microsecond to match the time type handed to the formatter, which
// then prints milliseconds. Rollout lines all get their timestamps through here.
std::string isoTime(Clock::time_point time)
{
    return ContextCore::formatISO8601(
        std::chrono::time_point_cast<std::chrono::microseconds>(time), ContextCore::FractionalSeconds::milliseconds);
}

// One Codex session's rollout log, as Codex writes it below ~/.codex/sessions/YYYY/MM/DD.
std::filesystem::path writeRollout(
    const ContextCore::Testing::FakeHome& home, const std::string& name, Clock::time_point when, int input)
{
    // Flooring to days gives the UTC calendar day, which the folder name is built from.
    const auto day = std::chrono::floor<std::chrono::days>(when);
    const std::chrono::year_month_day date {day};
    // Month and day are padded to two digits, so 3 June 2025 gives .codex/sessions/2025/06/03.
    const std::string folder = fmt::format(".codex/sessions/{:04}/{:02}/{:02}", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    // Everything is derived from the input count: a tenth of it was cached, the output is a fifth,
    // and the total is input plus output, because the cached part already lies inside the input.
    // An input of 48,000 gives 4,800 cached, 9,600 output and 57,600 in total. Inputs divisible by
    // ten keep the divisions exact.
    const std::string usage = fmt::format(R"({{"input_tokens":{},"cached_input_tokens":{},"output_tokens":{},)"
                                          R"("reasoning_output_tokens":0,"total_tokens":{}}})",
        input, input / 10, input / 5, input + input / 5);
    // The log names "/elsewhere" as its folder in both places, while the state database gets the
    // real project path. A view that shows the project folder must therefore have taken it from
    // the database. Total and last usage are the same object because the session has a single
    // turn.
    const auto path = home.write(folder + "/" + name + ".jsonl",
        fmt::format(R"({{"timestamp":"{0}","type":"session_meta","payload":{{"id":"{1}","cwd":"/elsewhere"}}}})"
                    "\n"
                    R"({{"timestamp":"{0}","type":"turn_context","payload":{{"model":"gpt-5","cwd":"/elsewhere"}}}})"
                    "\n"
                    R"({{"timestamp":"{0}","type":"event_msg","payload":{{"type":"token_count","info":{{)"
                    R"("total_token_usage":{2},"last_token_usage":{2}}}}}}})"
                    "\n",
            isoTime(when), name, usage));
    // Written when the session last wrote to it.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(when).time_since_epoch().count();
    // The first entry leaves the access time as it is and the second sets the modification time to
    // the session's own time. Without it the fixture files would all carry the time of the test
    // run, and their age would not follow the sessions.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
}

// A statement that fails marks the running test as failed, with SQLite's message and the SQL text.
// QFAIL returns only from this helper, so the caller still goes on to its next statement.
void execute(sqlite3* database, const std::string& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
        QFAIL(qPrintable(QString::fromUtf8(message ? message : "?") + u": "_qs + QString::fromStdString(sql)));
    // After a statement that succeeds the message is still null, which sqlite3_free accepts.
    sqlite3_free(message);
}

// Codex's state database: which folder each rollout ran in.
void writeCodexThreads(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& rows)
{
    // The database is rebuilt from the full list on each call. If the old file stayed, CREATE
    // TABLE would fail on the second session because the table is already there. Removing a file
    // that does not exist yet is no error.
    std::filesystem::remove(path);
    sqlite3* database = nullptr;
    QCOMPARE(sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    execute(database, "CREATE TABLE threads(id INTEGER PRIMARY KEY, rollout_path TEXT, cwd TEXT)");
    for (const auto& [rollout, cwd] : rows)
        execute(database, fmt::format("INSERT INTO threads(rollout_path, cwd) VALUES ('{}', '{}')", rollout, cwd));
    sqlite3_close_v2(database);
}

// Devin's session database with one session active on two days.
void writeDevinSessions(const std::filesystem::path& path, Clock::time_point now)
{
    // SQLite creates the database file when asked to, but not the folders above it.
    std::filesystem::create_directories(path.parent_path());
    sqlite3* database = nullptr;
    QCOMPARE(sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    execute(database, "CREATE TABLE sessions(id TEXT, model TEXT, last_activity_at INTEGER)");
    execute(database, "CREATE TABLE message_nodes(session_id TEXT, created_at INTEGER, chat_message TEXT)");
    // Both tables keep their times as whole seconds since the epoch.
    const auto seconds = [](Clock::time_point time) {
        return std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
    };
    execute(database, fmt::format("INSERT INTO sessions VALUES ('d1', 'swe-1.5', {})", seconds(now)));
    int message = 0;
    // The messages lie 28 hours apart, longer than any calendar day, so they fall on two different
    // dates whatever the hour of the run. Run at 01:00 on a Wednesday, they land on Monday 19:00
    // and Tuesday 23:00. Each message carries 12,000 input and 3,400 output tokens, and its own
    // message id.
    for (const auto when : {now - std::chrono::hours(30), now - std::chrono::hours(2)})
        execute(database,
            fmt::format("INSERT INTO message_nodes VALUES ('d1', {}, '{{\"role\":\"assistant\",\"message_id\":\"m{}\","
                        "\"metadata\":{{\"metrics\":{{\"input_tokens\":12000,\"output_tokens\":3400,"
                        "\"cache_read_tokens\":0,\"cache_creation_tokens\":0}}}}}}')",
                seconds(when), ++message));
    sqlite3_close_v2(database);
}

} // namespace

// The cases share one application, launched once in initTestCase over a fixture that must be
// complete before the launch. A case may leave changes behind: the Codex case adds a third session
// and does not take it away. Each case therefore chooses its agent itself and finds the views
// again on the screen.
class ActivityEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    // Declared before the app, so that even without cleanupTestCase the app would be destroyed
    // before the folder it runs over.
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    std::unique_ptr<FerrowindApp> app;
    // Pairs of rollout path and project folder for the sessions written so far. The list is kept
    // because writeCodexThreads replaces the whole table.
    std::vector<std::pair<std::string, std::string>> threads;
    // Read once, so that the ages of all sessions are measured from the same instant.
    const Clock::time_point now = Clock::now();

    RootView* root() const { return qobject_cast<RootView*>(app->window()->centralWidget()); }

    // The run-telemetry screen with its recorded-history group open, so the recorded view scans.
    TelemetryView* openRunTelemetry()
    {
        QTest::mouseClick(root()->sidebar()->row(AppSection::telemetry), Qt::LeftButton);
        // findChild looks only below the object it is called on. The telemetry view may be a child
        // of the detail widget or the detail widget itself, so the cast below covers the second
        // case. The result is null when neither holds, and callers check for that.
        auto* screen = root()->detail() ? root()->detail()->findChild<TelemetryView*>() : nullptr;
        if (!screen)
            screen = qobject_cast<TelemetryView*>(root()->detail());
        if (screen) {
            screen->recordedHistory()->setExpanded(true);
            (void)QTest::qWaitFor([screen] { return screen->isVisible(); });
        }
        return screen;
    }

    // The rollout is written first because its path is the key of the database row. That also
    // means the .codex folder exists by the time SQLite opens a file in it.
    void addCodexSession(const std::string& name, Clock::time_point when, int input, const std::string& project)
    {
        const auto rollout = writeRollout(*home, name, when, input);
        threads.emplace_back(rollout.string(), project);
        writeCodexThreads(home->path() / ".codex/state_5.sqlite", threads);
    }

    static QString labelText(QWidget* view, const QString& name)
    {
        // A redraw can leave a replaced label waiting for deletion under the same object name.
        // Sending the deferred deletes first keeps findChild from returning the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* label = view->findChild<QLabel*>(name);
        // A missing label gives an empty string, so a comparison with the expected text fails with
        // a message instead of crashing on null.
        return label ? label->text() : QString();
    }

    // Look the button up anew for each use rather than keeping the pointer, since a redraw may
    // replace it. The result is null when no such button is shown.
    static FerrowindButton* button(QWidget* view, const QString& name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view->findChild<FerrowindButton*>(name);
    }

    // Saves the window scrolled to the top of the screen, or with `widget` scrolled into view.
    void saveWindow(QWidget* widget, const QString& name)
    {
        if (auto* scroll = root()->detail()->findChild<QScrollArea*>()) {
            if (widget)
                scroll->ensureWidgetVisible(widget, 0, 0);
            else
                scroll->verticalScrollBar()->setValue(0);
        }
        // Scrolling and expanding leave layout and paint work in the event loop; the short wait
        // lets it run before the window is grabbed.
        QTest::qWait(50);
        // Without the environment variable the pictures go to the working directory.
        const QString folder = qEnvironmentVariable("FERROWIND_SNAPSHOT_DIR", QDir::currentPath());
        QDir().mkpath(folder);
        QVERIFY(app->window()->grab().save(QDir(folder).filePath(name + u".png"_qs)));
    }

private slots:
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        // The expected texts hold numbers grouped the English way, such as "51,300", so the locale
        // must not depend on the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        // This local name hides the member of the same name, which is why the rest of the function
        // writes this->app.
        const std::string app = (home->path() / "Projects/web-shop").string();
        home->write("Projects/web-shop/AGENTS.md", "Shop rules\n");
        // The second session runs in this folder. It has to exist on disk, because the Codex case
        // expects an inspect button for both sessions.
        home->mkdir("Projects/web-shop/api");
        addCodexSession("rollout-2025-checkout", now - std::chrono::hours(20), 48'000, app);
        addCodexSession("rollout-2025-api", now - std::chrono::hours(50), 9'000, app + "/api");
        // Not a Codex log: a hidden file, a file in node_modules, and a pipe.
        home->write(".codex/sessions/.DS_Store", "x");
        // The name ends in .jsonl like a real rollout, so the extension alone would not keep it
        // out. The Codex case expects exactly two files.
        home->write(".codex/sessions/node_modules/pkg/log.jsonl", "{}\n");
        writeDevinSessions(home->path() / ".local/share/devin/cli/sessions.db", now);
        // Seven transcripts are more than the list shows at first, so the Devin case gets its
        // "Show all 7 files" button.
        for (int index = 0; index < 7; ++index)
            home->write(fmt::format(".local/share/devin/cli/transcripts/session-{}.json", index), "{}");
        this->app = Testing::launchOver(home->path());
        QVERIFY(QTest::qWaitForWindowExposed(this->app->window()));
        // The launch refresh reads the usage history too.
        QTRY_VERIFY_WITH_TIMEOUT(this->app->model()->usage().usageReport().has_value()
                && !this->app->model()->usage().isUsageLoading() && !this->app->model()->usage().isDevinLoading(),
            90000);
        // Context loading is waited for separately from the usage reads, so that no case starts
        // while either is still running from the launch.
        QTRY_VERIFY_WITH_TIMEOUT(!this->app->model()->context().isLoading(), 60000);
    }

    // The app goes first, since it runs over the folder that home holds.
    void cleanupTestCase()
    {
        app.reset();
        home.reset();
    }

    // Starts with two sessions and ends with three. The first sums add both rollouts: fresh input
    // 43,200 + 8,100 = 51,300, cache reads 4,800 + 900 = 5,700, output 9,600 + 1,800 = 11,400.
    void codexAnswersAndRecordedActivity()
    {
        const auto& report = app->model()->usage().usageReport();
        QVERIFY2(
            !app->model()->usage().usageError(), qPrintable(app->model()->usage().usageError().value_or(QString())));
        QVERIFY(report->sessions.has_value());
        QCOMPARE(report->sessions->size(), std::size_t {2});

        // Here the agent is chosen before the screen opens; the Devin case switches it while the
        // screen is already open.
        app->model()->navigation().setSelectedTelemetryRuntime(AgentRuntime::codex);
        TelemetryView* section = openRunTelemetry();
        QVERIFY(section);
        auto* answers = section->findChild<ActivityAnswersView*>();
        auto* recorded = section->findChild<AgentRecordedActivityView*>();
        QVERIFY(answers && recorded);
        QCOMPARE(labelText(answers, u"countLine"_qs), u"2 indexed Codex sessions match"_qs);
        // 48,000 + 9,000 input of which a tenth was read from the cache (ccusage counts that apart from
        // fresh input), and a fifth as much output.
        QCOMPARE(labelText(answers, u"sums"_qs), u"51,300 input · 5,700 cache reads · 11,400 output"_qs);
        QCOMPARE(answers->findChildren<QWidget*>(u"largestSession"_qs).size(), 2);
        QVERIFY(!answers->findChild<QLabel*>(u"missingNote"_qs));

        QCOMPARE(labelText(recorded, u"recordedActivityTitle"_qs), u"Codex recorded activity"_qs);
        QCOMPARE(labelText(recorded, u"indexedSummary"_qs),
            u"2 indexed sessions · local usage history, separate from live telemetry"_qs);
        // Both sessions ran in folders that exist: each row offers its inspect button.
        QCOMPARE(recorded->findChildren<FerrowindButton*>(u"inspectFolder"_qs).size(), 2);
        // The scan ends at its own time, apart from the usage read, so the snapshot has to be
        // polled for.
        QTRY_VERIFY_WITH_TIMEOUT(recorded->snapshot().has_value() && !recorded->isScanning(), 30000);
        QCOMPARE(recorded->snapshot()->status, std::string("Local activity files found"));
        QCOMPARE(recorded->snapshot()->files.size(), std::size_t {2});
        // The newest file comes first: this session is 20 hours old, the one in the api folder 50.
        QVERIFY(recorded->snapshot()->files[0].path.ends_with("rollout-2025-checkout.jsonl"));
        auto* files = recorded->findChild<Disclosure*>(u"activityFiles"_qs);
        QVERIFY(files);
        QCOMPARE(files->title(), u"Local activity files · 2 retained"_qs);
        files->setExpanded(true);
        QCOMPARE(labelText(recorded, u"scanRoot"_qs), u"~/.codex/sessions"_qs);
        saveWindow(nullptr, u"window-activity-codex-answers"_qs);
        saveWindow(recorded, u"window-activity-codex-recorded"_qs);

        // A new session, then "Refresh history": the real ccusage reads it and the answers follow.
        addCodexSession("rollout-2025-search", now - std::chrono::hours(3), 1'000, home->path().string() + "/gone");
        button(answers, u"refreshHistory"_qs)->click();
        // Waiting for the load to begin matters: otherwise the wait for its end could succeed
        // before the refresh had started.
        QTRY_VERIFY(app->model()->usage().isUsageLoading());
        QCOMPARE(button(answers, u"refreshHistory"_qs)->text(), u"Refreshing…"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(!app->model()->usage().isUsageLoading(), 90000);
        QCOMPARE(labelText(answers, u"countLine"_qs), u"3 indexed Codex sessions match"_qs);
        QCOMPARE(labelText(recorded, u"indexedSummary"_qs),
            u"3 indexed sessions · local usage history, separate from live telemetry"_qs);
        // The newest session's folder is gone: no inspect button for it.
        QCOMPARE(recorded->findChildren<FerrowindButton*>(u"inspectFolder"_qs).size(), 2);

        // The recorded view's own refresh rescans the files as well.
        QTRY_VERIFY(button(recorded, u"refreshHistory"_qs)->isEnabled());
        button(recorded, u"refreshHistory"_qs)->click();
        // One press starts both a rescan and a new usage read, so both must end before the files
        // are counted and the next case begins.
        QTRY_VERIFY_WITH_TIMEOUT(!recorded->isScanning() && !app->model()->usage().isUsageLoading(), 90000);
        QCOMPARE(recorded->snapshot()->files.size(), std::size_t {3});
        QVERIFY(recorded->snapshot()->files[0].path.ends_with("rollout-2025-search.jsonl"));
    }

    // Devin has no session index here, so the answers view says so and offers the way to the usage
    // screen, while the recorded view falls back to daily totals from the session database.
    void devinShowsItsDaysAndTranscripts()
    {
        TelemetryView* section = openRunTelemetry();
        QVERIFY(section);
        app->model()->navigation().setSelectedTelemetryRuntime(AgentRuntime::devin);
        auto* answers = section->findChild<ActivityAnswersView*>();
        auto* recorded = section->findChild<AgentRecordedActivityView*>();
        QVERIFY(answers && recorded);
        QVERIFY(answers->runtime() == AgentRuntime::devin);
        QCOMPARE(labelText(answers, u"countLine"_qs), u"Devin session index unavailable"_qs);
        QVERIFY(answers->findChild<FerrowindButton*>(u"openAgentUsage"_qs));
        QCOMPARE(labelText(recorded, u"recordedActivityTitle"_qs), u"Devin recorded activity"_qs);
        // Two days 28 hours apart, newest first.
        QCOMPARE(recorded->findChildren<QLabel*>(u"devinDay"_qs).size(), 2);
        // The 15,400 is one message's 12,000 input plus 3,400 output tokens; the cache counts are
        // zero. Only the end of the text is compared, as the date at its front depends on the day
        // of the run.
        QVERIFY(recorded->findChildren<QLabel*>(u"devinDay"_qs)
                    .front()
                    ->text()
                    .endsWith(u" · 1 indexed sessions · 15,400 generated tokens"_qs));
        // The runtime is checked too, because a snapshot of the agent shown before can still be
        // held while the new scan runs.
        QTRY_VERIFY_WITH_TIMEOUT(recorded->snapshot().has_value()
                && recorded->snapshot()->runtime == AgentRuntime::devin && !recorded->isScanning(),
            30000);
        QCOMPARE(recorded->snapshot()->files.size(), std::size_t {7});
        auto* files = recorded->findChild<Disclosure*>(u"activityFiles"_qs);
        QVERIFY(files);
        files->setExpanded(true);
        QCOMPARE(button(recorded, u"showAllFiles"_qs)->text(), u"Show all 7 files"_qs);
        saveWindow(nullptr, u"window-activity-devin-answers"_qs);
        saveWindow(recorded, u"window-activity-devin-recorded"_qs);
    }
};

QTEST_MAIN(ActivityEndToEndTests)
#include "ActivityEndToEndTests.moc"

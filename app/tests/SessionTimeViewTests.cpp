// The session-time screen's own reads: none before the user has read once, a first read at once
// when nothing is held yet, then a read every interval only while the window can be seen; and the
// screen's states over a report with no live time.
#include "app/Core/FerrowindModel.h"
#include "app/SessionTime/SessionTimeView.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/SessionTimeVisibility.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/SettingsTestCase.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <QLabel>
#include <QSettings>
#include <QTest>

#include <chrono>
#include <memory>

using namespace Ferrowind;
using namespace std::chrono_literals;
using Testing::FakeDiscovery;

namespace {

// Short enough to keep the waits brief. The quiet checks below wait five intervals, 5 × 150 = 750
// ms, so a timer that did fire would have had several chances to be counted.
constexpr auto interval = 150ms;

// One screen over its own fake home. Members are destroyed in reverse order of declaration, so the
// window goes first, then the model, then the home; a view placed in the window therefore never
// outlives the model it was given. Keep that order when adding members.
struct Screen {
    std::unique_ptr<ContextCore::Testing::FakeHome> home = std::make_unique<ContextCore::Testing::FakeHome>();
    std::unique_ptr<FerrowindModel> model = std::make_unique<FerrowindModel>(FakeDiscovery().function());
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    SessionTimeView* view = nullptr;

    // The sources are pointed at the fake home before the view exists, so no read started by the
    // view can look anywhere else.
    Screen()
    {
        model->sessionTime().setSources({home->path(), *home / "support", {}});
        view = new SessionTimeView(model.get(), interval, window.get());
        window->resize(900, 700);
    }

    // Reads through the model rather than the view, so the view's count of automatic reads stays
    // untouched. On a timeout the check fails the test but returns from this helper alone; the
    // caller carries on.
    void readOnce()
    {
        const QFuture<void> scan = model->sessionTime().refreshSessionTime();
        QTRY_VERIFY_WITH_TIMEOUT(scan.isFinished(), 10000);
    }
};

// A Claude Code session run by a script and a Codex session run by `codex exec`: both read, neither a
// session of the terminal.
void writeScriptedSessions(const ContextCore::Testing::FakeHome& home)
{
    // Two records one minute apart, both with the entrypoint "sdk-cli", which is what marks this
    // session as scripted.
    home.write(".claude/projects/-home-me-app/bot.jsonl",
        R"({"type":"user","entrypoint":"sdk-cli","cwd":"/home/me/app","sessionId":"bot","uuid":"u1","timestamp":"2025-03-01T10:20:30Z","message":{"role":"user","content":"go"}})"
        "\n"
        R"({"type":"assistant","entrypoint":"sdk-cli","cwd":"/home/me/app","sessionId":"bot","uuid":"u2","timestamp":"2025-03-01T10:21:30Z","message":{"role":"assistant","stop_reason":"end_turn","content":[{"type":"text","text":"Done."}]}})"
        "\n");
    // A single opening record is enough here: its originator and source name the exec run, and the
    // file still counts as read.
    home.write(".codex/sessions/2025/03/01/rollout-exec.jsonl",
        R"({"timestamp":"2025-03-01T10:20:30Z","type":"session_meta","payload":{"id":"e-1","timestamp":"2025-03-01T10:20:30Z","cwd":"/home/me/app","originator":"codex_exec","source":"exec"}})"
        "\n");
}

// Puts the screen in the state of a user who has read before. The tests call it before they build
// a Screen, so the view finds the key already set.
void remember()
{
    QSettings().setValue(QString::fromLatin1(SessionTimeView::readKey), true);
}

} // namespace

class SessionTimeViewTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    // Visibility is checked first, so the zero at the end comes from the missing first press and
    // not from a window that was out of view.
    void nothingIsReadBeforeTheFirstPress()
    {
        Screen screen;
        screen.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.window.get()));
        QVERIFY(screen.view->visibility()->allowsAutomaticRead());
        QTest::qWait(int(interval.count()) * 5);
        QCOMPARE(screen.view->automaticReads(), 0);
        QVERIFY(!screen.model->sessionTime().sessionTimeSnapshot());
        QVERIFY(!screen.view->hasRead());
    }

    // The first read needs the remembered key and a show, but not a visible window: the count
    // reaches 1 while visibility still refuses automatic reads.
    void aRememberedReadStartsAtOnceEvenOutOfView()
    {
        remember();
        Screen screen;
        QCOMPARE(screen.view->automaticReads(), 0); // not before the screen is shown
        screen.window->showMinimized();
        QTRY_COMPARE(screen.view->automaticReads(), 1);
        QVERIFY(!screen.view->visibility()->allowsAutomaticRead());
        QTRY_VERIFY_WITH_TIMEOUT(screen.model->sessionTime().sessionTimeSnapshot(), 10000);
        // Minimised, the later ticks read nothing.
        QTest::qWait(int(interval.count()) * 5);
        QCOMPARE(screen.view->automaticReads(), 1);
    }

    // The read made up front gives the view a snapshot to hold, which turns off the read at once
    // and leaves the interval as the sole trigger.
    void laterReadsOnlyWhileTheWindowIsOnView()
    {
        remember();
        Screen screen;
        screen.readOnce();
        screen.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.window.get()));
        // A snapshot is held: no read at show, the first after one interval.
        QCOMPARE(screen.view->automaticReads(), 0);
        // Two reads, not one, show that the timer repeats.
        QTRY_VERIFY_WITH_TIMEOUT(screen.view->automaticReads() >= 2, 5000);

        screen.window->hide();
        QTRY_VERIFY(!screen.view->visibility()->allowsAutomaticRead());
        // A read that began before the window was hidden may still be running; the baseline is
        // taken once it has ended and visibility has turned false.
        QTRY_VERIFY(!screen.model->sessionTime().isSessionTimeLoading());
        const int reads = screen.view->automaticReads();
        QTest::qWait(int(interval.count()) * 5);
        QCOMPARE(screen.view->automaticReads(), reads);

        screen.window->show();
        QTRY_VERIFY_WITH_TIMEOUT(screen.view->automaticReads() > reads, 5000);
    }

    // Starts without the remembered key, so the press itself must set it. That is checked right
    // after the click, with no wait, while the snapshot arrives later.
    void theButtonRemembersAndReads()
    {
        Screen screen;
        screen.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.window.get()));
        QCOMPARE(screen.view->readButton()->text(), QStringLiteral("Read sessions"));
        QTest::mouseClick(screen.view->readButton(), Qt::LeftButton);
        QVERIFY(screen.view->hasRead());
        QTRY_VERIFY_WITH_TIMEOUT(screen.model->sessionTime().sessionTimeSnapshot(), 10000);
        // An empty home: nothing matches, and the hint depends on the snapshot alone.
        QTRY_COMPARE(screen.view->emptyHeadline()->text(), QStringLiteral("No sessions match these filters"));
        QCOMPARE(
            screen.view->emptyCaption()->text(), QStringLiteral("Try a longer range, another folder, or all agents."));
        QCOMPARE(screen.view->readButton()->text(), QStringLiteral("Refresh"));
        QVERIFY(!screen.view->report());
    }

    // Both files are read and both are left out, so the report is empty for a reason other than
    // the filters. The screen may say so once no wider filter is left to try.
    void filesLeftOutAreNamedOnceTheFiltersAreWidest()
    {
        Screen screen;
        writeScriptedSessions(*screen.home);
        screen.window->show();
        screen.readOnce();
        SessionTimeModel& part = screen.model->sessionTime();
        const QString hint = QStringLiteral("Try a longer range, another folder, or all agents.");
        // The last 30 days: a longer range might still help.
        QTRY_COMPARE(screen.view->emptyHeadline()->text(), QStringLiteral("No sessions match these filters"));
        QCOMPARE(screen.view->emptyCaption()->text(), hint);

        // With agents and folders still unrestricted, this makes the filters widest. The caption
        // then counts one Claude Code file and one Codex file: 2 read, 2 left out.
        part.setSessionTimeRange(SessionTimeRange::all);
        QTRY_COMPARE(screen.view->emptyHeadline()->text(), QStringLiteral("No interactive sessions found"));
        QCOMPARE(screen.view->emptyCaption()->text(),
            QStringLiteral("2 files read, 2 left out as scripted or not from the terminal."));
        QVERIFY(!screen.view->report());

        // Any narrower choice brings the hint back.
        part.setSessionTimeAgent(SessionTimeAgentChoice::codex);
        QTRY_COMPARE(screen.view->emptyCaption()->text(), hint);
        // Back to the widest choice first, so that the hint seen next is brought back by the
        // folder filter alone.
        part.setSessionTimeAgent(SessionTimeAgentChoice::all);
        QTRY_COMPARE(screen.view->emptyHeadline()->text(), QStringLiteral("No interactive sessions found"));
        part.setSessionTimeWorkspace(QStringLiteral("/home/me/app"));
        QTRY_COMPARE(screen.view->emptyCaption()->text(), hint);
    }
};

// The macro supplies main(). The .moc include after it is needed because a Q_OBJECT class is
// defined in a .cpp file.
QTEST_MAIN(SessionTimeViewTests)
#include "SessionTimeViewTests.moc"

/*
 * Builds the whole application around a fake discovery and checks what launching, the menus,
 * closing and quitting do. Launching starts a refresh and the updates unless the second
 * constructor argument is true, which leaves a test to start work by hand. Work runs in the
 * background, and its progress reaches the menus through the model and the quit review through the
 * delegate's `activeWork`. Tests therefore wait with the QTRY macros for results. A quit alert
 * blocks its caller, so its answer must be arranged before the call that opens it.
 */
#include "app/Core/AppUpdates.h"
#include "app/Core/FerrowindModel.h"
#include "app/Core/FerrowindUpdateMenu.h"
#include "app/Shell/FerrowindQuitReview.h"
#include "app/Window/ContextMenu.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindAppDelegate.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/LoopbackGrafana.h"
#include "app/tests/TestSupport/SettingsTestCase.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Ferrowind;
using Testing::FakeDiscovery;

namespace {

// Every run finds a small discovery.
FakeDiscovery smallDiscovery()
{
    FerrowindDiscovery discovery;
    discovery.report.items.resize(4);
    discovery.report.elapsed = 0.5;
    discovery.projects.resize(1);
    return FakeDiscovery::answering(std::move(discovery));
}

// Runs `answer` on the next modal alert that opens, once.
void whenAlertOpens(std::function<void(QMessageBox*)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        // Any other modal widget fails the cast and is passed over until a message box becomes
        // active.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Stopped before the answer runs, because the answer may process events and the timer
            // could then fire again. `deleteLater` is needed as this lambda is running from the
            // timer's own signal.
            timer->stop();
            timer->deleteLater();
            answer(box);
        }
    });
    timer->start();
}

// Separators become a dash, so one list comparison covers the texts, their order and their
// grouping. Hidden actions are listed too.
QStringList actionTexts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (QAction* action : actions)
        texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

} // namespace

class FerrowindAppTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    void theMainWindowHasItsTitleSizesAndMenus()
    {
        const FakeDiscovery discovery = smallDiscovery();
        FerrowindApp app(discovery.function(), false);
        FerrowindMainWindow* window = app.window();
        QCOMPARE(window->windowTitle(), QStringLiteral("Ferrowind"));
        QVERIFY(window->centralWidget());
        // The sizes are the content's: a menu bar inside the window comes on top of them.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        QCoreApplication::processEvents();
        QCOMPARE(window->centralWidget()->size(), QSize(1180, 740));
        // The request is far below the minimum, so the window stops at its smallest size and the
        // central widget shows what that leaves for content.
        window->resize(100, 100);
        QCoreApplication::processEvents();
        QCOMPARE(window->centralWidget()->size(), QSize(960, 640));
        window->hide();

        QMenu* menu = window->menuBar()->actions().at(0)->menu();
        QCOMPARE(menu->title(), QStringLiteral("Ferrowind"));
        QCOMPARE(actionTexts(menu->actions()),
            (QStringList {QStringLiteral("About Ferrowind"), QStringLiteral("—"), QStringLiteral("Check for Updates…"),
                QStringLiteral("Automatically Check for Updates"),
                QStringLiteral("Update will restart when current work finishes."),
                QStringLiteral("Updates require a configured signed release."), QStringLiteral("—"),
                QStringLiteral("Quit Ferrowind")}));
        // Where the desktop has a tray the menu-bar menu lives there; the offscreen platform has none.
        QCOMPARE(app.trayIcon() != nullptr, QSystemTrayIcon::isSystemTrayAvailable());
    }

    void launchingRefreshesOnceAndStartsTheUpdateGate()
    {
        const FakeDiscovery discovery = smallDiscovery();
        FerrowindApp app(discovery.function(), false);
        // The callback is empty until `launch` installs it. Once installed it returns a sentence
        // while work runs and no value when idle.
        QVERIFY(!app.delegate()->activeWork);
        app.launch();
        QVERIFY(app.window()->isVisible());
        QVERIFY(app.updates()->isStarted());
        QVERIFY(app.delegate()->activeWork);
        // Asked straight after launching, before the event loop can deliver the end of the
        // refresh.
        QCOMPARE(
            app.delegate()->activeWork(), std::optional(QStringLiteral("A local context review is still running.")));
        QTRY_VERIFY(!app.model()->context().isContextRefreshRunning());
        QCOMPARE(app.model()->context().discoveryStatus(), QStringLiteral("1 projects · 4 file locations · 0.5 s"));
        // The usage read that started beside the refresh ends on its own.
        QTRY_VERIFY_WITH_TIMEOUT(!app.delegate()->activeWork(), 60000);

        // Hiding and showing again neither refreshes nor restarts anything.
        app.window()->hide();
        app.openMainWindow();
        QVERIFY(app.window()->isVisible());
        // Gives an unwanted second refresh time to reach the discovery before the calls are
        // counted.
        QTest::qWait(50);
        QCOMPARE(discovery.callCount(), 1);
        app.window()->resizeToDefault();
        QuillonUI::Testing::saveSnapshot(
            app.window(), QStringLiteral("ferrowind-main-window"), app.window()->width(), app.window()->height());
    }

    void theLaunchRefreshReadsTheGivenTelemetryStack()
    {
        const ContextCore::Testing::FakeHome home;
        const Testing::LoopbackGrafana grafana;
        QVERIFY(grafana.isReady());
        // The server is local and the store lies in the fake home, so the launch refresh has a
        // telemetry source and a place to write that belong to this test.
        FerrowindApp app(smallDiscovery().function(), false,
            TelemetrySetup {.grafanaBaseURL = grafana.url(),
                .storeDirectory = home / "store",
                .storeClock = ContextCore::TelemetrySnapshotStore::systemClock()});
        app.launch();
        QTRY_VERIFY_WITH_TIMEOUT(!app.model()->context().isContextRefreshRunning(), 30000);
        // A single check shows that the launch read the stack once. The result must then appear in
        // three places: the current telemetry, the history and the snapshot file.
        QCOMPARE(grafana.healthChecks(), 1);
        QVERIFY(app.model()->telemetry().telemetry().collectorReachable);
        QCOMPARE(app.model()->telemetry().telemetryHistory().size(), std::size_t(1));
        QVERIFY(std::filesystem::is_regular_file(home / "store" / "telemetry-snapshots.json"));
    }

    void theStartupCheckStartsNoRefreshAndNoUpdates()
    {
        const FakeDiscovery discovery = smallDiscovery();
        FerrowindApp app(discovery.function(), true);
        app.launch();
        QVERIFY(app.window()->isVisible());
        // The delegate still learns how to ask about running work.
        QVERIFY(app.delegate()->activeWork);
        QVERIFY(!app.updates()->isStarted());
        // The absence of a refresh can't be awaited, so the test leaves time for one to start and
        // then counts no calls.
        QTest::qWait(100);
        QCOMPARE(discovery.callCount(), 0);
        QVERIFY(!app.model()->context().isContextRefreshRunning());
        QCOMPARE(app.model()->context().discoveryStatus(), QStringLiteral("Not scanned yet"));
    }

    void theMenuBarMenuFollowsTheModel()
    {
        const FakeDiscovery discovery = smallDiscovery();
        // `launch` is never called here, so nothing has been scanned and the window is still
        // hidden when the open item is tried.
        FerrowindApp app(discovery.function(), true);
        ContextMenu* menu = app.contextMenu();
        // The empty second text is the last-refresh item: it is already in the menu but stays
        // hidden until a refresh has ended.
        QCOMPARE(actionTexts(menu->actions()),
            (QStringList {QStringLiteral("Local context not scanned yet"), QString(), QStringLiteral("—"),
                QStringLiteral("Open Ferrowind"), QStringLiteral("Refresh Local Context"), QStringLiteral("—"),
                QStringLiteral("Quit Ferrowind")}));
        QVERIFY(!menu->statusItem()->isEnabled());
        QVERIFY(!menu->lastRefreshItem()->isVisible());
        QVERIFY(menu->refreshItem()->isEnabled());

        // The refresh item rescans the skill library only, and is disabled while that runs.
        menu->refreshItem()->trigger();
        // Two separate flags are involved: `isLoading` covers this library scan, while
        // `isContextRefreshRunning` stays false because no full refresh was started. Both are read
        // before the event loop can finish the scan.
        QVERIFY(app.model()->context().isLoading());
        QVERIFY(!app.model()->context().isContextRefreshRunning());
        QVERIFY(!menu->refreshItem()->isEnabled());
        QCOMPARE(menu->statusItem()->text(), QStringLiteral("Refreshing local context…"));
        QTRY_VERIFY(!app.model()->context().isLoading());
        QVERIFY(menu->refreshItem()->isEnabled());
        QCOMPARE(menu->statusItem()->text(), QStringLiteral("Ready for local review"));
        QVERIFY(menu->lastRefreshItem()->isVisible());
        QVERIFY(menu->lastRefreshItem()->text().startsWith(QStringLiteral("Last refresh: ")));

        QuillonUI::Testing::saveSnapshot(menu, QStringLiteral("ferrowind-menu-bar-menu"));
        QuillonUI::Testing::saveSnapshot(
            app.window()->menuBar()->actions().at(0)->menu(), QStringLiteral("ferrowind-application-menu"));

        // The open item brings the window back after it was closed.
        QVERIFY(!app.window()->isVisible());
        menu->openItem()->trigger();
        QVERIFY(app.window()->isVisible());
    }

    void lastRefreshUsesTheLocaleDateAndTime()
    {
        // A fixed UTC moment keeps the expected texts constant: 18:30 becomes 6:30 PM in the
        // American form and stays 18:30 in the German one.
        const QDateTime moment(QDate(2026, 12, 17), QTime(18, 30), Qt::UTC);
        QCOMPARE(ContextMenu::lastRefreshText(moment, QLocale(QLocale::English, QLocale::UnitedStates)),
            QStringLiteral("Last refresh: Dec 17, 2026, 6:30 PM"));
        QCOMPARE(ContextMenu::lastRefreshText(moment, QLocale(QLocale::German, QLocale::Germany)),
            QStringLiteral("Last refresh: 17. Dez. 2026, 18:30"));
    }

    void theQuitReviewAsksOnlyWhileWorkRuns()
    {
        // No answer is arranged, so this call must return without opening an alert; one would
        // block the test.
        QVERIFY(FerrowindQuitReview::shouldQuit(QStringLiteral("Ferrowind"), std::nullopt));

        // The alert is built but not shown, so its texts and buttons can be examined without an
        // answer. The reason sentence is followed by the fixed warning about quitting.
        const auto alert = FerrowindQuitReview::makeAlert(
            QStringLiteral("Ferrowind"), QStringLiteral("A local context review is still running."));
        QCOMPARE(alert->text(), QStringLiteral("Quit Ferrowind?"));
        QCOMPARE(alert->informativeText(),
            QStringLiteral("A local context review is still running. Quitting now may interrupt it."));
        QCOMPARE(alert->defaultButton()->text(), QStringLiteral("Keep Running"));
        QCOMPARE(alert->buttons().size(), 2);

        // Return presses the default button and keeps the application running.
        whenAlertOpens([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
        QVERIFY(!FerrowindQuitReview::shouldQuit(
            QStringLiteral("Ferrowind"), QStringLiteral("Session time is still being read.")));
        // Escape must count as a refusal too, just like the default button.
        whenAlertOpens([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        QVERIFY(!FerrowindQuitReview::shouldQuit(
            QStringLiteral("Ferrowind"), QStringLiteral("Session time is still being read.")));
        // The caller has no handle on the buttons, so the one that quits is found by its text.
        whenAlertOpens([](QMessageBox* box) {
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == QStringLiteral("Quit Anyway"))
                    button->click();
            }
        });
        QVERIFY(FerrowindQuitReview::shouldQuit(
            QStringLiteral("Ferrowind"), QStringLiteral("Session time is still being read.")));
    }

    void withoutATrayClosingTheWindowQuitsThroughTheReview()
    {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("This desktop has a tray: closing only hides the window.");
        const FakeDiscovery discovery = smallDiscovery();
        FerrowindApp app(discovery.function(), true);
        app.launch();
        // Sets the flag alone, which makes the model report running work without any allowance
        // check having to run.
        app.model()->allowance().setIsQuotaLoading(true);
        QString asked;
        // Capturing `asked` by reference works because `close` returns only after the alert has
        // been answered.
        whenAlertOpens([&asked](QMessageBox* box) {
            asked = box->informativeText();
            QTest::keyClick(box, Qt::Key_Return);
        });
        // `close` returns false when the window refuses the close event, here because the review
        // was answered with Keep Running.
        QVERIFY(!app.window()->close());
        QVERIFY(app.window()->isVisible());
        QCOMPARE(asked, QStringLiteral("A provider allowance check is still running. Quitting now may interrupt it."));

        // The quit item goes through the same review; with nothing running it quits at once.
        app.model()->allowance().setIsQuotaLoading(false);
        QVERIFY(app.requestQuit());
        QVERIFY(app.window()->close());
    }

    void theFirstWindowIsFittedIntoTheInsetScreenArea_data()
    {
        // Insetting 1280 × 800 by 18 on every side leaves 1280 − 36 = 1244 by 800 − 36 = 764,
        // starting at (18, 18). Its right edge is at 18 + 1244 = 1262 and its bottom at 782.
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("fitted");
        // The area is a 1280 × 800 screen inset by 18.
        QTest::newRow("larger than the area") << QRect(-40, -10, 1400, 900) << QRect(18, 18, 1244, 764);
        // The frame would reach 100 + 1180 = 1280, past 1262, so it moves left to 1262 − 1180 =
        // 82, and its top moves from 5 to 18. The size is kept because it fits.
        QTest::newRow("fits but reaches into the margin") << QRect(100, 5, 1180, 740) << QRect(82, 18, 1180, 740);
        QTest::newRow("wholly inside") << QRect(50, 30, 1180, 740) << QRect(50, 30, 1180, 740);
        // Only x changes: 1262 − 1000 = 262. The vertical span of 100 to 600 is already inside.
        QTest::newRow("off the right edge") << QRect(600, 100, 1000, 500) << QRect(262, 100, 1000, 500);
    }
    // A frame is shrunk only where it exceeds the area and is otherwise moved by no more than it
    // needs.
    void theFirstWindowIsFittedIntoTheInsetScreenArea()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, fitted);
        QCOMPARE(FerrowindAppDelegate::fittedFrame(frame, QRect(18, 18, 1244, 764)), fitted);
    }

    void quittingStopsARunningRefreshAtOnce()
    {
        FakeDiscovery discovery;
        FerrowindDiscovery found;
        found.projects.resize(3);
        // The gate holds the scan open, so the refresh is certain to be running when the quit is
        // requested.
        discovery.succeed(found, std::make_shared<Testing::Gate>());
        auto app = std::make_unique<FerrowindApp>(discovery.function(), true);
        app->launch();
        // The application was launched without its own refresh, so this is the only run, and its
        // future shows when it ends.
        const QFuture<void> run = app->model()->refresh();
        // Waits until the scan has really begun; otherwise the quit could come before there is
        // anything to stop.
        QTRY_COMPARE(discovery.callCount(), 1);
        whenAlertOpens([](QMessageBox* box) {
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == QStringLiteral("Quit Anyway"))
                    button->click();
            }
        });
        QVERIFY(app->requestQuit());
        // The discovery waits a minute at its gate unless it is told to stop.
        QTRY_COMPARE(discovery.stoppedCount(), 1);
        // The run ends on the main thread without applying what the stopped scan returned.
        QTRY_VERIFY(run.isFinished());
        // The fake was given three projects, so an empty list shows that the stopped result was
        // dropped.
        QVERIFY(app->model()->context().projects().empty());
        app.reset();
    }

    void launchingFitsTheWindowIntoItsScreen()
    {
        const FakeDiscovery discovery = smallDiscovery();
        FerrowindApp app(discovery.function(), true);
        app.window()->centralWidget()->setMinimumSize(100, 100); // the offscreen screen is smaller than the window
        app.launch();
        // Negative values pull the right and bottom edges inward, giving the same margin of 18 on
        // all sides.
        const QRect area = app.window()->screen()->availableGeometry().adjusted(18, 18, -18, -18);
        // The frame includes the window's decorations, and its geometry may settle only after
        // events have run, hence the retry.
        QTRY_VERIFY(area.contains(app.window()->frameGeometry()));
    }
};

QTEST_MAIN(FerrowindAppTests)
#include "FerrowindAppTests.moc"

/*
 * Runs the model's two telemetry entry points, a plain check and a full refresh, against a
 * loopback server and scripted discovery, then compares three places: the reading held by the
 * model, the signals it emits and the snapshot file on disk. A test builds a temporary home, a
 * server or an unused address, and a model over both, then starts a run and spins the event loop
 * until its future finishes. Overlapping runs are put in order by server delays and by gates that
 * hold a discovery back. Servers and homes are declared before the model, so they outlive it.
 */
#include "app/Core/FerrowindModel.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/LoopbackGrafana.h"
#include "app/tests/TestSupport/SettingsTestCase.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

using namespace Ferrowind;
using ContextCore::ObservabilitySnapshot;
using ContextCore::TelemetrySnapshotStore;
using ContextCore::Testing::FakeHome;
using Testing::FakeDiscovery;
using Testing::Gate;
using Testing::LoopbackGrafana;

namespace {

// The first call yields the store's clock and the second reads it. The same function is handed to
// the model's store, so planted readings and new ones share one time line.
ContextCore::Instant now()
{
    return TelemetrySnapshotStore::systemClock()();
}

// A reachable reading `hoursAgo` before now.
ObservabilitySnapshot storedReading(int hoursAgo)
{
    // The factory fills in the whole snapshot as an outage, so flipping the flag is enough to make
    // it count as a reached collector.
    ObservabilitySnapshot snapshot = ObservabilitySnapshot::unavailable("stored", now() - std::chrono::hours(hoursAgo));
    snapshot.collectorReachable = true;
    return snapshot;
}

TelemetrySetup setup(std::string url, std::filesystem::path store)
{
    // The clock is passed as a function, not as a time, so it is read when the store needs it
    // rather than once here.
    return TelemetrySetup {.grafanaBaseURL = std::move(url), .storeDirectory = std::move(store), .storeClock = now};
}

// Opens a new store over the folder, so the count comes from what was persisted and not from the
// history the model holds in memory.
std::size_t storedCount(const std::filesystem::path& folder)
{
    return TelemetrySnapshotStore(folder).load().size();
}

} // namespace

// Spins the event loop while waiting, because a blocking wait on this thread would hold up work
// that is delivered to it. It is a macro since the Qt check returns from the calling test when the
// 30 seconds run out.
#define WAIT_FOR(future) QTRY_VERIFY_WITH_TIMEOUT((future).isFinished(), 30000)

class TelemetryModelTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    void startsWithTheUnverifiedReadingAndNoHistory()
    {
        FakeHome home;
        FerrowindModel model(FakeDiscovery().function(), std::nullopt, setup(Testing::unusedLoopbackURL(), home / "s"));
        const ObservabilitySnapshot& telemetry = model.telemetry().telemetry();
        QVERIFY(!telemetry.collectorReachable);
        QCOMPARE(telemetry.notes.front(), std::string("No local telemetry was verified."));
        QVERIFY(model.telemetry().telemetryHistory().empty());
        QVERIFY(!model.telemetry().isTelemetryLoading());
        // Building the model must not touch the disk: the folder is still missing afterwards.
        QVERIFY(!std::filesystem::exists(home / "s"));
    }

    void aCheckWithNothingListeningShowsTheReadingAndKeepsNothing()
    {
        FakeHome home;
        // With one reading on disk, loading the history by mistake would show as an entry in the
        // model's empty list.
        TelemetrySnapshotStore(home / "s").append(storedReading(1));
        FerrowindModel model(FakeDiscovery().function(), std::nullopt, setup(Testing::unusedLoopbackURL(), home / "s"));
        // An error from earlier work is planted to prove that a failed check neither clears nor
        // replaces it; the failure is told in the reading's note instead.
        model.context().setLastError(QStringLiteral("earlier"));
        // Taken after the append and before the check. It catches a rewrite of the file that would
        // leave the count at one.
        const auto before = std::filesystem::last_write_time(home / "s" / "telemetry-snapshots.json");
        QSignalSpy history(&model.telemetry(), &TelemetryModel::telemetryHistoryChanged);

        const QFuture<void> check = model.refreshTelemetry();
        WAIT_FOR(check);
        const ObservabilitySnapshot& telemetry = model.telemetry().telemetry();
        QVERIFY(!telemetry.collectorReachable);
        QVERIFY(QString::fromStdString(telemetry.notes.front())
                    .startsWith(QStringLiteral("Local telemetry error: Telemetry transport failed (code ")));
        // The history is neither read nor appended to.
        QCOMPARE(history.count(), 0);
        QVERIFY(model.telemetry().telemetryHistory().empty());
        QCOMPARE(model.context().lastError(), std::optional(QStringLiteral("earlier")));
        QCOMPARE(std::filesystem::last_write_time(home / "s" / "telemetry-snapshots.json"), before);
        QCOMPARE(storedCount(home / "s"), std::size_t(1));
        QVERIFY(!model.telemetry().isTelemetryLoading());
    }

    void aCheckWithTheStackKeepsTheReadingAndAdmitsOneAtATime()
    {
        FakeHome home;
        // The 400 ms keep the first check in flight while the second call is made.
        LoopbackGrafana grafana(std::chrono::milliseconds(400));
        QVERIFY(grafana.isReady());
        TelemetrySnapshotStore(home / "s").append(storedReading(2));
        FerrowindModel model(FakeDiscovery().function(), std::nullopt, setup(grafana.url(), home / "s"));

        const QFuture<void> check = model.refreshTelemetry();
        // No event has been processed since the call, so the flag and the work description must be
        // set before refreshTelemetry returns.
        QVERIFY(model.telemetry().isTelemetryLoading());
        QCOMPARE(model.activeWorkDescription(), std::optional(QStringLiteral("Local telemetry is still being read.")));
        const QFuture<void> second = model.refreshTelemetry();
        // A call during a running check gets a finished future at once rather than joining the
        // first. The single health check counted below confirms that it asked the server nothing.
        QVERIFY(second.isFinished());
        WAIT_FOR(check);

        QCOMPARE(grafana.healthChecks(), 1);
        QVERIFY(model.telemetry().telemetry().collectorReachable);
        // One reading planted two hours back plus the new one gives two, with the newest at the
        // end.
        QCOMPARE(model.telemetry().telemetryHistory().size(), std::size_t(2));
        QCOMPARE(model.telemetry().telemetryHistory().back(), model.telemetry().telemetry());
        QCOMPARE(storedCount(home / "s"), std::size_t(2));
        QVERIFY(!model.context().lastError());
        QVERIFY(!model.telemetry().isTelemetryLoading());
        QVERIFY(!model.activeWorkDescription());
    }

    // Both entry points store their reading, so the same failure is run through a plain check and
    // a full refresh.
    void aReadingThatCannotBeKeptStillShowsAndSaysSo_data()
    {
        QTest::addColumn<bool>("fullRefresh");
        QTest::newRow("check") << false;
        QTest::newRow("refresh") << true;
    }

    void aReadingThatCannotBeKeptStillShowsAndSaysSo()
    {
        QFETCH(bool, fullRefresh);
        FakeHome home;
        LoopbackGrafana grafana;
        QVERIFY(grafana.isReady());
        // The store's folder is a file.
        const auto folder = home.write("s", "not a folder");
        FerrowindModel model(FakeDiscovery().function(), std::nullopt, setup(grafana.url(), folder));

        const QFuture<void> run = fullRefresh ? model.refresh() : model.refreshTelemetry();
        WAIT_FOR(run);
        // Failing to store does not cost the user the reading: it is shown, the history stays
        // empty, and the reason goes to lastError.
        QVERIFY(model.telemetry().telemetry().collectorReachable);
        QVERIFY(model.telemetry().telemetryHistory().empty());
        QVERIFY(model.context().lastError().has_value());
        QVERIFY2(model.context().lastError()->startsWith(
                     QStringLiteral("Telemetry was measured but could not be retained: ")),
            qPrintable(*model.context().lastError()));
        // The prefix is 50 characters long, so a size above 52 means that at least three
        // characters of actual reason follow it.
        QVERIFY(model.context().lastError()->size() > 52);
    }

    void aRefreshReadsTheStackBesideDiscovery()
    {
        FakeHome home;
        LoopbackGrafana grafana(std::chrono::milliseconds(1000));
        QVERIFY(grafana.isReady());
        // Discovery waits until the stack has been asked: were the halves one after the other, it
        // would wait out its whole bound and say so.
        auto sawHealthCheck = std::make_shared<std::atomic<bool>>(false);
        // The closure shares ownership of the flag with the test, and the flag is atomic because
        // discovery may run on another thread. The server is captured by reference, which holds
        // because it is declared before the model and so destroyed after it.
        FerrowindModel model(
            [&grafana, sawHealthCheck](const std::vector<std::filesystem::path>&,
                std::stop_token stop) -> std::expected<FerrowindDiscovery, FerrowindDiscoveryError> {
                // The bound is 599 sleeps of 50 ms, just under 30 seconds, since the last pass
                // breaks before sleeping. A stop request ends the wait earlier, so that destroying
                // the model is not held up.
                for (int wait = 0; wait < 600 && !stop.stop_requested(); ++wait) {
                    if (grafana.healthChecks() > 0 || wait == 599)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                // Reads the counter once more after the loop, so a wait that ran out stores false
                // and fails the test below.
                sawHealthCheck->store(grafana.healthChecks() > 0);
                return FerrowindDiscovery {};
            },
            std::nullopt, setup(grafana.url(), home / "s"));

        const QFuture<void> run = model.refresh();
        QVERIFY(model.context().isContextRefreshRunning());
        WAIT_FOR(run);
        QVERIFY(sawHealthCheck->load());
        QVERIFY(model.telemetry().telemetry().collectorReachable);
        QCOMPARE(model.telemetry().telemetryHistory().size(), std::size_t(1));
        QCOMPARE(storedCount(home / "s"), std::size_t(1));
        QVERIFY(!model.context().isContextRefreshRunning() && !model.context().isLoading());
    }

    void aRefreshShowsTheStoredHistoryAndAppendsOnlyAReachableReading_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("nothing listening") << false;
        QTest::newRow("the stack answers") << true;
    }

    void aRefreshShowsTheStoredHistoryAndAppendsOnlyAReachableReading()
    {
        QFETCH(bool, reachable);
        FakeHome home;
        LoopbackGrafana grafana;
        QVERIFY(grafana.isReady());
        // Planted oldest first, three hours and then two hours back, the order in which real
        // readings would arrive.
        TelemetrySnapshotStore(home / "s").append(storedReading(3));
        TelemetrySnapshotStore(home / "s").append(storedReading(2));
        FerrowindModel model(FakeDiscovery().function(), std::nullopt,
            setup(reachable ? grafana.url() : Testing::unusedLoopbackURL(), home / "s"));

        const QFuture<void> run = model.refresh();
        WAIT_FOR(run);
        QCOMPARE(model.telemetry().telemetry().collectorReachable, reachable);
        // Unlike a plain check, a full refresh loads the stored history even when nothing answers:
        // two entries stay two. A reachable reading is appended, which makes three in memory and
        // on disk.
        QCOMPARE(model.telemetry().telemetryHistory().size(), std::size_t(reachable ? 3 : 2));
        QCOMPARE(storedCount(home / "s"), std::size_t(reachable ? 3 : 2));
        QVERIFY(!model.context().lastError());
    }

    void aNewerRefreshDuringTheTelemetryWaitDropsTheOlderReading()
    {
        FakeHome home;
        LoopbackGrafana grafana(std::chrono::milliseconds(2000));
        QVERIFY(grafana.isReady());
        FakeDiscovery fake;
        FerrowindDiscovery first;
        first.report.elapsed = 1.0;
        // Answers are used in the order they are queued: the older run gets this one at once,
        // while the newer run gets the gated one and cannot finish before the checks in between.
        fake.succeed(first);
        auto gate = std::make_shared<Gate>();
        fake.succeed(FerrowindDiscovery {}, gate);
        FerrowindModel model(fake.function(), std::nullopt, setup(grafana.url(), home / "s"));
        QSignalSpy telemetry(&model.telemetry(), &TelemetryModel::telemetryChanged);
        QSignalSpy history(&model.telemetry(), &TelemetryModel::telemetryHistoryChanged);

        const QFuture<void> older = model.refresh();
        // The older run's discovery is applied while its reading still waits for the stack.
        QTRY_VERIFY_WITH_TIMEOUT(!model.context().isLoading(), 10000);
        // Proves the overlap: the older run has its discovery but the server has not yet counted a
        // request when the newer run starts.
        QCOMPARE(grafana.healthChecks(), 0);
        const QFuture<void> newer = model.refresh();
        WAIT_FOR(older);
        // The overtaken run ends without a signal, without changing the reading and without
        // creating the snapshot file.
        QCOMPARE(telemetry.count(), 0);
        QCOMPARE(history.count(), 0);
        QVERIFY(!model.telemetry().telemetry().collectorReachable);
        QVERIFY(!std::filesystem::exists(home / "s" / "telemetry-snapshots.json"));
        // The newer run still holds the flag.
        QVERIFY(model.context().isContextRefreshRunning());

        gate->open();
        WAIT_FOR(newer);
        QVERIFY(model.telemetry().telemetry().collectorReachable);
        QCOMPARE(model.telemetry().telemetryHistory().size(), std::size_t(1));
        QVERIFY(!model.context().isContextRefreshRunning());
    }

    void aRefreshOvertakenDuringDiscoveryStopsItsReading()
    {
        FakeHome home;
        LoopbackGrafana grafana(std::chrono::milliseconds(200));
        QVERIFY(grafana.isReady());
        FakeDiscovery fake;
        auto gate = std::make_shared<Gate>();
        fake.succeed(FerrowindDiscovery {}, gate);
        fake.succeed(FerrowindDiscovery {});
        FerrowindModel model(fake.function(), std::nullopt, setup(grafana.url(), home / "s"));
        QSignalSpy telemetry(&model.telemetry(), &TelemetryModel::telemetryChanged);

        const QFuture<void> older = model.refresh();
        // Waits until the older run has taken the gated answer. Without this the newer run could
        // take it and the roles would be swapped.
        QTRY_COMPARE(fake.callCount(), 1);
        const QFuture<void> newer = model.refresh();
        WAIT_FOR(newer);
        QCOMPARE(telemetry.count(), 1);
        // The older discovery is let go after the newer run is complete. The signal count and the
        // stored count both stay at one, so the late run adds nothing.
        gate->open();
        WAIT_FOR(older);
        QCOMPARE(telemetry.count(), 1);
        QCOMPARE(storedCount(home / "s"), std::size_t(1));
        QVERIFY(!model.context().isContextRefreshRunning());
    }

    void destroyingTheModelEndsARunningCheck()
    {
        FakeHome home;
        LoopbackGrafana grafana(std::chrono::milliseconds(300));
        QVERIFY(grafana.isReady());
        auto model = std::make_unique<FerrowindModel>(
            FakeDiscovery().function(), std::nullopt, setup(grafana.url(), home / "s"));
        const QFuture<void> check = model->refreshTelemetry();
        const QFuture<void> run = model->refresh();
        // Destroyed with both runs in flight. The futures are checked straight after, without
        // spinning the event loop, so the destructor itself must bring them to an end.
        model.reset();
        QVERIFY(check.isFinished());
        QVERIFY(run.isFinished());
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated moc code has to be
// included here, after the class.
QTEST_MAIN(TelemetryModelTests)
#include "TelemetryModelTests.moc"

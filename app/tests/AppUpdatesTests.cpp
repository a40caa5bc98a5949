/*
 * Exercises the gate that decides when an updater may check for updates or relaunch the
 * application. Fixture joins a model, an AppUpdates and a counting FakeUpdater; start() links them
 * and creates the updater only if the configuration is accepted. Tests then make the application
 * busy through a loading flag, an open dialog or a ContextUpdateActivity::Operation, ask the gate
 * for permission, and publish activity to see what runs once it is idle. The operation counter is
 * static and shared by all tests here, so each guard must end within its own test.
 */
#include "app/Core/AppUpdates.h"
#include "app/Core/ContextUpdateActivity.h"
#include "app/Core/FerrowindModel.h"
#include "app/Core/FerrowindUpdateMenu.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <optional>
#include <type_traits>

using namespace Ferrowind;
using namespace std::chrono_literals;
using Testing::FakeDiscovery;

namespace {

// Records what the gate asks of the updater.
class FakeUpdater : public FerrowindUpdater {
public:
    bool canCheck = true;
    bool automatic = true;
    int automaticWrites = 0;
    int started = 0;
    int userChecks = 0;
    int backgroundChecks = 0;

    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    // Counts writes as well as storing the value, so a test can tell a setting that was merely
    // read from one that was written back unchanged.
    void setAutomaticallyChecksForUpdates(bool value) override
    {
        automatic = value;
        ++automaticWrites;
    }
    void startUpdater() override { ++started; }
    void checkForUpdates() override { ++userChecks; }
    void checkForUpdatesInBackground() override { ++backgroundChecks; }
    // Stores the value before emitting, so a slot that calls canCheckForUpdates() already reads
    // the new one.
    void setCanCheck(bool value)
    {
        canCheck = value;
        emit canCheckForUpdatesChanged(value);
    }
};

// A configuration that is accepted as it stands. All four keys are needed: the table of bad
// configurations below removes each in turn and expects a refusal.
QVariantMap configuredInfo()
{
    return {
        {QStringLiteral("SUPublicEDKey"), QString::fromLatin1(QByteArray(32, '\x7f').toBase64())},
        {QStringLiteral("SUFeedURL"), QStringLiteral("https://updates.example.org/appcast.xml")},
        {QStringLiteral("SUAutomaticallyUpdate"), false},
        {QStringLiteral("SUAllowsAutomaticUpdates"), false},
    };
}

// The change counter can be read, never assigned.
template <typename T>
concept CounterIsWritable = requires
{
    T::operations = 1;
};

// One value of the activity publisher, and the queued idle change it causes.
void publishAndSettle(AppUpdates& updates)
{
    updates.publishActivity();
    // The idle change is delivered through the event queue, so without this call the assertions
    // after a publish would still see the old state.
    QCoreApplication::processEvents();
}

// Passed to AppUpdates as its busy message, and expected back word for word in a refusal.
const QString busy
    = QStringLiteral("Finish the current context check or management review before checking for updates.");

// An updates object over a fake updater; `updater` points at the fake once it exists.
struct Fixture {
    // The member order matters. updates comes last, so the pointer and counter its factory writes
    // to are initialised before it, and it is destroyed while the model still exists. The factory
    // captures this, so a Fixture must stay where it was built.
    FerrowindModel model {FakeDiscovery().function()};
    FakeUpdater* updater = nullptr;
    int made = 0;
    AppUpdates updates;

    explicit Fixture(QVariantMap info = configuredInfo())
        : updates(QStringLiteral("Ferrowind"), busy, std::move(info), [this](FerrowindUpdaterDelegate&) {
            // Runs when start() accepts the configuration, not when the Fixture is built.
            // Ownership leaves with the returned pointer; updater only observes the fake, and
            // stays null if the factory is never called.
            ++made;
            auto fake = std::make_unique<FakeUpdater>();
            updater = fake.get();
            return fake;
        })
    {
    }
};

} // namespace

class AppUpdatesTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;

private slots:
    // Created once before the first test function and kept as long as the test object, so the
    // temporary settings are in place for each model built here.
    void initTestCase() { settings = std::make_unique<Testing::TemporarySettings>(); }

    // Apart from the complete and empty maps, each row changes a single key of a valid
    // configuration, so a wrong result points at the rule for that key.
    void configurationNeedsASignedFeedWithAutomaticInstallOff_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<bool>("configured");
        const QVariantMap valid = configuredInfo();
        // insert() replaces the value already stored under the key, and the lambda works on a
        // copy, so valid stays intact for the other rows.
        auto with = [&valid](const char* key, const QVariant& value) {
            QVariantMap info = valid;
            info.insert(QString::fromLatin1(key), value);
            return info;
        };
        auto without = [&valid](const char* key) {
            QVariantMap info = valid;
            info.remove(QString::fromLatin1(key));
            return info;
        };
        const QString key32 = QString::fromLatin1(QByteArray(32, 'k').toBase64());
        QTest::newRow("complete") << valid << true;
        QTest::newRow("empty") << QVariantMap {} << false;
        QTest::newRow("no allows-automatic key") << without("SUAllowsAutomaticUpdates") << false;
        QTest::newRow("no automatic-update key") << without("SUAutomaticallyUpdate") << false;
        QTest::newRow("no key") << without("SUPublicEDKey") << false;
        QTest::newRow("no feed") << without("SUFeedURL") << false;
        // This row and the next sit one byte either side of the accepted length of 32.
        QTest::newRow("31-byte key") << with("SUPublicEDKey", QString::fromLatin1(QByteArray(31, 'k').toBase64()))
                                     << false;
        QTest::newRow("33-byte key") << with("SUPublicEDKey", QString::fromLatin1(QByteArray(33, 'k').toBase64()))
                                     << false;
        // 32 bytes encode to 44 Base64 characters, the last of them one "=". Dropping it leaves
        // 43, which a lenient decoder would still turn into 32 bytes.
        QTest::newRow("key without padding") << with("SUPublicEDKey", key32.chopped(1)) << false;
        // QByteArray's default Base64 decoding skips characters outside the alphabet, so a check
        // of the decoded length alone would accept this key.
        QTest::newRow("key with a line break")
            << with("SUPublicEDKey", key32.left(20) + QLatin1Char('\n') + key32.mid(20)) << false;
        QTest::newRow("key not text") << with("SUPublicEDKey", 32) << false;
        QTest::newRow("plain http feed") << with("SUFeedURL", QStringLiteral("http://updates.example.org/appcast.xml"))
                                         << false;
        // QUrl lower-cases a scheme when it parses, so refusing this row depends on the text as
        // written, not on the parsed URL.
        QTest::newRow("upper-case scheme")
            << with("SUFeedURL", QStringLiteral("HTTPS://updates.example.org/appcast.xml")) << false;
        QTest::newRow("feed without host") << with("SUFeedURL", QStringLiteral("https:///appcast.xml")) << false;
        QTest::newRow("feed not a URL") << with("SUFeedURL", QStringLiteral("https://exa mple.org/")) << false;
        QTest::newRow("automatic update on") << with("SUAutomaticallyUpdate", true) << false;
        QTest::newRow("allows automatic on") << with("SUAllowsAutomaticUpdates", true) << false;
        // QVariant converts both the text "false" and the number 0 to false. These last two rows
        // therefore require the stored type to be a real Boolean, not just a value that converts
        // to one.
        QTest::newRow("Boolean as text") << with("SUAllowsAutomaticUpdates", QStringLiteral("false")) << false;
        QTest::newRow("Boolean as number") << with("SUAutomaticallyUpdate", 0) << false;
    }
    void configurationNeedsASignedFeedWithAutomaticInstallOff()
    {
        QFETCH(QVariantMap, info);
        QFETCH(bool, configured);
        QCOMPARE(FerrowindAppUpdates::hasConfiguration(info), configured);
    }

    void shippedInformationConfiguresNoFeed()
    {
        // The release's own keys, as the build copies them beside the executable.
        QFile file(QStringLiteral(FERROWIND_SOURCE_DIR "/app/resources/Info.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QVariantMap info = QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
        // A file that fails to parse would give an empty map, which is refused as well. This line
        // keeps the next one from passing for that reason.
        QVERIFY(!info.isEmpty());
        QVERIFY(!FerrowindAppUpdates::hasConfiguration(info));
    }

    void anUnconfiguredReleaseOffersNoUpdates()
    {
        Fixture fixture(QVariantMap {});
        QMenu menu;
        FerrowindUpdateMenu items(&fixture.updates, &menu);
        fixture.updates.start(&fixture.model);
        // With an empty configuration start() never calls the factory, so fixture.updater is null
        // here and must not be used. The object still counts as started, only without updates to
        // offer.
        QCOMPARE(fixture.made, 0);
        QVERIFY(fixture.updates.isStarted());
        QVERIFY(!fixture.updates.isAvailable() && !fixture.updates.canCheck());
        items.update();
        QCOMPARE(items.unavailableNote()->text(), QStringLiteral("Updates require a configured signed release."));
        QVERIFY(items.unavailableNote()->isVisible());
        // The note is shown but cannot be chosen; it only explains why the two actions below are
        // disabled.
        QVERIFY(!items.unavailableNote()->isEnabled());
        QVERIFY(!items.waitingNote()->isVisible());
        QCOMPARE(items.checkAction()->text(), QStringLiteral("Check for Updates…"));
        QVERIFY(!items.checkAction()->isEnabled());
        QCOMPARE(items.automaticAction()->text(), QStringLiteral("Automatically Check for Updates"));
        QVERIFY(!items.automaticAction()->isEnabled());
        // check() without an updater does nothing.
        fixture.updates.check();
    }

    void aConfiguredReleaseStartsItsUpdaterOnce()
    {
        Fixture fixture;
        QVERIFY(!fixture.updates.isIdle()); // not started yet
        fixture.updates.start(&fixture.model);
        QCOMPARE(fixture.made, 1);
        QCOMPARE(fixture.updater->started, 1);
        QVERIFY(fixture.updates.isAvailable() && fixture.updates.canCheck());
        QVERIFY(fixture.updates.automaticallyChecks());
        // Starting reads the updater's automatic setting without writing to it, so a choice stored
        // earlier is not overwritten.
        QCOMPARE(fixture.updater->automaticWrites, 0);

        // canCheck() has to follow the updater's signal in both directions, not just the value
        // found at start.
        fixture.updater->setCanCheck(false);
        QVERIFY(!fixture.updates.canCheck());
        fixture.updater->setCanCheck(true);

        // A second start, as after reopening the window, changes nothing.
        fixture.updates.start(&fixture.model);
        QCOMPARE(fixture.made, 1);
        QCOMPARE(fixture.updater->started, 1);

        QMenu menu;
        FerrowindUpdateMenu items(&fixture.updates, &menu);
        QVERIFY(items.checkAction()->isEnabled());
        QVERIFY(!items.unavailableNote()->isVisible());
        // trigger() acts like a click: it flips the checked state, and the new value must reach
        // the updater in exactly one write.
        items.automaticAction()->trigger(); // turns it off
        QVERIFY(!fixture.updates.automaticallyChecks());
        QCOMPARE(fixture.updater->automaticWrites, 1);
        QVERIFY(!fixture.updater->automatic);
        items.checkAction()->trigger();
        QCOMPARE(fixture.updater->userChecks, 1);

        // Busy: the check item is disabled.
        fixture.model.usage().setIsUsageLoading(true);
        // The menu is asked to read the state again, since the usage flag was changed directly on
        // the model.
        items.update();
        QVERIFY(!items.checkAction()->isEnabled());
    }

    void aRefusedBackgroundCheckRunsOnceWhenIdle()
    {
        Fixture fixture;
        // std::nullopt means no publishing timer, so activity is published only where the test
        // says so and the counts below are exact.
        fixture.updates.start(&fixture.model, std::nullopt);
        // The optional lets the test end the operation midway with reset(); a plain local guard
        // would keep the application busy until the function returns.
        std::optional<ContextUpdateActivity::Operation> change;
        change.emplace();
        const auto answer = fixture.updates.updaterMayPerform(FerrowindUpdateCheck::background);
        QVERIFY(!answer);
        // A refusal carries a domain, the code 1 and the busy message given to the constructor.
        // The refused background check is also remembered as pending.
        QCOMPARE(answer.error(), (FerrowindUpdateRefusal {QStringLiteral("Ferrowind.Updates"), 1, busy}));
        QVERIFY(fixture.updates.gate().pendingCheck);

        // Still busy at the next tick: the check stays owed.
        publishAndSettle(fixture.updates);
        QCOMPARE(fixture.updater->backgroundChecks, 0);
        QVERIFY(fixture.updates.gate().pendingCheck);
        // The first idle tick runs it, once.
        change.reset();
        publishAndSettle(fixture.updates);
        QCOMPARE(fixture.updater->backgroundChecks, 1);
        QVERIFY(!fixture.updates.gate().pendingCheck);
        // A further idle publish must not repeat the check: the count went from 0 while busy to 1
        // at the first idle publish, and stays there.
        publishAndSettle(fixture.updates);
        QCOMPARE(fixture.updater->backgroundChecks, 1);
        // Idle now: a check is allowed.
        QVERIFY(fixture.updates.updaterMayPerform(FerrowindUpdateCheck::background).has_value());
    }

    void theActivityPublisherIsASecondTimerUnlessTheCallerPublishes()
    {
        Fixture byDefault;
        byDefault.updates.start(&byDefault.model);
        // The timer is a child of the AppUpdates object, which is how the test finds it and how
        // its absence is shown below.
        const auto* timer = byDefault.updates.findChild<QTimer*>();
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 1000);

        Fixture manual;
        manual.updates.start(&manual.model, std::nullopt);
        QVERIFY(!manual.updates.findChild<QTimer*>());

        // A running timer feeds the gate by itself.
        Fixture timed;
        timed.updates.start(&timed.model, 5ms);
        {
            // No events are processed inside this block, so the 5 ms timer cannot fire before the
            // guard ends. The wait below runs the event loop, and a tick then finds the
            // application idle and runs the owed check.
            const ContextUpdateActivity::Operation change;
            QVERIFY(!timed.updates.updaterMayPerform(FerrowindUpdateCheck::background));
        }
        QTRY_COMPARE(timed.updater->backgroundChecks, 1);
    }

    void userChecksAndProbesAreRefusedButNotOwed()
    {
        Fixture fixture;
        fixture.updates.start(&fixture.model, std::nullopt);
        // Busy through a loading context this time, not an operation. Both kinds get the same
        // refusal code, but neither sets pendingCheck, so becoming idle later starts no background
        // check.
        fixture.model.context().setIsLoading(true);
        for (auto kind : {FerrowindUpdateCheck::userInitiated, FerrowindUpdateCheck::informationOnly}) {
            const auto answer = fixture.updates.updaterMayPerform(kind);
            QVERIFY(!answer);
            QCOMPARE(answer.error().code, 1);
        }
        QVERIFY(!fixture.updates.gate().pendingCheck);
        fixture.model.context().setIsLoading(false);
        publishAndSettle(fixture.updates);
        QCOMPARE(fixture.updater->backgroundChecks, 0);
    }

    void aRelaunchWaitsForAnOpenSheet()
    {
        Fixture fixture;
        fixture.updates.start(&fixture.model, std::nullopt);
        QWidget window;
        window.show();
        auto* sheet = new QDialog(&window);
        // Set before show(), because Qt does not apply a changed modality to a window that is
        // already visible.
        sheet->setWindowModality(Qt::WindowModal);
        sheet->show();
        QVERIFY(!AppUpdates::applicationIsIdle(&fixture.model));

        int firstInstalls = 0;
        int secondInstalls = 0;
        // A true result means the relaunch is postponed and the continuation is kept until the
        // application is idle.
        QVERIFY(fixture.updates.updaterShouldPostponeRelaunch([&] { ++firstInstalls; }));
        QVERIFY(fixture.updates.waitingForIdle());
        QMenu menu;
        FerrowindUpdateMenu items(&fixture.updates, &menu);
        QVERIFY(items.waitingNote()->isVisible());
        QCOMPARE(items.waitingNote()->text(), QStringLiteral("Update will restart when current work finishes."));
        // A second postponement keeps only the latest continuation.
        QVERIFY(fixture.updates.updaterShouldPostponeRelaunch([&] { ++secondInstalls; }));

        // Leaves a background check pending beside the held install, to show which of the two the
        // next idle publish serves. The answer itself is not needed.
        fixture.updates.updaterMayPerform(FerrowindUpdateCheck::background); // owed as well
        sheet->close();
        publishAndSettle(fixture.updates);
        QCOMPARE(secondInstalls, 1);
        QCOMPARE(firstInstalls, 0);
        QVERIFY(!fixture.updates.waitingForIdle());
        // The note disappears without a call to items.update(), so the menu follows the waiting
        // state by itself.
        QVERIFY(!items.waitingNote()->isVisible());
        // The install went first and cleared the owed check.
        QVERIFY(!fixture.updates.gate().pendingCheck);
        publishAndSettle(fixture.updates);
        QCOMPARE(fixture.updater->backgroundChecks, 0);
        QCOMPARE(secondInstalls, 1);

        // Idle: a relaunch goes ahead at once.
        QVERIFY(!fixture.updates.updaterShouldPostponeRelaunch([] {}));
        QVERIFY(!fixture.updates.waitingForIdle());
    }

    void busyWhileAModalWindowIsOpenOrTheModelIsGone()
    {
        auto model = std::make_unique<FerrowindModel>(FakeDiscovery().function());
        QVERIFY(AppUpdates::applicationIsIdle(model.get()));
        QDialog modal;
        // Modal without a parent window, unlike the window-modal sheet in the relaunch test;
        // either kind makes the application busy.
        modal.setModal(true);
        modal.show();
        QVERIFY(!AppUpdates::applicationIsIdle(model.get()));
        modal.close();
        QVERIFY(AppUpdates::applicationIsIdle(model.get()));

        AppUpdates updates(QStringLiteral("Ferrowind"), busy, QVariantMap {});
        updates.start(model.get(), std::nullopt);
        QVERIFY(updates.isIdle());
        // start() does not take ownership of the model. Once the model is destroyed the gate
        // answers busy, so an update cannot proceed without a model to ask.
        model.reset();
        QVERIFY(!updates.isIdle());
    }

    void theChangeCounterMovesOnlyWithItsGuards()
    {
        // These three are checked at compile time. A copied guard would lower the counter twice
        // after raising it once, so copying has to stay impossible.
        static_assert(!CounterIsWritable<ContextUpdateActivity>);
        static_assert(!std::is_copy_constructible_v<ContextUpdateActivity::Operation>);
        static_assert(!std::is_copy_assignable_v<ContextUpdateActivity::Operation>);
        FerrowindModel model(FakeDiscovery().function());
        // Relies on the earlier tests having ended their operations, because the counter belongs
        // to the process and not to this model.
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
        {
            const ContextUpdateActivity::Operation apply;
            QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(1));
            {
                // A restore inside an apply's lifetime counts on its own.
                const ContextUpdateActivity::Operation restore;
                QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(2));
            }
            // The counter runs 0, 1, 2, 1, 0. Ending the inner operation leaves the outer one
            // counted, so the application is still busy here.
            QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(1));
            QVERIFY(!AppUpdates::applicationIsIdle(&model));
        }
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
        QVERIFY(AppUpdates::applicationIsIdle(&model));
    }
};

// Supplies main() with an application object, which the dialogs and menus in these tests need.
QTEST_MAIN(AppUpdatesTests)
#include "AppUpdatesTests.moc"

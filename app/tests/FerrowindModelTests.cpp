/*
 * Exercises the Ferrowind model through its public parts: navigation, context and the subsystem
 * parts that hold loading flags. Most tests build a model around a scripted discovery function,
 * drive it from the main thread and compare properties, change signals and stored settings.
 * Discovery runs on a worker thread, so tests start a refresh, keep its future and spin the event
 * loop until it finishes. Gates hold a chosen discovery back, which lets the overlapping-run tests
 * fix the order in which runs start and end. Those tests also wait for the call count to rise
 * before starting the next run, because the scripted outcomes are handed out in call order.
 */
#include "app/Core/FerrowindModel.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/SettingsTestCase.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace Ferrowind;
using ContextCore::AgentRuntime;
using Testing::FakeDiscovery;
using Testing::Gate;

namespace {

// Builds a successful discovery whose sizes are the numbers later checked in the status line.
// Items and projects get distinct numbered paths, while the catalog keeps its default state, so
// tests about skills fill it in themselves.
FerrowindDiscovery makeDiscovery(int projects, int items, double elapsed)
{
    FerrowindDiscovery discovery;
    // The count must not be negative, as the cast to an unsigned size would turn it into a huge
    // one.
    discovery.report.items.resize(static_cast<std::size_t>(items));
    for (int index = 0; index < items; ++index)
        discovery.report.items[static_cast<std::size_t>(index)].path = "/item/" + std::to_string(index);
    discovery.report.elapsed = elapsed;
    for (int index = 0; index < projects; ++index) {
        ContextCore::AIContextProject project;
        project.path = "/project/" + std::to_string(index);
        discovery.projects.push_back(project);
    }
    return discovery;
}

} // namespace

// Waits, with the event loop running, until the future finishes.
#define WAIT_FOR(future) QTRY_VERIFY_WITH_TIMEOUT((future).isFinished(), 10000)
// The call is stored in a local first because WAIT_FOR evaluates its argument again on each poll,
// which would otherwise start a new run each time. The do/while wrapper makes the macro one
// statement, and its scope lets a test use it repeatedly without the name pending clashing. A
// timeout returns from the enclosing function, so both macros belong directly in a test body that
// returns void.
#define RUN_AND_WAIT(call)                                                                                             \
    do {                                                                                                               \
        const QFuture<void> pending = (call);                                                                          \
        WAIT_FOR(pending);                                                                                             \
    } while (0)

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. Several tests read QSettings straight after writing through the model,
// and the first one expects no keys at all, so they depend on starting with an empty settings
// store.
class FerrowindModelTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    // Pins the defaults a user meets before any scan. The model's optional values must be empty
    // here, not filled with placeholder values, since later tests treat an empty report or success
    // time as "no earlier result".
    void freshModelHasItsStartValues()
    {
        FerrowindModel model(FakeDiscovery().function());
        // The two status texts are separate: this one is the discovery line, the next is the
        // shorter text for the menu.
        QCOMPARE(model.context().discoveryStatus(), QStringLiteral("Not scanned yet"));
        QCOMPARE(model.context().contextMenuStatus(), QStringLiteral("Local context not scanned yet"));
        QVERIFY(!model.activeWorkDescription());
        QCOMPARE(model.navigation().section(), std::optional(AppSection::overview));
        QCOMPARE(model.navigation().sourcesMode(), SourcesMode::inventory);
        QCOMPARE(model.navigation().skillsMode(), SkillsMode::library);
        QCOMPARE(model.navigation().redundancyKindFilter(), RedundancyKindFilter::review);
        QVERIFY(model.navigation().selectedRuntime() == AgentRuntime::codex);
        QVERIFY(!model.context().discoveryReport() && !model.context().catalog() && model.context().projects().empty());
        QVERIFY(!model.context().lastSuccessfulRefreshAt() && !model.context().lastError());
        QVERIFY(model.navigation().extraRoots().isEmpty() && !model.navigation().autoCheckAllowance()
            && model.navigation().sessionTimeZoneID().isEmpty());
        // The constructor starts no work and writes no setting.
        QVERIFY(!model.context().isLoading() && !model.context().isContextRefreshRunning());
        QVERIFY(QSettings().allKeys().isEmpty());
    }

    // Seeds the store before construction, because the model is expected to pick up these values
    // when it is built.
    void storedSettingsAreReadAtConstruction()
    {
        {
            QSettings stored;
            // The second path contains a comma followed by a space, which shows that a folder name
            // with a separator-like character comes back as one entry and not as two.
            stored.setValue(
                QStringLiteral("ferrowindSearchRoots"), QStringList {QStringLiteral("/a"), QStringLiteral("/b, c")});
            stored.setValue(QStringLiteral("ferrowindAutoCheckAllowance"), true);
            stored.setValue(QStringLiteral("ferrowindSessionTimeZone"), QStringLiteral("Europe/Berlin"));
        }
        FerrowindModel model(FakeDiscovery().function());
        QCOMPARE(model.navigation().extraRoots(), (QStringList {QStringLiteral("/a"), QStringLiteral("/b, c")}));
        QVERIFY(model.navigation().autoCheckAllowance());
        QCOMPARE(model.navigation().sessionTimeZoneID(), QStringLiteral("Europe/Berlin"));

        // An explicit allowance choice overrides the stored one and is stored itself.
        FerrowindModel overriding(FakeDiscovery().function(), false);
        // The store held true at this point, so false can only come from the constructor argument.
        // The next check shows that the argument also replaced the stored true, so a later model
        // built without an argument would start from false.
        QVERIFY(!overriding.navigation().autoCheckAllowance());
        QCOMPARE(QSettings().value(QStringLiteral("ferrowindAutoCheckAllowance")).toBool(), false);
    }

    // Separates two effects of a setter: notification depends on the value changing, while writing
    // to the store does not.
    void settingsAreWrittenOnEveryAssignment()
    {
        FerrowindModel model(FakeDiscovery().function());
        // Created before the first assignment, so the count of one checked below is that first
        // change, and the repeat added nothing.
        QSignalSpy changed(&model.navigation(), &NavigationModel::sessionTimeZoneIDChanged);
        model.navigation().setSessionTimeZoneID(QStringLiteral("Asia/Tokyo"));
        QCOMPARE(
            QSettings().value(QStringLiteral("ferrowindSessionTimeZone")).toString(), QStringLiteral("Asia/Tokyo"));
        // The same value again notifies nobody but still writes the setting.
        QSettings().setValue(QStringLiteral("ferrowindSessionTimeZone"), QStringLiteral("sentinel"));
        // The sentinel was written behind the model's back, so the model's own value is still
        // Asia/Tokyo and this assignment is an equal one. Finding Asia/Tokyo in the store again
        // proves that the write happened anyway.
        model.navigation().setSessionTimeZoneID(QStringLiteral("Asia/Tokyo"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(
            QSettings().value(QStringLiteral("ferrowindSessionTimeZone")).toString(), QStringLiteral("Asia/Tokyo"));

        model.navigation().setAutoCheckAllowance(true);
        QCOMPARE(QSettings().value(QStringLiteral("ferrowindAutoCheckAllowance")).toBool(), true);
    }

    // Covers adding folders: paths are normalised first, then compared with the list, and the
    // store is written when something new remains.
    void addedFoldersAreStandardisedAndStoredOnce()
    {
        FerrowindModel model(FakeDiscovery().function());
        QSignalSpy changed(&model.navigation(), &NavigationModel::extraRootsChanged);
        // The trailing "/." is dropped, so "/p/." is held and stored as "/p".
        model.navigation().addExtraRoots({QStringLiteral("/p/.")});
        QCOMPARE(model.navigation().extraRoots(), QStringList {QStringLiteral("/p")});
        QCOMPARE(QSettings().value(QStringLiteral("ferrowindSearchRoots")).toStringList(),
            QStringList {QStringLiteral("/p")});
        QCOMPARE(changed.count(), 1);

        // A repeat changes and writes nothing.
        QSettings().setValue(QStringLiteral("ferrowindSearchRoots"), QStringLiteral("sentinel"));
        // Both spellings reduce to "/p", which is already listed, and the next call passes nothing
        // at all. The surviving sentinel shows that neither call wrote the store, unlike the time
        // zone setter, which writes on equal values too.
        model.navigation().addExtraRoots({QStringLiteral("/p"), QStringLiteral("/p/")});
        model.navigation().addExtraRoots({});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QSettings().value(QStringLiteral("ferrowindSearchRoots")).toString(), QStringLiteral("sentinel"));

        // Two spellings of one new folder add it once, in order after the earlier one.
        model.navigation().addExtraRoots(
            {QStringLiteral("/q/r/../s"), QStringLiteral("/q/s"), QStringLiteral("/t, u")});
        // "/q/r/../s" resolves to "/q/s", so the three arguments yield two new entries after "/p".
        // The path with the comma stays whole.
        QCOMPARE(model.navigation().extraRoots(),
            (QStringList {QStringLiteral("/p"), QStringLiteral("/q/s"), QStringLiteral("/t, u")}));
        // A second model takes its list from the store, so equality here shows that the sentinel
        // was replaced by the full list in the same order.
        FerrowindModel reread(FakeDiscovery().function());
        QCOMPARE(reread.navigation().extraRoots(), model.navigation().extraRoots());
    }

    // Removal differs from adding: it notifies and writes even when the folder is not in the list.
    void removingAFolderAlwaysRewritesTheSetting()
    {
        FerrowindModel model(FakeDiscovery().function());
        model.navigation().addExtraRoots({QStringLiteral("/a"), QStringLiteral("/b")});
        QSignalSpy changed(&model.navigation(), &NavigationModel::extraRootsChanged);
        QSettings().setValue(QStringLiteral("ferrowindSearchRoots"), QStringLiteral("sentinel"));
        // Nothing matches, so the list keeps "/a" and "/b", yet one signal is sent and the
        // sentinel is overwritten with the unchanged list.
        model.navigation().removeExtraRoot(QStringLiteral("/missing"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QSettings().value(QStringLiteral("ferrowindSearchRoots")).toStringList(),
            (QStringList {QStringLiteral("/a"), QStringLiteral("/b")}));
        // The argument is not standardised: "/a/." removes nothing.
        model.navigation().removeExtraRoot(QStringLiteral("/a/."));
        QCOMPARE(model.navigation().extraRoots().size(), 2);
        // Removal needs the exact text held in the list. Since adding stores the standardised
        // form, callers should pass an entry as extraRoots returns it.
        model.navigation().removeExtraRoot(QStringLiteral("/a"));
        QCOMPARE(model.navigation().extraRoots(), QStringList {QStringLiteral("/b")});
        model.navigation().removeExtraRoot(QStringLiteral("/b"));
        // Removing the last entry must leave a stored value that reads back as an empty list, not
        // as a list with one empty string.
        FerrowindModel reread(FakeDiscovery().function());
        QVERIFY(reread.navigation().extraRoots().isEmpty());
    }

    // Checks that show does more than set the section: it closes the evidence view even when the
    // section stays the same, and it may change the skills mode.
    void showSwitchesSectionAndClosesTheHub()
    {
        FerrowindModel model(FakeDiscovery().function());
        model.navigation().setEvidenceOpen(true);
        QSignalSpy section(&model.navigation(), &NavigationModel::sectionChanged);
        QSignalSpy evidence(&model.navigation(), &NavigationModel::evidenceOpenChanged);
        // The model already starts in overview, so the section signal stays silent while the open
        // evidence view closes with one notification.
        model.navigation().show(AppSection::overview);
        QCOMPARE(section.count(), 0);
        QCOMPARE(evidence.count(), 1);
        QVERIFY(!model.navigation().evidenceOpen());

        // A pending agent hand-off moves the skills section to its library.
        model.navigation().setSkillsMode(SkillsMode::ledger);
        // No runtime is pending yet, so the ledger mode chosen just before survives entering the
        // skills section.
        model.navigation().show(AppSection::skills);
        QCOMPARE(model.navigation().skillsMode(), SkillsMode::ledger);
        model.navigation().setPendingSkillRuntime(AgentRuntime::claude);
        model.navigation().show(AppSection::skills);
        QCOMPARE(model.navigation().skillsMode(), SkillsMode::library);
        QCOMPARE(model.navigation().section(), std::optional(AppSection::skills));
        model.navigation().setSkillsMode(SkillsMode::ledger);
        // Showing a section other than skills leaves the ledger mode in place.
        model.navigation().show(AppSection::projects);
        QCOMPARE(model.navigation().skillsMode(), SkillsMode::ledger);
    }

    // Views can bind to these signals without seeing repeats. Two assignments of "lint" give one
    // signal.
    void equalAssignmentsNotifyNobody()
    {
        FerrowindModel model(FakeDiscovery().function());
        QSignalSpy search(&model.navigation(), &NavigationModel::searchChanged);
        model.navigation().setSearch(QStringLiteral("lint"));
        model.navigation().setSearch(QStringLiteral("lint"));
        QCOMPARE(search.count(), 1);
        QSignalSpy section(&model.navigation(), &NavigationModel::sectionChanged);
        // The section is optional and starts as overview, so clearing it is one real change and
        // clearing it again is none.
        model.navigation().setSection(std::nullopt);
        model.navigation().setSection(std::nullopt);
        QCOMPARE(section.count(), 1);
    }

    // Each row lists flags to raise and the one sentence expected. Rows with two flags fix the
    // priority between kinds of work.
    void activeWorkNamesTheFirstRunningKind_data()
    {
        QTest::addColumn<QList<int>>("flags");
        QTest::addColumn<QString>("sentence");
        // 0 loading, 1 refresh running, 2 folder, 3 skill issues, 4 configuration issues, 5 usage,
        // 6 Devin, 7 telemetry, 8 skill activity, 9 session time, 10 allowance
        const QString review = QStringLiteral("A local context review is still running.");
        const QString usage = QStringLiteral("Local usage history is still being read.");
        // An empty sentence stands for no description, matching the fallback used when the result
        // is compared.
        QTest::newRow("nothing") << QList<int> {} << QString();
        for (int flag : {0, 1, 2, 3, 4})
            QTest::addRow("review %d", flag) << QList<int> {flag} << review;
        QTest::newRow("usage") << QList<int> {5} << usage;
        // Both the usage flag and the Devin flag lead to the usage sentence, and that sentence
        // outranks telemetry.
        QTest::newRow("Devin and telemetry") << QList<int> {6, 7} << usage;
        QTest::newRow("telemetry") << QList<int> {7} << QStringLiteral("Local telemetry is still being read.");
        QTest::newRow("skill activity and allowance")
            << QList<int> {8, 10} << QStringLiteral("Skill activity history is still being read.");
        QTest::newRow("session time") << QList<int> {9} << QStringLiteral("Session time is still being read.");
        QTest::newRow("allowance") << QList<int> {10} << QStringLiteral("A provider allowance check is still running.");
        // The allowance flag is raised first here and the review sentence still wins, so the
        // choice follows a fixed priority and not the order in which work began.
        QTest::newRow("allowance and review") << QList<int> {10, 3} << review;
    }
    // Raises the row's flags on a fresh model and reads the description once. The flags are set by
    // hand, so no real work has to run.
    void activeWorkNamesTheFirstRunningKind()
    {
        QFETCH(QList<int>, flags);
        QFETCH(QString, sentence);
        FerrowindModel model(FakeDiscovery().function());
        // Each flag lives in its subsystem's part.
        const std::function<void()> raise[] = {
            [&] { model.context().setIsLoading(true); },
            [&] { model.context().setIsContextRefreshRunning(true); },
            [&] { model.context().setIsSkillFolderLoading(true); },
            [&] { model.context().setIsVerifyingSkillIssues(true); },
            [&] { model.configurationHealth().setIsVerifyingConfigurationIssues(true); },
            [&] { model.usage().setIsUsageLoading(true); },
            [&] { model.usage().setIsDevinLoading(true); },
            [&] { model.telemetry().setIsTelemetryLoading(true); },
            [&] { model.skillAnalysis().setIsSkillActivityLoading(true); },
            [&] { model.sessionTime().setIsSessionTimeLoading(true); },
            [&] { model.allowance().setIsQuotaLoading(true); },
        };
        for (int flag : flags)
            raise[flag]();
        QCOMPARE(model.activeWorkDescription().value_or(QString()), sentence);
    }

    // Walks the menu text through its priorities: loading hides an error, an error hides success.
    void menuStatusFollowsLoadingThenErrorThenSuccess()
    {
        FakeDiscovery fake;
        fake.succeed(makeDiscovery(1, 1, 0.1));
        FerrowindModel model(fake.function());
        model.context().setLastError(QStringLiteral("broken"));
        QCOMPARE(model.context().contextMenuStatus(), QStringLiteral("Last refresh needs attention"));
        // The error "broken" is still set at this point, so the refreshing text shows that loading
        // is checked before the error.
        model.context().setIsLoading(true);
        QCOMPARE(model.context().contextMenuStatus(), QStringLiteral("Refreshing local context…"));
        model.context().setIsLoading(false);
        // A successful refresh clears the error at its start.
        RUN_AND_WAIT(model.refresh());
        QCOMPARE(model.context().contextMenuStatus(), QStringLiteral("Ready for local review"));
    }

    // Counts are grouped by the given locale, while seconds have one decimal and a point in both
    // locales tested.
    void statusLineFormats_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("projects");
        QTest::addColumn<int>("items");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<QString>("line");
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        // 1234 gains its separator and 0.96 rounds up to 1.0.
        QTest::newRow("example") << english << 3 << 1234 << 0.96
                                 << QStringLiteral("3 projects · 1,234 file locations · 1.0 s");
        QTest::newRow("rounds down") << english << 0 << 0 << 0.04
                                     << QStringLiteral("0 projects · 0 file locations · 0.0 s");
        // German groups thousands with points, giving 1.200 and 1.234.567, but the seconds do not
        // take the German decimal comma. 12.25 is exactly representable in binary, so it is a true
        // tie, and the expected 12.2 shows it going to the even digit.
        QTest::newRow("German grouping, point seconds")
            << QLocale(QLocale::German, QLocale::Germany) << 1200 << 1234567 << 12.25
            << QStringLiteral("1.200 projects · 1.234.567 file locations · 12.2 s");
    }
    void statusLineFormats()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, projects);
        QFETCH(int, items);
        QFETCH(double, elapsed);
        QFETCH(QString, line);
        // The locale is passed in, so these rows do not depend on the language of the machine
        // running them.
        QCOMPARE(ContextModel::discoveryStatusLine(
                     static_cast<std::size_t>(projects), static_cast<std::size_t>(items), elapsed, locale),
            line);
    }

    // Follows one full refresh: state set at once on the caller's side, discovery on a worker,
    // then results applied together.
    void refreshAppliesADiscoveryFromAWorkerThread()
    {
        FakeDiscovery fake;
        auto release = std::make_shared<Gate>();
        fake.succeed(makeDiscovery(3, 1234, 0.96), release);
        FerrowindModel model(fake.function());
        model.navigation().addExtraRoots({QStringLiteral("/work/one"), QStringLiteral("/work/two")});
        QSignalSpy report(&model.context(), &ContextModel::discoveryReportChanged);

        const QFuture<void> run = model.refresh();
        // Checked before the gate opens, so the run cannot have ended yet. Both flags and all
        // three texts must already be in place when refresh returns, with no turn of the event
        // loop.
        QVERIFY(model.context().isLoading() && model.context().isContextRefreshRunning());
        QCOMPARE(model.context().discoveryStatus(), QStringLiteral("Reading local context metadata…"));
        QCOMPARE(
            model.activeWorkDescription(), std::optional(QStringLiteral("A local context review is still running.")));
        QCOMPARE(model.context().contextMenuStatus(), QStringLiteral("Refreshing local context…"));
        release->open();
        WAIT_FOR(run);

        QVERIFY(!fake.ranOnMainThread());
        // The folders added through navigation reach discovery as filesystem paths in the order
        // they were added.
        QCOMPARE(fake.calls().at(0), (std::vector<std::filesystem::path> {"/work/one", "/work/two"}));
        // These are the numbers given to the fake: 3 projects, 1234 items and 0.96 seconds,
        // formatted with comma grouping.
        QCOMPARE(model.context().discoveryStatus(), QStringLiteral("3 projects · 1,234 file locations · 1.0 s"));
        QCOMPARE(model.context().projects().size(), std::size_t(3));
        QCOMPARE(model.context().discoveryReport()->items.size(), std::size_t(1234));
        QVERIFY(model.context().catalog().has_value());
        QVERIFY(model.context().lastSuccessfulRefreshAt().has_value());
        QVERIFY(!model.context().isLoading() && !model.context().isContextRefreshRunning());
        // The usage read that started beside the refresh ends on its own.
        QTRY_VERIFY_WITH_TIMEOUT(!model.activeWorkDescription(), 60000);
        // The report is announced once per run, so listeners do not see an intermediate or cleared
        // report.
        QCOMPARE(report.count(), 1);
    }

    // With no earlier result to fall back on, a failure gets its own status text and leaves the
    // report and the success time empty. Both flags must still drop, or the model would seem busy
    // for good.
    void firstFailureNeedsAttention()
    {
        FakeDiscovery fake;
        fake.fail(QStringLiteral("The home folder could not be read."));
        FerrowindModel model(fake.function());
        RUN_AND_WAIT(model.refresh());
        QCOMPARE(model.context().discoveryStatus(), QStringLiteral("Discovery needs attention"));
        QCOMPARE(model.context().lastError(), std::optional(QStringLiteral("The home folder could not be read.")));
        QCOMPARE(model.context().contextMenuStatus(), QStringLiteral("Last refresh needs attention"));
        QVERIFY(!model.context().lastSuccessfulRefreshAt() && !model.context().discoveryReport());
        QVERIFY(!model.context().isLoading() && !model.context().isContextRefreshRunning());
    }

    // Scripts success, failure and success for three refreshes in a row, to show that a failure
    // changes the status and error but not the data.
    void failureAfterSuccessKeepsThePreviousResults()
    {
        FakeDiscovery fake;
        fake.succeed(makeDiscovery(2, 5, 0.2));
        fake.fail(QStringLiteral("Discovery was interrupted."));
        fake.succeed(makeDiscovery(1, 1, 0.1));
        FerrowindModel model(fake.function());
        RUN_AND_WAIT(model.refresh());
        // Taken before the failing run so that the report and time can be compared afterwards, not
        // merely tested for presence.
        const auto report = model.context().discoveryReport();
        const auto succeededAt = model.context().lastSuccessfulRefreshAt();

        const QFuture<void> failing = model.refresh();
        // An earlier report exists, so the starting text differs from the one of a first scan. The
        // event loop has not run since the call, so the test counts on refresh not applying the
        // outcome itself.
        QCOMPARE(
            model.context().discoveryStatus(), QStringLiteral("Refreshing while previous results remain available…"));
        WAIT_FOR(failing);
        QCOMPARE(model.context().discoveryStatus(), QStringLiteral("Refresh failed · showing previous results"));
        QCOMPARE(model.context().lastError(), std::optional(QStringLiteral("Discovery was interrupted.")));
        QCOMPARE(model.context().discoveryReport(), report);
        QCOMPARE(model.context().projects().size(), std::size_t(2));
        QCOMPARE(model.context().lastSuccessfulRefreshAt(), succeededAt);

        // The next success clears the error at its start and leaves it cleared.
        RUN_AND_WAIT(model.refresh());
        QVERIFY(!model.context().lastError());
        // The noun stays plural for a count of one.
        QCOMPARE(model.context().discoveryStatus(), QStringLiteral("1 projects · 1 file locations · 0.1 s"));
    }

    // A late result from a superseded run must not replace newer data. The older run would bring 7
    // projects and 70 items, the newer one 2 and 20.
    void theNewestOfOverlappingRefreshesWins()
    {
        FakeDiscovery fake;
        auto first = std::make_shared<Gate>();
        fake.succeed(makeDiscovery(7, 70, 7.0), first);
        fake.succeed(makeDiscovery(2, 20, 2.0));
        FerrowindModel model(fake.function());

        const QFuture<void> older = model.refresh();
        // Waits until the first worker has entered the fake. Without this the second run might
        // call it first and take the gated outcome meant for the older run.
        QTRY_COMPARE(fake.callCount(), 1);
        const QFuture<void> newer = model.refresh();
        WAIT_FOR(newer);
        QCOMPARE(model.context().discoveryStatus(), QStringLiteral("2 projects · 20 file locations · 2.0 s"));
        // The newer run alone ends the loading state, even though the older run's gate is still
        // closed.
        QVERIFY(!model.context().isLoading() && !model.context().isContextRefreshRunning());

        // These spies start after the newer run has finished, so they record only what happens
        // from here on, when the older run is let go. Its future still finishes, but no signal may
        // follow.
        QSignalSpy report(&model.context(), &ContextModel::discoveryReportChanged);
        QSignalSpy status(&model.context(), &ContextModel::discoveryStatusChanged);
        QSignalSpy loading(&model.context(), &ContextModel::isLoadingChanged);
        first->open();
        WAIT_FOR(older);
        QCOMPARE(report.count(), 0);
        QCOMPARE(status.count(), 0);
        QCOMPARE(loading.count(), 0);
        QCOMPARE(model.context().projects().size(), std::size_t(2));
        QCOMPARE(model.context().discoveryReport()->items.size(), std::size_t(20));
    }

    // The failure counterpart of the overlap test: the text "stale" must not reach lastError,
    // which would turn the menu status into a call for attention after a good refresh.
    void aStaleFailureWritesNothing()
    {
        FakeDiscovery fake;
        auto first = std::make_shared<Gate>();
        fake.fail(QStringLiteral("stale"), first);
        fake.succeed(makeDiscovery(1, 2, 0.5));
        FerrowindModel model(fake.function());
        const QFuture<void> older = model.refresh();
        QTRY_COMPARE(fake.callCount(), 1);
        RUN_AND_WAIT(model.refresh());
        first->open();
        WAIT_FOR(older);
        QVERIFY(!model.context().lastError());
        QCOMPARE(model.context().contextMenuStatus(), QStringLiteral("Ready for local review"));
    }

    // An exception thrown on the worker must be turned into an ordinary failure. The test checks
    // that some error text exists without fixing its wording, and that both flags drop.
    void aThrowingDiscoveryEndsAsAFailure()
    {
        FerrowindModel model([](const std::vector<std::filesystem::path>&,
                                 std::stop_token) -> std::expected<FerrowindDiscovery, FerrowindDiscoveryError> {
            throw std::runtime_error("boom");
        });
        RUN_AND_WAIT(model.refresh());
        QCOMPARE(model.context().discoveryStatus(), QStringLiteral("Discovery needs attention"));
        QVERIFY(model.context().lastError().has_value());
        QVERIFY(!model.context().isLoading() && !model.context().isContextRefreshRunning());
    }

    // A library scan shares isLoading with a full refresh but leaves isContextRefreshRunning and
    // the starting status text alone. Calls made during a scan are merged into one following
    // rescan.
    void skillLibraryRefreshReplacesTheDiscoveryOnly()
    {
        FakeDiscovery fake;
        auto release = std::make_shared<Gate>();
        FerrowindDiscovery discovery = makeDiscovery(1, 3, 0.3);
        discovery.catalog.records.resize(2);
        // Two exposures on one record and one on the other give the 3 locations expected in the
        // status, next to 2 physical skills.
        discovery.catalog.records[0].exposures.resize(2);
        discovery.catalog.records[1].exposures.resize(1);
        fake.succeed(discovery, release);
        // This outcome belongs to the merged rescan. Making it fail lets the test tell the first
        // scan's results from those of the second.
        fake.fail(QStringLiteral("gone"));
        FerrowindModel model(fake.function());

        const QFuture<void> run = model.refreshSkillLibrary();
        QVERIFY(model.context().isLoading());
        QVERIFY(!model.context().isContextRefreshRunning());
        QCOMPARE(model.context().discoveryStatus(), QStringLiteral("Not scanned yet"));
        // Asked again while loading, however often: nothing changes now and one rescan follows.
        const QFuture<void> again = model.refreshSkillLibrary();
        QVERIFY(!again.isFinished());
        const QFuture<void> third = model.refreshSkillLibrary();
        release->open();
        // The later futures finish with the rescan, not with the scan that was running when they
        // were requested.
        WAIT_FOR(again);
        WAIT_FOR(third);
        QVERIFY(run.isFinished());
        // Three requests led to two discoveries: the first scan and a single rescan for both later
        // calls.
        QCOMPARE(fake.callCount(), 2);
        QVERIFY(model.context().lastSuccessfulRefreshAt().has_value());
        // The rescan failed: the first scan's results and status stay.
        QCOMPARE(model.context().lastError(), std::optional(QStringLiteral("gone")));
        QCOMPARE(model.context().discoveryStatus(), QStringLiteral("2 physical skills · 3 locations"));
        QVERIFY(!model.context().isLoading());
    }

    // A library rescan and a full refresh are runs of one sequence: whichever ends first, an
    // older library scan changes nothing, and isLoading stays true until the newer run ends.
    void anOlderLibraryScanNeverOverridesANewerRefresh_data()
    {
        QTest::addColumn<bool>("libraryScanEndsFirst");
        QTest::newRow("library scan ends first") << true;
        QTest::newRow("refresh ends first") << false;
    }
    // Runs both finishing orders with the same two runs, the library scan started first and the
    // refresh second. The closing checks are shared, because the end state must not depend on the
    // order.
    void anOlderLibraryScanNeverOverridesANewerRefresh()
    {
        QFETCH(bool, libraryScanEndsFirst);
        FakeDiscovery fake;
        auto libraryGate = std::make_shared<Gate>();
        auto refreshGate = std::make_shared<Gate>();
        fake.succeed(makeDiscovery(7, 70, 7.0), libraryGate);
        fake.succeed(makeDiscovery(2, 20, 2.0), refreshGate);
        FerrowindModel model(fake.function());
        ContextModel& context = model.context();

        const QFuture<void> library = model.refreshSkillLibrary();
        // Each wait ties the scripted outcome to its run: 7 projects to the library scan, 2 to the
        // refresh.
        QTRY_COMPARE(fake.callCount(), 1);
        const QFuture<void> refresh = model.refresh();
        QTRY_COMPARE(fake.callCount(), 2);
        // Both runs have started by now, so one loading change is the drop to false at the end,
        // and one projects change is the refresh applying its 2 projects.
        QSignalSpy projects(&context, &ContextModel::projectsChanged);
        QSignalSpy loading(&context, &ContextModel::isLoadingChanged);

        if (libraryScanEndsFirst) {
            libraryGate->open();
            WAIT_FOR(library);
            // The superseded scan has finished, but the newer refresh still owns the loading
            // state, so nothing visible may change yet.
            QVERIFY(context.isLoading() && context.isContextRefreshRunning());
            QCOMPARE(model.activeWorkDescription(),
                std::optional(QStringLiteral("A local context review is still running.")));
            QCOMPARE(context.discoveryStatus(), QStringLiteral("Reading local context metadata…"));
            QCOMPARE(projects.count(), 0);
            QCOMPARE(loading.count(), 0);
            refreshGate->open();
            WAIT_FOR(refresh);
        } else {
            refreshGate->open();
            WAIT_FOR(refresh);
            QVERIFY(!context.isLoading());
            // Started after the refresh has written its final status, so a count of zero shows
            // that the late library scan left the text alone.
            QSignalSpy status(&context, &ContextModel::discoveryStatusChanged);
            libraryGate->open();
            WAIT_FOR(library);
            QCOMPARE(status.count(), 0);
        }
        QCOMPARE(context.projects().size(), std::size_t(2));
        QCOMPARE(context.discoveryReport()->items.size(), std::size_t(20));
        QCOMPARE(context.discoveryStatus(), QStringLiteral("2 projects · 20 file locations · 2.0 s"));
        QVERIFY(!context.isLoading() && !context.isContextRefreshRunning());
        QCOMPARE(projects.count(), 1);
        QCOMPARE(loading.count(), 1);
    }

    // Orders three runs: an older refresh held at its gate, a library scan requested meanwhile,
    // and a newer refresh. The discovery calls come as older refresh, newer refresh, library scan.
    void aLibraryScanWaitsForARefreshAndOutranksAnOlderOne()
    {
        FakeDiscovery fake;
        auto olderGate = std::make_shared<Gate>();
        auto libraryGate = std::make_shared<Gate>();
        fake.succeed(makeDiscovery(7, 70, 7.0), olderGate);
        fake.succeed(makeDiscovery(2, 20, 2.0));
        FerrowindDiscovery scanned = makeDiscovery(3, 30, 3.0);
        scanned.catalog.records.resize(4);
        fake.succeed(scanned, libraryGate);
        FerrowindModel model(fake.function());
        ContextModel& context = model.context();

        // While a refresh's discovery runs, a library scan changes nothing and waits its turn.
        const QFuture<void> older = model.refresh();
        QTRY_COMPARE(fake.callCount(), 1);
        // A marker set by hand. That it survives the request, together with the call count staying
        // at 1, shows that the library scan has been queued and not begun.
        context.setLastError(QStringLiteral("kept"));
        const QFuture<void> library = model.refreshSkillLibrary();
        QVERIFY(!library.isFinished());
        QCOMPARE(context.lastError(), std::optional(QStringLiteral("kept")));
        QCOMPARE(fake.callCount(), 1);

        // A newer refresh ends; the library scan that starts then outranks the first refresh.
        RUN_AND_WAIT(model.refresh());
        // The third call is the queued library scan, started once the newer refresh is over. Its
        // gate is closed, so the projects are still the 2 from that refresh.
        QTRY_COMPARE(fake.callCount(), 3);
        QCOMPARE(context.projects().size(), std::size_t(2));
        olderGate->open();
        WAIT_FOR(older);
        // The older refresh ends while the library scan runs. It must neither clear the loading
        // flag of that scan nor bring in its 7 projects.
        QVERIFY(context.isLoading());
        QCOMPARE(context.projects().size(), std::size_t(2));
        libraryGate->open();
        WAIT_FOR(library);
        // The library scan replaces the projects as well as the catalog. Its four added records
        // carry no exposures, hence 0 locations in the status.
        QCOMPARE(context.projects().size(), std::size_t(3));
        QCOMPARE(context.discoveryStatus(), QStringLiteral("4 physical skills · 0 locations"));
        QVERIFY(!context.isLoading());
    }

    // Starting a new refresh must ask the older discovery to stop, so that outdated work does not
    // occupy a worker.
    void aNewerRefreshStopsTheOlderDiscovery()
    {
        FakeDiscovery fake;
        // Never opened: without the stop the older worker would wait a minute.
        fake.succeed(makeDiscovery(1, 1, 0.1), std::make_shared<Gate>());
        fake.succeed(makeDiscovery(2, 1, 0.1));
        FerrowindModel model(fake.function());
        const QFuture<void> older = model.refresh();
        QTRY_COMPARE(fake.callCount(), 1);
        RUN_AND_WAIT(model.refresh());
        // The limit here is 10 seconds, shorter than the minute the fake would wait at its gate,
        // so finishing in time shows that the stop reached the worker.
        WAIT_FOR(older);
        QCOMPARE(fake.stoppedCount(), 1);
        QCOMPARE(model.context().projects().size(), std::size_t(2));
        QVERIFY(!model.context().isLoading());
        QVERIFY(!model.context().isContextRefreshRunning());
    }

    // Destruction must both request the stop and wait for the run. The checks follow the reset
    // directly, with no event loop in between, so the worker has to be done when the destructor
    // returns.
    void destroyingTheModelStopsItsRunsAtOnce()
    {
        FakeDiscovery fake;
        fake.succeed(makeDiscovery(1, 1, 0.1), std::make_shared<Gate>());
        auto model = std::make_unique<FerrowindModel>(fake.function());
        const QFuture<void> run = model->refresh();
        // The worker must already be inside the fake when the model goes away, or there would be
        // no waiting discovery to count as stopped.
        QTRY_COMPARE(fake.callCount(), 1);
        // The gate is never opened: without the stop the worker would wait a minute.
        model.reset();
        QCOMPARE(fake.stoppedCount(), 1);
        QVERIFY(run.isFinished());
    }

    // Display texts are used in both directions, so each section must map to a text that leads
    // back to the same section. Two sections sharing a text would break this.
    void navigationTextsRoundTrip()
    {
        for (AppSection section : ContextCore::allCases<AppSection>())
            QCOMPARE(fromDisplayText<AppSection>(displayText(section)), std::optional(section));
        QCOMPARE(ContextCore::allCases<AppSection>().front(), AppSection::overview);
        QCOMPARE(displayText(SkillFilter::notExposed), QStringLiteral("Cannot discover"));
        QCOMPARE(displayText(SkillsMode::ledger), QStringLiteral("Agent policies"));
        QCOMPARE(displayText(RedundancyKindFilter::all), QStringLiteral("All evidence"));
        // Lookup goes by the displayed text, so the lower-case enumerator name is not accepted and
        // gives an empty result.
        QVERIFY(!fromDisplayText<SourcesMode>(QStringLiteral("inventory")));
        // The filter for all agents names no single runtime and gives an empty optional, which
        // callers must handle before using the value.
        QCOMPARE(runtime(RedundancyAgentFilter::all), std::nullopt);
        QCOMPARE(runtime(RedundancyAgentFilter::grok), std::optional(AgentRuntime::grok));
        QCOMPARE(runtime(RedundancyAgentFilter::cursor), std::optional(AgentRuntime::cursor));
    }
};

// Supplies main with an application object, which the event loop behind the waiting macros needs.
// The moc output is included below because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_MAIN(FerrowindModelTests)
#include "FerrowindModelTests.moc"

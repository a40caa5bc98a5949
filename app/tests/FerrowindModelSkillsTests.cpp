/*
 * Drives a FerrowindModel under Qt Test and checks its skills area: folder loads, library rescans,
 * issue verification, activity history, and the filters and searches over what is visible. Small
 * builders make records, policies and findings in memory, and FakeDiscovery and GatedScan hand
 * them to the model in place of disk scans, with gates that let a test choose when a scan ends. A
 * typical test queues answers, builds a model, starts an operation, waits on its future while
 * events run, then compares state and signal counts. Other tests let the model scan files written
 * into a fixture home, which init must put in place before a model is built.
 */
#include "app/Core/FerrowindModel.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/SettingsTestCase.h"

#include "ContextCore/Analysis/SkillActivitySnapshotStore.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

using namespace Ferrowind;
using ContextCore::AgentRuntime;
using ContextCore::InvocationMode;
using ContextCore::SkillExposure;
using ContextCore::SkillRecord;
using ContextCore::SkillRedundancyFinding;
using ContextCore::SkillRedundancyKind;
using ContextCore::SkillRedundancyMember;
using ContextCore::SkillRuntimePolicy;
using ContextCore::Testing::FakeHome;
using Testing::FakeDiscovery;
using Testing::Gate;

namespace {

// Polls while the event loop keeps running, so results and signals delivered to this thread can
// arrive; a blocking wait on the future would hold them back. After 30 seconds the macro fails and
// returns from the calling test, so it can be used only in functions that return void.
#define WAIT_FOR(future) QTRY_VERIFY_WITH_TIMEOUT((future).isFinished(), 30000)
// Stores the future first because WAIT_FOR evaluates its argument again at every poll; given the
// call itself, it would start the operation anew each time. The do/while wrapper makes the macro
// behave as one statement.
#define RUN_AND_WAIT(call)                                                                                             \
    do {                                                                                                               \
        const QFuture<void> pending = (call);                                                                          \
        WAIT_FOR(pending);                                                                                             \
    } while (0)

// The defaults describe a policy that is exposed and explicitly set, so a test spells out just
// what departs from that. The filter test passes false for isExplicit to get its "implicit" record
// and false for exposed to get "hidden".
SkillRuntimePolicy policy(AgentRuntime runtime, InvocationMode mode, bool exposed = true, bool isExplicit = true)
{
    SkillRuntimePolicy made;
    made.runtime = runtime;
    made.mode = mode;
    made.isExposed = exposed;
    made.isExplicit = isExplicit;
    return made;
}

// With no resolved path the exposure resolves to itself, as for a skill folder that is not reached
// through a link.
SkillExposure exposure(std::string logicalPath, std::string resolvedPath = {}, std::string source = "Codex skills")
{
    SkillExposure made;
    // This must come before logicalPath is moved from, because an empty resolvedPath falls back to
    // a copy of logicalPath. In the other order the fallback would read a moved-from string.
    made.resolvedPath = resolvedPath.empty() ? logicalPath : std::move(resolvedPath);
    made.logicalPath = std::move(logicalPath);
    made.source = std::move(source);
    return made;
}

// Fields not covered by the parameters, such as contentFingerprint and definitionConflictCount,
// keep their defaults; tests that need them set them on the finished record.
SkillRecord record(std::string id, std::string name, std::vector<SkillRuntimePolicy> policies = {},
    std::vector<SkillExposure> exposures = {}, std::string description = "A skill.")
{
    SkillRecord made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.description = std::move(description);
    made.policies = std::move(policies);
    made.exposures = std::move(exposures);
    return made;
}

// `count` plain records named skill-0, skill-1, … under `prefix`.
std::vector<SkillRecord> records(int count, const std::string& prefix)
{
    std::vector<SkillRecord> made;
    for (int index = 0; index < count; ++index) {
        // The prefix is joined without a separator, so it has to end in a slash: "/folder/" and
        // index 1 give the id "/folder/skill-1/SKILL.md" and the name "skill-1". The same path
        // serves as id and as exposure.
        const std::string name = "skill-" + std::to_string(index);
        made.push_back(record(prefix + name + "/SKILL.md", name,
            {policy(AgentRuntime::codex, InvocationMode::automatic)}, {exposure(prefix + name + "/SKILL.md")}));
    }
    return made;
}

// Fills in just the catalog records; whatever else a discovery carries stays at its default.
FerrowindDiscovery discoveryOf(std::vector<SkillRecord> catalogRecords)
{
    FerrowindDiscovery discovery;
    discovery.catalog.records = std::move(catalogRecords);
    return discovery;
}

ContextCore::SkillFolderContext folderContextOf(std::string path, std::vector<SkillRecord> folderRecords)
{
    ContextCore::SkillFolderContext context;
    context.path = std::move(path);
    context.records = std::move(folderRecords);
    return context;
}

// A folder scan that answers every folder with `context`.
FolderScanFunction answeringScan(ContextCore::SkillFolderContext context)
{
    // The context is captured by value, so the scan owns its answer and may be called after the
    // builder's argument is gone. The folder asked for and the stop token are ignored: the answer
    // keeps the path it was built with.
    return [context](const std::filesystem::path&, std::stop_token) { return context; };
}

// Evidence, recommendation and keep candidate stay at their defaults;
// redundancyAgentAndSearchTests sets them itself to find out which of them the search reads.
SkillRedundancyFinding finding(std::string id, SkillRedundancyKind kind, std::vector<AgentRuntime> runtimes,
    std::vector<SkillRedundancyMember> members)
{
    SkillRedundancyFinding made;
    made.id = std::move(id);
    made.kind = kind;
    made.affectedRuntimes = std::move(runtimes);
    made.members = std::move(members);
    return made;
}

SkillRedundancyMember member(std::string id, std::string name, bool managedCache = false)
{
    SkillRedundancyMember made;
    made.id = std::move(id);
    made.name = std::move(name);
    // All members share this description, which is why a search for "shared PURPOSE" finds both
    // findings in redundancyAgentAndSearchTests.
    made.description = "Shared purpose.";
    made.isManagedCache = managedCache;
    return made;
}

QStringList strings(std::initializer_list<const char*> texts)
{
    QStringList made;
    for (const char* text : texts)
        made << QString::fromUtf8(text);
    return made;
}

// Copies the ids out of the borrowed pointers in their order, so comparisons work on values and
// also check the order of the projection.
std::vector<std::string> ids(const std::vector<const SkillRecord*>& visible)
{
    std::vector<std::string> made;
    for (const SkillRecord* each : visible)
        made.push_back(each->id);
    return made;
}

std::vector<std::string> ids(const std::vector<const SkillRedundancyFinding*>& visible)
{
    std::vector<std::string> made;
    for (const SkillRedundancyFinding* each : visible)
        made.push_back(each->id);
    return made;
}

// Two byte-identical definitions: the analysis finds one exact copy.
std::vector<SkillRecord> exactCopyPair()
{
    std::vector<SkillRecord> made {
        record("/home/a/.codex/skills/deploy/SKILL.md", "deploy",
            {policy(AgentRuntime::codex, InvocationMode::automatic)},
            {exposure("/home/a/.codex/skills/deploy/SKILL.md")}),
        record("/home/a/.claude/skills/deploy/SKILL.md", "deploy",
            {policy(AgentRuntime::claude, InvocationMode::automatic)},
            {exposure("/home/a/.claude/skills/deploy/SKILL.md", {}, "Claude skills")}),
    };
    // Equal fingerprints stand for equal content, since no file is read here. Changing one of them
    // to another letter is how verificationSortsTheBaselineAfterARescan makes the copies differ.
    for (SkillRecord& each : made)
        each.contentFingerprint = std::string(64, 'a');
    return made;
}

// The folder is relative to the home. The name goes into the description too, so two skills
// written with different names also have different descriptions and contents.
void writeSkill(const FakeHome& home, const std::string& folder, const std::string& name)
{
    home.write(folder + "/SKILL.md", "---\nname: " + name + "\ndescription: " + name + " things\n---\nBody.\n");
}

// Keeps the order of the list, so a comparison with expected names fails on a wrong order as well
// as on a wrong set.
std::vector<std::string> names(const std::vector<SkillRecord>& list)
{
    std::vector<std::string> made;
    for (const SkillRecord& each : list)
        made.push_back(each.name);
    return made;
}

// A folder scan that waits at a gate per folder, then answers with a context of one record named
// after the folder's last component. Counts its runs; may outlive the test.
struct GatedScan {
    // Held through a shared pointer by the test's GatedScan and by every scan function made from
    // it. A scan still running on a worker when the test returns therefore keeps its gates and
    // counters alive.
    struct Shared {
        // Guards the map alone. Waiting happens on a Gate after the lock is released, so a scan
        // parked at one folder does not block the test or another scan from fetching a different
        // gate.
        std::mutex mutex;
        std::map<std::string, std::shared_ptr<Gate>> gates;
        // Counts scans that have begun, whether or not they have passed their gate, so tests can
        // wait for a scan to be under way.
        std::atomic<int> runs {0};
        // Counts scans whose wait ended without the gate being opened.
        std::atomic<int> stopped {0};
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    // Creates the gate for whichever side asks first. A test can thus open a gate before the scan
    // exists, or let the scan arrive first and wait; both get the same object.
    std::shared_ptr<Gate> gate(const std::string& folder)
    {
        const std::scoped_lock lock(shared->mutex);
        // Looking up an unknown folder inserts a null pointer, which the next lines replace. The
        // reference is used only under the lock.
        auto& made = shared->gates[folder];
        if (!made)
            made = std::make_shared<Gate>();
        return made;
    }

    FolderScanFunction function()
    {
        // The captured copy of this GatedScan refers to the same Shared state, so gates opened by
        // the test are the ones the scan waits at. The lambda is mutable because gate() is not
        // const.
        return [shared = shared, self = *this](const std::filesystem::path& folder,
                   std::stop_token stop) mutable -> std::expected<ContextCore::SkillFolderContext, QString> {
            // Counted before the wait; counted after it, a test waiting for a second run while the
            // gate is closed would never see it.
            ++shared->runs;
            // A false result from the wait is treated as a stop: the scan ends with an error and
            // no context, and a test can see through the counter that the stop request arrived.
            if (!self.gate(folder.string())->wait(stop)) {
                ++shared->stopped;
                return std::unexpected(QStringLiteral("stopped"));
            }
            // For the folder "/a" this answers with the path "/a" and one record whose id is
            // "/a/SKILL.md" and whose name is "a".
            return folderContextOf(
                folder.string(), {record(folder.string() + "/SKILL.md", folder.filename().string())});
        };
    }
};

// A Codex session log that reads one skill file: Codex history with one file.
std::string codexSessionReading(const std::string& skillFile)
{
    // The raw string breaks off inside the JSON "arguments" string; the next line adds the path,
    // closes the string and both objects, and ends the line. The path is inserted unescaped, so it
    // must not contain quotes or backslashes.
    return R"({"timestamp":"2025-03-01T10:00:00Z","type":"response_item","payload":{"type":"function_call","arguments":"cat )"
        + skillFile + "\"}}\n";
}

} // namespace

// Qt Test runs init before and cleanup after every test function, and once per row where a slot
// with the suffix _data supplies rows. Tests therefore share no home and no model, and can run
// alone or in any order.
class FerrowindModelSkillsTests : public Testing::SettingsTestCase {
    Q_OBJECT
    // Each test's home, with the support folder (and so the activity store) inside it.
    std::unique_ptr<FakeHome> home;

    // Must agree with the data folder that init puts into XDG_DATA_HOME, because the tests look
    // here for what the model has written. Valid only between init and cleanup, while home is set.
    std::filesystem::path storeFile() const
    {
        return *home / "data/Ferrowind" / std::string(ContextCore::SkillActivitySnapshotStore::fileName);
    }

private slots:
    void init()
    {
        // This slot hides the base class's init, so the base setup has to be called by name; Qt
        // Test would not run it otherwise.
        Testing::SettingsTestCase::init();
        home = std::make_unique<FakeHome>();
        // Both variables are set before the test builds its model, so lookups of the home and data
        // folders lead into the fixture and not to the files of the user running the tests.
        qputenv("HOME", QFile::encodeName(QString::fromStdString(home->path().string())));
        qputenv("XDG_DATA_HOME", QFile::encodeName(QString::fromStdString((*home / "data").string())));
    }

    // Runs after the test function has returned, so the models it held as locals are destroyed
    // before the home is released.
    void cleanup() { home.reset(); }

    // Skill folder loads.

    void anEmptyPathClearsAtOnceAndOutranksARunningScan()
    {
        FerrowindModel model(FakeDiscovery().function());
        SkillsModel& skills = model.skills();
        GatedScan scan;
        skills.setFolderScan(scan.function());
        // Opening the gate in advance lets the scan of /a pass without stopping; /b keeps its
        // closed gate so that its load stays pending below.
        scan.gate("/a")->open();
        RUN_AND_WAIT(skills.loadSkillFolder(QStringLiteral("/a")));
        QCOMPARE(skills.skillFolderContext()->path, std::string("/a"));

        // /b is now being scanned while the context of /a is still held, so the empty path that
        // follows has both a held context and a running scan to deal with.
        const QFuture<void> slow = skills.loadSkillFolder(QStringLiteral("/b"));
        QVERIFY(model.context().isSkillFolderLoading());
        QCOMPARE(
            model.activeWorkDescription(), std::optional(QStringLiteral("A local context review is still running.")));
        // Created after the loads above, so it counts only the clearing and anything the late scan
        // might add.
        QSignalSpy changed(&skills, &SkillsModel::skillFolderContextChanged);
        const QFuture<void> cleared = skills.loadSkillFolder(QString());
        // Checked without processing events in between: clearing has to be complete when the call
        // returns.
        QVERIFY(cleared.isFinished());
        QVERIFY(!skills.skillFolderContext() && !skills.skillFolderError());
        QVERIFY(!model.context().isSkillFolderLoading());
        QCOMPARE(changed.count(), 1);
        // The scan of /b may not have reached its worker yet when the folder is cleared. Waiting
        // for the second run makes sure there is a late result to ignore.
        QTRY_COMPARE(scan.shared->runs.load(), 2);

        // The scan still running can no longer change the model.
        scan.gate("/b")->open();
        WAIT_FOR(slow);
        QVERIFY(!skills.skillFolderContext());
        QVERIFY(!model.context().isSkillFolderLoading());
        QCOMPARE(changed.count(), 1);
        // Still two runs, one for /a and one for /b: the empty path never called the scan
        // function.
        QCOMPARE(scan.shared->runs.load(), 2);
    }

    void theNewestFolderWinsWhateverOrderScansEnd()
    {
        FerrowindModel model(FakeDiscovery().function());
        SkillsModel& skills = model.skills();
        GatedScan scan;
        skills.setFolderScan(scan.function());
        QSignalSpy loading(&model.context(), &ContextModel::isSkillFolderLoadingChanged);
        const QFuture<void> first = skills.loadSkillFolder(QStringLiteral("/a"));
        const QFuture<void> second = skills.loadSkillFolder(QStringLiteral("/b"));
        // Makes both scans overlap. Without this wait /a might begin only after /b had ended, and
        // the test would not cover the order it is about.
        QTRY_COMPARE(scan.shared->runs.load(), 2);

        scan.gate("/b")->open();
        WAIT_FOR(second);
        QCOMPARE(skills.skillFolderContext()->path, std::string("/b"));
        QVERIFY(!model.context().isSkillFolderLoading());
        // Two changes in all: on when /a starts, off when /b ends. Starting /b while the flag was
        // already on adds none.
        QCOMPARE(loading.count(), 2);

        // A's scan ends last: it changes nothing, not even the flag.
        QSignalSpy changed(&skills, &SkillsModel::skillFolderContextChanged);
        scan.gate("/a")->open();
        WAIT_FOR(first);
        QCOMPARE(skills.skillFolderContext()->path, std::string("/b"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(loading.count(), 2);
    }

    // A reload of the same folder is news to the screens even when nothing in it changed.
    void everyLoadedContextNotifies()
    {
        FerrowindModel model(FakeDiscovery().function());
        GatedScan scan;
        model.skills().setFolderScan(scan.function());
        // The gate stays open once opened, so both loads below pass through it.
        scan.gate("/a")->open();
        QSignalSpy changed(&model.skills(), &SkillsModel::skillFolderContextChanged);
        QSignalSpy error(&model.skills(), &SkillsModel::skillFolderErrorChanged);
        RUN_AND_WAIT(model.skills().loadSkillFolder(QStringLiteral("/a")));
        RUN_AND_WAIT(model.skills().loadSkillFolder(QStringLiteral("/a")));
        // One signal per load. A setter that compared the old and new contexts would give 1, since
        // the second scan answers with equal content.
        QCOMPARE(changed.count(), 2);
        // Each load clears the error at its start, but going from none to none is no change and
        // must stay silent.
        QCOMPARE(error.count(), 0);
    }

    // A refresh reloads the held folder only when no newer choice is being loaded.
    void aRefreshKeepsAFolderChoiceBeingLoaded()
    {
        FerrowindModel model(FakeDiscovery().function());
        GatedScan scan;
        model.skills().setFolderScan(scan.function());
        scan.gate("/a")->open();
        RUN_AND_WAIT(model.skills().loadSkillFolder(QStringLiteral("/a")));
        // From here /a is the held folder and /b the choice in progress, the state in which a
        // refresh could wrongly return to /a.
        const QFuture<void> chosen = model.skills().loadSkillFolder(QStringLiteral("/b"));
        RUN_AND_WAIT(model.refresh());
        // The two runs are the first load of /a and the pending one of /b. A reload of the held
        // folder would have made a third.
        QCOMPARE(scan.shared->runs.load(), 2);
        QVERIFY(model.context().isSkillFolderLoading());
        scan.gate("/b")->open();
        WAIT_FOR(chosen);
        QCOMPARE(model.skills().skillFolderContext()->path, std::string("/b"));
        QVERIFY(!model.context().isSkillFolderLoading());
    }

    // The counterpart of theNewestFolderWinsWhateverOrderScansEnd: here the older scan ends first,
    // so its end must neither switch the flag off nor publish its result.
    void theLoadingFlagFollowsTheNewestScan()
    {
        FerrowindModel model(FakeDiscovery().function());
        GatedScan scan;
        model.skills().setFolderScan(scan.function());
        const QFuture<void> first = model.skills().loadSkillFolder(QStringLiteral("/a"));
        const QFuture<void> second = model.skills().loadSkillFolder(QStringLiteral("/b"));
        QTRY_COMPARE(scan.shared->runs.load(), 2);
        // A ends first: B is still loading.
        scan.gate("/a")->open();
        WAIT_FOR(first);
        QVERIFY(model.context().isSkillFolderLoading());
        // The scan of /a succeeded, but its answer was out of date once /b had been asked for, so
        // it is dropped even though no other context is held.
        QVERIFY(!model.skills().skillFolderContext());
        scan.gate("/b")->open();
        WAIT_FOR(second);
        QVERIFY(!model.context().isSkillFolderLoading());
        QCOMPARE(model.skills().skillFolderContext()->path, std::string("/b"));
    }

    void aFolderThatIsNotThereIsNamed_data()
    {
        QTest::addColumn<QString>("path");
        // A path of spaces is not empty, so it does not count as clearing the folder; it is looked
        // up as given and fails like the missing one.
        QTest::newRow("spaces") << QStringLiteral("   ");
        QTest::newRow("missing") << QStringLiteral("/dev/shm/no-such-folder-for-ferrowind");
    }
    void aFolderThatIsNotThereIsNamed()
    {
        QFETCH(QString, path);
        // A valid folder is loaded first so that the failing load has a context to drop. No folder
        // scan is set in this test, so the model's own scan reads the disk.
        writeSkill(*home, "work/app/.claude/skills/deploy", "deploy");
        FerrowindModel model(FakeDiscovery().function());
        SkillsModel& skills = model.skills();
        RUN_AND_WAIT(skills.loadSkillFolder(QString::fromStdString((*home / "work/app").string())));
        QVERIFY(skills.skillFolderContext().has_value());

        QSignalSpy error(&skills, &SkillsModel::skillFolderErrorChanged);
        RUN_AND_WAIT(skills.loadSkillFolder(path));
        QCOMPARE(skills.skillFolderError(),
            std::optional(QStringLiteral("Could not inspect the selected folder. Choose an existing folder.")));
        QVERIFY(!skills.skillFolderContext());
        QVERIFY(!model.context().isSkillFolderLoading());
        // One signal for the step from no error to the message. Clearing at the start of the
        // failing load found nothing to clear.
        QCOMPARE(error.count(), 1);

        // The next load clears the error at its start.
        const QFuture<void> next = skills.loadSkillFolder(QString::fromStdString((*home / "work/app").string()));
        // Tested before any waiting, which shows that the error goes when the load is requested
        // and not when its result arrives.
        QVERIFY(!skills.skillFolderError());
        WAIT_FOR(next);
    }

    // The real folder scan over a fixture home: every agent's view of one working folder.
    void aRealFolderGivesItsSkillsAndTheHomes()
    {
        writeSkill(*home, ".codex/skills/global-notes", "global-notes");
        writeSkill(*home, "work/app/.claude/skills/deploy", "deploy");
        FerrowindModel model(FakeDiscovery().function());
        SkillsModel& skills = model.skills();
        RUN_AND_WAIT(skills.loadSkillFolder(QString::fromStdString((*home / "work/app").string())));
        QVERIFY(!skills.skillFolderError());
        QCOMPARE(skills.skillFolderContext()->path, (*home / "work/app").string());
        // "deploy" comes from the working folder and "global-notes" from the Codex folder in the
        // home; both belong to what an agent sees when it works in that folder.
        QCOMPARE(names(skills.skillFolderContext()->records), (std::vector<std::string> {"deploy", "global-notes"}));
        // No library scan has run, so there is no catalog, and this count can come only from the
        // folder context.
        QCOMPARE(skills.sharingSummary()->totalCount, 2);
    }

    void aCancelledCallerKeepsTheHeldContext()
    {
        FerrowindModel model(FakeDiscovery().function());
        SkillsModel& skills = model.skills();
        GatedScan scan;
        skills.setFolderScan(scan.function());
        scan.gate("/a")->open();
        RUN_AND_WAIT(skills.loadSkillFolder(QStringLiteral("/a")));

        QFuture<void> cancelled = skills.loadSkillFolder(QStringLiteral("/b"));
        // The cancel must meet a scan that is already running. Cancelled earlier, the scan might
        // never start, and the stopped counter below would stay at 0.
        QTRY_COMPARE(scan.shared->runs.load(), 2);
        QSignalSpy changed(&skills, &SkillsModel::skillFolderContextChanged);
        cancelled.cancel();
        // The cancellation reaches the scan: it stops waiting without its gate being opened.
        QTRY_COMPARE(scan.shared->stopped.load(), 1);
        WAIT_FOR(cancelled);
        QCOMPARE(skills.skillFolderContext()->path, std::string("/a"));
        // The scan ended with the error "stopped", but a cancelled load is not a failure to
        // report, so that text must not reach the model.
        QVERIFY(!skills.skillFolderError());
        QVERIFY(!model.context().isSkillFolderLoading());
        QCOMPARE(changed.count(), 0);
    }

    // A refresh reloads the held working folder and audits it as the project.
    void aRefreshReloadsTheWorkingFolder()
    {
        writeSkill(*home, "work/app/.claude/skills/deploy", "deploy");
        // Gives the project audit a file inside the working folder, which the loop over the health
        // report looks for after the refresh.
        home->write("work/app/AGENTS.md", "# App\n");
        FerrowindModel model(FakeDiscovery().function());
        SkillsModel& skills = model.skills();
        RUN_AND_WAIT(skills.loadSkillFolder(QString::fromStdString((*home / "work/app").string())));
        QCOMPARE(names(skills.skillFolderContext()->records), std::vector<std::string> {"deploy"});

        // Added on disk after the first load, so it can show up only if the refresh scans the
        // folder again.
        writeSkill(*home, "work/app/.claude/skills/review", "review");
        RUN_AND_WAIT(model.refresh());
        QCOMPARE(names(skills.skillFolderContext()->records), (std::vector<std::string> {"deploy", "review"}));
        QVERIFY(!model.context().isSkillFolderLoading());
        bool audited = false;
        // One audited path below the working folder is enough. Before the refresh the folder was
        // loaded but not refreshed, so this ties the audit to the held folder.
        for (const auto& check : model.configurationHealth().configurationHealth().files)
            audited = audited || check.path.starts_with((*home / "work/app").string());
        QVERIFY(audited);

        // Without a working folder nothing is reloaded.
        RUN_AND_WAIT(skills.loadSkillFolder(QString()));
        // Created after the clearing so as not to count its signal. As every loaded context
        // notifies, even an unchanged one, a count of 0 means that no load took place.
        QSignalSpy changed(&skills, &SkillsModel::skillFolderContextChanged);
        RUN_AND_WAIT(model.refresh());
        QCOMPARE(changed.count(), 0);
    }

    // Library rescans.

    void aRescanAskedDuringARefreshFollowsIt()
    {
        std::vector<SkillRecord> catalog = records(3, "/catalog/");
        // Pads the record with default exposures. The catalog then has 3 + 3 + 1 = 7 locations for
        // 3 records, the numbers expected in the status text.
        catalog[0].exposures.resize(3);
        catalog[1].exposures.resize(3);
        FakeDiscovery fake;
        auto gate = std::make_shared<Gate>();
        // The gated answer holds the first refresh open, so the requests below arrive while it is
        // running. The second, ungated answer is for the rescan that follows.
        fake.succeed(discoveryOf(records(1, "/first/")), gate);
        fake.succeed(discoveryOf(catalog));
        FerrowindModel model(fake.function());
        ContextModel& context = model.context();

        const QFuture<void> refresh = model.refresh();
        // Waits until the refresh is inside discovery; the requests must come during it and not
        // before.
        QTRY_COMPARE(fake.callCount(), 1);
        // A marker set by hand. A request that is merely put off must leave it alone, while the
        // rescan itself clears it when it finally runs.
        context.setLastError(QStringLiteral("kept"));
        QSignalSpy error(&context, &ContextModel::lastErrorChanged);
        QList<QFuture<void>> asked;
        for (int time = 0; time < 3; ++time)
            asked << model.refreshSkillLibrary();
        QCOMPARE(error.count(), 0);
        QCOMPARE(context.lastError(), std::optional(QStringLiteral("kept")));
        // Still the one call of the refresh: none of the three requests has begun a discovery of
        // its own.
        QCOMPARE(fake.callCount(), 1);

        gate->open();
        WAIT_FOR(refresh);
        for (const QFuture<void>& each : asked)
            WAIT_FOR(each);
        // Many requests, one rescan.
        QCOMPARE(fake.callCount(), 2);
        // These are the numbers of the second catalog. The first answer had one record with one
        // location, so the rescan's result is the one that stands.
        QCOMPARE(context.discoveryStatus(), QStringLiteral("3 physical skills · 7 locations"));
        QVERIFY(!context.lastError());
        QVERIFY(!context.isLoading());
    }

    // Skill issues.

    void capturingWithoutASummaryGivesAnEmptyBaseline()
    {
        FakeDiscovery fake;
        FerrowindModel model(fake.function());
        SkillsModel& skills = model.skills();

        // Without a baseline nothing is verified and no refresh starts.
        QVERIFY(model.verifySkillIssues().isFinished());
        // Checked together with the finished future above: the call returned without starting a
        // discovery in the background.
        QCOMPARE(fake.callCount(), 0);
        QVERIFY(!skills.skillIssueVerification());

        QSignalSpy baseline(&skills, &SkillsModel::skillIssueBaselineChanged);
        skills.captureSkillIssues();
        // No catalog has been assigned, so there is no redundancy summary to copy. The baseline is
        // still set, with no findings, which differs from having no baseline.
        QVERIFY(skills.skillIssueBaseline() && skills.skillIssueBaseline()->findings.empty());
        QVERIFY(!skills.skillIssueVerification());
        // Every capture notifies, also of an equal baseline.
        skills.captureSkillIssues();
        QCOMPARE(baseline.count(), 2);

        const QFuture<void> verifying = model.verifySkillIssues();
        // The flag goes up within the call itself, which is what lets the second call below be
        // turned away before any event is processed.
        QVERIFY(model.context().isVerifyingSkillIssues());
        // A second verification while one runs is refused.
        QVERIFY(model.verifySkillIssues().isFinished());
        WAIT_FOR(verifying);
        // One discovery for the accepted verification; the refused one added none.
        QCOMPARE(fake.callCount(), 1);
        QVERIFY(!model.context().isVerifyingSkillIssues());
        // An empty baseline leaves nothing to sort, so the result equals a default one with its
        // lists empty. It is present all the same, which tells a finished check from none.
        QCOMPARE(*skills.skillIssueVerification(), ContextCore::SkillIssueVerification {});
    }

    // The four queued answers are used up in order: one by the first refresh and one by each of
    // the three verifications. Adding a refresh or changing the order shifts which catalog a step
    // sees.
    void verificationSortsTheBaselineAfterARescan()
    {
        std::vector<SkillRecord> fixed = exactCopyPair();
        // Only the fingerprint changes; name and description stay alike. That is enough for the
        // remembered exact copy to count as cleared.
        fixed[1].contentFingerprint = std::string(64, 'b');
        FakeDiscovery fake;
        fake.succeed(discoveryOf(exactCopyPair()));
        fake.succeed(discoveryOf(exactCopyPair()));
        fake.succeed(discoveryOf(fixed));
        fake.fail(QStringLiteral("Discovery broke."));
        FerrowindModel model(fake.function());
        SkillsModel& skills = model.skills();
        RUN_AND_WAIT(model.refresh());
        skills.captureSkillIssues();
        QCOMPARE(skills.skillIssueBaseline()->findings.size(), std::size_t(1));

        RUN_AND_WAIT(model.verifySkillIssues());
        // The rescan brought the same pair again, so the remembered finding is matched and stays
        // open.
        QCOMPARE(skills.skillIssueVerification()->stillDetected.size(), std::size_t(1));

        // The copies differ now: the finding is cleared, and the baseline stays for another check.
        RUN_AND_WAIT(model.verifySkillIssues());
        QCOMPARE(skills.skillIssueVerification()->cleared.size(), std::size_t(1));
        QVERIFY(skills.skillIssueVerification()->stillDetected.empty());
        QCOMPARE(skills.skillIssueBaseline()->findings.size(), std::size_t(1));

        // A failing discovery proves nothing: every remembered finding is unverified.
        RUN_AND_WAIT(model.verifySkillIssues());
        QVERIFY(model.context().lastError().has_value());
        // The catalog from the previous rescan, in which the finding was gone, must not be used as
        // proof here; otherwise the finding would be reported as cleared again.
        QCOMPARE(skills.skillIssueVerification()->unverified.size(), std::size_t(1));
        QVERIFY(skills.skillIssueVerification()->cleared.empty());

        // Capturing again clears the verification.
        skills.captureSkillIssues();
        QVERIFY(!skills.skillIssueVerification());
    }

    // The application's own discovery over a fixture home feeds the whole skills area.
    void theRealDiscoveryFeedsTheSkillsArea()
    {
        // Both copies are written from this one string, so they are identical byte for byte.
        // writeSkill is not used because the description is meant to stay the same in both.
        const std::string deploy = "---\nname: deploy\ndescription: Ships the app.\n---\nBody.\n";
        home->write(".codex/skills/deploy/SKILL.md", deploy);
        home->write(".claude/skills/deploy/SKILL.md", deploy);
        writeSkill(*home, ".codex/skills/release-notes", "release-notes");
        // Built without a discovery function, so the model uses its own and reads the fixture home
        // that init named in HOME.
        FerrowindModel model;
        SkillsModel& skills = model.skills();
        RUN_AND_WAIT(model.refreshSkillLibrary());
        const auto& catalog = *model.context().catalog();
        QCOMPARE(catalog.records.size(), std::size_t(3));
        // The locations are summed from the records and not written as a number, because one
        // physical skill can be exposed in more than one place.
        std::size_t exposures = 0;
        for (const SkillRecord& each : catalog.records)
            exposures += each.exposures.size();
        QCOMPARE(model.context().discoveryStatus(),
            QStringLiteral("3 physical skills · %1 locations").arg(static_cast<qulonglong>(exposures)));

        // The two copies are one exact-copy finding, and the review shows it.
        const auto findings = skills.visibleRedundancyFindings();
        QCOMPARE(findings.size(), std::size_t(1));
        QVERIFY(findings.front()->kind == SkillRedundancyKind::exactCopy);
        model.navigation().setSearch(QStringLiteral("RELEASE"));
        // The search is in capitals and the name in small letters. Taking the front record checks
        // the match; the empty findings below show that the search also filters the redundancy
        // review.
        QCOMPARE(names({*skills.visibleSkills().front()}), std::vector<std::string> {"release-notes"});
        QVERIFY(skills.visibleRedundancyFindings().empty());
        // The search is emptied before the filter is set, so the count that follows depends on the
        // filter alone.
        model.navigation().setSearch(QString());
        model.navigation().setFilter(SkillFilter::notExposed);
        // For Codex, the Claude copy is not exposed.
        QCOMPARE(skills.visibleSkills().size(), std::size_t(1));
        QCOMPARE(skills.visibleSkills().front()->id, (*home / ".claude/skills/deploy/SKILL.md").string());

        // Remembered, then fixed by the user, then verified.
        skills.captureSkillIssues();
        // This copy of the finding is what the later verification is measured against, so it has
        // to be taken before the file is rewritten.
        QCOMPARE(skills.skillIssueBaseline()->findings.size(), std::size_t(1));
        // Renamed and rewritten in place: nothing alike remains, and both files were rescanned.
        home->write(".claude/skills/deploy/SKILL.md", "---\nname: bakery\ndescription: Bakes bread.\n---\nChanged.\n");
        RUN_AND_WAIT(model.verifySkillIssues());
        QVERIFY(!model.context().lastError());
        QCOMPARE(skills.skillIssueVerification()->cleared.size(), std::size_t(1));
        QVERIFY(skills.skillIssueVerification()->stillDetected.empty());
        // Together the three checks account for the one remembered finding: it is cleared, and
        // appears in neither of the other lists.
        QVERIFY(skills.skillIssueVerification()->unverified.empty());
        // The usage read that each refresh starts beside it ends on its own.
        QTRY_VERIFY_WITH_TIMEOUT(!model.activeWorkDescription(), 60000);
    }

    // Skill activity.

    void theStoredSnapshotFillsTheFirstRefreshOnly()
    {
        ContextCore::SkillActivitySnapshot stored;
        stored.observations.push_back({.name = "pdf", .session = "s1", .day = "2025-03-01"});
        // Saved before the model is built and under the folder that init named, so the first
        // refresh can find it.
        QVERIFY(ContextCore::SkillActivitySnapshotStore(*home / "data/Ferrowind").save(stored).has_value());
        FerrowindModel model(FakeDiscovery().function());
        QSignalSpy activity(&model.skillAnalysis(), &SkillAnalysisModel::skillActivityChanged);
        RUN_AND_WAIT(model.refresh());
        // One signal for the stored snapshot. The usage scan was not asked for, so nothing else
        // may change the activity.
        QCOMPARE(activity.count(), 1);
        QCOMPARE(model.skillAnalysis().skillActivity()->observations.front().name, std::string("pdf"));

        // Later refreshes do not ask the store again.
        ContextCore::SkillActivitySnapshot other;
        // Overwrites the file with an empty snapshot. If the second refresh read the store again,
        // the observation of "pdf" would disappear.
        QVERIFY(ContextCore::SkillActivitySnapshotStore(*home / "data/Ferrowind").save(other).has_value());
        RUN_AND_WAIT(model.refresh());
        QCOMPARE(activity.count(), 1);
        QCOMPARE(model.skillAnalysis().skillActivity()->observations.size(), std::size_t(1));
    }

    void noStoredSnapshotLeavesActivityNone()
    {
        // The file exists but cannot be parsed. That counts the same as no snapshot, and the
        // refresh still runs to its end.
        home->write("data/Ferrowind/skill-activity.json", "{not json");
        FerrowindModel model(FakeDiscovery().function());
        RUN_AND_WAIT(model.refresh());
        QVERIFY(!model.skillAnalysis().skillActivity());
    }

    // Follows one activity scan all the way: from a session log to the shown snapshot, then into
    // the store, into a second model, and into the audit.
    void anActivityScanIsShownKeptAndAudited()
    {
        home->write(
            ".codex/sessions/a.jsonl", codexSessionReading(home->path().string() + "/.codex/skills/pdf/SKILL.md"));
        // Two auto-invocable Codex skills: one used in the history, one never.
        std::vector<SkillRecord> catalog {
            record((*home / ".codex/skills/pdf/SKILL.md").string(), "pdf",
                {policy(AgentRuntime::codex, InvocationMode::automatic)},
                {exposure((*home / ".codex/skills/pdf/SKILL.md").string())}),
            record((*home / ".codex/skills/idle/SKILL.md").string(), "idle",
                {policy(AgentRuntime::codex, InvocationMode::automatic)},
                {exposure((*home / ".codex/skills/idle/SKILL.md").string())}),
        };
        FerrowindModel model(FakeDiscovery::answering(discoveryOf(catalog)).function());
        // The catalog has to be in place before the history is read. Neither skill file exists on
        // disk, so the audit can learn of the idle skill only from these records.
        RUN_AND_WAIT(model.refreshSkillLibrary());
        SkillAnalysisModel& analysis = model.skillAnalysis();
        // The spies start after the library scan, so their counts belong to the activity scan and
        // the audit that follows it.
        QSignalSpy activity(&analysis, &SkillAnalysisModel::skillActivityChanged);
        QSignalSpy health(&model.configurationHealth(), &ConfigurationHealthModel::configurationHealthChanged);

        const QFuture<void> scan = model.refreshSkillActivity();
        QVERIFY(analysis.isSkillActivityLoading());
        QCOMPARE(model.activeWorkDescription(),
            std::optional(QStringLiteral("Skill activity history is still being read.")));
        // A second call while the scan runs changes nothing.
        QVERIFY(model.refreshSkillActivity().isFinished());
        WAIT_FOR(scan);
        QCOMPARE(activity.count(), 1);
        QVERIFY(!analysis.isSkillActivityLoading());
        QVERIFY(!model.activeWorkDescription());
        // One session log was written, so the first coverage entry reports one file.
        QCOMPARE(analysis.skillActivity()->coverage.front().files, 1);

        // Kept in the store, readable by the owner only.
        struct stat status { };
        QCOMPARE(::stat(storeFile().c_str(), &status), 0);
        // The mask drops the file type bits that stat puts into the same field. What remains must
        // be 0600: read and write for the owner, nothing for group and others.
        QCOMPARE(status.st_mode & 0777U, 0600U);
        // The next start shows the same snapshot from its first refresh.
        FerrowindModel restarted(FakeDiscovery().function());
        RUN_AND_WAIT(restarted.refresh());
        // (The stored time keeps whole seconds at most.)
        const auto& again = restarted.skillAnalysis().skillActivity();
        QVERIFY(again.has_value());
        // Compared field by field and not as whole snapshots, because the scan time loses its
        // fraction of a second when stored.
        QVERIFY(again->observations == analysis.skillActivity()->observations);
        QVERIFY(again->coverage == analysis.skillActivity()->coverage);
        QVERIFY(std::chrono::abs(again->scannedAt - analysis.skillActivity()->scannedAt) < std::chrono::seconds(1));

        // The audit that followed names the idle skill, not the used one.
        QVERIFY(health.count() >= 1);
        std::vector<std::string> unused;
        // The audit can report other issues about the same files, so the list is narrowed by title
        // before it is compared.
        for (const auto& issue : model.configurationHealth().configurationHealth().issues)
            if (issue.title == "No recorded invocations")
                unused.push_back(issue.path);
        QCOMPARE(unused, std::vector<std::string> {(*home / ".codex/skills/idle/SKILL.md").string()});
        // They follow the audit's own findings and file rows.
        const auto& report = model.configurationHealth().configurationHealth();
        QCOMPARE(report.issues.back().title, std::string("No recorded invocations"));
        // Protects the index in the next line: size() is unsigned, so with fewer than two rows
        // size() - 2 would wrap round to a huge number.
        QVERIFY(report.files.size() >= 2);
        // Both skills get a file row, in catalog order at the end of the list: pdf second to last,
        // idle last. Being used spares pdf the issue, not the row.
        QCOMPARE(report.files[report.files.size() - 2].path, (*home / ".codex/skills/pdf/SKILL.md").string());
        QCOMPARE(report.files.back().path, (*home / ".codex/skills/idle/SKILL.md").string());
        QCOMPARE(report.scannedFiles.back(), (*home / ".codex/skills/idle/SKILL.md").string());
    }

    void aSnapshotThatCannotBeKeptIsStillShown()
    {
        // The logged path lies outside the fixture home and no such file exists, yet it still
        // counts as one observation, as checked below.
        home->write(".codex/sessions/a.jsonl", codexSessionReading("/x/.codex/skills/pdf/SKILL.md"));
        // A folder standing where the snapshot file belongs makes saving fail without depending on
        // permissions, which would not stop a test run as root.
        home->mkdir("data/Ferrowind/skill-activity.json");
        FerrowindModel model(FakeDiscovery().function());
        RUN_AND_WAIT(model.refreshSkillActivity());
        QVERIFY(model.skillAnalysis().skillActivity().has_value());
        QCOMPARE(model.skillAnalysis().skillActivity()->observations.size(), std::size_t(1));
        // The folder is still there, so the failed save neither removed nor replaced it.
        QVERIFY(std::filesystem::is_directory(storeFile()));
        QVERIFY(!model.skillAnalysis().isSkillActivityLoading());
        // A snapshot that could not be kept does not become the model's last error; the activity
        // is shown and the loading flag is down as after a normal scan.
        QVERIFY(!model.context().lastError());
    }

    // With a working folder's context held, the projections speak of that folder only.
    void projectionsPreferTheFolderContextOverTheCatalog()
    {
        // The catalog has 40 records and the folder context 2, so each count below tells which
        // source the projection used.
        FerrowindModel model(FakeDiscovery::answering(discoveryOf(records(40, "/catalog/"))).function());
        SkillsModel& skills = model.skills();
        QVERIFY(skills.visibleSkills().empty());
        // Without a catalog or folder the summaries are absent. This differs from the zeros given
        // further down for an empty folder context.
        QVERIFY(!skills.governanceSummary() && !skills.sharingSummary());
        QVERIFY(skills.visibleRedundancyFindings().empty());

        RUN_AND_WAIT(model.refreshSkillLibrary());
        QCOMPARE(skills.visibleSkills().size(), std::size_t(40));
        QCOMPARE(skills.sharingSummary()->totalCount, 40);

        // The new scan function takes effect for the next load; the model does not have to be
        // rebuilt.
        skills.setFolderScan(answeringScan(folderContextOf("/work/app", records(2, "/folder/"))));
        QSignalSpy visible(&skills, &SkillsModel::visibleSkillsChanged);
        QSignalSpy summaries(&skills, &SkillsModel::summariesChanged);
        RUN_AND_WAIT(skills.loadSkillFolder(QStringLiteral("/work/app")));
        QCOMPARE(ids(skills.visibleSkills()),
            (std::vector<std::string> {"/folder/skill-0/SKILL.md", "/folder/skill-1/SKILL.md"}));
        QCOMPARE(skills.sharingSummary()->totalCount, 2);
        QCOMPARE(skills.governanceSummary()->totalCount, 2);
        // Both folder records come from records(), which gives every record an automatic Codex
        // policy.
        QCOMPARE(skills.governanceSummary()->automaticCount, 2);
        // Only a lower bound: one folder load may touch the projections more than once, and the
        // test leaves the number open.
        QVERIFY(visible.count() >= 1 && summaries.count() >= 1);

        // An empty folder context still wins: nothing visible, summaries of zeros.
        skills.setFolderScan(answeringScan(folderContextOf("/work/empty", {})));
        RUN_AND_WAIT(skills.loadSkillFolder(QStringLiteral("/work/empty")));
        QVERIFY(skills.visibleSkills().empty());
        // Present with a count of 0, and not 40: the choice of source depends on whether a folder
        // context is held, not on whether it has records.
        QCOMPARE(skills.sharingSummary()->totalCount, 0);
        QCOMPARE(skills.governanceSummary()->totalCount, 0);

        // Clearing the folder brings the catalog back.
        RUN_AND_WAIT(skills.loadSkillFolder(QString()));
        QCOMPARE(skills.visibleSkills().size(), std::size_t(40));
    }

    // A record without a policy for the selected agent, and one of each mode.
    void invocationFilterFollowsTheSelectedAgentsPolicy_data()
    {
        // The enum travels as an int and is cast back in the test, so it needs no registration as
        // a Qt metatype.
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("expected");
        const auto row = [](SkillFilter filter, std::initializer_list<const char*> expected) {
            // The row is named after the filter's own text, so a failing row tells which filter it
            // was.
            QTest::newRow(ContextCore::toString(filter).data()) << static_cast<int>(filter) << strings(expected);
        };
        // The ids are listed in catalog order, and so are the rows below; the comparison fails if
        // a filter reorders the records.
        row(SkillFilter::all, {"none", "auto", "implicit", "manual", "model", "disabled", "hidden", "conflict"});
        // The mode alone decides here: "implicit" and "conflict" are automatic too, although both
        // also need review.
        row(SkillFilter::automatic, {"auto", "implicit", "conflict"});
        row(SkillFilter::manual, {"manual"});
        row(SkillFilter::model, {"model"});
        row(SkillFilter::disabled, {"disabled"});
        // Two ways of not being exposed: "none" has no Codex policy at all, and "hidden" has one
        // whose isExposed is false.
        row(SkillFilter::notExposed, {"none", "hidden"});
        // One reason each: no policy, a policy that is not explicit, a policy that is not exposed,
        // and a definition conflict count of 2. An explicit manual, model-only or disabled policy
        // is a settled choice and needs no review.
        row(SkillFilter::review, {"none", "implicit", "hidden", "conflict"});
    }
    void invocationFilterFollowsTheSelectedAgentsPolicy()
    {
        QFETCH(int, filter);
        QFETCH(QStringList, expected);
        // Every record has a Claude automatic policy: only the Codex one may decide.
        const auto claude = policy(AgentRuntime::claude, InvocationMode::automatic);
        std::vector<SkillRecord> catalog {
            record("none", "none", {claude}),
            record("auto", "auto", {policy(AgentRuntime::codex, InvocationMode::automatic), claude}),
            record("implicit", "implicit", {policy(AgentRuntime::codex, InvocationMode::automatic, true, false)}),
            record("manual", "manual", {policy(AgentRuntime::codex, InvocationMode::manualOnly)}),
            record("model", "model", {policy(AgentRuntime::codex, InvocationMode::modelOnly)}),
            record("disabled", "disabled", {policy(AgentRuntime::codex, InvocationMode::disabled)}),
            record("hidden", "hidden", {policy(AgentRuntime::codex, InvocationMode::unverified, false)}),
            record("conflict", "conflict", {policy(AgentRuntime::codex, InvocationMode::automatic)}),
        };
        // Relies on "conflict" being the last record; a record added after it would receive the
        // conflict count instead.
        catalog.back().definitionConflictCount = 2;
        FerrowindModel model(FakeDiscovery::answering(discoveryOf(catalog)).function());
        RUN_AND_WAIT(model.refreshSkillLibrary());
        model.navigation().setFilter(static_cast<SkillFilter>(filter));
        QStringList visible;
        for (const SkillRecord* each : model.skills().visibleSkills())
            visible << QString::fromStdString(each->id);
        QCOMPARE(visible, expected);

        // The summary ignores the filter and counts every record for the selected agent.
        const auto summary = model.skills().governanceSummary();
        // The same three numbers hold in every row: 8 records, 4 for review (none, implicit,
        // hidden, conflict) and 2 not exposed (none, hidden).
        QCOMPARE(summary->totalCount, 8);
        QCOMPARE(summary->reviewCount, 4);
        QCOMPARE(summary->notExposedCount, 2);
    }

    void searchFindsNamesDescriptionsAndLogicalPathsInAnyCase_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("found");
        QTest::newRow("empty matches all") << QString() << true;
        QTest::newRow("name, other case") << QStringLiteral("RELEASE") << true;
        QTest::newRow("description, other case") << QStringLiteral("changelog ENTRIES") << true;
        QTest::newRow("logical path, other case") << QStringLiteral("Shared-Library") << true;
        QTest::newRow("resolved path only") << QStringLiteral("vault") << false;
        QTest::newRow("source label only") << QStringLiteral("plugin bundle") << false;
        // The search text is not trimmed.
        QTest::newRow("untrimmed") << QStringLiteral(" release") << false;
        QTest::newRow("nowhere") << QStringLiteral("zzz") << false;
    }
    void searchFindsNamesDescriptionsAndLogicalPathsInAnyCase()
    {
        QFETCH(QString, search);
        QFETCH(bool, found);
        // The texts are placed so that a row can hit just one field: "shared-library" is in the
        // logical path alone, "vault" in the resolved path alone, and "Plugin bundle" in the
        // source alone.
        const SkillRecord skill = record("/home/a/.codex/skills/release/SKILL.md", "release",
            {policy(AgentRuntime::codex, InvocationMode::automatic)},
            {exposure(
                "/home/a/.codex/skills/shared-library/release/SKILL.md", "/vault/release/SKILL.md", "Plugin bundle")},
            "Writes Changelog entries.");
        FerrowindModel model(FakeDiscovery::answering(discoveryOf({skill})).function());
        RUN_AND_WAIT(model.refreshSkillLibrary());
        QSignalSpy visible(&model.skills(), &SkillsModel::visibleSkillsChanged);
        model.navigation().setSearch(search);
        QCOMPARE(model.skills().visibleSkills().size(), std::size_t(found ? 1 : 0));
        // The search starts out empty, so setting it to empty again is no change and sends no
        // signal; any other text sends exactly one.
        QCOMPARE(visible.count(), search.isEmpty() ? 0 : 1);
        // The summaries ignore the search.
        QCOMPARE(model.skills().sharingSummary()->totalCount, 1);
    }

    void searchFollowsTheUsersLocale()
    {
        // A default-constructed QLocale is a copy of the current default, kept so that the switch
        // to Turkish can be undone.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        const SkillProjections::SearchText turkish(QStringLiteral("İSTANBUL"));
        QVERIFY(turkish.foundIn("istanbul rehberi"));
        QLocale::setDefault(before);
        const SkillProjections::SearchText english(QStringLiteral("GUIDE"));
        QVERIFY(english.foundIn("a guide"));
        // An empty search matches everything, even an empty text, whereas a search with content
        // does not match an empty one.
        QVERIFY(SkillProjections::SearchText(QString()).foundIn(""));
        QVERIFY(!english.foundIn(""));
    }

    void redundancyKindFilter_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("expected");
        const auto row = [](RedundancyKindFilter filter, std::initializer_list<const char*> expected) {
            QTest::newRow(ContextCore::toString(filter).data()) << static_cast<int>(filter) << strings(expected);
        };
        // Review leaves out findings whose members all lie in a managed cache. One member outside
        // it, as in the mixed pair, is enough to keep a finding in.
        row(RedundancyKindFilter::review, {"exact", "drift", "overlap"});
        // Unlike drift and overlap below, this filter does not list the finding made of cached
        // copies; that one appears under managed and all.
        row(RedundancyKindFilter::exact, {"exact"});
        row(RedundancyKindFilter::drift, {"drift", "cached drift"});
        row(RedundancyKindFilter::overlap, {"overlap", "cached overlap", "empty overlap"});
        // Managed cuts across the kinds and looks only at the members: all of them must be cached,
        // which also holds when there are none.
        row(RedundancyKindFilter::managed, {"cached exact", "cached drift", "cached overlap", "empty overlap"});
        row(RedundancyKindFilter::all,
            {"exact", "cached exact", "drift", "cached drift", "overlap", "cached overlap", "empty overlap"});
    }
    void redundancyKindFilter()
    {
        QFETCH(int, filter);
        QFETCH(QStringList, expected);
        const std::vector<AgentRuntime> codex {AgentRuntime::codex};
        const std::vector<SkillRedundancyMember> mixed {member("a", "a"), member("b", "b", true)};
        const std::vector<SkillRedundancyMember> cached {member("a", "a", true), member("b", "b", true)};
        const std::vector<SkillRedundancyFinding> findings {
            finding("exact", SkillRedundancyKind::exactCopy, codex, mixed),
            finding("cached exact", SkillRedundancyKind::exactCopy, codex, cached),
            finding("drift", SkillRedundancyKind::versionDrift, codex, mixed),
            finding("cached drift", SkillRedundancyKind::versionDrift, codex, cached),
            finding("overlap", SkillRedundancyKind::semanticOverlap, codex, mixed),
            finding("cached overlap", SkillRedundancyKind::semanticOverlap, codex, cached),
            // Without members a finding counts as managed-cache only.
            finding("empty overlap", SkillRedundancyKind::semanticOverlap, codex, {}),
        };
        QStringList visible;
        // The loop runs over copied ids; the pointers into findings are needed only while ids()
        // reads them.
        for (const std::string& id : ids(SkillProjections::visibleRedundancyFindings(
                 findings, QString(), static_cast<RedundancyKindFilter>(filter), RedundancyAgentFilter::all)))
            visible << QString::fromStdString(id);
        QCOMPARE(visible, expected);
    }

    void redundancyAgentAndSearchTests()
    {
        SkillRedundancyFinding shared = finding("shared", SkillRedundancyKind::versionDrift,
            {AgentRuntime::codex, AgentRuntime::claude}, {member("/s/deploy/SKILL.md", "deploy")});
        // The evidence, recommendation and keep candidate hold words that occur in no other field
        // ("compete", "newest", "keeper"), so a hit or miss tells whether that field is searched.
        shared.evidence = {"Two versions compete for Codex."};
        shared.recommendation = "Keep the newest deploy-helper.";
        shared.keepCandidateID = "/s/keeper/SKILL.md";
        SkillRedundancyFinding devin
            = finding("devin", SkillRedundancyKind::versionDrift, {AgentRuntime::devin}, {member("/d/x", "x")});
        const std::vector<SkillRedundancyFinding> findings {shared, devin};
        const auto visible = [&](const QString& search, RedundancyAgentFilter agent) {
            // The kind filter stays on all, so the search text and the agent are the only things
            // that decide.
            return ids(SkillProjections::visibleRedundancyFindings(findings, search, RedundancyKindFilter::all, agent));
        };
        using Ids = std::vector<std::string>;
        QCOMPARE(visible({}, RedundancyAgentFilter::all), (Ids {"shared", "devin"}));
        // A finding that affects several agents is shown for each of them; it need not be theirs
        // alone.
        QCOMPARE(visible({}, RedundancyAgentFilter::claude), (Ids {"shared"}));
        // The search matches the Codex/Claude finding, but the agent filter leaves it out.
        QCOMPARE(visible(QStringLiteral("DEPLOY"), RedundancyAgentFilter::devin), Ids {});
        QCOMPARE(visible(QStringLiteral("DEPLOY"), RedundancyAgentFilter::all), (Ids {"shared"}));
        // Member ids, descriptions and evidence lines are searched …
        QCOMPARE(visible(QStringLiteral("/s/deploy"), RedundancyAgentFilter::all), (Ids {"shared"}));
        QCOMPARE(visible(QStringLiteral("shared PURPOSE"), RedundancyAgentFilter::all), (Ids {"shared", "devin"}));
        QCOMPARE(visible(QStringLiteral("compete for codex"), RedundancyAgentFilter::all), (Ids {"shared"}));
        // … the recommendation and the keep candidate are not.
        QCOMPARE(visible(QStringLiteral("newest"), RedundancyAgentFilter::all), Ids {});
        QCOMPARE(visible(QStringLiteral("keeper"), RedundancyAgentFilter::all), Ids {});
    }

    // The model's redundancy projection reads the summary over the catalog and the navigation's filters.
    void redundancyProjectionReadsTheModel()
    {
        FerrowindModel model(FakeDiscovery::answering(discoveryOf(exactCopyPair())).function());
        QVERIFY(model.skills().visibleRedundancyFindings().empty());
        RUN_AND_WAIT(model.refreshSkillLibrary());
        // The navigation's filters are still untouched, so this also shows that their starting
        // values let an exact copy through.
        QCOMPARE(model.skills().visibleRedundancyFindings().size(), std::size_t(1));
        QSignalSpy changed(&model.skills(), &SkillsModel::visibleRedundancyFindingsChanged);
        // The pair affects Codex and Claude, so choosing a third agent hides it.
        model.navigation().setRedundancyAgentFilter(RedundancyAgentFilter::devin);
        QVERIFY(model.skills().visibleRedundancyFindings().empty());
        model.navigation().setRedundancyAgentFilter(RedundancyAgentFilter::claude);
        // Claude alone would show the pair again. Neither copy is marked as managed cache, so the
        // kind filter now hides it for a different reason.
        model.navigation().setRedundancyKindFilter(RedundancyKindFilter::managed);
        QVERIFY(model.skills().visibleRedundancyFindings().empty());
        // One signal per setter call, and each one changes the result: hidden, shown, hidden
        // again.
        QCOMPARE(changed.count(), 3);
    }

    // Every catalog assignment replaces the summary; readers hear of it only when the findings differ.
    void aCatalogAssignmentSetsTheRedundancySummary()
    {
        FakeDiscovery fake;
        fake.succeed(discoveryOf(exactCopyPair()));
        std::vector<SkillRecord> more = exactCopyPair();
        // Another catalog, same findings: a third record with nothing in common.
        more.push_back(record("/x/SKILL.md", "unrelated", {}, {}, "Nothing alike."));
        // The three answers have 2, 3 and 0 records, with 1, 1 and 0 findings; the signal counts
        // below follow from these steps.
        fake.succeed(discoveryOf(more));
        fake.succeed(discoveryOf({}));
        FerrowindModel model(fake.function());
        ContextModel& context = model.context();
        // Before the first catalog there is no summary at all, in contrast to the empty one at the
        // end of the test.
        QVERIFY(!context.redundancySummary());
        QSignalSpy summary(&context, &ContextModel::redundancySummaryChanged);
        QSignalSpy catalog(&context, &ContextModel::catalogChanged);

        RUN_AND_WAIT(model.refreshSkillLibrary());
        QCOMPARE(summary.count(), 1);
        QCOMPARE(context.redundancySummary()->findings.size(), std::size_t(1));
        QVERIFY(context.redundancySummary()->findings.front().kind == SkillRedundancyKind::exactCopy);

        // What a worker holds stays as it was when a new catalog is assigned.
        const ContextModel::SharedCatalog held = context.sharedCatalog();
        RUN_AND_WAIT(model.refreshSkillLibrary());
        // The shared pointer taken earlier still leads to the catalog of two records. If the model
        // changed the catalog in place, a worker reading it would see three.
        QCOMPARE((*held)->records.size(), std::size_t(2));
        QCOMPARE(context.catalog()->records.size(), std::size_t(3));
        // The catalog signal came for both assignments but the summary signal only for the first,
        // because the second catalog produced the same findings.
        QCOMPARE(catalog.count(), 2);
        QCOMPARE(summary.count(), 1);
        QCOMPARE(context.redundancySummary()->findings.size(), std::size_t(1));

        // An empty catalog gives an empty summary, not none.
        RUN_AND_WAIT(model.refreshSkillLibrary());
        // The findings went from one to none, which is a difference, so readers are told this
        // time.
        QCOMPARE(summary.count(), 2);
        QVERIFY(context.redundancySummary() && context.redundancySummary()->findings.empty());
    }
};

// Supplies main and runs the private slots. The generated moc source is included after it because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(FerrowindModelSkillsTests)
#include "FerrowindModelSkillsTests.moc"

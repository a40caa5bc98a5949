/*
 * Runs a FerrowindModel over a fake home and checks two results it keeps: the audit of
 * configuration files and the check of managed skills. Each test gets a fresh home, writes its
 * files, then starts work through the model and waits on the returned future. Outcomes are read
 * from model.configurationHealth() and from spies on its signals. How often the skill manager
 * really ran is read from a file that the fake manager script extends on each run, so refused or
 * skipped checks show as a missing run.
 */
#include "app/Core/FerrowindModel.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/SettingsTestCase.h"
#include "app/tests/TestSupport/Settle.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>

using namespace Ferrowind;
using ContextCore::Testing::FakeHome;
using Testing::FakeDiscovery;

namespace {

// Polls while processing events, so work that lands on the main thread can finish; a blocking wait
// would hold it up. On timeout the macro returns from the calling function, so it fits only
// functions that return void.
#define WAIT_FOR(future) QTRY_VERIFY_WITH_TIMEOUT((future).isFinished(), 30000)
// The call is stored first because the polling macro evaluates its expression repeatedly and would
// otherwise start the work again on each poll. The do/while makes the whole a single statement.
#define RUN_AND_WAIT(call)                                                                                             \
    do {                                                                                                               \
        const QFuture<void> pending = (call);                                                                          \
        WAIT_FOR(pending);                                                                                             \
    } while (0)

// A valid agent-config status report.
std::string statusReport()
{
    // nlohmann::json turns a brace list made up of string-led pairs into an object, so the lists
    // are built with array() to stay arrays. The counts agree with the content: one skill and no
    // problems.
    nlohmann::ordered_json report {{"schemaVersion", 1}, {"generatedAt", "2026-01-02T03:04:05Z"},
        {"scope", "all registered targets"}, {"repositoryDirty", false},
        {"summary", {{"entryCount", 1}, {"problemCount", 0}, {"unmanagedCount", 0}}},
        {"skills",
            nlohmann::ordered_json::array({{{"name", "deploy"}, {"type", "github"}, {"physicalPath", "/s/deploy"},
                {"status", "ok"}, {"targets", nlohmann::ordered_json::array()}}})},
        {"maintenance", {{"status", "healthy"}, {"scope", "hourly"}}}};
    return report.dump();
}

// The fake manager, run by the real node: it leaves a mark each time it runs and prints `report`.
void installManager(const FakeHome& home, const std::string& report)
{
    home.write(".agent-config/skills.lock.json", "{}");
    // Dumping the report as a JSON string gives a quoted, escaped JavaScript literal, so quotes
    // inside the report do not end it. The mark goes into the working directory, so managerRuns()
    // sees it only if the manager is started in .agent-config. Installing again swaps the script
    // but leaves the earlier marks.
    home.write(".agent-config/bin/agent-config",
        "require('fs').appendFileSync(require('path').join(process.cwd(), 'runs'), 'x');\n"
        "process.stdout.write("
            + nlohmann::ordered_json(report).dump() + ");\n");
}

// Each run appends one byte, so the file size is the number of runs. A file that cannot be opened
// counts as 0, which is the state before the first run.
qsizetype managerRuns(const FakeHome& home)
{
    QFile runs(QString::fromStdString((home / ".agent-config/runs").string()));
    return runs.open(QIODevice::ReadOnly) ? runs.size() : 0;
}

bool hasIssue(const ContextCore::ConfigurationHealthReport& report, const std::string& id)
{
    for (const auto& issue : report.issues)
        if (issue.id == id)
            return true;
    return false;
}

} // namespace

// Every model is a local of its test, so it is destroyed before cleanup() deletes the home it
// reads.
class ConfigurationHealthModelTests : public Testing::SettingsTestCase {
    Q_OBJECT
    std::unique_ptr<FakeHome> home;

private slots:
    void init()
    {
        // This slot hides the one of the same name in the base class, so the base's set-up has to
        // be called explicitly.
        Testing::SettingsTestCase::init();
        home = std::make_unique<FakeHome>();
        // HOME belongs to the whole process and still names the previous test's deleted home, so
        // it is set again before any model is built.
        qputenv("HOME", QFile::encodeName(QString::fromStdString(home->path().string())));
    }

    void cleanup() { home.reset(); }

    // Both settings files are equally malformed, one in the home and one in a catalogued project,
    // so only their place can decide which is reported.
    void aRefreshAuditsTheHomeFilesButNoProjectAsFolderAndNeverRunsTheManager()
    {
        home->write(".claude/settings.json", "[1]");
        installManager(*home, statusReport());
        const auto project = home->mkdir("work/app");
        home->write("work/app/.claude/settings.json", "[2]");
        FerrowindDiscovery discovery;
        ContextCore::AIContextProject catalogued;
        catalogued.path = project.string();
        discovery.projects.push_back(catalogued);

        FerrowindModel model(FakeDiscovery::answering(discovery).function());
        // Building the model audits nothing; the report stays empty until a refresh lands.
        QCOMPARE(model.configurationHealth().configurationHealth(), ContextCore::ConfigurationHealthReport::empty());
        QSignalSpy changed(&model.configurationHealth(), &ConfigurationHealthModel::configurationHealthChanged);
        RUN_AND_WAIT(model.refresh());

        const auto& report = model.configurationHealth().configurationHealth();
        QCOMPARE(changed.count(), 1);
        const std::string settings = (*home / ".claude/settings.json").string();
        // The id joins the tool, the full path and the kind of problem, so it names this one file.
        QVERIFY(hasIssue(report, "Claude-" + settings + "-json"));
        // The catalogued project is read for instruction hygiene only; its configuration files are not targets.
        for (const auto& row : report.files)
            QVERIFY(row.path != (project / ".claude/settings.json").string());
        // Checked before files[1] is read, which keeps the index in range.
        QVERIFY(report.files.size() >= 7);
        QCOMPARE(report.files[1].path, settings);
        // The manager is installed, yet a refresh alone does not start it. The next test makes an
        // explicit check first, and from then on refreshes repeat it.
        QCOMPARE(managerRuns(*home), 0);
        QVERIFY(!model.configurationHealth().managedSkillHealth());
        QVERIFY(!model.configurationHealth().managedSkillHealthError());
    }

    void aFailedCheckIsRepeatedOnEveryRefreshUntilItSucceeds()
    {
        FerrowindModel model(FakeDiscovery().function());
        // No manager is installed yet. The future still finishes, and the failure is kept as an
        // error text instead of a report.
        RUN_AND_WAIT(model.checkManagedSkills());
        QCOMPARE(model.configurationHealth().managedSkillHealthError(),
            std::optional(QStringLiteral("Could not verify agent-config. Install or update the manager with status "
                                         "--json support, then check again. No skill files were changed.")));
        QVERIFY(!model.configurationHealth().managedSkillHealth());

        // The manager now runs but prints something that does not parse, so the run is counted and
        // the error stays.
        installManager(*home, "not a report");
        RUN_AND_WAIT(model.refreshConfigurationHealth());
        QCOMPARE(managerRuns(*home), 1);
        QVERIFY(model.configurationHealth().managedSkillHealthError().has_value());

        installManager(*home, statusReport());
        // Attached after the two failures, so it counts only the notifications of the refreshes
        // below.
        QSignalSpy checked(&model.configurationHealth(), &ConfigurationHealthModel::managedSkillHealthChanged);
        RUN_AND_WAIT(model.refresh());
        // The marks add up across both installed scripts: one from the failed run and one from
        // this refresh.
        QCOMPARE(managerRuns(*home), 2);
        QVERIFY(!model.configurationHealth().managedSkillHealthError());
        QVERIFY(model.configurationHealth().managedSkillHealth().has_value());
        QVERIFY(model.configurationHealth().managedSkillHealth()->healthy());
        // Clearing the error and storing the report are announced together by one signal.
        QCOMPARE(checked.count(), 1);
        QVERIFY(!model.configurationHealth().isCheckingManagedSkills());

        // A held result is checked again too, and every new report notifies.
        RUN_AND_WAIT(model.refreshConfigurationHealth());
        QCOMPARE(managerRuns(*home), 3);
        QCOMPARE(checked.count(), 2);
    }

    void aSecondCheckWhileOneRunsIsRefused()
    {
        installManager(*home, statusReport());
        FerrowindModel model(FakeDiscovery().function());
        // The running flag is set before the call returns, so it can be checked without processing
        // events.
        const QFuture<void> first = model.checkManagedSkills();
        QVERIFY(model.configurationHealth().isCheckingManagedSkills());
        // The refused call hands back a future that is already finished; it does not wait for the
        // first check. The single run counted below shows that it started nothing.
        QVERIFY(model.checkManagedSkills().isFinished());
        WAIT_FOR(first);
        QCOMPARE(managerRuns(*home), 1);
    }

    void verifyingWithoutABaselineChangesNothing()
    {
        home->write(".claude/settings.json", "[1]");
        FerrowindModel model(FakeDiscovery().function());
        QSignalSpy health(&model.configurationHealth(), &ConfigurationHealthModel::configurationHealthChanged);
        QSignalSpy verified(
            &model.configurationHealth(), &ConfigurationHealthModel::configurationIssueVerificationChanged);
        const QFuture<void> pending = model.verifyConfigurationIssues();
        // With no baseline there is nothing to compare, so the future is finished on return.
        QVERIFY(pending.isFinished());
        // Whatever the call started has ended and landed.
        QVERIFY(Testing::settleWork(model.jobs()));
        QCOMPARE(health.count(), 0);
        QCOMPARE(verified.count(), 0);
        QVERIFY(!model.configurationHealth().configurationIssueVerification());
        QVERIFY(!model.configurationHealth().isVerifyingConfigurationIssues());
    }

    void verifyingSortsTheBaselineAgainstAFreshAudit()
    {
        home->write(".claude/settings.json", "[1]");
        home->write(".cursor/mcp.json", "[1]");
        FerrowindModel model(FakeDiscovery().function());
        RUN_AND_WAIT(model.refreshConfigurationHealth());
        // A copy, because the report it comes from belongs to the model while these issues are
        // still compared after the files change. The order matters below: the Claude issue is at
        // 0, the Cursor issue at 1.
        const auto issues = model.configurationHealth().configurationHealth().issues;
        QCOMPARE(issues.size(), std::size_t(2));
        model.configurationHealth().setConfigurationIssueBaseline(ContextCore::ConfigurationIssueBaseline {issues});

        // The Claude file is mended; the Cursor file becomes a folder, so its issue cannot be judged.
        home->write(".claude/settings.json", "{}");
        // The file has to go first, since a folder cannot be made at a path that a file occupies.
        std::filesystem::remove(*home / ".cursor/mcp.json");
        home->mkdir(".cursor/mcp.json");
        QSignalSpy verifying(
            &model.configurationHealth(), &ConfigurationHealthModel::isVerifyingConfigurationIssuesChanged);
        const QFuture<void> pending = model.verifyConfigurationIssues();
        QVERIFY(model.configurationHealth().isVerifyingConfigurationIssues());
        QVERIFY(model.verifyConfigurationIssues().isFinished());
        WAIT_FOR(pending);
        // One change when verifying starts and one when it ends; the refused second call adds
        // none.
        QCOMPARE(verifying.count(), 2);

        const auto& verification = model.configurationHealth().configurationIssueVerification();
        QVERIFY(verification.has_value());
        QVERIFY(verification->stillDetected.empty());
        // The mended file was read and its issue was gone, so it is cleared. The folder could not
        // be read as a file, so its issue is kept apart as unverified instead of passing for
        // fixed.
        QCOMPARE(verification->cleared, std::vector {issues[0]});
        QCOMPARE(verification->unverified, std::vector {issues[1]});
        // The baseline stays, so it can be verified again.
        QVERIFY(model.configurationHealth().configurationIssueBaseline().has_value());
    }

    void onlyTheNewestRefreshStoresItsReport()
    {
        home->write(".claude/settings.json", "[1]");
        FerrowindModel model(FakeDiscovery().function());
        QSignalSpy changed(&model.configurationHealth(), &ConfigurationHealthModel::configurationHealthChanged);
        // Both refreshes start before events are processed again, so the older one is already
        // outdated when its result arrives. Its future still finishes, but only one change is
        // announced.
        const QFuture<void> older = model.refreshConfigurationHealth();
        const QFuture<void> newer = model.refreshConfigurationHealth();
        WAIT_FOR(older);
        WAIT_FOR(newer);
        QCOMPARE(changed.count(), 1);
    }

    void stoppingWorkStartsNoAuditOrCheck()
    {
        installManager(*home, statusReport());
        FerrowindModel model(FakeDiscovery().function());
        model.stopWork();
        QVERIFY(model.refreshConfigurationHealth().isFinished());
        QVERIFY(model.checkManagedSkills().isFinished());
        // Any work started in spite of the stop would land here, before the run count and the
        // report are checked.
        QVERIFY(Testing::settleWork(model.jobs()));
        QCOMPARE(managerRuns(*home), 0);
        QCOMPARE(model.configurationHealth().configurationHealth(), ContextCore::ConfigurationHealthReport::empty());
    }
};

QTEST_MAIN(ConfigurationHealthModelTests)
#include "ConfigurationHealthModelTests.moc"

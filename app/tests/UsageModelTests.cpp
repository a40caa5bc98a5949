/*
 * Drives the usage side of FerrowindModel with scripted loaders in place of the real ones and
 * checks what UsageModel ends up holding. A test queues answers in ScriptedUsage, hands its
 * loaders to the model through setup(), starts a refresh and then waits on the event loop for the
 * result. Each answer sits behind a gate, so a test can decide which of several overlapping loads
 * finishes first. Answers are handed out in call order, so they must be queued before the refresh
 * that uses them. Tests that only need choices or projections skip the refresh and set the report
 * directly.
 */
#include "app/Core/FerrowindModel.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/Gate.h"
#include "app/tests/TestSupport/SettingsTestCase.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using namespace Ferrowind;
using ContextCore::DevinUsage;
using ContextCore::LocalUsageReport;
using ContextCore::UsageService;
using Testing::FakeDiscovery;
using Testing::Gate;

namespace {

// The reports built below hold a single day, the one before this moment, so which days a range
// covers does not depend on when the tests run.
const ContextCore::Instant pinnedNow = *ContextCore::parseISO8601("2026-12-18T12:00:00Z");

ContextCore::UsageModel modelNamed(std::string name)
{
    ContextCore::UsageModel model;
    model.model = std::move(name);
    // reportWith adds the same 10 to its agent row for each model, so the two places must change
    // together. The slice test also expects exactly 10 for a single model.
    model.totals.outputTokens = 10;
    model.totals.totalTokens = 10;
    return model;
}

// A ready report of one day with the given agents, each with its models.
LocalUsageReport reportWith(std::vector<std::pair<std::string, std::vector<std::string>>> agents,
    std::optional<std::vector<std::string>> detectedAgents = std::nullopt)
{
    LocalUsageReport report;
    report.status = "ready";
    report.provenance.engine = "ccusage";
    report.provenance.timezone = "UTC";
    report.provenance.generatedAt = "2026-12-18T11:00:00Z";
    // Detected agents are separate from the rows: an agent named only here has no usage, yet can
    // still be offered for history, as "grok" is in projectionsFollowTheChoices.
    report.provenance.detectedAgents = std::move(detectedAgents);
    ContextCore::UsageDay day;
    day.period = "2026-12-17";
    for (auto& [agent, models] : agents) {
        ContextCore::UsageAgent row;
        row.agent = agent;
        for (const std::string& model : models) {
            row.models.push_back(modelNamed(model));
            // Keeps the agent's total equal to the sum of its models; two models such as "gpt-5"
            // and "o3" give 20.
            row.totals.outputTokens += 10;
            row.totals.totalTokens += 10;
        }
        day.agents.push_back(std::move(row));
    }
    report.daily.push_back(std::move(day));
    return report;
}

// Builds equal values for equal arguments, which lets tests compare a stored part with a freshly
// built one. Leaving daily out and passing an empty list are different cases: without it the
// history notice says daily history is unavailable, while an empty list counts as daily history
// being present.
DevinUsage readyDevin(std::string model, std::optional<std::vector<ContextCore::DevinUsageDay>> daily = std::nullopt)
{
    DevinUsage devin;
    devin.status = "ready";
    devin.source = "sessions.db";
    ContextCore::DevinUsageWindow window;
    window.window = "30d";
    window.sessions = 1;
    ContextCore::DevinUsageModel devinModel;
    devinModel.model = std::move(model);
    window.models.push_back(devinModel);
    devin.windows.push_back(window);
    devin.daily = std::move(daily);
    return devin;
}

// Loaders that answer from queues the test fills, each answer held at its own gate.
struct ScriptedUsage {
    // One queued result of the log read, either a report or an error sentence, with the gate that
    // its loader waits at before returning it.
    struct Answer {
        std::expected<LocalUsageReport, std::string> read;
        std::shared_ptr<Gate> gate;
    };
    struct DevinAnswer {
        DevinUsage part;
        std::shared_ptr<Gate> gate;
    };
    // The state sits behind shared pointers because the loaders keep their own copies of them.
    // Answers added after the model was built are therefore still seen, and the loaders stay valid
    // when the ScriptedUsage was only a temporary, as in ScriptedUsage().setup().
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<Answer>> reads = std::make_shared<std::vector<Answer>>();
    std::shared_ptr<std::vector<DevinAnswer>> devins = std::make_shared<std::vector<DevinAnswer>>();
    // Loaders that were asked to stop while they waited.
    std::shared_ptr<std::atomic<int>> stopped = std::make_shared<std::atomic<int>>(0);
    // Doubles as the index of the next answer: the first call takes reads[0], the second reads[1].
    // Answers are not removed, so a test can append more between refreshes. Tests also poll it to
    // learn that a loader has really started.
    std::shared_ptr<std::atomic<int>> readCalls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> devinCalls = std::make_shared<std::atomic<int>>(0);

    // Queues the next log answer and returns its gate. Unless held is true the gate is opened
    // before the answer is queued, so the loader passes straight through; with held the test must
    // open the gate itself or stop the work.
    std::shared_ptr<Gate> addRead(std::expected<LocalUsageReport, std::string> read, bool held = false)
    {
        auto gate = std::make_shared<Gate>();
        if (!held)
            gate->open();
        const std::lock_guard lock(*mutex);
        reads->push_back({std::move(read), gate});
        return gate;
    }
    // Works as addRead does, but for the Devin queue, which has its own counter. The two loads of
    // one refresh can therefore start in either order and still get their own answers.
    std::shared_ptr<Gate> addDevin(DevinUsage part, bool held = false)
    {
        auto gate = std::make_shared<Gate>();
        if (!held)
            gate->open();
        const std::lock_guard lock(*mutex);
        devins->push_back({std::move(part), gate});
        return gate;
    }

    // Makes the loaders and the clock that the model is built with. The lambdas capture copies of
    // the shared pointers and not this object.
    UsageSetup setup() const
    {
        UsageSetup made;
        made.loadUsage = [mutex = mutex, reads = reads, calls = readCalls, stopped = stopped](
                             bool, std::stop_token stop) -> std::expected<LocalUsageReport, std::string> {
            Answer answer;
            {
                // The lock covers only picking and copying the answer. Waiting at the gate while
                // holding it would block the other loader and any addRead or addDevin, since they
                // share this mutex. The copy also stays valid when a later push_back moves the
                // vector's contents.
                const std::lock_guard lock(*mutex);
                // Calling more often than answers were queued makes at() throw instead of reading
                // past the end.
                answer = reads->at(static_cast<std::size_t>((*calls)++));
            }
            // Counts only waits that a stop request ended. Both conditions are needed so that a
            // wait that fails without a stop is not mistaken for one.
            if (!answer.gate->wait(stop) && stop.stop_requested())
                ++*stopped;
            // The answer is returned even after a stop, so a stopped load still looks like a
            // successful one to its caller. The quitting test relies on this to show that the
            // model drops such late results.
            return answer.read;
        };
        made.loadDevin = [mutex = mutex, devins = devins, calls = devinCalls, stopped = stopped](std::stop_token stop) {
            DevinAnswer answer;
            {
                const std::lock_guard lock(*mutex);
                answer = devins->at(static_cast<std::size_t>((*calls)++));
            }
            if (!answer.gate->wait(stop) && stop.stop_requested())
                ++*stopped;
            return answer.part;
        };
        made.clock = [] { return pinnedNow; };
        return made;
    }
};

// Fills the allowance argument for tests that never start a check. It fails at once whichever
// service is asked for.
LoadQuotaFunction unusedQuota()
{
    return [](UsageService,
               std::stop_token) -> std::expected<ContextCore::ProviderQuotaReceipt, ContextCore::ProviderQuotaError> {
        return std::unexpected(ContextCore::ProviderQuotaError::requestFailed("Codex"));
    };
}

} // namespace

// Polls while running the event loop, so work that is delivered to the test thread can land; a
// plain blocking wait would hold it up. On a timeout the macro returns from the function that uses
// it, so it belongs directly in a test slot.
#define WAIT_FOR(future) QTRY_VERIFY_WITH_TIMEOUT((future).isFinished(), 10000)

// Qt Test runs each private slot as a test. Each builds its own model, and its own script where it
// needs one, so no queue position or choice carries over to the next.
class UsageModelTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    void aFailedReadWithNoReportStandsInAnUnavailableOneAndStillTakesDevin()
    {
        ScriptedUsage script;
        script.addRead(std::unexpected(std::string("ccusage could not be started.")));
        script.addDevin(readyDevin("swe-1"));
        FerrowindModel model(FakeDiscovery().function(), std::nullopt, {}, script.setup(), unusedQuota());
        UsageModel& usage = model.usage();

        const QFuture<void> read = model.refreshUsage(true);
        // Checked before the event loop has run again: refreshUsage must raise both flags before
        // it returns, even though both gates are already open.
        QVERIFY(usage.isUsageLoading());
        QVERIFY(usage.isDevinLoading());
        QCOMPARE(*model.activeWorkDescription(), QStringLiteral("Local usage history is still being read."));
        WAIT_FOR(read);

        QVERIFY(usage.usageReport());
        // With no earlier report to keep, the failure becomes a report of its own with the error
        // inside. That gives the Devin part, which loaded well, a place to be stored.
        QCOMPARE(usage.usageReport()->status, std::string("unavailable"));
        QCOMPARE(usage.usageReport()->error->message, std::string("ccusage could not be started."));
        QCOMPARE(usage.usageError(), std::optional(QStringLiteral("ccusage could not be started.")));
        QCOMPARE(usage.usageReport()->devin, std::optional(readyDevin("swe-1")));
        QVERIFY(!usage.isUsageLoading());
        QVERIFY(!usage.isDevinLoading());

        // A later failure keeps the report there (with its Devin part) and only changes the sentence.
        script.addRead(std::unexpected(std::string("ccusage did not finish within 45 seconds.")));
        script.addDevin(readyDevin("swe-2"));
        const QFuture<void> again = model.refreshUsage(false);
        WAIT_FOR(again);
        QCOMPARE(usage.usageError(), std::optional(QStringLiteral("ccusage did not finish within 45 seconds.")));
        QCOMPARE(usage.usageReport()->error->message, std::string("ccusage could not be started."));
        QCOMPARE(usage.usageReport()->devin, std::optional(readyDevin("swe-2")));
    }

    void onlyTheNewestOfTwoQuickReadsLandsAndLowersTheFlags()
    {
        ScriptedUsage script;
        // All four answers are held, so the test alone decides the landing order: second logs,
        // second Devin part, then both of the first.
        const auto firstGate = script.addRead(reportWith({{"codex", {"first"}}}), true);
        const auto firstDevinGate = script.addDevin(readyDevin("first-devin"), true);
        const auto secondGate = script.addRead(reportWith({{"codex", {"second"}}}), true);
        const auto secondDevinGate = script.addDevin(readyDevin("second-devin"), true);
        FerrowindModel model(FakeDiscovery().function(), std::nullopt, {}, script.setup(), unusedQuota());
        UsageModel& usage = model.usage();
        QSignalSpy usageFlag(&usage, &UsageModel::isUsageLoadingChanged);
        QSignalSpy devinFlag(&usage, &UsageModel::isDevinLoadingChanged);

        const QFuture<void> first = model.refreshUsage(false);
        // The first refresh must have taken its answers before the second starts. Otherwise the
        // second could pick up index 0 and the answers would be swapped between the two.
        QTRY_COMPARE(script.readCalls->load(), 1);
        QTRY_COMPARE(script.devinCalls->load(), 1);
        const QFuture<void> second = model.refreshUsage(true);
        QTRY_COMPARE(script.readCalls->load(), 2);
        QTRY_COMPARE(script.devinCalls->load(), 2);

        // The second lands while the first is still reading: the flags follow the second alone.
        secondGate->open();
        QTRY_VERIFY(!usage.isUsageLoading());
        QCOMPARE(usage.usageModels(), std::vector<std::string> {"second"});
        QVERIFY(usage.isDevinLoading());
        secondDevinGate->open();
        WAIT_FOR(second);
        QVERIFY(!usage.isDevinLoading());
        QCOMPARE(usage.usageReport()->devin->windows.front().models.front().model, std::string("second-devin"));

        // The first one's answers arrive late and change nothing, flags included.
        const int usageFlagChanges = static_cast<int>(usageFlag.count());
        const int devinFlagChanges = static_cast<int>(devinFlag.count());
        QSignalSpy reports(&usage, &UsageModel::usageReportChanged);
        firstGate->open();
        firstDevinGate->open();
        WAIT_FOR(first);
        QCOMPARE(reports.count(), 0);
        QCOMPARE(usage.usageModels(), std::vector<std::string> {"second"});
        QCOMPARE(usageFlag.count(), usageFlagChanges);
        QCOMPARE(devinFlag.count(), devinFlagChanges);
        // The count is 2 and not 4 because the second refresh finds the flag already up and the
        // first one's late end does not touch it.
        QCOMPARE(usageFlag.count(), 2); // raised once, lowered once
        QVERIFY(!model.activeWorkDescription());
    }

    void theEarlierDevinPartStaysUntilTheNewOneLands()
    {
        ScriptedUsage script;
        script.addRead(reportWith({{"claude", {"opus"}}}));
        script.addDevin(readyDevin("old"));
        FerrowindModel model(FakeDiscovery().function(), std::nullopt, {}, script.setup(), unusedQuota());
        UsageModel& usage = model.usage();
        const QFuture<void> first = model.refreshUsage(true);
        WAIT_FOR(first);

        script.addRead(reportWith({{"claude", {"sonnet"}}}));
        const auto devinGate = script.addDevin(readyDevin("new"), true);
        // Models are listed for the chosen service, which starts as codex, so the claude rows
        // would not show without this.
        usage.setUsageService(UsageService::claude);
        const QFuture<void> second = model.refreshUsage(true);
        QTRY_VERIFY(!usage.isUsageLoading());
        QCOMPARE(usage.usageModels(), std::vector<std::string> {"sonnet"});
        // The new log report came without a Devin part, so "old" can only be here because the
        // model carried it over from the previous report.
        QCOMPARE(usage.usageReport()->devin, std::optional(readyDevin("old")));
        QVERIFY(usage.isDevinLoading());
        devinGate->open();
        WAIT_FOR(second);
        QCOMPARE(usage.usageReport()->devin, std::optional(readyDevin("new")));
        QVERIFY(!usage.isDevinLoading());
    }

    void aChosenModelSurvivesOnlyWhileTheReportListsIt()
    {
        ScriptedUsage script;
        script.addRead(reportWith({{"codex", {"gpt-5", "o3"}}}));
        script.addDevin(readyDevin("swe-1"));
        FerrowindModel model(FakeDiscovery().function(), std::nullopt, {}, script.setup(), unusedQuota());
        UsageModel& usage = model.usage();
        // A model may be chosen before there is any report; it is checked against the list only
        // when a report lands.
        usage.setUsageModel(QStringLiteral("gpt-5"));
        const QFuture<void> first = model.refreshUsage(true);
        WAIT_FOR(first);
        QCOMPARE(usage.usageModel(), std::optional(QStringLiteral("gpt-5")));

        script.addRead(reportWith({{"codex", {"o3"}}}));
        script.addDevin(readyDevin("swe-1"));
        const QFuture<void> second = model.refreshUsage(true);
        WAIT_FOR(second);
        QCOMPARE(usage.usageModel(), std::nullopt);

        // A Devin model lives in the Devin part that the stored report carries over, so it survives.
        usage.setUsageService(UsageService::devin);
        // Must follow setUsageService, which clears the chosen model.
        usage.setUsageModel(QStringLiteral("swe-1"));
        script.addRead(reportWith({{"codex", {"o3"}}}));
        script.addDevin(readyDevin("swe-1"));
        const QFuture<void> third = model.refreshUsage(true);
        WAIT_FOR(third);
        QCOMPARE(usage.usageModel(), std::optional(QStringLiteral("swe-1")));
    }

    void quittingStopsRunningReadsAndChecksAtOnce()
    {
        ScriptedUsage script;
        script.addRead(reportWith({{"codex", {"gpt-5"}}}), true);
        script.addDevin(readyDevin("swe-1"), true);
        auto checkStopped = std::make_shared<std::atomic<bool>>(false);
        auto checkGate = std::make_shared<Gate>();
        FerrowindModel model(FakeDiscovery().function(), std::nullopt, {}, script.setup(),
            [checkGate, checkStopped](UsageService, std::stop_token stop)
                -> std::expected<ContextCore::ProviderQuotaReceipt, ContextCore::ProviderQuotaError> {
                if (!checkGate->wait(stop) && stop.stop_requested())
                    *checkStopped = true;
                return std::unexpected(ContextCore::ProviderQuotaError::requestFailed("Codex"));
            });
        const QFuture<void> read = model.refreshUsage(true);
        const QFuture<void> check = model.allowance().refreshQuotas({UsageService::codex});
        // One log read and one Devin load make 2. Waiting for them, and for the check's arrival at
        // its gate, makes sure that the stop reaches work that is already running.
        QTRY_COMPARE(script.readCalls->load() + script.devinCalls->load(), 2);
        QTRY_COMPARE(checkGate->arrivals(), 1);

        // The gates stay shut: only the stop can end the waits, well before their minute.
        model.stopWork();
        QTRY_COMPARE_WITH_TIMEOUT(script.stopped->load(), 2, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(checkStopped->load(), 5000);
        QTRY_VERIFY(read.isFinished() && check.isFinished());
        // The stopped loaders still returned a ready report and a failed check. Neither may be
        // stored, so quitting leaves no report and no error behind.
        QVERIFY(!model.usage().usageReport());
        QVERIFY(model.allowance().quotaErrors().empty());
    }

    void choosingAServiceOrRangeClearsTheModelAndTheSingleAllowanceError()
    {
        FerrowindModel model(FakeDiscovery().function(), std::nullopt, {}, ScriptedUsage().setup(), unusedQuota());
        UsageModel& usage = model.usage();
        usage.setUsageModel(QStringLiteral("gpt-5"));
        model.allowance().setQuotaError(QStringLiteral("Codex allowance check failed."));
        QSignalSpy service(&usage, &UsageModel::usageServiceChanged);
        usage.setUsageService(UsageService::codex); // the current one, still clears
        QCOMPARE(service.count(), 0);
        QCOMPARE(usage.usageModel(), std::nullopt);
        QCOMPARE(model.allowance().quotaError(), std::nullopt);

        usage.setUsageModel(QStringLiteral("gpt-5"));
        // Month comes first so that the later switch to week is a real change of range; the
        // silence there is then due to no model being chosen.
        usage.setUsageRange(ContextCore::UsageRange::month);
        QCOMPARE(usage.usageModel(), std::nullopt);

        QSignalSpy cleared(&usage, &UsageModel::usageModelChanged);
        usage.setUsageRange(ContextCore::UsageRange::week); // nothing chosen: nothing to tell
        QCOMPARE(cleared.count(), 0);
    }

    void projectionsWithoutAReport()
    {
        FerrowindModel model(FakeDiscovery().function(), std::nullopt, {}, ScriptedUsage().setup(), unusedQuota());
        const UsageModel& usage = model.usage();
        QVERIFY(usage.usageModels().empty());
        QVERIFY(!usage.usageSlice());
        QVERIFY(!usage.usageDashboard());
        QVERIFY(!usage.usageHistory());
        // Devin is offered even with no report at all, while other agents need rows or detection.
        QCOMPARE(usage.availableHistoryAgents(), std::vector<std::string> {"devin"});
        QCOMPARE(
            usage.historySourceNotice(), QStringLiteral("Devin history unavailable. No verified index was returned."));
    }

    void projectionsFollowTheChoices()
    {
        FerrowindModel model(FakeDiscovery().function(), std::nullopt, {}, ScriptedUsage().setup(), unusedQuota());
        UsageModel& usage = model.usage();
        usage.setUsageReport(reportWith({{"codex", {"gpt-5"}}, {"claude", {"opus"}}}, {{"claude", "grok"}}));
        // The list joins three sources, sorted and without repeats: codex has rows only, claude
        // has rows and was detected, grok was only detected, and devin is added regardless.
        QCOMPARE(usage.availableHistoryAgents(), (std::vector<std::string> {"claude", "codex", "devin", "grok"}));
        QCOMPARE(usage.usageModels(), std::vector<std::string> {"gpt-5"});
        QVERIFY(usage.usageSlice());
        QCOMPARE(usage.usageSlice()->generatedTokens, std::uint64_t {10});
        QVERIFY(usage.usageDashboard());
        QVERIFY(usage.usageHistory());
        usage.setUsageService(UsageService::claude);
        QCOMPARE(usage.usageModels(), std::vector<std::string> {"opus"});
        usage.setUsageRange(ContextCore::UsageRange::all);
        QCOMPARE(usage.usageModels(), std::vector<std::string> {"opus"});
    }

    void historySourceNoticeSentences()
    {
        FerrowindModel model(FakeDiscovery().function(), std::nullopt, {}, ScriptedUsage().setup(), unusedQuota());
        UsageModel& usage = model.usage();
        DevinUsage unreadable = DevinUsage::unavailable("Devin's local session index could not be read.");
        // Unavailable, but with no reason given. The expected sentence then ends in a space, where
        // the reason would have followed.
        DevinUsage silent;
        silent.status = "unavailable";

        struct Case {
            const char* name;
            std::optional<DevinUsage> devin;
            // An empty set means that every agent is chosen, so Devin is included; {"codex"}
            // leaves Devin out and the notice is empty.
            std::set<std::string> agents;
            ContextCore::UsageHistoryGrouping grouping;
            ContextCore::UsageChartMetric metric;
            QString expected;
        };
        using ContextCore::UsageChartMetric;
        using ContextCore::UsageHistoryGrouping;
        // Several cases meet more than one condition, which pins the order: project grouping goes
        // before cost, and cost goes before missing daily rows. Both of those cases use a Devin
        // part without daily rows, yet expect the more specific sentence.
        const std::vector<Case> cases {
            {"only codex", readyDevin("m"), {"codex"}, UsageHistoryGrouping::model, UsageChartMetric::generated, {}},
            {"unreadable index", unreadable, {}, UsageHistoryGrouping::model, UsageChartMetric::generated,
                QStringLiteral("Devin history unavailable. Devin's local session index could not be read.")},
            {"no limitations", silent, {}, UsageHistoryGrouping::model, UsageChartMetric::generated,
                QStringLiteral("Devin history unavailable. ")},
            {"no Devin part", std::nullopt, {"devin"}, UsageHistoryGrouping::model, UsageChartMetric::generated,
                QStringLiteral("Devin history unavailable. No verified index was returned.")},
            {"daily rows", readyDevin("m", std::vector<ContextCore::DevinUsageDay> {}), {}, UsageHistoryGrouping::model,
                UsageChartMetric::generated,
                QStringLiteral("Includes Devin’s deduplicated local session index alongside agent logs.")},
            {"no daily rows", readyDevin("m"), {}, UsageHistoryGrouping::provider, UsageChartMetric::cacheRead,
                QStringLiteral(
                    "Devin daily history unavailable; indexed window totals cannot be allocated to chart dates.")},
            {"project grouping wins", readyDevin("m"), {}, UsageHistoryGrouping::project,
                UsageChartMetric::estimatedCost,
                QStringLiteral(
                    "Devin project attribution unavailable; Devin is excluded from this session-project view.")},
            {"cost", readyDevin("m"), {}, UsageHistoryGrouping::model, UsageChartMetric::estimatedCost,
                QStringLiteral("Devin cost unavailable; estimated costs exclude Devin.")},
        };
        // Each round sets the report and all three choices again, so no case depends on the one
        // before it.
        for (const Case& c : cases) {
            LocalUsageReport report = reportWith({{"codex", {"gpt-5"}}});
            report.devin = c.devin;
            usage.setUsageReport(report);
            usage.setUsageHistoryAgents(c.agents);
            usage.setUsageHistoryGrouping(c.grouping);
            usage.setUsageMetric(c.metric);
            QVERIFY2(usage.historySourceNotice() == c.expected, c.name);
        }

        // A failed log read and a Devin part still loading, every agent chosen.
        usage.setUsageHistoryAgents({});
        usage.setUsageError(QStringLiteral("ccusage could not be started."));
        // Grouping and metric are still those of the last case, model and estimated cost, so this
        // also shows that loading takes the place of the cost sentence. The log error and the
        // Devin sentence are joined by a dot.
        usage.setIsDevinLoading(true);
        QCOMPARE(usage.historySourceNotice(),
            QStringLiteral("Agent logs: ccusage could not be started. · Reading Devin history…"));
    }
};

// Supplies main() and the application object whose event loop the waits run. The class is declared
// in a source file, so its generated moc code has to be included after it.
QTEST_MAIN(UsageModelTests)
#include "UsageModelTests.moc"

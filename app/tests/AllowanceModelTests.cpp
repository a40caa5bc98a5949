/*
 * Runs a FerrowindModel's allowance checks against scripted provider answers and compares the
 * receipts, errors and loading state that result. ScriptedQuota hands the model a function that
 * shares its answer table, its log of asked services and its gate with the test, so a test can
 * change answers between checks or hold a check halfway. A check is started through AllowanceModel
 * and its future awaited with the event loop running, and only then are results compared. A test
 * that wants to see a running check must call hold() before starting it and release() before
 * waiting for it.
 */
#include "app/Core/FerrowindModel.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/Gate.h"
#include "app/tests/TestSupport/SettingsTestCase.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

using namespace Ferrowind;
using ContextCore::ProviderQuotaError;
using ContextCore::ProviderQuotaReceipt;
using ContextCore::ProviderQuotaStatus;
using ContextCore::UsageService;
using Testing::FakeDiscovery;
using Testing::Gate;

namespace {

// The result of parsing is dereferenced unchecked, so the literal must stay valid ISO 8601.
// quietUsage() returns this same instant as the clock, which lets tests compare recorded times
// exactly.
const ContextCore::Instant pinnedNow = *ContextCore::parseISO8601("2026-12-18T12:00:00Z");

// Builds a receipt with one provider and one window. Equal arguments give equal receipts, so tests
// compare a stored receipt with a fresh call instead of keeping the original.
ProviderQuotaReceipt receiptFor(std::string provider, double remaining = 50)
{
    ProviderQuotaStatus status;
    status.provider = std::move(provider);
    status.status = "ready";
    status.source = "test";
    status.checkedAt = "2026-12-18T12:00:00Z";
    ContextCore::ProviderQuotaWindow window;
    window.id = "weekly";
    window.label = "weekly";
    window.remainingPercent = remaining;
    status.windows.push_back(window);
    ProviderQuotaReceipt receipt;
    receipt.generatedAt = status.checkedAt;
    receipt.providers.push_back(status);
    return receipt;
}

using Outcome = std::expected<ProviderQuotaReceipt, ProviderQuotaError>;

// A quota function that answers each service from a table the test changes, records what was
// asked, and waits at a gate before answering.
struct ScriptedQuota {
    // The state sits behind shared pointers because the function made by function() is copied into
    // the model while the test keeps changing the same data. This mutex guards the answers, the
    // log and the gate slot.
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::map<UsageService, Outcome>> answers = std::make_shared<std::map<UsageService, Outcome>>();
    std::shared_ptr<std::vector<UsageService>> asked = std::make_shared<std::vector<UsageService>>();
    // The gate checks wait at; open unless the test holds the answers.
    std::shared_ptr<std::shared_ptr<Gate>> gateSlot = [] {
        // The gate has two levels of pointer: the outer one is shared with the quota function so
        // that hold() can swap the gate, and the inner one keeps a gate alive for a call that
        // already waits at it.
        auto open = std::make_shared<Gate>();
        open->open();
        return std::make_shared<std::shared_ptr<Gate>>(open);
    }();

    void answer(UsageService service, Outcome outcome)
    {
        const std::lock_guard lock(*mutex);
        (*answers)[service] = std::move(outcome);
    }
    // Returns a copy made under the lock, so a test can inspect the log while a check may still be
    // adding to it.
    std::vector<UsageService> askedSoFar() const
    {
        const std::lock_guard lock(*mutex);
        return *asked;
    }
    // Puts a new, closed gate in the slot. A call that has already taken its gate is unaffected,
    // so hold before starting the check.
    void hold()
    {
        const std::lock_guard lock(*mutex);
        *gateSlot = std::make_shared<Gate>();
    }
    // Opens the gate now in the slot and leaves it there, so calls made after the release pick up
    // the opened gate too.
    void release()
    {
        const std::lock_guard lock(*mutex);
        (*gateSlot)->open();
    }

    LoadQuotaFunction function() const
    {
        // Captures the shared pointers rather than this, so the function still works after its
        // ScriptedQuota is gone, as with the temporary in
        // quotaStatusFallsBackToTheSingleReceipt().
        return [mutex = mutex, answers = answers, asked = asked, gateSlot = gateSlot](
                   UsageService service, std::stop_token stop) -> Outcome {
            std::shared_ptr<Gate> gate;
            {
                // The service is logged before the wait, so a test can see that a held call has
                // arrived. The lock must end with this block: release() takes the same mutex, and
                // waiting while holding it would deadlock.
                const std::lock_guard lock(*mutex);
                asked->push_back(service);
                gate = *gateSlot;
            }
            gate->wait(stop);
            // The answer is looked up only after the gate opens, so one scripted during a hold
            // still counts. A service without an entry gets an error, not an empty receipt.
            const std::lock_guard lock(*mutex);
            const auto found = answers->find(service);
            if (found == answers->end())
                return std::unexpected(ProviderQuotaError::requestFailed("Codex"));
            return found->second;
        };
    }
};

// Keeps usage reading out of these tests: both loaders return at once without data, and the clock
// stands still at pinnedNow.
UsageSetup quietUsage()
{
    UsageSetup setup;
    setup.loadUsage = [](bool, std::stop_token) -> std::expected<ContextCore::LocalUsageReport, std::string> {
        return std::unexpected(std::string("not read in these tests"));
    };
    setup.loadDevin = [](std::stop_token) { return ContextCore::DevinUsage::unavailable("not read"); };
    setup.clock = [] { return pinnedNow; };
    return setup;
}

} // namespace

// Processes events while it waits, for up to ten seconds. On a timeout the macro returns from the
// enclosing function, so use it directly in a test function and not in a helper that yields a
// value.
#define WAIT_FOR(future) QTRY_VERIFY_WITH_TIMEOUT((future).isFinished(), 10000)

class AllowanceModelTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    void servicesWithoutAProviderKeyAreSkipped()
    {
        ScriptedQuota quota;
        FerrowindModel model(FakeDiscovery().function(), std::nullopt, {}, quietUsage(), quota.function());
        AllowanceModel& allowance = model.allowance();
        QSignalSpy loading(&allowance, &AllowanceModel::isQuotaLoadingChanged);
        QSignalSpy receipts(&allowance, &AllowanceModel::quotaReceiptsChanged);
        const QFuture<void> check = allowance.refreshQuotas({UsageService::devin, UsageService::cursor});
        WAIT_FOR(check);
        // The two changes are loading going on and off again: the check runs its full course even
        // though neither service is asked.
        QCOMPARE(loading.count(), 2);
        QVERIFY(!allowance.isQuotaLoading());
        QVERIFY(quota.askedSoFar().empty());
        QCOMPARE(receipts.count(), 0);
        QVERIFY(allowance.quotaErrors().empty());
    }

    void eachProviderKeepsItsReceiptBesideALaterFailure()
    {
        ScriptedQuota quota;
        quota.answer(UsageService::codex, receiptFor("codex"));
        quota.answer(UsageService::claude, std::unexpected(ProviderQuotaError::missingCLI("Claude")));
        FerrowindModel model(FakeDiscovery().function(), std::nullopt, {}, quietUsage(), quota.function());
        AllowanceModel& allowance = model.allowance();

        const QFuture<void> first
            = allowance.refreshQuotas({UsageService::codex, UsageService::devin, UsageService::claude});
        WAIT_FOR(first);
        // devin is left out without disturbing the order of the others, and claude's failure does
        // not cost codex its receipt.
        QCOMPARE(quota.askedSoFar(), (std::vector {UsageService::codex, UsageService::claude}));
        QCOMPARE(allowance.quotaReceipts().size(), std::size_t {1});
        QCOMPARE(allowance.quotaReceipts().at("codex"), receiptFor("codex"));
        QCOMPARE(allowance.quotaErrors().at("claude"),
            QString::fromStdString(ContextCore::errorDescription(ProviderQuotaError::missingCLI("Claude"))));

        // Codex now fails: the receipt stays and the error joins it. Claude now answers: its error goes.
        quota.answer(UsageService::codex, std::unexpected(ProviderQuotaError::authenticationRequired("Codex")));
        quota.answer(UsageService::claude, receiptFor("claude"));
        const QFuture<void> second = allowance.refreshQuotas({UsageService::codex, UsageService::claude});
        WAIT_FOR(second);
        QCOMPARE(allowance.quotaReceipts().at("codex"), receiptFor("codex"));
        QVERIFY(allowance.quotaErrors().contains("codex"));
        QCOMPARE(allowance.quotaReceipts().at("claude"), receiptFor("claude"));
        QVERIFY(!allowance.quotaErrors().contains("claude"));
    }

    void aCheckWhileOneRunsAsksNothing()
    {
        ScriptedQuota quota;
        quota.hold();
        quota.answer(UsageService::grok, receiptFor("grok"));
        FerrowindModel model(FakeDiscovery().function(), std::nullopt, {}, quietUsage(), quota.function());
        AllowanceModel& allowance = model.allowance();
        const QFuture<void> running = allowance.refreshQuotas({UsageService::grok});
        // Loading is already on when refreshQuotas() returns, before any event is processed.
        QVERIFY(allowance.isQuotaLoading());
        QCOMPARE(*model.activeWorkDescription(), QStringLiteral("A provider allowance check is still running."));
        // Waits until the grok call is logged and stands at the gate, so the second request surely
        // meets a check in progress.
        QTRY_COMPARE(quota.askedSoFar().size(), std::size_t {1});
        const QFuture<void> refused = allowance.refreshQuotas({UsageService::codex});
        // The refused request gets a future that is already finished. It is not queued either: the
        // log below still holds only grok after the first check ends.
        QVERIFY(refused.isFinished());
        quota.release();
        WAIT_FOR(running);
        QCOMPARE(quota.askedSoFar(), std::vector {UsageService::grok});
        QVERIFY(!allowance.isQuotaLoading());
    }

    void automaticChecksWaitForTheOptInTheViewAndTheInterval()
    {
        ScriptedQuota quota;
        FerrowindModel model(FakeDiscovery().function(), false, {}, quietUsage(), quota.function());
        AllowanceModel& allowance = model.allowance();
        using std::chrono::seconds;

        // Off, hidden or inactive: nothing.
        QVERIFY(allowance.autoRefreshQuotasIfNeeded(pinnedNow, true, true).isFinished());
        model.navigation().setAutoCheckAllowance(true);
        QVERIFY(allowance.autoRefreshQuotasIfNeeded(pinnedNow, false, true).isFinished());
        QVERIFY(allowance.autoRefreshQuotasIfNeeded(pinnedNow, true, false).isFinished());
        // None of the three refused calls recorded an attempt, so they cannot delay a later check.
        QVERIFY(!allowance.lastAllowanceCheckAttempt());

        // 899 seconds after the last attempt is still too early, and the refusal leaves the
        // recorded time as it was.
        allowance.setLastAllowanceCheckAttempt(pinnedNow - seconds(899));
        QVERIFY(allowance.autoRefreshQuotasIfNeeded(pinnedNow, true, true).isFinished());
        QVERIFY(!allowance.isQuotaLoading());
        QCOMPARE(*allowance.lastAllowanceCheckAttempt(), pinnedNow - seconds(899));

        quota.hold();
        quota.answer(UsageService::codex, receiptFor("codex"));
        quota.answer(UsageService::claude, receiptFor("claude"));
        quota.answer(UsageService::grok, receiptFor("grok"));
        allowance.setLastAllowanceCheckAttempt(pinnedNow - seconds(900));
        // The time passed in is five seconds ahead of the pinned clock, 905 seconds after the last
        // attempt. The difference shows which of the two gets recorded.
        const QFuture<void> check = allowance.autoRefreshQuotasIfNeeded(pinnedNow + seconds(5), true, true);
        // The attempt is the clock's time, recorded before anything answered.
        QCOMPARE(*allowance.lastAllowanceCheckAttempt(), pinnedNow);
        QVERIFY(allowance.isQuotaLoading());
        QVERIFY(allowance.quotaReceipts().empty());
        quota.release();
        WAIT_FOR(check);
        QCOMPARE(quota.askedSoFar(), (std::vector {UsageService::codex, UsageService::claude, UsageService::grok}));
        QCOMPARE(allowance.quotaReceipts().size(), std::size_t {3});

        // An attempt that lies ahead (the clock went back) allows a check.
        allowance.setLastAllowanceCheckAttempt(pinnedNow + seconds(3600));
        // Here the elapsed time is minus 3600 seconds. The same three services are asked again,
        // which takes the log from three entries to six.
        const QFuture<void> again = allowance.autoRefreshQuotasIfNeeded(pinnedNow, true, true);
        WAIT_FOR(again);
        QCOMPARE(quota.askedSoFar().size(), std::size_t {6});
    }

    void quotaStatusFallsBackToTheSingleReceipt()
    {
        FerrowindModel model(FakeDiscovery().function(), std::nullopt, {}, quietUsage(), ScriptedQuota().function());
        AllowanceModel& allowance = model.allowance();
        ScriptedQuota quota;
        quota.answer(UsageService::codex, receiptFor("claude")); // a codex receipt that names only claude
        FerrowindModel other(FakeDiscovery().function(), std::nullopt, {}, quietUsage(), quota.function());
        const QFuture<void> check = other.allowance().refreshQuotas({UsageService::codex});
        WAIT_FOR(check);
        // The check stored a receipt under codex, but the lookup goes by the providers named
        // inside it, so codex has no status yet.
        QVERIFY(!other.allowance().quotaStatus("codex"));
        // The separately set receipt does name codex, so its 12 percent is found. grok is in
        // neither place and stays without a status.
        other.allowance().setQuotaReceipt(receiptFor("codex", 12));
        QCOMPARE(other.allowance().quotaStatus("codex")->windows.front().remainingPercent, 12.0);
        QVERIFY(!other.allowance().quotaStatus("grok"));

        QVERIFY(!allowance.quotaStatus("codex"));
    }
};

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(AllowanceModelTests)
#include "AllowanceModelTests.moc"

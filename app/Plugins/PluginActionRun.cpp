/*
 * Runs an approved plan in two background jobs: the first applies it, the second rescans and
 * records whether the change is visible. The second starts from the first one's report on the main
 * thread, so the rescan cannot begin before the command has returned. The plan, entry and callback
 * are moved from job to job, and no step reads them from the caller.
 */
#include "app/Plugins/PluginActionRun.h"

#include "ContextCore/Plugins/PluginInventory.h"
#include "app/Core/ContextUpdateActivity.h"
#include "app/Plugins/PluginActionVerdict.h"
#include "app/Shell/ShellText.h"

namespace Ferrowind {

using ContextCore::PluginActionError;
using ContextCore::PluginActionReceipt;

namespace {

using Applied = std::expected<PluginActionReceipt, PluginActionError>;

// Blocking work for a worker thread. The receipt's status says how the command ended, and the
// rescan decides separately whether the change can be seen; the result text joins the two.
PluginActionOutcome verify(ContextCore::PluginActionManager& manager, const ContextCore::PluginActionPlan& plan,
    const ContextCore::PluginInventoryEntry& entry, const std::string& registrationID,
    const std::filesystem::path& home, const PluginActionReceipt& receipt, std::stop_token stop)
{
    const auto rescan = ContextCore::PluginInventory::scan(home, std::filesystem::path(plan.workingDirectory), {},
        ContextCore::PluginInventory::defaultMaximumEntries, ContextCore::PluginInventory::defaultTimeoutSeconds, stop);
    // Without a rescan there is no evidence either way, so this returns before a verdict is
    // recorded.
    if (!rescan)
        return {.failure = fromUtf8(errorDescription(rescan.error()))};
    const bool verified = PluginActionVerdict::verified(*rescan, entry, plan, registrationID, home);
    PluginActionOutcome outcome {.result = PluginActionVerdict::resultText(receipt.status, verified)};
    if (auto recorded = manager.recordVerification(receipt.id, verified); !recorded)
        outcome.failure = fromUtf8(errorDescription(recorded.error()));
    return outcome;
}

} // namespace

void runPluginAction(BackgroundJobs& jobs, std::shared_ptr<ContextCore::PluginActionManager> manager,
    ContextCore::PluginActionPlan plan, ContextCore::PluginInventoryEntry entry, std::string registrationID,
    std::filesystem::path home, std::function<void(PluginActionOutcome)> done)
{
    // Lowered on the main thread as soon as apply returns, whatever became of the sheet.
    auto operation = std::make_shared<std::optional<ContextUpdateActivity::Operation>>();
    // Raised before the job is queued, so the time spent waiting for a worker counts too.
    operation->emplace();
    // Copied because the plan itself moves into the report handler, while the worker needs just
    // its id.
    const auto id = plan.id;
    // The verification starts from the apply's result, when `jobs` may be gone: it goes to the jobs
    // the apply belongs to, which are there while their job reports.
    BackgroundJobs* keeper = jobs.outermost();
    jobs.runDetached<Applied>({
        .work = [manager, id](std::stop_token) { return manager->apply(id); },
        .apply =
            [keeper, manager, plan = std::move(plan), entry = std::move(entry),
                registrationID = std::move(registrationID), home = std::move(home), done = std::move(done),
                operation](Applied& applied) mutable {
                // Comes before the branch, so a failed apply lowers the counter as well, and the
                // rescan below runs with it already lowered.
                operation->reset();
                // A failed apply leaves no receipt to verify: the attempt ends here with a failure
                // and no result.
                if (!applied) {
                    done({.failure = fromUtf8(errorDescription(applied.error()))});
                    return;
                }
                keeper->run<PluginActionOutcome>({
                    .work =
                        [manager, plan = std::move(plan), entry = std::move(entry),
                            registrationID = std::move(registrationID), home = std::move(home),
                            receipt = std::move(*applied)](std::stop_token stop) {
                            return verify(*manager, plan, entry, registrationID, home, receipt, stop);
                        },
                    .apply = [done = std::move(done)](PluginActionOutcome& outcome) { done(std::move(outcome)); },
                });
            },
    });
}

} // namespace Ferrowind

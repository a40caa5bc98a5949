#include "app/Plugins/PluginActionRun.h"

#include "ContextCore/Plugins/PluginInventory.h"
#include "app/Core/ContextUpdateActivity.h"
#include "app/Core/DeliverLater.h"
#include "app/Plugins/PluginActionVerdict.h"
#include "app/Shell/ShellText.h"

#include <QCoreApplication>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace Ferrowind {

using ContextCore::PluginActionError;
using ContextCore::PluginActionReceipt;

namespace {

using Applied = std::expected<PluginActionReceipt, PluginActionError>;

PluginActionOutcome verify(ContextCore::PluginActionManager& manager, const ContextCore::PluginActionPlan& plan,
    const ContextCore::PluginInventoryEntry& entry, const std::string& registrationID,
    const std::filesystem::path& home, const PluginActionReceipt& receipt)
{
    const auto rescan = ContextCore::PluginInventory::scan(home, std::filesystem::path(plan.workingDirectory), {},
        ContextCore::PluginInventory::defaultMaximumEntries, ContextCore::PluginInventory::defaultTimeoutSeconds);
    if (!rescan)
        return {.failure = fromUtf8(errorDescription(rescan.error()))};
    const bool verified = PluginActionVerdict::verified(*rescan, entry, plan, registrationID, home);
    PluginActionOutcome outcome {.result = PluginActionVerdict::resultText(receipt.status, verified)};
    if (auto recorded = manager.recordVerification(receipt.id, verified); !recorded)
        outcome.failure = fromUtf8(errorDescription(recorded.error()));
    return outcome;
}

} // namespace

void runPluginAction(std::shared_ptr<ContextCore::PluginActionManager> manager, ContextCore::PluginActionPlan plan,
    ContextCore::PluginInventoryEntry entry, std::string registrationID, std::filesystem::path home,
    std::function<void(PluginActionOutcome)> done)
{
    // Lowered on the main thread as soon as apply returns, whatever became of the sheet.
    auto operation = std::make_shared<std::optional<ContextUpdateActivity::Operation>>();
    operation->emplace();
    const auto id = plan.id;
    deliverLater(QtConcurrent::run([manager, id] { return manager->apply(id); }), QCoreApplication::instance(),
        [manager, plan = std::move(plan), entry = std::move(entry), registrationID = std::move(registrationID),
            home = std::move(home), done = std::move(done), operation](Applied applied) mutable {
            operation->reset();
            if (!applied) {
                done({.failure = fromUtf8(errorDescription(applied.error()))});
                return;
            }
            deliverLater(QtConcurrent::run([manager, plan = std::move(plan), entry = std::move(entry),
                                               registrationID = std::move(registrationID), home = std::move(home),
                                               receipt = std::move(*applied)] {
                return verify(*manager, plan, entry, registrationID, home, receipt);
            }),
                QCoreApplication::instance(),
                [done = std::move(done)](PluginActionOutcome outcome) { done(std::move(outcome)); });
        });
}

} // namespace Ferrowind

/*
 * Reads the change history and restores single changes through the shared manager, off the main
 * thread. A load is one job that replaces the receipts or sets the error. A restore is a chain:
 * raise busy, run the restore, then read the history again if the change was undone, and lower
 * busy at the end. The restore steps are detached and may finish after this object is gone, so
 * they reach it through a guarded pointer and carry their own copies of the manager and the
 * callback.
 */
#include "app/Cleanup/SkillCleanupHistoryState.h"

#include "app/Core/ContextUpdateActivity.h"
#include "app/Shell/ShellText.h"

#include <QPointer>

namespace Ferrowind {

using ContextCore::SkillChangeHistory;
using ContextCore::SkillChangeReceipt;
using ContextCore::SkillLibraryManager;

SkillCleanupHistoryState::SkillCleanupHistoryState(BackgroundJobs& jobs, std::shared_ptr<SkillLibraryManager> manager,
    std::function<void()> completed, QObject* parent)
    : QObject(parent)
    , manager_(std::move(manager))
    , completed_(std::move(completed))
    , jobs_(BackgroundJobs::inside(jobs))
{
}

void SkillCleanupHistoryState::setError(const QString& text)
{
    error_ = text;
}

// The work captures the shared manager and not this object, so the worker thread never reads its
// members. The busy flag is left alone, so a load does not block a restore.
void SkillCleanupHistoryState::load()
{
    using Loaded = SkillLibraryManager::Result<SkillChangeHistory>;
    jobs_.run<Loaded>({
        .work = [manager = manager_](std::stop_token) { return manager->history(); },
        .apply =
            [this](Loaded& loaded) {
                if (loaded)
                    receipts_ = std::move(loaded->receipts);
                else
                    setError(fromUtf8(errorDescription(loaded.error())));
                emit changed();
            },
    });
}

bool SkillCleanupHistoryState::restore(const SkillChangeReceipt& receipt)
{
    if (busy_)
        return false;
    busy_ = true;
    // Listeners run here, before the receipt's id is read further down. The caller's receipt must
    // therefore survive whatever they do; the history sheet manages this by deleting its old
    // buttons later.
    emit changed();
    // Lowered on the main thread as soon as the restore returns, whatever became of the sheet.
    auto operation = std::make_shared<std::optional<ContextUpdateActivity::Operation>>();
    // The operation begins before the job is handed over, so it is already held when the worker
    // starts.
    operation->emplace();
    using Restored = SkillLibraryManager::Result<void>;
    using Loaded = SkillLibraryManager::Result<SkillChangeHistory>;
    const QPointer<SkillCleanupHistoryState> guard(this);
    // Both steps report even when the sheet has gone meanwhile.
    jobs_.runDetached<Restored>({
        .work = [manager = manager_, id = receipt.id](std::stop_token) { return manager->restore(id); },
        .apply =
            [guard, operation, manager = manager_, completed = completed_](Restored& restored) {
                // Released before anything else, so neither completed() nor the second history
                // read runs with the operation still held.
                operation->reset();
                // Undone but not confirmed or recorded is undone all the same: reload and rescan.
                const bool undone = restored || restored.error().changeInPlace;
                // With the object gone there is no list to reload, so an undone change goes
                // straight to completed().
                if (!guard) {
                    if (undone && completed)
                        completed();
                    return;
                }
                // The message is set even when the change was undone with an error; the reload
                // below then runs as well.
                if (!restored)
                    guard->setError(fromUtf8(errorDescription(restored.error())));
                if (!undone) {
                    guard->busy_ = false;
                    emit guard->changed();
                    return;
                }
                guard->jobs_.runDetached<Loaded>({
                    .work = [manager](std::stop_token) { return manager->history(); },
                    .apply =
                        [guard, completed](Loaded& loaded) {
                            if (!guard) {
                                if (completed)
                                    completed();
                                return;
                            }
                            if (!loaded) {
                                guard->setError(fromUtf8(errorDescription(loaded.error())));
                            } else {
                                guard->receipts_ = std::move(loaded->receipts);
                                if (completed)
                                    completed();
                            }
                            // Checked a second time because completed() is outside code and may
                            // have destroyed this object.
                            if (guard) {
                                guard->busy_ = false;
                                emit guard->changed();
                            }
                        },
                });
            },
    });
    return true;
}

// Restored is tested first because it outranks completed: a receipt with both flags set reads
// "Restored", not "Applied".
QString SkillCleanupHistoryState::status(const SkillChangeReceipt& receipt)
{
    if (receipt.restored)
        return QStringLiteral("Restored");
    if (receipt.completed)
        return QStringLiteral("Applied");
    return QStringLiteral("Incomplete · inspect recovery location");
}

// True for exactly the receipts that status() calls "Applied".
bool SkillCleanupHistoryState::restorable(const SkillChangeReceipt& receipt)
{
    return receipt.completed && !receipt.restored;
}

} // namespace Ferrowind

#include "moc_SkillCleanupHistoryState.cpp"

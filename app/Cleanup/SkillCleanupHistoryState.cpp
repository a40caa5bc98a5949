#include "app/Cleanup/SkillCleanupHistoryState.h"

#include "app/Core/ContextUpdateActivity.h"
#include "app/Core/DeliverLater.h"
#include "app/Shell/ShellText.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace Ferrowind {

using ContextCore::SkillChangeHistory;
using ContextCore::SkillChangeReceipt;
using ContextCore::SkillLibraryManager;

SkillCleanupHistoryState::SkillCleanupHistoryState(
    std::shared_ptr<SkillLibraryManager> manager, std::function<void()> completed, QObject* parent)
    : QObject(parent)
    , manager_(std::move(manager))
    , completed_(std::move(completed))
{
}

template <typename Result>
void SkillCleanupHistoryState::runWork(std::function<Result()> work, std::function<void(Result)> done) const
{
    if (synchronousWork_) {
        done(work());
        return;
    }
    deliverLater(QtConcurrent::run(std::move(work)), QCoreApplication::instance(), std::move(done));
}

void SkillCleanupHistoryState::setError(const QString& text)
{
    error_ = text;
}

void SkillCleanupHistoryState::load()
{
    using Loaded = SkillLibraryManager::Result<SkillChangeHistory>;
    const QPointer<SkillCleanupHistoryState> guard(this);
    runWork<Loaded>([manager = manager_] { return manager->history(); },
        [guard](Loaded loaded) {
            if (!guard)
                return;
            if (loaded)
                guard->receipts_ = std::move(loaded->receipts);
            else
                guard->setError(fromUtf8(errorDescription(loaded.error())));
            emit guard->changed();
        });
}

bool SkillCleanupHistoryState::restore(const SkillChangeReceipt& receipt)
{
    if (busy_)
        return false;
    busy_ = true;
    emit changed();
    // Lowered on the main thread as soon as the restore returns, whatever became of the sheet.
    auto operation = std::make_shared<std::optional<ContextUpdateActivity::Operation>>();
    operation->emplace();
    using Restored = SkillLibraryManager::Result<void>;
    using Loaded = SkillLibraryManager::Result<SkillChangeHistory>;
    const QPointer<SkillCleanupHistoryState> guard(this);
    runWork<Restored>([manager = manager_, id = receipt.id] { return manager->restore(id); },
        [guard, operation, manager = manager_, completed = completed_](Restored restored) {
            operation->reset();
            if (!guard) {
                if (restored && completed)
                    completed();
                return;
            }
            if (!restored) {
                guard->setError(fromUtf8(errorDescription(restored.error())));
                guard->busy_ = false;
                emit guard->changed();
                return;
            }
            guard->runWork<Loaded>([manager] { return manager->history(); },
                [guard, completed](Loaded loaded) {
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
                    if (guard) {
                        guard->busy_ = false;
                        emit guard->changed();
                    }
                });
        });
    return true;
}

QString SkillCleanupHistoryState::status(const SkillChangeReceipt& receipt)
{
    if (receipt.restored)
        return QStringLiteral("Restored");
    if (receipt.completed)
        return QStringLiteral("Applied");
    return QStringLiteral("Incomplete · inspect recovery location");
}

bool SkillCleanupHistoryState::restorable(const SkillChangeReceipt& receipt)
{
    return receipt.completed && !receipt.restored;
}

} // namespace Ferrowind

#include "moc_SkillCleanupHistoryState.cpp"

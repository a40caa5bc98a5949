#pragma once

#include "app/Core/BackgroundJobs.h"

#include "ContextCore/Changes/SkillChangeReceipt.h"
#include "ContextCore/Changes/SkillLibraryManager.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ferrowind {

// The history sheet's state without a widget: the recorded skill changes, newest first, and the
// restore of one completed change at a time. The manager's calls run in the state's jobs and keep
// the manager alive; their results reach this object only while it exists. The update gate is
// raised for exactly the restore call.
class SkillCleanupHistoryState : public QObject {
    Q_OBJECT
public:
    // `completed` runs on the main thread after a restore succeeded and the list was reloaded, or
    // after a restore succeeded whose sheet had gone meanwhile (it must check what it touches).
    // The state's jobs are a scope of `jobs`, which keeps a restore until it has reported.
    SkillCleanupHistoryState(BackgroundJobs& jobs, std::shared_ptr<ContextCore::SkillLibraryManager> manager,
        std::function<void()> completed, QObject* parent = nullptr);

    const std::vector<ContextCore::SkillChangeReceipt>& receipts() const { return receipts_; }
    const std::optional<QString>& error() const { return error_; }
    bool busy() const { return busy_; }

    // Reads the history; a failure sets `error` and keeps the list.
    void load();
    // Restores the receipt's change; false while another restore runs.
    bool restore(const ContextCore::SkillChangeReceipt& receipt);

    // "Restored", "Applied" or "Incomplete · inspect recovery location".
    static QString status(const ContextCore::SkillChangeReceipt& receipt);
    // Only a completed change that is not restored yet can be restored.
    static bool restorable(const ContextCore::SkillChangeReceipt& receipt);

    // Tests may run the manager's calls on the calling thread.
    BackgroundJobs& jobs() { return jobs_; }

signals:
    void changed();

private:
    void setError(const QString& text);

    std::shared_ptr<ContextCore::SkillLibraryManager> manager_;
    std::function<void()> completed_;
    std::vector<ContextCore::SkillChangeReceipt> receipts_;
    std::optional<QString> error_;
    bool busy_ = false;
    BackgroundJobs jobs_;
};

} // namespace Ferrowind

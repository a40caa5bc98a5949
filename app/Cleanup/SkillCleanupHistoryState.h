#pragma once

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
// restore of one completed change at a time. The manager's calls run off the main thread and keep
// the manager alive; their results reach this object only while it exists. The update gate is
// raised for exactly the restore call.
class SkillCleanupHistoryState : public QObject {
    Q_OBJECT
public:
    // `completed` runs on the main thread after a restore succeeded and the list was reloaded, or
    // after a restore succeeded whose sheet had gone meanwhile (it must check what it touches).
    SkillCleanupHistoryState(std::shared_ptr<ContextCore::SkillLibraryManager> manager, std::function<void()> completed,
        QObject* parent = nullptr);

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

    // For tests: the manager's calls run on the calling thread.
    void setSynchronousWork(bool value) { synchronousWork_ = value; }

signals:
    void changed();

private:
    template <typename Result> void runWork(std::function<Result()> work, std::function<void(Result)> done) const;
    void setError(const QString& text);

    std::shared_ptr<ContextCore::SkillLibraryManager> manager_;
    std::function<void()> completed_;
    std::vector<ContextCore::SkillChangeReceipt> receipts_;
    std::optional<QString> error_;
    bool busy_ = false;
    bool synchronousWork_ = false;
};

} // namespace Ferrowind

#pragma once

#include "ContextCore/Memory/MemoryDocumentManager.h"
#include "ContextCore/Memory/MemoryEditReceipt.h"
#include "app/Core/BackgroundJobs.h"
#include "app/Shell/SheetDialog.h"

#include <QAbstractButton>

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;

class QVBoxLayout;

namespace Ferrowind {

class FerrowindButton;

// The sheet that lists the receipts of earlier memory changes, newest first, and puts the previous
// document back after a confirmation. It reads and restores through the screen's document manager
// and writes no file itself; a restore raises the update counter for exactly as long as the
// manager's call runs, and completes (and reports) even when the sheet was closed meanwhile.
class MemoryHistorySheet : public SheetDialog {
    Q_OBJECT
public:
    // The history is read in a scope of `jobs`; a restore runs in a detached job of it.
    MemoryHistorySheet(BackgroundJobs& jobs, std::shared_ptr<ContextCore::MemoryDocumentManager> manager,
        std::function<void()> changed, QWidget* parent = nullptr);

    const std::vector<ContextCore::MemoryEditReceipt>& receipts() const { return receipts_; }
    const std::optional<QString>& failure() const { return failure_; }
    const std::optional<ContextCore::UUID>& restoring() const { return restoring_; }

    QLabel* failureLabel() const { return failureLabel_; }
    // The rows' restore buttons, in the order of the receipts that offer one.
    QList<FerrowindButton*> restoreButtons() const;
    // The status lines, one per receipt.
    QList<QLabel*> statusLabels() const;
    QLabel* emptyLabel() const { return empty_; }
    FerrowindButton* doneButton() const { return done_; }
    // The open confirmation, or null.
    QMessageBox* confirmation() const { return confirmation_; }

    void reload();
    // Asks to restore a receipt: opens the confirmation.
    void requestRestore(const ContextCore::UUID& id);
    // The confirmation's two answers.
    void confirmRestore();
    void cancelRestore();

    // "Restored", "Archived", "Applied" or "Interrupted · inspect recovery".
    static QString statusText(const ContextCore::MemoryEditReceipt& receipt);
    // The receipt's date in the locale's short numeric date and short time, " · ", the status.
    static QString statusLine(const ContextCore::MemoryEditReceipt& receipt, const QLocale& locale = QLocale());

signals:
    // Emitted after every change of the listed receipts, the failure or the confirmation.
    void stateChanged();

private:
    void setFailure(const QString& sentence);
    void rebuildRows();
    void refresh();

    std::shared_ptr<ContextCore::MemoryDocumentManager> manager_;
    std::function<void()> changed_;
    std::vector<ContextCore::MemoryEditReceipt> receipts_;
    std::optional<QString> failure_;
    std::optional<ContextCore::UUID> restoring_;

    QLabel* failureLabel_;
    QVBoxLayout* rows_;
    QLabel* empty_ = nullptr;
    QList<FerrowindButton*> restoreButtons_;
    QList<QLabel*> statusLabels_;
    FerrowindButton* done_;
    QPointer<QMessageBox> confirmation_;
    BackgroundJobs jobs_;
};

} // namespace Ferrowind

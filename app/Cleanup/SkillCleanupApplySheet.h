#pragma once

#include "app/Cleanup/CleanupBatch.h"
#include "app/Core/BackgroundJobs.h"
#include "app/Shell/SheetDialog.h"

#include "ContextCore/Changes/SkillLibraryManager.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace Ferrowind {

class BusyIndicator;
class FerrowindButton;
class SelectableLabel;

// The last step of every cleanup change: the batch's plans as a before-and-after projection, each
// with a toggle, applied one at a time in the batch's order through the manager that prepared them,
// stopping at the first failure. One sheet applies its batch at most once; after a run it reports
// in one line and calls `completed`. It refuses to close while it works.
class SkillCleanupApplySheet : public SheetDialog {
    Q_OBJECT
public:
    // The sheet's work runs in a scope of `jobs`.
    SkillCleanupApplySheet(BackgroundJobs& jobs, CleanupBatch batch,
        std::shared_ptr<ContextCore::SkillLibraryManager> manager, std::function<void()> completed,
        QWidget* parent = nullptr);
    ~SkillCleanupApplySheet() override;

    const CleanupBatch& batch() const { return batch_; }
    bool isWorking() const { return working_; }
    const std::optional<QString>& result() const { return result_; }
    const std::set<ContextCore::UUID>& selected() const { return selected_; }
    // The parts a test drives.
    const QList<QCheckBox*>& toggles() const { return toggles_; }
    FerrowindButton* applyButton() const { return apply_; }
    FerrowindButton* closeButton() const { return close_; }

    // Starts the apply run (the Apply button's action).
    void startApply();

signals:
    // The run ended and `completed` returned.
    void runFinished();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyNext(std::size_t index, std::int64_t applied);
    void finish(QString result);
    void refresh();

    CleanupBatch batch_;
    std::shared_ptr<ContextCore::SkillLibraryManager> manager_;
    std::function<void()> completed_;
    std::set<ContextCore::UUID> selected_;
    bool working_ = false;
    std::optional<QString> result_;
    QList<QCheckBox*> toggles_;
    QWidget* list_;
    SelectableLabel* resultLabel_;
    FerrowindButton* close_;
    FerrowindButton* apply_;
    BusyIndicator* progress_;
    std::unique_ptr<BackgroundJobs> jobs_;
};

} // namespace Ferrowind

#pragma once

#include "app/Cleanup/SkillCleanupHistoryState.h"
#include "app/Shell/SheetDialog.h"

#include <QAbstractButton>
#include <QLabel>

#include <memory>
#include <vector>

class QVBoxLayout;

namespace Ferrowind {

// "Cleanup history": every recorded skill change, newest first, with "Restore this change" on a
// completed one. Loads each time it is shown; cannot be closed while a restore runs.
class SkillCleanupHistorySheet : public SheetDialog {
    Q_OBJECT
public:
    // The sheet's work runs in a scope of `jobs`; a restore reports to `jobs` even after the sheet
    // closed.
    SkillCleanupHistorySheet(BackgroundJobs& jobs, std::shared_ptr<ContextCore::SkillLibraryManager> manager,
        std::function<void()> completed, QWidget* parent = nullptr);

    SkillCleanupHistoryState& state() const { return *state_; }
    QLabel* errorLabel() const { return error_; }
    QAbstractButton* doneButton() const { return done_; }
    // The rows' widgets, in order, and their restore buttons (null where there is none).
    std::vector<QWidget*> rows() const;
    std::vector<QAbstractButton*> restoreButtons() const;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();

    SkillCleanupHistoryState* state_;
    QLabel* error_;
    QVBoxLayout* list_;
    QAbstractButton* done_;
};

} // namespace Ferrowind

#pragma once

#include "app/Cleanup/CleanupWorkbenchState.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QVBoxLayout;

namespace Ferrowind {

class FerrowindButton;
class FerrowindModel;
class SearchField;
class SelectableLabel;
class SkillCleanupApplySheet;
class SkillCleanupDecisionSheet;

// The "Cleanup plan" screen of the skills section: the scope, the scan status, and the plan of the
// latest assessment six recommendations a page, with the decision, apply and history sheets. The
// scan and every list it draws live in CleanupWorkbenchState; this widget only lays them out.
class SkillCleanupWorkbench : public QWidget {
    Q_OBJECT
public:
    // Asks for a folder; none when the user cancels. The application's is the system's folder panel.
    using FolderChooser = std::function<std::optional<QString>(QWidget* parent)>;
    // Opens the change history sheet over `parent`; `completed` runs after a restore.
    using HistorySheet = std::function<void(
        QWidget* parent, std::shared_ptr<ContextCore::SkillLibraryManager> manager, std::function<void()> completed)>;

    struct Options {
        std::chrono::milliseconds deadline = CleanupWorkbenchState::defaultDeadline;
        FolderChooser chooseFolder;
        HistorySheet history;
        // The skills section's mode picker, shown above the heading so every mode stays reachable
        // (its folder is not this one's); none in tests.
        std::function<QWidget*()> modePicker;
        // None: the manager over the history folder of the current user's home.
        std::shared_ptr<ContextCore::SkillLibraryManager> manager;
    };

    SkillCleanupWorkbench(FerrowindModel& model, Options options, QWidget* parent = nullptr);
    explicit SkillCleanupWorkbench(FerrowindModel& model, QWidget* parent = nullptr);
    ~SkillCleanupWorkbench() override;

    CleanupWorkbenchState& state() { return state_; }
    // The parts a test drives or reads.
    SearchField* searchField() const { return search_; }
    FerrowindButton* useFolderButton() const { return useFolder_; }
    FerrowindButton* wholeLibraryButton() const { return wholeLibrary_; }
    FerrowindButton* chooseFolderButton() const { return chooseFolder_; }
    FerrowindButton* refreshButton() const { return refresh_; }
    FerrowindButton* historyButton() const { return history_; }
    QMenu* quickTargetsMenu() const { return quickMenu_; }
    QWidget* matches() const { return matches_; }
    QWidget* body() const { return body_; }
    SkillCleanupDecisionSheet* decisionSheet() const;
    SkillCleanupApplySheet* applySheet() const;

    // The row actions.
    void openDecision(const ContextCore::SkillCleanupRecommendation& recommendation);
    void openVerifiedBatch();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeScope();
    void refreshScope();
    void refreshMatches();
    void rebuildBody();
    void refreshElapsed();
    QWidget* makeRow(const ContextCore::SkillCleanupRecommendation& recommendation);
    QWidget* makePlanHeader();
    QWidget* makeFolderSummary(const ContextCore::SkillFolderContext& context);
    QWidget* makeTotals(const ContextCore::SkillCleanupAssessment& assessment);
    void fillQuickTargets();

    FerrowindModel& model_;
    Options options_;
    CleanupWorkbenchState state_;
    bool appeared_ = false;
    QTimer ticker_;

    QLabel* scopeTitle_;
    SelectableLabel* folderLine_;
    SearchField* search_;
    QWidget* matches_;
    FerrowindButton* useFolder_;
    FerrowindButton* chooseFolder_;
    FerrowindButton* quickTargets_;
    QMenu* quickMenu_;
    FerrowindButton* wholeLibrary_;
    QLabel* footnote_;
    FerrowindButton* history_;
    FerrowindButton* refresh_;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyColumn_ = nullptr;
    QPointer<QLabel> elapsed_;
    QPointer<SkillCleanupDecisionSheet> decision_;
    QPointer<SkillCleanupApplySheet> apply_;
};

} // namespace Ferrowind

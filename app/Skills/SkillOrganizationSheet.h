#pragma once

#include "app/Shell/SheetDialog.h"
#include "app/Skills/SkillOrganizationState.h"

#include <QList>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;

namespace Ferrowind {

class BusyIndicator;
class ContextModeToggleView;
class Disclosure;
class FerrowindButton;
class SelectableLabel;
class SwitchToggle;

// The sheet in which one bulk action over the skills ticked in the library is chosen, previewed as
// plans, reviewed plan by plan and applied: choosing, preparing, reviewing, applying, finished. All
// state is in SkillOrganizationState; this draws it and forwards the controls. It changes no file
// itself and refuses to close while a run works.
class SkillOrganizationSheet : public SheetDialog {
    Q_OBJECT
public:
    // Shows a modal chooser for one folder with the message; none when cancelled.
    using FolderChooser = std::function<std::optional<std::filesystem::path>(const QString& message)>;

    // The sheet's work runs in a scope of `jobs`.
    SkillOrganizationSheet(BackgroundJobs& jobs, SkillOrganizationAction action,
        std::vector<ContextCore::SkillRecord> records, std::shared_ptr<ContextCore::SkillLibraryManager> manager,
        SkillOrganizationState::Refreshed refreshed, QWidget* parent = nullptr,
        std::filesystem::path home = ContextCore::currentHomeFolder());
    ~SkillOrganizationSheet() override;

    SkillOrganizationState& state() const { return *state_; }
    // Tests choose folders without a panel.
    void setFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }

    // The parts a test drives or reads.
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QWidget* controls() const { return controls_; }
    FerrowindButton* parentButton() const { return parentButton_; }
    const QList<SwitchToggle*>& agentToggles() const { return agentToggles_; }
    SwitchToggle* projectToggle() const { return projectToggle_; }
    FerrowindButton* projectButton() const { return projectButton_; }
    QComboBox* runtimePicker() const { return runtimePicker_; }
    ContextModeToggleView* modePicker() const { return modePicker_; }
    QLabel* groupsHeadline() const { return groupsHeadline_; }
    QLabel* noGroupsLabel() const { return noGroups_; }
    QLabel* versionsNote() const { return versionsNote_; }
    QLabel* pagingLabel() const { return pagingLabel_; }
    FerrowindButton* previousGroupsButton() const { return previousGroups_; }
    FerrowindButton* nextGroupsButton() const { return nextGroups_; }
    // The group panels of the shown page, in order, with their pickers (none for a group with fewer
    // than two owner-managed copies) and their summary lines.
    const QList<QWidget*>& groupPanels() const { return groupPanels_; }
    const QList<QComboBox*>& keepPickers() const { return keepPickers_; }
    const QList<QLabel*>& groupSummaries() const { return groupSummaries_; }
    QLabel* noPlansLabel() const { return noPlans_; }
    const QList<QCheckBox*>& planToggles() const { return planToggles_; }
    QLabel* problemsHeading() const { return problemsHeading_; }
    const QList<QLabel*>& problemLabels() const { return problemLabels_; }
    SelectableLabel* resultLabel() const { return result_; }
    FerrowindButton* closeButton() const { return close_; }
    FerrowindButton* reviseButton() const { return revise_; }
    FerrowindButton* applyButton() const { return apply_; }
    FerrowindButton* previewButton() const { return preview_; }
    BusyIndicator* progress() const { return progress_; }

public slots:
    void reject() override;

private:
    QWidget* makeControls();
    QWidget* makeMoveControls();
    QWidget* makeShareControls();
    QWidget* makeInvocationControls();
    QWidget* makeCleanupControls();
    QWidget* makeGroupPanel(const ContextCore::SkillRedundancyFinding& group);
    void rebuildGroups();
    void rebuildPlans();
    void rebuildProblems();
    void refresh();
    std::optional<std::filesystem::path> chooseFolder(const QString& message);

    std::unique_ptr<SkillOrganizationState> state_;
    FolderChooser chooser_;

    QLabel* title_;
    QLabel* subtitle_;
    QVBoxLayout* content_;
    QWidget* controls_ = nullptr;
    FerrowindButton* parentButton_ = nullptr;
    QList<SwitchToggle*> agentToggles_;
    SwitchToggle* projectToggle_ = nullptr;
    FerrowindButton* projectButton_ = nullptr;
    QComboBox* runtimePicker_ = nullptr;
    ContextModeToggleView* modePicker_ = nullptr;
    QLabel* groupsHeadline_ = nullptr;
    QLabel* noGroups_ = nullptr;
    QLabel* versionsNote_ = nullptr;
    QVBoxLayout* groupsColumn_ = nullptr;
    QLabel* pagingLabel_ = nullptr;
    FerrowindButton* previousGroups_ = nullptr;
    FerrowindButton* nextGroups_ = nullptr;
    QList<QWidget*> groupPanels_;
    QList<QComboBox*> keepPickers_;
    QList<QLabel*> groupSummaries_;
    int shownGroupPage_ = -1;
    QLabel* noPlans_;
    QWidget* plansBox_;
    QList<QCheckBox*> planToggles_;
    std::vector<ContextCore::UUID> shownPlans_;
    QWidget* problemsBox_;
    QLabel* problemsHeading_;
    QList<QLabel*> problemLabels_;
    std::vector<std::string> shownProblems_;
    SelectableLabel* result_;
    FerrowindButton* close_;
    BusyIndicator* progress_;
    FerrowindButton* revise_;
    FerrowindButton* apply_;
    FerrowindButton* preview_;
};

} // namespace Ferrowind

#pragma once

#include "ContextCore/Analysis/SkillRedundancyFinding.h"
#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Skills/SkillRecord.h"
// The telemetry types have fields named `signals`, which Qt's keyword macro would rewrite.
#pragma push_macro("signals")
#undef signals
#include "ContextCore/Telemetry/ObservabilitySnapshot.h"
#pragma pop_macro("signals")
#include "app/Core/BackgroundJobs.h"

#include <QFuture>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QVBoxLayout;

namespace Ferrowind {

class ConfigurationHealthView;
class FerrowindButton;
class FerrowindModel;
class ManagedSkillHealthView;
class Panel;

// What the agent diagnostics screen derives from the model, as pure functions.
namespace AgentDiagnostics {

// The records the agent can reach (an exposed policy for it), in order.
std::vector<const ContextCore::SkillRecord*> relevant(
    const std::vector<ContextCore::SkillRecord>& records, ContextCore::AgentRuntime agent);
// Of those, the ones whose policy is unresolved or differs from the mode a restriction asks for.
std::vector<const ContextCore::SkillRecord*> policiesToReview(
    const std::vector<const ContextCore::SkillRecord*>& relevant, ContextCore::AgentRuntime agent);
// The summary's actionable findings that affect the agent, in order.
std::vector<ContextCore::SkillRedundancyFinding> findings(
    const std::optional<ContextCore::SkillRedundancySummary>& summary, ContextCore::AgentRuntime agent);
// "pdf ↔ pdf-tools · 3 definitions".
QString findingTitle(const ContextCore::SkillRedundancyFinding& finding);
// "Exact copy · Keep …".
QString findingDetail(const ContextCore::SkillRedundancyFinding& finding);
QString countLine(std::size_t relevant, std::size_t review, std::size_t findings);
QString activitySentence(ContextCore::AgentRuntime agent, const ContextCore::ObservabilitySnapshot& telemetry);

} // namespace AgentDiagnostics

// For one agent and one folder (or all discovered folders): which skills the agent reaches, the
// invocation policies to review, the overlaps that involve it, the managed setup, its
// configuration health and its activity source. It changes no file; its effects are a review brief
// on the clipboard, the shared working folder and hand-overs to the skills and telemetry sections.
class AgentDiagnosticsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumProjects = 20;
    static constexpr int maximumFindingRows = 5;

    // Asks the user for one folder; empty when cancelled.
    using FolderChooser = std::function<QString(QWidget* parent)>;

    explicit AgentDiagnosticsView(FerrowindModel* model, QWidget* parent = nullptr);
    ~AgentDiagnosticsView() override;

    QString workingFolder() const { return workingFolder_; }
    // Stores the shared working folder and, while shown, restarts the folder task.
    void setWorkingFolder(const QString& folder);
    void setFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }
    static QString chooseWithDialog(QWidget* parent);
    void chooseFolder();

    // The hand-overs.
    void reviewInvocationPolicies();
    void reviewSkillsAndCleanup();
    void inspectActivity();

    QWidget* agentMenu() const { return agentMenu_; }
    QMenu* folderMenu() const { return folderMenu_; }
    QLabel* folderLabel() const { return folderLabel_; }
    QWidget* loadingRow() const { return loading_; }
    QLabel* folderErrorLabel() const { return folderError_; }
    ManagedSkillHealthView* managedSkillHealth() const { return managed_; }
    ConfigurationHealthView* configurationHealth() const { return configuration_; }
    Panel* skillSection() const { return skillSection_; }
    // Every text of the skill section, in order.
    QStringList skillSectionTexts() const;
    QList<FerrowindButton*> skillSectionButtons() const;
    QLabel* activityLabel() const { return activity_; }
    FerrowindButton* activityButton() const { return activityButton_; }
    // The folder task's read of the folder, for tests; finished when none runs.
    QFuture<void> folderTask() const { return folderRead_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Takes the shared working folder's value and, when it changed while shown, reads it.
    void followWorkingFolder();
    void startFolderTask();
    void cancelFolderTask();
    void rebuildFolderMenu();
    void refreshFolderRow();
    void refreshFolderState();
    void rebuildSkillSection();
    void refreshConfiguration();
    void refreshActivity();
    void analyzeFolder();
    void handOver(std::optional<ContextCore::InvocationMode> invocation);
    QWidget* findingRow(const ContextCore::SkillRedundancyFinding& finding, QWidget* parent);

    FerrowindModel* model_;
    // The folder tasks: a cancelled one's continuation is dropped.
    BackgroundJobs::Sequence folderTasks_;
    BackgroundJobs jobs_;
    QString workingFolder_;
    FolderChooser chooser_ = &AgentDiagnosticsView::chooseWithDialog;
    // The redundancy analysis of the folder context's records, made when the context changes.
    std::optional<ContextCore::SkillRedundancySummary> folderSummary_;
    QFuture<void> folderRead_;

    QWidget* agentMenu_ = nullptr;
    QMenu* folderMenu_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    QLabel* stackedFolderLabel_ = nullptr;
    QWidget* loading_ = nullptr;
    QLabel* folderError_ = nullptr;
    ManagedSkillHealthView* managed_ = nullptr;
    Panel* skillSection_ = nullptr;
    QWidget* skillContent_ = nullptr;
    ConfigurationHealthView* configuration_ = nullptr;
    QLabel* activityTitle_ = nullptr;
    QLabel* activity_ = nullptr;
    FerrowindButton* activityButton_ = nullptr;
};

} // namespace Ferrowind

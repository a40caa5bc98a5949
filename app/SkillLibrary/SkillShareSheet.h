#pragma once

#include "app/Shell/SheetDialog.h"

#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Skills/SkillRecord.h"

#include <filesystem>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace Ferrowind {

class ContextChoiceMenuView;
class SelectableLabel;

// Gives one more agent access to an existing skill through a link, at home or inside one project:
// the user picks the agent and the scope, sees where the link will be, and "review link" hands the
// agent's skills directory to the library's handler, which closes the sheet and prepares the link.
class SkillShareSheet : public SheetDialog {
    Q_OBJECT
public:
    // The library's handler: the skills directory that receives the link and the project, if any.
    using Share = std::function<void(
        const std::filesystem::path& destination, const std::optional<std::filesystem::path>& project)>;
    using ChooseFolder = std::function<std::optional<std::filesystem::path>(const QString& message)>;

    SkillShareSheet(ContextCore::SkillRecord skill, Share share, ChooseFolder chooseFolder, QWidget* parent = nullptr);

    const ContextCore::SkillRecord& skill() const { return skill_; }
    ContextCore::AgentRuntime runtime() const { return runtime_; }
    void setRuntime(ContextCore::AgentRuntime runtime);
    bool projectOnly() const { return projectOnly_; }
    const std::optional<std::filesystem::path>& project() const { return project_; }
    // The agent's skills directory that will receive the link.
    std::filesystem::path destination() const;

    // The parts a test drives or reads.
    ContextChoiceMenuView* agentPicker() const { return agent_; }
    QAbstractButton* projectOnlyToggle() const { return projectOnlyToggle_; }
    QAbstractButton* projectButton() const { return projectButton_; }
    SelectableLabel* linkLabel() const { return link_; }
    QLabel* devinNoteLabel() const { return devinNote_; }
    QAbstractButton* reviewButton() const { return review_; }
    QAbstractButton* cancelButtonWidget() const { return cancel_; }

private:
    void refresh();

    ContextCore::SkillRecord skill_;
    Share share_;
    ChooseFolder chooseFolder_;
    ContextCore::AgentRuntime runtime_ = ContextCore::AgentRuntime::codex;
    std::optional<std::filesystem::path> project_;
    bool projectOnly_ = false;

    ContextChoiceMenuView* agent_;
    QAbstractButton* projectOnlyToggle_;
    QAbstractButton* projectButton_;
    SelectableLabel* link_;
    QLabel* devinNote_;
    QAbstractButton* cancel_;
    QAbstractButton* review_;
};

} // namespace Ferrowind

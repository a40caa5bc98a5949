#pragma once

#include "app/Usage/ActivityAnswersContent.h"

#include "ContextCore/Skills/AgentRuntime.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace Ferrowind {

class FerrowindModel;

// Plain answers about one agent's recorded sessions within a folder and a window of days: what
// happened, what used tokens and what to change, with hand-offs to the memory, skills and setup
// screens. Reads the model's usage report and never reads files itself.
class ActivityAnswersView : public QWidget {
    Q_OBJECT
public:
    // Asks the user for one folder; none when the user cancels.
    using FolderChooser = std::function<std::optional<QString>(QWidget* parent)>;

    ActivityAnswersView(FerrowindModel* model, ContextCore::AgentRuntime runtime, QWidget* parent = nullptr);

    ContextCore::AgentRuntime runtime() const { return runtime_; }
    // Another agent; the folder and the window stay as chosen.
    void setRuntime(ContextCore::AgentRuntime runtime);
    QString folder() const { return folder_; }
    void setFolder(const QString& folder);
    int days() const { return days_; }
    void setDays(int days);

    void setFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }
    static std::optional<QString> chooseWithOpenPanel(QWidget* parent);
    // "Choose folder…": runs the chooser; a cancel changes nothing.
    void chooseFolder();

    // What the view shows now, from the model's current state.
    ActivityAnswersContent content() const;

    // The buttons' actions.
    void refreshHistory();
    void openAgentUsage();
    void inspectMemory();
    void inspectSkillAccess();
    void checkAgentSetup();
    void reviewMemory(const QString& project);
    void reviewSkills(const QString& project);

private:
    // The working folder the skill and memory screens open with.
    void storeWorkingFolder(const QString& folder);
    void rebuild();
    QWidget* pickers(const ActivityAnswersContent& content);
    QWidget* answerPanel(const ActivityAnswersContent& content);
    QWidget* sessionsPanel(const ActivityAnswersContent& content);
    QWidget* reviewPanel();

    FerrowindModel* model_;
    ContextCore::AgentRuntime runtime_;
    QString folder_;
    int days_ = 7;
    FolderChooser chooser_ = &ActivityAnswersView::chooseWithOpenPanel;
    // Sessions whose evidence the user unfolded; kept across redraws.
    QSet<QString> unfolded_;
    QVBoxLayout* body_;
};

} // namespace Ferrowind

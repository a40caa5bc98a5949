#pragma once

#include "ContextCore/Plugins/PluginActionManager.h"
#include "app/Core/BackgroundJobs.h"
#include "app/Shell/SheetDialog.h"

#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace Ferrowind {

class FerrowindButton;

// The sheet in which a user disables, enables or uninstalls one plugin through its owner's own
// tool: choose an action (and, for Claude, a registration), preview the exact command, apply it,
// and read whether a rescan shows the requested local state. The sheet never touches plugin files.
// The command and its verification run to their end when the sheet closes early; `changed` is
// called after every apply attempt either way.
class PluginActionSheet : public SheetDialog {
    Q_OBJECT
public:
    // The preview runs in a scope of `jobs`; the apply and its verification in detached jobs of it.
    PluginActionSheet(BackgroundJobs& jobs, ContextCore::PluginInventoryEntry entry,
        std::shared_ptr<ContextCore::PluginActionManager> manager, std::filesystem::path home,
        std::function<void()> changed, QWidget* parent = nullptr);

    // The owners' documentation of plugin management.
    static QUrl claudeInstructions();
    static QUrl codexInstructions();

    // State.
    ContextCore::PluginAction action() const { return action_; }
    const std::string& registrationID() const { return registrationID_; }
    const std::optional<ContextCore::PluginActionPlan>& plan() const { return plan_; }
    bool isBusy() const { return busy_; }
    const std::optional<QString>& result() const { return result_; }
    const std::optional<QString>& failure() const { return failure_; }
    // The registrations the sheet offers: those of scope user, project or local, in entry order.
    const std::vector<ContextCore::PluginRegistration>& registrations() const { return registrations_; }
    bool isClaude() const;

    // What the pickers and buttons do.
    void setAction(ContextCore::PluginAction action);
    void setRegistrationID(const std::string& id);
    void preview();
    void apply();
    void back();

    // The parts a test reads or drives; buttons exist only in the states that show them.
    FerrowindButton* doneButton() const { return done_; }
    FerrowindButton* previewButton() const { return previewButton_; }
    FerrowindButton* applyButton() const { return applyButton_; }
    FerrowindButton* backButton() const { return backButton_; }
    // The titles the action and registration pickers offer, in order.
    QStringList actionChoices() const;
    QStringList registrationChoices() const;
    QUrl instructions() const;
    // Every text of the sheet's body, top to bottom.
    QStringList texts() const;
    // "<executable> plugin disable fmt@tools --scope user --json".
    static QString commandLine(const ContextCore::PluginActionPlan& plan);

signals:
    // The state changed and the body was rebuilt.
    void stateChanged();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void rebuild();
    void buildResult(QVBoxLayout* body);
    void buildChoice(QVBoxLayout* body, QHBoxLayout* buttons);
    void buildPlan(QVBoxLayout* body, QHBoxLayout* buttons);

    ContextCore::PluginInventoryEntry entry_;
    std::shared_ptr<ContextCore::PluginActionManager> manager_;
    std::filesystem::path home_;
    std::function<void()> changed_;
    std::vector<ContextCore::PluginRegistration> registrations_;

    ContextCore::PluginAction action_ = ContextCore::PluginAction::disable;
    std::string registrationID_;
    std::optional<ContextCore::PluginActionPlan> plan_;
    bool busy_ = false;
    std::optional<QString> result_;
    std::optional<QString> failure_;
    // The previews: only the newest one's answer lands, and going back drops it too.
    BackgroundJobs::Sequence previews_;

    QWidget* body_ = nullptr;
    QHBoxLayout* buttonRow_ = nullptr;
    FerrowindButton* done_ = nullptr;
    FerrowindButton* previewButton_ = nullptr;
    FerrowindButton* applyButton_ = nullptr;
    FerrowindButton* backButton_ = nullptr;
    QStringList actionChoices_;
    QStringList registrationChoices_;
    BackgroundJobs jobs_;
};

} // namespace Ferrowind

#pragma once

#include "ContextCore/Analysis/SkillActivitySnapshot.h"
#include "ContextCore/Audits/ConfigurationHealthReport.h"
#include "ContextCore/Audits/IssueBriefFormatter.h"
#include "ContextCore/Audits/ManagedSkillHealth.h"
#include "ContextCore/Skills/SkillCatalogSnapshot.h"

#include "app/Core/BackgroundJobs.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace Ferrowind {

// The model's part for configuration health (the audits of the agents' configuration): the latest
// setup-audit report, the baseline a review screen copied and its verification, and the outside
// skill manager's status. Confined to the main thread; a change signal fires only when its value
// really changes, except the managed-skill report, which notifies on every new report.
class ConfigurationHealthModel : public QObject {
    Q_OBJECT
public:
    // What the audit reads, gathered on the main thread before it starts.
    struct AuditInputs {
        std::filesystem::path home;
        // The folder whose skill context the model holds; none when it holds none.
        std::optional<std::filesystem::path> project;
        // The folders of every catalogued project, in order.
        std::vector<std::filesystem::path> instructionProjects;
        // With a skill activity snapshot, the auto-invocable skills among `records` that have no
        // recorded use follow the audit's own findings.
        std::shared_ptr<const std::optional<ContextCore::SkillActivitySnapshot>> skillActivity;
        // The catalog whose records those are, shared rather than copied; none or holding none
        // gives an empty list.
        std::shared_ptr<const std::optional<ContextCore::SkillCatalogSnapshot>> catalog;
    };

    // `jobs` runs the audit and the manager's check off the main thread; it must outlive this part.
    explicit ConfigurationHealthModel(BackgroundJobs& jobs, QObject* parent = nullptr);

    const ContextCore::ConfigurationHealthReport& configurationHealth() const { return configurationHealth_; }
    // Set by the configuration-health screen after it copied its brief.
    const std::optional<ContextCore::ConfigurationIssueBaseline>& configurationIssueBaseline() const
    {
        return configurationIssueBaseline_;
    }
    void setConfigurationIssueBaseline(const std::optional<ContextCore::ConfigurationIssueBaseline>& value);
    const std::optional<ContextCore::ConfigurationIssueVerification>& configurationIssueVerification() const
    {
        return configurationIssueVerification_;
    }
    void setConfigurationIssueVerification(const std::optional<ContextCore::ConfigurationIssueVerification>& value);
    const std::optional<ContextCore::ManagedSkillHealth>& managedSkillHealth() const { return managedSkillHealth_; }
    std::optional<QString> managedSkillHealthError() const { return managedSkillHealthError_; }

    // The configuration issues are being verified.
    bool isVerifyingConfigurationIssues() const { return isVerifyingConfigurationIssues_; }
    void setIsVerifyingConfigurationIssues(bool value);
    bool isCheckingManagedSkills() const { return isCheckingManagedSkills_; }

    // Runs the setup audit off the main thread and stores its report if no newer call started
    // meanwhile; then, once a managed-skill check has been made, checks the manager again. The
    // future finishes when all of that has ended.
    QFuture<void> refreshConfigurationHealth(AuditInputs inputs);
    // Refreshes through `refresh` and sorts the baseline held at the start against the report held
    // afterwards. Without a baseline, or while a verification runs, nothing happens.
    QFuture<void> verifyConfigurationIssues(std::function<QFuture<void>()> refresh);
    // Asks agent-config for its status report; refused while a check runs.
    QFuture<void> checkManagedSkills(std::filesystem::path home);

    // The sentence shown for any failed managed-skill check; the failure's own words are not shown.
    static QString managedSkillCheckFailure();

signals:
    void configurationHealthChanged();
    void configurationIssueBaselineChanged();
    void configurationIssueVerificationChanged();
    void managedSkillHealthChanged();
    void managedSkillHealthErrorChanged();
    void isVerifyingConfigurationIssuesChanged();
    void isCheckingManagedSkillsChanged();

private:
    void setConfigurationHealth(ContextCore::ConfigurationHealthReport value);
    void setManagedSkillHealth(std::optional<ContextCore::ManagedSkillHealth> value);
    void setManagedSkillHealthError(const std::optional<QString>& value);
    void setIsCheckingManagedSkills(bool value);

    BackgroundJobs& jobs_;
    // Only the newest refresh stores its report.
    BackgroundJobs::Sequence configurationGeneration_;
    ContextCore::ConfigurationHealthReport configurationHealth_ = ContextCore::ConfigurationHealthReport::empty();
    std::optional<ContextCore::ConfigurationIssueBaseline> configurationIssueBaseline_;
    std::optional<ContextCore::ConfigurationIssueVerification> configurationIssueVerification_;
    std::optional<ContextCore::ManagedSkillHealth> managedSkillHealth_;
    std::optional<QString> managedSkillHealthError_;
    bool isVerifyingConfigurationIssues_ = false;
    bool isCheckingManagedSkills_ = false;
};

} // namespace Ferrowind

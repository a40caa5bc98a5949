/*
 * Runs the setup audit and the skill manager's check as background jobs and publishes their
 * outcomes as fields with change signals. An audit's report is stored in its apply step, and a
 * continuation then decides whether the manager is asked again. Verification wraps a refresh
 * supplied by the caller and compares the baseline with whichever report is held at the end.
 * Audits supersede one another through a sequence, while manager checks and verifications are kept
 * single by their flags.
 */
#include "app/Core/ConfigurationHealthModel.h"

#include "ContextCore/Audits/AgentSetupAudit.h"
#include "ContextCore/Audits/SkillActivityFindings.h"
#include "ContextCore/Support/HomeFolder.h"

#include "app/Core/ModelField.h"

#include <expected>

namespace Ferrowind {

using ContextCore::ConfigurationHealthReport;
using ContextCore::ManagedSkillHealth;
using ContextCore::ManagedSkillHealthError;

namespace {

// The bytes read at most from each audited file.
constexpr std::int64_t auditedFileBytes = 524288;

} // namespace

ConfigurationHealthModel::ConfigurationHealthModel(BackgroundJobs& jobs, QObject* parent)
    : QObject(parent)
    , jobs_(jobs)
{
}

QString ConfigurationHealthModel::managedSkillCheckFailure()
{
    return QStringLiteral("Could not verify agent-config. Install or update the manager with status --json support, "
                          "then check again. No skill files were changed.");
}

// Two steps joined by followedBy: the audit job, then possibly a manager check. With two quick
// calls, the second makes the first stale, so the first stores nothing, skips the manager and
// still finishes its future.
QFuture<void> ConfigurationHealthModel::refreshConfigurationHealth(AuditInputs inputs)
{
    if (jobs_.isStopped())
        return QtFuture::makeReadyFuture();
    // Set by `apply`, which runs only while this call is still the newest.
    auto stored = std::make_shared<bool>(false);
    // The job takes the default Generation::next, so starting it asks an audit still running from
    // an earlier call to stop.
    const QFuture<void> audited = jobs_.run<ConfigurationHealthReport>({
        .work =
            [inputs = std::move(inputs)](std::stop_token stop) {
                // Runs on a worker and reads only the captured inputs, never the model's fields,
                // which belong to the main thread.
                ConfigurationHealthReport report = ContextCore::AgentSetupAudit::audit(inputs.home, inputs.project,
                    std::nullopt, std::nullopt, auditedFileBytes, inputs.instructionProjects, stop);
                // Either the pointer or the snapshot inside it may be missing; the audit's own
                // findings are then the whole report.
                if (!inputs.skillActivity || !inputs.skillActivity->has_value())
                    return report;
                // A static empty list lets both branches below yield a reference, so the shared
                // catalog's records are not copied.
                static const std::vector<ContextCore::SkillRecord> noRecords;
                const std::vector<ContextCore::SkillRecord>& records
                    = inputs.catalog && inputs.catalog->has_value() ? (*inputs.catalog)->records : noRecords;
                ContextCore::ZeroInvocationFindings unused
                    = ContextCore::SkillActivityFindings::zeroInvocations(records, **inputs.skillActivity);
                for (ContextCore::ConfigurationHealthIssue& issue : unused.issues)
                    report.issues.push_back(std::move(issue));
                for (ContextCore::ConfigurationFileCheck& check : unused.files) {
                    // The path is copied first because the next line moves the check away.
                    report.scannedFiles.push_back(check.path);
                    report.files.push_back(std::move(check));
                }
                return report;
            },
        .apply =
            [this, stored](ConfigurationHealthReport& report) {
                // The flag is set only after the report is stored, and the continuation below
                // reads it once the job has ended.
                setConfigurationHealth(std::move(report));
                *stored = true;
            },
        .sequence = &configurationGeneration_,
    });
    // This step also runs when the audit was stale or ended without a result, which is why it
    // needs `stored` to tell the cases apart.
    return jobs_.followedBy(audited, [this, stored] {
        // The manager is asked again only once a check was made, and only after a stored report.
        if (*stored && !jobs_.isStopped() && (managedSkillHealth_ || managedSkillHealthError_))
            return checkManagedSkills(ContextCore::currentHomeFolder());
        return QtFuture::makeReadyFuture();
    });
}

QFuture<void> ConfigurationHealthModel::verifyConfigurationIssues(std::function<QFuture<void>()> refresh)
{
    if (!configurationIssueBaseline_ || isVerifyingConfigurationIssues_ || jobs_.isStopped())
        return QtFuture::makeReadyFuture();
    // A copy, because the baseline can be replaced through its setter while the refresh is under
    // way.
    const ContextCore::ConfigurationIssueBaseline baseline = *configurationIssueBaseline_;
    // Raised before refresh() is called, so a second verification started from inside it is turned
    // away by the check above.
    setIsVerifyingConfigurationIssues(true);
    return jobs_.followedBy(refresh(), [this, baseline] {
        // Whatever report is held now, also when a newer refresh replaced the one started here.
        setConfigurationIssueVerification(baseline.verify(configurationHealth_));
        // Lowered after the verification is set, so a listener to this flag finds the new result.
        // If the jobs stop first, the step is dropped and the flag stays up.
        setIsVerifyingConfigurationIssues(false);
        return QtFuture::makeReadyFuture();
    });
}

QFuture<void> ConfigurationHealthModel::checkManagedSkills(std::filesystem::path home)
{
    // run() raises the flag before it returns, so a second call is refused at once, even before a
    // worker has begun.
    if (isCheckingManagedSkills_ || jobs_.isStopped())
        return QtFuture::makeReadyFuture();
    using Outcome = std::expected<ManagedSkillHealth, ManagedSkillHealthError>;
    // Without a sequence no later job can make this one stale; only stopping the jobs drops its
    // outcome.
    return jobs_.run<Outcome>({
        .work =
            [home = std::move(home)](std::stop_token stop) {
                // A local copy of the settings, so the stop token reaches this check alone.
                auto settings = ContextCore::ExternalToolSettings::current();
                settings.stopToken = stop;
                return ManagedSkillHealth::check(home, settings);
            },
        .apply =
            [this](Outcome& outcome) {
                if (outcome) {
                    setManagedSkillHealth(std::move(*outcome));
                    // On success the report's signal goes out before the old error is cleared, so
                    // a listener to it may briefly see both. Once both setters are done, exactly
                    // one of the two is held, which refreshConfigurationHealth takes as the sign
                    // that a check was made.
                    setManagedSkillHealthError(std::nullopt);
                } else {
                    setManagedSkillHealth(std::nullopt);
                    setManagedSkillHealthError(managedSkillCheckFailure());
                }
            },
        .flags = {{"isCheckingManagedSkills", [this](bool value) { setIsCheckingManagedSkills(value); }}},
    });
}

void ConfigurationHealthModel::setConfigurationHealth(ConfigurationHealthReport value)
{
    ModelField::assign(
        this, configurationHealth_, std::move(value), &ConfigurationHealthModel::configurationHealthChanged);
}

void ConfigurationHealthModel::setConfigurationIssueBaseline(
    const std::optional<ContextCore::ConfigurationIssueBaseline>& value)
{
    ModelField::assign(
        this, configurationIssueBaseline_, value, &ConfigurationHealthModel::configurationIssueBaselineChanged);
}

void ConfigurationHealthModel::setConfigurationIssueVerification(
    const std::optional<ContextCore::ConfigurationIssueVerification>& value)
{
    ModelField::assign(
        this, configurationIssueVerification_, value, &ConfigurationHealthModel::configurationIssueVerificationChanged);
}

void ConfigurationHealthModel::setManagedSkillHealth(std::optional<ManagedSkillHealth> value)
{
    // A new report always notifies; only none after none stays silent.
    if (!value && !managedSkillHealth_)
        return;
    // Assigned without comparing with the old report, and before the signal, so listeners read the
    // new value.
    managedSkillHealth_ = std::move(value);
    emit managedSkillHealthChanged();
}

void ConfigurationHealthModel::setManagedSkillHealthError(const std::optional<QString>& value)
{
    ModelField::assign(
        this, managedSkillHealthError_, value, &ConfigurationHealthModel::managedSkillHealthErrorChanged);
}

void ConfigurationHealthModel::setIsVerifyingConfigurationIssues(bool value)
{
    ModelField::assign(
        this, isVerifyingConfigurationIssues_, value, &ConfigurationHealthModel::isVerifyingConfigurationIssuesChanged);
}

// Driven by the job's flag: true at the start, false after apply, so listeners find the outcome
// stored when it drops.
void ConfigurationHealthModel::setIsCheckingManagedSkills(bool value)
{
    ModelField::assign(
        this, isCheckingManagedSkills_, value, &ConfigurationHealthModel::isCheckingManagedSkillsChanged);
}

} // namespace Ferrowind

#include "moc_ConfigurationHealthModel.cpp"

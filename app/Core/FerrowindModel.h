#pragma once

#include "app/Core/AllowanceModel.h"
#include "app/Core/BackgroundJobs.h"
#include "app/Core/ConfigurationHealthModel.h"
#include "app/Core/ContextModel.h"
#include "app/Core/FerrowindDiscovery.h"
#include "app/Core/NavigationModel.h"
#include "app/Core/SessionTimeModel.h"
#include "app/Core/SkillAnalysisModel.h"
#include "app/Core/SkillsModel.h"
#include "app/Core/TelemetryModel.h"
#include "app/Core/UsageModel.h"
#include "app/Core/WorkingFolderModel.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace Ferrowind {

// The application's one central state object, the hub that every screen receives. Its state lives
// in one part per subsystem, each with its own fields, change signals and operations; the hub holds
// the parts, the worker pool every part's background work runs on, and the operations that span
// parts. Confined to the main thread.
class FerrowindModel : public QObject {
    Q_OBJECT
public:
    // `allowanceAutoCheck`, when given, is assigned after every field has its start value, so it
    // also overwrites the stored setting. The constructor starts no work.
    // `discover` runs on worker threads; by default the application's own discovery.
    // `telemetry` is for tests only: the application always reads the default stack and keeps its
    // history in the support folder.
    // `usage` and `loadQuota` read local usage and check allowances on worker threads; by default
    // the real clients.
    explicit FerrowindModel(DiscoverFunction discover = FerrowindDiscoveryDefaults::discover(),
        std::optional<bool> allowanceAutoCheck = std::nullopt, TelemetrySetup telemetry = {},
        UsageSetup usage = UsageSetup::defaults(), LoadQuotaFunction loadQuota = AllowanceDefaults::loadQuota(),
        QObject* parent = nullptr);
    // The real usage and allowance clients, with a parent.
    FerrowindModel(
        DiscoverFunction discover, std::optional<bool> allowanceAutoCheck, TelemetrySetup telemetry, QObject* parent)
        : FerrowindModel(std::move(discover), allowanceAutoCheck, std::move(telemetry), UsageSetup::defaults(),
            AllowanceDefaults::loadQuota(), parent)
    {
    }
    // Stops every running job and waits for the (stopping) workers.
    ~FerrowindModel() override;

    NavigationModel& navigation() { return navigation_; }
    const NavigationModel& navigation() const { return navigation_; }
    ContextModel& context() { return context_; }
    const ContextModel& context() const { return context_; }
    UsageModel& usage() { return usage_; }
    const UsageModel& usage() const { return usage_; }
    AllowanceModel& allowance() { return allowance_; }
    const AllowanceModel& allowance() const { return allowance_; }
    ConfigurationHealthModel& configurationHealth() { return configurationHealth_; }
    const ConfigurationHealthModel& configurationHealth() const { return configurationHealth_; }
    SkillAnalysisModel& skillAnalysis() { return skillAnalysis_; }
    const SkillAnalysisModel& skillAnalysis() const { return skillAnalysis_; }
    SkillsModel& skills() { return skills_; }
    const SkillsModel& skills() const { return skills_; }
    SessionTimeModel& sessionTime() { return sessionTime_; }
    const SessionTimeModel& sessionTime() const { return sessionTime_; }
    TelemetryModel& telemetry() { return telemetry_; }
    const TelemetryModel& telemetry() const { return telemetry_; }
    WorkingFolderModel& workingFolder() { return workingFolder_; }
    const WorkingFolderModel& workingFolder() const { return workingFolder_; }
    // The application's jobs. Screens and sheets run theirs in scopes of these and hand them the
    // jobs that must report back after they close; stopWork() stops them all.
    BackgroundJobs& jobs() { return jobs_; }

    // The full rescan of the local context over the added project folders. Runs discovery, the
    // skill catalog and the projects on a worker thread and applies them only while this run is
    // still the newest; the returned future finishes when the run has ended. Never fails: failures
    // end as status and error fields.
    QFuture<void> refresh();
    // A local usage read (the usage part's); `force` says the user asked for it.
    QFuture<void> refreshUsage(bool force) { return usage_.refreshUsage(force); }
    // One reading of the local telemetry stack for the telemetry screen's check: shows it and, when a
    // collector answered, keeps it in the history. Does nothing while a check runs; the returned
    // future finishes when the check has ended.
    QFuture<void> refreshTelemetry();
    // Rediscovery, catalog and projects only. A run of the same sequence as refresh(): only the
    // newest run of either applies and clears isLoading. Asked while a discovery is loading, it
    // changes nothing now and runs once that discovery has ended (many such requests, one rescan);
    // the returned future then finishes with that rescan.
    QFuture<void> refreshSkillLibrary();
    // Runs the full refresh, then sorts the remembered skill issues into still detected, cleared and
    // unverified. Without a baseline, or while a verification runs, nothing happens.
    QFuture<void> verifySkillIssues();
    // Reads the agents' session logs for signs of skill use off the main thread, shows the snapshot,
    // keeps it in its store (a failure to keep it changes nothing) and then refreshes configuration
    // health. Refused while a scan runs.
    QFuture<void> refreshSkillActivity();
    // Audits the agents' configuration files of the home folder, the held working folder and every
    // catalogued project off the main thread; only the newest call stores its report. Never fails.
    QFuture<void> refreshConfigurationHealth();
    // Refreshes configuration health, then sorts the baseline the configuration-health screen stored.
    QFuture<void> verifyConfigurationIssues();
    // Asks the outside skill manager agent-config for its status report.
    QFuture<void> checkManagedSkills();
    // The sentence of the first kind of work still running in any part; none when the model is idle.
    std::optional<QString> activeWorkDescription() const;
    // Stops every running job at once and drops their results; nothing starts afterwards. For quitting.
    void stopWork();

private:
    using DiscoveryOutcome = std::expected<AnalyzedDiscovery, FerrowindDiscoveryError>;
    // Runs the discovery function on a worker thread over the added project folders; `apply` gets
    // the outcome on the main thread while the run is current.
    QFuture<void> runDiscovery(BackgroundJobs::Sequence* sequence, std::vector<BackgroundJobs::Flag> flags,
        std::function<void(DiscoveryOutcome&)> apply);

    // Keeps a reachable reading in the history on a worker; on the main thread the returned list
    // replaces the shown history while `current` holds, and a failure becomes lastError in any case.
    // `done` runs last; when the jobs are stopped first it is dropped unrun.
    void retainTelemetry(
        ContextCore::ObservabilitySnapshot snapshot, std::function<bool()> current, std::function<void()> done);

    // Starts the rescan asked for while a discovery was loading, once none is.
    void runQueuedRescan();

    const DiscoverFunction discover_;
    // Declared first: destroyed last, so it waits for workers that the jobs already asked to stop.
    QThreadPool workers_;
    // The generations of the context runs.
    BackgroundJobs::Sequence refreshGeneration_;
    BackgroundJobs jobs_;
    NavigationModel navigation_;
    ContextModel context_;
    UsageModel usage_;
    AllowanceModel allowance_;
    ConfigurationHealthModel configurationHealth_;
    SkillAnalysisModel skillAnalysis_;
    SkillsModel skills_;
    SessionTimeModel sessionTime_;
    TelemetryModel telemetry_;
    WorkingFolderModel workingFolder_;
    // The end of the library rescan asked for while a discovery was loading; none when none is asked.
    std::shared_ptr<QPromise<void>> queuedRescan_;
};

} // namespace Ferrowind

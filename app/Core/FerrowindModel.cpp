#include "app/Core/FerrowindModel.h"

#include "ContextCore/Analysis/SkillActivityHistory.h"
#include "ContextCore/Support/HomeFolder.h"

#include <QFile>
#include <QPromise>

#include <memory>
#include <stop_token>

namespace Ferrowind {

FerrowindModel::FerrowindModel(DiscoverFunction discover, std::optional<bool> allowanceAutoCheck,
    TelemetrySetup telemetry, UsageSetup usage, LoadQuotaFunction loadQuota, QObject* parent)
    : QObject(parent)
    , discover_(std::move(discover))
    , jobs_(&workers_)
    , context_(jobs_)
    , usage_(jobs_, usage)
    , allowance_(jobs_, navigation_, std::move(loadQuota), usage.clock)
    , configurationHealth_(jobs_)
    , skills_(jobs_, navigation_, context_)
    , sessionTime_(jobs_, navigation_)
    , telemetry_(std::move(telemetry))
{
    if (allowanceAutoCheck)
        navigation_.setAutoCheckAllowance(*allowanceAutoCheck);
    // Every choice of a usage service clears the single allowance error, after the chosen model.
    connect(
        &usage_, &UsageModel::usageServiceAssigned, &allowance_, [this] { allowance_.setQuotaError(std::nullopt); });
    // Queued: the flag falls inside a job's last step, and the rescan starts a job of its own.
    connect(&context_, &ContextModel::isLoadingChanged, this, &FerrowindModel::runQueuedRescan, Qt::QueuedConnection);
}

FerrowindModel::~FerrowindModel()
{
    jobs_.stop();
    workers_.waitForDone();
}

void FerrowindModel::stopWork()
{
    jobs_.stop();
}

std::optional<QString> FerrowindModel::activeWorkDescription() const
{
    if (context_.isLoading() || context_.isContextRefreshRunning() || context_.isSkillFolderLoading()
        || context_.isVerifyingSkillIssues() || configurationHealth_.isVerifyingConfigurationIssues())
        return QStringLiteral("A local context review is still running.");
    if (usage_.isUsageLoading() || usage_.isDevinLoading())
        return QStringLiteral("Local usage history is still being read.");
    if (telemetry_.isTelemetryLoading())
        return QStringLiteral("Local telemetry is still being read.");
    if (skillAnalysis_.isSkillActivityLoading())
        return QStringLiteral("Skill activity history is still being read.");
    if (sessionTime_.isSessionTimeLoading())
        return QStringLiteral("Session time is still being read.");
    if (allowance_.isQuotaLoading())
        return QStringLiteral("A provider allowance check is still running.");
    return std::nullopt;
}

QFuture<void> FerrowindModel::runDiscovery(BackgroundJobs::Sequence* sequence, std::vector<BackgroundJobs::Flag> flags,
    std::function<void(DiscoveryOutcome&)> apply)
{
    std::vector<std::filesystem::path> roots;
    for (const QString& root : navigation_.extraRoots())
        roots.emplace_back(QFile::encodeName(root).toStdString());
    // The worker captures the function and the folders, never the model.
    return jobs_.run<DiscoveryOutcome>({
        .work = [discover = discover_, roots = std::move(roots)](std::stop_token stop) -> DiscoveryOutcome {
            try {
                auto discovered = discover(roots, stop);
                if (!discovered)
                    return std::unexpected(std::move(discovered).error());
                return AnalyzedDiscovery::analyze(std::move(*discovered));
            } catch (...) {
                // A scan must end as a failure the user sees, never as a refresh that never ends.
                return std::unexpected(
                    FerrowindDiscoveryError {QStringLiteral("Local context discovery stopped unexpectedly.")});
            }
        },
        .apply = std::move(apply),
        .sequence = sequence,
        .flags = std::move(flags),
    });
}

namespace {

// A run's end as a future: finished by the run's last step, or cancelled and finished when the steps
// still to come are dropped (the model went away or its work was stopped).
struct RunEnd {
    std::shared_ptr<QPromise<void>> promise = [] {
        auto made = std::make_shared<QPromise<void>>();
        made->start();
        return made;
    }();

    QFuture<void> future() const { return promise->future(); }
};

} // namespace

QFuture<void> FerrowindModel::refresh()
{
    if (jobs_.isStopped())
        return QtFuture::makeReadyFuture();
    // A usage read starts beside the run; nothing waits for it.
    usage_.refreshUsage(false);
    ContextModel& context = context_;
    // The run holds this flag from its start to its very end, past the discovery half.
    const std::vector<BackgroundJobs::Flag> running {
        {"isContextRefreshRunning", [&context](bool value) { context.setIsContextRefreshRunning(value); }}};
    const std::uint64_t holder = jobs_.hold(running);
    const QFuture<void> discovered
        = runDiscovery(&refreshGeneration_, {{"isLoading", [&context](bool value) { context.setIsLoading(value); }}},
            [&context](DiscoveryOutcome& outcome) {
                if (outcome) {
                    const std::size_t projects = outcome->discovery.projects.size();
                    const std::size_t items = outcome->discovery.report.items.size();
                    const double elapsed = outcome->discovery.report.elapsed;
                    context.applyDiscovery(std::move(*outcome));
                    context.setDiscoveryStatus(ContextModel::discoveryStatusLine(projects, items, elapsed, QLocale()));
                } else {
                    context.setLastError(outcome.error().message);
                    context.setDiscoveryStatus(context.discoveryReport()
                            ? QStringLiteral("Refresh failed · showing previous results")
                            : QStringLiteral("Discovery needs attention"));
                }
            });
    const std::uint64_t generation = refreshGeneration_.newest();
    const std::function<bool()> current = [this, generation] { return refreshGeneration_.newest() == generation; };

    // The telemetry half reads the stack beside discovery, in the same generation: a newer run
    // stops it, and stopping all jobs does too.
    auto reading = std::make_shared<std::optional<ContextCore::ObservabilitySnapshot>>();
    const QFuture<void> telemetryRead = jobs_.run<ContextCore::ObservabilitySnapshot>({
        .work = telemetry_.reader(),
        .apply = [reading](ContextCore::ObservabilitySnapshot& snapshot) { *reading = std::move(snapshot); },
        .sequence = &refreshGeneration_,
        .generation = BackgroundJobs::Generation::newest,
        .flags = {},
    });

    context.setLoadStarted(QDateTime::currentDateTimeUtc());
    context.setDiscoveryStatus(context.discoveryReport()
            ? QStringLiteral("Refreshing while previous results remain available…")
            : QStringLiteral("Reading local context metadata…"));
    context.setLastError(std::nullopt);
    // With no skill activity held yet, the stored snapshot is read beside discovery; the audit of
    // this run waits for it, since its zero-invocation findings read it.
    QFuture<void> activityLoaded = QtFuture::makeReadyFuture();
    if (!skillAnalysis_.skillActivity()) {
        activityLoaded = jobs_.run<std::optional<ContextCore::SkillActivitySnapshot>>({
            .work = [store = skillAnalysis_.skillActivityStore()](std::stop_token) { return store->load(); },
            .apply =
                [this](std::optional<ContextCore::SkillActivitySnapshot>& stored) {
                    // A scan that ended meanwhile is newer than anything stored.
                    if (stored && !skillAnalysis_.skillActivity())
                        skillAnalysis_.setSkillActivity(std::move(stored));
                },
            .sequence = nullptr,
            .flags = {},
        });
    }

    const RunEnd end;
    const std::function<void()> finish = [this, running, holder, end] {
        jobs_.release(running, holder);
        end.promise->finish();
    };
    jobs_.whenFinished(discovered, [this, current, telemetryRead, reading, activityLoaded, finish] {
        if (!current()) {
            // A newer run took over and stopped this run's reading, which is of no use.
            jobs_.whenFinished(telemetryRead, finish);
            return;
        }
        // The working folder is reloaded and then the configuration health audited (it reads that
        // folder) beside the telemetry read; both guard themselves with their own generations, and
        // the run ends only once they have. A folder load already running is the user's newer
        // choice, which a reload of the held folder would make stale: then nothing is reloaded.
        const QFuture<void> folder = skills_.skillFolderContext() && !context_.isSkillFolderLoading()
            ? skills_.loadSkillFolder(QFile::decodeName(QByteArray::fromStdString(skills_.skillFolderContext()->path)))
            : QtFuture::makeReadyFuture();
        const QFuture<void> health
            = jobs_.followedBy(jobs_.followedBy(folder, [activityLoaded] { return activityLoaded; }),
                [this] { return refreshConfigurationHealth(); });
        const std::function<void()> finishAfterHealth = [this, health, finish] { jobs_.whenFinished(health, finish); };
        jobs_.whenFinished(telemetryRead, [this, current, reading, finish = finishAfterHealth] {
            auto history = std::make_shared<std::optional<std::vector<ContextCore::ObservabilitySnapshot>>>();
            const QFuture<void> loaded = jobs_.run<std::vector<ContextCore::ObservabilitySnapshot>>({
                .work = [store = telemetry_.snapshotStore()](std::stop_token) { return store->load(); },
                .apply
                = [history](std::vector<ContextCore::ObservabilitySnapshot>& list) { *history = std::move(list); },
                .sequence = nullptr,
                .flags = {},
            });
            jobs_.whenFinished(loaded, [this, current, reading, history, finish] {
                if (!current() || !*reading) {
                    finish();
                    return;
                }
                telemetry_.setTelemetry(**reading);
                telemetry_.setTelemetryHistory(history->value_or(std::vector<ContextCore::ObservabilitySnapshot> {}));
                if (!(*reading)->collectorReachable) {
                    finish();
                    return;
                }
                retainTelemetry(std::move(**reading), current, finish);
            });
        });
    });
    return end.future();
}

QFuture<void> FerrowindModel::refreshTelemetry()
{
    if (telemetry_.isTelemetryLoading() || jobs_.isStopped())
        return QtFuture::makeReadyFuture();
    TelemetryModel& telemetry = telemetry_;
    const std::vector<BackgroundJobs::Flag> loading {
        {"isTelemetryLoading", [&telemetry](bool value) { telemetry.setIsTelemetryLoading(value); }}};
    const std::uint64_t holder = jobs_.hold(loading);
    const RunEnd end;
    const std::function<void()> finish = [this, loading, holder, end] {
        jobs_.release(loading, holder);
        end.promise->finish();
    };
    auto reading = std::make_shared<std::optional<ContextCore::ObservabilitySnapshot>>();
    const QFuture<void> read = jobs_.run<ContextCore::ObservabilitySnapshot>({
        .work = telemetry_.reader(),
        .apply = [reading](ContextCore::ObservabilitySnapshot& snapshot) { *reading = std::move(snapshot); },
        .sequence = nullptr,
        .flags = {},
    });
    jobs_.whenFinished(read, [this, reading, finish] {
        if (!*reading) {
            finish();
            return;
        }
        telemetry_.setTelemetry(**reading);
        // Without a collector the history is neither read nor appended to.
        if (!(*reading)->collectorReachable) {
            finish();
            return;
        }
        // A check cannot be overtaken: its history always applies.
        retainTelemetry(
            std::move(**reading), [] { return true; }, finish);
    });
    return end.future();
}

void FerrowindModel::retainTelemetry(
    ContextCore::ObservabilitySnapshot snapshot, std::function<bool()> current, std::function<void()> done)
{
    using Appended
        = std::expected<std::vector<ContextCore::ObservabilitySnapshot>, ContextCore::TelemetrySnapshotStoreError>;
    auto appended = std::make_shared<std::optional<Appended>>();
    const QFuture<void> stored = jobs_.run<Appended>({
        .work = [store = telemetry_.snapshotStore(), snapshot = std::move(snapshot)](
                    std::stop_token) { return store->append(snapshot); },
        .apply = [appended](Appended& result) { *appended = std::move(result); },
        .sequence = nullptr,
        .flags = {},
    });
    jobs_.whenFinished(stored, [this, appended, current = std::move(current), done = std::move(done)] {
        if (*appended) {
            if (!**appended)
                // The reading stays on screen; only its keeping failed, whichever run this was.
                context_.setLastError(TelemetryModel::retentionFailure((*appended)->error()));
            else if (current())
                telemetry_.setTelemetryHistory(std::move(**appended).value());
        }
        done();
    });
}

QFuture<void> FerrowindModel::refreshConfigurationHealth()
{
    ConfigurationHealthModel::AuditInputs inputs;
    inputs.home = ContextCore::currentHomeFolder();
    if (skills_.skillFolderContext())
        inputs.project = std::filesystem::path(skills_.skillFolderContext()->path);
    for (const ContextCore::AIContextProject& project : context_.projects())
        inputs.instructionProjects.emplace_back(project.path);
    // The records are shared, not copied: a copy of a large catalog takes longer than a frame.
    if (skillAnalysis_.skillActivity()) {
        inputs.skillActivity = skillAnalysis_.sharedSkillActivity();
        inputs.catalog = context_.sharedCatalog();
    }
    return configurationHealth_.refreshConfigurationHealth(std::move(inputs));
}

QFuture<void> FerrowindModel::verifyConfigurationIssues()
{
    return configurationHealth_.verifyConfigurationIssues([this] { return refreshConfigurationHealth(); });
}

QFuture<void> FerrowindModel::checkManagedSkills()
{
    return configurationHealth_.checkManagedSkills(ContextCore::currentHomeFolder());
}

QFuture<void> FerrowindModel::refreshSkillLibrary()
{
    if (jobs_.isStopped())
        return QtFuture::makeReadyFuture();
    if (context_.isLoading()) {
        // A rescan asked for right after a change must not be lost to the discovery already
        // running, which may have read the folders before the change.
        if (!queuedRescan_) {
            queuedRescan_ = std::make_shared<QPromise<void>>();
            queuedRescan_->start();
        }
        return queuedRescan_->future();
    }
    ContextModel& context = context_;
    const QFuture<void> ended = runDiscovery(
        // A library scan takes its place in the refresh sequence: a newer refresh outranks it, and
        // it outranks any older refresh still running.
        &refreshGeneration_, {{"isLoading", [&context](bool value) { context.setIsLoading(value); }}},
        [&context](DiscoveryOutcome& outcome) {
            if (outcome) {
                context.applyDiscovery(std::move(*outcome));
                // Plain integers here, unlike the full refresh's grouped counts.
                context.setDiscoveryStatus(QString::number(context.catalog()->physicalSkillCount())
                    + QStringLiteral(" physical skills · ") + QString::number(context.catalog()->exposureCount())
                    + QStringLiteral(" locations"));
            } else {
                context.setLastError(outcome.error().message);
            }
        });
    context.setLastError(std::nullopt);
    return ended;
}

void FerrowindModel::runQueuedRescan()
{
    if (!queuedRescan_ || context_.isLoading() || jobs_.isStopped())
        return;
    const std::shared_ptr<QPromise<void>> asked = std::move(queuedRescan_);
    queuedRescan_.reset();
    // Dropped unrun when the work stops first, which cancels and finishes the asker's future.
    jobs_.whenFinished(refreshSkillLibrary(), [asked] { asked->finish(); });
}

QFuture<void> FerrowindModel::verifySkillIssues()
{
    return skills_.verifySkillIssues([this] { return refresh(); });
}

QFuture<void> FerrowindModel::refreshSkillActivity()
{
    if (skillAnalysis_.isSkillActivityLoading() || jobs_.isStopped())
        return QtFuture::makeReadyFuture();
    SkillAnalysisModel& analysis = skillAnalysis_;
    ContextCore::SkillActivityLimits limits;
    limits.maximumFiles = 12'000;
    limits.maximumBytes = 20'000'000'000;
    limits.maximumSeconds = 90.0;
    limits.maximumLineBytes = 8'000'000;
    // The snapshot as shown, for the store: shared with the model rather than copied.
    auto scanned = std::make_shared<SkillAnalysisModel::SharedSkillActivity>();
    const QFuture<void> scan = jobs_.run<ContextCore::SkillActivitySnapshot>({
        .work = [home = ContextCore::currentHomeFolder(), limits](
                    std::stop_token stop) { return ContextCore::SkillActivityHistory(home, limits).scan(stop); },
        .apply =
            [&analysis, scanned](ContextCore::SkillActivitySnapshot& snapshot) {
                analysis.setSkillActivity(std::move(snapshot));
                *scanned = analysis.sharedSkillActivity();
            },
        .sequence = nullptr,
        // Lowered after the snapshot is shown.
        .flags = {{"isSkillActivityLoading", [&analysis](bool value) { analysis.setIsSkillActivityLoading(value); }}},
    });
    const QFuture<void> kept = jobs_.followedBy(scan, [this, scanned] {
        if (!*scanned)
            return QtFuture::makeReadyFuture();
        // A snapshot that cannot be kept is still shown and still feeds the audit.
        return jobs_.run<bool>({
            .work = [store = skillAnalysis_.skillActivityStore(), snapshot = *scanned](
                        std::stop_token) { return store->save(**snapshot).has_value(); },
            .apply = [](bool&) {},
            .sequence = nullptr,
            .flags = {},
        });
    });
    return jobs_.followedBy(kept, [this, scanned] {
        if (!*scanned || jobs_.isStopped())
            return QtFuture::makeReadyFuture();
        return refreshConfigurationHealth();
    });
}

} // namespace Ferrowind

#include "moc_FerrowindModel.cpp"

#include "app/Core/FerrowindModel.h"

#include <QFile>

namespace Ferrowind {

FerrowindModel::FerrowindModel(DiscoverFunction discover, std::optional<bool> allowanceAutoCheck, QObject* parent)
    : QObject(parent)
    , discover_(std::move(discover))
    , jobs_(&workers_)
    , context_(jobs_)
    , sessionTime_(jobs_, navigation_)
{
    if (allowanceAutoCheck)
        navigation_.setAutoCheckAllowance(*allowanceAutoCheck);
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
                return discover(roots, stop);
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

QFuture<void> FerrowindModel::refresh()
{
    if (jobs_.isStopped())
        return QtFuture::makeReadyFuture();
    // The usage read starts here, beside the run, once local usage joins the model.
    ContextModel& context = context_;
    // Each flag stays raised until the newest run that raised it ends.
    const QFuture<void> ended = runDiscovery(&refreshGeneration_,
        {{"isContextRefreshRunning", [&context](bool value) { context.setIsContextRefreshRunning(value); }},
            {"isLoading", [&context](bool value) { context.setIsLoading(value); }}},
        [&context](DiscoveryOutcome& outcome) {
            if (outcome) {
                const std::size_t projects = outcome->projects.size();
                const std::size_t items = outcome->report.items.size();
                const double elapsed = outcome->report.elapsed;
                context.applyDiscovery(std::move(*outcome));
                context.setDiscoveryStatus(ContextModel::discoveryStatusLine(projects, items, elapsed, QLocale()));
            } else {
                context.setLastError(outcome.error().message);
                context.setDiscoveryStatus(context.discoveryReport()
                        ? QStringLiteral("Refresh failed · showing previous results")
                        : QStringLiteral("Discovery needs attention"));
            }
            // The telemetry half, the working folder's reload and the configuration health run
            // here, once those subsystems join the model; only the current run may write their errors.
        });
    context.setLoadStarted(QDateTime::currentDateTimeUtc());
    context.setDiscoveryStatus(context.discoveryReport()
            ? QStringLiteral("Refreshing while previous results remain available…")
            : QStringLiteral("Reading local context metadata…"));
    context.setLastError(std::nullopt);
    // The stored skill-activity snapshot is loaded here, and the telemetry half starts beside
    // discovery, once those subsystems join the model.
    return ended;
}

QFuture<void> FerrowindModel::refreshSkillLibrary()
{
    if (context_.isLoading() || jobs_.isStopped())
        return QtFuture::makeReadyFuture();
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

} // namespace Ferrowind

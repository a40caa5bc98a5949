#include "app/Core/FerrowindModel.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QSettings>
#include <QThreadPool>
#include <QtConcurrent>

#include <charconv>
#include <exception>
#include <memory>

namespace Ferrowind {

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

} // namespace

FerrowindModel::FerrowindModel(DiscoverFunction discover, std::optional<bool> allowanceAutoCheck, QObject* parent)
    : QObject(parent)
    , discover(std::move(discover))
    , workers(new QThreadPool(this))
{
    const QSettings settings;
    sessionTimeZoneIDValue = settings.value(key(sessionTimeZoneKey)).toString();
    autoCheckAllowanceValue = settings.value(key(autoCheckAllowanceKey), false).toBool();
    extraRootsValue = settings.value(key(searchRootsKey)).toStringList();
    if (allowanceAutoCheck)
        setAutoCheckAllowance(*allowanceAutoCheck);
}

FerrowindModel::~FerrowindModel()
{
    stopSource.request_stop();
    workers->waitForDone();
}

void FerrowindModel::setSection(std::optional<AppSection> value) { assign(sectionValue, value, &FerrowindModel::sectionChanged); }
void FerrowindModel::setEvidenceOpen(bool value) { assign(evidenceOpenValue, value, &FerrowindModel::evidenceOpenChanged); }
void FerrowindModel::setSourcesMode(SourcesMode value) { assign(sourcesModeValue, value, &FerrowindModel::sourcesModeChanged); }
void FerrowindModel::setSearch(const QString& value) { assign(searchValue, value, &FerrowindModel::searchChanged); }
void FerrowindModel::setFilter(SkillFilter value) { assign(filterValue, value, &FerrowindModel::filterChanged); }
void FerrowindModel::setSkillsMode(SkillsMode value) { assign(skillsModeValue, value, &FerrowindModel::skillsModeChanged); }
void FerrowindModel::setRedundancyKindFilter(RedundancyKindFilter value) { assign(redundancyKindFilterValue, value, &FerrowindModel::redundancyKindFilterChanged); }
void FerrowindModel::setRedundancyAgentFilter(RedundancyAgentFilter value) { assign(redundancyAgentFilterValue, value, &FerrowindModel::redundancyAgentFilterChanged); }
void FerrowindModel::setSelectedRuntime(ContextCore::AgentRuntime value) { assign(selectedRuntimeValue, value, &FerrowindModel::selectedRuntimeChanged); }
void FerrowindModel::setSelectedTelemetryRuntime(ContextCore::AgentRuntime value) { assign(selectedTelemetryRuntimeValue, value, &FerrowindModel::selectedTelemetryRuntimeChanged); }
void FerrowindModel::setPendingSkillRuntime(std::optional<ContextCore::AgentRuntime> value) { assign(pendingSkillRuntimeValue, value, &FerrowindModel::pendingSkillRuntimeChanged); }
void FerrowindModel::setPendingSkillInvocation(std::optional<ContextCore::InvocationMode> value) { assign(pendingSkillInvocationValue, value, &FerrowindModel::pendingSkillInvocationChanged); }
void FerrowindModel::setPendingSkillAllFolders(bool value) { assign(pendingSkillAllFoldersValue, value, &FerrowindModel::pendingSkillAllFoldersChanged); }

void FerrowindModel::setSessionTimeZoneID(const QString& value)
{
    assign(sessionTimeZoneIDValue, value, &FerrowindModel::sessionTimeZoneIDChanged);
    QSettings().setValue(key(sessionTimeZoneKey), sessionTimeZoneIDValue);
    // The session-time report is rebuilt here once session time joins the model.
}

void FerrowindModel::setAutoCheckAllowance(bool value)
{
    assign(autoCheckAllowanceValue, value, &FerrowindModel::autoCheckAllowanceChanged);
    QSettings().setValue(key(autoCheckAllowanceKey), autoCheckAllowanceValue);
}

void FerrowindModel::setExtraRoots(const QStringList& value)
{
    assign(extraRootsValue, value, &FerrowindModel::extraRootsChanged);
    storeExtraRoots();
}

void FerrowindModel::storeExtraRoots()
{
    QSettings().setValue(key(searchRootsKey), extraRootsValue);
}

template <typename T>
void FerrowindModel::retire(T&& value)
{
    auto holder = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    workers->start([holder = std::move(holder)]() mutable { holder.reset(); });
}

void FerrowindModel::setDiscoveryReport(std::optional<ContextCore::AIContextDiscoveryReport> value)
{
    // Reports of two runs nearly always differ in their elapsed time: that is tested before
    // thousands of items and rankings are compared on the main thread.
    const bool differs = value.has_value() != discoveryReportValue.has_value()
        || (value && (value->elapsed != discoveryReportValue->elapsed || *value != *discoveryReportValue));
    assignLarge(discoveryReportValue, std::move(value), &FerrowindModel::discoveryReportChanged, differs);
}

void FerrowindModel::setCatalog(std::optional<ContextCore::SkillCatalogSnapshot> value)
{
    const bool differs = value.has_value() != catalogValue.has_value()
        || (value && (value->generatedAt != catalogValue->generatedAt || *value != *catalogValue));
    assignLarge(catalogValue, std::move(value), &FerrowindModel::catalogChanged, differs);
    // The redundancy summary is recomputed here, on every assignment, once skill analysis joins.
}

void FerrowindModel::setProjects(std::vector<ContextCore::AIContextProject> value)
{
    const bool differs = value != projectsValue;
    assignLarge(projectsValue, std::move(value), &FerrowindModel::projectsChanged, differs);
}

void FerrowindModel::setIsLoading(bool value) { assign(isLoadingValue, value, &FerrowindModel::isLoadingChanged); }
void FerrowindModel::setIsContextRefreshRunning(bool value) { assign(isContextRefreshRunningValue, value, &FerrowindModel::isContextRefreshRunningChanged); }
void FerrowindModel::setIsSkillFolderLoading(bool value) { assign(isSkillFolderLoadingValue, value, &FerrowindModel::isSkillFolderLoadingChanged); }
void FerrowindModel::setIsVerifyingSkillIssues(bool value) { assign(isVerifyingSkillIssuesValue, value, &FerrowindModel::isVerifyingSkillIssuesChanged); }
void FerrowindModel::setIsVerifyingConfigurationIssues(bool value) { assign(isVerifyingConfigurationIssuesValue, value, &FerrowindModel::isVerifyingConfigurationIssuesChanged); }
void FerrowindModel::setIsUsageLoading(bool value) { assign(isUsageLoadingValue, value, &FerrowindModel::isUsageLoadingChanged); }
void FerrowindModel::setIsDevinLoading(bool value) { assign(isDevinLoadingValue, value, &FerrowindModel::isDevinLoadingChanged); }
void FerrowindModel::setIsTelemetryLoading(bool value) { assign(isTelemetryLoadingValue, value, &FerrowindModel::isTelemetryLoadingChanged); }
void FerrowindModel::setIsSkillActivityLoading(bool value) { assign(isSkillActivityLoadingValue, value, &FerrowindModel::isSkillActivityLoadingChanged); }
void FerrowindModel::setIsSessionTimeLoading(bool value) { assign(isSessionTimeLoadingValue, value, &FerrowindModel::isSessionTimeLoadingChanged); }
void FerrowindModel::setIsQuotaLoading(bool value) { assign(isQuotaLoadingValue, value, &FerrowindModel::isQuotaLoadingChanged); }

void FerrowindModel::setLastSuccessfulRefreshAt(const std::optional<QDateTime>& value) { assign(lastSuccessfulRefreshAtValue, value, &FerrowindModel::lastSuccessfulRefreshAtChanged); }
void FerrowindModel::setLoadStarted(const QDateTime& value) { assign(loadStartedValue, value, &FerrowindModel::loadStartedChanged); }
void FerrowindModel::setDiscoveryStatus(const QString& value) { assign(discoveryStatusValue, value, &FerrowindModel::discoveryStatusChanged); }
void FerrowindModel::setLastError(const std::optional<QString>& value) { assign(lastErrorValue, value, &FerrowindModel::lastErrorChanged); }

void FerrowindModel::show(AppSection requested)
{
    // A hand-off to the skills section lands on the library, where it is acted on.
    if (requested == AppSection::skills && pendingSkillRuntimeValue && skillsModeValue != SkillsMode::library)
        setSkillsMode(SkillsMode::library);
    setSection(requested);
    setEvidenceOpen(false);
}

std::optional<QString> FerrowindModel::activeWorkDescription() const
{
    if (isLoadingValue || isContextRefreshRunningValue || isSkillFolderLoadingValue || isVerifyingSkillIssuesValue
        || isVerifyingConfigurationIssuesValue)
        return QStringLiteral("A local context review is still running.");
    if (isUsageLoadingValue || isDevinLoadingValue)
        return QStringLiteral("Local usage history is still being read.");
    if (isTelemetryLoadingValue)
        return QStringLiteral("Local telemetry is still being read.");
    if (isSkillActivityLoadingValue)
        return QStringLiteral("Skill activity history is still being read.");
    if (isSessionTimeLoadingValue)
        return QStringLiteral("Session time is still being read.");
    if (isQuotaLoadingValue)
        return QStringLiteral("A provider allowance check is still running.");
    return std::nullopt;
}

QString FerrowindModel::contextMenuStatus() const
{
    if (isLoadingValue)
        return QStringLiteral("Refreshing local context…");
    if (lastErrorValue)
        return QStringLiteral("Last refresh needs attention");
    if (!lastSuccessfulRefreshAtValue)
        return QStringLiteral("Local context not scanned yet");
    return QStringLiteral("Ready for local review");
}

void FerrowindModel::addExtraRoots(const QStringList& folders)
{
    for (const QString& folder : folders) {
        const QString path = QDir::cleanPath(QDir::isAbsolutePath(folder) ? folder : QDir::current().absoluteFilePath(folder));
        if (extraRootsValue.contains(path))
            continue;
        // An in-place change notifies and stores the whole list every time.
        extraRootsValue.append(path);
        emit extraRootsChanged();
        storeExtraRoots();
    }
}

void FerrowindModel::removeExtraRoot(const QString& path)
{
    extraRootsValue.removeAll(path);
    emit extraRootsChanged();
    storeExtraRoots();
}

QString FerrowindModel::discoveryStatusLine(std::size_t projects, std::size_t items, double elapsed, const QLocale& locale)
{
    // The seconds always take a point, whatever the locale, rounded like printf's "%.1f"; only
    // the counts are grouped.
    char seconds[64];
    const auto written = std::to_chars(seconds, seconds + sizeof seconds, elapsed, std::chars_format::fixed, 1);
    return locale.toString(static_cast<qulonglong>(projects)) + QStringLiteral(" projects · ")
        + locale.toString(static_cast<qulonglong>(items)) + QStringLiteral(" file locations · ")
        + QString::fromLatin1(seconds, written.ptr - seconds) + QStringLiteral(" s");
}

void FerrowindModel::startDiscovery(std::function<void(std::shared_ptr<DiscoveryOutcome>)> apply)
{
    std::vector<std::filesystem::path> roots;
    roots.reserve(static_cast<std::size_t>(extraRootsValue.size()));
    for (const QString& root : extraRootsValue)
        roots.emplace_back(QFile::encodeName(root).toStdString());
    // The worker captures the function and the folders, never the model.
    QtConcurrent::run(workers, [discover = discover, roots = std::move(roots), stop = stopSource.get_token()] {
        try {
            return std::make_shared<DiscoveryOutcome>(discover(roots, stop));
        } catch (const std::exception&) {
            // A scan must end as a failure the user sees, never as a refresh that never ends.
            return std::make_shared<DiscoveryOutcome>(
                std::unexpected(FerrowindDiscoveryError{QStringLiteral("Local context discovery stopped unexpectedly.")}));
        }
    }).then(this, [this, apply = std::move(apply)](std::shared_ptr<DiscoveryOutcome> result) {
        // A scan that finished before this continuation was attached would otherwise be applied
        // inside the caller's own call.
        QMetaObject::invokeMethod(this, [apply, result = std::move(result)] { apply(result); }, Qt::QueuedConnection);
    });
}

void FerrowindModel::applyDiscovery(FerrowindDiscovery discovery)
{
    setDiscoveryReport(std::move(discovery.report));
    setCatalog(std::move(discovery.catalog));
    setProjects(std::move(discovery.projects));
    setLastSuccessfulRefreshAt(QDateTime::currentDateTimeUtc());
}

QFuture<void> FerrowindModel::refresh()
{
    // The usage read starts here, beside the run, once local usage joins the model.
    const QUuid generation = QUuid::createUuid();
    refreshGeneration = generation;
    setIsContextRefreshRunning(true);
    setIsLoading(true);
    setLoadStarted(QDateTime::currentDateTimeUtc());
    setDiscoveryStatus(discoveryReportValue ? QStringLiteral("Refreshing while previous results remain available…")
                                            : QStringLiteral("Reading local context metadata…"));
    setLastError(std::nullopt);
    // The stored skill-activity snapshot is loaded here, and the telemetry half starts beside
    // discovery, once those subsystems join the model.

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> finished = promise->future();
    startDiscovery([this, generation, promise](std::shared_ptr<DiscoveryOutcome> result) {
        DiscoveryOutcome& outcome = *result;
        if (refreshGeneration != generation) {
            // A newer run owns every field now; this one only ends.
            retire(std::move(*result));
            promise->finish();
            return;
        }
        if (outcome) {
            const std::size_t projects = outcome->projects.size();
            const std::size_t items = outcome->report.items.size();
            const double elapsed = outcome->report.elapsed;
            applyDiscovery(std::move(*outcome));
            setDiscoveryStatus(discoveryStatusLine(projects, items, elapsed, QLocale()));
        } else {
            setLastError(outcome.error().message);
            setDiscoveryStatus(discoveryReportValue ? QStringLiteral("Refresh failed · showing previous results")
                                                    : QStringLiteral("Discovery needs attention"));
        }
        setIsLoading(false);
        // The telemetry half, the working folder's reload and the configuration health run here,
        // once those subsystems join the model; only the current run may write their errors.
        endRefresh(generation);
        retire(std::move(*result));
        promise->finish();
    });
    return finished;
}

void FerrowindModel::endRefresh(const QUuid& generation)
{
    // A run that is no longer the newest leaves both flags to the newer one.
    if (refreshGeneration != generation)
        return;
    setIsLoading(false);
    setIsContextRefreshRunning(false);
}

QFuture<void> FerrowindModel::refreshSkillLibrary()
{
    if (isLoadingValue)
        return QtFuture::makeReadyFuture();
    setIsLoading(true);
    setLastError(std::nullopt);

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> finished = promise->future();
    startDiscovery([this, promise](std::shared_ptr<DiscoveryOutcome> result) {
        DiscoveryOutcome& outcome = *result;
        if (outcome) {
            applyDiscovery(std::move(*outcome));
            // Plain integers here, unlike the full refresh's grouped counts.
            setDiscoveryStatus(QString::number(catalogValue->physicalSkillCount()) + QStringLiteral(" physical skills · ")
                               + QString::number(catalogValue->exposureCount()) + QStringLiteral(" locations"));
        } else {
            setLastError(outcome.error().message);
        }
        setIsLoading(false);
        retire(std::move(*result));
        promise->finish();
    });
    return finished;
}

} // namespace Ferrowind

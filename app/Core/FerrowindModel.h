#pragma once

#include "app/Core/FerrowindDiscovery.h"
#include "app/Core/FerrowindNavigation.h"

#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Skills/InvocationMode.h"

#include <QDateTime>
#include <QFuture>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class QThreadPool;

namespace Ferrowind {

// The application's one central state object: navigation, the last discovery with its catalog
// and projects, loading flags and status sentences, and the user's stored settings. Confined to
// the main thread. Every field has a getter and a change signal; a signal fires only when the
// value really changes, except where a field says otherwise.
class FerrowindModel : public QObject {
    Q_OBJECT
public:
    // `allowanceAutoCheck`, when given, is assigned after every field has its start value, so it
    // also overwrites the stored setting. The constructor starts no work.
    // `discover` runs on worker threads; by default the application's own discovery.
    explicit FerrowindModel(DiscoverFunction discover = FerrowindDiscoveryDefaults::discover(),
                            std::optional<bool> allowanceAutoCheck = std::nullopt, QObject* parent = nullptr);
    ~FerrowindModel() override;

    // Stored settings (QSettings keys).
    static constexpr const char* searchRootsKey = "ferrowindSearchRoots";
    static constexpr const char* skillRootsKey = "ferrowindSkillRoots";
    static constexpr const char* autoCheckAllowanceKey = "ferrowindAutoCheckAllowance";
    static constexpr const char* sessionTimeZoneKey = "ferrowindSessionTimeZone";

    // Navigation and choices, assigned by the screens.
    std::optional<AppSection> section() const { return sectionValue; }
    void setSection(std::optional<AppSection> value);
    bool evidenceOpen() const { return evidenceOpenValue; }
    void setEvidenceOpen(bool value);
    SourcesMode sourcesMode() const { return sourcesModeValue; }
    void setSourcesMode(SourcesMode value);
    QString search() const { return searchValue; }
    void setSearch(const QString& value);
    SkillFilter filter() const { return filterValue; }
    void setFilter(SkillFilter value);
    SkillsMode skillsMode() const { return skillsModeValue; }
    void setSkillsMode(SkillsMode value);
    RedundancyKindFilter redundancyKindFilter() const { return redundancyKindFilterValue; }
    void setRedundancyKindFilter(RedundancyKindFilter value);
    RedundancyAgentFilter redundancyAgentFilter() const { return redundancyAgentFilterValue; }
    void setRedundancyAgentFilter(RedundancyAgentFilter value);
    ContextCore::AgentRuntime selectedRuntime() const { return selectedRuntimeValue; }
    void setSelectedRuntime(ContextCore::AgentRuntime value);
    ContextCore::AgentRuntime selectedTelemetryRuntime() const { return selectedTelemetryRuntimeValue; }
    void setSelectedTelemetryRuntime(ContextCore::AgentRuntime value);
    // Hand-offs to the skills section, set by other screens before show(AppSection::skills).
    std::optional<ContextCore::AgentRuntime> pendingSkillRuntime() const { return pendingSkillRuntimeValue; }
    void setPendingSkillRuntime(std::optional<ContextCore::AgentRuntime> value);
    std::optional<ContextCore::InvocationMode> pendingSkillInvocation() const { return pendingSkillInvocationValue; }
    void setPendingSkillInvocation(std::optional<ContextCore::InvocationMode> value);
    bool pendingSkillAllFolders() const { return pendingSkillAllFoldersValue; }
    void setPendingSkillAllFolders(bool value);

    // The last applied discovery.
    const std::optional<ContextCore::AIContextDiscoveryReport>& discoveryReport() const { return discoveryReportValue; }
    const std::optional<ContextCore::SkillCatalogSnapshot>& catalog() const { return catalogValue; }
    const std::vector<ContextCore::AIContextProject>& projects() const { return projectsValue; }

    // Stored settings; every assignment writes the setting, whether or not the value changed.
    QString sessionTimeZoneID() const { return sessionTimeZoneIDValue; }
    void setSessionTimeZoneID(const QString& value);
    bool autoCheckAllowance() const { return autoCheckAllowanceValue; }
    void setAutoCheckAllowance(bool value);
    // Standardised paths of the project folders the user added, in the order added.
    QStringList extraRoots() const { return extraRootsValue; }
    void setExtraRoots(const QStringList& value);

    // Loading flags. The operations that own them set them; activeWorkDescription reads them.
    bool isLoading() const { return isLoadingValue; }
    void setIsLoading(bool value);
    bool isContextRefreshRunning() const { return isContextRefreshRunningValue; }
    void setIsContextRefreshRunning(bool value);
    bool isSkillFolderLoading() const { return isSkillFolderLoadingValue; }
    void setIsSkillFolderLoading(bool value);
    bool isVerifyingSkillIssues() const { return isVerifyingSkillIssuesValue; }
    void setIsVerifyingSkillIssues(bool value);
    bool isVerifyingConfigurationIssues() const { return isVerifyingConfigurationIssuesValue; }
    void setIsVerifyingConfigurationIssues(bool value);
    bool isUsageLoading() const { return isUsageLoadingValue; }
    void setIsUsageLoading(bool value);
    bool isDevinLoading() const { return isDevinLoadingValue; }
    void setIsDevinLoading(bool value);
    bool isTelemetryLoading() const { return isTelemetryLoadingValue; }
    void setIsTelemetryLoading(bool value);
    bool isSkillActivityLoading() const { return isSkillActivityLoadingValue; }
    void setIsSkillActivityLoading(bool value);
    bool isSessionTimeLoading() const { return isSessionTimeLoadingValue; }
    void setIsSessionTimeLoading(bool value);
    bool isQuotaLoading() const { return isQuotaLoadingValue; }
    void setIsQuotaLoading(bool value);

    // Refresh state.
    std::optional<QDateTime> lastSuccessfulRefreshAt() const { return lastSuccessfulRefreshAtValue; }
    QDateTime loadStarted() const { return loadStartedValue; }
    QString discoveryStatus() const { return discoveryStatusValue; }
    std::optional<QString> lastError() const { return lastErrorValue; }
    void setLastError(const std::optional<QString>& value);

    // The full rescan of the local context. Runs discovery, the skill catalog and the projects on a
    // worker thread and applies them only while this run is still the newest; the returned future
    // finishes when the run has ended. Never fails: failures end as status and error fields.
    QFuture<void> refresh();
    // Rediscovery, catalog and projects only; does nothing while a discovery is loading.
    QFuture<void> refreshSkillLibrary();
    // The status line of a successful discovery, counts grouped for `locale`:
    // "3 projects · 1,234 file locations · 1.0 s".
    static QString discoveryStatusLine(std::size_t projects, std::size_t items, double elapsed, const QLocale& locale);

    // Switches the window to a section and closes the Sources hub.
    void show(AppSection requested);
    // The sentence of the first kind of work still running; none when the model is idle.
    std::optional<QString> activeWorkDescription() const;
    // The menu-bar menu's status line.
    QString contextMenuStatus() const;
    // Adds project folders by their standardised paths, skipping ones already added.
    void addExtraRoots(const QStringList& folders);
    // Removes every entry exactly equal to `path`; always rewrites the stored setting.
    void removeExtraRoot(const QString& path);

signals:
    void sectionChanged();
    void evidenceOpenChanged();
    void sourcesModeChanged();
    void searchChanged();
    void filterChanged();
    void skillsModeChanged();
    void redundancyKindFilterChanged();
    void redundancyAgentFilterChanged();
    void selectedRuntimeChanged();
    void selectedTelemetryRuntimeChanged();
    void pendingSkillRuntimeChanged();
    void pendingSkillInvocationChanged();
    void pendingSkillAllFoldersChanged();
    void discoveryReportChanged();
    void catalogChanged();
    void projectsChanged();
    void sessionTimeZoneIDChanged();
    void autoCheckAllowanceChanged();
    void extraRootsChanged();
    void isLoadingChanged();
    void isContextRefreshRunningChanged();
    void isSkillFolderLoadingChanged();
    void isVerifyingSkillIssuesChanged();
    void isVerifyingConfigurationIssuesChanged();
    void isUsageLoadingChanged();
    void isDevinLoadingChanged();
    void isTelemetryLoadingChanged();
    void isSkillActivityLoadingChanged();
    void isSessionTimeLoadingChanged();
    void isQuotaLoadingChanged();
    void lastSuccessfulRefreshAtChanged();
    void loadStartedChanged();
    void discoveryStatusChanged();
    void lastErrorChanged();

private:
    // Stores the value and emits `changed` only when it differs from the old one.
    template <typename T, typename U, typename Signal>
    void assign(T& field, U&& value, Signal changed)
    {
        if (field == value)
            return;
        field = std::forward<U>(value);
        emit(this->*changed)();
    }

    // Stores a large value and frees the old one on a worker thread: releasing a big report
    // takes long enough to stall the window. Notifies only when the value changed.
    template <typename T, typename Signal>
    void assignLarge(T& field, T value, Signal changed, bool differs)
    {
        std::swap(field, value);
        retire(std::move(value));
        if (differs)
            emit(this->*changed)();
    }
    template <typename T>
    void retire(T&& value);

    void setLastSuccessfulRefreshAt(const std::optional<QDateTime>& value);
    void setLoadStarted(const QDateTime& value);
    void setDiscoveryStatus(const QString& value);
    void storeExtraRoots();
    void setDiscoveryReport(std::optional<ContextCore::AIContextDiscoveryReport> value);
    void setCatalog(std::optional<ContextCore::SkillCatalogSnapshot> value);
    void setProjects(std::vector<ContextCore::AIContextProject> value);
    using DiscoveryOutcome = std::expected<FerrowindDiscovery, FerrowindDiscoveryError>;
    // Runs the discovery function on a worker thread over the added project folders, then hands
    // the outcome to `apply` on a later turn of the main thread, never inside this call. The
    // outcome travels behind a shared pointer: a large report is moved into the model, never
    // copied on the main thread.
    void startDiscovery(std::function<void(std::shared_ptr<DiscoveryOutcome>)> apply);
    void applyDiscovery(FerrowindDiscovery discovery);
    void endRefresh(const QUuid& generation);

    std::optional<AppSection> sectionValue = AppSection::overview;
    bool evidenceOpenValue = false;
    SourcesMode sourcesModeValue = SourcesMode::inventory;
    QString searchValue;
    SkillFilter filterValue = SkillFilter::all;
    SkillsMode skillsModeValue = SkillsMode::library;
    RedundancyKindFilter redundancyKindFilterValue = RedundancyKindFilter::review;
    RedundancyAgentFilter redundancyAgentFilterValue = RedundancyAgentFilter::all;
    ContextCore::AgentRuntime selectedRuntimeValue = ContextCore::AgentRuntime::codex;
    ContextCore::AgentRuntime selectedTelemetryRuntimeValue = ContextCore::AgentRuntime::codex;
    std::optional<ContextCore::AgentRuntime> pendingSkillRuntimeValue;
    std::optional<ContextCore::InvocationMode> pendingSkillInvocationValue;
    bool pendingSkillAllFoldersValue = false;
    std::optional<ContextCore::AIContextDiscoveryReport> discoveryReportValue;
    std::optional<ContextCore::SkillCatalogSnapshot> catalogValue;
    std::vector<ContextCore::AIContextProject> projectsValue;
    QString sessionTimeZoneIDValue;
    bool autoCheckAllowanceValue = false;
    QStringList extraRootsValue;
    bool isLoadingValue = false;
    bool isContextRefreshRunningValue = false;
    bool isSkillFolderLoadingValue = false;
    bool isVerifyingSkillIssuesValue = false;
    bool isVerifyingConfigurationIssuesValue = false;
    bool isUsageLoadingValue = false;
    bool isDevinLoadingValue = false;
    bool isTelemetryLoadingValue = false;
    bool isSkillActivityLoadingValue = false;
    bool isSessionTimeLoadingValue = false;
    bool isQuotaLoadingValue = false;
    std::optional<QDateTime> lastSuccessfulRefreshAtValue;
    QDateTime loadStartedValue = QDateTime::currentDateTimeUtc();
    QString discoveryStatusValue = QStringLiteral("Not scanned yet");
    std::optional<QString> lastErrorValue;
    QUuid refreshGeneration = QUuid::createUuid();
    const DiscoverFunction discover;
    // Asked to stop when the model goes away, so no scan outlives the application for long.
    std::stop_source stopSource;
    // Declared last: destroyed first, waiting for the (stopping) workers.
    QThreadPool* workers;
};

} // namespace Ferrowind

#pragma once

#include "app/Core/FerrowindDiscovery.h"

#include "ContextCore/Analysis/SkillRedundancyFinding.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace Ferrowind {

class BackgroundJobs;
class FerrowindModel;

// A discovery together with the redundancy findings over its catalog, both computed on the worker:
// the analysis of a large catalog takes longer than a frame.
struct AnalyzedDiscovery {
    FerrowindDiscovery discovery;
    ContextCore::SkillRedundancySummary redundancySummary;

    // Analyses the catalog's records; safe on any thread.
    static AnalyzedDiscovery analyze(FerrowindDiscovery discovery);

    friend bool operator==(const AnalyzedDiscovery&, const AnalyzedDiscovery&) = default;
};

// The model's local context: the last applied discovery with its skill catalog and projects, the
// refresh state and the loading flags of the context and skill-library work. Confined to the main
// thread; a change signal fires only when its value really changes. The report, catalog and
// projects are written only by the model's refresh operations.
class ContextModel : public QObject {
    Q_OBJECT
public:
    // `jobs` frees replaced reports off the main thread; it must outlive this part.
    explicit ContextModel(BackgroundJobs& jobs, QObject* parent = nullptr);

    // The last applied discovery.
    const std::optional<ContextCore::AIContextDiscoveryReport>& discoveryReport() const { return discoveryReport_; }
    const std::optional<ContextCore::SkillCatalogSnapshot>& catalog() const { return *catalog_; }
    // The same catalog for a worker thread, without a copy: every assignment makes a new one, so
    // what a worker holds never changes under it.
    using SharedCatalog = std::shared_ptr<const std::optional<ContextCore::SkillCatalogSnapshot>>;
    const SharedCatalog& sharedCatalog() const { return catalog_; }
    // The redundancy findings over the catalog's records, recomputed with every assignment of the
    // catalog and replaced only when they differ; none while there is no catalog.
    const std::optional<ContextCore::SkillRedundancySummary>& redundancySummary() const { return redundancySummary_; }
    const std::vector<ContextCore::AIContextProject>& projects() const { return projects_; }

    // Loading flags. The operations that own them set them; activeWorkDescription reads them.
    bool isLoading() const { return isLoading_; }
    void setIsLoading(bool value);
    bool isContextRefreshRunning() const { return isContextRefreshRunning_; }
    void setIsContextRefreshRunning(bool value);
    bool isSkillFolderLoading() const { return isSkillFolderLoading_; }
    void setIsSkillFolderLoading(bool value);
    bool isVerifyingSkillIssues() const { return isVerifyingSkillIssues_; }
    void setIsVerifyingSkillIssues(bool value);

    // Refresh state.
    std::optional<QDateTime> lastSuccessfulRefreshAt() const { return lastSuccessfulRefreshAt_; }
    QDateTime loadStarted() const { return loadStarted_; }
    QString discoveryStatus() const { return discoveryStatus_; }
    std::optional<QString> lastError() const { return lastError_; }
    void setLastError(const std::optional<QString>& value);

    // The menu-bar menu's status line.
    QString contextMenuStatus() const;
    // The status line of a successful discovery, counts grouped for `locale`:
    // "3 projects · 1,234 file locations · 1.0 s".
    static QString discoveryStatusLine(std::size_t projects, std::size_t items, double elapsed, const QLocale& locale);

signals:
    void discoveryReportChanged();
    void catalogChanged();
    void redundancySummaryChanged();
    void projectsChanged();
    void isLoadingChanged();
    void isContextRefreshRunningChanged();
    void isSkillFolderLoadingChanged();
    void isVerifyingSkillIssuesChanged();
    void lastSuccessfulRefreshAtChanged();
    void loadStartedChanged();
    void discoveryStatusChanged();
    void lastErrorChanged();

private:
    friend class FerrowindModel;

    // Stores the report, catalog (with its redundancy summary) and projects of a run in that order
    // and records the time of success.
    void applyDiscovery(AnalyzedDiscovery analyzed);
    void setDiscoveryReport(std::optional<ContextCore::AIContextDiscoveryReport> value);
    // The summary must be the analysis of the catalog's records (none with no catalog).
    void setCatalog(std::optional<ContextCore::SkillCatalogSnapshot> value,
        std::optional<ContextCore::SkillRedundancySummary> summary);
    void setProjects(std::vector<ContextCore::AIContextProject> value);
    void setLastSuccessfulRefreshAt(const std::optional<QDateTime>& value);
    void setLoadStarted(const QDateTime& value);
    void setDiscoveryStatus(const QString& value);

    // Stores a large value, frees the old one on a worker thread (releasing a big report takes long
    // enough to stall the window) and notifies only when the value changed.
    template <typename T, typename Signal> void assignLarge(T& field, T value, Signal changed, bool differs);

    BackgroundJobs& jobs_;
    std::optional<ContextCore::AIContextDiscoveryReport> discoveryReport_;
    SharedCatalog catalog_ = std::make_shared<const std::optional<ContextCore::SkillCatalogSnapshot>>();
    std::optional<ContextCore::SkillRedundancySummary> redundancySummary_;
    std::vector<ContextCore::AIContextProject> projects_;
    bool isLoading_ = false;
    bool isContextRefreshRunning_ = false;
    bool isSkillFolderLoading_ = false;
    bool isVerifyingSkillIssues_ = false;
    std::optional<QDateTime> lastSuccessfulRefreshAt_;
    QDateTime loadStarted_ = QDateTime::currentDateTimeUtc();
    QString discoveryStatus_ = QStringLiteral("Not scanned yet");
    std::optional<QString> lastError_;
};

} // namespace Ferrowind

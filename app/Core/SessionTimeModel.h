#pragma once

#include "app/Core/BackgroundJobs.h"
// The session-time types have fields named `signals`, which Qt's keyword macro would rewrite.
#pragma push_macro("signals")
#undef signals
#include "app/Core/SessionTimeChoices.h"

#include "ContextCore/SessionTime/SessionTimeReport.h"
#include "ContextCore/SessionTime/SessionTimeScanner.h"
#pragma pop_macro("signals")

#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace Ferrowind {

class NavigationModel;

// The model's part for session time: the last scan, the report built from it for the current
// choices, the scan's progress and the choices themselves (the time zone is the navigation part's
// stored setting). Scans run one at a time off the main thread; a report is rebuilt off the main
// thread on every choice and kept only while it still answers the choices. Confined to the main
// thread; a change signal fires only when its value really changes.
class SessionTimeModel : public QObject {
    Q_OBJECT
public:
    // Where the scan reads and keeps its cache: the user's home and the support folder by default.
    struct Sources {
        std::filesystem::path home;
        std::optional<std::filesystem::path> cacheDirectory;
        ContextCore::SessionTimeScanLimits limits;
    };

    // Progress reaches the main thread only every this many files, and at the last.
    static constexpr std::int64_t progressStride = 20;

    SessionTimeModel(BackgroundJobs& jobs, NavigationModel& navigation, QObject* parent = nullptr);

    void setSources(Sources sources) { sources_ = std::move(sources); }
    const Sources& sources() const { return sources_; }

    // Shared with the report builds, which read it on worker threads.
    const std::shared_ptr<const ContextCore::SessionTimeSnapshot>& sessionTimeSnapshot() const { return snapshot_; }
    const std::optional<ContextCore::SessionTimeReport>& sessionTimeReport() const { return report_; }
    bool isSessionTimeLoading() const { return isSessionTimeLoading_; }
    void setIsSessionTimeLoading(bool value);
    std::int64_t sessionTimeFilesRead() const { return filesRead_; }
    std::int64_t sessionTimeFilesTotal() const { return filesTotal_; }

    // Each setter stores the value (signalling only a change) and rebuilds the report, also when
    // the value is unchanged.
    SessionTimeAgentChoice sessionTimeAgent() const { return agent_; }
    void setSessionTimeAgent(SessionTimeAgentChoice value);
    QString sessionTimeWorkspace() const { return workspace_; }
    void setSessionTimeWorkspace(const QString& value);
    SessionTimeRange sessionTimeRange() const { return range_; }
    void setSessionTimeRange(SessionTimeRange value);
    ContextCore::SessionTimeScale sessionTimeScale() const { return scale_; }
    void setSessionTimeScale(ContextCore::SessionTimeScale value);

    // The end of the most recent report build; none before the first. Not observed.
    const std::optional<QFuture<void>>& sessionTimeBuild() const { return build_; }

    // The filter of the current choices, at `now`: the range starts at the start of today minus
    // its days in the chosen zone (the system zone for an empty or unknown identifier).
    ContextCore::SessionTimeFilter sessionTimeFilter(
        std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) const;

    // Scans off the main thread and stores the snapshot, then rebuilds the report. While a scan
    // runs it returns at once (a finished future) and starts nothing.
    QFuture<void> refreshSessionTime();
    // Builds the report for the current filter off the main thread; a newer build wins whatever
    // order they finish in. Does nothing before the first scan.
    void rebuildSessionTimeReport();

    // The scanner's progress callback: callable from any thread; passes on only every
    // progressStride-th file and the last, each as its own main-thread step.
    void relayProgress(std::int64_t done, std::int64_t total);

signals:
    void sessionTimeSnapshotChanged();
    void sessionTimeReportChanged();
    void isSessionTimeLoadingChanged();
    void sessionTimeFilesReadChanged();
    void sessionTimeFilesTotalChanged();
    void sessionTimeAgentChanged();
    void sessionTimeWorkspaceChanged();
    void sessionTimeRangeChanged();
    void sessionTimeScaleChanged();

private:
    void applyProgress(std::int64_t done, std::int64_t total);

    BackgroundJobs& jobs_;
    NavigationModel& navigation_;
    Sources sources_;
    BackgroundJobs::Sequence builds_;
    std::shared_ptr<const ContextCore::SessionTimeSnapshot> snapshot_;
    std::optional<ContextCore::SessionTimeReport> report_;
    bool isSessionTimeLoading_ = false;
    std::int64_t filesRead_ = 0;
    std::int64_t filesTotal_ = 0;
    SessionTimeAgentChoice agent_ = SessionTimeAgentChoice::all;
    QString workspace_;
    SessionTimeRange range_ = SessionTimeRange::month;
    ContextCore::SessionTimeScale scale_ = ContextCore::SessionTimeScale::week;
    std::optional<QFuture<void>> build_;
};

} // namespace Ferrowind

/*
 * Scans session sources in the background and turns the result into a report for the chosen agent,
 * workspace, range, scale and time zone. refreshSessionTime produces a snapshot, and
 * rebuildSessionTimeReport derives the report from it, so a changed choice needs a new build but
 * no new scan. Workers get copies or shared read-only data, and results enter the fields through
 * the apply steps. Both results are compared with the held ones first, so equal data raises no
 * change signal.
 */
#include "app/Core/SessionTimeModel.h"

#include "app/Core/ModelField.h"
#include "app/Core/NavigationModel.h"

#include "ContextCore/Support/HomeFolder.h"
#include "ContextCore/Support/TimeZones.h"

#include <QMetaObject>

namespace Ferrowind {

using ContextCore::SessionTimeFilter;
using ContextCore::SessionTimeReport;
using ContextCore::SessionTimeScanner;
using ContextCore::SessionTimeSnapshot;

// Both references are kept, not copied, so the jobs object and the navigation model must outlive
// this model.
SessionTimeModel::SessionTimeModel(BackgroundJobs& jobs, NavigationModel& navigation, QObject* parent)
    : QObject(parent)
    , jobs_(jobs)
    , navigation_(navigation)
    , sources_ {ContextCore::currentHomeFolder(), std::nullopt, {}}
{
    connect(
        &navigation_, &NavigationModel::sessionTimeZoneIDAssigned, this, &SessionTimeModel::rebuildSessionTimeReport);
}

void SessionTimeModel::setIsSessionTimeLoading(bool value)
{
    ModelField::assign(this, isSessionTimeLoading_, value, &SessionTimeModel::isSessionTimeLoadingChanged);
}

// The choice setters rebuild even when the value is unchanged. Their change signal comes first, so
// a slot on it still sees the report for the earlier choice.
void SessionTimeModel::setSessionTimeAgent(SessionTimeAgentChoice value)
{
    ModelField::assign(this, agent_, value, &SessionTimeModel::sessionTimeAgentChanged);
    rebuildSessionTimeReport();
}

void SessionTimeModel::setSessionTimeWorkspace(const QString& value)
{
    ModelField::assign(this, workspace_, value, &SessionTimeModel::sessionTimeWorkspaceChanged);
    rebuildSessionTimeReport();
}

void SessionTimeModel::setSessionTimeRange(SessionTimeRange value)
{
    ModelField::assign(this, range_, value, &SessionTimeModel::sessionTimeRangeChanged);
    rebuildSessionTimeReport();
}

void SessionTimeModel::setSessionTimeScale(ContextCore::SessionTimeScale value)
{
    ModelField::assign(this, scale_, value, &SessionTimeModel::sessionTimeScaleChanged);
    rebuildSessionTimeReport();
}

SessionTimeFilter SessionTimeModel::sessionTimeFilter(std::chrono::system_clock::time_point now) const
{
    const auto zoneID = navigation_.sessionTimeZoneID().toStdString();
    // An empty ID, or one that names no known zone, falls back to the system's zone.
    auto zone = zoneID.empty() ? std::nullopt : ContextCore::TimeZone::named(zoneID);
    SessionTimeFilter filter;
    filter.timeZone = zone ? *zone : ContextCore::systemTimeZone();
    filter.agents = SessionTimeChoices::agents(agent_);
    if (!workspace_.isEmpty()) {
        filter.workspace = workspace_.toStdString();
    }
    if (const auto days = SessionTimeChoices::days(range_)) {
        // Calendar days in the zone: a day that changes daylight saving still counts as one.
        const auto today
            = ContextCore::localDate(std::chrono::time_point_cast<std::chrono::microseconds>(now), filter.timeZone);
        // Today counts as one of the days, hence the minus one: for week on 10 March, 10 - 6 gives
        // 4 March, and 4 to 10 March are seven days.
        const date::year_month_day first(date::sys_days(today) - date::days(*days - 1));
        // Using the start of the day keeps filters made at different times of one day equal, which
        // the comparison in rebuildSessionTimeReport needs.
        filter.start = ContextCore::startOfDay(first, filter.timeZone);
    }
    filter.scale = scale_;
    return filter;
}

QFuture<void> SessionTimeModel::refreshSessionTime()
{
    // A call during a running scan gets a finished future, not that scan's, so waiting on it does
    // not wait for the scan.
    if (isSessionTimeLoading_ || jobs_.isStopped()) {
        return QtFuture::makeReadyFuture();
    }
    // Both counters restart before the job does, so the last scan's totals are not shown as
    // progress of this one.
    ModelField::assign(this, filesRead_, std::int64_t {0}, &SessionTimeModel::sessionTimeFilesReadChanged);
    ModelField::assign(this, filesTotal_, std::int64_t {0}, &SessionTimeModel::sessionTimeFilesTotalChanged);
    // The worker gets the sources and a progress relay, never the model's fields.
    return jobs_.run<SessionTimeSnapshot>({
        .work =
            [sources = sources_, this](std::stop_token stop) {
                const SessionTimeScanner scanner(sources.home, sources.cacheDirectory, sources.limits);
                return scanner.scan(
                    [this](std::int64_t done, std::int64_t total) { relayProgress(done, total); }, stop);
            },
        .apply =
            [this](SessionTimeSnapshot& snapshot) {
                if (!snapshot_ || *snapshot_ != snapshot) {
                    // A new object replaces the old one instead of changing it in place: a build
                    // still running holds the earlier pointer and keeps reading unchanged data.
                    snapshot_ = std::make_shared<const SessionTimeSnapshot>(std::move(snapshot));
                    emit sessionTimeSnapshotChanged();
                }
                // Loading ends before the new report exists, so until the build started next is
                // applied, the new snapshot stands beside the earlier report.
                setIsSessionTimeLoading(false);
                // Also after a scan that changed nothing: the choices' dates may have moved on.
                rebuildSessionTimeReport();
            },
        .flags = {{"isSessionTimeLoading", [this](bool value) { setIsSessionTimeLoading(value); }}},
    });
}

void SessionTimeModel::relayProgress(std::int64_t done, std::int64_t total)
{
    // Thins out the updates queued to the model's thread, yet lets the last one through so the
    // count reaches its total. If the stride were 10, a scan of 25 files would pass 10, 20 and 25.
    if (done % progressStride != 0 && done != total) {
        return;
    }
    // The model outlives its workers (its owner waits for them), and a step queued to an object
    // that is gone by then is dropped by Qt.
    QMetaObject::invokeMethod(
        this, [this, done, total] { applyProgress(done, total); }, Qt::QueuedConnection);
}

void SessionTimeModel::applyProgress(std::int64_t done, std::int64_t total)
{
    // The read count is signalled before the total is stored, so a slot on the first signal can
    // still see the earlier total.
    ModelField::assign(this, filesRead_, done, &SessionTimeModel::sessionTimeFilesReadChanged);
    ModelField::assign(this, filesTotal_, total, &SessionTimeModel::sessionTimeFilesTotalChanged);
}

void SessionTimeModel::rebuildSessionTimeReport()
{
    // Before the first scan there is nothing to build from. Choices made by then are only stored,
    // and the scan's apply step uses them.
    if (!snapshot_ || jobs_.isStopped()) {
        return;
    }
    // The filter is fixed here and copied into both steps, so the worker does not read choices
    // that may change meanwhile.
    const auto filter = sessionTimeFilter();
    // Starting a job in the sequence makes every older build stale: its report is dropped.
    build_ = jobs_.run<SessionTimeReport>({
        .work = [snapshot = snapshot_, filter, home = sources_.home.string()](
                    std::stop_token) { return SessionTimeReport::build(*snapshot, filter, home); },
        .apply =
            [this, filter](SessionTimeReport& report) {
                // A build that finished after midnight answers yesterday's range: drop it.
                if (sessionTimeFilter() != filter) {
                    // The report held so far stays in place, and no new build is started from
                    // here.
                    return;
                }
                if (!report_ || *report_ != report) {
                    report_ = std::move(report);
                    emit sessionTimeReportChanged();
                }
            },
        .sequence = &builds_,
    });
}

} // namespace Ferrowind

#include "moc_SessionTimeModel.cpp"

/*
 * Holds the applied discovery and the refresh state on the main thread and signals its changes. A
 * worker builds an AnalyzedDiscovery with analyze(), then applyDiscovery() moves its parts in
 * through the private setters. Large values go through assignLarge(), which passes the replaced
 * value to the background jobs for destruction; small ones go through ModelField::assign. The two
 * status functions turn this state, or the numbers of a run, into display text.
 */
#include "app/Core/ContextModel.h"

#include "app/Core/BackgroundJobs.h"
#include "app/Core/ModelField.h"

#include "ContextCore/Analysis/SkillRedundancyAnalyzer.h"

#include <charconv>

namespace Ferrowind {

using ModelField::assign;

ContextModel::ContextModel(BackgroundJobs& jobs, QObject* parent)
    : QObject(parent)
    , jobs_(jobs)
{
}

// The caller works out `differs` beforehand, because by the time this runs its own value has been
// moved away. The new value is stored even when it is equal, so a reference into the old one must
// not be kept across a call.
template <typename T, typename Signal> void ContextModel::assignLarge(T& field, T value, Signal changed, bool differs)
{
    // Swapping instead of assigning keeps the old value alive in `value`; a plain assignment would
    // destroy it right here on the main thread.
    std::swap(field, value);
    jobs_.dispose(std::move(value));
    // Emitted after the swap, so a directly connected slot already reads the new value.
    if (differs)
        emit(this->*changed)();
}

AnalyzedDiscovery AnalyzedDiscovery::analyze(FerrowindDiscovery discovery)
{
    // Must run before the return below, which moves the records it reads out of `discovery`.
    ContextCore::SkillRedundancySummary summary
        = ContextCore::SkillRedundancyAnalyzer::analyze(discovery.catalog.records);
    return {std::move(discovery), std::move(summary)};
}

void ContextModel::applyDiscovery(AnalyzedDiscovery analyzed)
{
    FerrowindDiscovery& discovery = analyzed.discovery;
    setDiscoveryReport(std::move(discovery.report));
    setCatalog(std::move(discovery.catalog), std::move(analyzed.redundancySummary));
    setProjects(std::move(discovery.projects));
    // Comes last, so a slot that reacts to the new time finds the report, catalog and projects of
    // the same run in place. Slots on the earlier signals can still see parts of the previous run.
    setLastSuccessfulRefreshAt(QDateTime::currentDateTimeUtc());
}

void ContextModel::setDiscoveryReport(std::optional<ContextCore::AIContextDiscoveryReport> value)
{
    // Reports of two runs nearly always differ in their elapsed time: that is tested before
    // thousands of items and rankings are compared on the main thread.
    const bool differs = value.has_value() != discoveryReport_.has_value()
        || (value && (value->elapsed != discoveryReport_->elapsed || *value != *discoveryReport_));
    assignLarge(discoveryReport_, std::move(value), &ContextModel::discoveryReportChanged, differs);
}

void ContextModel::setCatalog(
    std::optional<ContextCore::SkillCatalogSnapshot> value, std::optional<ContextCore::SkillRedundancySummary> summary)
{
    // Refers into the snapshot that is about to be replaced, so it is used for the comparison only
    // and not after the assignment below.
    const std::optional<ContextCore::SkillCatalogSnapshot>& held = *catalog_;
    // The generation times are compared first, which spares the full comparison for two catalogs
    // generated at different moments.
    const bool differs = value.has_value() != held.has_value()
        || (value && (value->generatedAt != held->generatedAt || *value != *held));
    // Keeps the rule that without a catalog there are no findings, whatever the caller passed.
    if (!value)
        summary.reset();
    // A worker still holding the previous shared pointer keeps that snapshot alive; disposing of
    // it here drops only this object's share.
    assignLarge(catalog_,
        SharedCatalog(std::make_shared<const std::optional<ContextCore::SkillCatalogSnapshot>>(std::move(value))),
        &ContextModel::catalogChanged, differs);
    // Its readers hear of it only when the findings differ; an equal summary therefore keeps the held
    // one, since the skill projections hand out pointers into it that nobody would be told to drop.
    if (summary != redundancySummary_)
        assignLarge(redundancySummary_, std::move(summary), &ContextModel::redundancySummaryChanged, true);
    else
        jobs_.dispose(std::move(summary));
}

void ContextModel::setProjects(std::vector<ContextCore::AIContextProject> value)
{
    // Needs its own statement before the move on the next line, which would leave nothing to
    // compare.
    const bool differs = value != projects_;
    assignLarge(projects_, std::move(value), &ContextModel::projectsChanged, differs);
}

void ContextModel::setIsLoading(bool value)
{
    assign(this, isLoading_, value, &ContextModel::isLoadingChanged);
}
void ContextModel::setIsContextRefreshRunning(bool value)
{
    assign(this, isContextRefreshRunning_, value, &ContextModel::isContextRefreshRunningChanged);
}
void ContextModel::setIsSkillFolderLoading(bool value)
{
    assign(this, isSkillFolderLoading_, value, &ContextModel::isSkillFolderLoadingChanged);
}
void ContextModel::setIsVerifyingSkillIssues(bool value)
{
    assign(this, isVerifyingSkillIssues_, value, &ContextModel::isVerifyingSkillIssuesChanged);
}
void ContextModel::setLastSuccessfulRefreshAt(const std::optional<QDateTime>& value)
{
    assign(this, lastSuccessfulRefreshAt_, value, &ContextModel::lastSuccessfulRefreshAtChanged);
}
void ContextModel::setLoadStarted(const QDateTime& value)
{
    assign(this, loadStarted_, value, &ContextModel::loadStartedChanged);
}
void ContextModel::setDiscoveryStatus(const QString& value)
{
    assign(this, discoveryStatus_, value, &ContextModel::discoveryStatusChanged);
}
void ContextModel::setLastError(const std::optional<QString>& value)
{
    assign(this, lastError_, value, &ContextModel::lastErrorChanged);
}

// The order of the tests is the priority. A running refresh hides an earlier error, and an error
// hides the missing first success: a first scan that failed reads "Last refresh needs attention",
// not "Local context not scanned yet".
QString ContextModel::contextMenuStatus() const
{
    if (isLoading_)
        return QStringLiteral("Refreshing local context…");
    if (lastError_)
        return QStringLiteral("Last refresh needs attention");
    if (!lastSuccessfulRefreshAt_)
        return QStringLiteral("Local context not scanned yet");
    return QStringLiteral("Ready for local review");
}

QString ContextModel::discoveryStatusLine(
    std::size_t projects, std::size_t items, double elapsed, const QLocale& locale)
{
    // The seconds always take a point, whatever the locale, rounded like printf's "%.1f"; only
    // the counts are grouped.
    char seconds[64];
    const auto written = std::to_chars(seconds, seconds + sizeof seconds, elapsed, std::chars_format::fixed, 1);
    // to_chars writes no terminating null, so the length comes from the end pointer it returns. An
    // elapsed time of 0.96 becomes "1.0", three characters.
    return locale.toString(static_cast<qulonglong>(projects)) + QStringLiteral(" projects · ")
        + locale.toString(static_cast<qulonglong>(items)) + QStringLiteral(" file locations · ")
        + QString::fromLatin1(seconds, written.ptr - seconds) + QStringLiteral(" s");
}

} // namespace Ferrowind

#include "moc_ContextModel.cpp"

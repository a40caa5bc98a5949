/*
 * Reads the agent logs and Devin's index as two parallel background jobs and merges them into one
 * report, from which the projections are computed on demand. The log job stores its report first,
 * carrying over the Devin part already held; the new Devin part is merged only after that. A
 * generation number taken at the start of each refresh decides whether its late results may still
 * touch the fields. The choices narrow the projections without starting a read, and a change of
 * service or range drops the chosen model.
 */
#include "app/Core/UsageModel.h"

#include "app/Core/ModelField.h"

#include "ContextCore/Usage/CCUsageClient.h"
#include "ContextCore/Usage/DevinUsageClient.h"

#include <QPromise>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

namespace Ferrowind {

using ContextCore::DevinUsage;
using ContextCore::LocalUsageReport;

ModelClock systemModelClock()
{
    // The cast drops whatever is finer than a microsecond: 1.2345678 s becomes 1.234567 s.
    return [] { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); };
}

UsageSetup UsageSetup::defaults()
{
    UsageSetup setup;
    // Both default readers capture nothing and build their client inside the call, so overlapping
    // reads on different workers share no client object.
    setup.loadUsage = [](bool force, std::stop_token stop) -> std::expected<LocalUsageReport, std::string> {
        // The current host: this user's home, the Helpers folder beside the executable, the 45-second
        // time-out and the client's 40 MiB cap.
        const ContextCore::CCUsageClient client;
        auto report = client.loadUsage(force, std::move(stop));
        if (!report)
            return std::unexpected(ContextCore::errorDescription(report.error()));
        return std::move(*report);
    };
    setup.loadDevin = [](std::stop_token stop) {
        const ContextCore::DevinUsageClient client;
        auto devin = client.load(std::move(stop));
        if (!devin)
            return DevinUsage::unavailable(ContextCore::errorDescription(devin.error()));
        return std::move(*devin);
    };
    setup.clock = systemModelClock();
    return setup;
}

// clock_ is taken from setup_, because the parameter has already been moved from; setup_ must
// therefore stay declared before clock_. Only the clock has a fallback: a setup must bring both
// read functions itself.
UsageModel::UsageModel(BackgroundJobs& jobs, UsageSetup setup, QObject* parent)
    : QObject(parent)
    , jobs_(jobs)
    , setup_(std::move(setup))
    , clock_(setup_.clock ? setup_.clock : systemModelClock())
{
}

void UsageModel::setUsageReport(std::optional<LocalUsageReport> value)
{
    // A report is large: no comparison, every assignment tells the screens.
    usageReport_ = std::move(value);
    emit usageReportChanged();
}

void UsageModel::setUsageError(const std::optional<QString>& value)
{
    ModelField::assign(this, usageError_, value, &UsageModel::usageErrorChanged);
}

void UsageModel::setIsUsageLoading(bool value)
{
    ModelField::assign(this, isUsageLoading_, value, &UsageModel::isUsageLoadingChanged);
}

void UsageModel::setIsDevinLoading(bool value)
{
    ModelField::assign(this, isDevinLoading_, value, &UsageModel::isDevinLoadingChanged);
}

void UsageModel::setUsageService(ContextCore::UsageService value)
{
    ModelField::assign(this, usageService_, value, &UsageModel::usageServiceChanged);
    // Runs after the service is stored, so a slot connected directly to usageServiceChanged still
    // sees the old model choice. Listeners that need both settled should use usageServiceAssigned.
    setUsageModel(std::nullopt);
    emit usageServiceAssigned();
}

void UsageModel::setUsageRange(ContextCore::UsageRange value)
{
    ModelField::assign(this, usageRange_, value, &UsageModel::usageRangeChanged);
    // The models on offer depend on the range, so a name chosen under the old range may be missing
    // from the new one.
    setUsageModel(std::nullopt);
}

void UsageModel::setUsageModel(const std::optional<QString>& value)
{
    ModelField::assign(this, usageModel_, value, &UsageModel::usageModelChanged);
}

void UsageModel::setUsageScale(ContextCore::UsageChartScale value)
{
    ModelField::assign(this, usageScale_, value, &UsageModel::usageScaleChanged);
}

void UsageModel::setUsageMetric(ContextCore::UsageChartMetric value)
{
    ModelField::assign(this, usageMetric_, value, &UsageModel::usageMetricChanged);
}

void UsageModel::setUsageHistoryGrouping(ContextCore::UsageHistoryGrouping value)
{
    ModelField::assign(this, usageHistoryGrouping_, value, &UsageModel::usageHistoryGroupingChanged);
}

void UsageModel::setUsageHistoryAgents(std::set<std::string> value)
{
    ModelField::assign(this, usageHistoryAgents_, std::move(value), &UsageModel::usageHistoryAgentsChanged);
}

// Converts the choice to the UTF-8 string the report's functions take and keeps "none" as none, so
// no choice never turns into an empty model name.
std::optional<std::string> UsageModel::usageModelKey() const
{
    if (!usageModel_)
        return std::nullopt;
    return usageModel_->toStdString();
}

QFuture<void> UsageModel::refreshUsage(bool force)
{
    // Once the jobs are stopped, no read starts and no field or flag changes; the caller gets a
    // future that has already finished.
    if (jobs_.isStopped())
        return QtFuture::makeReadyFuture();

    using Read = std::expected<LocalUsageReport, std::string>;
    const QFuture<void> logsRead = jobs_.run<Read>({
        .work = [load = setup_.loadUsage, force](std::stop_token stop) -> Read { return load(force, std::move(stop)); },
        .apply =
            [this](Read& read) {
                if (!read) {
                    const QString sentence = QString::fromStdString(read.error());
                    // The error is set before the report, so a screen redrawn by
                    // usageReportChanged already finds the sentence.
                    setUsageError(sentence);
                    // An earlier report stays; with none, the failure takes its place.
                    if (!usageReport_)
                        setUsageReport(LocalUsageReport::unavailable(read.error()));
                    return;
                }
                // The Devin part already on screen stays until the new one lands.
                if (usageReport_ && usageReport_->devin)
                    setUsageReport(read->withDevin(*usageReport_->devin));
                else
                    setUsageReport(std::move(*read));
                // A read can succeed and still carry an error inside its report; that message is
                // then shown, and a report without one clears an earlier failure. It is taken from
                // the stored report because `read` may have been moved from.
                setUsageError(usageReport_->error ? std::optional(QString::fromStdString(usageReport_->error->message))
                                                  : std::nullopt);
                // Checked against the report as stored, Devin part included, so a Devin model choice
                // survives a read.
                if (const std::optional<std::string> chosen = usageModelKey()) {
                    // With "a" and "b" listed and "c" chosen, the choice is cleared and the
                    // figures widen to every model.
                    const std::vector<std::string> listed = usageReport_->models(usageService_, usageRange_, now());
                    if (std::find(listed.begin(), listed.end(), *chosen) == listed.end())
                        setUsageModel(std::nullopt);
                }
            },
        .sequence = &usageGeneration_,
        .flags = {{"isUsageLoading", [this](bool value) { setIsUsageLoading(value); }}},
    });
    // Must follow the log job's start directly: read later, the number could belong to a newer
    // refresh, and this call would take itself for the newest.
    const std::uint64_t generation = usageGeneration_.newest();

    const std::vector<BackgroundJobs::Flag> devinLoading {
        {"isDevinLoading", [this](bool value) { setIsDevinLoading(value); }}};
    // The flag is held by hand, not given to the Devin job, so that it stays up until the part has
    // been merged, even when Devin answers long before the logs.
    const std::uint64_t holder = jobs_.hold(devinLoading);
    // The Devin part waits here because on a first read there is no report to merge it into until
    // the logs have landed. It stays empty if the job ends without applying a result.
    auto devin = std::make_shared<std::optional<DevinUsage>>();
    const QFuture<void> devinRead = jobs_.run<DevinUsage>({
        .work = [load = setup_.loadDevin](std::stop_token stop) { return load(std::move(stop)); },
        .apply = [devin](DevinUsage& part) { *devin = std::move(part); },
        .sequence = nullptr,
        .flags = {},
    });

    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    // Every path below must end in one call of this, or the returned future never finishes. The
    // flag is released first, so whoever waits on the future finds this call's hold already gone.
    const std::function<void()> finish = [this, devinLoading, holder, ended] {
        // Lowers the flag only when no newer read raised it since.
        jobs_.release(devinLoading, holder);
        ended->finish();
    };
    jobs_.whenFinished(logsRead, [this, generation, devin, devinRead, finish] {
        // Overtaken: the newer read owns the fields and the flags; this one's Devin part is dropped.
        if (usageGeneration_.newest() != generation) {
            finish();
            return;
        }
        jobs_.whenFinished(devinRead, [this, generation, devin, finish] {
            // Tested again because another refresh may have started while Devin was being read: if
            // this call is generation 3 and the newest is 4, its part is dropped. Otherwise the
            // merge assigns the report a second time, so one refresh can signal usageReportChanged
            // twice.
            if (usageGeneration_.newest() == generation && *devin && usageReport_)
                setUsageReport(usageReport_->withDevin(std::move(**devin)));
            finish();
        });
    });
    return ended->future();
}

std::vector<std::string> UsageModel::usageModels() const
{
    if (!usageReport_)
        return {};
    return usageReport_->models(usageService_, usageRange_, now());
}

std::optional<ContextCore::UsageSlice> UsageModel::usageSlice() const
{
    if (!usageReport_)
        return std::nullopt;
    // The range is measured from the clock at each call, so the same report can give a different
    // slice later on.
    return usageReport_->slice(usageService_, usageModelKey(), usageRange_, now());
}

std::optional<ContextCore::UsageDashboardProjection> UsageModel::usageDashboard() const
{
    if (!usageReport_)
        return std::nullopt;
    return ContextCore::UsageDashboardProjection::build(
        *usageReport_, usageService_, usageModelKey(), usageRange_, usageScale_, usageMetric_, now());
}

std::optional<ContextCore::UsageHistoryProjection> UsageModel::usageHistory() const
{
    if (!usageReport_)
        return std::nullopt;
    // Unlike the dashboard, the history ignores the chosen service and model; the set of agents
    // and the grouping take their place.
    return ContextCore::UsageHistoryProjection::build(
        *usageReport_, usageHistoryAgents_, usageRange_, usageScale_, usageHistoryGrouping_, usageMetric_, now());
}

std::vector<std::string> UsageModel::availableHistoryAgents() const
{
    // The set merges duplicates from both sources. Detected agents "codex" and days naming
    // "claude" and "codex" give claude, codex, devin. All days count, whatever the chosen range.
    std::set<std::string> agents {"devin"};
    if (usageReport_) {
        if (usageReport_->provenance.detectedAgents)
            agents.insert(
                usageReport_->provenance.detectedAgents->begin(), usageReport_->provenance.detectedAgents->end());
        for (const ContextCore::UsageDay& day : usageReport_->daily)
            for (const ContextCore::UsageAgent& agent : day.agents)
                agents.insert(agent.agent);
    }
    // A std::set of std::string orders by bytes: plain text order.
    return {agents.begin(), agents.end()};
}

QString UsageModel::historySourceNotice() const
{
    QStringList notices;
    // Shown whichever agents are chosen, unlike the Devin notice below.
    if (usageError_)
        notices << QStringLiteral("Agent logs: ") + *usageError_;
    if (usageHistoryAgents_.empty() || usageHistoryAgents_.contains("devin")) {
        const DevinUsage* devin = usageReport_ && usageReport_->devin ? &*usageReport_->devin : nullptr;
        // Comes before any look at the stored part, since during a refresh that part is still the
        // earlier one.
        if (isDevinLoading_) {
            notices << QStringLiteral("Reading Devin history…");
        } else if (devin && (devin->status == "ready" || devin->status == "empty")) {
            // The first match wins, so grouping by project while showing estimated cost gives only
            // the project sentence: Devin is left out of that view altogether.
            if (usageHistoryGrouping_ == ContextCore::UsageHistoryGrouping::project)
                notices << QStringLiteral(
                    "Devin project attribution unavailable; Devin is excluded from this session-project view.");
            else if (usageMetric_ == ContextCore::UsageChartMetric::estimatedCost)
                notices << QStringLiteral("Devin cost unavailable; estimated costs exclude Devin.");
            else if (devin->daily)
                notices << QStringLiteral("Includes Devin’s deduplicated local session index alongside agent logs.");
            else
                notices << QStringLiteral(
                    "Devin daily history unavailable; indexed window totals cannot be allocated to chart dates.");
        } else if (devin) {
            QStringList limitations;
            for (const std::string& limitation : devin->limitations)
                limitations << QString::fromStdString(limitation);
            notices << QStringLiteral("Devin history unavailable. ") + limitations.join(QStringLiteral(" · "));
        } else {
            // Reached when there is no report yet, or when the report has no Devin part.
            notices << QStringLiteral("Devin history unavailable. No verified index was returned.");
        }
    }
    // A log failure "X" during a Devin read gives "Agent logs: X · Reading Devin history…";
    // without notices the result is an empty string.
    return notices.join(QStringLiteral(" · "));
}

} // namespace Ferrowind

#include "moc_UsageModel.cpp"

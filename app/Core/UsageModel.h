#pragma once

#include "app/Core/BackgroundJobs.h"

#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Usage/LocalUsageReport.h"
#include "ContextCore/Usage/UsageDashboardProjection.h"
#include "ContextCore/Usage/UsageHistoryProjection.h"
#include "ContextCore/Usage/UsageRange.h"
#include "ContextCore/Usage/UsageService.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

namespace Ferrowind {

// The clock the model's usage and allowance parts read "now" from; tests pin it.
using ModelClock = std::function<ContextCore::Instant()>;
ModelClock systemModelClock();

// How the usage part reads local usage. Both run on worker threads, must be safe there and should
// return soon once the token asks them to stop. The application uses the defaults; tests put in
// their own to drive the order in which the two parts arrive.
struct UsageSetup {
    // The agent logs through ccusage; a failure is its user-facing sentence. `force` says the user
    // asked for the read.
    std::function<std::expected<ContextCore::LocalUsageReport, std::string>(bool force, std::stop_token)> loadUsage;
    // Devin's own session index; a failed read yields an unavailable part, so this always answers.
    std::function<ContextCore::DevinUsage(std::stop_token)> loadDevin;
    ModelClock clock;

    // The pinned ccusage (looked for in the Helpers folder beside the executable first), with its
    // 45-second time-out and 40 MiB output cap; Devin's database at its default place; the system clock.
    static UsageSetup defaults();
};

// The model's part for local usage history (the agents' logs read through ccusage, and Devin's
// database): the report, the usage screens' choices and the projections the screens draw. Fields are
// confined to the main thread; a change signal fires only when its value really changes, except for
// the report, whose every assignment signals.
class UsageModel : public QObject {
    Q_OBJECT
public:
    explicit UsageModel(BackgroundJobs& jobs, UsageSetup setup = UsageSetup::defaults(), QObject* parent = nullptr);

    // The last local usage report, with its Devin part.
    const std::optional<ContextCore::LocalUsageReport>& usageReport() const { return usageReport_; }
    void setUsageReport(std::optional<ContextCore::LocalUsageReport> value);
    // Failure sentence of the last agent-log read.
    const std::optional<QString>& usageError() const { return usageError_; }
    void setUsageError(const std::optional<QString>& value);
    // The agent-log part of a usage read is running.
    bool isUsageLoading() const { return isUsageLoading_; }
    void setIsUsageLoading(bool value);
    // Devin's usage database is being read.
    bool isDevinLoading() const { return isDevinLoading_; }
    void setIsDevinLoading(bool value);

    // The usage screens' choices. Every assignment of the service, also of the current one, clears the
    // chosen model and then signals usageServiceAssigned (the single allowance error goes with it);
    // every assignment of the range clears the chosen model.
    ContextCore::UsageService usageService() const { return usageService_; }
    void setUsageService(ContextCore::UsageService value);
    ContextCore::UsageRange usageRange() const { return usageRange_; }
    void setUsageRange(ContextCore::UsageRange value);
    // The model name that narrows the figures; none means every model.
    const std::optional<QString>& usageModel() const { return usageModel_; }
    void setUsageModel(const std::optional<QString>& value);
    ContextCore::UsageChartScale usageScale() const { return usageScale_; }
    void setUsageScale(ContextCore::UsageChartScale value);
    ContextCore::UsageChartMetric usageMetric() const { return usageMetric_; }
    void setUsageMetric(ContextCore::UsageChartMetric value);
    ContextCore::UsageHistoryGrouping usageHistoryGrouping() const { return usageHistoryGrouping_; }
    void setUsageHistoryGrouping(ContextCore::UsageHistoryGrouping value);
    // Agent keys ("codex", "claude", …) chosen for the unified history; empty means every agent.
    const std::set<std::string>& usageHistoryAgents() const { return usageHistoryAgents_; }
    void setUsageHistoryAgents(std::set<std::string> value);

    // Reads the agent logs and, beside them, Devin's index. Earlier figures stay on screen meanwhile;
    // only the newest call lands and lowers the flags, and the earlier Devin part is kept until the
    // new one arrives. The future finishes when the call has ended (an overtaken call does not wait
    // for its Devin part). Never fails: failures end in usageError and the Devin part.
    QFuture<void> refreshUsage(bool force);

    // Projections for the current choices, recomputed on every call from the current report.
    std::vector<std::string> usageModels() const;
    std::optional<ContextCore::UsageSlice> usageSlice() const;
    std::optional<ContextCore::UsageDashboardProjection> usageDashboard() const;
    std::optional<ContextCore::UsageHistoryProjection> usageHistory() const;
    // The agents offered by the history filter, in plain ascending order; "devin" always.
    std::vector<std::string> availableHistoryAgents() const;
    // Where the history's figures come from, when that needs saying; empty otherwise.
    QString historySourceNotice() const;

    ContextCore::Instant now() const { return clock_(); }

signals:
    void usageReportChanged();
    void usageErrorChanged();
    void isUsageLoadingChanged();
    void isDevinLoadingChanged();
    void usageServiceChanged();
    void usageServiceAssigned();
    void usageRangeChanged();
    void usageModelChanged();
    void usageScaleChanged();
    void usageMetricChanged();
    void usageHistoryGroupingChanged();
    void usageHistoryAgentsChanged();

private:
    std::optional<std::string> usageModelKey() const;

    BackgroundJobs& jobs_;
    const UsageSetup setup_;
    const ModelClock clock_;
    // Numbers the usage reads; only the newest one applies.
    BackgroundJobs::Sequence usageGeneration_;

    std::optional<ContextCore::LocalUsageReport> usageReport_;
    std::optional<QString> usageError_;
    bool isUsageLoading_ = false;
    bool isDevinLoading_ = false;
    ContextCore::UsageService usageService_ = ContextCore::UsageService::codex;
    ContextCore::UsageRange usageRange_ = ContextCore::UsageRange::month;
    std::optional<QString> usageModel_;
    ContextCore::UsageChartScale usageScale_ = ContextCore::UsageChartScale::day;
    ContextCore::UsageChartMetric usageMetric_ = ContextCore::UsageChartMetric::generated;
    ContextCore::UsageHistoryGrouping usageHistoryGrouping_ = ContextCore::UsageHistoryGrouping::model;
    std::set<std::string> usageHistoryAgents_;
};

} // namespace Ferrowind

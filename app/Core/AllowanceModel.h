#pragma once

#include "app/Core/BackgroundJobs.h"
#include "app/Core/UsageModel.h"

#include "ContextCore/Allowance/ProviderQuotaError.h"
#include "ContextCore/Allowance/ProviderQuotaReceipt.h"
#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Usage/UsageService.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace Ferrowind {

class NavigationModel;

// Checks one service's allowance on a worker thread; should return soon once the token asks it to stop.
using LoadQuotaFunction
    = std::function<std::expected<ContextCore::ProviderQuotaReceipt, ContextCore::ProviderQuotaError>(
        ContextCore::UsageService, std::stop_token)>;

namespace AllowanceDefaults {
// A quota client with no overridden tool locations, for the current user.
LoadQuotaFunction loadQuota();
} // namespace AllowanceDefaults

// The model's part for provider allowances (what is left on the user's accounts): the receipts and
// failures per provider key ("codex", "claude", "grok"), the checks and the automatic re-check. The
// opt-in setting itself is the navigation part's stored setting. Confined to the main thread; a
// change signal fires only when its value really changes, except for the receipts, whose every
// assignment signals.
class AllowanceModel : public QObject {
    Q_OBJECT
public:
    AllowanceModel(BackgroundJobs& jobs, const NavigationModel& navigation,
        LoadQuotaFunction loadQuota = AllowanceDefaults::loadQuota(), ModelClock clock = systemModelClock(),
        QObject* parent = nullptr);

    // A single receipt consulted after the per-provider ones; no operation assigns it.
    const std::optional<ContextCore::ProviderQuotaReceipt>& quotaReceipt() const { return quotaReceipt_; }
    void setQuotaReceipt(std::optional<ContextCore::ProviderQuotaReceipt> value);
    // A single failure sentence; only ever cleared (on every assignment of the usage service).
    const std::optional<QString>& quotaError() const { return quotaError_; }
    void setQuotaError(const std::optional<QString>& value);
    // The last receipt and the last failure sentence per provider key.
    const std::map<std::string, ContextCore::ProviderQuotaReceipt>& quotaReceipts() const { return quotaReceipts_; }
    const std::map<std::string, QString>& quotaErrors() const { return quotaErrors_; }
    // An allowance check is running.
    bool isQuotaLoading() const { return isQuotaLoading_; }
    void setIsQuotaLoading(bool value);
    // When an automatic check last started; kept in memory only.
    const std::optional<ContextCore::Instant>& lastAllowanceCheckAttempt() const { return lastAllowanceCheckAttempt_; }
    void setLastAllowanceCheckAttempt(std::optional<ContextCore::Instant> value);

    // Asks each service with a provider key, one after the other in the given order, and keeps a
    // receipt or a failure sentence per key. Does nothing while a check runs. The future finishes when
    // the check has ended.
    QFuture<void> refreshQuotas(std::vector<ContextCore::UsageService> services);
    // Checks Codex, Claude and Grok when the user opted in, the panel is on view, the application is
    // active and the last attempt is at least 900 s old (or lies ahead); records the attempt first.
    QFuture<void> autoRefreshQuotasIfNeeded(ContextCore::Instant now, bool isVisible, bool isActive);

    // The provider's reading: from its own receipt, else from the single receipt; none otherwise.
    std::optional<ContextCore::ProviderQuotaStatus> quotaStatus(std::string_view key) const;

    ContextCore::Instant now() const { return clock_(); }

signals:
    void quotaReceiptChanged();
    void quotaErrorChanged();
    void quotaReceiptsChanged();
    void quotaErrorsChanged();
    void isQuotaLoadingChanged();
    void lastAllowanceCheckAttemptChanged();

private:
    void apply(const std::string& key,
        std::expected<ContextCore::ProviderQuotaReceipt, ContextCore::ProviderQuotaError>& outcome);

    BackgroundJobs& jobs_;
    const NavigationModel& navigation_;
    const LoadQuotaFunction loadQuota_;
    const ModelClock clock_;

    std::optional<ContextCore::ProviderQuotaReceipt> quotaReceipt_;
    std::optional<QString> quotaError_;
    std::map<std::string, ContextCore::ProviderQuotaReceipt> quotaReceipts_;
    std::map<std::string, QString> quotaErrors_;
    bool isQuotaLoading_ = false;
    std::optional<ContextCore::Instant> lastAllowanceCheckAttempt_;
};

} // namespace Ferrowind

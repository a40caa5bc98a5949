/*
 * Asks providers for their quota in the background and keeps the latest receipt and failure
 * sentence per provider key. A result goes from the worker function through apply into the two
 * maps, and quotaStatus reads the receipts back. refreshQuotas chains its jobs one behind another
 * while isQuotaLoading_ turns away a second run; autoRefreshQuotasIfNeeded puts the policy test
 * and the attempt time in front of the same chain.
 */
#include "app/Core/AllowanceModel.h"

#include "app/Core/ModelField.h"
#include "app/Core/NavigationModel.h"

#include "ContextCore/Allowance/AllowanceAutoCheckPolicy.h"
#include "ContextCore/Allowance/ProviderQuotaClient.h"

#include <QPromise>

#include <memory>
#include <utility>

namespace Ferrowind {

using ContextCore::ProviderQuotaError;
using ContextCore::ProviderQuotaReceipt;
using ContextCore::UsageService;

LoadQuotaFunction AllowanceDefaults::loadQuota()
{
    return [](UsageService service, std::stop_token stop) {
        const ContextCore::ProviderQuotaClient client;
        return client.loadQuota(service, std::move(stop));
    };
}

// An empty loadQuota or clock selects the default here, even when passed explicitly.
AllowanceModel::AllowanceModel(BackgroundJobs& jobs, const NavigationModel& navigation, LoadQuotaFunction loadQuota,
    ModelClock clock, QObject* parent)
    : QObject(parent)
    , jobs_(jobs)
    , navigation_(navigation)
    , loadQuota_(loadQuota ? std::move(loadQuota) : AllowanceDefaults::loadQuota())
    , clock_(clock ? std::move(clock) : systemModelClock())
{
}

void AllowanceModel::setQuotaReceipt(std::optional<ProviderQuotaReceipt> value)
{
    quotaReceipt_ = std::move(value);
    emit quotaReceiptChanged();
}

void AllowanceModel::setQuotaError(const std::optional<QString>& value)
{
    ModelField::assign(this, quotaError_, value, &AllowanceModel::quotaErrorChanged);
}

void AllowanceModel::setIsQuotaLoading(bool value)
{
    ModelField::assign(this, isQuotaLoading_, value, &AllowanceModel::isQuotaLoadingChanged);
}

void AllowanceModel::setLastAllowanceCheckAttempt(std::optional<ContextCore::Instant> value)
{
    ModelField::assign(this, lastAllowanceCheckAttempt_, value, &AllowanceModel::lastAllowanceCheckAttemptChanged);
}

void AllowanceModel::apply(const std::string& key, std::expected<ProviderQuotaReceipt, ProviderQuotaError>& outcome)
{
    if (outcome) {
        quotaReceipts_[key] = std::move(*outcome);
        emit quotaReceiptsChanged();
        // A success clears the key's old failure; erase returns 0 when there was none, and then no
        // error signal fires.
        if (quotaErrors_.erase(key) > 0)
            emit quotaErrorsChanged();
        return;
    }
    // The earlier receipt, if any, stays beside the new failure.
    const QString sentence = QString::fromStdString(ContextCore::errorDescription(outcome.error()));
    const auto found = quotaErrors_.find(key);
    if (found != quotaErrors_.end() && found->second == sentence)
        return;
    quotaErrors_[key] = sentence;
    emit quotaErrorsChanged();
}

namespace {

// The services still to ask in one check, and the check's end.
struct QuotaRun {
    std::vector<UsageService> services;
    std::size_t next = 0;
    std::vector<BackgroundJobs::Flag> loading;
    std::uint64_t holder = 0;
    QPromise<void> ended;
};

} // namespace

QFuture<void> AllowanceModel::refreshQuotas(std::vector<UsageService> services)
{
    if (isQuotaLoading_ || jobs_.isStopped())
        return QtFuture::makeReadyFuture();
    auto run = std::make_shared<QuotaRun>();
    run->services = std::move(services);
    run->loading = {{"isQuotaLoading", [this](bool value) { setIsQuotaLoading(value); }}};
    // One hold covers the whole chain, which is why the single jobs carry no flags; the holder
    // number is needed again for the release.
    run->holder = jobs_.hold(run->loading);
    run->ended.start();
    QFuture<void> ended = run->ended.future();

    // One provider at a time: each check starts when the one before it has been applied.
    auto askNext = std::make_shared<std::function<void()>>();
    *askNext = [this, run, weakNext = std::weak_ptr<std::function<void()>>(askNext)] {
        // Services without a provider key are passed over, which makes the dereference of quotaKey
        // below valid. With three services and no key for the second, next goes from 1 to 2 here
        // and the third is asked.
        while (run->next < run->services.size() && !ContextCore::quotaKey(run->services[run->next]))
            ++run->next;
        if (run->next == run->services.size()) {
            // Released before the future finishes, so code waiting on the future runs after the
            // release. With an empty list this happens within the refreshQuotas call itself.
            jobs_.release(run->loading, run->holder);
            run->ended.finish();
            return;
        }
        const UsageService service = run->services[run->next++];
        const std::string key(*ContextCore::quotaKey(service));
        using Outcome = std::expected<ProviderQuotaReceipt, ProviderQuotaError>;
        const QFuture<void> checked = jobs_.run<Outcome>({
            .work = [load = loadQuota_, service](std::stop_token stop) { return load(service, std::move(stop)); },
            .apply = [this, key](Outcome& outcome) { apply(key, outcome); },
            .sequence = nullptr,
            .flags = {},
        });
        // The function holds itself weakly because a strong capture would be a cycle that is never
        // freed; the strong pointer in this continuation keeps it alive after refreshQuotas
        // returns.
        if (const std::shared_ptr<std::function<void()>> next = weakNext.lock())
            jobs_.whenFinished(checked, [next] { (*next)(); });
    };
    // The chain keeps itself alive through the pending continuation only.
    (*askNext)();
    return ended;
}

QFuture<void> AllowanceModel::autoRefreshQuotasIfNeeded(ContextCore::Instant now, bool isVisible, bool isActive)
{
    if (!ContextCore::AllowanceAutoCheckPolicy::shouldCheck(
            navigation_.autoCheckAllowance(), lastAllowanceCheckAttempt_, now, isVisible, isActive))
        return QtFuture::makeReadyFuture();
    // Tested before the attempt is recorded, so a call during a running check does not move the
    // attempt time.
    if (isQuotaLoading_)
        return QtFuture::makeReadyFuture();
    // The clock's time, not `now`: a failed check counts as an attempt too.
    setLastAllowanceCheckAttempt(clock_());
    return refreshQuotas({UsageService::codex, UsageService::claude, UsageService::grok});
}

std::optional<ContextCore::ProviderQuotaStatus> AllowanceModel::quotaStatus(std::string_view key) const
{
    const auto statusIn
        = [key](const ProviderQuotaReceipt& receipt) -> std::optional<ContextCore::ProviderQuotaStatus> {
        for (const ContextCore::ProviderQuotaStatus& status : receipt.providers)
            if (status.provider == key)
                return status;
        return std::nullopt;
    };
    // A receipt under the key may lack that provider's status: if the one stored for "claude"
    // lists only "codex", the search goes on to the single receipt.
    if (const auto found = quotaReceipts_.find(std::string(key)); found != quotaReceipts_.end())
        if (auto status = statusIn(found->second))
            return status;
    if (quotaReceipt_)
        return statusIn(*quotaReceipt_);
    return std::nullopt;
}

} // namespace Ferrowind

#include "moc_AllowanceModel.cpp"

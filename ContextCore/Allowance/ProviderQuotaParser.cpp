#include "ContextCore/Allowance/ProviderQuotaParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace ContextCore::ProviderQuotaParser {

namespace {

// 2^64 and 2^63 exactly, as doubles: the first values past each range.
constexpr double twoTo64 = 18446744073709551616.0;
constexpr double twoTo63 = 9223372036854775808.0;

const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const Json* objectMember(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    return value != nullptr && value->is_object() ? value : nullptr;
}

std::optional<std::string> textMember(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> booleanMember(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<double> numberMember(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::string lowercased(std::string text)
{
    for (auto& character : text)
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    return text;
}

std::string durationLabel(std::uint64_t minutes)
{
    if (minutes == 300)
        return "5-hour window";
    if (minutes == 10'080)
        return "Weekly window";
    if (minutes % 1440 == 0)
        return fmt::format("{}-day window", minutes / 1440);
    if (minutes % 60 == 0)
        return fmt::format("{}-hour window", minutes / 60);
    return fmt::format("{}-minute window", minutes);
}

bool isDecimalText(const std::string& text)
{
    // ^[0-9]+(?:\.[0-9]+)?$
    const auto isDigit = [](char character) { return character >= '0' && character <= '9'; };
    std::size_t position = 0;
    while (position < text.size() && isDigit(text[position]))
        ++position;
    if (position == 0)
        return false;
    if (position == text.size())
        return true;
    if (text[position] != '.')
        return false;
    const std::size_t fractionStart = ++position;
    while (position < text.size() && isDigit(text[position]))
        ++position;
    return position > fractionStart && position == text.size();
}

std::optional<ProviderCreditBalance> codexCredits(const Json* credits)
{
    if (credits == nullptr || !credits->is_object())
        return std::nullopt;
    ProviderCreditBalance balance;
    if (const auto text = textMember(*credits, "balance"); text && isDecimalText(*text))
        balance.balance = ExactDecimal::fromText(*text);
    balance.hasCredits = booleanMember(*credits, "hasCredits");
    balance.unlimited = booleanMember(*credits, "unlimited");
    if (!balance.balance && !balance.hasCredits && !balance.unlimited)
        return std::nullopt;
    return balance;
}

bool isSpark(const std::string& key, const Json& limit)
{
    return lowercased(key).find("spark") != std::string::npos
        || lowercased(textMember(limit, "limitName").value_or("")).find("spark") != std::string::npos;
}

std::optional<double> parsedNumber(const std::string& text)
{
    double value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec != std::errc {} || parsed.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::uint64_t> exactUInt64(const Json& value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return number < 0 ? std::nullopt : std::optional(static_cast<std::uint64_t>(number));
    }
    if (!value.is_number_float())
        return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number) || std::trunc(number) != number || number < 0 || number >= twoTo64)
        return std::nullopt;
    return static_cast<std::uint64_t>(number);
}

std::optional<std::int64_t> exactInt64(const Json& value)
{
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(INT64_MAX) ? std::nullopt
                                                              : std::optional(static_cast<std::int64_t>(number));
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (!value.is_number_float())
        return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number) || std::trunc(number) != number || number < -twoTo63 || number >= twoTo63)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

std::expected<ProviderQuotaStatus, ProviderQuotaError> codex(const Json& answer, Instant checkedAt)
{
    const auto failed = std::unexpected(ProviderQuotaError::requestFailed("Codex"));
    if (member(answer, "error") != nullptr)
        return failed;
    const Json* result = objectMember(answer, "result");
    if (result == nullptr)
        return failed;

    std::vector<std::pair<std::string, const Json*>> limits;
    if (const Json* byId = objectMember(*result, "rateLimitsByLimitId")) {
        if (const Json* codexLimit = objectMember(*byId, "codex")) {
            limits.emplace_back("codex", codexLimit);
        } else {
            for (const auto& [key, limit] : byId->items())
                if (limit.is_object() && !isSpark(key, limit))
                    limits.emplace_back(key, &limit);
        }
    } else if (const Json* single = objectMember(*result, "rateLimits")) {
        limits.emplace_back("codex", single);
    }

    ProviderQuotaStatus status;
    status.provider = "codex";
    status.status = "ready";
    status.source = "codex app-server account/rateLimits/read";
    status.checkedAt = formatISO8601(checkedAt);
    for (const auto& [id, limit] : limits) {
        if (auto plan = textMember(*limit, "planType")) {
            status.plan = std::move(plan);
            break;
        }
    }
    for (const auto& [limitId, limit] : limits) {
        for (const char* key : {"primary", "secondary"}) {
            const Json* window = objectMember(*limit, key);
            if (window == nullptr)
                continue;
            const auto used = numberMember(*window, "usedPercent");
            if (!used || !std::isfinite(*used))
                continue;
            ProviderQuotaWindow reading;
            const Json* duration = member(*window, "windowDurationMins");
            reading.windowDurationMinutes = duration != nullptr ? exactUInt64(*duration) : std::nullopt;
            reading.label = reading.windowDurationMinutes ? durationLabel(*reading.windowDurationMinutes) : key;
            reading.id = limitId + "." + key;
            if (limitId != "codex")
                reading.label = limitId + " · " + reading.label;
            reading.usedPercent = std::clamp(*used, 0.0, 100.0);
            reading.remainingPercent = 100.0 - *reading.usedPercent;
            const Json* resetsAt = member(*window, "resetsAt");
            reading.resetsAtUnix = resetsAt != nullptr ? exactInt64(*resetsAt) : std::nullopt;
            status.windows.push_back(std::move(reading));
        }
    }
    for (const auto& [limitId, limit] : limits) {
        if (limitId == "codex") {
            status.credits = codexCredits(member(*limit, "credits"));
            break;
        }
    }
    if (status.windows.empty() && !status.credits)
        return failed;
    std::stable_sort(status.windows.begin(), status.windows.end(), [](const auto& left, const auto& right) {
        if (left.windowDurationMinutes.has_value() != right.windowDurationMinutes.has_value())
            return left.windowDurationMinutes.has_value();
        if (left.windowDurationMinutes != right.windowDurationMinutes)
            return *left.windowDurationMinutes < *right.windowDurationMinutes;
        return left.label < right.label;
    });

    if (const Json* resetCredits = objectMember(*result, "rateLimitResetCredits")) {
        if (const Json* available = member(*resetCredits, "availableCount"))
            status.resetCredits = exactUInt64(*available);
        const Json* credits = member(*resetCredits, "credits");
        const bool arrayOfObjects = credits != nullptr && credits->is_array()
            && std::all_of(credits->begin(), credits->end(), [](const Json& entry) { return entry.is_object(); });
        if (arrayOfObjects) {
            std::uint64_t detailed = 0;
            std::uint64_t withoutExpiry = 0;
            for (const auto& entry : *credits) {
                if (textMember(entry, "status") != "available")
                    continue;
                ++detailed;
                const Json* expiresAt = member(entry, "expiresAt");
                if (expiresAt == nullptr)
                    continue;
                if (expiresAt->is_null()) {
                    ++withoutExpiry;
                    continue;
                }
                if (const auto expiry = exactInt64(*expiresAt)) {
                    if (!status.earliestReportedResetCreditExpiryUnix
                        || *expiry < *status.earliestReportedResetCreditExpiryUnix)
                        status.earliestReportedResetCreditExpiryUnix = expiry;
                    if (!status.latestReportedResetCreditExpiryUnix
                        || *expiry > *status.latestReportedResetCreditExpiryUnix)
                        status.latestReportedResetCreditExpiryUnix = expiry;
                }
            }
            status.resetCreditDetailsCount = detailed;
            status.resetCreditsWithoutExpiryCount = withoutExpiry;
        }
    }
    return status;
}

std::expected<ProviderQuotaStatus, ProviderQuotaError> grok(const Json& billing, Instant checkedAt)
{
    const auto failed = std::unexpected(ProviderQuotaError::requestFailed("Grok"));
    const Json* config = objectMember(billing, "config");
    if (config == nullptr)
        return failed;

    // Cents to dollars. The sign is kept: a negative amount is a debt, not a credit.
    const auto dollars = [config](const char* key) -> std::optional<double> {
        const Json* money = objectMember(*config, key);
        const Json* cents = money != nullptr ? member(*money, "val") : nullptr;
        if (cents == nullptr)
            return std::nullopt;
        std::optional<double> value;
        if (cents->is_number())
            value = cents->get<double>();
        else if (cents->is_string())
            value = parsedNumber(cents->get<std::string>());
        if (!value || !std::isfinite(*value))
            return std::nullopt;
        return *value / 100.0;
    };

    const auto used = dollars("used");
    const auto limit = dollars("monthlyLimit");
    std::optional<double> share = numberMember(*config, "creditUsagePercent");
    if (!share && used && limit && *limit > 0)
        share = *used / *limit * 100.0;

    const Json* period = objectMember(*config, "currentPeriod");
    const auto fromPeriod
        = [period](const char* key) { return period != nullptr ? textMember(*period, key) : std::nullopt; };
    auto periodEnd = fromPeriod("end");
    if (!periodEnd)
        periodEnd = textMember(*config, "billingPeriodEnd");
    auto periodType = fromPeriod("type");
    auto periodStart = fromPeriod("start");
    if (!periodStart)
        periodStart = textMember(*config, "billingPeriodStart");

    ProviderQuotaStatus status;
    status.provider = "grok";
    status.status = "ready";
    status.source = "Grok CLI ACP x.ai/billing";
    status.checkedAt = formatISO8601(checkedAt);
    status.plan = textMember(billing, "subscription_tier");
    if (share && std::isfinite(*share)) {
        ProviderQuotaWindow window;
        window.id = "grok.allowance";
        if (periodType && periodType->find("WEEKLY") != std::string::npos)
            window.label = "Weekly window";
        else if (periodType && periodType->find("MONTHLY") != std::string::npos)
            window.label = "Monthly window";
        else
            window.label = "Usage window";
        const double usedShare = std::clamp(*share, 0.0, 100.0);
        window.usedPercent = usedShare;
        window.remainingPercent = 100.0 - usedShare;
        const auto end = periodEnd ? std::optional(parseISO8601(*periodEnd)) : std::nullopt;
        if (end && *end)
            window.resetsAtUnix = std::chrono::duration_cast<std::chrono::seconds>((*end)->time_since_epoch()).count();
        else
            window.resetDescription = periodEnd;
        status.windows.push_back(std::move(window));
    }

    GrokBillingSummary summary;
    summary.prepaidUSD = dollars("prepaidBalance");
    summary.onDemandEnabled = booleanMember(billing, "on_demand_enabled");
    summary.onDemandUsedUSD = dollars("onDemandUsed");
    summary.onDemandCapUSD = dollars("onDemandCap");
    summary.unifiedBilling = booleanMember(*config, "isUnifiedBillingUser");
    if (status.windows.empty() && !summary.prepaidUSD && !summary.onDemandEnabled && !summary.onDemandUsedUSD
        && !summary.onDemandCapUSD)
        return failed;
    summary.periodStart = std::move(periodStart);
    summary.periodEnd = std::move(periodEnd);
    summary.periodType = std::move(periodType);
    summary.includedUsedUSD = used;
    summary.includedLimitUSD = limit;
    status.grokBilling = std::move(summary);
    return status;
}

} // namespace ContextCore::ProviderQuotaParser

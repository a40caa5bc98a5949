#pragma once

// What a provider told the system about the user's allowance, one receipt per check. The records
// decode from JSON (snake_case keys for the receipt, the status, the window and the credit balance;
// camelCase for the Grok and Claude records) but are never written.

#include "ContextCore/Allowance/ExactDecimal.h"
#include "ContextCore/Support/StrictJson.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

inline constexpr std::string_view providerQuotaSchemaVersion = "ferrowind.provider-quota/v1";

// One allowance window: a rolling or calendar period with a usage limit. Percentages are 0 to 100.
struct ProviderQuotaWindow {
    std::string id;
    std::string label;
    std::optional<double> usedPercent;
    double remainingPercent = 0;
    std::optional<std::uint64_t> windowDurationMinutes;
    std::optional<std::int64_t> resetsAtUnix;
    std::optional<std::string> resetDescription; // the provider's own words when no exact time is known

    static std::expected<ProviderQuotaWindow, JsonDecodingError> decode(const StrictJson& json);

    friend bool operator==(const ProviderQuotaWindow&, const ProviderQuotaWindow&) = default;
};

struct ProviderCreditBalance {
    std::optional<double> remainingPercent;
    std::optional<double> usedAmount;
    std::optional<double> limitAmount;
    std::optional<ExactDecimal> balance;
    std::optional<bool> hasCredits;
    std::optional<bool> unlimited;

    static std::expected<ProviderCreditBalance, JsonDecodingError> decode(const StrictJson& json);

    friend bool operator==(const ProviderCreditBalance&, const ProviderCreditBalance&) = default;
};

// Grok's billing figures, in US dollars.
struct GrokBillingSummary {
    std::optional<double> prepaidUSD;
    std::optional<bool> onDemandEnabled;
    std::optional<double> onDemandUsedUSD;
    std::optional<double> onDemandCapUSD;
    std::optional<bool> unifiedBilling;
    std::optional<std::string> periodStart;
    std::optional<std::string> periodEnd;
    std::optional<std::string> periodType;
    std::optional<double> includedUsedUSD;
    std::optional<double> includedLimitUSD;

    static std::expected<GrokBillingSummary, JsonDecodingError> decode(const StrictJson& json);

    friend bool operator==(const GrokBillingSummary&, const GrokBillingSummary&) = default;
};

// One right to reset Claude's allowance windows early.
struct ClaudeResetGrant {
    std::string kind; // "full" or "five-hour"
    std::uint64_t count = 0;
    std::int64_t expiresAtUnix = 0;
    bool paused = false;
    bool usableNow = false;

    static std::expected<ClaudeResetGrant, JsonDecodingError> decode(const StrictJson& json);

    friend bool operator==(const ClaudeResetGrant&, const ClaudeResetGrant&) = default;
};

struct ClaudeResetGrantSummary {
    std::uint64_t fullCount = 0;
    std::uint64_t fiveHourCount = 0;
    std::vector<ClaudeResetGrant> grants;
    std::string checkedAt;

    static std::expected<ClaudeResetGrantSummary, JsonDecodingError> decode(const StrictJson& json);

    friend bool operator==(const ClaudeResetGrantSummary&, const ClaudeResetGrantSummary&) = default;
};

// One provider's allowance reading.
struct ProviderQuotaStatus {
    std::string provider; // "codex", "claude" or "grok"
    std::string status; // "ready" for every reading a collector produces
    std::string source;
    std::string checkedAt; // ISO 8601, UTC, whole seconds
    std::optional<std::string> plan;
    std::vector<ProviderQuotaWindow> windows;
    std::optional<ProviderCreditBalance> credits;
    std::optional<std::uint64_t> resetCredits;
    std::optional<std::int64_t> earliestReportedResetCreditExpiryUnix; // settable
    std::optional<std::int64_t> latestReportedResetCreditExpiryUnix;
    std::optional<std::uint64_t> resetCreditDetailsCount;
    std::optional<std::uint64_t> resetCreditsWithoutExpiryCount;
    std::optional<ClaudeResetGrantSummary> claudeResetGrants; // settable
    std::optional<std::string> resetGrantError; // settable
    std::optional<GrokBillingSummary> grokBilling; // settable
    std::optional<std::string> message;

    static std::expected<ProviderQuotaStatus, JsonDecodingError> decode(const StrictJson& json);

    friend bool operator==(const ProviderQuotaStatus&, const ProviderQuotaStatus&) = default;
};

struct ProviderQuotaReceipt {
    std::string schemaVersion; // not checked on decoding
    std::string generatedAt;
    std::vector<ProviderQuotaStatus> providers; // exactly one when built by the quota client

    static std::expected<ProviderQuotaReceipt, JsonDecodingError> decode(const StrictJson& json);
    static std::expected<ProviderQuotaReceipt, JsonDecodingError> decode(std::string_view jsonText);

    friend bool operator==(const ProviderQuotaReceipt&, const ProviderQuotaReceipt&) = default;
};

} // namespace ContextCore

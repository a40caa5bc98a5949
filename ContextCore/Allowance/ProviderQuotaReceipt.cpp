/*
 * Decodes stored quota receipts from strict JSON, from the receipt down through its providers to
 * their windows, credits, reset grants and billing. Each decode first requires an object, then
 * passes every field through a FieldReader, which remembers the first fault and lets the remaining
 * reads continue with empty values. The reader must therefore be asked whether it failed before
 * the record is returned. Nested records hand their fault up to the reader of the enclosing
 * record, so one bad field anywhere fails the whole receipt.
 */
#include "ContextCore/Allowance/ProviderQuotaReceipt.h"

#include <utility>

namespace ContextCore {

namespace {

// Keeps the first decoding fault, so a record's fields read in a straight line.
class FieldReader {
public:
    // On a fault it returns an empty T so that the caller can carry on; that value only fills the
    // gap, because failed() then makes decode discard the record. T therefore needs a default
    // constructor.
    template <typename T> T take(std::expected<T, JsonDecodingError> result)
    {
        if (result)
            return std::move(*result);
        // Only the first fault is kept, so the order of the reads in a decode settles which one is
        // reported.
        if (!fault_)
            fault_ = std::move(result.error());
        return T {};
    }

    // A nested record that may be missing or null.
    template <typename T> std::optional<T> optionalRecord(const StrictJson& json)
    {
        // An absent object and a fault both give nothing here; the fault recorded by take is what
        // tells them apart later.
        const auto object = take(json.optionalObject());
        if (!object)
            return std::nullopt;
        return takeOptional(T::decode(*object));
    }

    // Decodes the elements in order and stops at the first bad one. The shortened list does not
    // reach the caller of decode, since the recorded fault makes the enclosing record fail.
    template <typename T> std::vector<T> records(const StrictJson& json)
    {
        std::vector<T> result;
        for (const auto& element : take(json.array())) {
            auto record = takeOptional(T::decode(element));
            if (!record)
                break;
            result.push_back(std::move(*record));
        }
        return result;
    }

    bool failed() const { return fault_.has_value(); }
    // Valid only after failed() has returned true, as it dereferences the stored fault.
    std::unexpected<JsonDecodingError> failure() const { return std::unexpected(*fault_); }

private:
    // Works like take but returns nothing on a fault instead of a default record, so that records
    // can tell a failed element from one whose fields are merely empty.
    template <typename T> std::optional<T> takeOptional(std::expected<T, JsonDecodingError> result)
    {
        if (result)
            return std::move(*result);
        if (!fault_)
            fault_ = std::move(result.error());
        return std::nullopt;
    }

    // Shared by all reads of one record; each decode makes its own reader, so faults do not carry
    // over between records.
    std::optional<JsonDecodingError> fault_;
};

// A balance is written as a JSON number; its text is read digit by digit so nothing is rounded
// beyond what the JSON parser kept.
std::expected<std::optional<ExactDecimal>, JsonDecodingError> decodeDecimal(const StrictJson& json)
{
    // The number is read first only to settle type and absence; its double value is not used. A
    // wrong type is passed on as an error, and an absent balance is a success with an empty
    // result.
    const auto number = json.optionalNumber();
    if (!number)
        return std::unexpected(number.error());
    if (!*number)
        return std::optional<ExactDecimal> {};
    // The JSON value is written back to text for ExactDecimal. If that text is refused, the error
    // names the path and reports the value as out of range.
    const auto decimal = ExactDecimal::fromText(json.value()->dump());
    if (!decimal)
        return std::unexpected(JsonDecodingError {
            JsonDecodingError::Kind::outOfRange, json.path(), JsonType::number, JsonType::floatingPoint, 0});
    return decimal;
}

} // namespace

// The id, label and remaining percentage are required; the used percentage, duration and reset
// fields may be absent, matching windows for which a provider gave no such data.
std::expected<ProviderQuotaWindow, JsonDecodingError> ProviderQuotaWindow::decode(const StrictJson& json)
{
    const auto found = json.object();
    if (!found)
        return std::unexpected(found.error());
    const StrictJson& object = *found;
    FieldReader reader;
    ProviderQuotaWindow window;
    window.id = reader.take(object["id"].string());
    window.label = reader.take(object["label"].string());
    window.usedPercent = reader.take(object["used_percent"].optionalNumber());
    window.remainingPercent = reader.take(object["remaining_percent"].number());
    window.windowDurationMinutes = reader.take(object["window_duration_minutes"].optionalUInt64());
    window.resetsAtUnix = reader.take(object["resets_at_unix"].optionalInt64());
    window.resetDescription = reader.take(object["reset_description"].optionalString());
    if (reader.failed())
        return reader.failure();
    return window;
}

// All fields are optional because providers fill different ones: a percentage with amounts, or a
// balance with flags.
std::expected<ProviderCreditBalance, JsonDecodingError> ProviderCreditBalance::decode(const StrictJson& json)
{
    const auto found = json.object();
    if (!found)
        return std::unexpected(found.error());
    const StrictJson& object = *found;
    FieldReader reader;
    ProviderCreditBalance balance;
    balance.remainingPercent = reader.take(object["remaining_percent"].optionalNumber());
    balance.usedAmount = reader.take(object["used_amount"].optionalNumber());
    balance.limitAmount = reader.take(object["limit_amount"].optionalNumber());
    // The balance goes through decodeDecimal, not optionalNumber, because it is kept as an exact
    // decimal.
    balance.balance = reader.take(decodeDecimal(object["balance"]));
    balance.hasCredits = reader.take(object["has_credits"].optionalBoolean());
    balance.unlimited = reader.take(object["unlimited"].optionalBoolean());
    if (reader.failed())
        return reader.failure();
    return balance;
}

// The keys are in camel case here and in the reset grants, unlike the snake case of the enclosing
// status; they must match the stored text exactly.
std::expected<GrokBillingSummary, JsonDecodingError> GrokBillingSummary::decode(const StrictJson& json)
{
    const auto found = json.object();
    if (!found)
        return std::unexpected(found.error());
    const StrictJson& object = *found;
    FieldReader reader;
    GrokBillingSummary summary;
    summary.prepaidUSD = reader.take(object["prepaidUSD"].optionalNumber());
    summary.onDemandEnabled = reader.take(object["onDemandEnabled"].optionalBoolean());
    summary.onDemandUsedUSD = reader.take(object["onDemandUsedUSD"].optionalNumber());
    summary.onDemandCapUSD = reader.take(object["onDemandCapUSD"].optionalNumber());
    summary.unifiedBilling = reader.take(object["unifiedBilling"].optionalBoolean());
    summary.periodStart = reader.take(object["periodStart"].optionalString());
    summary.periodEnd = reader.take(object["periodEnd"].optionalString());
    summary.periodType = reader.take(object["periodType"].optionalString());
    summary.includedUsedUSD = reader.take(object["includedUsedUSD"].optionalNumber());
    summary.includedLimitUSD = reader.take(object["includedLimitUSD"].optionalNumber());
    if (reader.failed())
        return reader.failure();
    return summary;
}

// Every field is required, so a grant lacking any of them, even its expiry, fails as a whole.
std::expected<ClaudeResetGrant, JsonDecodingError> ClaudeResetGrant::decode(const StrictJson& json)
{
    const auto found = json.object();
    if (!found)
        return std::unexpected(found.error());
    const StrictJson& object = *found;
    FieldReader reader;
    ClaudeResetGrant grant;
    grant.kind = reader.take(object["kind"].string());
    grant.count = reader.take(object["count"].uint64());
    grant.expiresAtUnix = reader.take(object["expiresAtUnix"].int64());
    grant.paused = reader.take(object["paused"].boolean());
    grant.usableNow = reader.take(object["usableNow"].boolean());
    if (reader.failed())
        return reader.failure();
    return grant;
}

// Both counts are read as stored and not compared with the number of grants, so a reader of the
// summary should not assume that they agree.
std::expected<ClaudeResetGrantSummary, JsonDecodingError> ClaudeResetGrantSummary::decode(const StrictJson& json)
{
    const auto found = json.object();
    if (!found)
        return std::unexpected(found.error());
    const StrictJson& object = *found;
    FieldReader reader;
    ClaudeResetGrantSummary summary;
    summary.fullCount = reader.take(object["fullCount"].uint64());
    summary.fiveHourCount = reader.take(object["fiveHourCount"].uint64());
    // A fault in any grant is recorded in this reader, so the summary fails with that grant's own
    // error.
    summary.grants = reader.records<ClaudeResetGrant>(object["grants"]);
    summary.checkedAt = reader.take(object["checkedAt"].string());
    if (reader.failed())
        return reader.failure();
    return summary;
}

// The four identifying texts and the window list are required, while everything specific to one
// provider is optional. An empty window list is accepted here, so a status can carry just a
// message or credits.
std::expected<ProviderQuotaStatus, JsonDecodingError> ProviderQuotaStatus::decode(const StrictJson& json)
{
    const auto found = json.object();
    if (!found)
        return std::unexpected(found.error());
    const StrictJson& object = *found;
    FieldReader reader;
    ProviderQuotaStatus status;
    status.provider = reader.take(object["provider"].string());
    status.status = reader.take(object["status"].string());
    status.source = reader.take(object["source"].string());
    status.checkedAt = reader.take(object["checked_at"].string());
    status.plan = reader.take(object["plan"].optionalString());
    status.windows = reader.records<ProviderQuotaWindow>(object["windows"]);
    status.credits = reader.optionalRecord<ProviderCreditBalance>(object["credits"]);
    status.resetCredits = reader.take(object["reset_credits"].optionalUInt64());
    status.earliestReportedResetCreditExpiryUnix
        = reader.take(object["earliest_reported_reset_credit_expiry_unix"].optionalInt64());
    status.latestReportedResetCreditExpiryUnix
        = reader.take(object["latest_reported_reset_credit_expiry_unix"].optionalInt64());
    status.resetCreditDetailsCount = reader.take(object["reset_credit_details_count"].optionalUInt64());
    status.resetCreditsWithoutExpiryCount = reader.take(object["reset_credits_without_expiry_count"].optionalUInt64());
    // A missing or null summary leaves the field empty, but one that is present and malformed
    // fails the status; a broken summary is not treated as absent.
    status.claudeResetGrants = reader.optionalRecord<ClaudeResetGrantSummary>(object["claude_reset_grants"]);
    status.resetGrantError = reader.take(object["reset_grant_error"].optionalString());
    status.grokBilling = reader.optionalRecord<GrokBillingSummary>(object["grok_billing"]);
    status.message = reader.take(object["message"].optionalString());
    if (reader.failed())
        return reader.failure();
    return status;
}

// One provider that cannot be decoded fails the whole receipt, so a caller gets either the full
// list or an error.
std::expected<ProviderQuotaReceipt, JsonDecodingError> ProviderQuotaReceipt::decode(const StrictJson& json)
{
    const auto found = json.object();
    if (!found)
        return std::unexpected(found.error());
    const StrictJson& object = *found;
    FieldReader reader;
    ProviderQuotaReceipt receipt;
    receipt.schemaVersion = reader.take(object["schema_version"].string());
    receipt.generatedAt = reader.take(object["generated_at"].string());
    receipt.providers = reader.records<ProviderQuotaStatus>(object["providers"]);
    if (reader.failed())
        return reader.failure();
    return receipt;
}

// Syntax faults and decoding faults come back as the same error type, so callers handle one
// failure path. The parsed document is a local that stays alive until the record has been built
// from it.
std::expected<ProviderQuotaReceipt, JsonDecodingError> ProviderQuotaReceipt::decode(std::string_view jsonText)
{
    const auto document = StrictJson::parse(jsonText);
    if (!document)
        return std::unexpected(document.error());
    return decode(StrictJson(*document));
}

} // namespace ContextCore

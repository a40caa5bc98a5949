/*
 * Pins how provider quota receipts in JSON become typed records, which shapes are refused, and how
 * exact decimals are spelled. A complete receipt goes through ProviderQuotaReceipt::decode, while
 * the shorter cases go through decodeStatus, which handles a single provider entry. Those cases
 * extend one shared JSON prefix, so each spells out little more than the fields it is about. The
 * decimal tests need no JSON and call ExactDecimal directly.
 */
#include "ContextCore/Allowance/ProviderQuotaReceipt.h"

#include <gtest/gtest.h>

#include <string>

namespace ContextCore {
namespace {

// Parse errors and decode errors come back through the same expected, so a refusal test cannot
// tell a typing slip in its JSON from a wrong shape. Keep the texts passed in well formed.
std::expected<ProviderQuotaStatus, JsonDecodingError> decodeStatus(const std::string& text)
{
    const auto document = StrictJson::parse(text);
    if (!document)
        return std::unexpected(document.error());
    return ProviderQuotaStatus::decode(StrictJson(*document));
}

// Stops right after the bracket that opens the windows list. Whatever is appended must close both
// the list and the object: `],"reset_credits":-1}` gives an empty list followed by one more field.
const std::string minimalStatus
    = R"({"provider":"codex","status":"ready","source":"s","checked_at":"2025-01-31T09:05:00Z","windows":[)";

TEST(ProviderQuotaReceiptTests, DecodesAFullReceiptWithEveryRecord)
{
    // The schema version is a made-up one on purpose: it is kept as text and does not stop the
    // decoding.
    const auto receipt = ProviderQuotaReceipt::decode(R"({
      "schema_version": "something-else/v9",
      "generated_at": "2025-01-31T09:05:00Z",
      "providers": [{
        "provider": "claude", "status": "ready", "source": "Claude Code /usage",
        "checked_at": "2025-01-31T09:05:00Z", "plan": "max",
        "windows": [{"id": "current", "label": "Current window", "used_percent": 12.5,
                     "remaining_percent": 87.5, "window_duration_minutes": 300, "resets_at_unix": -7,
                     "reset_description": "Feb 1"}],
        "credits": {"balance": 12.50, "has_credits": true, "unlimited": false, "remaining_percent": 3},
        "reset_credits": 2, "earliest_reported_reset_credit_expiry_unix": 10,
        "latest_reported_reset_credit_expiry_unix": 20, "reset_credit_details_count": 2,
        "reset_credits_without_expiry_count": 1,
        "claude_reset_grants": {"fullCount": 1, "fiveHourCount": 0, "checkedAt": "2025-01-31T09:05:00Z",
          "grants": [{"kind": "full", "count": 1, "expiresAtUnix": 99, "paused": false, "usableNow": true}]},
        "reset_grant_error": null,
        "grok_billing": {},
        "message": "note"
      }]})");
    ASSERT_TRUE(receipt.has_value()) << errorDescription(receipt.error());
    EXPECT_EQ(receipt->schemaVersion, "something-else/v9");
    ASSERT_EQ(receipt->providers.size(), 1U);
    const auto& status = receipt->providers[0];
    EXPECT_EQ(status.plan, "max");
    ASSERT_EQ(status.windows.size(), 1U);
    EXPECT_EQ(status.windows[0],
        (ProviderQuotaWindow {"current", "Current window", 12.5, 87.5, 300U, -7, std::string("Feb 1")}));
    ASSERT_TRUE(status.credits.has_value());
    EXPECT_EQ(status.credits->balance, ExactDecimal::fromText("12.5"));
    // The JSON number 12.50 loses its trailing zero, because the text form is canonical.
    EXPECT_EQ(status.credits->balance->text(), "12.5");
    EXPECT_EQ(status.credits->remainingPercent, 3.0);
    EXPECT_EQ(status.resetCredits, 2U);
    EXPECT_EQ(status.resetCreditsWithoutExpiryCount, 1U);
    ASSERT_TRUE(status.claudeResetGrants.has_value());
    EXPECT_EQ(status.claudeResetGrants->grants, (std::vector<ClaudeResetGrant> {{"full", 1, 99, false, true}}));
    // An explicit null reads the same as a missing field, whereas the empty grok_billing object
    // below still gives a summary with default fields.
    EXPECT_FALSE(status.resetGrantError.has_value());
    EXPECT_EQ(status.grokBilling, GrokBillingSummary {});
    EXPECT_EQ(status.message, "note");
}

TEST(ProviderQuotaReceiptTests, OptionalFieldsMayBeMissing)
{
    const auto status = decodeStatus(minimalStatus + R"({"id":"a","label":"b","remaining_percent":100}]})");
    ASSERT_TRUE(status.has_value()) << errorDescription(status.error());
    EXPECT_FALSE(status->plan || status->credits || status->message || status->resetCredits
        || status->earliestReportedResetCreditExpiryUnix || status->resetCreditDetailsCount);
    EXPECT_FALSE(status->windows[0].usedPercent.has_value());
}

TEST(ProviderQuotaReceiptTests, RefusesWrongShapes)
{
    struct Case {
        const char* name;
        std::string json;
    };
    // Count fields take neither negative nor fractional numbers. The grant summary is refused with
    // snake_case keys, since its own keys are camelCase (fullCount) unlike those around it.
    const Case cases[] = {
        {"no windows", R"({"provider":"codex","status":"ready","source":"s","checked_at":"x"})"},
        {"window without remaining", minimalStatus + R"({"id":"a","label":"b"}]})"},
        {"negative reset credits", minimalStatus + R"(],"reset_credits":-1})"},
        {"fractional reset credits", minimalStatus + R"(],"reset_credits":1.5})"},
        {"fractional duration",
            minimalStatus + R"({"id":"a","label":"b","remaining_percent":1,"window_duration_minutes":2.5}]})"},
        {"snake_case grant summary",
            minimalStatus
                + R"(],"claude_reset_grants":{"full_count":1,"five_hour_count":0,"grants":[],"checked_at":"x"}})"},
        {"balance as text", minimalStatus + R"(],"credits":{"balance":"12.50"}})"},
        {"grok field of wrong type", minimalStatus + R"(],"grok_billing":{"prepaidUSD":"3"}})"},
    };
    for (const auto& entry : cases)
        EXPECT_FALSE(decodeStatus(entry.json).has_value()) << entry.name;
}

TEST(ProviderQuotaReceiptTests, ExactDecimalKeepsDigitsAndCanonicalForm)
{
    struct Case {
        const char* text;
        std::optional<std::string> canonical;
    };
    // An empty optional means the text is refused. Exponents are written out, so 25E-4 becomes
    // 0.0025, and negative zero loses its sign. The long fraction has 23 decimals, more than a
    // double could keep. Leading zeros are accepted, but a point needs digits on both sides.
    const Case cases[] = {
        {"12.50", "12.5"},
        {"0012.500", "12.5"},
        {"0.10000000000000000000001", "0.10000000000000000000001"},
        {"-0.000", "0"},
        {"1200", "1200"},
        {"1.5e3", "1500"},
        {"25E-4", "0.0025"},
        {"", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1,5", std::nullopt},
        {"NaN", std::nullopt},
        {"1e999999", std::nullopt},
    };
    for (const auto& entry : cases) {
        const auto decimal = ExactDecimal::fromText(entry.text);
        EXPECT_EQ(decimal ? std::optional(decimal->text()) : std::nullopt, entry.canonical) << entry.text;
    }
    // Equality goes by value, not by spelling.
    EXPECT_EQ(ExactDecimal::fromText("12.50"), ExactDecimal::fromText("12.5"));
    EXPECT_EQ(ExactDecimal::fromText("-0"), ExactDecimal::fromText("0"));
    EXPECT_DOUBLE_EQ(ExactDecimal::fromText("-4.25")->toDouble(), -4.25);
}

} // namespace
} // namespace ContextCore

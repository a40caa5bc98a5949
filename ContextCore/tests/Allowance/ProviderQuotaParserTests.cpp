/*
 * Checks how JSON quota answers from two providers turn into a ProviderQuotaStatus, or into a
 * request failure when they hold no usable figure. Test text goes through one of two small
 * helpers, which parse it strictly and hand the result to the matching parser with one shared
 * fixed time, so results don't depend on the clock. Most tests walk a table of inputs and splice
 * each one into a larger JSON answer. The exact-integer tests skip the text and build JSON values
 * directly. No test changes shared state, so they can run in any order.
 */
#include "ContextCore/Allowance/ProviderQuotaParser.h"

#include <gtest/gtest.h>

#include <limits>

namespace ContextCore {
namespace {

using ProviderQuotaParser::Json;

// Shared by both helpers, and expected back as the same text in status->checkedAt. The parse
// result is dereferenced during static initialisation, so the literal must stay a valid ISO 8601
// time.
const Instant checkedAt = *parseISO8601("2025-01-31T09:05:00Z");

// Dereferences the parse result unchecked, so the text must be well-formed JSON. Answers that are
// to be refused must be wrong in content, not in syntax.
std::expected<ProviderQuotaStatus, ProviderQuotaError> codex(std::string_view text)
{
    return ProviderQuotaParser::codex(*StrictJson::parse(text), checkedAt);
}

// An answer whose only limit is "codex" with one primary window.
std::string primaryWindow(std::string_view window)
{
    // The window is pasted in as raw JSON, so callers can pass an object with wrongly typed
    // members. The three closing braces end rateLimits, result and the whole answer.
    return R"({"id":1,"result":{"rateLimits":{"primary":)" + std::string(window) + "}}}";
}

TEST(ProviderQuotaParserTests, CodexReadsASingleLimit)
{
    const auto status = codex(primaryWindow(R"({"usedPercent":12.5,"windowDurationMins":300,"resetsAt":1738300000})"));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->provider, "codex");
    EXPECT_EQ(status->status, "ready");
    EXPECT_EQ(status->source, "codex app-server account/rateLimits/read");
    EXPECT_EQ(status->checkedAt, "2025-01-31T09:05:00Z");
    ASSERT_EQ(status->windows.size(), 1U);
    // The aggregate is compared by position, so reordering the struct's fields breaks this line.
    // The answer names no limit, yet the id starts with "codex". The remaining share is 100 - 12.5
    // = 87.5.
    EXPECT_EQ(status->windows[0],
        (ProviderQuotaWindow {"codex.primary", "5-hour window", 12.5, 87.5, 300U, 1738300000, std::nullopt}));
    EXPECT_FALSE(status->plan || status->credits || status->resetCredits || status->grokBilling);
}

TEST(ProviderQuotaParserTests, CodexLabelsWindowsByLength)
{
    struct Case {
        const char* minutes;
        const char* label;
        std::optional<std::uint64_t> length;
    };
    // The largest unit that divides evenly names the window: 1440 minutes is 1 day rather than 24
    // hours, 120 is 2 hours, and 90 is no whole number of hours and stays in minutes. Zero divides
    // evenly by a day, hence "0-day". 10080 minutes, seven days, has its own name. A length that
    // is fractional, negative, too large or not a number leaves no length, and the label falls
    // back to the slot name "primary".
    const Case cases[] = {
        {"300", "5-hour window", 300},
        {"10080", "Weekly window", 10080},
        {"1440", "1-day window", 1440},
        {"43200", "30-day window", 43200},
        {"0", "0-day window", 0},
        {"60", "1-hour window", 60},
        {"120", "2-hour window", 120},
        {"45", "45-minute window", 45},
        {"90.0", "90-minute window", 90},
        {"90.5", "primary", std::nullopt},
        {"-5", "primary", std::nullopt},
        {"1e300", "primary", std::nullopt},
        {"\"300\"", "primary", std::nullopt},
        {"null", "primary", std::nullopt},
    };
    for (const auto& entry : cases) {
        const auto status
            = codex(primaryWindow(std::string(R"({"usedPercent":1,"windowDurationMins":)") + entry.minutes + "}"));
        // ASSERT leaves the whole test at the first failure, which protects the dereferences
        // below. The streamed input tells which table row failed.
        ASSERT_TRUE(status.has_value()) << entry.minutes;
        EXPECT_EQ(status->windows[0].label, entry.label) << entry.minutes;
        EXPECT_EQ(status->windows[0].windowDurationMinutes, entry.length) << entry.minutes;
    }
}

TEST(ProviderQuotaParserTests, CodexClampsPercentagesAndReadsOnlyExactResetTimes)
{
    struct Case {
        const char* window;
        double used;
        std::optional<std::int64_t> resetsAt;
    };
    // Percentages are clamped to 0..100, but reset times are not: -20 is kept. 1.0 counts as the
    // integer 1, while 1.5, the quoted "1" and 1e19, which is above the signed 64-bit maximum of
    // about 9.22e18, are dropped. A bad reset time costs only that field, not the window.
    const Case cases[] = {
        {R"({"usedPercent":130,"resetsAt":-20})", 100, -20},
        {R"({"usedPercent":-5,"resetsAt":1.0})", 0, 1},
        {R"({"usedPercent":50,"resetsAt":1.5})", 50, std::nullopt},
        {R"({"usedPercent":50,"resetsAt":1e19})", 50, std::nullopt},
        {R"({"usedPercent":50,"resetsAt":"1"})", 50, std::nullopt},
    };
    for (const auto& entry : cases) {
        const auto status = codex(primaryWindow(entry.window));
        ASSERT_TRUE(status.has_value()) << entry.window;
        EXPECT_EQ(status->windows[0].usedPercent, entry.used) << entry.window;
        // The remainder comes from the clamped share, so 130 used gives 0 remaining and not -30.
        EXPECT_EQ(status->windows[0].remainingPercent, 100 - entry.used) << entry.window;
        EXPECT_EQ(status->windows[0].resetsAtUnix, entry.resetsAt) << entry.window;
    }
}

TEST(ProviderQuotaParserTests, ExactIntegersRefuseEverythingElse)
{
    // JSON text cannot write NaN or infinity, so these values are built directly instead of being
    // parsed.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ProviderQuotaParser::exactUInt64(Json(nan)), std::nullopt);
    // This is 2^64, one past the unsigned maximum. The next line uses 2^64 - 2048, the largest
    // double below it, which must convert without loss.
    EXPECT_EQ(ProviderQuotaParser::exactUInt64(Json(18446744073709551616.0)), std::nullopt);
    EXPECT_EQ(ProviderQuotaParser::exactUInt64(Json(18446744073709549568.0)), 18446744073709549568U);
    EXPECT_EQ(ProviderQuotaParser::exactUInt64(Json(true)), std::nullopt);
    // -2^63 is exactly representable as a double and is the lowest valid value, while +2^63 on the
    // next line is already one too many.
    EXPECT_EQ(ProviderQuotaParser::exactInt64(Json(-9223372036854775808.0)), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(ProviderQuotaParser::exactInt64(Json(9223372036854775808.0)), std::nullopt);
    EXPECT_EQ(ProviderQuotaParser::exactInt64(Json(std::numeric_limits<std::uint64_t>::max())), std::nullopt);
    EXPECT_EQ(ProviderQuotaParser::exactInt64(Json(-std::numeric_limits<double>::infinity())), std::nullopt);
}

TEST(ProviderQuotaParserTests, CodexOrdersWindowsByLengthThenLabelWithUnknownLengthsLast)
{
    // a.secondary comes first with 300 minutes. a.primary and b.secondary tie at 10080, so the
    // label decides. b.primary has no length and goes last, although b is written first in the
    // text.
    const auto status = codex(R"({"id":1,"result":{"rateLimitsByLimitId":{
        "b":{"primary":{"usedPercent":1},"secondary":{"usedPercent":1,"windowDurationMins":10080}},
        "a":{"primary":{"usedPercent":1,"windowDurationMins":10080},"secondary":{"usedPercent":1,"windowDurationMins":300},
             "planType":"pro"}}}})");
    ASSERT_TRUE(status.has_value());
    std::vector<std::string> ids;
    for (const auto& window : status->windows)
        ids.push_back(window.id);
    EXPECT_EQ(ids, (std::vector<std::string> {"a.secondary", "a.primary", "b.secondary", "b.primary"}));
    EXPECT_EQ(status->windows[3].label, "b · primary");
    EXPECT_EQ(status->plan, "pro");
}

TEST(ProviderQuotaParserTests, CodexChoosesLimitsByIdAndSkipsSpark)
{
    // Once a limit with the id "codex" is present, the others are ignored, including their plan:
    // "other-plan" must not show up. The label then carries no limit name in front.
    const auto onlyCodex = codex(R"({"id":1,"result":{"rateLimitsByLimitId":{
        "other":{"primary":{"usedPercent":5,"windowDurationMins":60},"planType":"other-plan"},
        "codex":{"primary":{"usedPercent":7,"windowDurationMins":60},"credits":{"hasCredits":true}}}}})");
    ASSERT_TRUE(onlyCodex.has_value());
    ASSERT_EQ(onlyCodex->windows.size(), 1U);
    EXPECT_EQ(onlyCodex->windows[0].label, "1-hour window");
    EXPECT_FALSE(onlyCodex->plan.has_value());
    EXPECT_EQ(onlyCodex->credits, (ProviderCreditBalance {{}, {}, {}, {}, true, {}}));

    // A limit is skipped when its id or its limitName mentions Spark, whatever the case. The one
    // left is not "codex", so its label is prefixed with its id, and its credits are not reported.
    const auto withoutSpark = codex(R"({"id":1,"result":{"rateLimitsByLimitId":{
        "GPT-SPARK":{"primary":{"usedPercent":5}},
        "named":{"limitName":"Codex Spark","primary":{"usedPercent":5}},
        "pro":{"primary":{"usedPercent":9,"windowDurationMins":300},"credits":{"hasCredits":true}}}}})");
    ASSERT_TRUE(withoutSpark.has_value());
    ASSERT_EQ(withoutSpark->windows.size(), 1U);
    EXPECT_EQ(withoutSpark->windows[0].id, "pro.primary");
    EXPECT_EQ(withoutSpark->windows[0].label, "pro · 5-hour window");
    EXPECT_FALSE(withoutSpark->credits.has_value());
}

TEST(ProviderQuotaParserTests, CodexFailsWithoutAUsableReading)
{
    // The first two answers hold a usable window, yet the mere presence of "error" fails them,
    // even when it is null. In the later ones a quoted percentage, a numeric balance or an empty
    // window does not count as a reading.
    const char* answers[] = {
        R"({"id":1,"error":{"code":1},"result":{"rateLimits":{"primary":{"usedPercent":5}}}})",
        R"({"id":1,"error":null,"result":{"rateLimits":{"primary":{"usedPercent":5}}}})",
        R"({"id":1})",
        R"({"id":1,"result":[]})",
        R"({"id":1,"result":{}})",
        R"({"id":1,"result":{"rateLimits":{"primary":{"usedPercent":"5"},"credits":{"balance":5}}}})",
        R"({"id":1,"result":{"rateLimits":{"primary":{}}}})",
    };
    for (const char* answer : answers) {
        const auto status = codex(answer);
        ASSERT_FALSE(status.has_value()) << answer;
        EXPECT_EQ(status.error(), ProviderQuotaError::requestFailed("Codex"));
    }
    // A credits flag is a reading even when it is false, so this succeeds with no windows.
    const auto creditsOnly = codex(R"({"id":1,"result":{"rateLimits":{"credits":{"hasCredits":false}}}})");
    ASSERT_TRUE(creditsOnly.has_value());
    EXPECT_TRUE(creditsOnly->windows.empty());
    EXPECT_EQ(creditsOnly->credits->hasCredits, false);
}

TEST(ProviderQuotaParserTests, CodexBalanceIsAnExactDecimalOnlyWhenPlainlyWritten)
{
    struct Case {
        const char* balance;
        std::optional<std::string> expected;
    };
    // Only a quoted run of digits with an optional fraction is accepted; the bare number 12.5 is
    // refused. The trailing zero of "12.50" is dropped, and the value with twenty decimals would
    // not survive a trip through a double.
    const Case cases[] = {
        {R"("12.50")", "12.5"},
        {R"("0.10000000000000000001")", "0.10000000000000000001"},
        {R"("7")", "7"},
        {R"("1e3")", std::nullopt},
        {R"("-4")", std::nullopt},
        {R"("1,5")", std::nullopt},
        {R"(" 1")", std::nullopt},
        {R"("1.")", std::nullopt},
        {"12.5", std::nullopt},
    };
    for (const auto& entry : cases) {
        // "unlimited" keeps the credits present, so the answer still succeeds when the balance is
        // refused and the test can look at the missing balance.
        const auto status
            = codex(std::string(R"({"id":1,"result":{"rateLimits":{"credits":{"unlimited":true,"balance":)")
                + entry.balance + "}}}}");
        ASSERT_TRUE(status.has_value()) << entry.balance;
        const auto& balance = status->credits->balance;
        EXPECT_EQ(balance ? std::optional(balance->text()) : std::nullopt, entry.expected) << entry.balance;
    }
}

TEST(ProviderQuotaParserTests, CodexCountsAvailableResetCredits)
{
    // The stated count of 2 and the 3 available entries differ on purpose, which shows that each
    // is reported from its own source. Of the null and the absent expiry, just one counts as
    // having no expiry. The used entry is ignored; otherwise the earliest expiry would be 1000.
    const auto status = codex(R"({"id":1,"result":{"rateLimits":{"primary":{"usedPercent":5}},
        "rateLimitResetCredits":{"availableCount":2,"credits":[
          {"status":"available","expiresAt":1800000000},
          {"status":"available","expiresAt":null},
          {"status":"available"},
          {"status":"used","expiresAt":1000}]}}})");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->resetCredits, 2U);
    EXPECT_EQ(status->resetCreditDetailsCount, 3U);
    EXPECT_EQ(status->resetCreditsWithoutExpiryCount, 1U);
    EXPECT_EQ(status->earliestReportedResetCreditExpiryUnix, 1800000000);
    EXPECT_EQ(status->latestReportedResetCreditExpiryUnix, 1800000000);

    // 1.5 is no exact count, and the stray 3 in the list discards all the details, including those
    // of the valid first entry.
    const auto notObjects = codex(R"({"id":1,"result":{"rateLimits":{"primary":{"usedPercent":5}},
        "rateLimitResetCredits":{"availableCount":1.5,"credits":[{"status":"available"}, 3]}}})");
    ASSERT_TRUE(notObjects.has_value());
    EXPECT_FALSE(notObjects->resetCredits || notObjects->resetCreditDetailsCount
        || notObjects->resetCreditsWithoutExpiryCount || notObjects->earliestReportedResetCreditExpiryUnix);
}

// Unlike the Codex answers, the text is the billing object itself, with no id or result around it.
// It must also be well-formed JSON, since the parse result is dereferenced unchecked.
std::expected<ProviderQuotaStatus, ProviderQuotaError> grok(std::string_view text)
{
    return ProviderQuotaParser::grok(*StrictJson::parse(text), checkedAt);
}

TEST(ProviderQuotaParserTests, GrokReadsTheWindowAndTheBillingSummary)
{
    // Amounts are in cents, as numbers or as quoted text, and come out in dollars: 1500 becomes
    // 15.0 and -2500 becomes -25.0.
    const auto status = grok(R"({"subscription_tier":"SuperGrok","on_demand_enabled":true,"config":{
        "creditUsagePercent":30,"used":{"val":1500},"monthlyLimit":{"val":"5000"},
        "currentPeriod":{"type":"MONTHLY_PERIOD","start":"2025-01-01T00:00:00Z","end":"2025-02-01T00:00:00Z"},
        "prepaidBalance":{"val":"2500"},"onDemandUsed":{"val":-2500},"onDemandCap":{"val":10000},
        "isUnifiedBillingUser":false}})");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->provider, "grok");
    EXPECT_EQ(status->source, "Grok CLI ACP x.ai/billing");
    EXPECT_EQ(status->plan, "SuperGrok");
    ASSERT_EQ(status->windows.size(), 1U);
    // The end of the period gives the reset time, 1738368000, but no window length is derived from
    // its start and end.
    EXPECT_EQ(status->windows[0],
        (ProviderQuotaWindow {"grok.allowance", "Monthly window", 30.0, 70.0, std::nullopt, 1738368000, std::nullopt}));
    EXPECT_EQ(status->grokBilling,
        (GrokBillingSummary {25.0, true, -25.0, 100.0, false, std::string("2025-01-01T00:00:00Z"),
            std::string("2025-02-01T00:00:00Z"), std::string("MONTHLY_PERIOD"), 15.0, 50.0}));
    EXPECT_FALSE(status->credits || status->resetCredits);
}

TEST(ProviderQuotaParserTests, GrokWindowFollowsShareAndPeriod)
{
    struct Case {
        const char* name;
        const char* config;
        std::optional<double> used;
        const char* label;
        std::optional<std::int64_t> resetsAt;
        std::optional<std::string> resetDescription;
    };
    // Without a stated percentage the share is used over limit: 1500 / 5000 = 30%. Period types
    // match in upper case only, and weekly is preferred when both words occur. An end that is not
    // a date is kept as the reset description, and a fraction of a second is cut off.
    // billingPeriodEnd serves when there is no currentPeriod.
    const Case cases[] = {
        {"text end", R"("creditUsagePercent":30,"currentPeriod":{"type":"MONTHLY_PERIOD","end":"Feb 1"})", 30,
            "Monthly window", std::nullopt, "Feb 1"},
        {"share from cents", R"("used":{"val":1500},"monthlyLimit":{"val":5000})", 30, "Usage window", std::nullopt,
            std::nullopt},
        {"lower-case type", R"("creditUsagePercent":5,"currentPeriod":{"type":"weekly"})", 5, "Usage window",
            std::nullopt, std::nullopt},
        {"weekly wins", R"("creditUsagePercent":5,"currentPeriod":{"type":"WEEKLY_MONTHLY"})", 5, "Weekly window",
            std::nullopt, std::nullopt},
        {"clamped", R"("creditUsagePercent":250,"billingPeriodEnd":"2025-02-01T00:00:00.750Z")", 100, "Usage window",
            1738368000, std::nullopt},
        {"period end outside currentPeriod", R"("creditUsagePercent":1,"billingPeriodEnd":"soon")", 1, "Usage window",
            std::nullopt, "soon"},
    };
    for (const auto& entry : cases) {
        const auto status = grok(std::string(R"({"on_demand_enabled":false,"config":{)") + entry.config + "}}");
        ASSERT_TRUE(status.has_value()) << entry.name;
        ASSERT_EQ(status->windows.size(), 1U) << entry.name;
        const auto& window = status->windows[0];
        EXPECT_EQ(window.usedPercent, entry.used) << entry.name;
        EXPECT_EQ(window.label, entry.label) << entry.name;
        EXPECT_EQ(window.resetsAtUnix, entry.resetsAt) << entry.name;
        EXPECT_EQ(window.resetDescription, entry.resetDescription) << entry.name;
    }
}

TEST(ProviderQuotaParserTests, GrokAmountsAreSignedDollarsOrAbsent)
{
    struct Case {
        const char* value;
        std::optional<double> dollars;
    };
    // Quoted amounts may have a sign and a fraction, so "12.5" cents is 0.125 dollars. Surrounding
    // spaces, empty text, "inf" and "nan" give no amount rather than zero.
    const Case cases[] = {
        {"2500", 25.0},
        {R"("2500")", 25.0},
        {"-2500", -25.0},
        {R"("-2500")", -25.0},
        {R"("12.5")", 0.125},
        {R"(" 2500")", std::nullopt},
        {R"("2500 ")", std::nullopt},
        {R"("inf")", std::nullopt},
        {R"("nan")", std::nullopt},
        {R"("")", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& entry : cases) {
        // on_demand_enabled makes the answer succeed on its own, so a refused amount shows up as
        // an absent value and not as a failed request.
        const auto status = grok(
            std::string(R"({"on_demand_enabled":true,"config":{"prepaidBalance":{"val":)") + entry.value + "}}}");
        ASSERT_TRUE(status.has_value()) << entry.value;
        EXPECT_EQ(status->grokBilling->prepaidUSD, entry.dollars) << entry.value;
    }
}

TEST(ProviderQuotaParserTests, GrokFailsWithoutAFigure)
{
    // Period dates and the unified flag are not figures, and a limit of 0 gives no share to
    // report. on_demand_enabled counts only beside config, not inside it.
    const char* failing[] = {
        R"({})",
        R"({"config":[]})",
        R"({"config":{"isUnifiedBillingUser":true,"billingPeriodStart":"a","billingPeriodEnd":"b",
            "used":{"val":1},"monthlyLimit":{"val":0}}})",
        R"({"config":{"on_demand_enabled":true}})",
    };
    for (const char* billing : failing) {
        const auto status = grok(billing);
        ASSERT_FALSE(status.has_value()) << billing;
        EXPECT_EQ(status.error(), ProviderQuotaError::requestFailed("Grok"));
    }
    // A prepaid balance alone is enough. The zero limit is still reported as 0.0 rather than as
    // absent, but it yields no window.
    const auto prepaidOnly = grok(R"({"config":{"prepaidBalance":{"val":100},"monthlyLimit":{"val":0}}})");
    ASSERT_TRUE(prepaidOnly.has_value());
    EXPECT_TRUE(prepaidOnly->windows.empty());
    EXPECT_EQ(prepaidOnly->grokBilling->includedLimitUSD, 0.0);
    EXPECT_EQ(prepaidOnly->grokBilling->prepaidUSD, 1.0);
}

} // namespace
} // namespace ContextCore

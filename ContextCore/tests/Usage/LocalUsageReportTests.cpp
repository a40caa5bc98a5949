/*
 * Checks the usage report model: token sums and service names, strict JSON decoding, date ranges,
 * and the model lists and slices read out of a finished report. Small builders in the unnamed
 * namespace make JSON text or ready reports, so a test states just the rows it cares about. Ranges
 * are tested against a fixed instant, and the day they end on follows from that instant and a
 * zone. Agent services get their figures from `daily`, while Devin has its own windows and day
 * list, which `withDevin` attaches to a copy of the report.
 */
#include "ContextCore/Usage/LocalUsageReport.h"

#include "ContextCore/Support/TimeZones.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

using namespace ContextCore;

namespace {

// The largest count the token fields can hold. One more would wrap round to 0, so it exposes a sum
// that does not saturate.
constexpr auto maxTokens = std::numeric_limits<std::uint64_t>::max();

// Dereferences the parse result unchecked, so callers must pass text that the parser accepts.
Instant at(std::string_view text)
{
    return *parseISO8601(text);
}

// The total of 6 is 1 + 0 + 3 + 2, the sum for the default arguments. It is fixed text and does
// not follow other arguments.
std::string totalsJson(int input = 1, int output = 2)
{
    return R"({"input_tokens":)" + std::to_string(input) + R"(,"cache_creation_tokens":0,"cache_read_tokens":3,)"
        + R"("output_tokens":)" + std::to_string(output) + R"(,"total_tokens":6,"cost_usd":0.5})";
}

// `extra` is pasted in just before the closing brace, so a non-empty one must start with a comma
// to keep the object valid JSON.
std::string sessionJson(std::string_view extra)
{
    return R"({"session_id":"abc","agent":"codex","totals":)" + totalsJson() + R"(,"models":[])" + std::string(extra)
        + "}";
}

// Has no entry for detected agents, so the report test can check that the field stays absent after
// decoding.
const std::string provenanceJson
    = R"({"engine":"ccusage","version":"20.0.24","generated_at":"2025-06-01T09:30:00Z",)"
      R"("timezone":"UTC","pricing_complete":true,"fallback_models":[],"unpriced_models":[]})";

// The inner braces fill UsageTotals by position: input, cache creation, cache read, output, total,
// cost. Generated tokens therefore equal `output`, and each row costs 0.25. The parameters take
// `priced` before `fallback`, but the struct stores them the other way round.
UsageModel model(std::string name, std::uint64_t output, bool priced = true, bool fallback = false)
{
    return {std::move(name), {0, 0, 0, output, output, 0.25}, fallback, priced};
}

// The agent's totals are not derived from its models, so a test can give the two different figures
// and see which one a slice reads.
UsageAgent agent(std::string key, UsageTotals totals, std::vector<UsageModel> models = {})
{
    return {std::move(key), totals, std::move(models)};
}

// A ready report cut in UTC.
LocalUsageReport report(std::vector<UsageDay> days)
{
    LocalUsageReport value;
    value.status = "ready";
    value.provenance.engine = "ccusage";
    value.provenance.version = "20.0.24";
    value.provenance.timezone = "UTC";
    value.daily = std::move(days);
    return value;
}

// Sets TZ for one test and puts the old value back.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid once the environment changes.
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", zone, 1);
    }
    ~ScopedZone()
    {
        // An empty `old_` means TZ was not set before. Removing the variable restores that state,
        // which setting it to some text would not.
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
    }

private:
    std::optional<std::string> old_;
};

} // namespace

TEST(UsageTotalsTests, GeneratedTokensAddInputCacheCreationAndOutputAndSaturate)
{
    // 1 + 10 + 1000 = 1011; the 100 cache reads are left out.
    EXPECT_EQ((UsageTotals {1, 10, 100, 1000, 0, 0}).generatedTokens(), 1011u);
    EXPECT_EQ((UsageTotals {maxTokens, 0, 0, 1, 0, 0}).generatedTokens(), maxTokens);
    // Both additions overflow here, so the limit has to hold through the whole chain and not just
    // at one step.
    EXPECT_EQ((UsageTotals {maxTokens, maxTokens, 0, maxTokens, 0, 0}).generatedTokens(), maxTokens);
}

TEST(UsageServiceTests, RawValuesTitlesAndAgentKeys)
{
    // Parsing takes the full raw value. A short form such as "Codex" or an agent key such as
    // "grok" gives nullopt.
    EXPECT_EQ(fromString<UsageService>("OpenAI / Codex"), UsageService::codex);
    EXPECT_EQ(fromString<UsageService>("Codex"), std::nullopt);
    EXPECT_EQ(fromString<UsageService>("grok"), std::nullopt);
    EXPECT_EQ(toString(UsageService::claude), "Anthropic / Claude");
    EXPECT_EQ(menuTitle(UsageService::claude), "Claude");
    EXPECT_EQ(agentKey(UsageService::grok), "grok");
    EXPECT_EQ(quotaKey(UsageService::codex), "codex");
    // These two services have no agent rows to look up in `daily`. Devin is read from its own part
    // of the report, and Cursor yields no slice at all.
    EXPECT_EQ(agentKey(UsageService::devin), std::nullopt);
    EXPECT_EQ(agentKey(UsageService::cursor), std::nullopt);
    EXPECT_EQ(allCases<UsageService>().front(), UsageService::codex);
    EXPECT_EQ(allCases<UsageService>().back(), UsageService::cursor);

    // The raw value "30d" is also the form in which Devin windows are named, such as "1w" and
    // "90d"; display text is not parsed back.
    EXPECT_EQ(fromString<UsageRange>("30d"), UsageRange::month);
    EXPECT_EQ(fromString<UsageRange>("7 days"), std::nullopt);
    EXPECT_EQ(title(UsageRange::all), "All history");
}

TEST(UsageDecodingTests, SessionsNeedReasoningTokensButNotProjectOrLastActivity)
{
    const auto missingReasoning = UsageSession::decode(StrictJson(*StrictJson::parse(sessionJson(""))));
    ASSERT_FALSE(missingReasoning.has_value());
    // The error has to carry both the kind and the key, so that a refused session can be traced to
    // what it lacks.
    EXPECT_EQ(missingReasoning.error().kind, JsonDecodingError::Kind::missingKey);
    EXPECT_EQ(missingReasoning.error().path, "reasoning_output_tokens");

    const auto plain
        = UsageSession::decode(StrictJson(*StrictJson::parse(sessionJson(R"(,"reasoning_output_tokens":7)"))));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->reasoningOutputTokens, 7u);
    EXPECT_EQ(plain->project, std::nullopt);
    EXPECT_EQ(plain->lastActivity, std::nullopt);
    // The id joins agent and session id, which keeps equal session ids of two agents apart.
    EXPECT_EQ(plain->id(), "codex:abc");

    // Null counts as absent for an optional key; a wrong type fails.
    EXPECT_TRUE(UsageSession::decode(
        StrictJson(*StrictJson::parse(sessionJson(R"(,"reasoning_output_tokens":7,"project":null)"))))
                    .has_value());
    // The count is unsigned, so -1 must be refused rather than wrap to a huge number.
    EXPECT_FALSE(UsageSession::decode(StrictJson(*StrictJson::parse(sessionJson(R"(,"reasoning_output_tokens":-1)"))))
                     .has_value());
}

TEST(UsageDecodingTests, ReportsNeedStaleAndKeepOptionalPartsAbsent)
{
    const std::string withoutOptional = R"({"status":"stale","stale":true,"provenance":)" + provenanceJson
        + R"(,"daily":[{"period":"2025-06-01","agents":[{"agent":"claude","totals":)" + totalsJson()
        + R"(,"models":[]}]}]})";
    const auto decoded = LocalUsageReport::decode(withoutOptional);
    ASSERT_TRUE(decoded.has_value()) << errorDescription(decoded.error());
    EXPECT_EQ(decoded->status, "stale");
    EXPECT_EQ(decoded->sessions, std::nullopt);
    EXPECT_EQ(decoded->devin, std::nullopt);
    EXPECT_EQ(decoded->error, std::nullopt);
    EXPECT_EQ(decoded->daily.at(0).projects, std::nullopt);
    EXPECT_EQ(decoded->daily.at(0).agents.at(0).totals.costUSD, 0.5);
    EXPECT_EQ(decoded->provenance.detectedAgents, std::nullopt);

    // The status text does not stand in for the `stale` flag: without that key the whole report is
    // refused.
    const std::string withoutStale = R"({"status":"ready","provenance":)" + provenanceJson + R"(,"daily":[]})";
    const auto refused = LocalUsageReport::decode(withoutStale);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().path, "stale");

    const std::string withDevin = R"({"status":"ready","stale":false,"provenance":)" + provenanceJson
        + R"(,"daily":[],"sessions":[],"devin":{"status":"ready","source":"s","windows":[{"window":"1w","sessions":-2,)"
          R"("generated_tokens":5,"cache_read_tokens":1,"cost_usd":1,"models":[]}],"limitations":[]}})";
    const auto devin = LocalUsageReport::decode(withDevin);
    ASSERT_TRUE(devin.has_value()) << errorDescription(devin.error());
    ASSERT_TRUE(devin->devin.has_value());
    // Decoding keeps the signed count as it is. Negative numbers are raised to 0 later, when a
    // slice is built.
    EXPECT_EQ(devin->devin->windows.at(0).sessions, -2);
    EXPECT_EQ(devin->devin->daily, std::nullopt);
    EXPECT_EQ(devin->devin->costAvailable, std::nullopt);
    // An empty array decodes to a list that is present but empty, which differs from the nullopt
    // of a missing key above.
    EXPECT_EQ(devin->sessions, std::vector<UsageSession> {});
}

TEST(UsageReportTests, UnavailableReportsCarryEmptyListsAndTheMessage)
{
    const auto report = LocalUsageReport::unavailable("Nope.", at("2025-06-01T09:30:00.75Z"), "Europe/Berlin");
    EXPECT_EQ(report.status, "unavailable");
    EXPECT_FALSE(report.stale);
    EXPECT_EQ(report.error, (UsageFailure {"collection", "Nope."}));
    EXPECT_EQ(report.provenance.engine, "ccusage");
    EXPECT_EQ(report.provenance.version, "20.0.24");
    // The instant lies 0.75 seconds past 09:30:00. The text has whole seconds and is cut, not
    // rounded up to 09:30:01.
    EXPECT_EQ(report.provenance.generatedAt, "2025-06-01T09:30:00Z");
    EXPECT_EQ(report.provenance.timezone, "Europe/Berlin");
    EXPECT_FALSE(report.provenance.pricingComplete);
    // The list is present and empty here, whereas the fingerprint below is absent; the optional
    // fields tell these two states apart.
    EXPECT_EQ(report.provenance.detectedAgents, std::vector<std::string> {});
    EXPECT_EQ(report.provenance.sourceFingerprint, std::nullopt);
    EXPECT_EQ(report.provenance.window, "all");
    EXPECT_TRUE(report.daily.empty());
    EXPECT_EQ(report.sessions, std::vector<UsageSession> {});
    EXPECT_EQ(report.devin, std::nullopt);

    EXPECT_EQ(LocalUsageReport::unavailable("x").provenance.timezone, systemTimeZone().name());

    const auto devin = DevinUsage::unavailable("No database.");
    EXPECT_EQ(devin.status, "unavailable");
    EXPECT_EQ(devin.source, "Devin CLI sessions.db \u00B7 read-only");
    EXPECT_TRUE(devin.windows.empty());
    EXPECT_EQ(devin.daily, std::vector<DevinUsageDay> {});
    EXPECT_EQ(devin.limitations, std::vector<std::string> {"No database."});
    // Comparing the optional with false holds only if it has a value, so this also rules out an
    // absent flag.
    EXPECT_EQ(devin.costAvailable, false);

    const auto attached = report.withDevin(devin);
    EXPECT_EQ(attached.devin, devin);
    EXPECT_EQ(report.devin, std::nullopt);
    // Taking the Devin part off again must give back an equal report, which shows that `withDevin`
    // changed nothing else.
    auto same = attached;
    same.devin.reset();
    EXPECT_EQ(same, report);
}

TEST(UsageRangeTests, AllIncludesAnyTextAndRangesEndOnToday)
{
    // One second past midnight in UTC, so any zone west of it is still on the day before.
    const auto now = at("2025-06-10T00:00:01Z");
    EXPECT_TRUE(includes(UsageRange::all, "", now, "UTC"));
    EXPECT_TRUE(includes(UsageRange::all, "garbage", now, "UTC"));

    // Both ends of a range count. A week is today and the six days before, 06-04 to 06-10; a month
    // goes back 29 days to 05-12, and a quarter 89 days to 03-13. Each start day is paired with
    // the day before it to catch a shift by one.
    struct Case {
        UsageRange range;
        const char* day;
        bool included;
    };
    // The last two rows depend on text order. "2025-06-04T00:00" sorts just after its own date and
    // so lies inside the week. "2025-6-5" sorts after "2025-06-10", because '6' is greater than
    // '0' at the first difference, and so counts as later than today.
    for (const auto& [range, day, included] : {
             Case {UsageRange::week, "2025-06-10", true},
             Case {UsageRange::week, "2025-06-04", true},
             Case {UsageRange::week, "2025-06-03", false},
             Case {UsageRange::week, "2025-06-11", false},
             Case {UsageRange::month, "2025-05-12", true},
             Case {UsageRange::month, "2025-05-11", false},
             Case {UsageRange::quarter, "2025-03-13", true},
             Case {UsageRange::quarter, "2025-03-12", false},
             Case {UsageRange::week, "2025-06-04T00:00", true}, // compared as text, unchanged
             Case {UsageRange::week, "2025-6-5", false},
         })
        EXPECT_EQ(includes(range, day, now, "UTC"), included) << toString(range) << " " << day;

    // The same instant is still 2025-06-09 in New York.
    EXPECT_TRUE(includes(UsageRange::week, "2025-06-03", now, "America/New_York"));
    // In New York the week runs from 06-03 to 06-09, so 06-10 is already tomorrow.
    EXPECT_FALSE(includes(UsageRange::week, "2025-06-10", now, "America/New_York"));
}

TEST(UsageRangeTests, DayWithoutMidnightAndUnknownZones)
{
    // São Paulo skipped 2018-11-04T00:00 (clocks went to 01:00); the week still starts that day.
    const auto now = at("2018-11-10T15:00:00-02:00");
    // Days must be counted on the calendar, not in hours. Midnight on 11-10 is 02:00Z, and 144
    // hours earlier the clocks had not yet changed, so that moment was 23:00 on 11-03, one day too
    // early.
    EXPECT_TRUE(includes(UsageRange::week, "2018-11-04", now, "America/Sao_Paulo"));
    EXPECT_FALSE(includes(UsageRange::week, "2018-11-03", now, "America/Sao_Paulo"));
    EXPECT_TRUE(includes(UsageRange::week, "2018-11-10", now, "America/Sao_Paulo"));

    // A name that is no zone means the system's zone, not UTC.
    const ScopedZone tokyo("Asia/Tokyo");
    const auto lateUTC = at("2025-06-10T20:00:00Z"); // 2025-06-11 in Tokyo
    EXPECT_TRUE(includes(UsageRange::week, "2025-06-11", lateUTC, "Nowhere/Zone"));
    // In UTC it is still 06-10, so the same day is in the future. The differing results show that
    // the unknown name was not read as UTC.
    EXPECT_FALSE(includes(UsageRange::week, "2025-06-11", lateUTC, "UTC"));
}

TEST(UsageModelListTests, DistinctSortedNamesInRangeAndDevinWindowsAsTheyAre)
{
    const auto now = at("2025-06-10T12:00:00Z");
    auto value = report({
        {"2025-06-09", {agent("codex", {}, {model("gpt-5", 1), model("B-model", 1)})}, std::nullopt},
        {"2025-06-10", {agent("codex", {}, {model("gpt-5", 1)}), agent("claude", {}, {model("opus", 1)})},
            std::nullopt},
        {"2025-05-01", {agent("codex", {}, {model("old", 1)})}, std::nullopt},
    });
    // "gpt-5" occurs on two days of the week but is listed once; "old" appears only when the range
    // is unbounded.
    EXPECT_EQ(
        value.models(UsageService::codex, UsageRange::week, now), (std::vector<std::string> {"B-model", "gpt-5"}));
    EXPECT_EQ(value.models(UsageService::codex, UsageRange::all, now),
        (std::vector<std::string> {"B-model", "gpt-5", "old"}));
    EXPECT_EQ(value.models(UsageService::claude, UsageRange::week, now), std::vector<std::string> {"opus"});
    // Grok has a key but no rows, Cursor has no key, and no Devin data is attached yet. Each case
    // gives an empty list, not an error.
    EXPECT_TRUE(value.models(UsageService::grok, UsageRange::all, now).empty());
    EXPECT_TRUE(value.models(UsageService::cursor, UsageRange::all, now).empty());
    EXPECT_TRUE(value.models(UsageService::devin, UsageRange::all, now).empty());

    DevinUsage devin = DevinUsage::unavailable("x");
    // A window holds its name, sessions, generated tokens, cache reads, cost and model rows. The
    // repeated "z" shows that Devin names are sorted but not made distinct, unlike those of
    // agents.
    devin.windows = {{"all", 1, 1, 1, 1, {{"z", 1, 1, 1, 1}, {"a", 1, 1, 1, 1}, {"z", 1, 1, 1, 1}}},
        {"1w", 0, 0, 0, 0, {{"w", 1, 1, 1, 1}}}};
    value = value.withDevin(devin);
    EXPECT_EQ(value.models(UsageService::devin, UsageRange::all, now), (std::vector<std::string> {"a", "z", "z"}));
    EXPECT_EQ(value.models(UsageService::devin, UsageRange::week, now), std::vector<std::string> {"w"});
    // There is no window for the month, and none is pieced together from the others.
    EXPECT_TRUE(value.models(UsageService::devin, UsageRange::month, now).empty());
}

TEST(UsageSliceTests, SumsDaysOfTheServiceAndSortsPoints)
{
    const auto now = at("2025-06-10T12:00:00Z");
    auto value = report({
        {"2025-06-10", {agent("claude", {10, 1, 7, 5, 0, 1.5}, {model("opus", 5)})}, std::nullopt},
        {"2025-06-08", {agent("claude", {maxTokens, 0, 1, 0, 0, 0.5}, {model("opus", 0, false)})}, std::nullopt},
        {"2025-06-08", {agent("grok", {1, 0, 0, 0, 0, 9}), agent("claude", {1, 0, 0, 0, 0, 0})}, std::nullopt},
        {"2025-05-01", {agent("claude", {1, 0, 0, 0, 0, 100})}, std::nullopt},
    });

    const auto slice = value.slice(UsageService::claude, std::nullopt, UsageRange::week, now);
    ASSERT_TRUE(slice.has_value());
    // The three rows generate 10 + 1 + 5 = 16, the maximum, and 1, so the sum saturates.
    EXPECT_EQ(slice->generatedTokens, maxTokens);
    EXPECT_EQ(slice->cacheReadTokens, 8u);
    // 1.5 + 0.5 + 0; Grok's 9 and the 100 from May must stay out.
    EXPECT_DOUBLE_EQ(slice->costUSD, 2.0);
    // Counts matching rows, not distinct dates: two of the three share 2025-06-08 and also keep
    // separate points.
    EXPECT_EQ(slice->observations, 3);
    EXPECT_EQ(
        slice->points, (std::vector<UsagePoint> {{"2025-06-08", maxTokens}, {"2025-06-08", 1}, {"2025-06-10", 16}}));
    // The row's own totals carry a cost, but one of its models is unpriced.
    EXPECT_TRUE(slice->unpriced);
    EXPECT_FALSE(slice->fallbackPricing);
    EXPECT_EQ(slice->source, "ccusage 20.0.24 \u00B7 local logs");

    // A model filter counts only the days whose row has the model.
    const auto opus = value.slice(UsageService::claude, std::string("opus"), UsageRange::all, now);
    ASSERT_TRUE(opus.has_value());
    EXPECT_EQ(opus->observations, 2);
    // With a filter the figures come from the model rows: 5 + 0 tokens and 0.25 + 0.25 cost, not
    // the agent's own totals.
    EXPECT_EQ(opus->generatedTokens, 5u);
    EXPECT_DOUBLE_EQ(opus->costUSD, 0.5);
    EXPECT_TRUE(opus->unpriced);

    // A service with an agent key but no rows gives a slice of zeros. The nullopt results below
    // are for a report or service that has no figures to offer.
    const auto nothing = value.slice(UsageService::codex, std::nullopt, UsageRange::week, now);
    ASSERT_TRUE(nothing.has_value());
    EXPECT_EQ(nothing->observations, 0);
    EXPECT_TRUE(nothing->points.empty());

    auto stale = value;
    stale.status = "stale";
    EXPECT_EQ(stale.slice(UsageService::claude, std::nullopt, UsageRange::all, now),
        value.slice(UsageService::claude, std::nullopt, UsageRange::all, now));
    EXPECT_EQ(LocalUsageReport::unavailable("x").slice(UsageService::claude, std::nullopt, UsageRange::all, now),
        std::nullopt);
    EXPECT_EQ(value.slice(UsageService::cursor, std::nullopt, UsageRange::all, now), std::nullopt);
}

TEST(UsageSliceTests, DevinSlicesReadWindowsAndSystemZoneDays)
{
    const auto now = at("2025-06-10T12:00:00Z");
    DevinUsage devin;
    devin.status = "ready";
    devin.source = "Devin CLI";
    devin.windows = {{"1w", -3, -5, 7, 2.5, {{"swe", 4, -1, 2, 1.25}}}};
    // The dates are deliberately unsorted, and 06-01 lies before the start of the week.
    devin.daily = std::vector<DevinUsageDay> {
        {"2025-06-10", 1, -4, 0, {{"swe", 1, 3, 0, 0}}},
        {"2025-06-01", 1, 9, 0, {}},
        {"2025-06-05", 1, 6, 0, {}},
    };
    devin.costAvailable = false;
    const auto value = report({}).withDevin(devin);

    const auto whole = value.slice(UsageService::devin, std::nullopt, UsageRange::week, now);
    ASSERT_TRUE(whole.has_value());
    // The window's -5 tokens and -3 sessions become 0. The day list adds nothing to these totals,
    // although one of its days has 6 tokens.
    EXPECT_EQ(whole->generatedTokens, 0u);
    EXPECT_EQ(whole->cacheReadTokens, 7u);
    EXPECT_EQ(whole->observations, 0);
    EXPECT_DOUBLE_EQ(whole->costUSD, 2.5);
    // Points keep the order of the day list, whereas agent slices sort theirs. The day with -4
    // tokens becomes 0.
    EXPECT_EQ(whole->points, (std::vector<UsagePoint> {{"2025-06-10", 0}, {"2025-06-05", 6}}));
    // A false `costAvailable` marks the slice as unpriced even though the window states a cost of
    // 2.5.
    EXPECT_TRUE(whole->unpriced);
    EXPECT_FALSE(whole->fallbackPricing);
    EXPECT_EQ(whole->source, "Devin CLI");

    const auto swe = value.slice(UsageService::devin, std::string("swe"), UsageRange::week, now);
    ASSERT_TRUE(swe.has_value());
    EXPECT_EQ(swe->observations, 4);
    EXPECT_EQ(swe->generatedTokens, 0u);
    // Days without the model are skipped, and the point takes the model's 3 tokens instead of the
    // day's -4.
    EXPECT_EQ(swe->points, (std::vector<UsagePoint> {{"2025-06-10", 3}}));

    // A Devin slice needs a window for the range and, with a filter, a row for that model in it.
    // Otherwise the result is nullopt, not zeros.
    EXPECT_EQ(value.slice(UsageService::devin, std::string("other"), UsageRange::week, now), std::nullopt);
    EXPECT_EQ(value.slice(UsageService::devin, std::nullopt, UsageRange::month, now), std::nullopt);
    // The windows stay in this copy, so the status alone is what withholds the slice.
    auto unavailable = devin;
    unavailable.status = "unavailable";
    EXPECT_EQ(report({}).withDevin(unavailable).slice(UsageService::devin, std::nullopt, UsageRange::week, now),
        std::nullopt);
    EXPECT_EQ(report({}).slice(UsageService::devin, std::nullopt, UsageRange::week, now), std::nullopt);
}

#include "ContextCore/Allowance/ClaudeResetGrantReader.h"

#include "ContextCore/tests/Allowance/ClaudeUsageServer.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace ContextCore {
namespace {

using Testing::ClaudeUsageServer;
using Testing::FakeHome;
using Kind = ClaudeResetGrantError::Kind;

Instant at(std::string_view text)
{
    return *parseISO8601(text);
}

const Instant now = at("2025-03-01T09:00:00Z");
const std::int64_t nowMilliseconds = 1'740'819'600'000;

std::string credentialJSON(std::string_view token, std::int64_t expiresAt)
{
    return fmt::format(
        R"({{"claudeAiOauth":{{"accessToken":"{}","expiresAt":{},"scopes":["user:inference"]}}}})", token, expiresAt);
}

std::string grantJSON(std::string_view clears, std::uint64_t resetsLeft = 1,
    std::string_view endsAt = "2025-03-02T00:00:00Z", std::string_view extra = "")
{
    return fmt::format(R"({{"resets_left":{},"ends_at":"{}","clears":[{}],"paused":false,"usable_now":true{}}})",
        resetsLeft, endsAt, clears, extra);
}

std::string responseJSON(std::string_view grants, std::string_view eligible = "true",
    std::string_view fiveHour = R"({"utilization":12,"resets_at":"2025-03-01T10:00:00.250Z"})")
{
    return fmt::format(
        R"({{"five_hour":{},"seven_day":{{"utilization":40}},"cedar_ember":{{"eligible":{},"grants":[{}]}}}})",
        fiveHour, eligible, grants);
}

std::string repeatedGrants(std::size_t count)
{
    std::string grants;
    for (std::size_t index = 0; index < count; ++index)
        grants += (index ? "," : "") + grantJSON(R"("five_hour")");
    return grants;
}

TEST(ClaudeResetGrantReaderTests, EachErrorHasItsSentence)
{
    const std::pair<Kind, std::string> cases[] = {
        {Kind::credentialUnavailable, "Reset details unavailable. Open Claude Code to check its sign-in."},
        {Kind::cliVersionUnavailable, "Reset details unavailable. Update Claude Code and check again."},
        {Kind::unsupportedResponse, "Claude did not provide supported reset-grant details."},
        {Kind::requestFailed, "Claude reset-grant check failed. Try checking again."},
    };
    for (const auto& [kind, sentence] : cases)
        EXPECT_EQ(errorDescription(ClaudeResetGrantError {kind}), sentence);
}

TEST(ClaudeResetGrantReaderTests, BuildsTheRequestOnlyFromAFreshWellFormedCredential)
{
    const ClaudeResetGrantReader reader("/nonexistent", {});
    const auto good = reader.request(credentialJSON("sk-ant-oat01-abc", nowMilliseconds + 1), "2.1.328", now);
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->url, "https://api.anthropic.com/api/oauth/usage?cedar_ember=1&skip_spend=1");
    EXPECT_EQ(good->method, HttpMethod::get);
    const std::vector<HttpHeader> headers {
        {"Authorization", "Bearer sk-ant-oat01-abc"},
        {"anthropic-beta", "oauth-2025-04-20"},
        {"User-Agent", "claude-cli/2.1.328 (external, cli)"},
        {"Accept", "application/json"},
    };
    EXPECT_EQ(good->headers, headers);
    EXPECT_EQ(good->redirects, HttpRedirectPolicy::none);
    EXPECT_EQ(good->bodyCap, 262'144u);
    EXPECT_EQ(good->connectTimeout, std::chrono::milliseconds(5'000));
    EXPECT_EQ(good->totalTimeout, std::chrono::milliseconds(8'000));

    struct Case {
        const char* name;
        std::string credential;
        std::string version;
    };
    const Case refused[] = {
        {"expiry equal to now", credentialJSON("token", nowMilliseconds), "2.1.328"},
        {"expired", credentialJSON("token", nowMilliseconds - 60'000), "2.1.328"},
        {"space in token", credentialJSON("tok en", nowMilliseconds + 60'000), "2.1.328"},
        {"non-ASCII token", credentialJSON("tok\u00e9n", nowMilliseconds + 60'000), "2.1.328"},
        {"control character", credentialJSON("tok\\u0001en", nowMilliseconds + 60'000), "2.1.328"},
        {"empty token", credentialJSON("", nowMilliseconds + 60'000), "2.1.328"},
        {"token too long", credentialJSON(std::string(16'385, 'a'), nowMilliseconds + 60'000), "2.1.328"},
        {"expiry as text", R"({"claudeAiOauth":{"accessToken":"t","expiresAt":"9999999999999"}})", "2.1.328"},
        {"no OAuth member", R"({"other":{}})", "2.1.328"},
        {"not JSON", "token", "2.1.328"},
        {"two-part version", credentialJSON("token", nowMilliseconds + 60'000), "2.1"},
        {"version with suffix", credentialJSON("token", nowMilliseconds + 60'000), "2.1.328 (Claude Code)"},
        {"oversized credential", credentialJSON("token", nowMilliseconds + 60'000) + std::string(65'536, ' '),
            "2.1.328"},
    };
    for (const auto& testCase : refused) {
        SCOPED_TRACE(testCase.name);
        const auto result = reader.request(testCase.credential, testCase.version, now);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, Kind::credentialUnavailable);
    }
    EXPECT_TRUE(reader.request(credentialJSON(std::string(16'384, 'a'), nowMilliseconds + 1), "10.0.0", now));
}

TEST(ClaudeResetGrantReaderTests, ReadsTheCredentialFileOnlyWithoutAnotherConfigurationFolder)
{
    FakeHome home;
    const auto credential = credentialJSON("token", nowMilliseconds + 60'000);
    home.write(".claude/.credentials.json", credential);

    const auto read = ClaudeResetGrantReader(home.path(), {}).credential();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, credential);

    const auto configured = ClaudeResetGrantReader(home.path(), {{"CLAUDE_CONFIG_DIR", ""}}).credential();
    ASSERT_FALSE(configured.has_value());
    EXPECT_EQ(configured.error().kind, Kind::credentialUnavailable);

    FakeHome linked;
    linked.symlink(".claude/.credentials.json", home / ".claude/.credentials.json");
    FakeHome empty;
    empty.write(".claude/.credentials.json", "");
    FakeHome large;
    large.write(".claude/.credentials.json", std::string(65'537, ' '));
    FakeHome missing;
    for (const auto* other : {&linked, &empty, &large, &missing}) {
        const auto result = ClaudeResetGrantReader(other->path(), {}).credential();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, Kind::credentialUnavailable);
    }
    FakeHome full;
    full.write(".claude/.credentials.json", std::string(65'536, ' '));
    EXPECT_TRUE(ClaudeResetGrantReader(full.path(), {}).credential().has_value());
}

TEST(ClaudeResetGrantReaderTests, ReadsBothWindowsAndTheGrants)
{
    const auto body = responseJSON(grantJSON(R"("seven_day","five_hour")", 2) + ","
        + grantJSON(R"("five_hour")", 1, "2025-03-01T12:00:00Z", R"(,"starts_at":"2025-03-01T09:01:00Z")"));
    const auto status = ClaudeResetGrantReader::quotaStatus(body, now);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->provider, "claude");
    EXPECT_EQ(status->status, "ready");
    EXPECT_EQ(status->source, "Claude OAuth usage (CLI display unavailable)");
    EXPECT_EQ(status->checkedAt, "2025-03-01T09:00:00Z");
    EXPECT_EQ(status->message,
        "CLI plan and paid-credit details were unavailable. Usage windows were read from Claude's usage endpoint.");
    const std::vector<ProviderQuotaWindow> windows {
        {"current", "Current window", 12.0, 88.0, {}, 1'740'823'200, {}},
        {"weekly", "Weekly window", 40.0, 60.0, {}, {}, {}},
    };
    EXPECT_EQ(status->windows, windows);
    ASSERT_TRUE(status->claudeResetGrants.has_value());
    EXPECT_FALSE(status->resetGrantError.has_value());
    const ClaudeResetGrantSummary expected {2, 1,
        {{"five-hour", 1, 1'740'830'400, false, false}, {"full", 2, 1'740'873'600, false, true}},
        "2025-03-01T09:00:00Z"};
    EXPECT_EQ(*status->claudeResetGrants, expected);
}

TEST(ClaudeResetGrantReaderTests, RefusesWindowsOutOfRange)
{
    const auto full = ClaudeResetGrantReader::quotaStatus(responseJSON("", "true", R"({"utilization":100})"), now);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->windows[0].remainingPercent, 0.0);

    const char* refused[] = {
        R"({"utilization":100.5})",
        R"({"utilization":-1})",
        R"({"utilization":"12"})",
        R"({"resets_at":"2025-03-01T10:00:00Z"})",
        R"({"utilization":5,"resets_at":"tomorrow"})",
        R"("five")",
    };
    for (const auto* window : refused) {
        SCOPED_TRACE(window);
        const auto result = ClaudeResetGrantReader::quotaStatus(responseJSON("", "true", window), now);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, Kind::unsupportedResponse);
    }
    const auto noWeekly = ClaudeResetGrantReader::quotaStatus(R"({"five_hour":{"utilization":1}})", now);
    ASSERT_FALSE(noWeekly.has_value());
    EXPECT_EQ(noWeekly.error().kind, Kind::unsupportedResponse);
}

TEST(ClaudeResetGrantReaderTests, BadGrantsDropOnlyTheGrants)
{
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"not eligible", responseJSON(grantJSON(R"("five_hour")"), "false")},
        {"seven_day alone", responseJSON(grantJSON(R"("five_hour")") + "," + grantJSON(R"("seven_day")"))},
        {"nothing cleared", responseJSON(grantJSON(""))},
        {"129 grants", responseJSON(repeatedGrants(129))},
        {"bad end", responseJSON(grantJSON(R"("five_hour")", 1, "soon"))},
        {"bad start of a skipped grant",
            responseJSON(grantJSON(R"("five_hour")", 0, "2025-03-02T00:00:00Z", R"(,"starts_at":"x")"))},
        {"overflow",
            responseJSON(
                grantJSON(R"("five_hour")", 18'446'744'073'709'551'615u) + "," + grantJSON(R"("five_hour")", 1))},
        {"sum overflow",
            responseJSON(grantJSON(R"("five_hour")", 18'446'744'073'709'551'615u) + ","
                + grantJSON(R"("five_hour","seven_day")", 1))},
        {"no block", R"({"five_hour":{"utilization":12},"seven_day":{"utilization":40}})"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto status = ClaudeResetGrantReader::quotaStatus(testCase.body, now);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->windows.size(), 2u);
        EXPECT_FALSE(status->claudeResetGrants.has_value());
        EXPECT_EQ(status->resetGrantError, "Claude did not provide supported reset-grant details.");
    }
}

TEST(ClaudeResetGrantReaderTests, CountsOnlyLiveGrantsAndKindsByWhatTheyClear)
{
    const auto summary = ClaudeResetGrantReader::parse(
        responseJSON(grantJSON(R"("five_hour","five_hour")", 3) + "," + grantJSON(R"("five_hour")", 0) + ","
            + grantJSON(R"("five_hour")", 5, "2025-03-01T09:00:00Z") + ","
            + grantJSON(R"("seven_day","five_hour","other")", 4, "2025-03-01T10:00:00Z") + ","
            + grantJSON(R"("five_hour","seven_day")", 1, "2025-03-01T09:30:00Z")),
        now);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->fiveHourCount, 3u);
    EXPECT_EQ(summary->fullCount, 5u);
    ASSERT_EQ(summary->grants.size(), 3u);
    EXPECT_EQ(summary->grants[0].kind, "five-hour");
    EXPECT_EQ(summary->grants[1].expiresAtUnix, 1'740'821'400);
    EXPECT_EQ(summary->grants[2].expiresAtUnix, 1'740'823'200);

    EXPECT_TRUE(ClaudeResetGrantReader::parse(responseJSON(repeatedGrants(128)), now).has_value());
    const auto onlySevenDay = ClaudeResetGrantReader::parse(responseJSON(grantJSON(R"("seven_day")")), now);
    ASSERT_FALSE(onlySevenDay.has_value());
    EXPECT_EQ(onlySevenDay.error().kind, Kind::unsupportedResponse);
}

ProviderQuotaStatus screenReading(std::optional<std::uint64_t> resetCount)
{
    ProviderQuotaStatus screen;
    screen.provider = "claude";
    screen.status = "ready";
    screen.source = "Claude Code /usage";
    screen.checkedAt = "2025-03-01T08:59:00Z";
    screen.plan = "Claude Max";
    screen.windows = {{"current", "Current window", 10.0, 90.0, {}, {}, "3pm"},
        {"weekly", "Weekly window", 30.0, 70.0, {}, {}, "Mar 3"},
        {"weekly_model_opus", "Opus weekly window", 5.0, 95.0, {}, {}, "Mar 3"}};
    screen.credits = ProviderCreditBalance {75.0, 12.5, 50.0, {}, {}, {}};
    screen.resetCredits = resetCount;
    return screen;
}

TEST(ClaudeResetGrantReaderTests, MergesTheScreenDetailsIntoTheOAuthReading)
{
    const auto withGrants = *ClaudeResetGrantReader::quotaStatus(
        responseJSON(grantJSON(R"("five_hour")", 2) + "," + grantJSON(R"("five_hour","seven_day")", 1)), now);
    const auto withoutGrants = *ClaudeResetGrantReader::quotaStatus(responseJSON("", "false"), now);

    EXPECT_EQ(ClaudeResetGrantReader::mergingCLIDetails(std::nullopt, withGrants), withGrants);

    const auto merged = ClaudeResetGrantReader::mergingCLIDetails(screenReading(1), withGrants);
    EXPECT_EQ(merged.source, "Claude OAuth usage · windows and resets; Claude Code /usage · plan and paid credits");
    EXPECT_EQ(merged.resetCredits, 3u);
    EXPECT_EQ(merged.plan, "Claude Max");
    EXPECT_EQ(merged.credits, screenReading(1).credits);
    EXPECT_EQ(merged.checkedAt, withGrants.checkedAt);
    EXPECT_EQ(merged.claudeResetGrants, withGrants.claudeResetGrants);
    EXPECT_FALSE(merged.message.has_value());
    ASSERT_EQ(merged.windows.size(), 3u);
    EXPECT_EQ(merged.windows[0], withGrants.windows[0]);
    EXPECT_EQ(merged.windows[1], withGrants.windows[1]);
    EXPECT_EQ(merged.windows[2].id, "weekly_model_opus");

    const auto counted = ClaudeResetGrantReader::mergingCLIDetails(screenReading(4), withoutGrants);
    EXPECT_EQ(counted.source, "Claude OAuth usage · windows; Claude Code /usage · plan, paid credits and reset count");
    EXPECT_EQ(counted.resetCredits, 4u);
    EXPECT_EQ(counted.resetGrantError, "Claude did not provide supported reset-grant details.");
    const auto uncounted = ClaudeResetGrantReader::mergingCLIDetails(screenReading(std::nullopt), withoutGrants);
    EXPECT_EQ(uncounted.source, "Claude OAuth usage · windows; Claude Code /usage · plan and paid credits");
    EXPECT_FALSE(uncounted.resetCredits.has_value());
}

class ClaudeResetGrantLoadTests : public ::testing::Test {
protected:
    ClaudeResetGrantReader reader(const ProcessEnvironment& environment = {}) const
    {
        return ClaudeResetGrantReader::forTesting(home_.path(), environment, server_.baseAddress(), caFile_);
    }
    void signIn(std::string_view token = "sk-ant-oat01-token") const
    {
        home_.write(".claude/.credentials.json", credentialJSON(token, 4'102'444'800'000));
    }

    FakeHome home_;
    std::filesystem::path caFile_ = home_ / "trust/ca.pem";
    ClaudeUsageServer server_ {caFile_};
};

TEST_F(ClaudeResetGrantLoadTests, SendsTheTokenToTheEndpointAndReadsTheAnswer)
{
    ASSERT_TRUE(server_.running());
    signIn();
    server_.body = responseJSON(grantJSON(R"("five_hour")", 2, "2100-01-01T00:00:00Z"));
    const auto status = reader().load("2.1.328");
    ASSERT_TRUE(status.has_value()) << errorDescription(status.error());
    EXPECT_EQ(status->windows.size(), 2u);
    ASSERT_TRUE(status->claudeResetGrants.has_value());
    EXPECT_EQ(status->claudeResetGrants->fiveHourCount, 2u);
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto header = [&](const char* name) {
        const auto found = requests[0].find(name);
        return found == requests[0].end() ? std::string() : found->second;
    };
    EXPECT_EQ(header("Authorization"), "Bearer sk-ant-oat01-token");
    EXPECT_EQ(header("anthropic-beta"), "oauth-2025-04-20");
    EXPECT_EQ(header("User-Agent"), "claude-cli/2.1.328 (external, cli)");
    EXPECT_EQ(server_.targets(), std::vector<std::string> {"/api/oauth/usage?cedar_ember=1&skip_spend=1"});
}

TEST_F(ClaudeResetGrantLoadTests, FailsWithoutSendingWhenTheSignInCannotBeUsed)
{
    ASSERT_TRUE(server_.running());
    struct Case {
        const char* name;
        std::optional<std::string> version;
        std::string token;
        ProcessEnvironment environment;
        Kind expected;
    };
    const Case cases[] = {
        {"no version", std::nullopt, "token", {}, Kind::cliVersionUnavailable},
        {"token with a space", "2.1.328", "tok en", {}, Kind::credentialUnavailable},
        {"other configuration folder", "2.1.328", "token", {{"CLAUDE_CONFIG_DIR", "/x"}}, Kind::credentialUnavailable},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        signIn(testCase.token);
        const auto result = reader(testCase.environment).load(testCase.version);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, testCase.expected);
    }
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ClaudeResetGrantLoadTests, RefusesRedirectsErrorsAndOversizedBodies)
{
    ASSERT_TRUE(server_.running());
    signIn();
    const auto good = responseJSON("", "false");
    const auto padded = [&](std::size_t size) { return good + std::string(size - good.size(), ' '); };

    server_.body = padded(262'144);
    EXPECT_TRUE(reader().load("2.1.328").has_value());

    struct Case {
        const char* name;
        int status;
        std::string body;
        Kind expected;
    };
    const Case cases[] = {
        {"redirect", 301, good, Kind::requestFailed},
        {"server error", 500, good, Kind::requestFailed},
        {"one byte too many", 200, padded(262'145), Kind::requestFailed},
        {"not JSON", 200, "<html>", Kind::unsupportedResponse},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        server_.status = testCase.status;
        server_.body = testCase.body;
        const auto result = reader().load("2.1.328");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, testCase.expected);
    }
    EXPECT_EQ(server_.targetVisits, 0);
}

TEST(ClaudeResetGrantReaderTests, NeverSpeaksPlainHTTP)
{
    FakeHome home;
    home.write(".claude/.credentials.json", credentialJSON("token", 4'102'444'800'000));
    // Nothing listens there, and the scheme is refused before any connection anyway.
    const auto result = ClaudeResetGrantReader::forTesting(home.path(), {}, "http://127.0.0.1:9", {}).load("2.1.328");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Kind::requestFailed);
}

} // namespace
} // namespace ContextCore

#include "ContextCore/Allowance/ProviderQuotaClient.h"
#include "ContextCore/Support/ISO8601.h"

#include <gtest/gtest.h>

#include "ContextCore/tests/Allowance/ClaudeUsageServer.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/ProcessProbe.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace ContextCore {
namespace {

using Json = nlohmann::ordered_json;
using Testing::FakeHome;
using namespace std::chrono_literals;

// A client that sees only the fixture home: `system` stands in for /opt/homebrew/bin and
// /usr/local/bin, and PATH holds `path`.
ProviderQuotaClient clientIn(const FakeHome& home, std::string path = "/nonexistent")
{
    ProviderQuotaClient client;
    client.settings.home = home.path();
    client.settings.environment = {{"HOME", home.path().string()}, {"PATH", std::move(path)},
        {"FAKE_PID_FILE", (home / "tool.pid").string()}, {"FAKE_INPUT_FILE", (home / "tool.input").string()}};
    client.settings.fixedFolders = {home / "opt-homebrew-bin", home / "system"};
    client.settings.temporaryParent = home.mkdir("temporary");
    return client;
}

TEST(ProviderQuotaClientTests, ErrorsCompareByKindAndNameAndReadAsSentences)
{
    EXPECT_EQ(ProviderQuotaError::missingCLI("Codex"), ProviderQuotaError::missingCLI("Codex"));
    EXPECT_NE(ProviderQuotaError::missingCLI("Codex"), ProviderQuotaError::requestFailed("Codex"));
    EXPECT_NE(ProviderQuotaError::missingCLI("Codex"), ProviderQuotaError::missingCLI("Grok"));
    EXPECT_EQ(errorDescription(ProviderQuotaError::missingCLI("Grok")),
        "Grok CLI was not found. Install it and sign in before checking allowance.");
    EXPECT_EQ(errorDescription(ProviderQuotaError::requestFailed("Codex")),
        "Codex allowance is unavailable. Open its CLI and check the account session.");
    EXPECT_EQ(errorDescription(ProviderQuotaError::authenticationRequired("Grok")),
        "Grok sign-in is required. Open its CLI, sign in, then check allowance again.");
    EXPECT_EQ(errorDescription(ProviderQuotaError::unsupportedProvider()),
        "This service has no verified provider-allowance adapter.");
}

TEST(ProviderQuotaClientTests, ServicesWithoutAProviderKeyAreRefusedWithoutRunningAnything)
{
    FakeHome home;
    const auto marker = home / "ran";
    home.writeScript(".codex/bin/codex", "touch '" + marker.string() + "'");
    home.writeScript(".grok/bin/grok", "touch '" + marker.string() + "'");
    const auto client = clientIn(home);
    for (const auto service : {UsageService::devin, UsageService::cursor}) {
        const auto receipt = client.loadQuota(service);
        ASSERT_FALSE(receipt.has_value());
        EXPECT_EQ(receipt.error(), ProviderQuotaError::unsupportedProvider());
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ProviderQuotaClientTests, LookupPrefersTheToolsOwnFolderThenFixedFoldersThenPath)
{
    FakeHome home;
    const auto own = home.writeScript(".codex/bin/codex", "exit 0");
    const auto local = home.writeScript(".local/bin/codex", "exit 0");
    const auto system = home.writeScript("system/codex", "exit 0");
    const auto onPath = home.writeScript("path/codex", "exit 0");
    const auto client = clientIn(home, (home / "path").string());
    EXPECT_EQ(client.resolve("codex", std::nullopt), own);
    std::filesystem::remove(own);
    EXPECT_EQ(client.resolve("codex", std::nullopt), local);
    std::filesystem::remove(local);
    EXPECT_EQ(client.resolve("codex", std::nullopt), system);
    std::filesystem::remove(system);
    EXPECT_EQ(client.resolve("codex", std::nullopt), onPath);
    std::filesystem::remove(onPath);
    EXPECT_EQ(client.resolve("codex", std::nullopt), std::nullopt);
}

TEST(ProviderQuotaClientTests, LookupTakesOnlyExecutableRegularFilesAndFollowsLinks)
{
    FakeHome home;
    home.mkdir(".grok/bin/grok"); // a folder, though executable
    home.writeScript(".local/bin/grok", "exit 0", FakeHome::ScriptMode::notExecutable);
    const auto target = home.writeScript("elsewhere/real-grok", "exit 0");
    const auto link = home.symlink("system/grok", target);
    EXPECT_EQ(clientIn(home).resolve("grok", std::nullopt), link);
}

TEST(ProviderQuotaClientTests, PathEntriesThatAreEmptyOrRelativeAddNothing)
{
    FakeHome home;
    const auto client = clientIn(home, "::/usr/bin:relative/bin:.:");
    const auto candidates = client.candidates("codex");
    ASSERT_EQ(candidates.size(), 5U);
    EXPECT_EQ(candidates[0], home / ".codex/bin/codex");
    EXPECT_EQ(candidates[1], home / ".local/bin/codex");
    EXPECT_EQ(candidates[4], std::filesystem::path("/usr/bin/codex"));

    auto noPath = clientIn(home);
    noPath.settings.environment.erase("PATH");
    EXPECT_EQ(noPath.candidates("codex").size(), 4U);
}

TEST(ProviderQuotaClientTests, AnExplicitToolThatIsNotExecutableHidesEveryOther)
{
    FakeHome home;
    home.writeScript(".codex/bin/codex", "exit 0");
    home.writeScript("path/codex", "exit 0");
    auto client = clientIn(home, (home / "path").string());
    client.codexURL = home.writeScript("chosen/codex", "exit 0", FakeHome::ScriptMode::notExecutable);
    const auto receipt = client.loadQuota(UsageService::codex);
    ASSERT_FALSE(receipt.has_value());
    EXPECT_EQ(receipt.error(), ProviderQuotaError::missingCLI("Codex"));
    EXPECT_EQ(errorDescription(receipt.error()),
        "Codex CLI was not found. Install it and sign in before checking allowance.");

    client.codexURL = home / "chosen/missing";
    EXPECT_EQ(client.loadQuota(UsageService::codex).error(), ProviderQuotaError::missingCLI("Codex"));
    client.grokURL = home / "chosen/codex";
    EXPECT_EQ(client.loadQuota(UsageService::grok).error(), ProviderQuotaError::missingCLI("Grok"));
}

// A signed-in tool stands in as a node script: it records its pid (its own group's id) and every
// line it receives, then answers each request through `answer(request)`.
std::filesystem::path writeNodeTool(const FakeHome& home, std::string_view relative, std::string_view answer)
{
    const auto path = home.write(relative,
        "#!/usr/bin/env node\n"
        "const fs = require('fs');\n"
        "fs.writeFileSync(process.env.FAKE_PID_FILE, process.pid + '\\n');\n"
        "const send = (value) => process.stdout.write(typeof value === 'string' ? value : JSON.stringify(value) + "
        "'\\n');\n"
        "require('readline').createInterface({input: process.stdin}).on('line', (line) => {\n"
        "  fs.appendFileSync(process.env.FAKE_INPUT_FILE, line + '\\n');\n"
        "  const request = JSON.parse(line);\n"
            + std::string(answer) + "\n});\n");
    std::filesystem::permissions(path,
        std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::group_exec
            | std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    return path;
}

// The tool's group is gone once the check returns: nothing it started outlives it.
void expectToolGroupGone(const FakeHome& home)
{
    const auto pid = Testing::readPidFile(home / "tool.pid");
    ASSERT_TRUE(pid.has_value());
    EXPECT_FALSE(Testing::groupHasLiveMembers(*pid));
}

constexpr std::string_view signedInCodex = R"(
  if (request.id === 0) send({id: 0, result: {userAgent: 'fake'}});
  if (request.id === 1) {
    send({method: 'configWarning', params: {}});
    send('not json at all\n');
    send({id: 1, result: {rateLimits: {planType: 'plus',
      primary: {usedPercent: 12.5, windowDurationMins: 300, resetsAt: 1738300000},
      secondary: {usedPercent: 40, windowDurationMins: 10080}}}});
  })";

TEST(ProviderQuotaClientTests, CodexCheckReadsTheAnswerToTheRateLimitRequest)
{
    FakeHome home;
    writeNodeTool(home, ".codex/bin/codex", signedInCodex);
    const auto receipt = clientIn(home, "/usr/bin:/bin").loadQuota(UsageService::codex);
    ASSERT_TRUE(receipt.has_value()) << errorDescription(receipt.error());
    EXPECT_EQ(receipt->schemaVersion, "ferrowind.provider-quota/v1");
    EXPECT_TRUE(parseISO8601(receipt->generatedAt).has_value());
    ASSERT_EQ(receipt->providers.size(), 1U);
    const auto& status = receipt->providers[0];
    EXPECT_EQ(status.plan, "plus");
    ASSERT_EQ(status.windows.size(), 2U);
    EXPECT_EQ(status.windows[0].label, "5-hour window");
    EXPECT_EQ(status.windows[1].label, "Weekly window");
    EXPECT_EQ(status.windows[0].resetsAtUnix, 1738300000);

    const auto input = Testing::readFile(home / "tool.input");
    std::vector<Json> lines;
    std::size_t start = 0;
    for (auto end = input.find('\n'); end != std::string::npos; start = end + 1, end = input.find('\n', start))
        lines.push_back(*StrictJson::parse(std::string_view(input).substr(start, end - start)));
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0], Json::parse(R"({"method":"initialize","id":0,
        "params":{"clientInfo":{"name":"ferrowind","title":"Ferrowind","version":"0.1.0"}}})"));
    EXPECT_EQ(lines[1], Json::parse(R"({"method":"initialized","params":{}})"));
    EXPECT_EQ(lines[2], Json::parse(R"({"method":"account/rateLimits/read","id":1})"));
    expectToolGroupGone(home);
}

TEST(ProviderQuotaClientTests, CodexCheckFailsOnBadAnswers)
{
    struct Case {
        const char* name;
        std::string answer;
    };
    const Case cases[] = {
        {"error answer", "if (request.id === 1) send({id: 1, error: {code: -32600, message: 'sign in'}});"},
        {"more than the read limit before the answer",
            "if (request.id === 1) { send('x'.repeat(300000) + '\\n'); send({id: 1, result: {rateLimits: "
            "{primary: {usedPercent: 1}}}}); }"},
        {"exits without answering", "if (request.id === 1) process.exit(0);"},
        {"answer without a reading", "if (request.id === 1) send({id: 1, result: {}});"},
    };
    for (const auto& entry : cases) {
        FakeHome home;
        writeNodeTool(home, ".codex/bin/codex", entry.answer);
        auto client = clientIn(home, "/usr/bin:/bin");
        client.settings.codexDeadline = 30s;
        const auto startedAt = std::chrono::steady_clock::now();
        const auto receipt = client.loadQuota(UsageService::codex);
        ASSERT_FALSE(receipt.has_value()) << entry.name;
        EXPECT_EQ(receipt.error(), ProviderQuotaError::requestFailed("Codex")) << entry.name;
        EXPECT_LT(std::chrono::steady_clock::now() - startedAt, 20s) << entry.name; // not the deadline
        expectToolGroupGone(home);
    }
}

TEST(ProviderQuotaClientTests, ASilentToolThatIgnoresTerminationIsKilledAfterTheDeadline)
{
    FakeHome home;
    home.writeScript(
        ".codex/bin/codex", "trap '' TERM\necho $$ > \"$FAKE_PID_FILE\"\nsleep 60 &\nwhile :; do sleep 1; done");
    auto client = clientIn(home, "/usr/bin:/bin");
    client.settings.codexDeadline = 300ms;
    const auto startedAt = std::chrono::steady_clock::now();
    const auto receipt = client.loadQuota(UsageService::codex);
    const auto took = std::chrono::steady_clock::now() - startedAt;
    ASSERT_FALSE(receipt.has_value());
    EXPECT_EQ(receipt.error(), ProviderQuotaError::requestFailed("Codex"));
    EXPECT_GE(took, 750ms); // the deadline, then half a second of grace before SIGKILL
    EXPECT_LT(took, 20s);
    expectToolGroupGone(home);
}

TEST(ProviderQuotaClientTests, AStopRequestEndsACheckAtOnce)
{
    FakeHome home;
    writeNodeTool(home, ".codex/bin/codex", "");
    auto client = clientIn(home, "/usr/bin:/bin");
    client.settings.codexDeadline = 120s;
    std::stop_source stop;
    // Stopped once the tool runs, however long it takes to start on a busy machine.
    std::jthread quitter([&stop, pidFile = home / "tool.pid"] {
        for (int wait = 0; wait < 3000 && !std::filesystem::exists(pidFile); ++wait)
            std::this_thread::sleep_for(10ms);
        stop.request_stop();
    });
    const auto startedAt = std::chrono::steady_clock::now();
    const auto receipt = client.loadQuota(UsageService::codex, stop.get_token());
    ASSERT_FALSE(receipt.has_value());
    EXPECT_EQ(receipt.error(), ProviderQuotaError::requestFailed("Codex"));
    EXPECT_LT(std::chrono::steady_clock::now() - startedAt, 60s);
    expectToolGroupGone(home);
}

// The real pinned Codex CLI, signed out in a fixture home, refuses to read rate limits.
TEST(ProviderQuotaClientTests, TheRealCodexSignedOutFailsTheCheck)
{
    const char* tools = std::getenv("FERROWIND_TOOLS_DIR");
    const auto codex = std::filesystem::path(tools != nullptr ? tools : "") / "@openai/codex/bin/codex.js";
    if (tools == nullptr || !std::filesystem::exists(codex))
        GTEST_SKIP() << "the pinned Codex CLI is not installed in FERROWIND_TOOLS_DIR (run npm install in tools/)";
    FakeHome home;
    // A wrapper that records its pid, then becomes the real tool, so the group can be checked.
    home.writeScript(".codex/bin/codex", "echo $$ > \"$FAKE_PID_FILE\"\nexec '" + codex.string() + "' \"$@\"");
    auto client = clientIn(home, "/usr/bin:/bin");
    client.settings.codexDeadline = 60s;
    const auto receipt = client.loadQuota(UsageService::codex);
    ASSERT_FALSE(receipt.has_value());
    EXPECT_EQ(receipt.error(), ProviderQuotaError::requestFailed("Codex"));
    expectToolGroupGone(home);
}

// A signed-in Grok: notifications and a non-JSON line first, then the answers.
std::string grokTool(std::string_view initializeAnswer, std::string_view billingAnswer)
{
    return "send({jsonrpc: '2.0', method: 'notice', params: {}}); send('{not json\\n');\n"
           "if (request.id === 0) send("
        + std::string(initializeAnswer) + ");\nif (request.id === 1) { send(" + std::string(billingAnswer) + "); }";
}

constexpr std::string_view grokInitialized = "{jsonrpc: '2.0', id: 0, result: {protocolVersion: 1}}";

TEST(ProviderQuotaClientTests, GrokCheckReadsTheBillingAnswerInAPrivateFolder)
{
    FakeHome home;
    writeNodeTool(home, ".grok/bin/grok",
        grokTool(grokInitialized,
            "{jsonrpc: '2.0', id: 1, result: {result: {subscription_tier: 'Heavy', config: {creditUsagePercent: 30, "
            "currentPeriod: {type: 'MONTHLY_PERIOD', end: '2025-02-01T00:00:00Z'}}}}}")
            + "\nfs.appendFileSync(process.env.FAKE_INPUT_FILE, 'cwd ' + process.cwd() + '\\n');");
    const auto client = clientIn(home, "/usr/bin:/bin");
    const auto receipt = client.loadQuota(UsageService::grok);
    ASSERT_TRUE(receipt.has_value()) << errorDescription(receipt.error());
    const auto& status = receipt->providers.at(0);
    EXPECT_EQ(status.plan, "Heavy");
    ASSERT_EQ(status.windows.size(), 1U);
    EXPECT_EQ(status.windows[0].label, "Monthly window");
    EXPECT_EQ(status.windows[0].resetsAtUnix, 1738368000);

    const auto input = Testing::readFile(home / "tool.input");
    std::vector<std::string> requests;
    std::string workingFolder;
    std::size_t start = 0;
    for (auto end = input.find('\n'); end != std::string::npos; start = end + 1, end = input.find('\n', start)) {
        const auto line = input.substr(start, end - start);
        if (line.starts_with("cwd "))
            workingFolder = line.substr(4);
        else
            requests.push_back(line);
    }
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(*StrictJson::parse(requests[0]), Json::parse(R"({"jsonrpc":"2.0","id":0,"method":"initialize",
        "params":{"protocolVersion":1,"clientCapabilities":{},"clientInfo":{"name":"ferrowind","version":"0.1.0"}}})"));
    EXPECT_EQ(requests[1], R"({"jsonrpc":"2.0","id":1,"method":"_x.ai/billing","params":{}})");
    // The private folder was inside the temporary parent, and is gone.
    EXPECT_EQ(std::filesystem::path(workingFolder).parent_path(), home / "temporary");
    EXPECT_FALSE(std::filesystem::exists(workingFolder));
    EXPECT_TRUE(std::filesystem::is_empty(home / "temporary"));
    expectToolGroupGone(home);
}

TEST(ProviderQuotaClientTests, GrokCheckFailuresTellSignInApart)
{
    struct Case {
        const char* name;
        std::string tool;
        ProviderQuotaError expected;
        std::size_t requestsSent = 2; // a failed initialize sends no billing request
    };
    const auto failed = ProviderQuotaError::requestFailed("Grok");
    const Case cases[] = {
        {"not signed in at initialize",
            grokTool("{jsonrpc: '2.0', id: 0, error: {code: -32000, message: 'auth'}}", "{id: 1, result: {}}"),
            ProviderQuotaError::authenticationRequired("Grok"), 1},
        {"not signed in at billing",
            grokTool(grokInitialized, "{jsonrpc: '2.0', id: 1, error: {code: -32000, message: 'auth'}}"),
            ProviderQuotaError::authenticationRequired("Grok")},
        {"other error", grokTool("{jsonrpc: '2.0', id: 0, error: {code: -32603}}", "{id: 1, result: {}}"), failed, 1},
        {"null result", grokTool(grokInitialized, "{jsonrpc: '2.0', id: 1, result: null}"), failed},
        {"no figures", grokTool(grokInitialized, "{jsonrpc: '2.0', id: 1, result: {config: {}}}"), failed},
        {"too much output",
            grokTool(grokInitialized,
                "'x'.repeat(270000) + '\\n'); send({id: 1, result: {config: {prepaidBalance: "
                "{val: 1}}}}"),
            failed},
        {"exits", "if (request.id === 1) process.exit(3); send({id: 0, result: {}});", failed},
    };
    for (const auto& entry : cases) {
        FakeHome home;
        writeNodeTool(home, ".grok/bin/grok", entry.tool);
        auto client = clientIn(home, "/usr/bin:/bin");
        client.settings.grokRequestDeadline = 30s;
        const auto startedAt = std::chrono::steady_clock::now();
        const auto receipt = client.loadQuota(UsageService::grok);
        ASSERT_FALSE(receipt.has_value()) << entry.name;
        EXPECT_EQ(receipt.error(), entry.expected) << entry.name;
        EXPECT_LT(std::chrono::steady_clock::now() - startedAt, 20s) << entry.name;
        expectToolGroupGone(home);
        EXPECT_TRUE(std::filesystem::is_empty(home / "temporary")) << entry.name;
        const auto input = Testing::readFile(home / "tool.input");
        EXPECT_EQ(static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n')), entry.requestsSent)
            << entry.name;
    }
}

TEST(ProviderQuotaClientTests, ASilentGrokFailsAtTheRequestDeadline)
{
    FakeHome home;
    writeNodeTool(home, ".grok/bin/grok", "");
    auto client = clientIn(home, "/usr/bin:/bin");
    // Long enough for node to start and record its pid on a loaded machine; it then never answers.
    client.settings.grokRequestDeadline = 3s;
    const auto receipt = client.loadQuota(UsageService::grok);
    ASSERT_FALSE(receipt.has_value());
    EXPECT_EQ(receipt.error(), ProviderQuotaError::requestFailed("Grok"));
    expectToolGroupGone(home);
}

// A stand-in for Claude Code on its terminal: a start-up banner with escapes, then, once "/usage"
// is typed, `screen` (a shell snippet). It keeps a grandchild in its group and records what it saw.
std::string claudeTool(std::string_view screen, std::string_view version = "echo '2.1.328 (Claude Code)'")
{
    return "if [ \"$1\" = --version ]; then " + std::string(version)
        + "; exit 0; fi\n"
          "echo $$ > \"$FAKE_PID_FILE\"\n"
          "pwd > \"$HOME/claude.cwd\"; echo \"$TERM ${COLORTERM-unset} $*\" > \"$HOME/claude.env\"\n"
          "sleep 300 &\n"
          "printf '\\033[?25l\\033(BWelcome to Claude Code v2.1.328\\r\\n\\033]0;claude\\007'\n"
          "read line; echo \"$line\" > \"$HOME/claude.typed\"\n"
        + std::string(screen);
}

// The signed-in screen, then the raw keys of the teardown.
constexpr std::string_view signedInScreen
    = "stty -icanon -isig -echo min 1\n"
      "printf '\\033[2J\\033[H\\033(BCurrent session\\r\\n  12%% used\\r\\n  Resets 3pm (Europe/Paris)\\r\\n'\n"
      "printf '\\033[1B\\033(BCurrent week (all models)\\r\\n40%% used\\r\\nResets Mar 3\\r\\n'\n"
      "printf 'Current week (Opus)\\r\\n5%% used\\r\\nResets Mar 4\\r\\nOpus · Claude Max · me\\r\\n'\n"
      "printf 'Usage credits\\r\\n25%% used\\r\\n$12.50 / $50.00 spent\\r\\nReset used · 2 resets left\\r\\n'\n"
      "dd bs=1 count=2 2>/dev/null | od -An -tx1 | tr -d ' \\n' > \"$HOME/claude.keys\"\n";

constexpr std::string_view signedOutScreen = "printf 'Unable to connect to Anthropic services\\r\\n'; exit 1\n";

ProviderQuotaClient claudeClientIn(const FakeHome& home)
{
    auto client = clientIn(home, "/usr/bin:/bin");
    client.settings.claudeStartup = 500ms;
    return client;
}

std::string credentialJSON(std::string_view token = "sk-ant-oat01-token")
{
    return R"({"claudeAiOauth":{"accessToken":")" + std::string(token) + R"(","expiresAt":4102444800000}})";
}

constexpr std::string_view oauthBody = R"({"five_hour":{"utilization":20,"resets_at":"2099-01-01T10:00:00Z"},
  "seven_day":{"utilization":50},"cedar_ember":{"eligible":true,"grants":[
  {"resets_left":1,"ends_at":"2099-01-02T00:00:00Z","clears":["five_hour","seven_day"],"paused":false,"usable_now":true}]}})";

TEST(ProviderQuotaClientTests, ClaudeScreenIsReadOnceSettledAndTheToolIsEnded)
{
    FakeHome home;
    home.writeScript(".claude/bin/claude", claudeTool(signedInScreen));
    const auto client = claudeClientIn(home);
    const auto start = std::chrono::steady_clock::now();
    const auto collected = client.collectClaude();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(collected.has_value()) << errorDescription(collected.error());
    const auto& [status, version] = *collected;
    EXPECT_EQ(version, "2.1.328");
    EXPECT_EQ(status.source, "Claude Code /usage");
    EXPECT_EQ(status.plan, "Claude Max");
    ASSERT_EQ(status.windows.size(), 3u);
    EXPECT_EQ(status.windows[0],
        (ProviderQuotaWindow {"current", "Current window", 12.0, 88.0, {}, {}, "3pm (Europe/Paris)"}));
    EXPECT_EQ(status.windows[1].resetDescription, "Mar 3");
    EXPECT_EQ(status.windows[2].id, "weekly_model_opus");
    EXPECT_EQ(status.credits, (ProviderCreditBalance {75.0, 12.5, 50.0, {}, {}, {}}));
    EXPECT_EQ(status.resetCredits, 2u);
    // The start-up, then 0.9 s of quiet after the screen.
    EXPECT_GE(elapsed, 1400ms);
    EXPECT_LT(elapsed, 10s);

    EXPECT_EQ(Testing::readFile(home / "claude.typed"), "/usage\n");
    EXPECT_EQ(Testing::readFile(home / "claude.env"), "dumb unset --safe-mode --ax-screen-reader\n");
    EXPECT_EQ(Testing::readFile(home / "claude.keys"), "0303");
    const std::filesystem::path folder
        = Testing::readFile(home / "claude.cwd").substr(0, Testing::readFile(home / "claude.cwd").size() - 1);
    EXPECT_EQ(folder.parent_path(), home / "temporary");
    EXPECT_FALSE(std::filesystem::exists(folder));
    expectToolGroupGone(home);
}

TEST(ProviderQuotaClientTests, AClaudeScreenThatNeverSettlesFailsAtTheReadingDeadline)
{
    FakeHome home;
    home.writeScript(".claude/bin/claude",
        claudeTool("i=0; while :; do i=$((i+1)); printf '\\033[2J\\033[HCurrent session\\r\\n%d%% used\\r\\n"
                   "Resets 3pm\\r\\nCurrent week (all models)\\r\\n40%% used\\r\\nResets Mar 3\\r\\n' $((i % 50));"
                   " sleep 0.5; done\n"));
    auto client = claudeClientIn(home);
    client.settings.claudeReadingDeadline = 3s;
    const auto start = std::chrono::steady_clock::now();
    const auto collected = client.collectClaude();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(collected.has_value());
    EXPECT_EQ(collected.error(), ProviderQuotaError::requestFailed("Claude"));
    EXPECT_GE(elapsed, 3500ms);
    EXPECT_LT(elapsed, 12s);
    expectToolGroupGone(home);
}

TEST(ProviderQuotaClientTests, ClaudeVersionComesFromTheFileNameOrTheVersionOutput)
{
    FakeHome home;
    const auto marker = home / "ran";
    const auto named = home.writeScript("versions/2.1.330", "touch '" + marker.string() + "'");
    home.symlink("links/claude", named);
    const auto client = claudeClientIn(home);
    EXPECT_EQ(client.claudeVersion(home / "links/claude"), "2.1.330");
    EXPECT_FALSE(std::filesystem::exists(marker));

    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"echo '2.1.328 (Claude Code)'", "2.1.328"},
        {"echo 'Claude Code 1.2'", std::nullopt},
        {"echo 'something 2.1.328'", std::nullopt},
        {"echo 'Claude Code 2.1.328'; head -c 5000 /dev/zero | tr '\\0' x", std::nullopt},
        {"exit 1", std::nullopt},
    };
    for (const auto& [body, expected] : cases) {
        SCOPED_TRACE(body);
        const auto tool = home.writeScript("tools/claude", body);
        EXPECT_EQ(client.claudeVersion(tool), expected);
    }
}

class ClaudeQuotaTests : public ::testing::Test {
protected:
    ProviderQuotaClient client() const
    {
        auto result = claudeClientIn(home_);
        result.claudeResetGrantReader
            = ClaudeResetGrantReader::forTesting(home_.path(), {}, server_.baseAddress(), caFile_);
        return result;
    }

    FakeHome home_;
    std::filesystem::path caFile_ = home_ / "trust/ca.pem";
    Testing::ClaudeUsageServer server_ {caFile_};
};

TEST_F(ClaudeQuotaTests, TheOAuthReadingStandsInForAFailedScreen)
{
    ASSERT_TRUE(server_.running());
    home_.write(".claude/.credentials.json", credentialJSON());
    home_.writeScript(".claude/bin/claude", claudeTool(signedOutScreen));
    server_.body = oauthBody;
    const auto receipt = client().loadQuota(UsageService::claude);
    ASSERT_TRUE(receipt.has_value()) << errorDescription(receipt.error());
    ASSERT_EQ(receipt->providers.size(), 1u);
    const auto& status = receipt->providers[0];
    EXPECT_EQ(status.source, "Claude OAuth usage (CLI display unavailable)");
    EXPECT_EQ(status.message,
        "CLI plan and paid-credit details were unavailable. Usage windows were read from Claude's usage endpoint.");
    EXPECT_EQ(status.windows.size(), 2u);
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0].find("User-Agent")->second, "claude-cli/2.1.328 (external, cli)");
}

TEST_F(ClaudeQuotaTests, TheScreenAndTheGrantsAreMerged)
{
    ASSERT_TRUE(server_.running());
    home_.write(".claude/.credentials.json", credentialJSON());
    home_.writeScript(".claude/bin/claude", claudeTool(signedInScreen));
    server_.body = oauthBody;
    const auto receipt = client().loadQuota(UsageService::claude);
    ASSERT_TRUE(receipt.has_value()) << errorDescription(receipt.error());
    EXPECT_EQ(receipt->schemaVersion, "ferrowind.provider-quota/v1");
    const auto& status = receipt->providers.at(0);
    EXPECT_EQ(status.source, "Claude OAuth usage · windows and resets; Claude Code /usage · plan and paid credits");
    EXPECT_EQ(status.plan, "Claude Max");
    EXPECT_EQ(status.resetCredits, 1u);
    ASSERT_EQ(status.windows.size(), 3u);
    EXPECT_EQ(status.windows[0].usedPercent, 20.0);
    EXPECT_EQ(status.windows[2].id, "weekly_model_opus");
    EXPECT_FALSE(status.message.has_value());
}

TEST_F(ClaudeQuotaTests, AScreenWithoutAVersionKeepsItsReadingAndSaysWhy)
{
    ASSERT_TRUE(server_.running());
    home_.write(".claude/.credentials.json", credentialJSON());
    auto tool = claudeTool(signedInScreen, "echo 'no version here'");
    // Without the banner, neither the screen nor --version tells the version.
    tool.replace(tool.find("Welcome to Claude Code v2.1.328"), 31, "Welcome");
    home_.writeScript(".claude/bin/claude", tool);
    server_.body = oauthBody;
    const auto receipt = client().loadQuota(UsageService::claude);
    ASSERT_TRUE(receipt.has_value()) << errorDescription(receipt.error());
    const auto& status = receipt->providers.at(0);
    EXPECT_EQ(status.source, "Claude Code /usage");
    EXPECT_EQ(status.resetGrantError, "Reset details unavailable. Update Claude Code and check again.");
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ClaudeQuotaTests, BothReadingsFailingFailTheCheck)
{
    ASSERT_TRUE(server_.running());
    home_.writeScript(".claude/bin/claude", claudeTool(signedOutScreen));
    const auto receipt = client().loadQuota(UsageService::claude);
    ASSERT_FALSE(receipt.has_value());
    EXPECT_EQ(receipt.error(), ProviderQuotaError::requestFailed("Claude"));
    expectToolGroupGone(home_);

    FakeHome empty;
    auto missing = claudeClientIn(empty);
    missing.claudeResetGrantReader
        = ClaudeResetGrantReader::forTesting(empty.path(), {}, server_.baseAddress(), caFile_);
    const auto absent = missing.loadQuota(UsageService::claude);
    ASSERT_FALSE(absent.has_value());
    EXPECT_EQ(absent.error(), ProviderQuotaError::missingCLI("Claude"));
    EXPECT_TRUE(server_.requests().empty());
}

TEST(ProviderQuotaClientTests, TheRealClaudeCodeSignedOutFailsTheCheck)
{
    const char* tools = std::getenv("FERROWIND_TOOLS_DIR");
    const auto claude = std::filesystem::path(tools != nullptr ? tools : "") / ".bin/claude";
    if (tools == nullptr || !std::filesystem::exists(claude))
        GTEST_SKIP() << "the pinned Claude Code is not installed in FERROWIND_TOOLS_DIR (run npm install in tools/)";
    FakeHome home;
    home.writeScript(".claude/bin/claude", "echo $$ > \"$FAKE_PID_FILE\"\nexec '" + claude.string() + "' \"$@\"");
    auto client = clientIn(home, "/usr/bin:/bin");
    client.settings.environment["HOME"] = home.path().string();
    const auto start = std::chrono::steady_clock::now();
    const auto receipt = client.loadQuota(UsageService::claude);
    ASSERT_FALSE(receipt.has_value());
    EXPECT_EQ(receipt.error(), ProviderQuotaError::requestFailed("Claude"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 7s);
    EXPECT_EQ(client.claudeVersion(home / ".claude/bin/claude"), "2.1.328");
    expectToolGroupGone(home);
}

} // namespace
} // namespace ContextCore

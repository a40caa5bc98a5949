#include "ContextCore/Allowance/ProviderQuotaClient.h"

#include <gtest/gtest.h>

#include "ContextCore/tests/TestSupport/FakeHome.h"

namespace ContextCore {
namespace {

using Testing::FakeHome;

// A client that sees only the fixture home: `system` stands in for /opt/homebrew/bin and
// /usr/local/bin, and PATH holds `path`.
ProviderQuotaClient clientIn(const FakeHome& home, std::string path = "/nonexistent")
{
    ProviderQuotaClient client;
    client.settings.home = home.path();
    client.settings.environment = {{"HOME", home.path().string()}, {"PATH", std::move(path)}};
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

} // namespace
} // namespace ContextCore

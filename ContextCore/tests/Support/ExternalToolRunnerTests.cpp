#include "ContextCore/Skills/ExternalSkillSources.h"

#include <gtest/gtest.h>

#include <string>

#include "ContextCore/tests/TestSupport/FakeHome.h"

namespace ContextCore {
namespace {

using namespace std::chrono_literals;
using Testing::FakeHome;
namespace fs = std::filesystem;

// Settings that see only the test's own folders: nothing of the real PATH or /usr/bin.
ExternalToolSettings isolated(const FakeHome& home, const std::string& path)
{
    ExternalToolSettings settings;
    settings.home = home.path();
    settings.environment = {{"PATH", path}, {"HOME", home.path().string()}};
    settings.fixedSearchFolders = {};
    settings.deadline = 10s;
    return settings;
}

TEST(ExternalToolRunnerTests, SearchFoldersSkipEmptyAndRelativePathEntries)
{
    const std::vector<fs::path> fixed {"/fixed/one", "/fixed/two"};
    struct Case {
        std::optional<std::string> path;
        std::vector<fs::path> expected;
    };
    const Case cases[] = {
        {std::nullopt, {"/fixed/one", "/fixed/two"}},
        {"", {"/fixed/one", "/fixed/two"}},
        {":/a::/b:", {"/a", "/b", "/fixed/one", "/fixed/two"}},
        {"relative/bin:/c:.", {"/c", "/fixed/one", "/fixed/two"}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ExternalToolRunner::searchFolders(test.path, fixed), test.expected) << test.path.value_or("unset");
}

TEST(ExternalToolRunnerTests, StandardSearchFoldersFollowTheHomeFolder)
{
    const std::vector<fs::path> expected {"/home/al/.local/share/mise/installs/node/lts/bin",
        "/home/al/.local/share/mise/shims", "/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"};
    EXPECT_EQ(ExternalToolSettings::standardSearchFolders("/home/al"), expected);
}

TEST(ExternalToolRunnerTests, TheFirstExecutableCopyWinsAndNonExecutableOnesArePassedOver)
{
    FakeHome home;
    home.writeScript("one/asm", "echo one", FakeHome::ScriptMode::notExecutable);
    home.mkdir("two/asm"); // a folder of that name is no program either
    home.writeScript("three/asm", "echo three");
    home.writeScript("four/asm", "echo four");
    const std::vector<fs::path> folders {home / "missing", home / "one", home / "two", home / "three", home / "four"};

    EXPECT_EQ(ExternalToolRunner::locateTool("asm", folders), home / "three/asm");
    EXPECT_EQ(ExternalToolRunner::locateTool("git", folders), std::nullopt);

    const auto settings
        = isolated(home, (home / "one").string() + "::" + (home / "three").string() + ":" + (home / "four").string());
    const auto output = ExternalSkillSources::run("asm", {}, home.path(), {0}, settings);
    ASSERT_TRUE(output.has_value()) << errorDescription(output.error());
    EXPECT_EQ(*output, "three\n");
}

TEST(ExternalToolRunnerTests, AMissingToolFailsWithoutRunningAnything)
{
    FakeHome home;
    const auto result = ExternalSkillSources::run("asm", {"list"}, home.path(), {0}, isolated(home, ""));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ExternalToolError::Kind::toolNotFound);
}

TEST(ExternalToolRunnerTests, OnlyAcceptedExitStatusesGiveTheOutput)
{
    FakeHome home;
    home.writeScript("bin/tool", "echo \"$1 $2\"; echo noise >&2; exit 1");
    const auto settings = isolated(home, (home / "bin").string());

    const auto strict = ExternalSkillSources::run("tool", {"a b", "c"}, home.path(), {0}, settings);
    ASSERT_FALSE(strict.has_value());
    EXPECT_EQ(strict.error().kind, ExternalToolError::Kind::unusableResult);

    const auto lenient = ExternalSkillSources::run("tool", {"a b", "c"}, home.path(), {0, 1}, settings);
    ASSERT_TRUE(lenient.has_value());
    EXPECT_EQ(*lenient, "a b c\n");
}

TEST(ExternalToolRunnerTests, TheChildSeesDisableTelemetryAndItsWorkingFolder)
{
    FakeHome home;
    home.writeScript("bin/tool", "echo \"$DISABLE_TELEMETRY $PATH $(pwd)\"");
    auto settings = isolated(home, (home / "bin").string());
    settings.environment["DISABLE_TELEMETRY"] = "0";
    const auto work = home.mkdir("work");

    const auto output = ExternalSkillSources::run("tool", {}, work, {0}, settings);
    ASSERT_TRUE(output.has_value());
    // PATH reaches other tools unchanged.
    EXPECT_EQ(*output, "1 " + (home / "bin").string() + " " + work.string() + "\n");
}

TEST(ExternalToolRunnerTests, NpxRunsWithItsOwnFolderFirstOnPath)
{
    FakeHome home;
    home.writeScript("node-install/npx", "node");
    home.writeScript("node-install/node", "echo matching node");
    home.writeScript("other/node", "echo wrong node");
    auto settings = isolated(home, (home / "other").string());
    settings.fixedSearchFolders = {home / "node-install"};

    const auto output = ExternalSkillSources::run("npx", {}, home.path(), {0}, settings);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(*output, "matching node\n");
}

TEST(ExternalToolRunnerTests, OutputAboveFiveMillionBytesFails)
{
    FakeHome home;
    home.writeScript("bin/exact", "head -c 5000000 /dev/zero");
    home.writeScript("bin/over", "head -c 5000001 /dev/zero");
    home.writeScript("bin/quiet", "echo only errors >&2");
    const auto settings = isolated(home, (home / "bin").string() + ":/usr/bin:/bin");

    const auto exact = ExternalSkillSources::run("exact", {}, home.path(), {0}, settings);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->size(), 5'000'000u);

    const auto over = ExternalSkillSources::run("over", {}, home.path(), {0}, settings);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().kind, ExternalToolError::Kind::unusableResult);

    const auto quiet = ExternalSkillSources::run("quiet", {}, home.path(), {0}, settings);
    ASSERT_TRUE(quiet.has_value());
    EXPECT_EQ(*quiet, "");
}

TEST(ExternalToolRunnerTests, TheDeadlineStopsStubbornToolsAndAFinishedToolsAnswerStands)
{
    FakeHome home;
    home.writeScript("bin/stubborn", "trap '' TERM; echo partial; while :; do sleep 1; done");
    home.writeScript("bin/forking", "sleep 30 & echo answer");
    auto settings = isolated(home, (home / "bin").string() + ":/usr/bin:/bin");
    settings.deadline = 400ms;

    const auto started = std::chrono::steady_clock::now();
    const auto stubborn = ExternalSkillSources::run("stubborn", {}, home.path(), {0}, settings);
    ASSERT_FALSE(stubborn.has_value());
    EXPECT_EQ(stubborn.error().kind, ExternalToolError::Kind::unusableResult);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    // A tool that answers and exits while a background child holds its output: the answer stands.
    settings.deadline = 20s;
    const auto forkingStarted = std::chrono::steady_clock::now();
    const auto forking = ExternalSkillSources::run("forking", {}, home.path(), {0}, settings);
    ASSERT_TRUE(forking.has_value());
    EXPECT_EQ(*forking, "answer\n");
    EXPECT_LT(std::chrono::steady_clock::now() - forkingStarted, 10s);
}

TEST(ExternalToolRunnerTests, ARefusedLaunchKeepsTheSystemError)
{
    FakeHome home;
    home.writeScript("bin/tool", "echo hi");
    const auto result
        = ExternalSkillSources::run("tool", {}, home / "no-such-folder", {0}, isolated(home, (home / "bin").string()));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ExternalToolError::Kind::launchRefused);
    EXPECT_EQ(result.error().systemError, ENOENT);
}

} // namespace
} // namespace ContextCore

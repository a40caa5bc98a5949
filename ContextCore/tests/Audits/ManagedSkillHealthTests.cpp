/*
 * Checks how a manager's JSON status report is decoded, judged and matched to skill paths, and how
 * the manager program is run to get one. Most tests build a valid report with skill() and
 * report(), alter a field or two, dump it to text and pass it to ManagedSkillHealth::decode, so a
 * result can be traced to the alteration. The path tests add real folders and links in a FakeHome.
 * The check tests go through AgentConfig, which installs a small script that a real node executes,
 * so those need node on the machine.
 */
#include "ContextCore/Audits/ManagedSkillHealth.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/SystemTool.h"

namespace ContextCore {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using Kind = ManagedSkillHealthError::Kind;
using Testing::FakeHome;
namespace fs = std::filesystem;

Json skill(const std::string& name, const std::string& physicalPath, const std::string& status = "ok")
{
    return Json {{"name", name}, {"type", "github"}, {"physicalPath", physicalPath},
        {"sourceURL", "https://github.com/acme/" + name + ".git"}, {"status", status},
        {"targets", Json::array({Json {{"name", "claude"}, {"path", "/x"}, {"status", "ok"}}})}};
}

// Wraps the entries in a report that decode accepts as long as the list is not empty and
// `problems` does not contradict the findings. With no problems claimed, every status must be
// "ok".
Json report(Json skills, std::int64_t problems = 0)
{
    // The count has to be taken before `skills` is moved into the result below. It keeps
    // entryCount equal to the list length, a rule decode enforces.
    const auto count = static_cast<std::int64_t>(skills.size());
    return Json {{"schemaVersion", 1}, {"generatedAt", "2026-01-02T03:04:05Z"}, {"scope", "all registered targets"},
        {"repositoryDirty", false},
        {"summary", {{"entryCount", count}, {"problemCount", problems}, {"unmanagedCount", 0}}},
        {"skills", std::move(skills)},
        {"maintenance", {{"status", "healthy"}, {"scope", "hourly"}, {"lastExitCode", nullptr}}}};
}

TEST(ManagedSkillHealthTests, DecodesAValidReportWithItsFindings)
{
    // One entry can produce two findings, one for its own status and one for its target's.
    // Together they match the claimed problem count of 2, while the "deploy" entry adds none.
    auto broken = skill("review", "/s/review", "missing source");
    broken["targets"][0]["status"] = "stale link";
    const auto decoded
        = ManagedSkillHealth::decode(report(Json::array({skill("deploy", "/s/deploy"), broken}), 2).dump());

    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->skills.size(), 2u);
    EXPECT_EQ(decoded->skills[0].sourceURL, "https://github.com/acme/deploy.git");
    // A JSON null is accepted here and becomes an empty optional, whereas a null in a required
    // field such as a skill's status makes decode refuse the report.
    EXPECT_EQ(decoded->maintenance.lastExitCode, std::nullopt);
    EXPECT_EQ(
        decoded->findings(), (std::vector<std::string> {"review: missing source", "review \u00B7 claude: stale link"}));
}

TEST(ManagedSkillHealthTests, RefusesReportsThatBreakTheFormatOrItsRules)
{
    // Each call starts from a fresh valid report, so cases can't affect one another and a refusal
    // is caused by that case's change alone.
    auto mutate = [](auto change) {
        Json json = report(Json::array({skill("deploy", "/s/deploy")}));
        change(json);
        return json.dump();
    };
    struct Case {
        const char* name;
        std::string data;
    };
    // The "no entries" case has an entryCount of 0 that agrees with its empty list, so it is the
    // emptiness itself that is refused. In "no problems claimed but a finding", problemCount stays
    // 0 while a status is "drifted", and that contradiction is the error.
    const Case cases[] = {
        {"not JSON", "agent-config 1.0"},
        {"schema 2", mutate([](Json& j) { j["schemaVersion"] = 2; })},
        {"entry count differs", mutate([](Json& j) { j["summary"]["entryCount"] = 2; })},
        {"no entries", report(Json::array(), 0).dump()},
        {"negative problems", mutate([](Json& j) { j["summary"]["problemCount"] = -1; })},
        {"negative unmanaged", mutate([](Json& j) { j["summary"]["unmanagedCount"] = -1; })},
        {"no problems claimed but a finding", mutate([](Json& j) { j["skills"][0]["status"] = "drifted"; })},
        {"missing required key", mutate([](Json& j) { j.erase("scope"); })},
        {"null required field", mutate([](Json& j) { j["skills"][0]["status"] = nullptr; })},
        {"wrong type", mutate([](Json& j) { j["repositoryDirty"] = "no"; })},
        {"optional field of the wrong type", mutate([](Json& j) { j["skills"][0]["revision"] = 7; })},
    };
    for (const auto& test : cases) {
        const auto decoded = ManagedSkillHealth::decode(test.data);
        ASSERT_FALSE(decoded.has_value()) << test.name;
        EXPECT_EQ(decoded.error().kind, Kind::corruptReport) << test.name;
    }

    // Problems reported with findings, or with none listed, are both acceptable.
    EXPECT_TRUE(ManagedSkillHealth::decode(mutate([](Json& j) {
        j["summary"]["problemCount"] = 1;
        j["skills"][0]["status"] = "drifted";
    })).has_value());
    EXPECT_TRUE(ManagedSkillHealth::decode(mutate([](Json& j) { j["summary"]["problemCount"] = 3; })).has_value());
}

TEST(ManagedSkillHealthTests, SourceEvidenceComesFromTheLongestRegisteredFolderAboveTheSkill)
{
    FakeHome home;
    const auto root = home.mkdir("managed").string();
    home.mkdir("managed/pack/deploy");
    // This link lies outside the registered folders, so its path text matches no entry. Evidence
    // is found for it only once the link is resolved to managed/pack/deploy.
    home.symlink("linked-deploy", home / "managed/pack/deploy");

    auto inner = skill("deploy", root + "/pack/deploy");
    inner["revision"] = "r42";
    inner["patch"] = "local.diff";
    inner["type"] = "skill";
    auto outer = skill("pack", root + "/pack");
    outer["sourceURL"] = "https://github.com/acme/pack/tree/main";
    auto twin = skill("twin", root + "/pack");
    // The order matters. `outer` comes before `inner`, so taking the first match instead of the
    // longest would give the wrong entry, and `outer` comes before `twin`, which has the same
    // path, to settle the tie. The "sibling" path ends in deploy-old, which begins with the same
    // characters as deploy but is a different folder.
    const auto decoded = ManagedSkillHealth::decode(
        report(Json::array({outer, skill("sibling", root + "/pack/deploy-old"), inner, twin})).dump());
    ASSERT_TRUE(decoded.has_value());

    const ExternalSkillSourceEvidence expected {ExternalSkillSourceEvidence::Kind::managed,
        "https://github.com/acme/deploy.git", "agent-config",
        "skill, manager state ok. Revision r42. Local patch: local.diff. Updates belong to agent-config; npx records "
        "are "
        "attribution only. This does not prove runtime activation."};
    // Both pack and pack/deploy lie above this path, and the longer one supplies the evidence.
    // SKILL.md is never created, so the lookup can't depend on the file being there.
    EXPECT_EQ(decoded->sourceEvidence(root + "/pack/deploy/SKILL.md"), expected);
    EXPECT_EQ(decoded->sourceEvidence((home / "linked-deploy").string()), expected);

    // A folder below the registered pack: the first of two equally long candidates wins, and its
    // address is dropped for pointing into the repository's tree.
    const auto nested = decoded->sourceEvidence(root + "/pack/other");
    ASSERT_TRUE(nested.has_value());
    EXPECT_EQ(nested->sourceURL, std::nullopt);
    // The 27 characters reach just into "Updates". They show that without a revision or patch the
    // note goes straight from the manager state to that sentence, leaving no empty text between.
    EXPECT_EQ(nested->note.substr(0, 27), "github, manager state ok. U");

    // "/packed" merely starts with the same characters as "/pack", so matching must respect folder
    // boundaries. The root on the next line is above the registered folders, not within one.
    EXPECT_EQ(decoded->sourceEvidence(root + "/packed"), std::nullopt);
    EXPECT_EQ(decoded->sourceEvidence(root), std::nullopt);
}

TEST(ManagedSkillHealthTests, HealthNeedsTheFullScopeNoProblemsAndHealthyMaintenance)
{
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        bool installationsHealthy;
        bool healthy;
    };
    // The two flags differ only in the maintenance cases: maintenance status affects healthy() but
    // not installationsHealthy(). Scope, problems and unmanaged entries turn both off. The status
    // is compared with regard to case, so "Healthy" does not count.
    const std::vector<Case> cases {
        {"all well", [](Json&) {}, true, true},
        {"dirty repository and a failed last run do not count",
            [](Json& j) {
                j["repositoryDirty"] = true;
                j["maintenance"]["lastExitCode"] = 3;
            },
            true, true},
        {"maintenance not healthy", [](Json& j) { j["maintenance"]["status"] = "stale"; }, true, false},
        {"maintenance in capitals", [](Json& j) { j["maintenance"]["status"] = "Healthy"; }, true, false},
        {"partial scope", [](Json& j) { j["scope"] = "claude"; }, false, false},
        {"a problem", [](Json& j) { j["summary"]["problemCount"] = 1; }, false, false},
        {"an unmanaged entry", [](Json& j) { j["summary"]["unmanagedCount"] = 1; }, false, false},
    };
    for (const Case& test : cases) {
        Json json = report(Json::array({skill("deploy", "/s/deploy")}));
        test.change(json);
        const auto decoded = ManagedSkillHealth::decode(json.dump());
        ASSERT_TRUE(decoded.has_value()) << test.name;
        EXPECT_EQ(decoded->installationsHealthy(), test.installationsHealthy) << test.name;
        EXPECT_EQ(decoded->healthy(), test.healthy) << test.name;
    }
}

TEST(ManagedSkillHealthTests, ManagedPathsAreTheManagersAreasStandardisedOrThroughLinks)
{
    FakeHome home;
    home.mkdir(".local/share/agent-config/skills/deploy");
    home.mkdir(".local/share/agent-config/src/pack");
    home.symlink(".claude/skills/deploy", home / ".local/share/agent-config/skills/deploy");
    home.mkdir("agent-config/skills/other");
    // This link leads to an agent-config/skills folder that is not under .local/share, so
    // following it must not make the path managed.
    home.symlink(".claude/skills/other", home / "agent-config/skills/other");
    const std::string root = home.path().string();

    // A path counts when it lies below the manager's skills or src area, either as written after
    // ".." is worked out or after links are followed. The home folder in front is not checked, as
    // the "/elsewhere" case shows. The skills area itself is not managed, nor is "skills-old",
    // which only shares its first letters.
    const std::pair<std::string, bool> cases[] = {
        {root + "/.claude/skills/deploy/SKILL.md", true},
        {root + "/.claude/skills/deploy", true},
        {root + "/.local/share/agent-config/src/pack/SKILL.md", true},
        {root + "/.claude/../.local/share/agent-config/skills/x", true},
        {"/elsewhere/.local/share/agent-config/skills/x", true},
        {root + "/.claude/skills/other/SKILL.md", false},
        {root + "/agent-config/skills/other", false},
        {root + "/.local/share/agent-config/skills", false},
        {root + "/.local/share/agent-config/skills-old/x", false},
        {"", false},
    };
    for (const auto& [path, managed] : cases)
        EXPECT_EQ(ManagedSkillHealth::isManagedPath(path), managed) << path;
}

// A private home with its own tool settings for each check. Tests call install() to add the
// manager, or leave out parts of it to reach a particular failure.
struct AgentConfig {
    FakeHome home;
    ExternalToolSettings settings;

    AgentConfig()
    {
        // The real node runs the fake manager; it is all this search path can find.
        home.symlink("tools/node", Testing::systemTool("node", ExternalToolSettings::standardSearchFolders("/root")));
        settings.home = home.path();
        settings.environment = {{"PATH", (home / "tools").string()}};
        settings.deadline = 20s;
    }

    // A manager script that checks how it was called, then prints the report and exits with `status`.
    void install(const Json& output, int status, bool lockFile = true) const
    {
        // The report is dumped twice: once to JSON text, then again as a JSON string, which gives
        // a quoted and escaped literal that JavaScript can read. Wrong arguments or a wrong
        // working folder end the script with 9 and no output. At the end it sets process.exitCode
        // instead of calling process.exit(), since that call could cut off output still being
        // written.
        const std::string script
            = "const args = process.argv.slice(2).join(' ');\n"
              "if (args !== 'status --json' || !process.cwd().endsWith('/.agent-config')) { process.exit(9); }\n"
              "process.stdout.write("
            + Json(output.dump()).dump()
            + ");\n"
              "process.exitCode = "
            + std::to_string(status) + ";\n";
        home.write(".agent-config/bin/agent-config", script);
        if (lockFile)
            home.write(".agent-config/skills.lock.json", "{}");
    }
};

TEST(ManagedSkillHealthTests, CheckRunsTheManagerThroughNodeAndAcceptsStatusZeroAndOne)
{
    const Json valid = report(Json::array({skill("deploy", "/s/deploy")}));
    // Status 1 is accepted just like 0, and the report on standard output is decoded in both
    // cases.
    for (const int status : {0, 1}) {
        AgentConfig fixture;
        fixture.install(valid, status);
        const auto health = ManagedSkillHealth::check(fixture.home.path(), fixture.settings);
        ASSERT_TRUE(health.has_value()) << status << ": " << errorDescription(health.error());
        EXPECT_EQ(health->skills.at(0).name, "deploy");
    }

    // The output is the same valid report as above, so the failure comes from status 2 alone.
    AgentConfig failing;
    failing.install(valid, 2);
    const auto failed = ManagedSkillHealth::check(failing.home.path(), failing.settings);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, Kind::toolFailed);
    EXPECT_EQ(failed.error().toolError.kind, ExternalToolError::Kind::unusableResult);

    // The run itself succeeds with status 0, but the report has no entries. The error is therefore
    // the decoder's corruptReport, not toolFailed.
    AgentConfig inconsistent;
    inconsistent.install(report(Json::array()), 0);
    const auto corrupt = ManagedSkillHealth::check(inconsistent.home.path(), inconsistent.settings);
    ASSERT_FALSE(corrupt.has_value());
    EXPECT_EQ(corrupt.error().kind, Kind::corruptReport);
}

TEST(ManagedSkillHealthTests, CheckRunsNothingWithoutTheProgramAndItsLockFile)
{
    const Json valid = report(Json::array({skill("deploy", "/s/deploy")}));

    AgentConfig noLock;
    noLock.install(valid, 0, false);
    EXPECT_EQ(ManagedSkillHealth::check(noLock.home.path(), noLock.settings).error().kind, Kind::managerMissing);

    // A folder with the lock file's name is not enough; it must be a file.
    AgentConfig lockIsFolder;
    lockIsFolder.install(valid, 0, false);
    lockIsFolder.home.mkdir(".agent-config/skills.lock.json");
    EXPECT_EQ(
        ManagedSkillHealth::check(lockIsFolder.home.path(), lockIsFolder.settings).error().kind, Kind::managerMissing);

    AgentConfig noProgram;
    noProgram.home.write(".agent-config/skills.lock.json", "{}");
    EXPECT_EQ(ManagedSkillHealth::check(noProgram.home.path(), noProgram.settings).error().kind, Kind::managerMissing);

    // The program and lock file are both present, so the check gets past managerMissing and fails
    // while looking for node. The "empty" folder is never created, which leaves PATH with nothing
    // to find, and the tool's own error is kept inside toolFailed.
    AgentConfig noNode;
    noNode.install(valid, 0);
    noNode.settings.environment["PATH"] = (noNode.home / "empty").string();
    const auto missingNode = ManagedSkillHealth::check(noNode.home.path(), noNode.settings);
    ASSERT_FALSE(missingNode.has_value());
    EXPECT_EQ(missingNode.error().kind, Kind::toolFailed);
    EXPECT_EQ(missingNode.error().toolError.kind, ExternalToolError::Kind::toolNotFound);
}

} // namespace
} // namespace ContextCore

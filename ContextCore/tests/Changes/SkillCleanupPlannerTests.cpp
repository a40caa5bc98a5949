/*
 * Checks how a list of skill records is turned into cleanup recommendations: ready plans for
 * identical copies, decisions, independent project versions and copies managed by a plugin.
 * Records carry made-up fingerprints that decide which of them are grouped, while the local ones
 * also exist on disk, because the planner asks a SkillLibraryManager to prepare a real
 * consolidation for each copy. The outcome of those preparations decides whether a group is ready
 * or needs something else. The last tests cover the order of the results, the key that identifies
 * a decision, and stopping halfway.
 */
#include "ContextCore/Changes/SkillCleanupPlanner.h"
#include "ContextCore/Changes/SkillLibraryManager.h"

#include <gtest/gtest.h>

#include "ContextCore/Support/Sha256.h"
#include "ContextCore/tests/Skills/SkillRecordFixtures.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <functional>

namespace ContextCore {
namespace {

namespace fs = std::filesystem;
using Testing::exposure;
using Testing::FakeHome;
using Testing::policy;
using Testing::record;
using R = AgentRuntime;

// The planner passes on the manager's refusal as the reason, so this has to equal the complete
// sentence.
constexpr std::string_view independentSentence
    = "Independent repository or worktree copy. Replacing it with an external link would make this checkout "
      "depend on another location. Keep it independent; migrate shared ownership separately.";

// Copies made with the same body are identical on disk, and passing a different body makes a
// drifted version.
std::string skillText(std::string_view body = "Body\n")
{
    return "---\nname: deploy\ndescription: Deploys.\n---\n" + std::string(body);
}

class SkillCleanupPlannerTests : public ::testing::Test {
protected:
    FakeHome home;
    SkillLibraryManager manager {home / "history", home.path()};

    // A local skill folder on disk and its record, exposed to Claude.
    SkillRecord local(const std::string& relative, std::string_view text, const std::string& print,
        std::string name = "deploy", AIContextScope scope = AIContextScope::global) const
    {
        // The path of the written SKILL.md doubles as the record's id and as its exposure path.
        // The print argument is stored as given and not computed from the file, so a test can
        // choose freely which records appear to match.
        const std::string id = home.write(relative + "/SKILL.md", text).string();
        return record(id, name, {exposure(id, scope)}, {policy(R::claude, InvocationMode::automatic)}, print);
    }

    // Builds only a record and writes no file, since the cached cases do not need a consolidation
    // plan. Marking the exposure as installedOnly is what sets it apart from a local skill.
    static SkillRecord cached(const std::string& id, const std::string& print)
    {
        SkillRecord result
            = record(id, "deploy", {exposure(id)}, {policy(R::claude, InvocationMode::automatic)}, print);
        result.exposures.front().applicability = AIContextOrigin::installedOnly;
        return result;
    }
};

TEST_F(SkillCleanupPlannerTests, EmptyAndArchivedInputsGiveNothingButCounts)
{
    EXPECT_EQ(SkillCleanupPlanner::assess({}, manager), SkillCleanupAssessment {});
    // Both records share a name and a fingerprint and would look like duplicates anywhere else.
    // Under "archives/skills" they are counted but lead to no recommendation.
    const std::vector<SkillRecord> archived = {
        record((home / "archives/skills/a/SKILL.md").string(), "a", {}, {}, std::string(64, 'a')),
        record((home / "archives/skills/b/SKILL.md").string(), "a", {}, {}, std::string(64, 'a')),
    };
    // Confirms the premise first. If these paths were not recognised as archived, the checks below
    // would be testing something else.
    ASSERT_TRUE(SkillCleanupPlanner::isArchived(archived.front()));
    const auto assessment = SkillCleanupPlanner::assess(archived, manager);
    EXPECT_TRUE(assessment.recommendations.empty());
    EXPECT_EQ(assessment.archiveCount, 2);
    EXPECT_EQ(assessment.cacheCount, 0);
    // The records are handed back even when nothing is recommended.
    EXPECT_EQ(assessment.records, archived);
}

TEST_F(SkillCleanupPlannerTests, IdenticalLocalCopiesBecomeReadyPlansAroundTheSharedFolder)
{
    const std::string print(64, 'a');
    // The copy below ".agents/skills" stands in the middle on purpose, so choosing the first
    // record as the source to keep would fail.
    const std::vector<SkillRecord> records = {
        local("proj/.claude/skills/deploy", skillText(), print),
        local("home/.agents/skills/deploy", skillText(), print),
        local("work/.claude/skills/deploy", skillText(), print),
    };
    const auto assessment = SkillCleanupPlanner::assess(records, manager);
    ASSERT_EQ(assessment.recommendations.size(), 1u);
    const auto& recommendation = assessment.recommendations.front();
    EXPECT_EQ(recommendation.category, SkillCleanupCategory::ready);
    EXPECT_EQ(recommendation.action, SkillCleanupAction::consolidate);
    EXPECT_EQ(recommendation.canonicalID, records[1].id);
    EXPECT_EQ(recommendation.title, "Keep one source for deploy");
    // The number counts the folders to be replaced, not the whole group: three records, one of
    // which is kept, give 2.
    EXPECT_EQ(recommendation.reason,
        "2 complete folders match, including support files and permissions. Existing agent routes remain as links.");
    ASSERT_EQ(recommendation.plans.size(), 2u);
    EXPECT_EQ(recommendation.records.size(), 3u);
    // Every plan has to point at the kept folder and still be pending in the manager, because a
    // plan that the manager no longer knows could not be looked up by its id.
    for (const auto& plan : recommendation.plans) {
        EXPECT_EQ(plan.source, (home / "home/.agents/skills/deploy").string());
        EXPECT_TRUE(manager.isPending(plan.id));
    }
    EXPECT_EQ(assessment.readyPlans().size(), 2u);
    // Three folders with one skill name count as a single name.
    EXPECT_EQ(assessment.localNames(), 1);
    EXPECT_EQ(recommendation.agents(), "Claude");
}

TEST_F(SkillCleanupPlannerTests, ProblemsDecideTheCategory)
{
    // All cases use the same fingerprint, so the records within each case form a group by
    // themselves. The differences come from what the manager finds on disk.
    const std::string print(64, 'b');
    struct Case {
        std::string name;
        // Held as a function so that a case writes its folders when its turn comes, under the
        // trace with its name. The cases share one home and therefore use different folder names.
        std::function<std::vector<SkillRecord>()> records;
        SkillCleanupCategory category;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"every duplicate in its own checkout",
            [&] {
                // Marks one checkout by a ".git" folder and the other by a ".git" file, as a
                // linked worktree has. Both duplicates are refused, which leaves no plan, and the
                // group becomes independent.
                home.mkdir("repo1/.git");
                home.write("repo2/.git", "gitdir: /elsewhere/.git/worktrees/repo2\n");
                return std::vector {local("shared/.agents/skills/deploy", skillText(), print),
                    local("repo1/skills/deploy", skillText(), print), local("repo2/skills/deploy", skillText(), print)};
            },
            SkillCleanupCategory::independent, std::string(independentSentence)},
        {"a canonical that reaches outside",
            [&] {
                // All three texts match, so the copies are truly identical. The reference
                // "../notes.md" leaves the skill folder and would mean something else from another
                // location, so a person has to decide.
                return std::vector {local("c/.agents/skills/deploy", skillText("See ../notes.md\n"), print),
                    local("c1/skills/deploy", skillText("See ../notes.md\n"), print),
                    local("c2/skills/deploy", skillText("See ../notes.md\n"), print)};
            },
            SkillCleanupCategory::decision, "External relative references require review."},
        {"one plan and one problem",
            [&] {
                // Here "m1" can be consolidated and "repo3" cannot. One usable plan is enough to
                // make the group ready, the count falls to 1, and a closing sentence mentions the
                // copy that was left out.
                home.mkdir("repo3/.git");
                return std::vector {local("m/.agents/skills/deploy", skillText(), print),
                    local("m1/skills/deploy", skillText(), print), local("repo3/skills/deploy", skillText(), print)};
            },
            SkillCleanupCategory::ready,
            "1 complete folders match, including support files and permissions. Existing agent routes remain as "
            "links. Other copies need separate review."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto assessment = SkillCleanupPlanner::assess(test.records(), manager);
        ASSERT_EQ(assessment.recommendations.size(), 1u);
        EXPECT_EQ(assessment.recommendations.front().category, test.category);
        EXPECT_EQ(assessment.recommendations.front().reason, test.reason);
        // Plans may be present only in the ready category, so a decision or an independent group
        // must come without any.
        EXPECT_EQ(assessment.recommendations.front().plans.empty(), test.category != SkillCleanupCategory::ready);
    }
}

TEST_F(SkillCleanupPlannerTests, CacheOnlyCopiesGoToTheirPluginAndOneLocalCopyGivesNothing)
{
    const std::string print(64, 'c');
    const std::vector<SkillRecord> cacheOnly = {
        cached((home / ".claude/plugins/cache/a/skills/deploy/SKILL.md").string(), print),
        cached((home / ".claude/plugins/cache/b/skills/deploy/SKILL.md").string(), print),
    };
    const auto assessment = SkillCleanupPlanner::assess(cacheOnly, manager);
    ASSERT_EQ(assessment.recommendations.size(), 1u);
    EXPECT_EQ(assessment.recommendations.front().title, "Review deploy installations");
    EXPECT_EQ(assessment.recommendations.front().reason,
        "2 matching cached instructions. Activation and obsolete versions are unverified. Manage these through the "
        "owning plugin installer.");
    EXPECT_EQ(assessment.recommendations.front().category, SkillCleanupCategory::managed);
    EXPECT_EQ(assessment.cacheCount, 2);

    // The fingerprints are equal, but one cached and one local copy leave no second local folder
    // to consolidate and no second cached one to report.
    const std::vector<SkillRecord> oneLocal = {cacheOnly.front(), local("skills/deploy", skillText(), print)};
    EXPECT_TRUE(SkillCleanupPlanner::assess(oneLocal, manager).recommendations.empty());
}

TEST_F(SkillCleanupPlannerTests, DriftedProjectVersionsStayIndependentUnlessTheyMeet)
{
    // The digit serves as both the body text and the repeated fingerprint character, so two
    // different digits give two versions that differ on disk and in the record.
    const auto project = [&](const std::string& root, char digit) {
        return local(root + "/.claude/skills/deploy", skillText(std::string(1, digit)), std::string(64, digit),
            "deploy", AIContextScope::project);
    };
    struct Case {
        std::string name;
        std::vector<SkillRecord> records;
        std::string title;
    };
    // Versions may stay independent only when all of them belong to separate projects.
    // "n/alpha/inner" lies inside "n/alpha", so both versions could meet there. A global copy
    // meets every project, and a path from which no project folder can be told is treated with the
    // same caution. Those three cases ask for a choice.
    const std::vector<Case> cases = {
        {"separate projects", {project("p/alpha", '1'), project("p/beta", '2')},
            "Keep project versions of deploy independent"},
        {"nested projects", {project("n/alpha", '1'), project("n/alpha/inner", '2')}, "Choose a version of deploy"},
        {"a path with no marker",
            {project("q/alpha", '1'),
                local(".config/devin/skills/deploy", skillText("3"), std::string(64, '3'), "deploy",
                    AIContextScope::project)},
            "Choose a version of deploy"},
        {"a global copy",
            {project("g/alpha", '1'), local("g/.claude/skills/deploy", skillText("4"), std::string(64, '4'))},
            "Choose a version of deploy"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto assessment = SkillCleanupPlanner::assess(test.records, manager);
        ASSERT_EQ(assessment.recommendations.size(), 1u);
        EXPECT_EQ(assessment.recommendations.front().title, test.title);
    }
}

// One physical skill is reachable through a global link and also from a project, which raises the
// question whether the global access is still wanted.
TEST_F(SkillCleanupPlannerTests, GlobalLinkBesideProjectAccess)
{
    const std::string id = home.write("src/deploy/SKILL.md", skillText()).string();
    home.symlink(".claude/skills/deploy", home / "src/deploy");
    const std::string global = (home / ".claude/skills/deploy/SKILL.md").string();
    const std::string project = (home / "proj/.claude/skills/deploy/SKILL.md").string();
    // The global exposure is listed twice on purpose, and the recommendation must still name its
    // link once. The project path is just recorded and not created on disk.
    const SkillRecord linked = record(id, "deploy",
        {exposure(global, AIContextScope::global, "s", id), exposure(global, AIContextScope::global, "s", id),
            exposure(project, AIContextScope::project, "s", id)},
        {policy(R::claude, InvocationMode::automatic)}, std::string(64, 'd'));
    const auto assessment = SkillCleanupPlanner::assess({linked}, manager);
    ASSERT_EQ(assessment.recommendations.size(), 1u);
    const auto& recommendation = assessment.recommendations.front();
    EXPECT_EQ(recommendation.id, "scope:" + id);
    EXPECT_EQ(recommendation.title, "Keep deploy project-scoped?");
    EXPECT_EQ(recommendation.action, SkillCleanupAction::scope);
    // Names the link folder itself, without the "SKILL.md" part of the exposure path, since the
    // folder is what would be removed.
    EXPECT_EQ(recommendation.globalLinks, std::vector<std::string> {(home / ".claude/skills/deploy").string()});
    EXPECT_EQ(recommendation.canonicalID, id);
}

TEST_F(SkillCleanupPlannerTests, RecommendationsComeReadyDecisionIndependentManaged)
{
    const auto project = [&](const std::string& root, char digit) {
        return local(root + "/.claude/skills/build", skillText(std::string(1, digit)), std::string(64, digit), "build",
            AIContextScope::project);
    };
    // The input starts with the cached pair, which has to come last, and ends with the identical
    // copies, which have to come first. The two decisions are the differing "lint" versions and
    // the "deploy" drift between the cached and the local fingerprint.
    std::vector<SkillRecord> records = {
        cached((home / ".claude/plugins/cache/a/skills/deploy/SKILL.md").string(), std::string(64, 'c')),
        cached((home / ".claude/plugins/cache/b/skills/deploy/SKILL.md").string(), std::string(64, 'c')),
        project("p/alpha", '1'),
        project("p/beta", '2'),
        local("x/skills/lint", skillText("x"), std::string(64, '5'), "lint"),
        local("y/skills/lint", skillText("y"), std::string(64, '6'), "lint"),
        local("r/.agents/skills/deploy", skillText(), std::string(64, 'a')),
        local("s/skills/deploy", skillText(), std::string(64, 'a')),
    };
    const auto assessment = SkillCleanupPlanner::assess(records, manager);
    std::vector<SkillCleanupCategory> categories;
    for (const auto& recommendation : assessment.recommendations)
        categories.push_back(recommendation.category);
    EXPECT_EQ(categories,
        (std::vector {SkillCleanupCategory::ready, SkillCleanupCategory::decision, SkillCleanupCategory::decision,
            SkillCleanupCategory::independent, SkillCleanupCategory::managed}));
}

// The key is the hash of the recommendation's id followed by the details of its records, so it has
// to change whenever something relevant to the decision changes.
TEST_F(SkillCleanupPlannerTests, DecisionKeyFollowsTheRecordsNotTheirOrder)
{
    SkillRecord a = record("/s/a/SKILL.md", "a", {exposure("/s/a/SKILL.md")},
        {policy(R::codex, InvocationMode::automatic)}, std::string(64, 'a'));
    SkillRecord b = record("/s/b/SKILL.md", "b", {}, {}, std::nullopt);
    // This record has no fingerprint, so its modification time stands in for it and appears as
    // "unknown-1700000000.0" in the hashed text.
    b.modified = AIContextDate(std::chrono::duration<double>(1'700'000'000.0));
    SkillCleanupRecommendation recommendation;
    recommendation.id = "Exact copy:x";
    recommendation.records = {a, b};
    const std::string key = recommendation.decisionKey();
    EXPECT_EQ(key,
        sha256Hex("Exact copy:x/s/a/SKILL.md" + std::string(64, 'a') + "/s/a/SKILL.mdCodexAuto-invocable"
            + "/s/b/SKILL.mdunknown-1700000000.0"));
    // Reversing the records must give the same key, which means they are put in a fixed order
    // before hashing.
    recommendation.records = {b, a};
    EXPECT_EQ(recommendation.decisionKey(), key);
    // After the swap, index 1 is the first record, the one that had a fingerprint. The vector
    // holds copies, so the variables a and b keep their original values for the reset below.
    recommendation.records[1].contentFingerprint = std::string(64, 'e');
    EXPECT_NE(recommendation.decisionKey(), key);
    recommendation.records = {a, b};
    // Content and paths are unchanged and just the invocation mode differs, yet that is enough for
    // a new key.
    recommendation.records[0].policies[0].mode = InvocationMode::manualOnly;
    EXPECT_NE(recommendation.decisionKey(), key);

    recommendation.records = {
        record(
            "/c", "c", {}, {policy(R::codex, InvocationMode::automatic), policy(R::claude, InvocationMode::automatic)}),
    };
    recommendation.records[0].policies[1].isExposed = true;
    // The policies were given with Codex first, so the names are sorted and not listed in policy
    // order.
    EXPECT_EQ(recommendation.agents(), "Claude, Codex");
}

// Stops the assessment while the first finding's plan is being prepared.
class StoppingManager : public SkillLibraryManager {
public:
    using SkillLibraryManager::SkillLibraryManager;
    // Not owned, and dereferenced without a check at each file read, so it must be set before this
    // manager is used and the source must outlive that use.
    std::stop_source* stop = nullptr;

protected:
    // Requests the stop from inside the planner's own work. This gives a fixed moment to stop
    // without threads or timing, and asking again on later reads has no further effect.
    void willReadFile(const std::string&) const override { stop->request_stop(); }
};

TEST_F(SkillCleanupPlannerTests, AStopKeepsWhatWasMadeAndTheCounts)
{
    std::stop_source source;
    StoppingManager stopping(home / "history", home.path());
    stopping.stop = &source;
    const std::vector<SkillRecord> records = {
        local("r/.agents/skills/deploy", skillText(), std::string(64, 'a')),
        local("s/skills/deploy", skillText(), std::string(64, 'a')),
        cached((home / ".claude/plugins/cache/a/skills/deploy/SKILL.md").string(), std::string(64, 'c')),
        cached((home / ".claude/plugins/cache/b/skills/deploy/SKILL.md").string(), std::string(64, 'c')),
    };
    // The ordinary manager gives the complete result first. Without this number, a single
    // recommendation below would not prove that anything was cut short.
    const auto full = SkillCleanupPlanner::assess(records, manager);
    ASSERT_EQ(full.recommendations.size(), 3u); // the copies, the cached copies, the drift between them
    // The stop arrives while the first plan is being prepared. That finding is completed and kept,
    // and the other two are not started.
    const auto stopped = SkillCleanupPlanner::assess(records, stopping, source.get_token());
    ASSERT_EQ(stopped.recommendations.size(), 1u);
    EXPECT_EQ(stopped.recommendations.front().category, SkillCleanupCategory::ready);
    // The count covers both cached records although their recommendation is absent, so the totals
    // must not depend on how far the assessment came.
    EXPECT_EQ(stopped.cacheCount, 2);
}

} // namespace
} // namespace ContextCore

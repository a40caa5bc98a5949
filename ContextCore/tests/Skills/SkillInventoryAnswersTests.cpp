/*
 * Checks the totals drawn from a list of skill records, using records built in memory and no
 * files. The archive rule is tested first on bare paths and then on whole records, because the
 * inventory relies on it to set archived skills apart. The inventory then puts each distinct id in
 * one group, archived, plugin, system or local, and takes its name and instruction totals from the
 * local group. The search for copies works separately, comparing fingerprints across the records
 * it is given.
 */
#include "ContextCore/Skills/SkillInventoryAnswers.h"

#include <gtest/gtest.h>

#include "ContextCore/Changes/SkillCleanupPlanner.h"
#include "ContextCore/tests/Skills/SkillRecordFixtures.h"

namespace ContextCore {
namespace {

using namespace Testing;
using Scope = AIContextScope;

TEST(SkillInventoryAnswersTests, ArchiveFoldersCountOnlyAboveTheSkillFolder)
{
    struct Case {
        const char* path;
        bool archived;
    };
    // The folder that holds SKILL.md is the skill itself and doesn't count, so
    // /a/archives/SKILL.md is a skill called archives, while /a/archives/deploy/SKILL.md lies
    // inside an archive. Folder names match by exact case, hence "Archives" is not one.
    const Case cases[] = {
        {"/a/archives/deploy/SKILL.md", true},
        {"/a/archives/SKILL.md", false},
        {"/a/Archives/deploy/SKILL.md", false},
        {"/a/fleet-archive/x/deploy/SKILL.md", true},
        {"/h/SkillHistory/backup/deploy/SKILL.md", true},
        {"/h/worktree-archive/deploy/SKILL.md", true},
        {"/h/skills/deploy/SKILL.md", false},
        {"archives/SKILL.md", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(SkillCleanupPlanner::isArchivedPath(test.path), test.archived) << test.path;

    // Without exposures the record's own path decides. With exposures, one route outside an
    // archive is enough to make the skill live, even though its id still lies in an archive.
    const std::string archivedId = "/a/archives/deploy/SKILL.md";
    EXPECT_TRUE(SkillCleanupPlanner::isArchived(record(archivedId, "deploy")));
    EXPECT_TRUE(SkillCleanupPlanner::isArchived(record(archivedId, "deploy", {exposure(archivedId)})));
    EXPECT_FALSE(SkillCleanupPlanner::isArchived(
        record(archivedId, "deploy", {exposure(archivedId), exposure("/h/deploy/SKILL.md")})));
}

TEST(SkillInventoryAnswersTests, CountsEachIdOnceByArchiveAndOwner)
{
    const auto exposed = [](AgentRuntime runtime) { return policy(runtime, InvocationMode::automatic); };
    // Each record targets one rule. "half" has an archived id but a live route, so it is local;
    // "archived plugin" lies in a plugin cache and an archive, and the archive wins.
    const std::vector<SkillRecord> records {
        record("/h/skills/deploy/SKILL.md", "Deploy", {exposure("/h/skills/deploy/SKILL.md")},
            {exposed(AgentRuntime::codex)}, "f1"),
        // A second record with the same id counts nowhere.
        record("/h/skills/deploy/SKILL.md", "Other", {}, {}, "f9"),
        record("/p/skills/deploy/SKILL.md", "deploy", {exposure("/p/skills/deploy/SKILL.md", Scope::project)},
            {policy(AgentRuntime::codex, InvocationMode::automatic, false), exposed(AgentRuntime::claude)}, "f1"),
        record("/p/skills/copy/SKILL.md", "copy",
            {exposure("/p/skills/copy/SKILL.md", Scope::project), exposure("/h/link/SKILL.md")}, {}, "f1"),
        record("/p/skills/draft/SKILL.md", "draft", {}, {}, std::nullopt),
        record("/h/.claude/plugins/cache/p/s/SKILL.md", "plugin", {}, {}, "f2"),
        record("/h/.codex/skills/.system/s/SKILL.md", "system", {}, {}, "f3"),
        record("/h/archives/old/SKILL.md", "old", {exposure("/h/archives/old/SKILL.md")}, {}, "f1"),
        record("/h/.claude/plugins/cache/archives/x/SKILL.md", "archived plugin", {}, {}, "f4"),
        record("/h/archives/half/SKILL.md", "half", {exposure("/h/skills/half/SKILL.md")}, {}, "f5"),
    };

    const SkillInventoryAnswers answers(records);

    // The two are "old" and "archived plugin"; the latter is therefore missing from the plugin
    // count of 1.
    EXPECT_EQ(answers.archivedCount, 2);
    EXPECT_EQ(answers.pluginCount, 1);
    EXPECT_EQ(answers.systemCount, 1);
    // Deploy, deploy, copy, draft and half remain. The front one being "Deploy" shows that the
    // first record of a repeated id is kept, not "Other".
    ASSERT_EQ(answers.local.size(), 5u);
    EXPECT_EQ(answers.local.front().name, "Deploy");
    EXPECT_EQ(answers.uniqueNames, 4); // Deploy and deploy are one name
    // Two fingerprints occur among the local records, f1 and f5. "draft" has none, so it is
    // reported as unverified instead of being taken for a unique text.
    EXPECT_EQ(answers.uniqueInstructions, 2);
    EXPECT_EQ(answers.unverifiedInstructions, 1);
    // Three local records share f1, so two of them are extra. "old" has f1 as well, but being
    // archived it adds nothing.
    EXPECT_EQ(answers.extraInstructionCopies, 2);
    EXPECT_EQ(answers.globalCount, 3); // deploy, copy (one global route), half
    // Only /p/skills/deploy counts here: "copy" also has a project route, but its global one moves
    // it to the global count.
    EXPECT_EQ(answers.projectOnlyCount, 1);
    // Access goes by exposed policies, not by routes: copy and half have exposures but no policy,
    // and draft has neither.
    EXPECT_EQ(answers.noAccessCount, 3);
    // The project copy of deploy has a Codex policy that is not exposed, so only the first record
    // counts for Codex.
    EXPECT_EQ(answers.count(AgentRuntime::codex), 1);
    EXPECT_EQ(answers.count(AgentRuntime::claude), 1);
    EXPECT_EQ(answers.count(AgentRuntime::grok), 0);

    // With no records at all, asking for a runtime still answers 0.
    const SkillInventoryAnswers empty({});
    for (const auto runtime : allAgentRuntimes)
        EXPECT_EQ(empty.count(runtime), 0);
}

TEST(SkillInventoryAnswersTests, CopiesAreFoundByFingerprintAroundTheGivenIds)
{
    // "e" appears twice with the same id and fingerprint, which is one skill listed twice and not
    // a pair of copies.
    const std::vector<SkillRecord> records {
        record("a", "a", {}, {}, "same"),
        record("b", "b", {}, {}, "same"),
        record("c", "c", {}, {}, "alone"),
        record("d", "d", {}, {}, std::nullopt),
        record("e", "e", {}, {}, "twin"),
        record("e", "e", {}, {}, "twin"),
    };
    using Ids = std::set<std::string>;
    // The result includes the id that was asked about as well as its copies, so "a" gives both a
    // and b.
    EXPECT_EQ(SkillInventoryAnswers::matchingCopyIDs({"a"}, records), (Ids {"a", "b"}));
    // An id without a copy drops out of the answer: b brings in a, while c adds nothing.
    EXPECT_EQ(SkillInventoryAnswers::matchingCopyIDs({"b", "c"}, records), (Ids {"a", "b"}));
    EXPECT_EQ(SkillInventoryAnswers::matchingCopyIDs({"c"}, records), Ids {});
    // An unknown id, an id without a fingerprint and a repeated id each give an empty set. In
    // particular, a missing fingerprint never matches another record.
    EXPECT_EQ(SkillInventoryAnswers::matchingCopyIDs({"x"}, records), Ids {});
    EXPECT_EQ(SkillInventoryAnswers::matchingCopyIDs({"d"}, records), Ids {});
    EXPECT_EQ(SkillInventoryAnswers::matchingCopyIDs({"e"}, records), Ids {});
}

} // namespace
} // namespace ContextCore

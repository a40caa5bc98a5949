/*
 * Builds small skill trees in a fake home, runs discovery on one folder and checks how resolve
 * turns the resulting report into a folder context. The report has to exist first, since resolve
 * takes it together with the folder and the home path. The context holds one entry per agent
 * runtime with that agent's own records and sources, and a merged list of records in which each
 * skill carries a policy for all five runtimes. The second test hands resolve a default-built
 * report, which shows what stays in place when nothing was found.
 */
#include "ContextCore/Skills/SkillFolderContext.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ContextCore/Discovery/AIContextDiscovery.h"
#include "ContextCore/Support/LocalizedOrder.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

namespace ContextCore {
namespace {

using Testing::FakeHome;

// The folder is relative to the fake home, and the skill's name comes from the front matter, so
// folder and name can be set apart.
void writeSkill(const FakeHome& home, const std::string& folder, const std::string& name)
{
    home.write(folder + "/SKILL.md", "---\nname: " + name + "\ndescription: " + name + " things\n---\nBody.\n");
}

// Returns a reference into context.records, so the context must outlive it. The match is exact and
// case-sensitive, which keeps "deploy" and "Deploy" apart.
const SkillRecord& named(const SkillFolderContext& context, const std::string& name)
{
    const auto found = std::ranges::find(context.records, name, &SkillRecord::name);
    EXPECT_NE(found, context.records.end()) << name;
    return *found;
}

// Keeps the order of the records, because the callers check sorting as well as content.
std::vector<std::string> names(const std::vector<SkillRecord>& records)
{
    std::vector<std::string> result;
    for (const auto& record : records)
        result.push_back(record.name);
    return result;
}

TEST(SkillFolderContextTests, EachRuntimeContributesItsOwnPolicyAndTheOthersAFixedOne)
{
    FakeHome home;
    writeSkill(home, ".codex/skills/codex-only", "codex-only");
    writeSkill(home, ".claude/skills/shared", "shared");
    home.mkdir(".cursor/skills");
    // Cursor reaches the Claude skill through a link. Both paths lead to one physical file, so
    // this adds a second route and no seventh record.
    home.symlink(".cursor/skills/shared", home / ".claude/skills/shared");
    writeSkill(home, ".claude/skills/deploy", "deploy");
    // skill10 and skill2 tell number-aware sorting from plain text sorting: by characters
    // "skill10" comes first because '1' is less than '2', by value 2 comes before 10.
    writeSkill(home, ".claude/skills/skill10", "skill10");
    writeSkill(home, ".claude/skills/skill2", "skill2");
    // Differs from the home skill "deploy" only in case. It stays a record of its own, but
    // Claude's count of names treats the two as one.
    writeSkill(home, "work/project/.claude/skills/Deploy", "Deploy");
    // Gives Codex a source that is not a skill, so its list of sources ends up longer than its
    // single skill record.
    home.write("work/project/AGENTS.md", "# Project\n");
    home.symlink("project-link", home / "work/project");

    // The order of the merged records depends on this locale, which is held outside the context.
    // It must be set before resolve runs and is set again once the result is in hand.
    LocalizedOrder::setLocale("en_US");
    const auto report = AIContextDiscovery::discoverFolder(home / "project-link", home.path());
    ASSERT_TRUE(report.has_value());
    const auto context = SkillFolderContext::resolve(*report, home / "project-link", home.path());
    LocalizedOrder::setLocale("");

    // The folder was given as project-link, but the context reports the link's target.
    EXPECT_EQ(context.path, (home / "work/project").string());
    EXPECT_EQ(context.coverage, report->coverage);
    ASSERT_EQ(context.agents.size(), 5u);
    for (std::size_t index = 0; index < 5; ++index)
        EXPECT_EQ(context.agents[index].runtime, allAgentRuntimes[index]);

    // Names as people sort them: digits by value; Deploy and deploy keep no defined order.
    auto sorted = names(context.records);
    // Six skill files were written, and the linked "shared" is counted once. Slot 0 is codex-only,
    // slots 1 and 2 are deploy and Deploy in either order, and slots 3 to 5 are shared, skill2 and
    // skill10.
    ASSERT_EQ(sorted.size(), 6u) << testing::PrintToString(sorted);
    EXPECT_EQ(sorted[0], "codex-only") << testing::PrintToString(sorted);
    EXPECT_EQ((std::vector<std::string>(sorted.begin() + 3, sorted.end())),
        (std::vector<std::string> {"shared", "skill2", "skill10"}));

    // Each merged record has a full row of five policies in the order of allAgentRuntimes, so an
    // index can stand for a runtime: 0 is Codex, 1 Claude, 2 Cursor. The conflict count stays 1
    // for deploy and Deploy too, so names that differ in case don't raise it.
    for (const auto& record : context.records) {
        ASSERT_EQ(record.policies.size(), 5u) << record.name;
        EXPECT_EQ(record.definitionConflictCount, 1) << record.name;
        EXPECT_FALSE(record.exposedRuntimes().empty()) << record.name;
        for (std::size_t index = 0; index < 5; ++index)
            EXPECT_EQ(record.policies[index].runtime, allAgentRuntimes[index]);
    }

    const auto& codexOnly = named(context, "codex-only");
    const auto& codexAgent = context.agents[0];
    ASSERT_EQ(codexAgent.records.size(), 1u);
    // The Codex slot must be the very policy that the Codex agent worked out for its own record,
    // copied without change into the merged one.
    EXPECT_EQ(codexOnly.policies[0], *codexAgent.records[0].policy(AgentRuntime::codex));
    // The other four slots are filled in with one fixed policy. The whole struct is compared, so a
    // change to a single field of that filler fails here.
    for (std::size_t index = 1; index < 5; ++index)
        EXPECT_EQ(codexOnly.policies[index],
            (SkillRuntimePolicy {allAgentRuntimes[index], InvocationMode::unsupported, true,
                "No applicable exposure in this folder.", "", false, std::nullopt, std::nullopt}));

    // One physical skill reached by Claude and Cursor through two paths: one record, both routes.
    const auto& shared = named(context, "shared");
    ASSERT_EQ(shared.exposures.size(), 2u);
    EXPECT_EQ(shared.exposures[0].logicalPath, (home / ".claude/skills/shared/SKILL.md").string());
    EXPECT_EQ(shared.exposures[1].logicalPath, (home / ".cursor/skills/shared/SKILL.md").string());
    EXPECT_TRUE(shared.policies[1].isExposed);
    EXPECT_TRUE(shared.policies[2].isExposed);
    EXPECT_EQ(shared.policies[0].reason, "No applicable exposure in this folder.");

    const auto& claude = context.agents[1];
    EXPECT_EQ(claude.id(), "Claude");
    // Claude sees shared, deploy, skill10 and skill2 from home plus Deploy from the project: five
    // records, split 4 global and 1 project, with 4 distinct names once case is ignored.
    EXPECT_EQ(claude.records.size(), 5u);
    EXPECT_EQ(claude.names(), 4);
    EXPECT_EQ(claude.globalCount(), 4);
    EXPECT_EQ(claude.projectCount(), 1);
    EXPECT_EQ(claude.summary().runtime, AgentRuntime::claude);
    // Copies that are merely installed are not loaded by the runtime, so they must not appear
    // among its sources.
    EXPECT_TRUE(std::ranges::none_of(claude.sources, [](const AIContextContribution& contribution) {
        return contribution.origin == AIContextOrigin::installedOnly;
    }));
    // Sources are every kind the runtime loads here, not only skills.
    EXPECT_TRUE(context.agents[0].sources.size() > context.agents[0].records.size());
}

TEST(SkillFolderContextTests, AnEmptyReportGivesFiveEmptyAgents)
{
    FakeHome home;
    home.mkdir("work/project/nested");
    home.symlink("link", home / "work/project");
    const AIContextDiscoveryReport report;

    // The path mixes a link, a "." and a step into nested and back out. Resolved, it is
    // work/project, so the stored path doesn't depend on how the folder was spelled.
    const auto context = SkillFolderContext::resolve(report, home / "link/./nested/..", home.path());

    EXPECT_EQ(context.path, (home / "work/project").string());
    // The five agents exist even when the report is empty, so callers can index them by runtime
    // without checking the size first.
    ASSERT_EQ(context.agents.size(), 5u);
    for (const auto& agent : context.agents) {
        EXPECT_TRUE(agent.records.empty());
        EXPECT_TRUE(agent.sources.empty());
        EXPECT_EQ(agent.projectCount(), 0);
    }
    EXPECT_TRUE(context.records.empty());
}

} // namespace
} // namespace ContextCore

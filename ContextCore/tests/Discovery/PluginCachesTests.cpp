/*
 * Checks how a State is filled from the installed plugin caches and from skill libraries that the
 * user adds. Each test lays out a tree through FakeHome, builds a State from a Configuration for
 * that home, and runs discoverPlugins or discoverSelectedSkillRoots once. It then reads the items,
 * counters and limit flags that the call left in the State. The tree has to be complete before the
 * call, because the assertions look only at what that one run collected.
 */
#include "ContextCore/Discovery/PluginCaches.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace ContextCore;
using namespace ContextCore::AIContextDiscovery;
using ContextCore::Testing::FakeHome;

namespace {

// Project roots and additional roots stay empty, so a test's results can only come from the plugin
// caches or from the skill roots it passes.
Configuration configurationFor(const FakeHome& home, std::vector<fs::path> skillRoots = {})
{
    return Configuration(home.path(), std::vector<fs::path> {}, {}, std::move(skillRoots));
}

} // namespace

TEST(PluginCaches, MissingCachesAreListedAndCostOneEntryEach)
{
    FakeHome home;
    State state(configurationFor(home));
    ASSERT_TRUE(discoverPlugins(state).has_value());
    // The vectors compare in order, so the Codex cache has to be listed before the Claude one.
    EXPECT_EQ(state.coverageRoots,
        (std::vector<std::string> {
            (home / ".codex/plugins/cache").string(), (home / ".claude/plugins/cache").string()}));
    // Each absent cache is charged once to the overall count and once to the plugin count, hence 2
    // in both for two roots.
    EXPECT_EQ(state.visited, 2);
    EXPECT_EQ(state.pluginEntries, 2);
    EXPECT_TRUE(state.items.empty());
}

TEST(PluginCaches, ClaudePluginSkillAndAgentDefinition)
{
    FakeHome home;
    const auto skill = home.write(".claude/plugins/cache/market/plugin/1.0.0/skills/review/SKILL.md", "x");
    const auto agent = home.write(".claude/plugins/cache/market/plugin/1.0.0/agents/reviewer.md", "x");
    // This file and the next sit below build and node_modules, which the walk does not enter, so
    // five written files leave three items.
    home.write(".claude/plugins/cache/market/build/skills/hidden/SKILL.md", "x");
    home.write(".claude/plugins/cache/market/plugin/1.0.0/node_modules/dep/SKILL.md", "x");
    home.write(".codex/plugins/cache/m/p/skills/lint/SKILL.md", "x");
    State state(configurationFor(home));
    ASSERT_TRUE(discoverPlugins(state).has_value());
    ASSERT_EQ(state.items.size(), 3u);
    const auto& item = state.items.at(skill.string());
    EXPECT_EQ(item.name, "review");
    EXPECT_EQ(item.provider, AIContextProvider::claude);
    EXPECT_EQ(item.scope, AIContextScope::global);
    EXPECT_EQ(item.applicability, AIContextOrigin::installedOnly);
    // The bytes C2 B7 are the UTF-8 middle dot. The space after them matters, as a hex escape
    // swallows any hex digits that follow it.
    EXPECT_EQ(item.source, "Claude \xC2\xB7 Installed plugins");
    EXPECT_EQ(state.items.at(agent.string()).kind, AIContextKind::agentDefinition);
    EXPECT_EQ(state.items.at((home / ".codex/plugins/cache/m/p/skills/lint/SKILL.md").string()).source,
        "Codex \xC2\xB7 Installed plugins");
    EXPECT_EQ(state.pluginItems, 3);
}

TEST(PluginCaches, ThePluginItemLimitDropsThe2001stItem)
{
    FakeHome home;
    // The loop runs from s0000 to s2000, which makes 2001 skills, one more than the default limit
    // for plugin items.
    for (int i = 0; i < 2001; ++i)
        home.write(fmt::format(".claude/plugins/cache/m/p/skills/s{:04}/SKILL.md", i), "x");
    State state(configurationFor(home));
    ASSERT_TRUE(discoverPlugins(state).has_value());
    EXPECT_EQ(state.pluginItems, 2000);
    EXPECT_EQ(state.items.size(), 2000u);
    // Plugin items have a limit of their own, so reaching it must leave the general item flag
    // unset.
    EXPECT_TRUE(state.pluginItemLimitReached);
    EXPECT_FALSE(state.itemLimitReached);
}

TEST(PluginCaches, CacheLinkedIntoABlockedFolderIsUnsafe)
{
    FakeHome home;
    home.write(".cache/plugins/m/p/skills/x/SKILL.md", "x");
    home.mkdir(".claude/plugins");
    home.symlink(".claude/plugins/cache", home / ".cache/plugins");
    State state(configurationFor(home));
    ASSERT_TRUE(discoverPlugins(state).has_value());
    EXPECT_TRUE(state.items.empty());
    EXPECT_EQ(state.skippedLinks, 1);
    // The folder names decide the verdict: cache and Caches pass, while .cache and tmp are refused
    // wherever the rest of the path leads.
    EXPECT_TRUE(pluginRootIsSafe("/home/me/.claude/plugins/cache"));
    EXPECT_TRUE(pluginRootIsSafe("/home/me/Library/Caches/plugins"));
    EXPECT_FALSE(pluginRootIsSafe("/home/me/.cache/plugins"));
    EXPECT_FALSE(pluginRootIsSafe("/home/me/tmp/cache"));
}

TEST(PluginCaches, AddedLibrariesTakeProviderScopeAndOriginFromTheirPath)
{
    FakeHome home;
    struct Row {
        std::string library; // relative to the fixture home
        AIContextProvider provider;
        AIContextScope scope;
        AIContextOrigin origin;
        std::string label;
    };
    // The innermost provider folder decides, so .codex/skills/n/.agents/skills belongs to agents.
    // Folder names must match whole: skills-old is not skills, so that library falls back to the
    // project provider and installedOnly.
    const std::vector<Row> rows = {
        {".claude/skills", AIContextProvider::claude, AIContextScope::global, AIContextOrigin::conditional, "skills"},
        {"work/app/.claude/skills", AIContextProvider::claude, AIContextScope::project, AIContextOrigin::conditional,
            "skills"},
        {".config/cognition/skills", AIContextProvider::devin, AIContextScope::global, AIContextOrigin::conditional,
            "skills"},
        {"work/team-skills", AIContextProvider::project, AIContextScope::project, AIContextOrigin::installedOnly,
            "team-skills"},
        {"work/x/.claude/skills-old", AIContextProvider::project, AIContextScope::project,
            AIContextOrigin::installedOnly, "skills-old"},
        {"work/y/.codex/skills/n/.agents/skills", AIContextProvider::agents, AIContextScope::project,
            AIContextOrigin::conditional, "skills"},
    };
    std::vector<fs::path> libraries;
    for (const auto& row : rows) {
        home.write(row.library + "/one/SKILL.md", "x");
        libraries.push_back(home / row.library);
    }
    // A library below tmp yields no items but is still reported as covered, which is why the
    // coverage count is rows.size() + 1, here 7.
    home.write("work/tmp/lib/one/SKILL.md", "x");
    libraries.push_back(home / "work/tmp/lib");
    State state(configurationFor(home, libraries));
    ASSERT_TRUE(discoverSelectedSkillRoots(state).has_value());
    EXPECT_EQ(state.coverageRoots.size(), rows.size() + 1);
    for (const auto& row : rows) {
        const auto found = state.items.find((home / row.library / "one/SKILL.md").string());
        // This has to be an ASSERT, since the lines below dereference the iterator and must not
        // run on end().
        ASSERT_NE(found, state.items.end()) << row.library;
        EXPECT_EQ(found->second.provider, row.provider) << row.library;
        EXPECT_EQ(found->second.scope, row.scope) << row.library;
        EXPECT_EQ(found->second.applicability, row.origin) << row.library;
        EXPECT_EQ(found->second.source, "Added library \xC2\xB7 " + row.label) << row.library;
    }
    EXPECT_FALSE(state.items.contains((home / "work/tmp/lib/one/SKILL.md").string()));
    // Added libraries never become ranking roots here, not even those with project scope.
    EXPECT_TRUE(state.rankingRoots.empty());
}

TEST(PluginCaches, LibraryLinkedToNothingCountsAsBroken)
{
    FakeHome home;
    home.symlink("gone-library", home / "missing");
    State state(configurationFor(home, {home / "gone-library"}));
    ASSERT_TRUE(discoverSelectedSkillRoots(state).has_value());
    // One dangling library link raises both counters, and the call still succeeds.
    EXPECT_EQ(state.skippedLinks, 1);
    EXPECT_EQ(state.brokenSkillLinks, 1);
}

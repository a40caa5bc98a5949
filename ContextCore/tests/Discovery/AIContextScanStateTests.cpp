/*
 * Exercises the state that a discovery scan carries along: reading folders, deciding which paths
 * may be entered, collecting items and counting work against limits. Reaching a limit or failing
 * to read a folder does not raise an error; the state sets a flag, raises a counter or adds a
 * note, and the scan can go on. Plugin content has counters and limits of its own, and several
 * tests check how these combine with the general ones. Tests that read folders or resolve links
 * use a FakeHome, while the others work on path strings.
 */
#include "ContextCore/Discovery/AIContextScanState.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/TestItems.h"

#include <gtest/gtest.h>

using namespace ContextCore;
using namespace ContextCore::AIContextDiscovery;

namespace {

// Items differ only in their path, which is the key under which the state stores them.
AIContextItem itemAt(const std::string& path)
{
    return Testing::makeItem(path, {.bytes = 0, .allocatedBytes = 0, .source = "", .name = "x"});
}

std::vector<std::string> names(const std::vector<std::filesystem::path>& entries)
{
    std::vector<std::string> result;
    for (const auto& entry : entries)
        result.push_back(entry.filename().string());
    return result;
}

} // namespace

TEST(AIContextScanState, ListingIsSortedByPathWithUpperCaseFirst)
{
    Testing::FakeHome home;
    home.write("dir/b.md");
    home.write("dir/A.md");
    home.write("dir/a.md");
    State state(Configuration(home.path()));
    // Names are ordered by character code, so "A" (65) comes before "a" (97). The user's locale
    // plays no part, unlike in the lists made for display.
    EXPECT_EQ(names(state.children(home / "dir")), (std::vector<std::string> {"A.md", "a.md", "b.md"}));
    EXPECT_EQ(state.unreadable, 0);
    EXPECT_TRUE(state.notes.empty());
}

TEST(AIContextScanState, UnreadableFoldersAreCountedAndNotedUpToFortyNotes)
{
    Testing::FakeHome home;
    State state(Configuration(home.path()));
    EXPECT_TRUE(state.children(home / "missing").empty());
    ASSERT_EQ(state.notes.size(), 1u);
    EXPECT_EQ(state.notes[0],
        "Could not read directory: " + (home / "missing").string() + ". The folder “missing” doesn’t exist.");

    // The list keeps its first note and is padded to 39, leaving room for exactly one more. The
    // missing2 folder takes place 40; missing3 is still counted, so the counter reaches 3, but it
    // adds no note.
    state.notes.resize(39, "an earlier note");
    state.children(home / "missing2");
    state.children(home / "missing3");
    EXPECT_EQ(state.unreadable, 3);
    EXPECT_EQ(state.notes.size(), 40u);
    EXPECT_NE(state.notes.back().find("missing2"), std::string::npos);
}

TEST(AIContextScanState, AllowedRootsCompareCanonicalPathsAtComponentBoundaries)
{
    Testing::FakeHome home;
    home.mkdir("x/work/app");
    home.symlink("via", home / "x");
    const auto root = home.path().string();

    Configuration configuration(home.path());
    // The allowed root is given through the symlink, while some paths below use the real folder.
    // They match only because both sides are resolved before they are compared.
    configuration.allowedRoots = std::vector<std::filesystem::path> {root + "/via/work"};
    const State state(configuration);
    EXPECT_TRUE(state.allows(root + "/x/work"));
    EXPECT_TRUE(state.allows(root + "/x/work/app"));
    // The end of this path does not exist, so resolving has to work for the existing part and keep
    // the rest.
    EXPECT_TRUE(state.allows(root + "/via/work/app/missing/file"));
    // "workshop" begins with "work" as text but is a different folder, so a plain prefix
    // comparison would wrongly accept it.
    EXPECT_FALSE(state.allows(root + "/x/workshop"));
    EXPECT_FALSE(state.allows(root + "/x"));

    // No list of roots means no restriction, whereas an empty list, set on the next line, allows
    // nothing.
    EXPECT_TRUE(State(Configuration(home.path())).allows("/anything"));
    configuration.allowedRoots = std::vector<std::filesystem::path> {};
    State refusing(configuration);
    EXPECT_FALSE(refusing.allows(root + "/x/work"));
    // A refused folder lists as empty without a count or a note.
    EXPECT_TRUE(refusing.children(home / "x").empty());
    EXPECT_EQ(refusing.unreadable, 0);
}

TEST(AIContextScanState, BlockedNames)
{
    // Fixes the size of the table, so that adding or removing a blocked name also means changing
    // this test.
    EXPECT_EQ(blocked.size(), 26u);
    // One matching component anywhere in the path is enough, and case is ignored. The match must
    // cover the whole component, so "buildings" is not caught by "build".
    EXPECT_TRUE(isBlocked("/Users/x/Projects/Build/app"));
    EXPECT_FALSE(isBlocked("/Users/x/buildings"));
    EXPECT_TRUE(isBlocked("/h/.git/hooks"));
    EXPECT_TRUE(isBlocked("/h/TMP"));

    const std::optional<std::filesystem::path> root = std::filesystem::path("/Users/x/.cache/plugins");
    // The root itself lies under .cache, a blocked name. For paths inside the root only the
    // components below it are compared; otherwise nothing in it could be scanned. A node_modules
    // folder further down is still blocked.
    EXPECT_FALSE(isBlockedForTraversal("/Users/x/.cache/plugins/p/skills", root));
    EXPECT_TRUE(isBlockedForTraversal("/Users/x/.cache/plugins/node_modules/q", root));
    EXPECT_FALSE(isBlockedForTraversal("/Users/x/.cache/plugins", root));
    EXPECT_TRUE(isBlockedForTraversal("/Users/x/.cache/plugins/p/skills", std::nullopt));
    // Outside the root the whole path counts.
    EXPECT_TRUE(isBlockedForTraversal("/Users/x/.cache/other/p", root));
    EXPECT_FALSE(isBlockedForTraversal("/Users/x/elsewhere/p", root));
}

TEST(AIContextScanState, AgentDefinitions)
{
    struct Case {
        const char* path;
        bool expected;
    };
    // A definition needs a folder named exactly "agents" above it, at any depth, and an .md or
    // .toml extension, both in any case. A file called agents.md is no such folder, and ".md" is a
    // bare name without an extension.
    const Case cases[] = {
        {"/h/.claude/agents/reviewer.md", true},
        {"/p/Agents/sub/tool.TOML", true},
        {"/h/project/agents.md", false},
        {"/h/agents/notes.txt", false},
        {"/h/agents/.md", false},
        {"/h/agentsx/a.md", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isAgentDefinition(c.path), c.expected) << c.path;
}

TEST(AIContextScanState, AddKeepsTheFirstItemAndHonoursTheItemLimits)
{
    Configuration configuration("/h");
    configuration.limits.maximumPluginItems = 2;
    configuration.limits.maximumItems = 3;
    State state(configuration);

    auto first = itemAt("/a");
    first.source = "first";
    auto second = itemAt("/a");
    second.source = "second";
    state.add(first, Plugin::yes);
    // The path is already taken, so the second item neither replaces the first nor uses up a
    // plugin place.
    state.add(second, Plugin::yes);
    EXPECT_EQ(state.items.at("/a").source, "first");
    EXPECT_EQ(state.pluginItems, 1);

    state.add(itemAt("/b"), Plugin::yes);
    // With /a and /b the plugin limit of 2 is used up, so /c is refused. Only plugin items are
    // affected: /d still fits as the third of 3 items, and /e then meets the general limit.
    state.add(itemAt("/c"), Plugin::yes);
    EXPECT_TRUE(state.pluginItemLimitReached);
    EXPECT_FALSE(state.items.contains("/c"));
    EXPECT_EQ(state.pluginItems, 2);

    state.add(itemAt("/d"), Plugin::no);
    state.add(itemAt("/e"), Plugin::no);
    EXPECT_TRUE(state.items.contains("/d"));
    EXPECT_FALSE(state.items.contains("/e"));
    EXPECT_TRUE(state.itemLimitReached);
    EXPECT_EQ(state.items.size(), 3u);
}

TEST(AIContextScanState, PluginItemsDroppedByTheGeneralLimitStillCount)
{
    Configuration configuration("/h");
    configuration.limits.maximumItems = 1;
    State state(configuration);
    state.add(itemAt("/a"), Plugin::no);
    state.add(itemAt("/b"), Plugin::yes);
    EXPECT_TRUE(state.itemLimitReached);
    // The general limit kept /b out of the items, but the plugin counter rose all the same. It
    // therefore counts accepted attempts and can be higher than the number of plugin items stored.
    EXPECT_EQ(state.pluginItems, 1);
    EXPECT_FALSE(state.pluginItemLimitReached);
}

TEST(AIContextScanState, VisitChargesTheRightLimit)
{
    Configuration configuration("/h");
    configuration.limits.maximumEntries = 1;
    configuration.limits.maximumPluginEntries = 2;
    State state(configuration);
    EXPECT_TRUE(state.visit(Plugin::no));
    // A refused visit is not counted: one general and two plugin visits make the total of 3
    // checked below. Plugin visits are held to their own limit, so they go on after the general
    // one is used up.
    EXPECT_FALSE(state.visit(Plugin::no));
    EXPECT_TRUE(state.entryLimitReached);
    EXPECT_TRUE(state.visit(Plugin::yes));
    EXPECT_TRUE(state.visit(Plugin::yes));
    EXPECT_EQ(state.visited, 3); // plugin visits raise it past the general limit
    EXPECT_FALSE(state.visit(Plugin::yes));
    EXPECT_TRUE(state.pluginEntryLimitReached);
    EXPECT_EQ(state.pluginEntries, 2);
}

TEST(AIContextScanState, CancellationIsReported)
{
    std::stop_source stop;
    State state(Configuration("/h"), stop.get_token());
    // A value means that the scan may go on; after a stop request the result holds none.
    EXPECT_TRUE(state.checkCancellation().has_value());
    stop.request_stop();
    EXPECT_FALSE(state.checkCancellation().has_value());
}

/*
 * Tests the two folder walks of State: skills, which looks for SKILL.md files and follows usable
 * links, and namedChildren, which collects files of one extension and leaves links alone. Most
 * skill tests go through walkSkills, which runs one walk on a new State and returns it, so that
 * items, link counters and limit flags can be read afterwards. Tests of cancellation and of
 * namedChildren build their State themselves. Both walks stay out of blocked folders and stop at a
 * depth and an entry limit, which they report through flags and not as failures.
 */
#include "ContextCore/Discovery/AIContextScanState.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace ContextCore;
using namespace ContextCore::AIContextDiscovery;

namespace {

// Skill walk over `folder` with the labels of a personal skills folder.
State walkSkills(const Testing::FakeHome& home, const std::filesystem::path& folder,
    const std::optional<std::filesystem::path>& pluginRoot = std::nullopt, Limits limits = {})
{
    // Limits live in the Configuration and have to be set before the State is built from it.
    Configuration configuration(home.path());
    configuration.limits = limits;
    State state(configuration);
    // This is an EXPECT because the ASSERT macros return without a value and so cannot be used in
    // a function that returns a State.
    EXPECT_TRUE(state
                    .skills(folder, AIContextProvider::claude, "Claude · Personal skills", AIContextOrigin::conditional,
                        AIContextScope::global, 0, {}, pluginRoot)
                    .has_value());
    return state;
}

// Gives the recorded paths in byte order, so that tests can compare whole lists without relying on
// the order in which folders were read. Capitals sort before small letters.
std::vector<std::string> sortedPaths(const State& state)
{
    std::vector<std::string> paths;
    for (const auto& [id, item] : state.items)
        paths.push_back(item.path);
    std::ranges::sort(paths);
    return paths;
}

} // namespace

TEST(SkillFolderWalk, FindsSkillFilesInAnyLetterCaseAndNestedFolders)
{
    Testing::FakeHome home;
    home.write("skills/deploy/SKILL.md", "deploy");
    // The folders deploy and Deploy differ only in case and must stay two items, which needs a
    // file system that tells them apart.
    home.write("skills/Deploy/skill.MD", "review");
    home.write("skills/team/SKILL.md", "team");
    // A skill folder may hold further skills: finding team/SKILL.md does not end the walk at team.
    home.write("skills/team/ship/SKILL.md", "ship");
    home.write("skills/notes.md");

    const auto state = walkSkills(home, home / "skills");
    const auto root = home.path().string();
    EXPECT_EQ(sortedPaths(state),
        (std::vector<std::string> {root + "/skills/Deploy/skill.MD", root + "/skills/deploy/SKILL.md",
            root + "/skills/team/SKILL.md", root + "/skills/team/ship/SKILL.md"}));
    const auto& review = state.items.at(root + "/skills/Deploy/skill.MD");
    // The name comes from the folder, in its own spelling, and not from the file or its content.
    EXPECT_EQ(review.name, "Deploy");
    EXPECT_EQ(review.resolvedPath, root + "/skills/Deploy/skill.MD");
    EXPECT_EQ(review.kind, AIContextKind::skill);
    EXPECT_EQ(review.provider, AIContextProvider::claude);
    EXPECT_EQ(review.source, "Claude · Personal skills");
    EXPECT_EQ(review.applicability, AIContextOrigin::conditional);
    // The content "review" is 6 bytes long.
    EXPECT_EQ(review.logicalBytes, 6);
    // The space taken on disk depends on the file system, so the test only requires a whole number
    // of 512-byte blocks.
    EXPECT_EQ(review.allocatedBytes % 512, 0);
    EXPECT_EQ(state.items.at(root + "/skills/team/ship/SKILL.md").name, "ship");
    EXPECT_EQ(state.skippedLinks, 0);
}

TEST(SkillFolderWalk, LinkedSkillFolderIsRecordedUnderThePathAsReached)
{
    Testing::FakeHome home;
    home.write("src/skills/foo/SKILL.md", "linked skill");
    home.symlink("skills/foo", home / "src/skills/foo");
    const auto state = walkSkills(home, home / "skills");
    // The item is keyed by the path through the link, while resolvedPath leads to the real file.
    const auto path = (home / "skills/foo/SKILL.md").string();
    ASSERT_TRUE(state.items.contains(path));
    EXPECT_EQ(state.items.at(path).resolvedPath, (home / "src/skills/foo/SKILL.md").string());
    EXPECT_EQ(state.items.at(path).name, "foo");
}

TEST(SkillFolderWalk, LinksThatLeadNowhereUsable)
{
    // Each case builds its own tree and names the expected skipped links, broken links and items,
    // in that order.
    struct Case {
        const char* name;
        std::function<void(const Testing::FakeHome&)> build;
        std::int64_t skipped;
        std::int64_t broken;
        std::size_t items;
    };
    const Case cases[] = {
        {"link to a missing folder", [](const auto& home) { home.symlink("skills/foo", home / "nowhere"); }, 1, 1, 0},
        // Every link the walk will not follow is broken for the user, whatever stops it.
        {"loop back to its own folder",
            [](const auto& home) {
                // The real skill is found once. The link inside it leads back to a folder the walk
                // is already in, so it is counted and not followed.
                home.write("skills/foo/SKILL.md");
                home.symlink("skills/foo/loop", home / "skills/foo");
            },
            1, 1, 1},
        {"link to a README",
            [](const auto& home) {
                // The link is named readme and leads to a file, so it is neither a folder to enter
                // nor a skill file.
                home.write("docs/README.md");
                home.symlink("skills/readme", home / "docs/README.md");
            },
            1, 1, 0},
        {"SKILL.md linked to a folder",
            [](const auto& home) {
                // Here the name is right but the target is a folder, so no skill is recorded. The
                // link has to be counted, or the user would see no sign of it.
                home.mkdir("skills/foo");
                home.mkdir("elsewhere/folder");
                home.symlink("skills/foo/SKILL.md", home / "elsewhere/folder");
            },
            1, 1, 0},
        {"SKILL.md linked to a missing file",
            [](const auto& home) {
                home.mkdir("skills/foo");
                home.symlink("skills/foo/SKILL.md", home / "gone.md");
            },
            1, 1, 0},
        // An entry whose target lies in a blocked folder is passed over before it is walked.
        {"link into a blocked folder",
            [](const auto& home) {
                home.write("node_modules/pkg/SKILL.md");
                home.symlink("skills/pkg", home / "node_modules/pkg");
            },
            0, 0, 0},
        // The walk's own start folder is judged when it is entered: refused, so broken.
        {"start folder linked into a blocked folder",
            [](const auto& home) {
                home.write("node_modules/pkg/SKILL.md");
                home.symlink("skills", home / "node_modules/pkg");
            },
            1, 1, 0},
        {"start folder linked to a file",
            [](const auto& home) {
                // A start folder must resolve to a folder. A link to a file counts as broken,
                // whereas a start path that does not exist at all counts as nothing.
                home.write("notes.md");
                home.symlink("skills", home / "notes.md");
            },
            1, 1, 0},
        {"plain missing folder counts nothing", [](const auto& home) { home.mkdir("other"); }, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // A new home for each case keeps one case's files and links out of the next.
        Testing::FakeHome home;
        c.build(home);
        const auto state = walkSkills(home, home / "skills");
        EXPECT_EQ(state.skippedLinks, c.skipped) << c.name;
        EXPECT_EQ(state.brokenSkillLinks, c.broken) << c.name;
        EXPECT_EQ(state.items.size(), c.items) << c.name;
    }
}

TEST(SkillFolderWalk, LinkedSkillFileIsRecordedWithTheTargetsSize)
{
    Testing::FakeHome home;
    // The target's own name would not qualify as a skill file. The link's name, SKILL.md, is the
    // one that counts.
    home.write("real/SKILL-source.md", "0123456789");
    home.mkdir("skills/foo");
    home.symlink("skills/foo/SKILL.md", home / "real/SKILL-source.md");
    const auto state = walkSkills(home, home / "skills");
    const auto path = (home / "skills/foo/SKILL.md").string();
    ASSERT_TRUE(state.items.contains(path));
    // The size is that of the ten digits in the target, not the length of the link itself.
    EXPECT_EQ(state.items.at(path).logicalBytes, 10);
    EXPECT_EQ(state.items.at(path).resolvedPath, (home / "real/SKILL-source.md").string());
}

TEST(SkillFolderWalk, DepthLimit)
{
    Testing::FakeHome home;
    std::string twelve = "skills";
    // Builds skills/d1/d2 and so on to d12, so the file lies in the twelfth folder below the
    // start, the last one that is still read.
    for (int level = 1; level <= 12; ++level)
        twelve += "/d" + std::to_string(level);
    home.write(twelve + "/SKILL.md");
    auto state = walkSkills(home, home / "skills");
    EXPECT_EQ(state.items.size(), 1u);
    // A walk that ends exactly at the limit has missed nothing, so the flag stays unset.
    EXPECT_FALSE(state.skillDepthReached);

    // The folder d13 is one level too deep: its skill is missing from the items and the flag
    // reports the cut.
    home.write(twelve + "/d13/SKILL.md");
    state = walkSkills(home, home / "skills");
    EXPECT_EQ(state.items.size(), 1u);
    EXPECT_TRUE(state.skillDepthReached);
}

TEST(SkillFolderWalk, BlockedFoldersAndPluginRoots)
{
    Testing::FakeHome home;
    home.write("skills/node_modules/pkg/SKILL.md");
    home.write("skills/.git/x/SKILL.md");
    EXPECT_TRUE(walkSkills(home, home / "skills").items.empty());

    home.write(".cache/plugins/p/skills/a/SKILL.md");
    home.write(".cache/plugins/p/node_modules/q/SKILL.md");
    home.write(".cache/plugins/p/agents/reviewer.md");
    home.write("skills/agents/reviewer.md");
    const auto pluginRoot = home / ".cache/plugins";
    // Passing the cache as its own plugin root lifts the block on .cache above it. Blocked names
    // below the root still apply, so node_modules/q stays out.
    const auto plugin = walkSkills(home, pluginRoot, pluginRoot);
    const auto root = home.path().string();
    EXPECT_EQ(sortedPaths(plugin),
        (std::vector<std::string> {
            root + "/.cache/plugins/p/agents/reviewer.md", root + "/.cache/plugins/p/skills/a/SKILL.md"}));
    const auto& agent = plugin.items.at(root + "/.cache/plugins/p/agents/reviewer.md");
    EXPECT_EQ(agent.kind, AIContextKind::agentDefinition);
    // An agent definition is named after its file, extension included, while a skill is named
    // after its folder.
    EXPECT_EQ(agent.name, "reviewer.md");
    EXPECT_EQ(plugin.pluginItems, 2);
    EXPECT_GT(plugin.pluginEntries, 0);
    // Inside a plugin root each entry is charged to both counters, so they agree when the whole
    // walk is a plugin walk.
    EXPECT_EQ(plugin.pluginEntries, plugin.visited);

    // Without a plugin root the same cache is blocked by .cache, and user skill folders hold no agents.
    EXPECT_TRUE(walkSkills(home, pluginRoot).items.empty());
    EXPECT_TRUE(walkSkills(home, home / "skills").items.empty());
}

TEST(SkillFolderWalk, EntryLimitsStopTheWalk)
{
    Testing::FakeHome home;
    for (const char* name : {"a", "b", "c", "d"})
        home.write(std::string("skills/") + name + "/SKILL.md");
    Limits limits;
    limits.maximumEntries = 4; // the root, its first two entries, the first folder entered
    const auto state = walkSkills(home, home / "skills", std::nullopt, limits);
    EXPECT_TRUE(state.entryLimitReached);
    // Which of the four skills were reached depends on the order of the listing, so only the
    // number is bounded.
    EXPECT_LT(state.items.size(), 4u);
    // The count stops at the limit itself and does not run past it.
    EXPECT_EQ(state.visited, 4);

    Limits pluginLimits;
    // Only the plugin limit is lowered. The folder is passed as plugin root too, so its entries
    // count against that limit, and the general flag has to stay unset.
    pluginLimits.maximumPluginEntries = 3;
    const auto plugin = walkSkills(home, home / "skills", home / "skills", pluginLimits);
    EXPECT_TRUE(plugin.pluginEntryLimitReached);
    EXPECT_FALSE(plugin.entryLimitReached);
}

TEST(SkillFolderWalk, CancellationStopsTheWalk)
{
    Testing::FakeHome home;
    home.write("skills/a/SKILL.md");
    std::stop_source stop;
    State state(Configuration(home.path()), stop.get_token());
    // The State already holds the token at this point. Token and source share one stop state, so
    // the later request still reaches the walk.
    stop.request_stop();
    // Cancellation is reported as a missing value, unlike the limits, which return normally and
    // set a flag.
    EXPECT_FALSE(state
                     .skills(home / "skills", AIContextProvider::codex, "s", AIContextOrigin::conditional,
                         AIContextScope::global)
                     .has_value());
    EXPECT_TRUE(state.items.empty());
}

TEST(NamedFileWalk, CollectsOneExtensionAndSkipsLinks)
{
    Testing::FakeHome home;
    home.write("rules/a.md", "a");
    // The extension is given as "md" and matches in any letter case, so b.MD belongs to the result
    // while c.txt does not.
    home.write("rules/b.MD", "bb");
    home.write("rules/c.txt");
    home.write("rules/sub/d.md");
    home.write("elsewhere/e.md");
    home.symlink("rules/linked.md", home / "elsewhere/e.md");
    home.symlink("rules/linkdir", home / "elsewhere");

    // Each call walks with a State of its own, so the flat and the recursive results cannot mix.
    const auto walk = [&](bool recursive) {
        State state(Configuration(home.path()));
        EXPECT_TRUE(state
                        .namedChildren(home / "rules", "md", AIContextProvider::claude, AIContextKind::rule,
                            "Claude · Global rules", AIContextOrigin::conditional, AIContextScope::global, recursive)
                        .has_value());
        return state;
    };
    const auto root = home.path().string();
    const auto flat = walk(false);
    EXPECT_EQ(sortedPaths(flat), (std::vector<std::string> {root + "/rules/a.md", root + "/rules/b.MD"}));
    // This walk passes over links without counting them, where the skill walk would add to
    // skippedLinks.
    EXPECT_EQ(flat.skippedLinks, 0);
    const auto& b = flat.items.at(root + "/rules/b.MD");
    EXPECT_EQ(b.kind, AIContextKind::rule);
    EXPECT_EQ(b.name, "b.MD");
    // Since links are never followed here, there is no separate target to report, and the field
    // stays empty.
    EXPECT_EQ(b.resolvedPath, std::nullopt);
    EXPECT_EQ(b.logicalBytes, 2);

    // Recursion adds sub/d.md only. The linked folder is still not entered, or e.md would show up
    // below linkdir.
    EXPECT_EQ(sortedPaths(walk(true)),
        (std::vector<std::string> {root + "/rules/a.md", root + "/rules/b.MD", root + "/rules/sub/d.md"}));
}

TEST(NamedFileWalk, DepthAndEntryLimits)
{
    Testing::FakeHome home;
    std::string deep = "agents";
    // Thirteen levels put x.md one folder below the deepest one read, so the flag is set and
    // nothing is found.
    for (int level = 1; level <= 13; ++level)
        deep += "/d" + std::to_string(level);
    home.write(deep + "/x.md");
    State state(Configuration(home.path()));
    ASSERT_TRUE(state
                    .namedChildren(home / "agents", "md", AIContextProvider::grok, AIContextKind::agentDefinition, "s",
                        AIContextOrigin::conditional, AIContextScope::global, true)
                    .has_value());
    EXPECT_TRUE(state.items.empty());
    EXPECT_TRUE(state.skillDepthReached);

    home.write("flat/a.md");
    home.write("flat/b.md");
    Configuration limited(home.path());
    limited.limits.maximumEntries = 3; // a.md costs two, b.md's listing entry the third
    State bounded(limited);
    ASSERT_TRUE(bounded
                    .namedChildren(home / "flat", "md", AIContextProvider::grok, AIContextKind::rule, "s",
                        AIContextOrigin::conditional, AIContextScope::global, false)
                    .has_value());
    // The second file would need a fourth entry to be recorded, so one item is left when the limit
    // of 3 is spent.
    EXPECT_EQ(bounded.items.size(), 1u);
    EXPECT_TRUE(bounded.entryLimitReached);
    EXPECT_EQ(bounded.visited, 3);
}

TEST(SkillFolderWalk, NothingBelowABlockedFolderName)
{
    Testing::FakeHome home;
    // The blocked name lies above both start folders. A walk has to judge the whole path it starts
    // from, not just the names it meets on the way down.
    home.write("build/project/skills/a/SKILL.md");
    home.write("build/project/rules/a.md");
    EXPECT_TRUE(walkSkills(home, home / "build/project/skills").items.empty());
    State state(Configuration(home.path()));
    ASSERT_TRUE(state
                    .namedChildren(home / "build/project/rules", "md", AIContextProvider::claude, AIContextKind::rule,
                        "s", AIContextOrigin::conditional, AIContextScope::global, true)
                    .has_value());
    EXPECT_TRUE(state.items.empty());
}

TEST(SkillFolderWalk, LinksToTheStartOrAboveItAreLoops)
{
    // The target is a function because the home's path is known only once the case has created it.
    struct Case {
        const char* name;
        std::function<std::filesystem::path(const Testing::FakeHome&)> target;
    };
    // The last target resolves step by step: mine/.. is skills, and one more .. is agent. It
    // therefore leads above the start, and only resolving the path reveals that.
    const Case cases[] = {
        {"the whole disk", [](const auto&) { return std::filesystem::path("/"); }},
        {"the home", [](const auto& home) { return home.path(); }},
        {"the folder holding the start", [](const auto& home) { return home / "agent"; }},
        {"the start itself", [](const auto& home) { return home / "agent/skills"; }},
        {"the start through a dotted path", [](const auto& home) { return home / "agent/skills/mine/../.."; }},
    };
    for (const auto& c : cases) {
        Testing::FakeHome home;
        home.write("agent/skills/mine/SKILL.md", "mine");
        // This skill and the review skill below lie outside the start folder. They would appear in
        // the items if the walk followed a link upwards.
        home.write("agent/other/SKILL.md", "other");
        home.write("Projects/app/.claude/skills/review/SKILL.md", "review");
        home.symlink("agent/skills/mine/everything", c.target(home));
        const auto state = walkSkills(home, home / "agent/skills");
        // An exact list shows both that the skill beside the link is kept and that nothing was
        // reached through the link.
        EXPECT_EQ(sortedPaths(state), (std::vector<std::string> {(home / "agent/skills/mine/SKILL.md").string()}))
            << c.name;
        EXPECT_EQ(state.skippedLinks, 1) << c.name;
        EXPECT_EQ(state.brokenSkillLinks, 1) << c.name;
    }
}

TEST(SkillFolderWalk, StartFolderLinkedAboveItselfIsALoop)
{
    // A plugin cache linked to the home would republish every skill there as an installed plugin.
    Testing::FakeHome home;
    home.write("agent/skills/mine/SKILL.md", "mine");
    home.symlink(".codex/plugins/cache", home.path());
    const auto cache = home / ".codex/plugins/cache";
    // The walk starts at the link, while the plugin root is given as the path that canonicalPath
    // returns for it. The link leads to the home, which contains the link itself, so the start is
    // refused.
    const auto state = walkSkills(home, cache, std::filesystem::path(canonicalPath(cache.native())));
    EXPECT_TRUE(state.items.empty());
    EXPECT_EQ(state.brokenSkillLinks, 1);

    // A start folder linked sideways is walked as before.
    Testing::FakeHome sideways;
    sideways.write("dotfiles/skills/mine/SKILL.md", "mine");
    // The target dotfiles/skills does not contain agent/skills, so there is no loop, and the skill
    // is recorded under the link's path.
    sideways.symlink("agent/skills", sideways / "dotfiles/skills");
    const auto linked = walkSkills(sideways, sideways / "agent/skills");
    EXPECT_EQ(sortedPaths(linked), (std::vector<std::string> {(sideways / "agent/skills/mine/SKILL.md").string()}));
    EXPECT_EQ(linked.brokenSkillLinks, 0);
}

/*
 * Exercises the discovery of instruction files, rules, skills and agent definitions in project
 * folders. discoverProjects walks the configured roots and, for added roots, also reads the
 * folders above them, while projectMarkers, discoverAncestorMarkers and projectWalk are called
 * directly where a test needs just one step. Results gather in a State, so a test that compares
 * two runs builds a new one for each. Reaching a limit or an unreadable folder still returns a
 * value and leaves a flag or note, whereas cancellation returns none. One test lowers the
 * descriptor limit of the whole process and has to restore it before it asserts on the outcome.
 */
#include "ContextCore/Discovery/FolderRanking.h"
#include "ContextCore/Discovery/ProjectFolderWalk.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ContextCore;
using namespace ContextCore::AIContextDiscovery;
using ContextCore::Testing::FakeHome;

namespace {

// The first list holds roots that are only walked downwards. Folders in the second are walked too,
// and their ancestors are read for markers as well.
Configuration configurationFor(
    const FakeHome& home, std::vector<fs::path> projectRoots, std::vector<fs::path> additionalRoots = {})
{
    return Configuration(home.path(), std::move(projectRoots), std::move(additionalRoots));
}

// Items are keyed by the path as it was reached, so a file found through a link has to be looked
// up under the link's path and not its target's.
bool hasItem(const State& state, const fs::path& path)
{
    return state.items.contains(path.string());
}

} // namespace

TEST(ProjectFolderWalk, DepthLimitFindsLevelFourOnly)
{
    FakeHome home;
    // The root counts as level 0, so a, b, c and d are levels 1 to 4, and d is the deepest folder
    // whose markers are read.
    home.write("root/a/b/c/d/AGENTS.md", "x");
    home.write("root/a/b/c/d/notes.txt", "x");
    {
        State state(configurationFor(home, {home / "root"}));
        ASSERT_TRUE(discoverProjects(state).has_value());
        EXPECT_TRUE(hasItem(state, home / "root/a/b/c/d/AGENTS.md"));
        // Arriving at level 4 does not raise the flag by itself. It takes a folder below d that
        // the walk has to leave out, which is what e adds further down.
        EXPECT_FALSE(state.projectDepthReached) << "d holds only files";
    }
    home.write("root/a/b/c/d/e/AGENTS.md", "x");
    // A new State is needed because the one above already holds items from the shallower tree.
    State state(configurationFor(home, {home / "root"}));
    ASSERT_TRUE(discoverProjects(state).has_value());
    EXPECT_TRUE(hasItem(state, home / "root/a/b/c/d/AGENTS.md"));
    EXPECT_FALSE(hasItem(state, home / "root/a/b/c/d/e/AGENTS.md"));
    EXPECT_TRUE(state.projectDepthReached);
    const auto& item = state.items.at((home / "root/a/b/c/d/AGENTS.md").string());
    // The label names the folder that holds the file, d, and not the configured root.
    EXPECT_EQ(item.source, "Project \xC2\xB7 d");
    EXPECT_EQ(item.scope, AIContextScope::project);
    EXPECT_EQ(item.applicability, AIContextOrigin::inherited);
    EXPECT_EQ(item.provider, AIContextProvider::codex);
}

TEST(ProjectFolderWalk, SkipsBuildOutputDependenciesAgentFoldersAndBundles)
{
    FakeHome home;
    // The mixed case in Build, NODE_MODULES and .Next shows that blocked names match in any letter
    // case. MyTool.app stands for bundles, and .claude for agent folders, which are read as
    // markers of their parent and not walked as projects.
    for (const char* folder : {"Build", "NODE_MODULES", ".Next", "dist", "MyTool.app", ".claude", "coverage"})
        home.write(std::string("root/") + folder + "/AGENTS.md", "x");
    // A leading dot alone does not exclude a folder, so .github is walked.
    home.write("root/.github/AGENTS.md", "x");
    home.write("root/plain/CLAUDE.md", "x");
    State state(configurationFor(home, {home / "root"}));
    ASSERT_TRUE(discoverProjects(state).has_value());
    std::vector<std::string> found;
    for (const auto& [id, item] : state.items)
        found.push_back(id);
    // Sorting frees the check from the container's order. The dot in .github sorts before the p of
    // plain.
    std::ranges::sort(found);
    EXPECT_EQ(found,
        (std::vector<std::string> {
            (home / "root/.github/AGENTS.md").string(), (home / "root/plain/CLAUDE.md").string()}));
    // The same rule is asked directly here, without a walk, so a failure can be traced to the name
    // check or to the walk.
    EXPECT_FALSE(shouldWalkProjectChild(home / "root/MyTool.app"));
    EXPECT_TRUE(shouldWalkProjectChild(home / "root/.github"));
}

TEST(ProjectFolderWalk, EveryMarkerWithItsLabelAndOrigin)
{
    FakeHome home;
    struct Row {
        const char* file;
        AIContextProvider provider;
        AIContextKind kind;
        const char* source;
        AIContextOrigin origin;
    };
    // One row for each marker that projectMarkers recognises here. Files directly in the folder,
    // and .claude/CLAUDE.md, are labelled with the folder's name, while those from provider
    // subfolders carry the provider and the type. CLAUDE.local.md is conditional although the
    // plain CLAUDE.md is inherited.
    const std::vector<Row> rows = {
        {"app/AGENTS.md", AIContextProvider::codex, AIContextKind::instruction, "Project \xC2\xB7 app",
            AIContextOrigin::inherited},
        {"app/AGENTS.override.md", AIContextProvider::codex, AIContextKind::instruction, "Project \xC2\xB7 app",
            AIContextOrigin::inherited},
        {"app/CLAUDE.md", AIContextProvider::claude, AIContextKind::instruction, "Project \xC2\xB7 app",
            AIContextOrigin::inherited},
        {"app/.claude/CLAUDE.md", AIContextProvider::claude, AIContextKind::instruction, "Project \xC2\xB7 app",
            AIContextOrigin::inherited},
        {"app/CLAUDE.local.md", AIContextProvider::claude, AIContextKind::instruction, "Project \xC2\xB7 app",
            AIContextOrigin::conditional},
        {"app/GEMINI.md", AIContextProvider::gemini, AIContextKind::instruction, "Project \xC2\xB7 app",
            AIContextOrigin::conditional},
        {"app/.cursorrules", AIContextProvider::cursor, AIContextKind::rule, "Project \xC2\xB7 app",
            AIContextOrigin::conditional},
        {"app/.cursor/rules/style.mdc", AIContextProvider::cursor, AIContextKind::rule, "Cursor \xC2\xB7 Project rules",
            AIContextOrigin::conditional},
        {"app/.agents/skills/a/SKILL.md", AIContextProvider::agents, AIContextKind::skill,
            "Agents \xC2\xB7 Project skills", AIContextOrigin::conditional},
        {"app/.codex/skills/b/SKILL.md", AIContextProvider::codex, AIContextKind::skill,
            "Codex \xC2\xB7 Project skills", AIContextOrigin::conditional},
        {"app/.claude/skills/c/SKILL.md", AIContextProvider::claude, AIContextKind::skill,
            "Claude \xC2\xB7 Project skills", AIContextOrigin::conditional},
        {"app/.cursor/skills/d/SKILL.md", AIContextProvider::cursor, AIContextKind::skill,
            "Cursor \xC2\xB7 Project skills", AIContextOrigin::conditional},
        {"app/.grok/skills/e/SKILL.md", AIContextProvider::grok, AIContextKind::skill, "Grok \xC2\xB7 Project skills",
            AIContextOrigin::conditional},
        {"app/.codex/agents/x/r.toml", AIContextProvider::codex, AIContextKind::agentDefinition,
            "Codex \xC2\xB7 Project agents", AIContextOrigin::conditional},
        {"app/.claude/agents/r.md", AIContextProvider::claude, AIContextKind::agentDefinition,
            "Claude \xC2\xB7 Project agents", AIContextOrigin::conditional},
        {"app/.claude/rules/deep/r.md", AIContextProvider::claude, AIContextKind::rule, "Claude \xC2\xB7 Project rules",
            AIContextOrigin::conditional},
    };
    for (const auto& row : rows)
        home.write(row.file, "content");
    // Cursor rules are read one level deep only. Claude rules and Codex agents are read
    // recursively, as the rows with deep/r.md and x/r.toml show.
    home.write("app/.cursor/rules/nested/skip.mdc", "not recursive");
    State state(configurationFor(home, {}));
    // projectMarkers reads the one folder it is given, so no project root has to be configured.
    ASSERT_TRUE(projectMarkers(state, home / "app").has_value());
    // The loop below proves that each expected item exists. This count proves that nothing else
    // does, nested/skip.mdc above all.
    EXPECT_EQ(state.items.size(), rows.size());
    for (const auto& row : rows) {
        const auto found = state.items.find((home / row.file).string());
        ASSERT_NE(found, state.items.end()) << row.file;
        EXPECT_EQ(found->second.provider, row.provider) << row.file;
        EXPECT_EQ(found->second.kind, row.kind) << row.file;
        EXPECT_EQ(found->second.source, row.source) << row.file;
        EXPECT_EQ(found->second.applicability, row.origin) << row.file;
        EXPECT_EQ(found->second.scope, AIContextScope::project) << row.file;
    }
    // Holding markers is enough to make a folder a ranking root, as app has no .git entry.
    EXPECT_TRUE(state.rankingRoots.contains((home / "app").string()));
}

TEST(ProjectFolderWalk, LinksAndGitEntries)
{
    FakeHome home;
    home.write("elsewhere/AGENTS.md", "x");
    home.symlink("root/linked", home / "elsewhere");
    // A .git file, as a Git worktree has, marks a repository just as a .git folder does. The
    // folder plain has neither, nor any marker, so it must not become a ranking root.
    home.write("root/worktree/.git", "gitdir: /x");
    home.write("root/repo/.git/HEAD", "ref");
    home.mkdir("root/plain");
    home.write("root/app/CLAUDE.md", "x");
    home.write("real-claude/CLAUDE.md", "x");
    home.write("real-claude/skills/s/SKILL.md", "x");
    home.symlink("root/app/.claude", home / "real-claude");

    State state(configurationFor(home, {home / "root"}));
    ASSERT_TRUE(discoverProjects(state).has_value());
    // The tree holds two links, but only root/linked is counted. The linked .claude folder is used
    // for its skills and is not a skipped link.
    EXPECT_EQ(state.skippedLinks, 1);
    EXPECT_FALSE(hasItem(state, home / "root/linked/AGENTS.md"));
    EXPECT_TRUE(state.rankingRoots.contains((home / "root/worktree").string()));
    EXPECT_TRUE(state.rankingRoots.contains((home / "root/repo").string()));
    EXPECT_FALSE(state.rankingRoots.contains((home / "root/plain").string()));
    // A linked .claude folder: its CLAUDE.md is not read, its skills are.
    EXPECT_TRUE(hasItem(state, home / "root/app/CLAUDE.md"));
    EXPECT_FALSE(hasItem(state, home / "root/app/.claude/CLAUDE.md"));
    EXPECT_TRUE(hasItem(state, home / "root/app/.claude/skills/s/SKILL.md"));

    // A root that is itself a link is walked; as an added root its ancestors are not read.
    home.write("AGENTS.md", "top");
    // The folder that was skipped as a child is now the starting point, and its items are stored
    // under the link's path. A second State keeps the counters of the first run out of this one.
    State linked(configurationFor(home, {}, {home / "root/linked"}));
    ASSERT_TRUE(discoverProjects(linked).has_value());
    EXPECT_TRUE(hasItem(linked, home / "root/linked/AGENTS.md"));
    EXPECT_FALSE(hasItem(linked, home / "AGENTS.md"));
    EXPECT_TRUE(linked.rankingRoots.contains((home / "root/linked").string()));
}

TEST(ProjectFolderWalk, AddedRootReadsItsAncestorsOnItsDevice)
{
    FakeHome home;
    for (const char* file : {"AGENTS.md", "a/AGENTS.md", "a/b/AGENTS.md", "a/b/c/AGENTS.md"})
        home.write(file, "x");
    State state(configurationFor(home, {}, {home / "a/b/c"}));
    ASSERT_TRUE(discoverProjects(state).has_value());
    // Only the added root is reported as covered. The ancestors are read for their markers but not
    // listed.
    EXPECT_EQ(state.coverageRoots, (std::vector<std::string> {(home / "a/b/c").string()}));
    EXPECT_TRUE(state.rankingRoots.contains((home / "a/b/c").string()));
    // The topmost label is the fixture home's own folder name, which is known only at run time, so
    // it is taken from the path.
    for (const auto& [file, folder] :
        std::vector<std::pair<std::string, std::string>> {{"AGENTS.md", home.path().filename().string()},
            {"a/AGENTS.md", "a"}, {"a/b/AGENTS.md", "b"}, {"a/b/c/AGENTS.md", "c"}}) {
        const auto found = state.items.find((home / file).string());
        ASSERT_NE(found, state.items.end()) << file;
        EXPECT_EQ(found->second.source, "Project \xC2\xB7 " + folder);
        EXPECT_EQ(found->second.applicability, AIContextOrigin::inherited);
        EXPECT_EQ(found->second.scope, AIContextScope::project);
    }
}

TEST(ProjectFolderWalk, AncestorWalkStopsAtDeviceChange)
{
    FakeHome home;
    // The fixture home lives on its own file system (/dev/shm); its mount point's parent does not.
    struct stat here {
    }, above {};
    std::string mount = home.path().string();
    ASSERT_EQ(::stat(mount.c_str(), &here), 0);
    // Climbs until the parent is on another device, which leaves mount at the topmost folder of
    // the home's file system and above describing its parent. The second condition ends the loop
    // at the root, whose parent path is itself.
    while (true) {
        const auto parent = fs::path(mount).parent_path().string();
        ASSERT_EQ(::stat(parent.c_str(), &above), 0);
        if (above.st_dev != here.st_dev || parent == mount)
            break;
        mount = parent;
    }
    // Equal devices here mean that the climb ended at the root without a change of device, so
    // there is no boundary to test.
    if (above.st_dev == here.st_dev)
        GTEST_SKIP() << "The fixture home is on the root file system.";
    home.mkdir("a/b/c");
    State state(configurationFor(home, {}));
    ASSERT_TRUE(discoverAncestorMarkers(state, home / "a/b/c").has_value());
    // Seven instruction markers are charged per folder read: c, b, a, the home, and each folder up
    // to the mount point; nothing above it.
    int folders = 3;
    // The count starts at 3 for c, b and a, and adds the home and the folders up to and including
    // mount. With the home directly below the mount point that makes 5 folders and 35 entries. The
    // loop ends because mount was reached by climbing from this same home.
    for (fs::path folder = home.path();; folder = folder.parent_path()) {
        ++folders;
        if (folder.string() == mount)
            break;
    }
    EXPECT_EQ(state.visited, folders * 7);
}

TEST(ProjectFolderWalk, SameFileFromAncestorsAndWalkIsOneItem)
{
    FakeHome home;
    home.write("proj/AGENTS.md", "x");
    // The same folder is given both as a project root and as an added root, so its file is met
    // more than once.
    State state(configurationFor(home, {home / "proj"}, {home / "proj"}));
    ASSERT_TRUE(discoverProjects(state).has_value());
    EXPECT_EQ(state.items.size(), 1u);
    // Items merge because they share a path as key, but coverage lists the root once for each time
    // it was configured.
    EXPECT_EQ(state.coverageRoots, (std::vector<std::string> {(home / "proj").string(), (home / "proj").string()}));
}

TEST(ProjectFolderWalk, EntryLimitStopsTheWalk)
{
    FakeHome home;
    home.write("root/AGENTS.md", "x");
    home.write("root/sub/AGENTS.md", "x");
    auto configuration = configurationFor(home, {home / "root"});
    // The limit is changed on the configuration before the State is built from it, since
    // configurationFor takes no limits.
    configuration.limits.maximumEntries = 3;
    State state(configuration);
    // Running out of entries is not a failure: the call returns a value, the items found so far
    // stay, and the flag tells that the result is partial.
    ASSERT_TRUE(discoverProjects(state).has_value());
    EXPECT_TRUE(state.entryLimitReached);
    EXPECT_TRUE(hasItem(state, home / "root/AGENTS.md"));
    EXPECT_FALSE(hasItem(state, home / "root/sub/AGENTS.md"));
}

TEST(ProjectFolderWalk, TheWalkNotesWhichFoldersItListedHoldAGitEntry)
{
    FakeHome home;
    home.mkdir("root/repo/.git");
    home.write("root/worktree/.git", "gitdir: elsewhere");
    // A .git link with no target does not count as a Git entry, so dangling is recorded as false.
    home.symlink("root/dangling/.git", home / "nowhere");
    home.mkdir("root/repo/src");
    // Since node_modules is never listed, neither it nor x may appear in the map, not even with
    // false.
    home.mkdir("root/node_modules/x/.git");
    State state(configurationFor(home, {home / "root"}));
    ASSERT_TRUE(discoverProjects(state).has_value());
    // Each folder answers for itself: repo/src is false although repo above it is true. The .git
    // folder gets no entry of its own, as it is not walked.
    EXPECT_EQ(state.gitEntries,
        (GitEntries {{(home / "root").string(), false}, {(home / "root/repo").string(), true},
            {(home / "root/repo/src").string(), false}, {(home / "root/worktree").string(), true},
            {(home / "root/dangling").string(), false}}));
}

TEST(ProjectFolderWalk, CancellationEndsThePhase)
{
    FakeHome home;
    home.write("root/AGENTS.md", "x");
    std::stop_source stop;
    // The stop is requested before the State exists, so the walk has to notice it before it
    // records anything.
    stop.request_stop();
    State state(configurationFor(home, {home / "root"}), stop.get_token());
    EXPECT_FALSE(discoverProjects(state).has_value());
    EXPECT_TRUE(state.items.empty());
}

// Markers can be found by looking up each path, from names already listed, or through an open
// folder handle. The three ways have to give the same items and charge the same number of entries,
// or the point where a limit cuts in would depend on the way taken.
TEST(ProjectFolderWalk, MarkersFromAListingOrAHandleChargeAndFindWhatALookWould)
{
    FakeHome home;
    home.write("full/AGENTS.md", "x");
    home.write("full/CLAUDE.local.md", "x");
    home.write("full/.claude/skills/a/SKILL.md", "x");
    home.write("full/.claude/rules/r.md", "x");
    home.write("full/.agents/skills/b/SKILL.md", "x");
    home.write("full/.cursor/rules/c.mdc", "x");
    // A dangling link and, on the next line, a plain file take the place of provider folders, so
    // the three ways are also compared where a marker folder cannot be opened as one.
    home.symlink("full/.grok", home / "missing-grok");
    home.write("full/.codex", "a file where a folder belongs");
    home.write("linked-target/CLAUDE.md", "x");
    home.write("linked-target/skills/c/SKILL.md", "x");
    home.symlink("linkedclaude/.claude", home / "linked-target");
    home.mkdir("empty");
    home.write("cache/AGENTS.md", "x");
    home.write("cache/.claude/skills/d/SKILL.md", "x");
    for (const char* folder : {"full", "linkedclaude", "empty", "cache"}) {
        for (const bool restricted : {false, true}) {
            auto configuration = configurationFor(home, {});
            // With full as the only allowed root, the other three folders lie outside it, so the
            // comparison covers refused paths as well. Four folders, each with and without this,
            // make eight rounds.
            if (restricted)
                configuration.allowedRoots = std::vector<fs::path> {home / "full"};
            State looked(configuration);
            State listed(configuration);
            State handled(configuration);
            ASSERT_TRUE(projectMarkers(looked, home / folder).has_value());
            // Only the names of direct children go in, without their paths, as a listing of the
            // folder would give them.
            ListedNames names;
            for (const auto& entry : fs::directory_iterator(home / folder))
                names.insert(entry.path().filename().string());
            ASSERT_TRUE(projectMarkers(listed, home / folder, &names).has_value());
            // O_PATH yields a descriptor that locates the folder but cannot read it, and
            // O_DIRECTORY makes the call fail on anything that is not a folder.
            const int handle = ::open((home / folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(handle, 0);
            // The first field is null because this way has no listing. The string_view makes the
            // comparison go by characters, where two char pointers would compare by address.
            const FolderLook look {nullptr, handle, std::string_view(folder) == "cache"};
            // The handle has to stay open during the call. It is closed before the result is
            // asserted, because a failing ASSERT leaves the test at once and would leak it.
            const auto viaHandle = projectMarkers(handled, (home / folder).native(), look);
            ::close(handle);
            ASSERT_TRUE(viaHandle.has_value());
            // The plain lookup is the yardstick, and the other two States are compared with it
            // field by field.
            for (const State* other : {&listed, &handled}) {
                EXPECT_EQ(other->visited, looked.visited) << folder;
                EXPECT_EQ(other->items, looked.items) << folder;
                EXPECT_EQ(other->rankingRoots, looked.rankingRoots) << folder;
                EXPECT_EQ(other->skippedLinks, looked.skippedLinks) << folder;
                EXPECT_EQ(other->brokenSkillLinks, looked.brokenSkillLinks) << folder;
                EXPECT_EQ(other->entryLimitReached, looked.entryLimitReached) << folder;
                EXPECT_EQ(other->notes, looked.notes) << folder;
            }
        }
    }
}

TEST(ProjectFolderWalk, AFoldersUnreadableNoteFollowsTheNotesOfItsMarkers)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "The sanitizer runtime needs descriptors of its own to check types and report.";
#endif
    FakeHome home;
    home.write("app/.claude/skills/a/SKILL.md", "x");
    State state(configurationFor(home, {}));

    // With no descriptor left, every listing fails while status calls still work: the markers'
    // skill folder is noted first, as it is read first, then the folder itself.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The system hands out the lowest free descriptor number, so opening and closing a file tells
    // which number the next open would get.
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    // The limit is one above the highest number allowed. If the lowest free number is 3, a limit
    // of 3 permits 0 to 2, which are all taken, so the next open fails. Only the soft limit is
    // lowered, so it can be raised again without privileges.
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const auto walked = projectWalk(state, home / "app", 0);
    // Restored before the outcome is checked, because a failing ASSERT would otherwise leave the
    // rest of the process unable to open files.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    // A folder that cannot be listed is noted and counted, but does not make the walk fail.
    ASSERT_TRUE(walked.has_value());
    EXPECT_EQ(state.unreadable, 2);
    ASSERT_EQ(state.notes.size(), 2u);
    // Only the start of the note is compared, up to the point where the reason for the failure
    // follows.
    EXPECT_TRUE(
        state.notes[0].starts_with("Could not read directory: " + (home / "app/.claude/skills").string() + ". "))
        << state.notes[0];
    EXPECT_TRUE(state.notes[1].starts_with("Could not read directory: " + (home / "app").string() + ". "))
        << state.notes[1];
}

/*
 * Runs whole discovery scans over a fake home folder and compares the reported items, roots,
 * notes, link counts and rankings. A full scan covers the global folders, plugin caches and
 * projects, while a folder scan covers the global folders, then the chosen folder and its
 * ancestors, nearest first. One test repeats a folder scan step by step on a State, so both routes
 * must find and count the same things. The remaining tests cover cancellation, refused folders,
 * link loops, very deep paths and markers that are not regular files.
 */
#include "ContextCore/Discovery/AIContextDiscovery.h"
#include "ContextCore/Discovery/AIContextProjectCatalog.h"
#include "ContextCore/Discovery/AIContextScanState.h"
#include "ContextCore/Discovery/ProjectFolderWalk.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ContextCore;
using ContextCore::Testing::FakeHome;

namespace {

// Compared word for word with the scan's notes, so a change of wording has to be made in both
// places.
const std::string codexNote = "Codex project ranking uses nearest git root through the selected folder; its default "
                              "per-project instruction cap "
                              "is 32 KiB, so bytes are potential evidence rather than measured loaded bytes.";
const std::string claudeNote = "Claude skills and Cursor rules are conditional. Plugin caches and MCP configuration "
                               "are not counted as inherited "
                               "instructions.";

// The order matters, because tests compare it with coverage.roots as a list. /etc/codex/skills is
// the one root outside the fake home, so it is the machine's own folder and not something a test
// sets up.
std::vector<std::string> homeRoots(const FakeHome& home)
{
    const auto root = home.path().string();
    return {root + "/.codex", root + "/.claude", root + "/.agents", "/etc/codex/skills", root + "/.cursor",
        root + "/.grok", root + "/.config/devin/skills", root + "/.config/cognition/skills"};
}

// Passes an empty list of project folders, which differs from giving none: the scans below that
// omit the argument or pass nullopt find Projects/app by themselves.
AIContextDiscovery::Configuration emptyConfiguration(const FakeHome& home)
{
    return AIContextDiscovery::Configuration(home.path(), std::vector<fs::path> {});
}

} // namespace

TEST(AIContextDiscovery, EmptyFullScan)
{
    FakeHome home;
    const auto report = AIContextDiscovery::discover(emptyConfiguration(home));
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->items.empty());
    EXPECT_TRUE(report->folderRankings.empty());
    auto roots = homeRoots(home);
    // A full scan lists the two plugin caches after the home roots. Folder scans do not list them.
    roots.push_back((home / ".codex/plugins/cache").string());
    roots.push_back((home / ".claude/plugins/cache").string());
    EXPECT_EQ(report->coverage.roots, roots);
    // The note order is fixed: the opening note, then Codex, then Claude. With no broken links,
    // nothing follows them.
    EXPECT_EQ(report->coverage.notes,
        (std::vector<std::string> {std::string(AIContextDiscovery::openingNote), codexNote, claudeNote}));
    EXPECT_FALSE(report->coverage.isPartial());
    EXPECT_GE(report->elapsed, 0.0);
}

TEST(AIContextDiscovery, BrokenLinkNoteSingularAndPlural)
{
    // Both 1 and 3 are needed, since the note's noun changes with the count.
    for (const int count : {1, 3}) {
        FakeHome home;
        for (int i = 0; i < count; ++i)
            home.symlink(".claude/skills/gone" + std::to_string(i), home / ("missing" + std::to_string(i)));
        const auto report = AIContextDiscovery::discover(emptyConfiguration(home));
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(report->coverage.brokenSkillLinks, count);
        // The link note comes after the fixed notes, so it is read from the end of the list.
        EXPECT_EQ(report->coverage.notes.back(),
            std::to_string(count) + " broken or unreadable skill " + (count == 1 ? "link" : "links")
                + ". Setup health lists them per skills folder.");
    }
}

TEST(AIContextDiscovery, LoopFileAndMissingLinksAreAllBroken)
{
    FakeHome home;
    home.write(".claude/skills/real/SKILL.md", "skill");
    // Points back at the skills folder that contains it, so following it would never end.
    home.symlink(".claude/skills/real/loop", home / ".claude/skills");
    home.write("notes.md", "notes");
    // The target exists but is a file, and a skill link has to lead to a folder.
    home.symlink(".claude/skills/notes", home / "notes.md");
    home.symlink(".claude/skills/gone", home / "missing");
    const auto report = AIContextDiscovery::discover(emptyConfiguration(home));
    ASSERT_TRUE(report.has_value());
    // Each of the three links raises both counters once, while the real skill folder beside them
    // raises neither.
    EXPECT_EQ(report->coverage.skippedLinks, 3);
    EXPECT_EQ(report->coverage.brokenSkillLinks, 3);
    EXPECT_EQ(report->coverage.notes.back(),
        "3 broken or unreadable skill links. Setup health lists them per skills folder.");
}

TEST(AIContextDiscovery, FullScanOrdersItemsRanksRootsAndKeepsTheFirstPhasesLabel)
{
    FakeHome home;
    // The import makes notes.md count as an instruction source for Claude further down, although
    // it does not become an item.
    home.write(".claude/CLAUDE.md", "Home rules @~/notes.md\n");
    home.write("notes.md", "notes");
    home.write("Projects/app/.git/HEAD", "ref");
    home.write("Projects/app/AGENTS.md", "agents");
    home.write("Projects/app/.claude/skills/review/SKILL.md", "skill");
    home.write(".claude/plugins/cache/m/p/1/skills/plug/SKILL.md", "plugin");
    // The last argument names a skills folder that the project search also reaches. The skill must
    // then appear once and keep the label from the project search.
    AIContextDiscovery::Configuration configuration(
        home.path(), std::nullopt, {}, {home / "Projects/app/.claude/skills"});
    const auto report = AIContextDiscovery::discover(configuration);
    ASSERT_TRUE(report.has_value());
    std::vector<std::string> paths;
    for (const auto& item : report->items)
        paths.push_back(item.path);
    EXPECT_TRUE(std::ranges::is_sorted(paths));
    // The home CLAUDE.md, the project's AGENTS.md, the review skill and the plugin skill.
    EXPECT_EQ(paths.size(), 4u);
    const auto skill = std::ranges::find(
        report->items, (home / "Projects/app/.claude/skills/review/SKILL.md").string(), &AIContextItem::path);
    ASSERT_NE(skill, report->items.end());
    // The escapes are the UTF-8 bytes of the middle dot.
    EXPECT_EQ(skill->source, "Claude \xC2\xB7 Project skills");

    // The project folder is ranked: seven rankings; Claude loads the home file and its import.
    EXPECT_EQ(report->folderRankings.size(), 7u);
    const auto claude = std::ranges::find_if(
        report->folderRankings, [](const auto& ranking) { return ranking.provider == AIContextProvider::claude; });
    ASSERT_NE(claude, report->folderRankings.end());
    EXPECT_EQ(claude->path, (home / "Projects/app").string());
    EXPECT_EQ(claude->automaticInstructionSourceCount(), 2);
    EXPECT_EQ(claude->installedOnlyCount, 1);

    const auto projects = AIContextProjectCatalog::projects(*report);
    ASSERT_EQ(projects.size(), 1u);
    // AGENTS.md and the review skill. The home file and the plugin skill do not belong to the
    // project.
    EXPECT_EQ(projects[0].projectItemCount, 2);
}

TEST(AIContextDiscovery, CancelledScanFailsWithoutAReport)
{
    FakeHome home;
    home.write("Projects/app/AGENTS.md", "x");
    std::stop_source stop;
    // Requested before either scan starts, so the outcome does not depend on timing.
    stop.request_stop();
    const auto report = AIContextDiscovery::discover(AIContextDiscovery::Configuration(home.path()), stop.get_token());
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error(), CancellationError {});

    const auto folder = AIContextDiscovery::discoverFolder(home / "Projects/app", home.path(), stop.get_token());
    ASSERT_FALSE(folder.has_value());
    // A folder scan can also fail because of the folder itself, so its error is a variant, while
    // the full scan returns the cancellation error directly. The folder exists here, which leaves
    // cancellation as the only cause.
    EXPECT_TRUE(std::holds_alternative<CancellationError>(folder.error()));
}

TEST(AIContextDiscovery, FolderScanRefusesFilesAndMissingPaths)
{
    FakeHome home;
    home.write("file.txt", "x");
    // An existing file and a missing path give the same message and the same error type.
    for (const auto& path : {home / "file.txt", home / "missing"}) {
        const auto report = AIContextDiscovery::discoverFolder(path, home.path());
        ASSERT_FALSE(report.has_value());
        EXPECT_EQ(AIContextDiscovery::errorDescription(report.error()), "Choose an existing folder.");
        EXPECT_TRUE(std::holds_alternative<SkillManagementError>(report.error()));
    }
}

TEST(AIContextDiscovery, FolderScanReadsTheFolderAndItsAncestors)
{
    FakeHome home;
    home.write("w/AGENTS.md", "up");
    home.write("w/app/CLAUDE.md", "here");
    home.write("w/app/sub/AGENTS.md", "below: not read");
    home.write(".claude/plugins/cache/m/p/skills/x/SKILL.md", "plugin: not read");
    // The scan is started through this link, yet the items, roots and rankings below must name the
    // physical folder w/app.
    home.symlink("link", home / "w/app");
    const auto report = AIContextDiscovery::discoverFolder(home / "link", home.path());
    ASSERT_TRUE(report.has_value());
    std::vector<std::string> paths;
    for (const auto& item : report->items)
        paths.push_back(item.path);
    // sub/AGENTS.md lies below the chosen folder and the plugin skill lies in a cache. A folder
    // scan looks at neither.
    EXPECT_EQ(paths, (std::vector<std::string> {(home / "w/AGENTS.md").string(), (home / "w/app/CLAUDE.md").string()}));

    auto roots = homeRoots(home);
    // The chosen folder follows the home roots, and then its ancestors are listed from the nearest
    // upwards.
    roots.push_back((home / "w/app").string());
    roots.push_back((home / "w").string());
    // The home folder is skipped; every folder above it up to "/" is examined.
    for (fs::path folder = home.path().parent_path(); folder != "/"; folder = folder.parent_path())
        roots.push_back(folder.string());
    EXPECT_EQ(report->coverage.roots, roots);
    EXPECT_EQ(report->coverage.notes.back(), AIContextDiscovery::targetedNote);
    EXPECT_FALSE(report->coverage.projectDepthReached);
    ASSERT_EQ(report->folderRankings.size(), 7u);
    for (const auto& ranking : report->folderRankings)
        EXPECT_EQ(ranking.path, (home / "w/app").string());
}

TEST(AIContextDiscovery, FolderScanFindsAndChargesWhatEachAncestorsOwnLookWould)
{
    FakeHome home;
    home.write("w/AGENTS.md", "up");
    home.write("w/.claude/skills/x/SKILL.md", "skill");
    home.write("w/.cursor/rules/r.mdc", "rule");
    // Makes the skill in w/.claude reachable by a second path, so it is expected twice, once under
    // each folder. The Cursor rule is outside the linked folder and appears once.
    home.symlink("w/Build/.claude", home / "w/.claude");
    home.write("w/Build/AGENTS.md", "below a blocked name: charged, not read");
    home.write("w/Build/app/CLAUDE.md", "below a blocked name too");
    home.mkdir("w/Build/app/src");
    // A FIFO in place of a marker file. A plain blocking open for reading would wait for a writer,
    // so the scan has to check the file type first.
    ASSERT_EQ(::mkfifo((home / "w/GEMINI.md").c_str(), 0600), 0);
    const fs::path chosen = home / "w/Build/app/src";
    const auto report = AIContextDiscovery::discoverFolder(chosen, home.path());
    ASSERT_TRUE(report.has_value());

    // The same folders, each looked at through its whole path.
    AIContextDiscovery::State reference(emptyConfiguration(home));
    reference.notes.emplace_back(AIContextDiscovery::openingNote);
    ASSERT_TRUE(reference.discoverGlobals().has_value());
    for (fs::path folder = chosen; folder != "/"; folder = folder.parent_path()) {
        // The folder scan leaves out the home itself, so the reference must do so too.
        if (folder == home.path())
            continue;
        ASSERT_TRUE(AIContextDiscovery::projectMarkers(reference, folder).has_value());
    }
    std::vector<AIContextItem> expected;
    for (const auto& [id, item] : reference.items)
        expected.push_back(item);
    // The reference keeps its items by id, while a report lists them by path.
    std::ranges::sort(expected, {}, &AIContextItem::path);
    EXPECT_EQ(report->items, expected);
    // Whatever shortcut the folder scan takes, it must use up as many visited entries as separate
    // looks would, or limits based on that count would trip at different points.
    EXPECT_EQ(report->coverage.visitedEntries, reference.visited);
    EXPECT_EQ(report->coverage.skippedLinks, reference.skippedLinks);
    auto notes = reference.notes;
    notes.emplace_back(AIContextDiscovery::targetedNote);
    EXPECT_EQ(report->coverage.notes, notes);

    std::vector<std::string> paths;
    for (const auto& item : report->items)
        paths.push_back(item.path);
    // Spelled out as well, so that a mistake shared by both routes cannot pass unnoticed. Neither
    // AGENTS.md in Build nor CLAUDE.md in Build/app is present.
    EXPECT_EQ(paths,
        (std::vector<std::string> {(home / "w/.claude/skills/x/SKILL.md").string(),
            (home / "w/.cursor/rules/r.mdc").string(), (home / "w/AGENTS.md").string(),
            (home / "w/Build/.claude/skills/x/SKILL.md").string()}));
}

TEST(AIContextDiscovery, FolderScanOfTheRootExaminesNoAncestor)
{
    FakeHome home;
    const auto report = AIContextDiscovery::discoverFolder("/", home.path());
    ASSERT_TRUE(report.has_value());
    // The root has no parent, and it is not added to the list as a chosen folder either.
    EXPECT_EQ(report->coverage.roots, homeRoots(home));
    ASSERT_EQ(report->folderRankings.size(), 7u);
    EXPECT_EQ(report->folderRankings[0].path, "/");
}

TEST(AIContextDiscovery, FolderScanOfTheHomeSkipsTheHomeItself)
{
    FakeHome home;
    home.write("AGENTS.md", "a project file at home level is not read by a folder scan of home");
    const auto report = AIContextDiscovery::discoverFolder(home.path(), home.path());
    ASSERT_TRUE(report.has_value());
    // The home is skipped even when it is the chosen folder, but the rankings below are still made
    // for it.
    EXPECT_TRUE(report->items.empty());
    auto roots = homeRoots(home);
    for (fs::path folder = home.path().parent_path(); folder != "/"; folder = folder.parent_path())
        roots.push_back(folder.string());
    EXPECT_EQ(report->coverage.roots, roots);
    EXPECT_EQ(report->folderRankings.front().path, home.path().string());
}

TEST(AIContextDiscovery, SkillLinksToTheDiskOrTheHomeStayLoops)
{
    FakeHome home;
    home.write(".claude/skills/mine/SKILL.md", "mine");
    // This target and the home both contain the skills folder itself, so following either link
    // would lead back to where the search began.
    home.symlink(".claude/skills/everything", "/");
    home.symlink(".claude/skills/home", home.path());
    // Here the plugin cache as a whole is a link to the home. It counts as the third broken link,
    // next to the two in the skills folder.
    home.symlink(".codex/plugins/cache", home.path());
    home.write("Projects/app/.git/HEAD", "ref");
    home.write("Projects/app/.claude/skills/review/SKILL.md", "review");
    const auto report = AIContextDiscovery::discover(AIContextDiscovery::Configuration(home.path()));
    ASSERT_TRUE(report.has_value());
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& item : report->items)
        items.emplace_back(item.path, item.source);
    // An exact list with labels: following one of the links could add the project's skill under
    // another path or give it the wrong source.
    EXPECT_EQ(items,
        (std::vector<std::pair<std::string, std::string>> {
            {(home / ".claude/skills/mine/SKILL.md").string(), "Claude \xC2\xB7 Personal skills"},
            {(home / "Projects/app/.claude/skills/review/SKILL.md").string(), "Claude \xC2\xB7 Project skills"}}));
    EXPECT_EQ(report->coverage.brokenSkillLinks, 3);
    EXPECT_FALSE(report->folderRankings.empty());
}

TEST(AIContextDiscovery, FolderScanOfADeepFolderFindsItsSkill)
{
    // 1,400 levels, near the longest path the system takes; its speed is measured in the benchmarks.
    FakeHome home;
    home.write("d/AGENTS.md", "top");
    // Made one level at a time: the library's own folder making gives up on paths this long.
    std::string deep = "d";
    // Each step names a single folder relative to an open descriptor, so no call receives the long
    // path. The next folder is opened before the current one is closed.
    int folder = ::open(home.path().c_str(), O_DIRECTORY | O_RDONLY);
    // Levels 0 to 1399 are named d, followed by .claude, skills and s. Level 0 already exists from
    // the write above, so its mkdirat fails harmlessly and the result is ignored.
    for (int level = 0; level < 1400 + 3; ++level) {
        const char* name = level < 1400 ? "d" : level == 1400 ? ".claude" : level == 1401 ? "skills" : "s";
        // Level 0 is already in the string, and the last three levels belong to the skill, not to
        // the folder that is scanned. The result is 1,400 names, or 2,799 characters.
        if (level > 0 && level < 1400)
            deep += "/d";
        ::mkdirat(folder, name, 0700);
        const int next = ::openat(folder, name, O_DIRECTORY | O_RDONLY);
        ::close(folder);
        folder = next;
    }
    // One check after the loop is enough: once an openat fails, the descriptor is -1 and each
    // later relative open fails as well.
    ASSERT_GE(folder, 0);
    const int skill = ::openat(folder, "SKILL.md", O_CREAT | O_WRONLY, 0600);
    ASSERT_EQ(::write(skill, "skill", 5), 5);
    ::close(skill);
    ::close(folder);
    const auto report = AIContextDiscovery::discoverFolder(home / deep, home.path());
    ASSERT_TRUE(report.has_value());
    std::vector<std::string> paths;
    for (const auto& item : report->items)
        paths.push_back(item.path);
    // One item from each end of the chain shows that the scan read the chosen folder and still
    // climbed all the way up to d.
    EXPECT_EQ(paths,
        (std::vector<std::string> {
            (home / "d/AGENTS.md").string(), (home / deep / ".claude/skills/s/SKILL.md").string()}));
}

TEST(AIContextDiscovery, MarkersThatAreNotRegularFilesLeaveANote)
{
    FakeHome home;
    home.write("Projects/app/.git/HEAD", "ref");
    ASSERT_EQ(::mkfifo((home / "Projects/app/AGENTS.md").c_str(), 0600), 0);
    home.mkdir("Projects/app/CLAUDE.md");
    home.mkdir(".claude/skills/zero");
    // Reading this device never reaches an end, so the type of the link's target has to be checked
    // before its content is read.
    home.symlink(".claude/skills/zero/SKILL.md", "/dev/zero");
    home.mkdir(".claude/skills/folder/SKILL.md");
    home.mkdir(".codex");
    ASSERT_EQ(::mkfifo((home / ".codex/AGENTS.md").c_str(), 0600), 0);
    const auto report = AIContextDiscovery::discover(AIContextDiscovery::Configuration(home.path()));
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->items.empty());
    const auto& notes = report->coverage.notes;
    for (const auto* path : {"Projects/app/AGENTS.md", "Projects/app/CLAUDE.md", ".claude/skills/zero/SKILL.md",
             ".claude/skills/folder/SKILL.md", ".codex/AGENTS.md"}) {
        const auto note = "Not a regular file, skipped: " + (home / path).string() + ".";
        // Exactly one, so a marker met more than once in a scan must not repeat its note.
        EXPECT_EQ(std::ranges::count(notes, note), 1) << note;
    }
    // zero/SKILL.md is the only link in this setup. The folders and FIFOs leave a note without
    // counting as broken links.
    EXPECT_EQ(report->coverage.brokenSkillLinks, 1);
}

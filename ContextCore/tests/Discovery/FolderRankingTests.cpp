/*
 * Checks how context items such as instruction files and skills are attributed to folders, giving
 * one ranking per folder and provider. Tests build items by hand with the helpers below, call
 * rank() with a set of root folders, pick one ranking with find() and compare its ordered sources,
 * byte sums and counters. Many item paths are never written to disk, because an item brings its
 * own size and resolved path. Real files and folders matter where the ranking looks for .git
 * entries, follows links or reads @imports.
 */
#include "ContextCore/Discovery/AIContextDiscovery.h"
#include "ContextCore/Discovery/FolderRanking.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

#include "ContextCore/tests/TestSupport/TestItems.h"

namespace fs = std::filesystem;
using namespace ContextCore;
using namespace ContextCore::AIContextDiscovery;
using ContextCore::Testing::FakeHome;

namespace {

// An item for a file the test wrote (sizes come from the content), or for a path that need not exist.
AIContextItem item(const fs::path& path, AIContextKind kind, AIContextProvider provider, AIContextScope scope,
    AIContextOrigin applicability, std::int64_t bytes = 100)
{
    return Testing::makeItem(path.string(),
        {.provider = provider,
            .kind = kind,
            .scope = scope,
            .applicability = applicability,
            .bytes = bytes,
            .allocatedBytes = 0});
}

// Project files are passed in as inherited. The ranking itself turns that into local where the
// file belongs to the ranked folder, as the expected origins in the tests show.
AIContextItem projectInstruction(const fs::path& path, AIContextProvider provider, std::int64_t bytes = 100)
{
    return item(path, AIContextKind::instruction, provider, AIContextScope::project, AIContextOrigin::inherited, bytes);
}

// Returns a reference into the given vector, so the vector must outlive it. The root must be
// spelled as it is in the ranking, since paths are compared as plain strings.
const AIContextFolderRanking& find(
    const std::vector<AIContextFolderRanking>& rankings, const fs::path& root, AIContextProvider provider)
{
    for (const auto& ranking : rankings)
        if (ranking.path == root.string() && ranking.provider == provider)
            return ranking;
    // A missing ranking ends the test with an exception, as there is no element a reference could
    // be returned to.
    throw std::runtime_error("no ranking");
}

// Keeps the order of the contributions, so comparing the result also checks how sources are
// sorted. Loaded items come sorted by path, then installed-only ones, then imported files.
std::vector<std::pair<std::string, AIContextOrigin>> sources(const AIContextFolderRanking& ranking)
{
    std::vector<std::pair<std::string, AIContextOrigin>> result;
    for (const auto& contribution : ranking.sources)
        result.emplace_back(contribution.item().path, contribution.origin);
    return result;
}

} // namespace

TEST(FolderRanking, EmptyRootGivesSevenRankingsInOrder)
{
    FakeHome home;
    home.mkdir("w");
    // Rankings are made per root and provider, not per item found, so a folder without items still
    // gets all seven.
    const auto rankings = rank({}, {(home / "w").string()}, home.path(), true);
    std::vector<AIContextProvider> providers;
    for (const auto& ranking : rankings) {
        providers.push_back(ranking.provider);
        EXPECT_EQ(ranking.instructionBytes, 0);
        EXPECT_TRUE(ranking.sources.empty());
        EXPECT_EQ(ranking.id, std::string(toString(ranking.provider)) + ":" + (home / "w").string());
        EXPECT_EQ(ranking.notes.size(), 1u);
        EXPECT_EQ(ranking.pressure(), AIContextPressure::light);
    }
    EXPECT_EQ(providers,
        (std::vector {AIContextProvider::grok, AIContextProvider::gemini, AIContextProvider::devin,
            AIContextProvider::cursor, AIContextProvider::codex, AIContextProvider::claude,
            AIContextProvider::agents}));
    EXPECT_EQ(find(rankings, home / "w", AIContextProvider::codex).notes[0],
        "Potential ancestor scope; 32 KiB default project cap is not an exact loaded-byte measurement.");
    EXPECT_EQ(find(rankings, home / "w", AIContextProvider::claude).notes[0],
        "CLAUDE.local.md and skill activation are conditional. @imported files are counted up to 5 hops.");
    EXPECT_EQ(find(rankings, home / "w", AIContextProvider::gemini).notes[0],
        "Availability and activation are conditional or unknown.");

    // With neither roots nor items there is no folder to derive, and the result is empty instead
    // of seven empty rankings.
    EXPECT_TRUE(rank({}, {}, home.path(), true).empty());
}

TEST(FolderRanking, PressureThresholds)
{
    struct Case {
        std::int64_t bytes;
        std::int64_t tokens;
        AIContextPressure pressure;
    };
    FakeHome home;
    home.mkdir("w");
    // Tokens are a quarter of the bytes, rounded up: 31996 / 4 is 7999 and still light, while
    // 31997 / 4 is 7999.25, becomes 8000 and is elevated. In the same way 79997 bytes give 20000
    // tokens, where heavy begins.
    for (const auto& c : std::vector<Case> {{0, 0, AIContextPressure::light}, {31996, 7999, AIContextPressure::light},
             {31997, 8000, AIContextPressure::elevated}, {79996, 19999, AIContextPressure::elevated},
             {79997, 20000, AIContextPressure::heavy}}) {
        // A single home-level file carries the whole size, so the startup estimate and globalBytes
        // both depend on this one number.
        const auto global = item(home / ".codex/AGENTS.md", AIContextKind::instruction, AIContextProvider::codex,
            AIContextScope::global, AIContextOrigin::global, c.bytes);
        const auto rankings = rank({global}, {(home / "w").string()}, home.path(), true);
        const auto& codex = find(rankings, home / "w", AIContextProvider::codex);
        EXPECT_EQ(codex.estimatedStartupTokens(), c.tokens) << c.bytes;
        EXPECT_EQ(codex.pressure(), c.pressure) << c.bytes;
        EXPECT_EQ(codex.globalBytes, c.bytes);
    }
}

TEST(FolderRanking, CodexStopsAtTheGitRoot)
{
    FakeHome home;
    // Only top/repo is a repository. The file in top lies above it and must not reach Codex in
    // top/repo/app, while top/loose/app has no repository at any level of the tree built here.
    home.mkdir("top/repo/.git");
    home.mkdir("top/repo/app");
    home.mkdir("top/loose/app");
    const std::vector<AIContextItem> items = {
        projectInstruction(home / "top/AGENTS.md", AIContextProvider::codex),
        projectInstruction(home / "top/repo/AGENTS.md", AIContextProvider::codex),
        projectInstruction(home / "top/repo/app/AGENTS.md", AIContextProvider::codex),
        projectInstruction(home / "top/loose/app/AGENTS.md", AIContextProvider::codex),
        projectInstruction(home / "top/CLAUDE.md", AIContextProvider::claude),
        item(home / ".codex/AGENTS.md", AIContextKind::instruction, AIContextProvider::codex, AIContextScope::global,
            AIContextOrigin::global),
    };
    const auto rankings
        = rank(items, {(home / "top/repo/app").string(), (home / "top/loose/app").string()}, home.path(), true);
    // top/AGENTS.md is left out because the walk ends at top/repo. The home-level file is not part
    // of that walk and counts anyway.
    EXPECT_EQ(sources(find(rankings, home / "top/repo/app", AIContextProvider::codex)),
        (std::vector<std::pair<std::string, AIContextOrigin>> {
            {(home / ".codex/AGENTS.md").string(), AIContextOrigin::global},
            {(home / "top/repo/AGENTS.md").string(), AIContextOrigin::inherited},
            {(home / "top/repo/app/AGENTS.md").string(), AIContextOrigin::local}}));
    // No repository: only the folder's own files (and home-level ones) count for Codex.
    EXPECT_EQ(sources(find(rankings, home / "top/loose/app", AIContextProvider::codex)),
        (std::vector<std::pair<std::string, AIContextOrigin>> {
            {(home / ".codex/AGENTS.md").string(), AIContextOrigin::global},
            {(home / "top/loose/app/AGENTS.md").string(), AIContextOrigin::local}}));
    // Other agents still inherit from enclosing folders.
    EXPECT_EQ(sources(find(rankings, home / "top/loose/app", AIContextProvider::claude)),
        (std::vector<std::pair<std::string, AIContextOrigin>> {
            {(home / "top/CLAUDE.md").string(), AIContextOrigin::inherited}}));
    // The same boundary asked for directly: app has no .git itself, so the answer is its parent,
    // and a folder without any repository gives nullopt.
    EXPECT_EQ(nearestGitRoot((home / "top/repo/app").string()), (home / "top/repo").string());
    EXPECT_EQ(nearestGitRoot((home / "top/loose/app").string()), std::nullopt);
}

TEST(FolderRanking, GitEntriesTheScanKnowsStandInForLookingAgain)
{
    FakeHome home;
    home.mkdir("top/app");
    const std::vector<AIContextItem> items = {
        projectInstruction(home / "top/AGENTS.md", AIContextProvider::codex),
        projectInstruction(home / "top/app/AGENTS.md", AIContextProvider::codex),
    };
    const std::set<std::string> roots {(home / "top/app").string()};
    const auto codexSources = [&](const GitEntries* known) {
        // The vector returned by rank() is a temporary that lives until the end of this full
        // expression. sources() copies the paths out before then, so the reference from find()
        // doesn't dangle.
        return sources(
            find(rank(items, roots, home.path(), true, {}, 1, {}, known), home / "top/app", AIContextProvider::codex));
    };
    // On disk there is no repository: only the folder's own file counts.
    EXPECT_EQ(codexSources(nullptr),
        (std::vector<std::pair<std::string, AIContextOrigin>> {
            {(home / "top/app/AGENTS.md").string(), AIContextOrigin::local}}));
    // The scan listed top moments before and saw a .git entry there (since removed): top is the
    // repository, as it was when the scan looked.
    const GitEntries known {{(home / "top/app").string(), false}, {(home / "top").string(), true}};
    // The known entries are asked level by level: top/app is recorded as false, so the walk goes
    // on to top, which is recorded as true. That makes top/AGENTS.md inherited although the disk
    // has no .git there.
    EXPECT_EQ(codexSources(&known),
        (std::vector<std::pair<std::string, AIContextOrigin>> {
            {(home / "top/AGENTS.md").string(), AIContextOrigin::inherited},
            {(home / "top/app/AGENTS.md").string(), AIContextOrigin::local}}));
}

TEST(FolderRanking, NearestGitRootLooksAtEveryLevelUpwards)
{
    FakeHome home;
    home.mkdir("folder/.git");
    // A .git entry that is a plain file marks a repository as well, which is how Git sets up
    // linked worktrees.
    home.write("worktree/.git", "gitdir: elsewhere");
    home.mkdir("real-git");
    // The repository is the folder holding the link, so the expected answer is linked and not
    // real-git. A link whose target doesn't exist marks nothing.
    home.symlink("linked/.git", home / "real-git");
    home.symlink("dangling/.git", home / "nowhere");
    // The name must match in case, so .GIT is no repository.
    home.mkdir("named/.GIT");
    std::string deep = "folder";
    // 300 levels below the repository show that the upward walk isn't cut off at a small depth.
    for (int level = 0; level < 300; ++level)
        deep += "/d";
    home.mkdir(deep);
    home.mkdir("dangling/in/side");
    // Starting below a linked folder gives the resolved repository path: through/d/d leads to
    // folder, not to through.
    home.symlink("through", home / "folder");
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"folder", "folder"},
        {deep, "folder"},
        {"worktree", "worktree"},
        {"linked", "linked"},
        {"dangling/in/side", std::nullopt},
        {"named", std::nullopt},
        {"through/d/d", "folder"},
    };
    for (const auto& [folder, expected] : cases) {
        const auto found = nearestGitRoot((home / folder).string());
        // The nested path is more than 600 characters long, so failure messages show only its
        // first 20.
        if (expected)
            EXPECT_EQ(found, (home / *expected).string()) << folder.substr(0, 20);
        else
            EXPECT_EQ(found, std::nullopt) << folder.substr(0, 20);
    }
}

// An override removes the AGENTS.md of its own folder only, so the file in w stays. Both names are
// matched without regard to case, as agents.md and AGENTS.OVERRIDE.md show.
TEST(FolderRanking, OverrideReplacesAgentsFileInItsFolder)
{
    FakeHome home;
    // Without a repository at w, Codex would see only the files of w/sub, and the inherited file
    // would be missing.
    home.mkdir("w/.git");
    home.mkdir("w/sub");
    const std::vector<AIContextItem> items = {
        projectInstruction(home / "w/AGENTS.md", AIContextProvider::codex, 50),
        projectInstruction(home / "w/sub/agents.md", AIContextProvider::codex, 70),
        projectInstruction(home / "w/sub/AGENTS.OVERRIDE.md", AIContextProvider::codex, 30),
    };
    const auto rankings = rank(items, {(home / "w/sub").string()}, home.path(), true);
    const auto& codex = find(rankings, home / "w/sub", AIContextProvider::codex);
    EXPECT_EQ(sources(codex),
        (std::vector<std::pair<std::string, AIContextOrigin>> {
            {(home / "w/AGENTS.md").string(), AIContextOrigin::inherited},
            {(home / "w/sub/AGENTS.OVERRIDE.md").string(), AIContextOrigin::local}}));
    // The sum is 50 from w plus 30 from the override. The 70 bytes of the replaced agents.md must
    // not appear in any of the totals.
    EXPECT_EQ(codex.instructionBytes, 80);
    EXPECT_EQ(codex.inheritedBytes, 50);
    EXPECT_EQ(codex.localBytes, 30);
}

TEST(FolderRanking, SkillsOwnersAliasesAndConditionalItems)
{
    FakeHome home;
    home.mkdir("w/app/deep");
    // A skill belongs to the folder that holds its agent folder, here w/app, not to the folder of
    // SKILL.md. That is why w/app/deep below it can inherit the skill.
    const auto agentsSkill = item(home / "w/app/.agents/skills/lint/SKILL.md", AIContextKind::skill,
        AIContextProvider::agents, AIContextScope::project, AIContextOrigin::conditional, 10);
    auto claudeSkill = item(home / "w/app/.claude/skills/x/SKILL.md", AIContextKind::skill, AIContextProvider::claude,
        AIContextScope::project, AIContextOrigin::conditional, 20);
    // Items with the same resolved path are the same physical skill. The target is never created,
    // so the ranking has to rely on the paths the items carry.
    claudeSkill.resolvedPath = (home / "shared/x/SKILL.md").string();
    auto alias = item(home / ".claude/skills/x/SKILL.md", AIContextKind::skill, AIContextProvider::claude,
        AIContextScope::global, AIContextOrigin::conditional, 20);
    alias.resolvedPath = claudeSkill.resolvedPath;
    const auto cursorSkill = item(home / "w/app/.cursor/skills/y/SKILL.md", AIContextKind::skill,
        AIContextProvider::cursor, AIContextScope::project, AIContextOrigin::conditional, 5);
    const auto local = projectInstruction(home / "w/app/CLAUDE.local.md", AIContextProvider::claude);
    auto conditionalLocal = local;
    // The same CLAUDE.local.md is made conditional, so it is counted as such and adds nothing to
    // instructionBytes.
    conditionalLocal.applicability = AIContextOrigin::conditional;
    const auto plugin = item(home / ".claude/plugins/cache/m/p/skills/z/SKILL.md", AIContextKind::skill,
        AIContextProvider::claude, AIContextScope::global, AIContextOrigin::installedOnly, 7);
    const std::vector<AIContextItem> items = {agentsSkill, claudeSkill, alias, cursorSkill, conditionalLocal, plugin};

    // The folder lies below w/app and has no repository above it in this tree, so it separates
    // providers that inherit from all enclosing folders from Codex, which doesn't.
    const auto deep = (home / "w/app/deep").string();
    auto rankings = rank(items, {deep}, home.path(), true);
    EXPECT_EQ(find(rankings, deep, AIContextProvider::agents).skillCount, 1);
    EXPECT_EQ(find(rankings, deep, AIContextProvider::codex).skillCount, 0) << "no git root: only own files";
    EXPECT_EQ(find(rankings, deep, AIContextProvider::cursor).skillCount, 1) << "Cursor skills belong to the project";
    const auto& claude = find(rankings, deep, AIContextProvider::claude);
    // The project skill and its home-level alias share a resolved path and count once, with 20
    // bytes instead of 40. The plugin is only installed and is left out of this count.
    EXPECT_EQ(claude.skillCount, 1);
    EXPECT_EQ(claude.skillBytes, 20);
    // The two are the skill that remains after merging the alias and the conditional
    // CLAUDE.local.md.
    EXPECT_EQ(claude.conditionalCount, 2);
    EXPECT_EQ(claude.installedOnlyCount, 1);
    EXPECT_EQ(claude.instructionBytes, 0);
    EXPECT_EQ(claude.sources.back().item().path, plugin.path) << "installed-only sources come last";

    // With false as the fourth argument, items sharing a resolved path are kept apart, so the
    // project skill and its alias both count.
    rankings = rank(items, {deep}, home.path(), false);
    EXPECT_EQ(find(rankings, deep, AIContextProvider::claude).skillCount, 2);

    // At the project folder itself, Codex counts the shared .agents skills.
    home.mkdir("w/app/.git");
    rankings = rank(items, {(home / "w/app").string()}, home.path(), true);
    EXPECT_EQ(find(rankings, home / "w/app", AIContextProvider::codex).skillCount, 1);
}

TEST(FolderRanking, ClaudeCountsImportedFiles)
{
    FakeHome home;
    // Imports are read from disk, so these files must exist. A relative import starts at the
    // importing file's folder: @b.md inside docs/a.md means docs/b.md. An import with ~ starts at
    // the home folder.
    home.write("w/CLAUDE.md", "Read @docs/a.md and @shared.md\n");
    home.write("w/docs/a.md", "then @b.md\n");
    home.write("w/docs/b.md", "bbbb");
    home.write("w/shared.md", "ss");
    home.write(".claude/CLAUDE.md", "Also @~/w/shared.md\n");
    const std::vector<AIContextItem> items = {
        item(home / ".claude/CLAUDE.md", AIContextKind::instruction, AIContextProvider::claude, AIContextScope::global,
            AIContextOrigin::global, 20),
        projectInstruction(home / "w/CLAUDE.md", AIContextProvider::claude, 30),
    };
    const auto rankings = rank(items, {(home / "w").string()}, home.path(), true);
    const auto& claude = find(rankings, home / "w", AIContextProvider::claude);
    // Two CLAUDE.md files and three imports. shared.md is imported by both CLAUDE.md files but
    // listed once.
    ASSERT_EQ(claude.sources.size(), 5u);
    EXPECT_EQ(claude.sources[2].item().path, (home / "w/shared.md").string());
    EXPECT_EQ(claude.sources[2].item().source, "Claude \xC2\xB7 Imported by CLAUDE.md");
    // The first importer decides the origin. The home-level CLAUDE.md comes before the project's,
    // so shared.md counts as global although it lies in w.
    EXPECT_EQ(claude.sources[2].origin, AIContextOrigin::global);
    EXPECT_EQ(claude.sources[3].item().path, (home / "w/docs/a.md").string());
    EXPECT_EQ(claude.sources[3].origin, AIContextOrigin::local);
    EXPECT_EQ(claude.sources[4].item().path, (home / "w/docs/b.md").string());
    EXPECT_EQ(claude.sources[4].item().source, "Claude \xC2\xB7 Imported by a.md");
    EXPECT_EQ(claude.automaticInstructionSourceCount(), 5);
    // The items contribute their stated sizes of 20 and 30, whatever is on disk. The imports
    // contribute their file sizes: 2 for shared.md, 11 for a.md with its line break, and 4 for
    // b.md.
    EXPECT_EQ(claude.instructionBytes, 20 + 30 + 2 + 11 + 4);
    // The 20 bytes of the home file plus the 2 bytes of shared.md, which it brings in.
    EXPECT_EQ(claude.globalBytes, 22);
}

TEST(FolderRanking, ImportsThatAreNoRegularFilesAreListedUnreadableWithoutBytes)
{
    FakeHome home;
    home.write("w/CLAUDE.md", "@environ.md @pipe.md @sparse.md @notes.md\n");
    // An import can be a link that leads out of the project, here into /proc. It must stay in the
    // list, marked unreadable and with no bytes.
    home.symlink("w/environ.md", "/proc/self/environ");
    // Opening a pipe without a writer would block, so the ranking has to notice what it is before
    // reading it as text.
    ASSERT_EQ(::mkfifo((home / "w/pipe.md").c_str(), 0600), 0);
    // A 2 GiB sparse import is a regular file: it counts its size, it is not hidden.
    home.write("w/sparse.md");
    // 2 shifted left by 30 is 2147483648, one more than a signed 32-bit integer can hold, so the
    // byte sums need 64 bits. The file is sparse and takes up hardly any disk space.
    fs::resize_file(home / "w/sparse.md", std::uintmax_t {2} << 30);
    home.write("w/notes.md", "nn");
    const std::vector<AIContextItem> items = {projectInstruction(home / "w/CLAUDE.md", AIContextProvider::claude, 30)};
    const auto rankings = rank(items, {(home / "w").string()}, home.path(), true);
    const auto& claude = find(rankings, home / "w", AIContextProvider::claude);
    // CLAUDE.md and its four imports; unreadable ones are not dropped.
    ASSERT_EQ(claude.sources.size(), 5u);
    // The map points at items owned by the rankings, which therefore have to stay alive while it
    // is used.
    std::map<std::string, const AIContextItem*> byName;
    for (const auto& source : claude.sources)
        byName[source.item().name] = &source.item();
    for (const char* name : {"environ.md", "pipe.md"}) {
        // Checked before the lookups because operator[] would insert a null pointer for a missing
        // name.
        ASSERT_TRUE(byName.contains(name)) << name;
        EXPECT_TRUE(byName[name]->unreadable) << name;
        EXPECT_EQ(byName[name]->logicalBytes, 0) << name;
    }
    EXPECT_FALSE(byName["sparse.md"]->unreadable);
    EXPECT_FALSE(byName["notes.md"]->unreadable);
    // Only CLAUDE.md with 30 bytes, sparse.md with 2147483648 and notes.md with 2 are summed; the
    // unreadable imports add nothing.
    EXPECT_EQ(claude.instructionBytes, 30 + (std::int64_t {2} << 30) + 2);
}

TEST(FolderRanking, SortsHeaviestFirstThenPathAndProviderDescending)
{
    FakeHome home;
    home.mkdir("a");
    home.mkdir("b");
    const auto rankings = rank({}, {(home / "a").string(), (home / "b").string()}, home.path(), true);
    // Two folders times seven providers. All weigh the same, so only the tie-breaks decide: the
    // path descending first, which puts b before a, then the provider descending.
    ASSERT_EQ(rankings.size(), 14u);
    EXPECT_EQ(rankings.front().path, (home / "b").string());
    EXPECT_EQ(rankings.front().provider, AIContextProvider::grok);
    EXPECT_EQ(rankings.back().path, (home / "a").string());
    EXPECT_EQ(rankings.back().provider, AIContextProvider::agents);
}

// With no roots given, folders come from project items alone. The home-level file creates no
// ranking of its own, so p is the only folder and has seven rankings.
TEST(FolderRanking, EmptyRootSetRanksParentsOfProjectItems)
{
    FakeHome home;
    const auto rankings = rank({projectInstruction(home / "p/AGENTS.md", AIContextProvider::codex),
                                   item(home / ".claude/CLAUDE.md", AIContextKind::instruction,
                                       AIContextProvider::claude, AIContextScope::global, AIContextOrigin::global)},
        {}, home.path(), true);
    ASSERT_EQ(rankings.size(), 7u);
    EXPECT_EQ(rankings.front().path, (home / "p").string());
}

// The query is trimmed and compared without regard to case. The grok ranking has no sources here,
// so it can match only through its folder or provider, while claude can also match through the
// skill's path.
TEST(FolderRanking, SearchMatchesPathProviderAndSources)
{
    FakeHome home;
    home.mkdir("w");
    const auto skill = item(home / "w/.claude/skills/Deploy/SKILL.md", AIContextKind::skill, AIContextProvider::claude,
        AIContextScope::project, AIContextOrigin::conditional);
    const auto rankings = rank({skill}, {(home / "w").string()}, home.path(), true);
    const auto& claude = find(rankings, home / "w", AIContextProvider::claude);
    const auto& grok = find(rankings, home / "w", AIContextProvider::grok);
    // A query of nothing but white space filters nothing out.
    EXPECT_TRUE(grok.matches(" \n"));
    EXPECT_TRUE(claude.matches("SKILL"));
    EXPECT_FALSE(grok.matches("skill"));
    EXPECT_TRUE(claude.matches(" claude\n"));
    EXPECT_TRUE(claude.matches("deploy"));
    EXPECT_TRUE(grok.matches("GROK"));
    EXPECT_FALSE(grok.matches("zzz"));
}

TEST(FolderRanking, PublicRankingsResolveTheFolder)
{
    FakeHome home;
    home.mkdir("real");
    home.symlink("link", home / "real");
    // This entry point reports the folder by its resolved path. rank() instead keeps the spelling
    // of the roots it was given, as the link test further down relies on.
    const auto rankings = AIContextDiscovery::rankings({}, home / "link", home.path(), false);
    ASSERT_EQ(rankings.size(), 7u);
    EXPECT_EQ(rankings[0].path, (home / "real").string());
}

// Builds enough folders to share out among workers and varies them: every third project is a
// repository, each has a subfolder without files, and notes.md is imported both by the home file
// and by every project.
TEST(FolderRanking, WorkersDoNotChangeTheResult)
{
    FakeHome home;
    home.write(".claude/CLAUDE.md", "Home @~/notes.md\n");
    home.write("notes.md", "n");
    std::vector<AIContextItem> items = {item(home / ".claude/CLAUDE.md", AIContextKind::instruction,
        AIContextProvider::claude, AIContextScope::global, AIContextOrigin::global)};
    std::set<std::string> roots;
    for (int p = 0; p < 40; ++p) {
        const auto project = home / ("p" + std::to_string(p));
        if (p % 3 == 0)
            home.mkdir("p" + std::to_string(p) + "/.git");
        home.write("p" + std::to_string(p) + "/CLAUDE.md", "@docs/a.md @../notes.md\n");
        home.write("p" + std::to_string(p) + "/docs/a.md", "a");
        home.mkdir("p" + std::to_string(p) + "/sub");
        roots.insert(project.string());
        roots.insert((project / "sub").string());
        items.push_back(projectInstruction(project / "CLAUDE.md", AIContextProvider::claude));
        // There is no AGENTS.md on disk for these items; the size and path in the item are enough.
        items.push_back(projectInstruction(project / "AGENTS.md", AIContextProvider::codex));
        items.push_back(item(project / ".agents/skills/s/SKILL.md", AIContextKind::skill, AIContextProvider::agents,
            AIContextScope::project, AIContextOrigin::conditional));
    }
    const auto one = rank(items, roots, home.path(), true, {}, 1);
    const auto four = rank(items, roots, home.path(), true, {}, 4);
    // 40 projects with one subfolder each make 80 roots, so 560 rankings are expected.
    EXPECT_EQ(one.size(), roots.size() * 7);
    // Compares whole rankings including their order, so a result that depended on which worker
    // finished first would fail.
    EXPECT_TRUE(one == four);
}

TEST(FolderRanking, OwnersAndRootsReachedThroughLinksCompareResolved)
{
    FakeHome home;
    home.mkdir("real/app/sub");
    home.write("real/app/CLAUDE.md", "app");
    home.symlink("work", home / "real"); // a linked folder in the middle of paths
    home.symlink("real/alias", home / "real/app"); // a linked last component
    // The link lies in real/app and points to its parent, so real/app/up is real. The item path
    // real/app/up/app/sub/CLAUDE.md therefore means real/app/sub/CLAUDE.md.
    home.symlink("real/app/up", ".."); // a relative link climbing out
    const std::vector<AIContextItem> items = {
        projectInstruction(home / "work/app/CLAUDE.md", AIContextProvider::claude),
        projectInstruction(home / "real/app/up/app/sub/CLAUDE.md", AIContextProvider::claude),
    };
    // Resolved, the three roots are real/app/sub, real/app and real, none of them spelled that
    // way.
    const std::set<std::string> roots
        = {(home / "work/app/sub").string(), (home / "real/alias").string(), (home / "real/app/up").string()};
    const auto rankings = AIContextDiscovery::rank(items, roots, home.path(), true);

    using Origin = AIContextOrigin;
    // Links are resolved only to decide which folder owns a file. The reported paths and their
    // order keep the spelling of the items, so the local file under real comes before the
    // inherited one under work.
    EXPECT_EQ(sources(find(rankings, home / "work/app/sub", AIContextProvider::claude)),
        (std::vector<std::pair<std::string, Origin>> {
            {(home / "real/app/up/app/sub/CLAUDE.md").string(), Origin::local},
            {(home / "work/app/CLAUDE.md").string(), Origin::inherited}}));
    EXPECT_EQ(sources(find(rankings, home / "real/alias", AIContextProvider::claude)),
        (std::vector<std::pair<std::string, Origin>> {{(home / "work/app/CLAUDE.md").string(), Origin::local}}));
    // This root is real itself. Both files belong to folders below it, and a folder gets nothing
    // from its subfolders.
    EXPECT_TRUE(sources(find(rankings, home / "real/app/up", AIContextProvider::claude)).empty());
}

// A home-level file reaches every folder the same way, so the rankings share it; these are the
// cases where something below the home removes it at some folders only.
TEST(FolderRanking, HomeLevelSkillGivesWayToAProjectCopyThatComesFirst)
{
    FakeHome home;
    // The last argument stands for the physical file. Skills with an equal value are copies of
    // each other, of which a ranking keeps the first.
    const auto skill
        = [&](const fs::path& path, AIContextScope scope, AIContextOrigin applicability, const std::string& physical) {
              auto made = item(path, AIContextKind::skill, AIContextProvider::claude, scope, applicability, 10);
              made.resolvedPath = (home / physical).string();
              return made;
          };
    // "-early" sorts before ".claude", "work" after it.
    const auto homeSkill
        = skill(home / ".claude/skills/s/SKILL.md", AIContextScope::global, AIContextOrigin::conditional, "lib/s");
    const auto earlyCopy = skill(
        home / "-early/.claude/skills/s/SKILL.md", AIContextScope::project, AIContextOrigin::conditional, "lib/s");
    const auto lateCopy = skill(
        home / "work/.claude/skills/s/SKILL.md", AIContextScope::project, AIContextOrigin::conditional, "lib/s");
    // An installed-only home skill comes after every loaded one, so any project copy displaces it.
    const auto plugin = skill(home / ".claude/plugins/cache/m/skills/t/SKILL.md", AIContextScope::global,
        AIContextOrigin::installedOnly, "lib/t");
    const auto pluginCopy = skill(
        home / "work/.claude/skills/t/SKILL.md", AIContextScope::project, AIContextOrigin::conditional, "lib/t");
    const std::vector<AIContextItem> items = {homeSkill, earlyCopy, lateCopy, plugin, pluginCopy};
    const auto early = (home / "-early").string();
    const auto work = (home / "work").string();
    // No item belongs to this folder, so it shows the home-level skills when nothing displaces
    // them.
    const auto other = (home / "other").string();

    using Sources = std::vector<std::pair<std::string, AIContextOrigin>>;
    // Runs with one and with several workers, because the outcome at one folder must not leak into
    // the shared home-level part seen by the others.
    for (const int workers : {1, 3}) {
        const auto rankings = rank(items, {early, work, other}, home.path(), true, {}, workers);
        // The copy in -early sorts before the home skill and displaces it. Skill t has no copy
        // here, so the installed plugin stays.
        EXPECT_EQ(sources(find(rankings, early, AIContextProvider::claude)),
            (Sources {{earlyCopy.path, AIContextOrigin::conditional}, {plugin.path, AIContextOrigin::installedOnly}}));
        // The two skills go opposite ways here: the home skill s sorts before the copy in work and
        // wins, while the copy of t is loaded and so precedes the plugin that is only installed.
        EXPECT_EQ(sources(find(rankings, work, AIContextProvider::claude)),
            (Sources {
                {homeSkill.path, AIContextOrigin::conditional}, {pluginCopy.path, AIContextOrigin::conditional}}));
        const auto& elsewhere = find(rankings, other, AIContextProvider::claude);
        EXPECT_EQ(sources(elsewhere),
            (Sources {{homeSkill.path, AIContextOrigin::conditional}, {plugin.path, AIContextOrigin::installedOnly}}));
        EXPECT_EQ(elsewhere.skillCount, 1);
        EXPECT_EQ(elsewhere.installedOnlyCount, 1);
        const auto& atWork = find(rankings, work, AIContextProvider::claude);
        // The home skill s and the project copy of t, 10 bytes each. The displaced plugin must
        // also vanish from the installed-only count.
        EXPECT_EQ(atWork.skillCount, 2);
        EXPECT_EQ(atWork.skillBytes, 20);
        EXPECT_EQ(atWork.conditionalCount, 2);
        EXPECT_EQ(atWork.installedOnlyCount, 0);
    }
}

// The ranked folder is .codex itself, so a project file inside it is local there. Other folders
// don't see that override and must keep the home file with its 40 bytes.
TEST(FolderRanking, ProjectOverrideInAHomeAgentFolderReplacesTheHomeFileThereOnly)
{
    FakeHome home;
    const auto homeRules = item(home / ".codex/AGENTS.md", AIContextKind::instruction, AIContextProvider::codex,
        AIContextScope::global, AIContextOrigin::global, 40);
    const auto projectOverride = projectInstruction(home / ".codex/AGENTS.override.md", AIContextProvider::codex, 15);
    const auto codexFolder = (home / ".codex").string();
    const auto other = (home / "other").string();
    // Both folders are ranked in one call, so dropping the home file for one of them must leave
    // the other's view of it intact.
    const auto rankings = rank({homeRules, projectOverride}, {codexFolder, other}, home.path(), true);
    using Sources = std::vector<std::pair<std::string, AIContextOrigin>>;
    const auto& there = find(rankings, codexFolder, AIContextProvider::codex);
    EXPECT_EQ(sources(there), (Sources {{projectOverride.path, AIContextOrigin::local}}));
    EXPECT_EQ(there.instructionBytes, 15);
    const auto& elsewhere = find(rankings, other, AIContextProvider::codex);
    EXPECT_EQ(sources(elsewhere), (Sources {{homeRules.path, AIContextOrigin::global}}));
    EXPECT_EQ(elsewhere.globalBytes, 40);
}

TEST(FolderRanking, OverrideThatIsAlsoADisplacedSkillNoLongerOverrides)
{
    // A skill file named AGENTS.override.md overrides its folder's AGENTS.md for Codex, except where
    // a project copy of the same skill comes first and removes it.
    FakeHome home;
    auto overrideSkill = item(home / ".codex/skills/x/AGENTS.override.md", AIContextKind::skill,
        AIContextProvider::codex, AIContextScope::global, AIContextOrigin::conditional, 5);
    overrideSkill.resolvedPath = (home / "lib/x").string();
    auto copy = item(home / "-early/.codex/skills/x/SKILL.md", AIContextKind::skill, AIContextProvider::codex,
        AIContextScope::project, AIContextOrigin::conditional, 5);
    // The equal resolved path makes the two files copies of one skill although their file names
    // differ.
    copy.resolvedPath = overrideSkill.resolvedPath;
    const auto rules = item(home / ".codex/skills/x/AGENTS.md", AIContextKind::instruction, AIContextProvider::codex,
        AIContextScope::global, AIContextOrigin::global, 30);
    const auto early = (home / "-early").string();
    const auto other = (home / "other").string();
    const auto rankings = rank({overrideSkill, copy, rules}, {early, other}, home.path(), true);
    using Sources = std::vector<std::pair<std::string, AIContextOrigin>>;
    // Duplicates have to be removed before overrides are applied. At -early the copy wins, the
    // overriding file is gone, and so AGENTS.md counts again.
    EXPECT_EQ(sources(find(rankings, early, AIContextProvider::codex)),
        (Sources {{copy.path, AIContextOrigin::conditional}, {rules.path, AIContextOrigin::global}}));
    // Without a copy in the way the override is kept, and it removes the AGENTS.md next to it.
    EXPECT_EQ(sources(find(rankings, other, AIContextProvider::codex)),
        (Sources {{overrideSkill.path, AIContextOrigin::conditional}}));
}

// Copying the home-level sources into each ranking would make memory grow with folders times home
// items. The list is therefore made of runs that point into shared blocks, and this test compares
// the block addresses.
TEST(FolderRanking, RankingsOfManyFoldersHoldOneCopyOfTheHomeLevelContributions)
{
    FakeHome home;
    home.write(".claude/CLAUDE.md", "Home @~/notes.md\n");
    home.write("notes.md", "n");
    std::vector<AIContextItem> items = {item(home / ".claude/CLAUDE.md", AIContextKind::instruction,
        AIContextProvider::claude, AIContextScope::global, AIContextOrigin::global)};
    // Together with the home CLAUDE.md these 50 skills make 51 home-level contributions.
    for (int s = 0; s < 50; ++s)
        items.push_back(item(home / (".claude/skills/s" + std::to_string(s) + "/SKILL.md"), AIContextKind::skill,
            AIContextProvider::claude, AIContextScope::global, AIContextOrigin::conditional));
    std::set<std::string> roots;
    for (int p = 0; p < 40; ++p) {
        const auto project = home / ("p" + std::to_string(p));
        home.write("p" + std::to_string(p) + "/CLAUDE.md", "project\n");
        items.push_back(projectInstruction(project / "CLAUDE.md", AIContextProvider::claude));
        roots.insert(project.string());
    }
    const auto rankings = rank(items, roots, home.path(), true, {}, 4);
    // Remembers the block of the first claude ranking, to which the later ones are compared.
    const AIContextContributionList::Block* homeBlock = nullptr;
    for (const auto& ranking : rankings) {
        if (ranking.provider != AIContextProvider::claude)
            continue;
        // The home CLAUDE.md and the skills, this folder's CLAUDE.md, then the imported notes.
        ASSERT_EQ(ranking.sources.size(), 53u);
        EXPECT_EQ(ranking.sources[51].item().path, ranking.path + "/CLAUDE.md");
        EXPECT_EQ(ranking.sources[52].item().path, (home / "notes.md").string());
        // The home and project CLAUDE.md count with the helper's default of 100 bytes each and
        // notes.md with the 1 byte on disk. The skills are not instructions and add nothing.
        EXPECT_EQ(ranking.instructionBytes, 100 + 100 + 1);
        const auto* first = ranking.sources.runs().front().block.get();
        if (!homeBlock)
            homeBlock = first;
        EXPECT_EQ(first, homeBlock) << ranking.path;
        // The first run covers exactly the home-level part. The project file and the import shared
        // by all folders come after it.
        EXPECT_EQ(ranking.sources.runs().front().end - ranking.sources.runs().front().begin, 51u);
    }
    // Fails if the loop skipped every ranking, in which case the comparisons above would have
    // checked nothing.
    EXPECT_NE(homeBlock, nullptr);
}

TEST(FolderRanking, StoppedRankingGivesUp)
{
    FakeHome home;
    home.mkdir("w");
    const auto claude = item(home.write(".claude/CLAUDE.md", "@notes.md\n"), AIContextKind::instruction,
        AIContextProvider::claude, AIContextScope::global, AIContextOrigin::global);
    home.write(".claude/notes.md", "notes");
    // The same call without a stop request yields seven rankings, so the empty result below comes
    // from the stop alone.
    EXPECT_EQ(rank({claude}, {(home / "w").string()}, home.path(), true).size(), 7u);
    std::stop_source stop;
    stop.request_stop();
    // The stop is requested before the call. The result must then be empty, not a partial list
    // that could pass for a complete one.
    EXPECT_TRUE(rank({claude}, {(home / "w").string()}, home.path(), true, {}, stop.get_token()).empty());
}

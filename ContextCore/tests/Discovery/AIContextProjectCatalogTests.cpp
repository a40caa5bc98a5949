/*
 * Turns hand-built discovery reports into projects and checks the result: which folders become
 * projects, which locations they get, and in what order their items and providers appear. In each
 * report the items are the files found, while the folder rankings name the candidate folders and
 * carry the contributions that reach them. Most tests pass both through
 * AIContextProjectCatalog::projects and compare location ids, which join a scope and a folder, as
 * in "Project:/work/app". One test covers agentLoads, which picks rankings for a single folder.
 * Expected orders depend on the shared locale, so the fixture sets it around every test.
 */
#include "ContextCore/Discovery/AIContextProjectCatalog.h"
#include "ContextCore/Discovery/InstructionImports.h"
#include "ContextCore/Support/LocalizedOrder.h"

#include <gtest/gtest.h>

#include "ContextCore/tests/TestSupport/TestItems.h"

using namespace ContextCore;

namespace {

// The default size of 10 bytes makes totals easy to check: three counted items must add up to 30.
// The default origin is inherited, so a test that needs a global, conditional or installed-only
// file has to say so.
AIContextItem item(std::string path, AIContextKind kind, AIContextProvider provider,
    AIContextScope scope = AIContextScope::project, AIContextOrigin applicability = AIContextOrigin::inherited,
    std::int64_t bytes = 10)
{
    return Testing::makeItem(
        path, {.provider = provider, .kind = kind, .scope = scope, .applicability = applicability, .bytes = bytes});
}

// With no sources given, a ranking only marks the folder as a candidate project for that provider
// and contributes no files.
AIContextFolderRanking ranking(std::string path, AIContextProvider provider,
    std::vector<AIContextContribution> sources = {}, std::int64_t bytes = 0)
{
    AIContextFolderRanking made;
    // The id has to be built before the next line moves the path away; in the other order it would
    // be made from a moved-from string.
    made.id = std::string(toString(provider)) + ":" + path;
    made.path = std::move(path);
    made.provider = provider;
    made.instructionBytes = bytes;
    made.sources = std::move(sources);
    return made;
}

std::vector<std::string> locationIds(const AIContextProject& project)
{
    std::vector<std::string> ids;
    for (const auto& location : project.locations)
        ids.push_back(location.id);
    return ids;
}

// LocalizedOrder keeps its locale outside the fixture, so a value set here would still hold in
// later tests. Setting it before each test keeps the expected order independent of the machine,
// and setting it again afterwards stops en_US from leaking out.
class AIContextProjectCatalogTest : public ::testing::Test {
protected:
    void SetUp() override { LocalizedOrder::setLocale("en_US"); }
    void TearDown() override { LocalizedOrder::setLocale(""); }
};

} // namespace

// Files alone do not create projects: the catalogue starts from ranked folders, so an item in a
// folder without a ranking gives nothing.
TEST_F(AIContextProjectCatalogTest, NoRankingsGiveNoProjects)
{
    AIContextDiscoveryReport report;
    report.items = {item("/work/app/AGENTS.md", AIContextKind::instruction, AIContextProvider::codex)};
    EXPECT_TRUE(AIContextProjectCatalog::projects(report).empty());
}

TEST_F(AIContextProjectCatalogTest, WorkedExampleHasThreeProjectLocations)
{
    AIContextDiscoveryReport report;
    report.items = {
        item("/home/me/.claude/CLAUDE.md", AIContextKind::instruction, AIContextProvider::claude,
            AIContextScope::global, AIContextOrigin::global),
        item("/work/app/.claude/CLAUDE.md", AIContextKind::instruction, AIContextProvider::claude),
        item("/work/app/.claude/skills/review/SKILL.md", AIContextKind::skill, AIContextProvider::claude,
            AIContextScope::project, AIContextOrigin::conditional),
        item("/work/app/AGENTS.md", AIContextKind::instruction, AIContextProvider::codex),
    };
    // The contributions are taken from report.items by index, so the items must be filled in first
    // and keep their order.
    report.folderRankings = {ranking("/work/app", AIContextProvider::claude,
        {{report.items[0], AIContextOrigin::global}, {report.items[1], AIContextOrigin::local}})};
    const auto projects = AIContextProjectCatalog::projects(report);
    ASSERT_EQ(projects.size(), 1u);
    const auto& project = projects[0];
    EXPECT_EQ(project.id, "/work/app");
    EXPECT_EQ(project.name, "app");
    // Own locations come out with the project folder first and its subfolders after it, and the
    // later checks by index rely on that.
    EXPECT_EQ(locationIds(project),
        (std::vector<std::string> {
            "Project:/work/app", "Project:/work/app/.claude", "Project:/work/app/.claude/skills"}));
    EXPECT_EQ(project.locations[1].name, ".claude");
    EXPECT_EQ(project.locations[2].name, "skills");
    // Only the three files that belong to the project count, at 10 bytes each, which gives 30. The
    // global CLAUDE.md would make it 4 and 40.
    EXPECT_EQ(project.projectItemCount, 3);
    EXPECT_EQ(project.projectLogicalBytes, 30);
    // Codex is listed although the only ranking is Claude's, because the project's own AGENTS.md
    // is a Codex item.
    EXPECT_EQ(project.providers, (std::vector {AIContextProvider::claude, AIContextProvider::codex}));
}

// A ranked folder becomes a project only when it has a file of its own; a file that merely reaches
// it from an enclosing folder is not enough.
TEST_F(AIContextProjectCatalogTest, InheritedFilesAloneMakeNoProject)
{
    AIContextDiscoveryReport report;
    report.items = {item("/work/AGENTS.md", AIContextKind::instruction, AIContextProvider::codex)};
    report.folderRankings
        = {ranking("/work/app", AIContextProvider::codex, {{report.items[0], AIContextOrigin::inherited}})};
    EXPECT_TRUE(AIContextProjectCatalog::projects(report).empty());

    // Once the folder owns a file, the enclosing folder's file shows as an inherited location.
    report.items.push_back(item("/work/app/GEMINI.md", AIContextKind::instruction, AIContextProvider::gemini));
    const auto projects = AIContextProjectCatalog::projects(report);
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(locationIds(projects[0]), (std::vector<std::string> {"Project:/work/app", "Inherited:/work"}));
    // The inherited AGENTS.md is shown but not counted. It does not add its provider either: Codex
    // stays out of the list even though both that file and the ranking are Codex's, and only
    // Gemini, which owns GEMINI.md, remains.
    EXPECT_EQ(projects[0].projectItemCount, 1);
    EXPECT_EQ(projects[0].providers, (std::vector {AIContextProvider::gemini}));
}

// Two rankings of the same folder can offer the same file, but a location shows it once. The
// better origin decides which copy is kept, and on a tie the ranking that comes first does.
TEST_F(AIContextProjectCatalogTest, BetterOriginWinsAndOwnItemsReplaceContributions)
{
    // Both copies have the same path, so they compete for one place. They differ only in their
    // source text, which is how the checks below tell which copy was kept.
    auto shared = item("/work/notes/CLAUDE.md", AIContextKind::instruction, AIContextProvider::claude);
    auto sharedOther = shared;
    sharedOther.source = "Claude \xC2\xB7 Other";
    AIContextDiscoveryReport report;
    report.items = {item("/work/app/CLAUDE.md", AIContextKind::instruction, AIContextProvider::claude)};
    report.folderRankings = {
        ranking("/work/app", AIContextProvider::claude, {{shared, AIContextOrigin::inherited}}),
        ranking("/work/app", AIContextProvider::codex, {{sharedOther, AIContextOrigin::local}}),
    };
    auto projects = AIContextProjectCatalog::projects(report);
    ASSERT_EQ(projects.size(), 1u);
    ASSERT_EQ(projects[0].locations.size(), 2u);
    // The Claude ranking comes first with an inherited copy, yet the Codex ranking's local copy is
    // kept, so origin outweighs position.
    EXPECT_EQ(projects[0].locations[1].items, (std::vector {sharedOther}));

    // Equal origins: the earlier ranking's contribution stays.
    report.folderRankings[1].sources[0].origin = AIContextOrigin::inherited;
    projects = AIContextProjectCatalog::projects(report);
    EXPECT_EQ(projects[0].locations[1].items, (std::vector {shared}));
}

// Global and installed-only files are left out both as items and as contributions. The library
// skill shows that the origin matters and not just the scope: its scope is project and its folder
// is ranked, yet /work/lib/x does not become a project.
TEST_F(AIContextProjectCatalogTest, GlobalAndInstalledFilesNeverShow)
{
    AIContextDiscoveryReport report;
    const auto global = item("/h/.claude/CLAUDE.md", AIContextKind::instruction, AIContextProvider::claude,
        AIContextScope::global, AIContextOrigin::global);
    const auto library = item("/work/lib/x/SKILL.md", AIContextKind::skill, AIContextProvider::project,
        AIContextScope::project, AIContextOrigin::installedOnly);
    report.items = {global, library, item("/work/app/AGENTS.md", AIContextKind::instruction, AIContextProvider::codex)};
    report.folderRankings = {ranking("/work/app", AIContextProvider::claude, {{global, AIContextOrigin::global}}),
        ranking("/work/lib/x", AIContextProvider::codex, {{library, AIContextOrigin::installedOnly}})};
    const auto projects = AIContextProjectCatalog::projects(report);
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(locationIds(projects[0]), (std::vector<std::string> {"Project:/work/app"}));
}

// A project's provider list can hold more than the providers of its own files. Files of the agents
// provider bring in Codex, and an import brings in the provider whose ranking imports the file.
TEST_F(AIContextProjectCatalogTest, ProvidersAddCodexForAgentsAndImports)
{
    AIContextDiscoveryReport report;
    report.items = {item("/work/app/.agents/skills/lint/SKILL.md", AIContextKind::skill, AIContextProvider::agents,
        AIContextScope::project, AIContextOrigin::conditional)};
    auto project
        = AIContextProjectCatalog::projects({report.items, {ranking("/work/app", AIContextProvider::codex)}, {}, 0});
    ASSERT_EQ(project.size(), 1u);
    // Codex is added for the project as a whole, while the skill's location on the next line still
    // lists only agents. A Codex ranking alone would not do it, as the inherited-files test shows
    // with a project that lists just Gemini.
    EXPECT_EQ(project[0].providers, (std::vector {AIContextProvider::agents, AIContextProvider::codex}));
    EXPECT_EQ(project[0].locations[0].providers, (std::vector {AIContextProvider::agents}));

    // Another folder's Claude ranking imports the project's Gemini file: Claude joins that location.
    const auto gemini = item("/work/app/GEMINI.md", AIContextKind::instruction, AIContextProvider::gemini);
    // The copy keeps GEMINI.md's path, so it can be matched with the project's own file; the
    // prefix in its source is what marks it as an import.
    auto imported = gemini;
    imported.source = std::string(InstructionImports::sourcePrefix) + "CLAUDE.md";
    report.items.push_back(gemini);
    // Claude is ranked only for /work/other, a folder without files of its own. It makes no
    // project, but its contribution is still read to find out who else loads files of /work/app.
    report.folderRankings = {ranking("/work/app", AIContextProvider::codex),
        ranking("/work/other", AIContextProvider::claude, {{imported, AIContextOrigin::local}})};
    project = AIContextProjectCatalog::projects(report);
    ASSERT_EQ(project.size(), 1u);
    EXPECT_EQ(
        locationIds(project[0]), (std::vector<std::string> {"Project:/work/app", "Project:/work/app/.agents/skills"}));
    // No separate location appears for the import: Claude joins the one that already holds
    // GEMINI.md.
    EXPECT_EQ(project[0].locations[0].providers, (std::vector {AIContextProvider::claude, AIContextProvider::gemini}));
    // The list joins the providers of both locations with the added Codex. It is in order of name,
    // not in the order of the enum, where Codex comes first.
    EXPECT_EQ(project[0].providers,
        (std::vector {AIContextProvider::agents, AIContextProvider::claude, AIContextProvider::codex,
            AIContextProvider::gemini}));
}

// The folder that owns a file is found from marker folders in its path, such as .claude or
// .agents. Where a path has several markers, the choice between them decides which project gets
// the file.
TEST_F(AIContextProjectCatalogTest, OwnerAndLocationMarkers)
{
    AIContextDiscoveryReport report;
    report.items = {
        // The first marker of the table decides, not the first in the path.
        item("/work/app/.claude/skills/kit/.agents/skills/x/SKILL.md", AIContextKind::skill, AIContextProvider::agents,
            AIContextScope::project, AIContextOrigin::conditional),
        // Cursor and Grok agent folders belong to the project like the others.
        item("/work/app/.cursor/skills/lint/SKILL.md", AIContextKind::skill, AIContextProvider::cursor,
            AIContextScope::project, AIContextOrigin::conditional),
        item("/work/app/.grok/agents/helper.md", AIContextKind::agentDefinition, AIContextProvider::grok,
            AIContextScope::project, AIContextOrigin::conditional),
        // An instruction file in a subfolder belongs to that subfolder.
        item("/work/app/docs/CLAUDE.md", AIContextKind::instruction, AIContextProvider::claude),
    };
    // The kit folder's ranking has no sources; it is there so that the owner found for the first
    // item is a candidate project. The docs folder has no ranking, so its CLAUDE.md can only show
    // up through the contribution to /work/app.
    report.folderRankings
        = {ranking("/work/app", AIContextProvider::claude, {{report.items[3], AIContextOrigin::inherited}}),
            ranking("/work/app/.claude/skills/kit", AIContextProvider::codex, {})};
    const auto projects = AIContextProjectCatalog::projects(report);
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects[0].path, "/work/app");
    // Two things are absent here. The kit skill is missing because the .agents marker gave it to
    // the kit folder, although .claude comes earlier in its path. "Project:/work/app" is missing
    // because no file lies directly in that folder.
    EXPECT_EQ(locationIds(projects[0]),
        (std::vector<std::string> {
            "Project:/work/app/.cursor/skills", "Project:/work/app/.grok/agents", "Inherited:/work/app/docs"}));
    EXPECT_EQ(projects[1].path, "/work/app/.claude/skills/kit");
    EXPECT_EQ(
        locationIds(projects[1]), (std::vector<std::string> {"Project:/work/app/.claude/skills/kit/.agents/skills"}));
    EXPECT_EQ(projects[1].providers, (std::vector {AIContextProvider::agents, AIContextProvider::codex}));
}

// Names are compared as a reader would expect, ignoring case and reading digits as numbers, so
// app9 comes before app10 and Beta comes last. Plain byte order would put Beta first and app10
// before app9.
TEST_F(AIContextProjectCatalogTest, ProjectsAndItemsFollowLocalizedOrder)
{
    AIContextDiscoveryReport report;
    for (const char* folder : {"/w/app10", "/w/Beta", "/w/app9", "/w/alpha"}) {
        report.items.push_back(
            item(std::string(folder) + "/AGENTS.md", AIContextKind::instruction, AIContextProvider::codex));
        report.folderRankings.push_back(ranking(folder, AIContextProvider::codex));
    }
    // These three join AGENTS.md in /w/alpha, which sorts as the first project, so the item check
    // below can use projects[0].
    report.items.push_back(item("/w/alpha/Zeta.md", AIContextKind::instruction, AIContextProvider::claude));
    report.items.push_back(item("/w/alpha/agents10.md", AIContextKind::instruction, AIContextProvider::claude));
    report.items.push_back(item("/w/alpha/agents9.md", AIContextKind::instruction, AIContextProvider::claude));
    std::vector<std::string> names;
    const auto projects = AIContextProjectCatalog::projects(report);
    for (const auto& project : projects)
        names.push_back(project.name);
    EXPECT_EQ(names, (std::vector<std::string> {"alpha", "app9", "app10", "Beta"}));
    std::vector<std::string> items;
    for (const auto& entry : projects[0].locations[0].items)
        items.push_back(entry.name);
    EXPECT_EQ(items, (std::vector<std::string> {"AGENTS.md", "agents9.md", "agents10.md", "Zeta.md"}));
}

// agentLoads keeps the rankings of one folder that stand for a loaded agent. The rankings below
// differ from one another in folder, provider, sources or size, so that each reason for keeping or
// dropping one has its own case.
TEST_F(AIContextProjectCatalogTest, AgentLoadsPickLoadedAgentCards)
{
    // The same Codex item serves nearly all the rankings, so the providers in the result must come
    // from the rankings and not from the item.
    const auto local = item("/w/app/AGENTS.md", AIContextKind::instruction, AIContextProvider::codex);
    const auto plugin = item("/h/.claude/plugins/cache/m/p/1/skills/x/SKILL.md", AIContextKind::skill,
        AIContextProvider::claude, AIContextScope::global, AIContextOrigin::installedOnly);
    // Cursor is dropped because its only source is merely installed, and the last Claude entry
    // because it has no sources. Grok, Agents and Devin are dropped despite a local file and 500
    // bytes, so their provider rules them out. Gemini stays with a conditional file and 0 bytes,
    // so size is no condition. The 900-byte Codex entry belongs to another folder.
    const std::vector<AIContextFolderRanking> rankings = {
        ranking("/w/app", AIContextProvider::codex, {{local, AIContextOrigin::local}}, 100),
        ranking("/w/app", AIContextProvider::claude, {{local, AIContextOrigin::local}}, 100),
        ranking("/w/app", AIContextProvider::gemini, {{local, AIContextOrigin::conditional}}, 0),
        ranking("/w/app", AIContextProvider::cursor, {{plugin, AIContextOrigin::installedOnly}}, 0),
        ranking("/w/app", AIContextProvider::grok, {{local, AIContextOrigin::local}}, 500),
        ranking("/w/app", AIContextProvider::agents, {{local, AIContextOrigin::local}}, 500),
        ranking("/w/app", AIContextProvider::devin, {{local, AIContextOrigin::local}}, 500),
        ranking("/w/other", AIContextProvider::codex, {{local, AIContextOrigin::local}}, 900),
        ranking("/w/app", AIContextProvider::claude, {}, 0),
    };
    std::vector<AIContextProvider> providers;
    for (const auto& load : AIContextProjectCatalog::agentLoads("/w/app", rankings))
        providers.push_back(load.provider);
    // Codex comes before Claude in the input but after it here, so the result does not keep input
    // order.
    EXPECT_EQ(
        providers, (std::vector {AIContextProvider::claude, AIContextProvider::codex, AIContextProvider::gemini}));
    EXPECT_TRUE(AIContextProjectCatalog::agentLoads("/w/none", rankings).empty());
}

// Rankings may share one block of contributions and refer to parts of it. A ranking must add only
// the entries inside its own ranges, even though the rest of the block can be reached through the
// same pointer.
TEST_F(AIContextProjectCatalogTest, RankingsSharingABlockContributeOnlyTheirOwnRanges)
{
    auto imported = item("/work/notes.md", AIContextKind::instruction, AIContextProvider::claude);
    imported.source = std::string(InstructionImports::sourcePrefix) + "CLAUDE.md";
    // The block's indexes matter for the ranges below: 0 is the global file, 1 AGENTS.md, 2 the
    // imported notes and 3 GEMINI.md.
    auto shared = std::make_shared<AIContextContributionList::Block>(AIContextContributionList::Block {
        {item("/home/me/.claude/CLAUDE.md", AIContextKind::instruction, AIContextProvider::claude,
             AIContextScope::global, AIContextOrigin::global),
            AIContextOrigin::global},
        {item("/work/AGENTS.md", AIContextKind::instruction, AIContextProvider::claude), AIContextOrigin::inherited},
        {imported, AIContextOrigin::inherited},
        {item("/work/GEMINI.md", AIContextKind::instruction, AIContextProvider::gemini, AIContextScope::project,
             AIContextOrigin::conditional),
            AIContextOrigin::conditional},
    });
    const auto appClaude = item("/work/app/CLAUDE.md", AIContextKind::instruction, AIContextProvider::claude);
    const auto libClaude = item("/work/lib/CLAUDE.md", AIContextKind::instruction, AIContextProvider::claude);

    AIContextDiscoveryReport sharing;
    sharing.items = {appClaude, libClaude};
    sharing.folderRankings = {ranking("/work/app", AIContextProvider::claude),
        ranking("/work/lib", AIContextProvider::claude), ranking("/work/app", AIContextProvider::gemini)};
    // Ranges include the start and exclude the end. The app's Claude ranking gets entries 0 and 1,
    // the lib ranking 1 to 3, and the app's Gemini ranking only 3. Entry 2, the notes, therefore
    // reaches lib but not app.
    sharing.folderRankings[0].sources.append(shared, 0, 2);
    sharing.folderRankings[0].sources.push_back({appClaude, AIContextOrigin::local});
    sharing.folderRankings[1].sources.append(shared, 1, 4);
    sharing.folderRankings[2].sources.append(shared, 3, 4);

    // The same lists, each in a block of its own.
    AIContextDiscoveryReport copied = sharing;
    // Copying through the iterators gives each ranking a list with the same contributions but no
    // shared block, a baseline for the comparison below.
    for (auto& each : copied.folderRankings)
        each.sources = std::vector<AIContextContribution>(each.sources.begin(), each.sources.end());
    ASSERT_EQ(copied.folderRankings[1].sources.runs().size(), 1u);

    const auto projects = AIContextProjectCatalog::projects(sharing);
    // Sharing is a matter of storage only, so both reports must give equal projects.
    EXPECT_EQ(projects, AIContextProjectCatalog::projects(copied));
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(locationIds(projects[0]), (std::vector<std::string> {"Project:/work/app", "Inherited:/work"}));
    std::vector<std::string> inherited;
    for (const auto& each : projects[0].locations[1].items)
        inherited.push_back(each.path);
    // AGENTS.md comes from the Claude ranking and GEMINI.md from the Gemini one. The global file
    // in the first range is filtered out as usual.
    EXPECT_EQ(inherited, (std::vector<std::string> {"/work/AGENTS.md", "/work/GEMINI.md"}))
        << "the app's Claude ranking does not reach the imported notes";
    // Range 1 to 4 gives lib three inherited files: AGENTS.md, the notes and GEMINI.md. The last
    // of them is what adds Gemini to the providers.
    EXPECT_EQ(projects[1].locations[1].items.size(), 3u);
    EXPECT_EQ(projects[1].locations[1].providers, (std::vector {AIContextProvider::claude, AIContextProvider::gemini}));
}

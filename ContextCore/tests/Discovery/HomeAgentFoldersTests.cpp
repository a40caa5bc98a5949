/*
 * Runs State::discoverGlobals over small fixture homes and checks which agent files it records,
 * with what labels, and which roots, notes and counters it leaves. stateFor moves the system skill
 * folder into the fixture, and discover runs the phase on such a state; tests with other limits,
 * roots or a stop token set up their own State. All settings have to be in place before
 * discoverGlobals runs, and the results are then read from the State's fields.
 */
#include "ContextCore/Discovery/AIContextScanState.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

using namespace ContextCore;
using namespace ContextCore::AIContextDiscovery;

namespace {

// Tests compare the whole vector, so wording and order both count. Adjacent literals join, so
// these four pieces make two notes.
const std::vector<std::string> homeNotes {
    "Codex project ranking uses nearest git root through the selected folder; its default per-project instruction cap "
    "is 32 KiB, so bytes are potential evidence rather than measured loaded bytes.",
    "Claude skills and Cursor rules are conditional. Plugin caches and MCP configuration are not counted as inherited "
    "instructions.",
};

// A scan state over the fixture home whose system skill folder is a fixture folder too.
State stateFor(const Testing::FakeHome& home, Configuration configuration)
{
    State state(std::move(configuration));
    // With the default /etc/codex/skills, skills installed on the machine running the tests could
    // show up among the items.
    state.adminSkillsFolder = home / "etc/codex/skills";
    return state;
}

State discover(const Testing::FakeHome& home)
{
    auto state = stateFor(home, Configuration(home.path()));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
    // void.
    EXPECT_TRUE(state.discoverGlobals().has_value());
    return state;
}

} // namespace

// Keeps the default adminSkillsFolder, so the fourth root is the absolute /etc/codex/skills while
// the others lie under the fixture. The home's roots are reported although the home is empty.
TEST(HomeAgentFolders, EmptyHomeListsTheRootsAndTheTwoNotes)
{
    Testing::FakeHome home;
    State state(Configuration(home.path()));
    ASSERT_TRUE(state.discoverGlobals().has_value());
    const auto root = home.path().string();
    EXPECT_TRUE(state.items.empty());
    EXPECT_EQ(state.coverageRoots,
        (std::vector<std::string> {root + "/.codex", root + "/.claude", root + "/.agents", "/etc/codex/skills",
            root + "/.cursor", root + "/.grok", root + "/.config/devin/skills", root + "/.config/cognition/skills"}));
    EXPECT_EQ(state.notes, homeNotes);
    EXPECT_EQ(state.skippedLinks, 0);
    EXPECT_EQ(state.unreadable, 0);
}

TEST(HomeAgentFolders, EveryPlaceFindsItsFileWithItsLabel)
{
    struct Row {
        const char* file; // relative to the fixture home
        // A skill takes the name of the folder holding SKILL.md, so plan/SKILL.md gives plan.
        // Other kinds take the bare file name, so team/reviewer.toml gives reviewer.toml.
        const char* name;
        AIContextProvider provider;
        AIContextKind kind;
        const char* source;
        // Only the instruction files are global here; rules, skills and agents are conditional,
        // although the scope of each item is global.
        AIContextOrigin applicability;
    };
    using P = AIContextProvider;
    using K = AIContextKind;
    const auto global = AIContextOrigin::global;
    const auto conditional = AIContextOrigin::conditional;
    const Row rows[] = {
        {".codex/AGENTS.md", "AGENTS.md", P::codex, K::instruction, "Codex · Global instructions", global},
        {".codex/AGENTS.override.md", "AGENTS.override.md", P::codex, K::instruction, "Codex · Global instructions",
            global},
        {".codex/skills/plan/SKILL.md", "plan", P::codex, K::skill, "Codex · Personal skills", conditional},
        {".codex/agents/team/reviewer.toml", "reviewer.toml", P::codex, K::agentDefinition, "Codex · Personal agents",
            conditional},
        {".claude/CLAUDE.md", "CLAUDE.md", P::claude, K::instruction, "Claude · Global instructions", global},
        {".claude/skills/plan/SKILL.md", "plan", P::claude, K::skill, "Claude · Personal skills", conditional},
        {".claude/agents/sub/reviewer.md", "reviewer.md", P::claude, K::agentDefinition, "Claude · Personal agents",
            conditional},
        {".claude/rules/style/naming.md", "naming.md", P::claude, K::rule, "Claude · Global rules", conditional},
        {".agents/skills/plan/SKILL.md", "plan", P::agents, K::skill, "Agents · Personal skills", conditional},
        {"etc/codex/skills/plan/SKILL.md", "plan", P::codex, K::skill, "Codex · Admin skills", conditional},
        {".cursorrules", ".cursorrules", P::cursor, K::rule, "Cursor · Global rules", conditional},
        {".cursor/rules/deep/style.mdc", "style.mdc", P::cursor, K::rule, "Cursor · Rules", conditional},
        {".cursor/skills/plan/SKILL.md", "plan", P::cursor, K::skill, "Cursor · Personal skills", conditional},
        {".grok/skills/plan/SKILL.md", "plan", P::grok, K::skill, "Grok · Personal skills", conditional},
        {".grok/agents/reviewer.md", "reviewer.md", P::grok, K::agentDefinition, "Grok · Personal agents", conditional},
        {".config/devin/skills/plan/SKILL.md", "plan", P::devin, K::skill, "Devin · Personal skills", conditional},
        {".config/cognition/skills/plan/SKILL.md", "plan", P::devin, K::skill, "Devin · Personal skills", conditional},
    };
    for (const auto& row : rows) {
        // A fresh home per row means that a single item proves both that the file was found and
        // that no second place claimed it.
        Testing::FakeHome home;
        home.write(row.file, "content");
        const auto state = discover(home);
        const auto path = (home / row.file).string();
        ASSERT_EQ(state.items.size(), 1u) << row.file;
        ASSERT_TRUE(state.items.contains(path)) << row.file;
        const auto& item = state.items.at(path);
        EXPECT_EQ(item.name, row.name) << row.file;
        EXPECT_EQ(item.provider, row.provider) << row.file;
        EXPECT_EQ(item.kind, row.kind) << row.file;
        EXPECT_EQ(item.source, row.source) << row.file;
        EXPECT_EQ(item.applicability, row.applicability) << row.file;
        EXPECT_EQ(item.scope, AIContextScope::global) << row.file;
        EXPECT_EQ(item.logicalBytes, 7) << row.file;
    }

    // The coverage-root places, including the system folder, in their order.
    Testing::FakeHome home;
    const auto state = discover(home);
    const auto root = home.path().string();
    EXPECT_EQ(state.coverageRoots,
        (std::vector<std::string> {root + "/.codex", root + "/.claude", root + "/.agents", root + "/etc/codex/skills",
            root + "/.cursor", root + "/.grok", root + "/.config/devin/skills", root + "/.config/cognition/skills"}));
}

TEST(HomeAgentFolders, FilesThatAreNotRecorded)
{
    Testing::FakeHome home;
    home.write(".codex/agents/helper.md"); // Codex agents are TOML only
    home.write("elsewhere/CLAUDE.md");
    // The target exists, so the file is passed over for being a link and not for dangling. Such a
    // link does not count in skippedLinks either.
    home.symlink(".claude/CLAUDE.md", home / "elsewhere/CLAUDE.md");
    home.mkdir(".cursorrules"); // a folder, not a file
    home.write(".cursor/rules/plain.md"); // Cursor rules are .mdc
    const auto state = discover(home);
    EXPECT_TRUE(state.items.empty());
    EXPECT_EQ(state.skippedLinks, 0);

    // The name refused under .codex/agents counts under .claude/agents. The earlier files are
    // still there, so a size of one also shows that they stay out.
    home.write(".claude/agents/helper.md");
    EXPECT_EQ(discover(home).items.size(), 1u);
}

// The override does not replace AGENTS.md: both become items with the same kind and source, told
// apart by their key.
TEST(HomeAgentFolders, BothCodexInstructionFilesAreRecorded)
{
    Testing::FakeHome home;
    home.write(".codex/AGENTS.md");
    home.write(".codex/AGENTS.override.md");
    const auto state = discover(home);
    ASSERT_EQ(state.items.size(), 2u);
    for (const auto& [id, item] : state.items) {
        EXPECT_EQ(item.kind, AIContextKind::instruction);
        EXPECT_EQ(item.source, "Codex · Global instructions");
    }
}

TEST(HomeAgentFolders, HomeBelowABlockedFolderRecordsNoProbedFile)
{
    Testing::FakeHome fixture;
    for (const char* file : {"build/h/.codex/AGENTS.md", "build/h/.codex/AGENTS.override.md",
             "build/h/.claude/CLAUDE.md", "build/h/.cursorrules"})
        fixture.write(file);
    State state(Configuration(fixture / "build/h"));
    state.adminSkillsFolder = fixture / "etc/codex/skills";
    ASSERT_TRUE(state.discoverGlobals().has_value());
    EXPECT_TRUE(state.items.empty());
    // Four is the number of files written above. As a lower bound it leaves room for entries
    // charged elsewhere.
    EXPECT_GE(state.visited, 4); // every probe still charged its entry
}

TEST(HomeAgentFolders, LimitsAndAllowedRoots)
{
    Testing::FakeHome home;
    home.write(".codex/AGENTS.md");
    home.write(".claude/skills/a/SKILL.md");

    Configuration noEntries(home.path());
    // A budget of zero is no error: the phase succeeds, records nothing and reports the cut
    // through entryLimitReached.
    noEntries.limits.maximumEntries = 0;
    auto limited = stateFor(home, noEntries);
    ASSERT_TRUE(limited.discoverGlobals().has_value());
    EXPECT_TRUE(limited.items.empty());
    EXPECT_TRUE(limited.entryLimitReached);

    Configuration elsewhere(home.path());
    // No global place lies under Projects, so each is refused before it costs an entry and visited
    // stays 0. The eight roots and both notes are still reported, as they do not depend on the
    // allowed roots.
    elsewhere.allowedRoots = std::vector<std::filesystem::path> {home / "Projects"};
    auto refused = stateFor(home, elsewhere);
    ASSERT_TRUE(refused.discoverGlobals().has_value());
    EXPECT_TRUE(refused.items.empty());
    EXPECT_EQ(refused.visited, 0);
    EXPECT_EQ(refused.coverageRoots.size(), 8u);
    EXPECT_EQ(refused.notes, homeNotes);
}

TEST(HomeAgentFolders, CancellationEndsThePhaseWithoutNotes)
{
    Testing::FakeHome home;
    std::stop_source stop;
    State state(Configuration(home.path()), stop.get_token());
    // The token shares the source's stop state, so a request made after the State was built is
    // still seen. Unlike a reached limit, cancellation makes the phase return no value.
    stop.request_stop();
    EXPECT_FALSE(state.discoverGlobals().has_value());
    EXPECT_TRUE(state.notes.empty());
}

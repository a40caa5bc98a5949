/*
 * Runs the policy resolver on SKILL.md files written into a test home and checks the records,
 * runtime policies, name conflicts and order it produces. A test writes a file and gets an item
 * describing it, or builds an item by hand for a second route to the same file; the items are
 * wrapped in a discovery report, resolved to a snapshot, and records are looked up by physical
 * path. Text comes from disk while scope, provider, source and sizes come from the item, so both
 * must agree for a case to mean what it says. The sort locale is shared state outside the fixture,
 * set before each test and reset after it.
 */
#include "ContextCore/Skills/SkillPolicyResolver.h"
#include "ContextCore/Support/LocalizedOrder.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>

using namespace ContextCore;
using ContextCore::Testing::FakeHome;
using M = InvocationMode;
using State = SkillPrecedence::State;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view personalSource = "Claude \u00b7 Personal skills";
constexpr std::string_view projectSource = "Claude \u00b7 Project skills";
// The tests compare these sentences word for word, either as a whole reason or as its ending, so a
// change of wording in the resolver must be repeated here.
constexpr std::string_view sameNameReason
    = "Same-name precedence is unverified; no winner was inferred from scan order.";
constexpr std::string_view caseOnlyReason = "Case-only name collision is unverified; no winner was inferred.";
constexpr std::string_view portableDefault = "No portable restriction was found; runtime default is assumed.";
// Starts with a blank because it is joined straight onto the sentence before it.
constexpr std::string_view notQualified
    = " Enterprise, synced skills and session overrides were not qualified; runtime activation remains unverified.";

class SkillPolicyResolverTest : public ::testing::Test {
protected:
    // Names are sorted by the rules of a locale. Fixing one keeps the expected orders independent
    // of the machine that runs the tests.
    void SetUp() override { LocalizedOrder::setLocale("en_US"); }
    // The locale does not belong to the fixture object, so without this call it would carry over
    // into later tests.
    void TearDown() override { LocalizedOrder::setLocale(""); }

    // Writes a SKILL.md and returns a discovered item for it.
    AIContextItem skill(std::string_view relative, AIContextProvider provider, AIContextScope scope,
        std::string_view source, std::string_view content = {},
        AIContextOrigin applicability = AIContextOrigin::conditional)
    {
        // The file has to exist before the resolver runs: the item holds a path and metadata but
        // no text, so names, descriptions and fingerprints must be read from disk.
        const fs::path file = home.write(relative, content);
        return item(file.string(), provider, scope, source, applicability);
    }

    // Touches no disk, so it can describe a route with no file of its own. In that case the
    // resolved path names the physical file that the route leads to.
    static AIContextItem item(const std::string& path, AIContextProvider provider, AIContextScope scope,
        std::string_view source, AIContextOrigin applicability = AIContextOrigin::conditional,
        std::optional<std::string> resolved = std::nullopt)
    {
        AIContextItem result;
        result.id = path;
        result.path = path;
        result.resolvedPath = std::move(resolved);
        // The item is named after the folder that holds the file: ".claude/skills/deploy/SKILL.md"
        // gives "deploy".
        result.name = lastPathComponent(parentPath(path));
        result.scope = scope;
        result.kind = AIContextKind::skill;
        result.provider = provider;
        result.source = std::string(source);
        // Size and date both follow from the path's length, so routes of different length carry
        // different metadata and a test can tell which one a record used. A path of 40 characters
        // gives 40 bytes and a date of 1,040 seconds.
        result.logicalBytes = static_cast<std::int64_t>(path.size());
        result.allocatedBytes = 4096;
        result.modified = AIContextDate(std::chrono::duration<double>(1'000.0 + static_cast<double>(path.size())));
        result.applicability = applicability;
        return result;
    }

    static SkillCatalogSnapshot resolve(std::vector<AIContextItem> items)
    {
        AIContextDiscoveryReport report;
        report.items = std::move(items);
        // Fixed coverage values let a test check that the resolver hands them on unchanged.
        report.coverage.roots = {"/h"};
        report.coverage.notes = {"note"};
        return SkillPolicyResolver::resolve(report);
    }

    // The reference points into the snapshot, so the caller must keep the snapshot in a variable
    // for as long as the record is used. An unknown id throws and fails the test at once, rather
    // than leaving a null to be read later.
    static const SkillRecord& byID(const SkillCatalogSnapshot& snapshot, const std::string& id)
    {
        for (const auto& record : snapshot.records) {
            if (record.id == id)
                return record;
        }
        throw std::runtime_error("no record " + id);
    }

    FakeHome home;
};

// Gets the digest from the system's sha256sum command, which gives the fingerprint test a value
// computed independently of the resolver.
std::string sha256sumOf(const fs::path& file)
{
    const std::string command = "sha256sum '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    char digest[65] = {};
    // The command prints 64 hexadecimal digits before the file name, so reading stops there. If it
    // prints less, the count shortens the string and the comparison with the fingerprint fails.
    const std::size_t count = std::fread(digest, 1, 64, pipe);
    ::pclose(pipe);
    return std::string(digest, count);
}

} // namespace

TEST_F(SkillPolicyResolverTest, ReportWithoutSkills)
{
    AIContextItem instruction = item("/h/AGENTS.md", AIContextProvider::codex, AIContextScope::global, "Codex");
    // Changing the kind is what keeps this item out of the records; the report's coverage must
    // still come through.
    instruction.kind = AIContextKind::instruction;
    const auto before = std::chrono::system_clock::now();
    const SkillCatalogSnapshot snapshot = resolve({instruction});
    EXPECT_TRUE(snapshot.records.empty());
    EXPECT_EQ(snapshot.coverage.roots, std::vector<std::string> {"/h"});
    EXPECT_EQ(snapshot.coverage.notes, std::vector<std::string> {"note"});
    // Times are compared as fractional seconds since the epoch, with one second of slack on each
    // side.
    EXPECT_GE(snapshot.generatedAt.time_since_epoch().count(),
        std::chrono::duration<double>(before.time_since_epoch()).count() - 1);
    EXPECT_LE(snapshot.generatedAt.time_since_epoch().count(),
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() + 1);
}

TEST_F(SkillPolicyResolverTest, OneRecordPerPhysicalFile)
{
    const AIContextItem real = skill(".claude/skills/deploy/SKILL.md", AIContextProvider::claude,
        AIContextScope::global, personalSource, "---\ndescription: Ships.\n---\n");
    // The link replaces the folder, not the file, so the second route passes through it to the
    // same SKILL.md.
    const fs::path link = home.symlink(".cursor/skills/deploy", home / ".claude/skills/deploy");
    const AIContextItem viaLink = item((link / "SKILL.md").string(), AIContextProvider::cursor, AIContextScope::global,
        "Cursor \u00b7 Personal skills", AIContextOrigin::conditional, real.path);

    // The linked route is passed first, so the order of the exposures below must come from sorting
    // and not from the input.
    const SkillCatalogSnapshot snapshot = resolve({viaLink, real});
    ASSERT_EQ(snapshot.records.size(), 1U);
    const SkillRecord& record = snapshot.records.front();
    EXPECT_EQ(record.id, real.path);
    ASSERT_EQ(record.exposures.size(), 2U);
    EXPECT_EQ(record.exposures[0].logicalPath, real.path); // ".claude" sorts before ".cursor"
    // This item was given no resolved path, and its exposure reports the item's own path instead.
    EXPECT_EQ(record.exposures[0].resolvedPath, real.path);
    EXPECT_EQ(record.exposures[1].logicalPath, viaLink.path);
    EXPECT_EQ(record.exposures[1].resolvedPath, real.path);
    EXPECT_EQ(record.exposures[1].source, "Cursor \u00b7 Personal skills");
    EXPECT_EQ(record.exposedRuntimes(), (std::vector<AgentRuntime> {AgentRuntime::claude, AgentRuntime::cursor}));
    EXPECT_EQ(record.name, "deploy");
    EXPECT_EQ(record.description, "Ships.");
    EXPECT_EQ(record.logicalBytes, real.logicalBytes);
    EXPECT_EQ(record.modified, real.modified);
    // The count includes the definition itself, so 1 means no conflict. Two routes to one physical
    // file are still one definition.
    EXPECT_EQ(record.definitionConflictCount, 1);
    ASSERT_EQ(record.policies.size(), 5U);
    // Every runtime has a policy, exposed or not, in the order of the runtime list. That is why
    // the tests can look up a runtime that cannot reach the skill.
    for (std::size_t i = 0; i < record.policies.size(); ++i)
        EXPECT_EQ(record.policies[i].runtime, allAgentRuntimes[i]);
    EXPECT_EQ(record.policy(AgentRuntime::claude)->reason, portableDefault);
    // Precedence is set only when another definition competes for the name.
    EXPECT_EQ(record.policy(AgentRuntime::claude)->precedence, std::nullopt);
}

TEST_F(SkillPolicyResolverTest, NamesDescriptionsAndFingerprints)
{
    // Without a declared name, the folder of the alphabetically first path names the skill.
    home.write("shared/SKILL.md", "---\ndescription: x\n---\n");
    const std::string physical = (home / "shared/SKILL.md").string();
    // Both routes point at the shared file through their resolved path alone; nothing is written
    // in their own folders.
    const AIContextItem b = item((home / "b-name/SKILL.md").string(), AIContextProvider::claude, AIContextScope::global,
        personalSource, AIContextOrigin::conditional, physical);
    const AIContextItem a = item((home / "a-long-name/SKILL.md").string(), AIContextProvider::grok,
        AIContextScope::global, "Grok", AIContextOrigin::conditional, physical);
    const AIContextItem emptyName = skill(
        "empty/SKILL.md", AIContextProvider::claude, AIContextScope::global, personalSource, "---\nname: \"\"\n---\n");
    const AIContextItem blankName = skill("blank/SKILL.md", AIContextProvider::claude, AIContextScope::global,
        personalSource, "---\nname: \"  \"\ndescription:\n---\n");
    // The explicit length keeps the closing NUL, which would otherwise end the string. The three
    // lines take 4, 10 and 4 bytes, and the NUL makes 19.
    const AIContextItem unreadable = skill("binary/SKILL.md", AIContextProvider::claude, AIContextScope::global,
        personalSource, std::string("---\nname: bin\n---\n\0", 19));
    // The front matter takes 20 bytes and the filler makes up the rest of 65,537, one byte more
    // than 64 KiB.
    const AIContextItem large = skill("large/SKILL.md", AIContextProvider::codex, AIContextScope::global, "Codex",
        "---\nname: large\n---\n" + std::string(65'537 - 20, 'x'));

    const SkillCatalogSnapshot snapshot = resolve({b, a, emptyName, blankName, unreadable, large});
    const SkillRecord& shared = byID(snapshot, physical);
    EXPECT_EQ(shared.name, "a-long-name");
    // "a-long-name" is five characters longer than "b-name", so the two routes differ in size and
    // date. The record must take those of the route that sorts first, although the other was
    // passed first.
    EXPECT_EQ(shared.logicalBytes, a.logicalBytes);
    EXPECT_EQ(shared.modified, a.modified);
    EXPECT_EQ(shared.contentFingerprint, sha256sumOf(physical));
    EXPECT_EQ(shared.contentFingerprint->size(), 64U);

    // A declared but empty name falls back to the folder, so no invocation is a bare "/" or "$".
    const SkillRecord& empty = byID(snapshot, emptyName.path);
    EXPECT_EQ(empty.name, "empty");
    // Only Claude reaches this file, yet the Codex policy still carries an invocation in Codex's
    // own form.
    EXPECT_EQ(empty.policy(AgentRuntime::codex)->invocation, "$empty");
    EXPECT_EQ(empty.policy(AgentRuntime::claude)->invocation, "/empty");
    EXPECT_EQ(byID(snapshot, blankName.path).name, "blank");
    // A description key without a value gives an empty text, while a missing key gives the
    // placeholder checked in the next line.
    EXPECT_EQ(byID(snapshot, blankName.path).description, "");
    EXPECT_EQ(empty.description, "No description declared.");

    // An unreadable document still yields a record, with every exposed policy unverified.
    const SkillRecord& binary = byID(snapshot, unreadable.path);
    // The file declares "bin", but a document that cannot be read supplies no name, so the
    // folder's name is used.
    EXPECT_EQ(binary.name, "binary");
    EXPECT_EQ(binary.description, "No description declared.");
    EXPECT_EQ(binary.contentFingerprint, std::nullopt);
    EXPECT_EQ(binary.policy(AgentRuntime::claude)->mode, M::unverified);
    // No Cursor route leads here, so the mode is unsupported rather than unverified.
    EXPECT_EQ(binary.policy(AgentRuntime::cursor)->mode, M::unsupported);

    const fs::path largePath = large.path;
    ASSERT_EQ(fs::file_size(largePath), 65'537U);
    const SkillRecord& tooLarge = byID(snapshot, large.path);
    EXPECT_EQ(tooLarge.contentFingerprint, std::nullopt);
    // The folder and the declared name are both "large", so this holds whichever of them supplies
    // the name.
    EXPECT_EQ(tooLarge.name, "large");
}

TEST_F(SkillPolicyResolverTest, ClaudePersonalOverridesProject)
{
    const AIContextItem personal = skill(".claude/skills/review/SKILL.md", AIContextProvider::claude,
        AIContextScope::global, personalSource, "---\nname: review\n---\n");
    // This file asks for manual use only, which lets the test tell the mode it declares from the
    // mode it ends up with once it is shadowed.
    const AIContextItem project = skill("Code/app/.claude/skills/review/SKILL.md", AIContextProvider::claude,
        AIContextScope::project, projectSource, "---\nname: review\ndisable-model-invocation: true\n---\n");
    // The same two files reached by Cursor too: no qualified rule there.
    const fs::path cursorLink = home.symlink(".cursor/skills/review", home / ".claude/skills/review");
    const AIContextItem cursorPersonal = item((cursorLink / "SKILL.md").string(), AIContextProvider::cursor,
        AIContextScope::global, "Cursor \u00b7 Personal skills", AIContextOrigin::conditional, personal.path);
    const fs::path projectLink
        = home.symlink("Code/app/.cursor/skills/review", home / "Code/app/.claude/skills/review");
    const AIContextItem cursorProject = item((projectLink / "SKILL.md").string(), AIContextProvider::cursor,
        AIContextScope::project, "Cursor \u00b7 Project skills", AIContextOrigin::conditional, project.path);

    // The project definition comes first in the input, so the personal one cannot win by scan
    // order.
    const SkillCatalogSnapshot snapshot = resolve({project, personal, cursorPersonal, cursorProject});
    ASSERT_EQ(snapshot.records.size(), 2U);
    const SkillRecord& winner = byID(snapshot, personal.path);
    const SkillRecord& loser = byID(snapshot, project.path);

    const SkillRuntimePolicy preferred = *winner.policy(AgentRuntime::claude);
    EXPECT_EQ(preferred.mode, M::automatic);
    // Automatic is the assumed default here, not something the file declares, so it does not count
    // as explicit.
    EXPECT_FALSE(preferred.isExplicit);
    // Winner and loser both name the winner's path; only the state tells them apart.
    EXPECT_EQ(preferred.precedence,
        (SkillPrecedence {State::preferred, personal.path, std::string(SkillPolicyResolver::claudePrecedenceSource)}));
    EXPECT_EQ(preferred.reason,
        std::string(portableDefault)
            + " Preferred among discovered Claude routes: personal skills override project skills."
            + std::string(notQualified));

    const SkillRuntimePolicy shadowed = *loser.policy(AgentRuntime::claude);
    // Being shadowed makes the actual mode unverified and clears the explicit flag, while the
    // desired mode still records what the file asked for. The skill also stays exposed and keeps
    // its invocation.
    EXPECT_EQ(shadowed.mode, M::unverified);
    EXPECT_FALSE(shadowed.isExplicit);
    EXPECT_EQ(shadowed.desiredMode, M::manualOnly);
    EXPECT_EQ(shadowed.invocation, "/review");
    EXPECT_TRUE(shadowed.isExposed);
    EXPECT_EQ(shadowed.precedence,
        (SkillPrecedence {State::shadowed, personal.path, std::string(SkillPolicyResolver::claudePrecedenceSource)}));
    // The reason is built in order: what the file says, which definition shadows it, the rule,
    // then the limits of what was checked.
    EXPECT_EQ(shadowed.reason,
        "SKILL.md disables model invocation. Shadowed among discovered Claude routes by personal "
        "definition "
            + personal.path + ". Personal skills override project skills." + std::string(notQualified));

    // The same two files also compete under Cursor, where neither wins. A result for one runtime
    // must not spill over into another.
    for (const SkillRecord* record : {&winner, &loser}) {
        const SkillRuntimePolicy cursor = *record->policy(AgentRuntime::cursor);
        EXPECT_EQ(cursor.mode, M::unverified);
        EXPECT_FALSE(cursor.isExplicit);
        EXPECT_EQ(cursor.precedence,
            (SkillPrecedence {
                State::unverified, std::nullopt, "No qualified winner rule for this runtime or these routes."}));
        EXPECT_TRUE(cursor.reason.ends_with(std::string(" ") + std::string(sameNameReason))) << cursor.reason;
        EXPECT_EQ(record->policy(AgentRuntime::grok)->precedence, std::nullopt); // not exposed
        // The files compete in two runtimes, but the count is of definitions, so it stays at 2.
        EXPECT_EQ(record->definitionConflictCount, 2);
    }
}

TEST_F(SkillPolicyResolverTest, ClaudeRuleNeedsExactlyOnePersonalDefinitionAndMatchingRoutes)
{
    const std::string unverifiedSource = "No qualified winner rule for this runtime or these routes.";
    {
        // Two project definitions of the same name.
        const auto one = skill(
            "Code/a/.claude/skills/lint/SKILL.md", AIContextProvider::claude, AIContextScope::project, projectSource);
        const auto two = skill(
            "Code/b/.claude/skills/lint/SKILL.md", AIContextProvider::claude, AIContextScope::project, projectSource);
        // Without a personal definition the rule has nothing to prefer, so both project copies
        // stay unverified.
        const auto snapshot = resolve({one, two});
        for (const auto& record : snapshot.records) {
            const auto policy = *record.policy(AgentRuntime::claude);
            EXPECT_EQ(policy.mode, M::unverified);
            EXPECT_EQ(policy.precedence->source, unverifiedSource);
            EXPECT_EQ(policy.reason, std::string(portableDefault) + " " + std::string(sameNameReason));
        }
    }
    {
        // Two personal definitions (a second home-level folder under another label counts as a failing route).
        const auto one
            = skill(".claude/skills/fmt/SKILL.md", AIContextProvider::claude, AIContextScope::global, personalSource);
        const auto two = skill(
            "other/.claude/skills/fmt/SKILL.md", AIContextProvider::claude, AIContextScope::global, personalSource);
        // The loop's range is a member of the temporary snapshot, and binding to it keeps the
        // whole snapshot alive until the loop ends.
        for (const auto& record : resolve({one, two}).records)
            EXPECT_EQ(record.policy(AgentRuntime::claude)->precedence->state, State::unverified);
    }
    {
        // A declared name that differs from its folder: the route does not end in the expected path.
        const auto personal = skill(".claude/skills/ship-it/SKILL.md", AIContextProvider::claude,
            AIContextScope::global, personalSource, "---\nname: ship\n---\n");
        // The project's folder matches its declared name. The personal folder is "ship-it" while
        // the name is "ship", and this one mismatch is enough to leave both unverified.
        const auto project = skill("Code/c/.claude/skills/ship/SKILL.md", AIContextProvider::claude,
            AIContextScope::project, projectSource, "---\nname: ship\n---\n");
        for (const auto& record : resolve({personal, project}).records)
            EXPECT_EQ(record.policy(AgentRuntime::claude)->precedence->state, State::unverified);
    }
    {
        // An installed plugin copy of the same name is no competitor.
        const auto personal
            = skill(".claude/skills/docs/SKILL.md", AIContextProvider::claude, AIContextScope::global, personalSource);
        const auto cached = skill(".claude/plugins/cache/p/skills/docs/SKILL.md", AIContextProvider::claude,
            AIContextScope::global, "Claude \u00b7 Installed plugins", {}, AIContextOrigin::installedOnly);
        // The plugin copy is marked as installed only. Neither record counts the other, so both
        // have a count of 1 and no precedence.
        const auto snapshot = resolve({personal, cached});
        for (const auto& record : snapshot.records) {
            EXPECT_EQ(record.policy(AgentRuntime::claude)->precedence, std::nullopt);
            EXPECT_EQ(record.definitionConflictCount, 1);
        }
    }
}

TEST_F(SkillPolicyResolverTest, CaseOnlyCollisions)
{
    const auto lower = skill(".agents/skills/review/SKILL.md", AIContextProvider::agents, AIContextScope::global,
        "Agents \u00b7 Shared skills");
    const auto upper = skill("Code/x/.agents/skills/Review/SKILL.md", AIContextProvider::agents,
        AIContextScope::project, "Agents \u00b7 Project skills");
    // The files are empty, so the names "review" and "Review" come from their folders.
    const auto snapshot = resolve({lower, upper});
    ASSERT_EQ(snapshot.records.size(), 2U);
    for (const auto& record : snapshot.records) {
        const auto codex = *record.policy(AgentRuntime::codex);
        EXPECT_EQ(codex.mode, M::unverified);
        EXPECT_EQ(codex.precedence->state, State::unverified);
        // Names that differ only in case get their own reason. The routes are of the same kind as
        // in the next test, where identical names coexist; here the case difference rules that
        // out.
        EXPECT_TRUE(codex.reason.ends_with(std::string(" ") + std::string(caseOnlyReason))) << codex.reason;
        // Conflicts are counted without regard to case, so each definition counts the other.
        EXPECT_EQ(record.definitionConflictCount, 2);
    }
}

TEST_F(SkillPolicyResolverTest, CodexListsSharedAgentsSkillsSideBySide)
{
    const auto home1 = skill(".agents/skills/plan/SKILL.md", AIContextProvider::agents, AIContextScope::global,
        "Agents \u00b7 Shared skills", "---\nname: plan\n---\n");
    const auto project = skill("Code/x/.agents/skills/plan/SKILL.md", AIContextProvider::agents,
        AIContextScope::project, "Agents \u00b7 Project skills", "---\nname: plan\n---\n");
    const auto snapshot = resolve({home1, project});
    for (const auto& record : snapshot.records) {
        const auto codex = *record.policy(AgentRuntime::codex);
        // Coexisting skills keep their normal mode, because neither hides the other. The
        // precedence below therefore names no winner.
        EXPECT_EQ(codex.mode, M::automatic);
        EXPECT_FALSE(codex.isExplicit);
        EXPECT_EQ(codex.precedence,
            (SkillPrecedence {
                State::coexisting, std::nullopt, std::string(SkillPolicyResolver::codexPrecedenceSource)}));
        EXPECT_TRUE(codex.reason.ends_with(" Codex can list both same-name skills; these discovered routes have no "
                                           "exclusive winner. Runtime activation remains unverified."))
            << codex.reason;
    }

    // One of them in Codex's own skills folder: no rule, both need review.
    const auto own = skill(".codex/skills/plan/SKILL.md", AIContextProvider::codex, AIContextScope::global,
        "Codex \u00b7 Personal skills", "---\nname: plan\n---\n");
    // The coexistence rule covers the shared agents folders only. With one copy in Codex's own
    // folder the name is the same, but the result falls back to unverified.
    for (const auto& record : resolve({home1, own}).records) {
        EXPECT_EQ(record.policy(AgentRuntime::codex)->mode, M::unverified);
        EXPECT_EQ(record.policy(AgentRuntime::codex)->precedence->state, State::unverified);
    }
}

TEST_F(SkillPolicyResolverTest, ConflictCounts)
{
    // a and b reach different runtimes only; c and d share Claude; e–f–g form a chain.
    const auto a = skill("x/.cursor/skills/one/SKILL.md", AIContextProvider::cursor, AIContextScope::global, "Cursor");
    const auto b = skill("x/.grok/skills/one/SKILL.md", AIContextProvider::grok, AIContextScope::global, "Grok");
    const auto c = skill("y/.claude/skills/two/SKILL.md", AIContextProvider::claude, AIContextScope::global, "Claude");
    const auto d = skill("z/.claude/skills/two/SKILL.md", AIContextProvider::claude, AIContextScope::global, "Claude");

    AIContextItem e = skill("e/three/SKILL.md", AIContextProvider::cursor, AIContextScope::global, "Cursor");
    AIContextItem f1 = skill("f/three/SKILL.md", AIContextProvider::cursor, AIContextScope::global, "Cursor");
    // A second route to f1's file, this time for Devin. It makes one definition reachable from
    // both Cursor and Devin, which links e and g through it.
    AIContextItem f2 = item((home / "f2/three/SKILL.md").string(), AIContextProvider::devin, AIContextScope::global,
        "Devin", AIContextOrigin::conditional, f1.path);
    AIContextItem g = skill("g/three/SKILL.md", AIContextProvider::devin, AIContextScope::global, "Devin");

    const auto snapshot = resolve({a, b, c, d, e, f1, f2, g});
    // Each count is the definition itself plus those that share its name and at least one runtime.
    // The middle file meets e under Cursor and g under Devin, giving 3; e and g share no runtime,
    // so each has 2. Conflicts do not pass along the chain.
    const std::map<std::string, int> expected = {
        {a.path, 1},
        {b.path, 1},
        {c.path, 2},
        {d.path, 2},
        {e.path, 2},
        {f1.path, 3},
        {g.path, 2},
    };
    for (const auto& [id, count] : expected)
        EXPECT_EQ(byID(snapshot, id).definitionConflictCount, count) << id;
}

TEST_F(SkillPolicyResolverTest, FinalOrder)
{
    const auto beta2 = skill("b2/Beta/SKILL.md", AIContextProvider::cursor, AIContextScope::global, "Cursor");
    const auto beta1 = skill("b1/beta/SKILL.md", AIContextProvider::grok, AIContextScope::global, "Grok");
    const auto alpha = skill("a/alpha/SKILL.md", AIContextProvider::claude, AIContextScope::global, "Claude");
    const auto app10 = skill("n/app10/SKILL.md", AIContextProvider::claude, AIContextScope::global, "Claude");
    const auto app9 = skill("n/app9/SKILL.md", AIContextProvider::claude, AIContextScope::global, "Claude");
    // The items go in unsorted and from different runtimes, so the result shows that names decide
    // the order and that runtimes do not group it.
    const auto snapshot = resolve({beta2, app10, beta1, alpha, app9});
    std::vector<std::string> ids;
    for (const auto& record : snapshot.records)
        ids.push_back(record.id);
    // Digits compare as numbers, so app9 comes before app10, and case does not separate "beta"
    // from "Beta". Plain byte order would put "Beta" first and app10 before app9.
    EXPECT_EQ(ids, (std::vector<std::string> {alpha.path, app9.path, app10.path, beta1.path, beta2.path}));
}

TEST_F(SkillPolicyResolverTest, ManyLongBlockDescriptionsResolveWholeAndCanBeStopped)
{
    // 2,000 documents just under the read bound, each a block description of one-word lines.
    std::string content = "---\nname: wide\ndescription: |\n";
    std::size_t lines = 0;
    for (; content.size() < 65000; ++lines)
        content += "  a\n";
    content += "---\n";
    std::vector<AIContextItem> items;
    for (int i = 0; i < 2000; ++i)
        items.push_back(skill("s/" + std::to_string(i) + "/SKILL.md", AIContextProvider::claude, AIContextScope::global,
            personalSource, content));
    // Their speed is measured in the benchmarks.
    const auto snapshot = resolve(items);
    ASSERT_EQ(snapshot.records.size(), 2000u);
    // Each line adds its letter and a line break, and the last break is dropped: 16,243 lines give
    // 32,485 characters. A shorter result would mean the text was cut.
    EXPECT_EQ(snapshot.records.front().description.size(), lines * 2 - 1);

    AIContextDiscoveryReport report;
    // The list can be moved now because the earlier call worked on its own copy.
    report.items = std::move(items);
    std::stop_source stop;
    // The stop is requested before the call, so the resolver must notice it by itself and return
    // the cancellation error instead of a partial snapshot.
    stop.request_stop();
    const auto stopped = SkillPolicyResolver::resolve(report, stop.get_token());
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), CancellationError {});
}

TEST_F(SkillPolicyResolverTest, UnreadableReasonNamesTheCause)
{
    // Each row breaks reading in a different way. The first ends in a NUL, kept by the explicit
    // length of 19. The second holds the byte E9 followed by a line break, which is not a complete
    // UTF-8 sequence. The third has 70,000 bytes, more than the 65,536 allowed.
    const struct {
        std::string_view folder;
        // This field owns its text, since two rows build their content at run time and a view of
        // it would dangle. The other two fields can be views because they refer to literals.
        std::string content;
        std::string_view reason;
    } cases[] = {
        {"nul", std::string("---\nname: nul\n---\n\0", 19),
            "SKILL.md contains NUL bytes; invocation controls are unavailable."},
        {"latin1", "---\nname: caf\xE9\n---\n",
            "SKILL.md is not valid UTF-8 text; invocation controls are unavailable."},
        {"large", std::string(70000, 'a'),
            "SKILL.md could not be read within the 64 KiB safety bound; invocation controls are unavailable."},
    };
    for (const auto& c : cases) {
        const auto item = skill("skills/" + std::string(c.folder) + "/SKILL.md", AIContextProvider::claude,
            AIContextScope::global, personalSource, c.content);
        // Each file is resolved alone, so no name conflict can add a sentence to the reason.
        const auto snapshot = resolve({item});
        ASSERT_EQ(snapshot.records.size(), 1u) << c.folder;
        EXPECT_FALSE(snapshot.records[0].contentFingerprint.has_value()) << c.folder;
        for (const auto& policy : snapshot.records[0].policies) {
            // Only Claude has a route to these files, so only its policy is expected to explain
            // the failed read.
            if (policy.runtime == AgentRuntime::claude) {
                EXPECT_EQ(policy.reason, c.reason) << c.folder;
            }
        }
    }
}

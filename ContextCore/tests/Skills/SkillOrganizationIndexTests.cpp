/*
 * Checks the labels, filters and sort orders used to list skills by invocation, location, copies,
 * agents and name, on records built in memory. The central call is matching, which drops the
 * records that fail the runtime, mode and scope filters and sorts the rest by a text key, with the
 * id to settle ties. The last test rebuilds that order from sortKey alone and tries the filter
 * through passes, so the separate pieces and matching must agree. It ends with the splitting and
 * matching of search words in the library index.
 */
#include "ContextCore/Skills/SkillOrganizationIndex.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "ContextCore/Skills/SkillLibraryIndex.h"
#include "ContextCore/tests/Skills/SkillRecordFixtures.h"

namespace ContextCore {
namespace {

using namespace Testing;
using Mode = InvocationMode;
using Runtime = AgentRuntime;
using Scope = AIContextScope;
using SkillOrganizationIndex::matching;

// For calls where the number of copies plays no part; only sorting by copies needs real counts.
const std::map<std::string, int> noCounts;

TEST(SkillOrganizationIndexTests, InvocationLabels)
{
    const auto mixed = record("/h/s/SKILL.md", "s", {},
        {policy(Runtime::codex, Mode::automatic), policy(Runtime::claude, Mode::manualOnly),
            policy(Runtime::cursor, Mode::disabled, false)});
    // Without a chosen runtime only exposed policies are compared. Automatic and manualOnly
    // differ, so the label is mixed; the unexposed Cursor policy plays no part.
    EXPECT_EQ(SkillOrganizationIndex::invocation(mixed, std::nullopt), "Mixed \u00B7 per agent");
    EXPECT_EQ(SkillOrganizationIndex::invocation(mixed, Runtime::codex), "Auto-invocable");
    EXPECT_EQ(SkillOrganizationIndex::invocation(mixed, Runtime::claude), "Manual only");
    // For a chosen runtime the label follows its mode even when it is not exposed, and a runtime
    // without a policy, such as Grok here, reads as needing review.
    EXPECT_EQ(SkillOrganizationIndex::invocation(mixed, Runtime::cursor), "Disabled");
    EXPECT_EQ(SkillOrganizationIndex::invocation(mixed, Runtime::grok), "Needs review");

    // The only policy is unexposed, so nothing is left to compare and the label says so, although
    // the mode itself is automatic.
    const auto hidden = record("/h/s/SKILL.md", "s", {}, {policy(Runtime::codex, Mode::automatic, false)});
    EXPECT_EQ(SkillOrganizationIndex::invocation(hidden, std::nullopt), "Not exposed");
    // When all exposed runtimes agree, their common label is shown in place of the mixed one.
    const auto single = record(
        "/h/s/SKILL.md", "s", {}, {policy(Runtime::codex, Mode::modelOnly), policy(Runtime::claude, Mode::modelOnly)});
    EXPECT_EQ(SkillOrganizationIndex::invocation(single, std::nullopt), "Model only");
}

TEST(SkillOrganizationIndexTests, LocationLabels)
{
    // The kinds of scope count, not the number of routes: two project routes and one global give
    // the same label as one of each.
    EXPECT_EQ(SkillOrganizationIndex::location(record("/h/s/SKILL.md", "s",
                  {exposure("/p/a/SKILL.md", Scope::project), exposure("/h/s/SKILL.md"),
                      exposure("/q/SKILL.md", Scope::project)})),
        "Global + Project");
    EXPECT_EQ(SkillOrganizationIndex::location(record("/h/s/SKILL.md", "s", {exposure("/p/SKILL.md", Scope::project)})),
        "Project");
    EXPECT_EQ(SkillOrganizationIndex::location(record("/h/s/SKILL.md", "s")), "Library only");
    // Where the skill's own file lives outranks its routes: it has a global exposure here, yet the
    // plugin label wins.
    EXPECT_EQ(SkillOrganizationIndex::location(record("/h/plugins/cache/s/SKILL.md", "s", {exposure("/h/x/SKILL.md")})),
        "Plugin managed");
    EXPECT_EQ(SkillOrganizationIndex::location(record("/etc/s/SKILL.md", "s")), "System managed");
}

TEST(SkillOrganizationIndexTests, FiltersByScopeAndInvocation)
{
    // /a has a Claude policy whose desired mode differs from its current one, and /b a Codex
    // policy where the two agree. /c has policies but none exposed, and /d has only an unexposed,
    // unverified Grok policy.
    const std::vector<SkillRecord> records {
        record("/a", "a", {exposure("/a/SKILL.md")},
            {policy(Runtime::codex, Mode::automatic),
                policy(Runtime::claude, Mode::manualOnly, true, Mode::automatic)}),
        record("/b", "b", {exposure("/b/SKILL.md", Scope::project)},
            {policy(Runtime::codex, Mode::automatic, true, Mode::automatic),
                policy(Runtime::claude, Mode::manualOnly)}),
        record("/c", "c", {},
            {policy(Runtime::codex, Mode::unsupported, false), policy(Runtime::claude, Mode::automatic, false)}),
        record("/d", "d", {exposure("/d/SKILL.md")}, {policy(Runtime::grok, Mode::unverified, false)}),
    };
    struct Case {
        const char* name;
        std::optional<Runtime> runtime;
        std::optional<Mode> mode;
        std::optional<Scope> scope;
        std::vector<std::string> expected;
    };
    // Needs review takes in unverified modes and desired modes that differ from the current one,
    // so /a matches through Claude and /b does not. Without a runtime, automatic asks for an
    // exposed policy, which leaves out /c; with Claude chosen, exposure is not asked for and /c
    // matches. A record without a policy for the chosen runtime matches neither review nor not
    // exposed, which is why /d is absent from the Codex rows.
    const Case cases[] = {
        {"no filters", std::nullopt, std::nullopt, std::nullopt, {"/a", "/b", "/c", "/d"}},
        {"project scope", std::nullopt, std::nullopt, Scope::project, {"/b"}},
        {"needs review, any runtime", std::nullopt, Mode::unverified, std::nullopt, {"/a", "/d"}},
        {"needs review for Codex", Runtime::codex, Mode::unverified, std::nullopt, {}},
        {"needs review for Claude", Runtime::claude, Mode::unverified, std::nullopt, {"/a"}},
        {"not exposed, any runtime", std::nullopt, Mode::unsupported, std::nullopt, {"/c", "/d"}},
        {"not exposed for Codex", Runtime::codex, Mode::unsupported, std::nullopt, {"/c"}},
        {"automatic, any runtime", std::nullopt, Mode::automatic, std::nullopt, {"/a", "/b"}},
        {"automatic for Claude, exposed or not", Runtime::claude, Mode::automatic, std::nullopt, {"/c"}},
        {"manual in global scope", std::nullopt, Mode::manualOnly, Scope::global, {"/a"}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ids(matching(records, test.runtime, test.mode, test.scope, SkillSortField::name, true, noCounts)),
            test.expected)
            << test.name;
}

TEST(SkillOrganizationIndexTests, SortsByTextKeysWithIdTieBreakAlwaysAscending)
{
    const std::vector<SkillRecord> copies {
        record("/c", "c"), record("/a", "a"), record("/b", "b"), record("/d", "d"), record("/e", "e")};
    // Keys are text, yet counts must sort by value: 2, 10, 10, 100, where plain digits would put
    // 10 and 100 before 2. /e has no entry and sorts below 2.
    const std::map<std::string, int> counts {{"/a", 100}, {"/b", 10}, {"/c", 2}, {"/d", 10}};
    EXPECT_EQ(ids(matching(copies, std::nullopt, std::nullopt, std::nullopt, SkillSortField::copies, true, counts)),
        (std::vector<std::string> {"/e", "/c", "/b", "/d", "/a"}));
    // Turning the direction round reverses the keys but not the ties: /b still comes before /d,
    // both having 10.
    EXPECT_EQ(ids(matching(copies, std::nullopt, std::nullopt, std::nullopt, SkillSortField::copies, false, counts)),
        (std::vector<std::string> {"/a", "/b", "/d", "/c", "/e"}));

    // Only exposed policies count, giving 0, 1 and 2 agents for /none, /claude and /both. Names
    // and ids run the other way, so neither could produce this order by chance.
    const std::vector<SkillRecord> agents {
        record("/both", "x", {}, {policy(Runtime::codex, Mode::automatic), policy(Runtime::claude, Mode::automatic)}),
        record("/claude", "y", {}, {policy(Runtime::claude, Mode::automatic)}),
        record("/none", "z", {}, {policy(Runtime::claude, Mode::automatic, false)}),
    };
    EXPECT_EQ(ids(matching(agents, std::nullopt, std::nullopt, std::nullopt, SkillSortField::agents, true, noCounts)),
        (std::vector<std::string> {"/none", "/claude", "/both"}));

    // Records with both kinds of route come first, then global only, library, plugin, project and
    // system. s1 and s4 share a label, so their ids decide.
    const std::vector<SkillRecord> locations {
        record("/h/s2/SKILL.md", "s", {exposure("/x", Scope::project)}),
        record("/h/s1/SKILL.md", "s", {exposure("/x"), exposure("/y", Scope::project)}),
        record("/etc/s/SKILL.md", "s"),
        record("/h/plugins/cache/s/SKILL.md", "s"),
        record("/h/s3/SKILL.md", "s"),
        record("/h/s0/SKILL.md", "s", {exposure("/x")}),
        record("/h/s4/SKILL.md", "s", {exposure("/x"), exposure("/y", Scope::project)}),
    };
    EXPECT_EQ(
        ids(matching(locations, std::nullopt, std::nullopt, std::nullopt, SkillSortField::location, true, noCounts)),
        (std::vector<std::string> {"/h/s1/SKILL.md", "/h/s4/SKILL.md", "/h/s0/SKILL.md", "/h/s3/SKILL.md",
            "/h/plugins/cache/s/SKILL.md", "/h/s2/SKILL.md", "/etc/s/SKILL.md"}));

    // Alpha and alpha have the same key once case is ignored, so /0 comes before /1 in both
    // directions and only beta changes place.
    const std::vector<SkillRecord> names {record("/2", "beta"), record("/1", "Alpha"), record("/0", "alpha")};
    EXPECT_EQ(ids(matching(names, std::nullopt, std::nullopt, std::nullopt, SkillSortField::name, true, noCounts)),
        (std::vector<std::string> {"/0", "/1", "/2"}));
    EXPECT_EQ(ids(matching(names, std::nullopt, std::nullopt, std::nullopt, SkillSortField::name, false, noCounts)),
        (std::vector<std::string> {"/2", "/0", "/1"}));

    // The order follows the labels as text: "Auto-invocable", "Manual only", then "Needs review"
    // for the record without a Codex policy.
    const std::vector<SkillRecord> invocations {
        record("/m", "m", {}, {policy(Runtime::codex, Mode::manualOnly)}),
        record("/a", "a", {}, {policy(Runtime::codex, Mode::automatic)}),
        record("/n", "n"),
    };
    EXPECT_EQ(ids(matching(
                  invocations, Runtime::codex, std::nullopt, std::nullopt, SkillSortField::invocation, true, noCounts)),
        (std::vector<std::string> {"/a", "/m", "/n"}));

    // A sort field is read back from its display text, not from the name of the enumerator, so
    // changing that text also changes what can be parsed.
    EXPECT_EQ(fromString<SkillSortField>("Agent access"), SkillSortField::agents);
    EXPECT_EQ(fromString<SkillSortField>("agents"), std::nullopt);
}

// The pieces screens use to keep their own index: each key made once, the same order and filter.
TEST(SkillOrganizationIndexTests, KeysAndFiltersGiveMatchingsOrder)
{
    // Beta and beta share a name key, so sorting by name has a tie that only the id can settle:
    // /h/a goes before /h/b.
    const std::vector<SkillRecord> records {
        record("/h/b/SKILL.md", "Beta", {exposure("/h/b/SKILL.md")}, {policy(Runtime::codex, Mode::automatic)}),
        record("/h/a/SKILL.md", "beta", {exposure("/p/a/SKILL.md", Scope::project)},
            {policy(Runtime::codex, Mode::manualOnly)}),
        record("/h/c/SKILL.md", "alpha", {}, {policy(Runtime::codex, Mode::automatic, false)}),
    };
    for (const bool ascending : {true, false}) {
        for (const SkillSortField sort : allSkillSortFields) {
            const auto expected
                = matching(records, std::nullopt, std::nullopt, std::nullopt, sort, ascending, noCounts);
            std::vector<std::pair<std::string, std::string>> keyed;
            // The key is made once for each record and kept with the id, so the sort compares
            // stored strings and doesn't build keys again.
            for (const auto& each : records)
                keyed.emplace_back(SkillOrganizationIndex::sortKey(each, sort, std::nullopt, noCounts), each.id);
            // Direction applies to the key alone. Reversing a sorted list instead would turn the
            // ids round within a tie and no longer agree with matching.
            std::ranges::stable_sort(keyed, [&](const auto& a, const auto& b) {
                return a.first == b.first ? a.second < b.second : (ascending ? a.first < b.first : a.first > b.first);
            });
            // Must hold before the loop, which uses one index for both lists.
            ASSERT_EQ(expected.size(), keyed.size());
            for (std::size_t index = 0; index < keyed.size(); ++index)
                EXPECT_EQ(expected[index].id, keyed[index].second);
        }
    }
    // The same record passes for global scope and fails for project scope, since its only route is
    // global. records[1] fails because its Codex mode is manualOnly.
    EXPECT_TRUE(SkillOrganizationIndex::passes(records[0], Runtime::codex, Mode::automatic, Scope::global));
    EXPECT_FALSE(SkillOrganizationIndex::passes(records[0], Runtime::codex, Mode::automatic, Scope::project));
    EXPECT_FALSE(SkillOrganizationIndex::passes(records[1], Runtime::codex, Mode::automatic, std::nullopt));

    // Words are lower-cased and split at spaces, tabs and the no-break space U+00A0, which pasted
    // text may contain. Runs of blanks leave no empty terms.
    EXPECT_EQ(SkillLibraryIndex::queryTerms("  Deploy\tRELEASE \u00A0notes "),
        (std::vector<std::string> {"deploy", "release", "notes"}));
    EXPECT_TRUE(SkillLibraryIndex::queryTerms(" \n ").empty());
    // Terms are found inside words and in any order, so "ship" matches "ships". All of them must
    // be present, and with no terms everything matches, so an empty search hides nothing.
    EXPECT_TRUE(SkillLibraryIndex::containsTerms("ships the release notes", {"notes", "ship"}));
    EXPECT_FALSE(SkillLibraryIndex::containsTerms("ships the release", {"notes", "ship"}));
    EXPECT_TRUE(SkillLibraryIndex::containsTerms("anything", {}));
}

} // namespace
} // namespace ContextCore

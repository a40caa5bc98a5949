/*
 * Pins down the small value types that the rest of discovery relies on: enum texts, items and
 * their JSON form, contributions, sorting, folder rankings, limits, configuration and coverage.
 * Many of these results are visible outside the code, as stored keys or as messages, so the tests
 * compare exact strings and exact order. Each test builds its values in memory and scans no
 * folders. Only the sort test touches shared state, the locale, which it sets at its start and
 * again at its end.
 */
#include "ContextCore/Discovery/AIContextContribution.h"
#include "ContextCore/Discovery/AIContextCoverage.h"
#include "ContextCore/Discovery/AIContextDiscoveryConfiguration.h"
#include "ContextCore/Discovery/AIContextFileSort.h"
#include "ContextCore/Discovery/AIContextFolderRanking.h"
#include "ContextCore/Discovery/AIContextItem.h"
#include "ContextCore/Support/LocalizedOrder.h"
#include "ContextCore/Support/SkillManagementError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ContextCore/tests/TestSupport/TestItems.h"

using namespace ContextCore;

namespace {

// Size and name have defaults, so each test spells out only what it is about. The path comes first
// because sorting falls back on it when other keys are equal.
AIContextItem item(std::string path, std::string name = "AGENTS.md", std::int64_t bytes = 10)
{
    return Testing::makeItem(
        path, {.bytes = bytes, .source = "Codex \xC2\xB7 Global instructions", .name = std::move(name)});
}

std::vector<std::string> paths(const std::vector<AIContextItem>& items)
{
    std::vector<std::string> result;
    for (const auto& entry : items)
        result.push_back(entry.path);
    return result;
}

} // namespace

TEST(AIContextVocabulary, RawValuesAreExactAndOrdered)
{
    EXPECT_EQ(fromString<AIContextProvider>("Codex"), AIContextProvider::codex);
    // The texts must match exactly, including case. Anything else gives no value rather than a
    // nearest match.
    EXPECT_EQ(fromString<AIContextProvider>("codex"), std::nullopt);
    EXPECT_EQ(fromString<AIContextProvider>("CODEX"), std::nullopt);
    EXPECT_EQ(toString(AIContextOrigin::installedOnly), "Installed only");
    EXPECT_EQ(toString(AIContextKind::mcpConfig), "MCP config");
    EXPECT_EQ(toString(AIContextKind::agentDefinition), "Agent definition");
    EXPECT_EQ(toString(AIContextFileSort::modified), "Last modified");

    // allCases follows the order of declaration, which is not alphabetical. Reordering the enum
    // would change every list built from it.
    const auto providers = allCases<AIContextProvider>();
    std::vector<std::string> names;
    for (auto provider : providers)
        names.emplace_back(toString(provider));
    EXPECT_EQ(names,
        (std::vector<std::string> {"Codex", "Claude", "Agents", "Cursor", "Devin", "Grok", "Gemini", "Project"}));
    EXPECT_EQ(allCases<AIContextOrigin>().size(), 5u);
    EXPECT_EQ(allCases<AIContextProjectLocationScope>().back(), AIContextProjectLocationScope::installed);
}

// Each field that is set here differs from the helper's value, so one that is lost in writing or
// reading shows up in the final comparison.
TEST(AIContextItemJSON, RoundTripsWithKeysInFieldOrder)
{
    AIContextItem original = item("/h/.claude/skills/deploy/SKILL.md", "deploy", 1234);
    original.resolvedPath = "/src/skills/deploy/SKILL.md";
    original.kind = AIContextKind::agentDefinition;
    original.scope = AIContextScope::project;
    original.provider = AIContextProvider::claude;
    original.applicability = AIContextOrigin::installedOnly;
    // The fraction of a second checks that the time is not cut to whole seconds on its way through
    // JSON.
    original.modified = AIContextDate(std::chrono::duration<double>(1765432100.123456789));

    const auto json = toJSON(original);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    // The order can be checked because ordered_json keeps keys as they were inserted; the default
    // json type would sort them by name.
    EXPECT_EQ(keys,
        (std::vector<std::string> {"id", "path", "resolvedPath", "name", "scope", "kind", "provider", "source",
            "logicalBytes", "allocatedBytes", "modified", "applicability"}));
    EXPECT_EQ(json["kind"], "Agent definition");
    EXPECT_EQ(json["applicability"], "Installed only");
    EXPECT_EQ(json["scope"], "Project");
    EXPECT_TRUE(json["logicalBytes"].is_number_integer());

    // Going through text, not just through the JSON object, also covers the printing and parsing
    // of the numbers.
    const auto decoded = itemFromJSON(nlohmann::ordered_json::parse(json.dump()));
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(*decoded, original);
}

// Reading is lenient about extra keys and strict about the known ones. An optional field may be
// absent, but a missing required key, an unknown enum text or a number of the wrong type fails the
// whole item.
TEST(AIContextItemJSON, ResolvedPathIsOptionalAndUnknownRawValuesFail)
{
    auto json = toJSON(item("/h/.codex/AGENTS.md"));
    EXPECT_FALSE(json.contains("resolvedPath"));
    EXPECT_FALSE(json.contains("unreadable"));
    // An unknown key is skipped, so data with additional fields can still be read.
    json["extra"] = "ignored";
    const auto decoded = itemFromJSON(json);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->resolvedPath, std::nullopt);
    EXPECT_FALSE(decoded->unreadable);

    // An unreadable import keeps its flag, written last and only when set.
    AIContextItem unreadable = item("/h/w/environ.md");
    unreadable.unreadable = true;
    const auto flagged = toJSON(unreadable);
    // back() is the value inserted last, which proves that the flag follows all the other keys.
    EXPECT_EQ(flagged.back(), true);
    EXPECT_EQ(flagged["unreadable"], true);
    EXPECT_EQ(itemFromJSON(flagged), unreadable);

    auto lowerCaseKind = json;
    // The written form is "Instruction" with a capital, so the lower-case text is unknown and must
    // not be accepted.
    lowerCaseKind["kind"] = "instruction";
    EXPECT_FALSE(itemFromJSON(lowerCaseKind).has_value());

    auto missingSource = json;
    missingSource.erase("source");
    EXPECT_FALSE(itemFromJSON(missingSource).has_value());

    auto fractionalBytes = json;
    // A fractional size is refused instead of being cut down to 1.
    fractionalBytes["logicalBytes"] = 1.5;
    EXPECT_FALSE(itemFromJSON(fractionalBytes).has_value());

    EXPECT_FALSE(itemFromJSON(nlohmann::ordered_json::array()).has_value());
}

// The origin is part of the id because one file can reach different folders in different ways.
// With the path alone, a local and an inherited contribution of the same file would have the same
// id.
TEST(AIContextContribution, IdCombinesItemAndOrigin)
{
    const auto file = item("/w/app/AGENTS.md");
    const AIContextContribution local {file, AIContextOrigin::local};
    const AIContextContribution inherited {file, AIContextOrigin::inherited};
    EXPECT_EQ(local.id(), "/w/app/AGENTS.md:Local");
    EXPECT_NE(local.id(), inherited.id());
}

// Building a contribution from an item makes a shared copy of its own, while passing sharedItem()
// on reuses the existing one. Equality must not depend on which of the two happened, so it
// compares the item's values and the origin.
TEST(AIContextContribution, EqualityComparesItemValuesNotSharedCopies)
{
    const auto file = item("/w/app/AGENTS.md");
    const AIContextContribution first {file, AIContextOrigin::local};
    const AIContextContribution separateCopy {file, AIContextOrigin::local};
    const AIContextContribution sameCopy {first.sharedItem(), AIContextOrigin::local};
    // The pointers differ, which makes sure that the next check really compares values and does
    // not succeed through a shared address.
    EXPECT_NE(first.sharedItem(), separateCopy.sharedItem());
    EXPECT_EQ(first, separateCopy);
    EXPECT_EQ(first, sameCopy);
    EXPECT_NE(first, (AIContextContribution {first.sharedItem(), AIContextOrigin::inherited}));

    auto bigger = file;
    // A difference in one field, here a single byte of size, is enough to make two contributions
    // unequal.
    bigger.logicalBytes += 1;
    EXPECT_NE(first, (AIContextContribution {bigger, AIContextOrigin::local}));
    // A default contribution must behave like one made from an empty item with a local origin,
    // even though no item was passed in.
    EXPECT_EQ(AIContextContribution {}, (AIContextContribution {AIContextItem {}, AIContextOrigin::local}));
}

TEST(AIContextFileSort, SortsByKeyWithPathTieBreak)
{
    LocalizedOrder::setLocale("en_US");
    auto a = item("/b/x", "Notes 10");
    auto b = item("/a/x", "notes 2");
    auto c = item("/c/x", "notes 2");
    // "notes 2" comes before "Notes 10" because numbers are compared by value and case is ignored.
    // The two files named "notes 2" tie, and the path puts /a/x before /c/x.
    EXPECT_EQ(
        paths(sorted({a, c, b}, AIContextFileSort::name, true)), (std::vector<std::string> {"/a/x", "/c/x", "/b/x"}));
    // Descending order reverses the names only; the tie is still settled by ascending path, so
    // /a/x stays ahead of /c/x.
    EXPECT_EQ(
        paths(sorted({a, c, b}, AIContextFileSort::name, false)), (std::vector<std::string> {"/b/x", "/a/x", "/c/x"}));

    auto big = item("/z", "z", 500);
    auto small1 = item("/b", "b", 5);
    auto small2 = item("/a", "a", 5);
    EXPECT_EQ(paths(sorted({small1, big, small2}, AIContextFileSort::size, false)),
        (std::vector<std::string> {"/z", "/a", "/b"}));

    // The paths are numbered against the expected order, so a sort that ignored the kind and used
    // only the path would give /1, /2, /3 and fail.
    auto skill = item("/1");
    skill.kind = AIContextKind::skill;
    auto agent = item("/2");
    agent.kind = AIContextKind::agentDefinition;
    auto instruction = item("/3");
    EXPECT_EQ(paths(sorted({skill, instruction, agent}, AIContextFileSort::kind, true)),
        (std::vector<std::string> {"/2", "/3", "/1"}));

    auto older = item("/new-path");
    // The times are only half a second apart in value, so 10.5 and 11.0 also check that fractions
    // take part in the comparison.
    older.modified = AIContextDate(std::chrono::duration<double>(10.5));
    auto newer = item("/old-path");
    newer.modified = AIContextDate(std::chrono::duration<double>(11.0));
    EXPECT_EQ(paths(sorted({newer, older}, AIContextFileSort::modified, true)),
        (std::vector<std::string> {"/new-path", "/old-path"}));

    // Equal paths keep their input order.
    auto first = item("/same", "first");
    auto second = item("/same", "second");
    second.logicalBytes = first.logicalBytes;
    const auto kept = sorted({first, second}, AIContextFileSort::size, true);
    EXPECT_EQ(kept[0].name, "first");
    // The locale outlives the test, so it is set again here to keep en_US from reaching tests that
    // run later.
    LocalizedOrder::setLocale("");
}

TEST(AIContextFolderRanking, TokensPressureAndAutomaticSources)
{
    AIContextFolderRanking ranking;
    struct Case {
        std::int64_t bytes;
        std::int64_t tokens;
        AIContextPressure pressure;
    };
    // Tokens are bytes divided by 4 and rounded up, and negative sizes count as 0. The cases sit
    // on both sides of each step: 31996 / 4 = 7999 is still light, while 31997 / 4 = 7999.25
    // becomes 8000 and is elevated. In the same way 79997 gives 20000, where heavy begins.
    const Case cases[] = {
        {-5, 0, AIContextPressure::light},
        {0, 0, AIContextPressure::light},
        {1, 1, AIContextPressure::light},
        {31996, 7999, AIContextPressure::light},
        {31997, 8000, AIContextPressure::elevated},
        {79996, 19999, AIContextPressure::elevated},
        {79997, 20000, AIContextPressure::heavy},
    };
    for (const auto& c : cases) {
        ranking.instructionBytes = c.bytes;
        EXPECT_EQ(ranking.estimatedStartupTokens(), c.tokens) << c.bytes;
        EXPECT_EQ(ranking.pressure(), c.pressure) << c.bytes;
    }
    auto rule = item("/r");
    rule.kind = AIContextKind::rule;
    // Only the global and the local instruction count as automatic. The conditional one is left
    // out because of its origin and the rule because of its kind, although the rule is local.
    ranking.sources = {{item("/g"), AIContextOrigin::global}, {item("/c"), AIContextOrigin::conditional},
        {rule, AIContextOrigin::local}, {item("/l"), AIContextOrigin::local}};
    EXPECT_EQ(ranking.automaticInstructionSourceCount(), 2);
}

TEST(AIContextDiscoveryLimits, DefaultsAndEquality)
{
    const AIContextDiscovery::Limits limits;
    EXPECT_EQ(limits.maximumItems, 5000);
    EXPECT_EQ(limits.maximumEntries, 100000);
    EXPECT_EQ(limits.maximumProjectDepth, 4);
    EXPECT_EQ(limits.maximumSkillDepth, 12);
    EXPECT_EQ(limits.maximumPluginEntries, 20000);
    EXPECT_EQ(limits.maximumPluginItems, 2000);
    EXPECT_EQ(limits, AIContextDiscovery::Limits());

    using Field = int AIContextDiscovery::Limits::*;
    // Changing one field at a time through a pointer to member shows that every listed limit takes
    // part in the comparison. A limit added to the struct has to be added to this list as well.
    for (Field field : {&AIContextDiscovery::Limits::maximumItems, &AIContextDiscovery::Limits::maximumEntries,
             &AIContextDiscovery::Limits::maximumProjectDepth, &AIContextDiscovery::Limits::maximumSkillDepth,
             &AIContextDiscovery::Limits::maximumPluginEntries, &AIContextDiscovery::Limits::maximumPluginItems}) {
        AIContextDiscovery::Limits changed;
        changed.*field += 1;
        EXPECT_NE(changed, limits);
    }
}

TEST(AIContextDiscoveryConfiguration, StandardisesHomeAndDefaultsProjectRoots)
{
    // The path is cleaned of "." and "..", and no trailing slash may remain: std::filesystem
    // treats "/h/" and "/h" as different paths, so the comparison below would fail.
    const AIContextDiscovery::Configuration configuration("/h/./x/..");
    EXPECT_EQ(configuration.home, std::filesystem::path("/h"));
    const std::vector<std::filesystem::path> expected {
        "/h/Desktop", "/h/Documents", "/h/Developer", "/h/Projects", "/h/Code", "/h/src"};
    EXPECT_EQ(configuration.projectRoots, expected);
    EXPECT_FALSE(configuration.allowedRoots.has_value());
    EXPECT_EQ(configuration.limits, AIContextDiscovery::Limits());

    // An explicitly empty list is not the same as an omitted one. Empty project roots stay empty
    // instead of turning into the six defaults, and empty allowed roots still count as set.
    const AIContextDiscovery::Configuration given(
        "/h", std::vector<std::filesystem::path> {}, {"/added"}, {"/lib"}, {}, std::vector<std::filesystem::path> {});
    EXPECT_TRUE(given.projectRoots.empty());
    EXPECT_EQ(given.additionalRoots, std::vector<std::filesystem::path> {"/added"});
    ASSERT_TRUE(given.allowedRoots.has_value());
    EXPECT_TRUE(given.allowedRoots->empty());
    // The two differ only in that one leaves out the allowed roots, so equality must tell "no
    // restriction" from "nothing allowed".
    EXPECT_NE(
        given, AIContextDiscovery::Configuration("/h", std::vector<std::filesystem::path> {}, {"/added"}, {"/lib"}));
}

TEST(AIContextCoverage, PartialnessAndLimitReasons)
{
    // Broken skill links are reported in their own field but do not make the result partial,
    // whatever their number.
    AIContextCoverage broken;
    broken.brokenSkillLinks = 3;
    EXPECT_FALSE(broken.isPartial());
    EXPECT_TRUE(broken.limitReasons().empty());

    AIContextCoverage unreadable;
    // Something was missed here, so the result is partial, but no limit caused it and no limit
    // reason is given. isPartial and limitReasons therefore have to be asked separately.
    unreadable.unreadableCount = 1;
    EXPECT_TRUE(unreadable.isPartial());
    EXPECT_TRUE(unreadable.limitReasons().empty());

    AIContextCoverage skipped;
    skipped.skippedLinks = 1;
    EXPECT_TRUE(skipped.isPartial());

    AIContextCoverage all;
    all.itemLimitReached = all.entryLimitReached = all.projectDepthReached = true;
    all.skillDepthReached = all.pluginEntryLimitReached = all.pluginItemLimitReached = true;
    EXPECT_TRUE(all.isPartial());
    // The reasons come in a fixed order, with the plugin limits last, and the texts are compared
    // word for word.
    EXPECT_EQ(all.limitReasons(),
        (std::vector<std::string> {"File limit reached", "Directory-entry limit reached",
            "Some project folders are deeper than the search limit. Add a specific folder to include it.",
            "Some skill folders are deeper than the search limit.", "Plugin directory-entry limit reached",
            "Plugin file limit reached"}));
    AIContextCoverage one;
    one.pluginEntryLimitReached = true;
    EXPECT_EQ(one.limitReasons(), std::vector<std::string> {"Plugin directory-entry limit reached"});
}

TEST(SkillManagementError, DescriptionIsTheMessage)
{
    const SkillManagementError error {"Choose an existing folder."};
    EXPECT_EQ(errorDescription(error), "Choose an existing folder.");
    // Errors are equal when their messages are, so tests elsewhere can compare against an error
    // built from the expected text.
    EXPECT_EQ(error, SkillManagementError {"Choose an existing folder."});
}

/*
 * Tests how a skill's path settles who owns it, how that owner and the routes to the skill are
 * summed up in one line of text, and how a list of records is searched and sorted. Classification
 * works on the path string, and its result feeds both the summary text and the owner filter of the
 * search. The search tests pass a query, an owner, a runtime and a location to one matching call;
 * an empty query or a null filter lets every record through. The records are built in memory by
 * fixture helpers.
 */
#include "ContextCore/Skills/SkillOwnership.h"

#include <gtest/gtest.h>

#include "ContextCore/Skills/SkillLibraryIndex.h"
#include "ContextCore/tests/Skills/SkillRecordFixtures.h"

namespace ContextCore {
namespace {

using namespace Testing;

TEST(SkillOwnershipTests, ClassifiesPathsByTheirComponentsAndSystemPrefixes)
{
    struct Case {
        const char* path;
        SkillOwnership expected;
    };
    // A plugin path needs both a "plugins" and a "cache" component, in either order, and this
    // outranks ".system". Parent steps are resolved first: "/home/me/plugins/cache/../x" becomes
    // "/home/me/plugins/x", loses its "cache" and is local. System prefixes count only at the root
    // of an absolute path, so "etc/agent/x" is local, and so is the bare "/Applications". Case
    // matters: "Plugins" does not match.
    const Case cases[] = {
        {"/home/me/.claude/plugins/cache/acme/tool/1.2.0/skills/review", SkillOwnership::plugin},
        {"/home/me/.codex/plugins/tool/skills/review", SkillOwnership::local},
        {"/home/me/cache/x/plugins/y", SkillOwnership::plugin},
        {"/home/me/.codex/skills/.system/installer", SkillOwnership::system},
        {"/home/me/synced/skills/x", SkillOwnership::system},
        {"/home/me/.synced/skills/x", SkillOwnership::system},
        {"/home/me/.claude/plugins/cache/.system/x", SkillOwnership::plugin},
        {"/Library/Application Support/agent/skills/x", SkillOwnership::system},
        {"/home/me/Library/Application Support/agent/skills/x", SkillOwnership::local},
        {"/Applications/Tool.app/Contents/Resources/skills/x", SkillOwnership::system},
        {"/Applications", SkillOwnership::local},
        {"/etc/agent/skills/x", SkillOwnership::system},
        {"/usr/share/agent/skills/x", SkillOwnership::system},
        {"/opt/agent/skills/x", SkillOwnership::system},
        {"/home/me/Plugins/cache/x", SkillOwnership::local},
        {"/home/me/plugins/x/../cache-less/y", SkillOwnership::local},
        {"/home/me/plugins/cache/../x", SkillOwnership::local},
        {"/etc/../home/me/skills/x", SkillOwnership::local},
        {"/home/../etc/agent/x", SkillOwnership::system},
        {"etc/agent/x", SkillOwnership::local},
    };
    for (const auto& test : cases)
        EXPECT_EQ(classifySkillOwnership(test.path), test.expected) << test.path;

    // Parsing takes the display text, not the enumerator's name, so lower-case "local" gives no
    // value although "Local" is what the summary prints.
    EXPECT_EQ(fromString<SkillOwnership>("Plugin managed"), SkillOwnership::plugin);
    EXPECT_EQ(fromString<SkillOwnership>("local"), std::nullopt);
    EXPECT_EQ(allSkillOwnerships.size(), 3u);
}

TEST(SkillOwnershipTests, LocationSummaryCountsRoutesAndLinks)
{
    const auto pluginRecord = record("/h/.claude/plugins/cache/acme/review/SKILL.md", "review",
        {exposure("/a/SKILL.md"),
            exposure("/b/SKILL.md", AIContextScope::global, "s", "/h/.claude/plugins/cache/acme/review/SKILL.md"),
            exposure("/c/SKILL.md")});
    EXPECT_EQ(ownership(pluginRecord), SkillOwnership::plugin);
    // Of the three routes, just the one that carries the record's own path as its target counts as
    // linked.
    EXPECT_EQ(linkedExposureCount(pluginRecord), 1);
    EXPECT_EQ(locationSummary(pluginRecord), "3 locations \u00B7 1 linked \u00B7 Plugin managed");

    EXPECT_EQ(locationSummary(record(
                  "/h/s/SKILL.md", "s", {exposure("/l/SKILL.md", AIContextScope::global, "s", "/h/s/SKILL.md")})),
        "1 location \u00B7 1 linked \u00B7 Local");
    // Zero takes the plural form, and the owner is still shown because it comes from the record's
    // path, not from its routes.
    EXPECT_EQ(locationSummary(record("/h/s/SKILL.md", "s")), "0 locations \u00B7 0 linked \u00B7 Local");
}

TEST(SkillLibraryIndexTests, FiltersByOwnerRuntimeLocationAndEveryTerm)
{
    // The first two records have names that differ only in case, and the first also carries a
    // Codex policy that is not exposed. A search for Codex must not find it through that policy.
    const std::vector<SkillRecord> records {
        record("/h/.claude/skills/review/SKILL.md", "Review",
            {exposure("/h/.claude/skills/review/SKILL.md", AIContextScope::global, "Claude · Personal skills")},
            {policy(AgentRuntime::codex, InvocationMode::automatic, false),
                policy(AgentRuntime::claude, InvocationMode::manualOnly, true, std::nullopt, "Declared manual.")}),
        record("/h/.codex/skills/review/SKILL.md", "review",
            {exposure("/h/.codex/skills/review/SKILL.md", AIContextScope::global, "Codex · Personal skills")},
            {policy(AgentRuntime::codex, InvocationMode::automatic)}),
        record("/h/.claude/plugins/cache/p/skills/lint/SKILL.md", "lint",
            {exposure("/p/lint/SKILL.md", AIContextScope::project, "Claude · Plugin skills")},
            {policy(AgentRuntime::claude, InvocationMode::automatic)}),
    };
    using SkillLibraryIndex::matching;

    // Blanks and tabs separate the terms, case is ignored and every term must match. Both review
    // records match the first term, but only the second matches "codex".
    EXPECT_EQ(ids(matching(records, "  Review \t codex  ", std::nullopt, std::nullopt, std::nullopt)),
        std::vector<std::string> {"/h/.codex/skills/review/SKILL.md"});
    // No field given to the third record contains "managed", so that term can match only through
    // the ownership label.
    EXPECT_EQ(ids(matching(records, "plugin managed", std::nullopt, std::nullopt, std::nullopt)),
        std::vector<std::string> {"/h/.claude/plugins/cache/p/skills/lint/SKILL.md"});
    EXPECT_EQ(matching(records, "global", std::nullopt, std::nullopt, std::nullopt).size(), 2u);
    // The policy text reads "Declared manual.", so the order of the terms does not matter.
    EXPECT_EQ(matching(records, "manual declared", std::nullopt, std::nullopt, std::nullopt).size(), 1u);
    // A term never spans the blank between two joined fields.
    EXPECT_TRUE(matching(records, "review/skill.md claude", std::nullopt, std::nullopt, std::nullopt).size() == 1);
    // The source has a blank before its dot, so "claude·" occurs nowhere even though "md" matches.
    EXPECT_TRUE(matching(records, "md claude·", std::nullopt, std::nullopt, std::nullopt).empty());

    EXPECT_EQ(ids(matching(records, "", SkillOwnership::plugin, std::nullopt, std::nullopt)),
        std::vector<std::string> {"/h/.claude/plugins/cache/p/skills/lint/SKILL.md"});
    // An unexposed policy for the runtime does not pass the runtime filter.
    EXPECT_EQ(ids(matching(records, "", std::nullopt, AgentRuntime::codex, std::nullopt)),
        std::vector<std::string> {"/h/.codex/skills/review/SKILL.md"});
    EXPECT_EQ(matching(records, "", std::nullopt, std::nullopt, std::string("Codex · Personal skills")).size(), 1u);
    // Unlike the query, the location filter compares the whole source text with its case.
    EXPECT_TRUE(matching(records, "", std::nullopt, std::nullopt, std::string("codex · personal skills")).empty());
}

TEST(SkillLibraryIndexTests, SortsByLowerCasedNameThenId)
{
    // Lower-casing makes "Alpha" equal to "alpha" and "Beta" equal to "beta", so the id decides
    // within each pair. A case-sensitive sort would give /a, /d, /b, /c instead.
    const std::vector<SkillRecord> records {
        record("/c", "beta"), record("/b", "alpha"), record("/a", "Alpha"), record("/d", "Beta")};
    EXPECT_EQ(ids(SkillLibraryIndex::matching(records, "", std::nullopt, std::nullopt, std::nullopt)),
        (std::vector<std::string> {"/a", "/b", "/c", "/d"}));
}

} // namespace
} // namespace ContextCore

#include "ContextCore/Analysis/SkillRedundancyAnalyzer.h"
#include "ContextCore/Discovery/AIContextDiscovery.h"
#include "ContextCore/Skills/SkillPolicyResolver.h"
#include "ContextCore/tests/Skills/SkillRecordFixtures.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

using namespace ContextCore;
using namespace ContextCore::Testing;
namespace fs = std::filesystem;
using Kind = SkillRedundancyKind;
using R = AgentRuntime;

namespace {

constexpr std::string_view cacheRecommendation
    = "Managed cache material only. Review the owning plugin or installer; do not edit cache files directly.";

std::string fingerprint(char digit)
{
    return std::string(64, digit);
}

// A record exposed (explicitly) to the given runtimes, with one ordinary or plugin-cache route.
SkillRecord skill(const std::string& id, const std::string& name, std::vector<R> runtimes,
    std::optional<std::string> print = std::nullopt, std::int64_t bytes = 100, std::string description = "",
    AIContextOrigin applicability = AIContextOrigin::conditional)
{
    std::vector<SkillRuntimePolicy> policies;
    for (const auto runtime : runtimes)
        policies.push_back(policy(runtime, InvocationMode::automatic));
    SkillRecord result = record(id, name, {exposure(id)}, std::move(policies), std::move(print));
    result.exposures.front().applicability = applicability;
    result.logicalBytes = bytes;
    result.description = std::move(description);
    return result;
}

SkillRecord cacheCopy(
    const std::string& id, const std::string& name, std::vector<R> runtimes, std::string print, std::int64_t bytes)
{
    return skill(id, name, std::move(runtimes), std::move(print), bytes, "", AIContextOrigin::installedOnly);
}

std::vector<std::string> memberIDs(const SkillRedundancyFinding& finding)
{
    std::vector<std::string> result;
    for (const auto& member : finding.members)
        result.push_back(member.id);
    return result;
}

std::vector<std::string> findingIDs(const SkillRedundancySummary& summary)
{
    std::vector<std::string> result;
    for (const auto& finding : summary.findings)
        result.push_back(finding.id);
    return result;
}

std::vector<SkillRedundancyFinding> ofKind(const SkillRedundancySummary& summary, Kind kind)
{
    std::vector<SkillRedundancyFinding> result;
    std::ranges::copy_if(
        summary.findings, std::back_inserter(result), [kind](const auto& f) { return f.kind == kind; });
    return result;
}

// A description whose meaningful terms are `shared` common words then `own` words of its own.
std::string description(int shared, int own, std::string_view ownPrefix)
{
    std::string text = "Use this skill when";
    for (int index = 0; index < shared; ++index)
        text += fmt::format(" common{:02}", index);
    for (int index = 0; index < own; ++index)
        text += fmt::format(" {}{:02},", ownPrefix, index);
    return text;
}

} // namespace

TEST(SkillRedundancyAnalyzer, EmptyListGivesEmptySummary)
{
    const auto summary = SkillRedundancyAnalyzer::analyze({});
    EXPECT_TRUE(summary.findings.empty());
    EXPECT_TRUE(summary.actionableFindings().empty());
    EXPECT_EQ(summary.exactCopyCount() + summary.versionDriftCount() + summary.semanticOverlapCount(), 0);
    EXPECT_EQ(summary.managedCacheOnlyCount(), 0);
    EXPECT_EQ(summary.reviewCount(), 0);
    EXPECT_EQ(summary.estimatedDuplicateBytes(), 0);
    EXPECT_EQ(summary.managedCacheDuplicateBytes(), 0);
}

TEST(SkillRedundancyAnalyzer, ManagedCacheCopiesAreCountedApartAndSortLast)
{
    const std::vector<SkillRecord> records {
        cacheCopy("/c/one/SKILL.md", "cached", {R::claude}, fingerprint('c'), 1000),
        cacheCopy("/c/two/SKILL.md", "cached", {R::claude}, fingerprint('c'), 1000),
        skill("/s/a/SKILL.md", "alpha", {R::codex}, fingerprint('a'), 300),
        skill("/s/b/SKILL.md", "alpha", {R::codex}, fingerprint('a'), 100),
        skill("/s/c/SKILL.md", "alpha", {R::codex}, fingerprint('a'), 200),
    };
    const auto summary = SkillRedundancyAnalyzer::analyze(records);

    ASSERT_EQ(summary.findings.size(), 2U);
    EXPECT_EQ(summary.exactCopyCount(), 1);
    EXPECT_EQ(summary.managedCacheOnlyCount(), 1);
    EXPECT_EQ(summary.estimatedDuplicateBytes(), 300);
    EXPECT_EQ(summary.managedCacheDuplicateBytes(), 1000);
    EXPECT_EQ(summary.reviewCount(), 1);
    EXPECT_EQ(summary.actionableFindings(), std::vector {summary.findings.front()});

    const auto& ordinary = summary.findings.front();
    EXPECT_EQ(ordinary.id, "Exact copy:/s/a/SKILL.md|/s/b/SKILL.md|/s/c/SKILL.md");
    EXPECT_EQ(ordinary.members.size(), 3U);
    EXPECT_EQ(ordinary.estimatedDuplicateBytes, 300);
    EXPECT_FALSE(ordinary.includesManagedCache);

    const auto& cached = summary.findings.back();
    EXPECT_TRUE(cached.isManagedCacheOnly());
    EXPECT_TRUE(cached.includesManagedCache);
    EXPECT_EQ(cached.recommendation, cacheRecommendation);
    EXPECT_EQ(cached.estimatedDuplicateBytes, 1000);

    // exactCopyFindings keeps the same order on its own, whatever the input order.
    auto reversed = records;
    std::ranges::reverse(reversed);
    const auto copies = SkillRedundancyAnalyzer::exactCopyFindings(reversed);
    ASSERT_EQ(copies.size(), 2U);
    EXPECT_EQ(copies.front().id, ordinary.id);
    EXPECT_EQ(copies.back().id, cached.id);
}

TEST(SkillRedundancyAnalyzer, ExactCopyAndDriftSentences)
{
    const std::string print = "0123456789abcdef" + std::string(48, 'e');
    const auto summary = SkillRedundancyAnalyzer::analyze({
        skill("b", "Deploy", {R::codex, R::claude}, print),
        skill("a", "other name", {R::claude}, print),
    });
    ASSERT_EQ(summary.findings.size(), 1U) << "different names with one fingerprint are no version drift";
    const auto& copy = summary.findings.front();
    EXPECT_EQ(copy.id, "Exact copy:a|b");
    EXPECT_EQ(copy.kind, Kind::exactCopy);
    EXPECT_EQ(copy.confidence, SkillRedundancyConfidence::high);
    EXPECT_EQ(copy.score, 1.0);
    EXPECT_EQ(copy.evidence,
        (std::vector<std::string> {
            "Byte-identical bounded SKILL.md content (SHA-256 0123456789\u2026).", "Visible to Claude, Codex."}));
    EXPECT_EQ(copy.affectedRuntimes, (std::vector {R::claude, R::codex}));
    EXPECT_EQ(copy.keepCandidateID, "b");
    EXPECT_EQ(copy.recommendation,
        "Review whether aliases can point to one source. Deploy is the leading keep candidate; remove nothing "
        "automatically.");

    // The same pair, drifted apart under one name: runtimes in declaration order.
    const auto drift = SkillRedundancyAnalyzer::analyze({
        skill("b", "Deploy", {R::codex, R::claude}, fingerprint('1')),
        skill("a", "deploy", {R::claude, R::codex}, fingerprint('2')),
    });
    ASSERT_EQ(drift.findings.size(), 1U);
    const auto& version = drift.findings.front();
    EXPECT_EQ(version.id, "Version drift:a|b");
    EXPECT_EQ(version.score, 0.95);
    EXPECT_EQ(version.affectedRuntimes, (std::vector {R::codex, R::claude}));
    EXPECT_EQ(version.evidence,
        (std::vector<std::string> {
            "Same normalized skill name, but bounded content differs.", "Competes in Codex, Claude."}));
    EXPECT_EQ(version.keepCandidateID, "a") << "equal exposure and date: the smaller id";
    EXPECT_EQ(version.recommendation,
        "Compare the diverged definitions before consolidating. deploy is the leading keep candidate based on active "
        "exposure and explicit policy evidence.");

    // Copies exposed nowhere still form an exact copy.
    const auto hidden = SkillRedundancyAnalyzer::analyze({
        skill("x", "x", {}, fingerprint('3')),
        skill("y", "y", {}, fingerprint('3')),
    });
    ASSERT_EQ(hidden.findings.size(), 1U);
    EXPECT_TRUE(hidden.findings.front().affectedRuntimes.empty());
    EXPECT_EQ(hidden.findings.front().evidence.back(), "No active runtime exposure was proven.");
}

TEST(SkillRedundancyAnalyzer, NormalizedNames)
{
    const std::vector<std::pair<std::string, std::string>> cases {
        {"Release Notes", "release-notes"},
        {"release_notes", "release-notes"},
        {"RELEASE-NOTES!", "release-notes"},
        {"PDF Tools (Beta)", "pdf-tools-beta"},
        {"--a--b--", "a-b"},
        {"?!.", ""},
        {"", ""},
        {"\u00dcBER St\u00e4dte", "\u00fcber-st\u00e4dte"},
        {"Cafe\u0301 Menu", "caf\u00e9-menu"}, // composed, so both spellings group together
        {"\u0661\u0662 \u2166", "\u0661\u0662-\u2176"}, // numbers of other scripts count
        {std::string("bad\xff\xfe"
                     "bytes"),
            "bad-bytes"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(SkillRedundancyAnalyzer::normalizedName(name), expected) << name;
}

TEST(SkillRedundancyAnalyzer, VersionDriftNeedsSharedRuntimeFingerprintsAndAName)
{
    const auto drifts = [](std::vector<SkillRecord> records) {
        return ofKind(SkillRedundancyAnalyzer::analyze(records), Kind::versionDrift);
    };

    EXPECT_EQ(drifts({skill("a", "Release Notes", {R::codex}, fingerprint('1')),
                         skill("b", "release-notes", {R::codex}, fingerprint('2'))})
                  .front()
                  .evidence.back(),
        "Competes in Codex.");
    EXPECT_TRUE(drifts({skill("a", "Release Notes", {R::codex}, fingerprint('1')),
                           skill("b", "release-notes", {R::claude}, fingerprint('2'))})
                    .empty())
        << "two components";
    EXPECT_TRUE(drifts({skill("a", "!!", {R::codex}, fingerprint('1')), skill("b", "??", {R::codex}, fingerprint('2'))})
                    .empty())
        << "punctuation names form no group";
    EXPECT_TRUE(drifts({skill("a", "x", {R::codex}, fingerprint('1')), skill("b", "x", {R::codex}, fingerprint('2')),
                           skill("c", "x", {R::codex})})
                    .empty())
        << "one record without a fingerprint rules out the component";

    // Codex, Codex+Claude and Claude chain into one component, whatever the id order.
    const auto chained
        = drifts({skill("c", "Lint", {R::codex}, fingerprint('1')), skill("a", "lint", {R::claude}, fingerprint('2')),
            skill("b", "LINT", {R::codex, R::claude}, fingerprint('3'))});
    ASSERT_EQ(chained.size(), 1U);
    EXPECT_EQ(chained.front().members.size(), 3U);
    EXPECT_EQ(chained.front().affectedRuntimes, (std::vector {R::codex, R::claude}));
    EXPECT_EQ(chained.front().evidence.back(), "Competes in Codex, Claude.");
    EXPECT_EQ(chained.front().keepCandidateID, "b");

    // Two identical of three same-named records: an exact copy of two and a drift of all three.
    const auto mixed = SkillRedundancyAnalyzer::analyze({skill("a", "x", {R::codex}, fingerprint('1')),
        skill("b", "x", {R::codex}, fingerprint('1')), skill("c", "x", {R::codex}, fingerprint('2'))});
    EXPECT_EQ(findingIDs(mixed), (std::vector<std::string> {"Exact copy:a|b", "Version drift:a|b|c"}));
}

TEST(SkillRedundancyAnalyzer, PurposeOverlapThresholds)
{
    struct Case {
        int left, right, common;
        std::optional<double> score;
        std::string sentence;
    };
    const std::vector<Case> cases {
        {8, 6, 5, 0.55 * 5.0 / 9.0 + 0.45 * 5.0 / 6.0, "83% containment and 56% Jaccard similarity."},
        {5, 5, 4, 0.55 * 4.0 / 6.0 + 0.45 * 0.8, "80% containment and 67% Jaccard similarity."},
        {5, 9, 4, std::nullopt, ""}, // Jaccard 0.4
        {6, 6, 4, std::nullopt, ""}, // containment 0.667
        {10, 13, 7, std::nullopt, ""}, // score 0.5556
        {4, 4, 4, std::nullopt, ""}, // four terms never take part
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(fmt::format("{}/{}/{}", item.left, item.right, item.common));
        const auto summary = SkillRedundancyAnalyzer::analyze({
            skill(
                "/l", "Left", {R::codex}, fingerprint('1'), 1, description(item.common, item.left - item.common, "lx")),
            skill("/r", "Right", {R::codex}, fingerprint('2'), 1,
                description(item.common, item.right - item.common, "rx")),
        });
        if (!item.score) {
            EXPECT_TRUE(summary.findings.empty());
            continue;
        }
        ASSERT_EQ(summary.findings.size(), 1U);
        const auto& finding = summary.findings.front();
        EXPECT_EQ(finding.kind, Kind::semanticOverlap);
        EXPECT_EQ(finding.confidence, SkillRedundancyConfidence::medium);
        EXPECT_NEAR(finding.score, *item.score, 1e-12);
        ASSERT_EQ(finding.evidence.size(), 3U);
        EXPECT_EQ(finding.evidence[1], item.sentence);
        EXPECT_EQ(finding.evidence[2], "Overlaps in Codex.");
        EXPECT_EQ(finding.estimatedDuplicateBytes, 0);
        EXPECT_EQ(finding.id, "Purpose overlap:/l|/r");
    }
    EXPECT_NEAR(0.55 * 5.0 / 9.0 + 0.45 * 5.0 / 6.0, 0.6806, 1e-4);
}

TEST(SkillRedundancyAnalyzer, PurposeOverlapSentencesAndExclusions)
{
    const std::string text = "Grape, apple; figs / cherry elder banana dates.";
    const auto overlap = SkillRedundancyAnalyzer::analyze({
        skill("/b", "Fruit Basket", {R::codex, R::claude, R::grok}, fingerprint('1'), 1, text),
        skill("/a", "Orchard", {R::grok, R::claude}, fingerprint('2'), 1, "apple banana cherry dates elder figs grape"),
    });
    ASSERT_EQ(overlap.findings.size(), 1U);
    const auto& finding = overlap.findings.front();
    EXPECT_EQ(finding.evidence,
        (std::vector<std::string> {"Shares 7 meaningful purpose terms: apple, banana, cherry, dates, elder, figs.",
            "100% containment and 100% Jaccard similarity.", "Overlaps in Claude, Grok."}));
    EXPECT_EQ(finding.affectedRuntimes, (std::vector {R::claude, R::grok}));
    EXPECT_EQ(finding.keepCandidateID, "/b") << "more exposed runtimes";
    EXPECT_EQ(finding.recommendation,
        "Compare responsibilities and triggers. Keep both when their operational boundaries differ; otherwise "
        "consolidate around Fruit Basket.");

    const auto none = [&](std::vector<SkillRecord> records) {
        return ofKind(SkillRedundancyAnalyzer::analyze(records), Kind::semanticOverlap).empty();
    };
    EXPECT_TRUE(none({skill("/a", "Release Notes", {R::codex}, fingerprint('1'), 1, text),
        skill("/b", "release_notes", {R::codex}, fingerprint('2'), 1, text + " extra")}))
        << "same normalised name";
    EXPECT_TRUE(none({skill("/a", "one", {R::codex}, fingerprint('1'), 1, text),
        skill("/b", "two", {R::codex}, fingerprint('1'), 1, text)}))
        << "an exact copy covers the pair";
    EXPECT_TRUE(none({skill("/a", "one", {R::codex}, fingerprint('1'), 1, text),
        skill("/b", "two", {R::claude}, fingerprint('2'), 1, text)}))
        << "no runtime in common";
    EXPECT_FALSE(none(
        {skill("/a", "one", {R::codex}, std::nullopt, 1, text), skill("/b", "two", {R::codex}, std::nullopt, 1, text)}))
        << "without fingerprints the descriptions still decide";
}

TEST(SkillRedundancyAnalyzer, PurposeTerms)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases {
        {"Use the API to sync the user's repos", {"api", "repos", "sync"}},
        {"ab\u0301", {}}, // three code points, two user-perceived characters
        {"abq\u0301 abq", {"abq", "abq\u0301"}}, // no composed q with acute: three characters
        {"\u00c9T\u00c9 E\u0301TE\u0301", {"\u00e9t\u00e9"}}, // lower-cased and composed into one term
        {"skills tools agents THE with", {}},
        {"mcp_server--config", {"config", "mcp", "server"}},
        {"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8", {"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8"}},
        {std::string("go\xff\xfe"
                     "fast"),
            {"fast"}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(SkillRedundancyAnalyzer::purposeTerms(text), expected) << text;
}

TEST(SkillRedundancyAnalyzer, BoilerplateTermsMakeNoCandidates)
{
    const std::string shared = "alpha bravo charlie delta echo foxtrot golf";
    const auto overlaps = [&](int count) {
        std::vector<SkillRecord> records;
        for (int index = 0; index < count; ++index) {
            records.push_back(skill(fmt::format("/s/{:03}", index), fmt::format("skill {:03}", index), {R::codex},
                fmt::format("{:064}", index), 1, shared));
        }
        return SkillRedundancyAnalyzer::analyze(records).semanticOverlapCount();
    };
    EXPECT_EQ(overlaps(80), 80 * 79 / 2);
    EXPECT_EQ(overlaps(81), 0) << "every shared term is held by more than 80 records";
}

TEST(SkillRedundancyAnalyzer, KeepCandidateOrder)
{
    const auto older = AIContextDate(std::chrono::duration<double>(1000.0));
    const auto newer = AIContextDate(std::chrono::duration<double>(2000.0));
    const auto dated = [](SkillRecord record, AIContextDate modified) {
        record.modified = modified;
        return record;
    };
    const auto implicit = [](SkillRecord record) {
        for (auto& item : record.policies)
            item.isExplicit = false;
        return record;
    };
    struct Case {
        std::string label;
        SkillRecord keep;
        SkillRecord other;
    };
    const std::string print = fingerprint('1');
    const std::vector<Case> cases {
        {"more runtimes", skill("/z", "z", {R::codex, R::claude}, print), skill("/a", "a", {R::codex}, print)},
        {"more explicit policies", skill("/z", "z", {R::codex}, print), implicit(skill("/a", "a", {R::codex}, print))},
        {"newer", dated(skill("/z", "z", {R::codex}, print), newer), dated(skill("/a", "a", {R::codex}, print), older)},
        {"smaller id", skill("/a", "z", {R::codex}, print), skill("/b", "a", {R::codex}, print)},
        {"not a cache copy", skill("/z", "z", {}, print),
            cacheCopy("/a", "a", {R::codex, R::claude, R::grok}, print, 100)},
    };
    for (const auto& item : cases) {
        for (const bool swapped : {false, true}) {
            const auto summary = SkillRedundancyAnalyzer::analyze(
                swapped ? std::vector {item.other, item.keep} : std::vector {item.keep, item.other});
            ASSERT_EQ(summary.findings.size(), 1U) << item.label;
            EXPECT_EQ(summary.findings.front().keepCandidateID, item.keep.id) << item.label;
            ASSERT_NE(summary.findings.front().keepCandidate(), nullptr);
            EXPECT_EQ(summary.findings.front().keepCandidate()->id, item.keep.id);
        }
    }
}

TEST(SkillRedundancyAnalyzer, FinalOrder)
{
    const auto summary = SkillRedundancyAnalyzer::analyze({
        skill("/d1", "drift", {R::codex, R::claude, R::grok}, fingerprint('1')),
        skill("/d2", "Drift", {R::codex, R::claude, R::grok}, fingerprint('2')),
        skill("/y1", "y", {R::codex}, fingerprint('3')),
        skill("/y2", "y2", {R::codex}, fingerprint('3')),
        skill("/x1", "x", {R::codex}, fingerprint('4')),
        skill("/x2", "x2", {R::codex}, fingerprint('4')),
        skill("/w1", "w", {R::codex, R::claude}, fingerprint('5'), 500),
        skill("/w2", "w2", {R::codex}, fingerprint('5'), 500),
        skill("/v1", "v", {R::codex}, fingerprint('6'), 900),
        skill("/v2", "v2", {R::codex}, fingerprint('6'), 900),
    });
    EXPECT_EQ(findingIDs(summary),
        (std::vector<std::string> {"Exact copy:/w1|/w2", "Exact copy:/v1|/v2", "Exact copy:/x1|/x2",
            "Exact copy:/y1|/y2", "Version drift:/d1|/d2"}));
}

TEST(SkillRedundancyAnalyzer, CanonicallyEquivalentIdsStayApart)
{
    // ext4 keeps both spellings as two files: two definitions, grouped and indexed by their bytes.
    const std::string composed = "/s/caf\u00e9/SKILL.md";
    const std::string decomposed = "/s/cafe\u0301/SKILL.md";
    const std::string text = "apple banana cherry dates elder figs";
    const auto summary = SkillRedundancyAnalyzer::analyze({
        skill(composed, "Cafe one", {R::codex}, fingerprint('1'), 1, text),
        skill(decomposed, "Cafe two", {R::codex}, fingerprint('2'), 1, text + " grape"),
    });
    ASSERT_EQ(summary.findings.size(), 1U);
    EXPECT_EQ(summary.findings.front().kind, Kind::semanticOverlap);
    EXPECT_EQ(summary.findings.front().id, "Purpose overlap:" + decomposed + "|" + composed)
        << "equal after composition, so the bytes decide";

    EXPECT_TRUE(SkillRedundancyAnalyzer::textLess("b", "\u00e9"));
    EXPECT_TRUE(SkillRedundancyAnalyzer::textLess("e\u0301", "\u00e9"));
    EXPECT_FALSE(SkillRedundancyAnalyzer::textLess("\u00e9", "e\u0301"));
    EXPECT_TRUE(SkillRedundancyAnalyzer::textLess("f", "e\u0301")) << "composed before comparing";
    EXPECT_FALSE(SkillRedundancyAnalyzer::textLess("a", "a"));
}

TEST(SkillRedundancyFinding, ValueTypes)
{
    EXPECT_EQ(fromString<SkillRedundancyKind>("Purpose overlap"), Kind::semanticOverlap);
    EXPECT_EQ(fromString<SkillRedundancyKind>("purpose overlap"), std::nullopt);
    EXPECT_EQ(fromString<SkillRedundancyKind>("Semantic overlap"), std::nullopt);
    EXPECT_EQ(
        allCases<SkillRedundancyKind>(), (std::array {Kind::exactCopy, Kind::versionDrift, Kind::semanticOverlap}));
    EXPECT_EQ(fromString<SkillRedundancyConfidence>("Medium confidence"), SkillRedundancyConfidence::medium);
    EXPECT_EQ(fromString<SkillRedundancyConfidence>("Low confidence"), std::nullopt);

    SkillRedundancyFinding finding;
    finding.keepCandidateID = "missing";
    finding.members.push_back({.id = "present"});
    EXPECT_EQ(finding.keepCandidate(), nullptr);
    EXPECT_TRUE(SkillRedundancyFinding {}.isManagedCacheOnly());

    // A mixed finding is actionable; members project runtimes by display name.
    auto bare = skill("/b", "bare", {}, fingerprint('1'));
    bare.exposures.clear();
    const auto summary = SkillRedundancyAnalyzer::analyze({
        cacheCopy("/a", "cached", {R::grok, R::codex, R::claude}, fingerprint('1'), 10),
        bare,
    });
    ASSERT_EQ(summary.findings.size(), 1U);
    const auto& mixed = summary.findings.front();
    EXPECT_TRUE(mixed.includesManagedCache);
    EXPECT_FALSE(mixed.isManagedCacheOnly());
    EXPECT_EQ(summary.reviewCount(), 1);
    ASSERT_EQ(memberIDs(mixed), (std::vector<std::string> {"/b", "/a"}));
    EXPECT_EQ(mixed.members[0].source, "Unknown source");
    EXPECT_FALSE(mixed.members[0].isManagedCache);
    EXPECT_TRUE(mixed.members[1].isManagedCache);
    EXPECT_EQ(mixed.members[1].exposedRuntimes, (std::vector {R::claude, R::codex, R::grok}));
    EXPECT_EQ(mixed.members[1].source, "Claude \u00b7 Personal skills");

    SkillRedundancySummary first {{mixed, SkillRedundancyFinding {.id = "other"}}};
    SkillRedundancySummary second {{SkillRedundancyFinding {.id = "other"}, mixed}};
    EXPECT_NE(first, second);
}

TEST(SkillRedundancyAnalyzer, DiscoveredHome)
{
    FakeHome home;
    const std::string pdf = "---\nname: pdf\ndescription: Extract tables from PDF files\n---\nSteps.\n";
    const std::string notesOld = "---\nname: release-notes\ndescription: Draft release notes\n---\nOld.\n";
    const std::string notesNew = "---\nname: Release Notes\ndescription: Draft release notes\n---\nNew steps.\n";
    const std::string review = "---\nname: code-review\ndescription: Review pull requests for security bugs, "
                               "regressions and missing tests\n---\nA.\n";
    const std::string audit = "---\nname: change-audit\ndescription: Audit pull requests for security bugs, "
                              "regressions and missing tests before merging\n---\nB.\n";
    home.write(".agents/skills/pdf/SKILL.md", pdf);
    home.write(".codex/skills/pdf/SKILL.md", pdf);
    home.write(".claude/plugins/cache/market/docs/1.0.0/skills/pdf/SKILL.md", pdf);
    home.write(".agents/skills/release-notes/SKILL.md", notesOld);
    home.write(".codex/skills/release_notes/SKILL.md", notesNew);
    home.write(".codex/skills/code-review/SKILL.md", review);
    home.write(".agents/skills/change-audit/SKILL.md", audit);

    const auto report = AIContextDiscovery::discover(AIContextDiscovery::Configuration(home.path(), {}));
    ASSERT_TRUE(report.has_value());
    const auto catalog = SkillPolicyResolver::resolve(*report);
    ASSERT_EQ(catalog.records.size(), 7U);
    const auto summary = SkillRedundancyAnalyzer::analyze(catalog.records);

    const auto path = [&](std::string_view relative) { return (home.path() / relative).string(); };
    const auto copies = ofKind(summary, Kind::exactCopy);
    ASSERT_EQ(copies.size(), 1U);
    EXPECT_EQ(copies.front().members.size(), 3U);
    EXPECT_TRUE(copies.front().includesManagedCache);
    EXPECT_TRUE(copies.front().members.back().isManagedCache);
    EXPECT_EQ(copies.front().members.back().id, path(".claude/plugins/cache/market/docs/1.0.0/skills/pdf/SKILL.md"));
    EXPECT_TRUE(copies.front().evidence.front().starts_with("Byte-identical bounded SKILL.md content (SHA-256 "));

    const auto drifts = ofKind(summary, Kind::versionDrift);
    ASSERT_EQ(drifts.size(), 1U);
    const auto driftMembers = memberIDs(drifts.front());
    EXPECT_EQ(std::set(driftMembers.begin(), driftMembers.end()),
        (std::set {path(".agents/skills/release-notes/SKILL.md"), path(".codex/skills/release_notes/SKILL.md")}));
    EXPECT_EQ(drifts.front().affectedRuntimes, std::vector {R::codex});

    const auto overlaps = ofKind(summary, Kind::semanticOverlap);
    ASSERT_EQ(overlaps.size(), 1U);
    EXPECT_EQ(overlaps.front().id,
        "Purpose overlap:" + path(".agents/skills/change-audit/SKILL.md") + "|"
            + path(".codex/skills/code-review/SKILL.md"));
}

// The pair search meets candidates through shared terms and prunes them early; over random records it
// must find exactly what testing every pair by the rules finds.
TEST(SkillRedundancyAnalyzer, PurposeOverlapMatchesTestingEveryPair)
{
    std::mt19937 random(20261217);
    const auto below = [&](int limit) { return std::uniform_int_distribution<int>(0, limit - 1)(random); };
    std::vector<SkillRecord> records;
    for (int index = 0; index < 240; ++index) {
        // Four words every record holds (more than 80 holders), a few from a small pool, one of its own.
        std::string text = "shared boiler plate words";
        for (int word = 0; word < 3 + below(6); ++word)
            text += fmt::format(" pool{:02}", below(24));
        text += fmt::format(" own{:03}", index);
        std::vector<R> runtimes;
        for (const auto runtime : allAgentRuntimes) {
            if (below(3) == 0)
                runtimes.push_back(runtime);
        }
        records.push_back(skill(fmt::format("/s/{:03}", below(1000)) + fmt::format("-{}", index),
            fmt::format("name {}", below(150)), runtimes,
            below(5) == 0 ? std::nullopt : std::optional(fingerprint(static_cast<char>('a' + below(20)))), 1, text));
    }

    std::map<std::string, double> expected;
    const auto normalized = [](const SkillRecord& item) { return SkillRedundancyAnalyzer::normalizedName(item.name); };
    std::map<std::string, int> holders;
    std::vector<std::set<std::string>> termSets;
    for (const auto& item : records) {
        const auto terms = SkillRedundancyAnalyzer::purposeTerms(item.description);
        termSets.emplace_back(terms.begin(), terms.end());
        for (const auto& term : terms)
            ++holders[term];
    }
    for (std::size_t left = 0; left < records.size(); ++left) {
        for (std::size_t right = left + 1; right < records.size(); ++right) {
            const auto& a = termSets[left];
            const auto& b = termSets[right];
            std::vector<std::string> common;
            std::ranges::set_intersection(a, b, std::back_inserter(common));
            const bool candidate = std::ranges::any_of(common, [&](const auto& term) { return holders[term] <= 80; });
            if (!candidate || normalized(records[left]) == normalized(records[right]))
                continue;
            if (records[left].contentFingerprint
                && records[left].contentFingerprint == records[right].contentFingerprint)
                continue;
            const auto leftRuntimes = records[left].exposedRuntimes();
            const bool sharesRuntime = std::ranges::any_of(records[right].exposedRuntimes(),
                [&](R runtime) { return std::ranges::find(leftRuntimes, runtime) != leftRuntimes.end(); });
            if (!sharesRuntime || a.size() < 5 || b.size() < 5 || common.size() < 4)
                continue;
            const double c = static_cast<double>(common.size());
            const double jaccard = c / static_cast<double>(a.size() + b.size() - common.size());
            const double containment = c / static_cast<double>(std::min(a.size(), b.size()));
            const double score = 0.55 * jaccard + 0.45 * containment;
            if (jaccard < 0.42 || containment < 0.68 || score < 0.56)
                continue;
            const auto& first = std::min(records[left].id, records[right].id);
            const auto& second = std::max(records[left].id, records[right].id);
            expected["Purpose overlap:" + first + "|" + second] = score;
        }
    }

    std::map<std::string, double> found;
    for (const auto& finding : ofKind(SkillRedundancyAnalyzer::analyze(records), Kind::semanticOverlap))
        found[finding.id] = finding.score;
    EXPECT_GT(expected.size(), 20U) << "the records should overlap often enough to test something";
    EXPECT_EQ(found, expected);
}

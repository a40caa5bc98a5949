/*
 * Pins down the vocabulary of skill records: the exact text of each enum value, the answers a
 * record derives from its policies, and its JSON form. Two builders supply a policy and a record
 * that are complete and valid, and each test changes just the fields its question depends on. The
 * texts matter beyond display, because the same strings are written to JSON and must be read back
 * from it.
 */
#include "ContextCore/Skills/SkillRecord.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace ContextCore;
using json = nlohmann::ordered_json;

namespace {

// The defaults give an explicit, exposed policy with no desired mode. Reason and invocation are
// filled with fixed text so that a round trip has something to lose.
SkillRuntimePolicy makePolicy(AgentRuntime runtime, InvocationMode mode, bool isExplicit = true, bool exposed = true,
    std::optional<InvocationMode> desired = std::nullopt)
{
    return SkillRuntimePolicy {
        .runtime = runtime,
        .mode = mode,
        .isExplicit = isExplicit,
        .reason = "reason",
        .invocation = "/x",
        .isExposed = exposed,
        .desiredMode = desired,
        .precedence = std::nullopt,
    };
}

SkillRecord makeRecord(std::vector<SkillRuntimePolicy> policies, int conflicts = 1)
{
    SkillRecord record;
    record.id = "/h/.claude/skills/x/SKILL.md";
    record.name = "x";
    record.description = "d";
    record.logicalBytes = 12;
    // A quarter of a second is exact in binary, so the fraction itself brings no rounding into the
    // equality check after the JSON round trip.
    record.modified = AIContextDate(std::chrono::duration<double>(1'700'000'000.25));
    record.exposures = {
        SkillExposure {"/h/.claude/skills/x/SKILL.md", "/h/.claude/skills/x/SKILL.md", "Claude \u00b7 Personal skills",
            AIContextScope::global, AIContextProvider::claude, AIContextOrigin::conditional}};
    record.policies = std::move(policies);
    record.definitionConflictCount = conflicts;
    return record;
}

} // namespace

TEST(SkillVocabulary, RawValues)
{
    EXPECT_EQ(fromString<AgentRuntime>("Codex"), AgentRuntime::codex);
    // Matching is exact: other letter case, a space on either side, an unknown name and the empty
    // string all give nullopt rather than a nearest match.
    for (const std::string_view text : {"codex", "CODEX", " Codex", "Codex ", "Gemini", "Agents", ""})
        EXPECT_EQ(fromString<AgentRuntime>(text), std::nullopt) << text;
    std::vector<std::string_view> runtimes;
    for (const AgentRuntime runtime : allAgentRuntimes)
        runtimes.push_back(toString(runtime));
    // This fixes the order of the list as well as the texts.
    EXPECT_EQ(runtimes, (std::vector<std::string_view> {"Codex", "Claude", "Cursor", "Devin", "Grok"}));

    std::vector<std::string_view> modes;
    for (const InvocationMode mode : allCases<InvocationMode>())
        modes.push_back(toString(mode));
    // The texts are not the enumerator names: automatic is written "Auto-invocable" and unverified
    // is written "Needs review".
    EXPECT_EQ(modes,
        (std::vector<std::string_view> {
            "Auto-invocable", "Manual only", "Model only", "Disabled", "Not exposed", "Needs review"}));
    EXPECT_EQ(fromString<InvocationMode>("manual only"), std::nullopt);

    std::vector<std::string_view> grades;
    for (const EvidenceQuality grade : allCases<EvidenceQuality>())
        grades.push_back(toString(grade));
    EXPECT_EQ(grades, (std::vector<std::string_view> {"Measured", "Derived", "Estimated", "Partial", "Unavailable"}));
    // The precedence states use lower-case texts, unlike the enums above, so the capitalised form
    // is refused.
    EXPECT_EQ(fromString<SkillPrecedence::State>("coexisting"), SkillPrecedence::State::coexisting);
    EXPECT_EQ(fromString<SkillPrecedence::State>("Preferred"), std::nullopt);

    EXPECT_EQ(makePolicy(AgentRuntime::grok, InvocationMode::automatic).id(), "Grok");
}

TEST(SkillVocabulary, EvidenceGrades)
{
    EXPECT_EQ(
        makePolicy(AgentRuntime::codex, InvocationMode::unverified, true).evidence(), EvidenceQuality::unavailable);
    // An unverified mode gives unavailable whether or not the policy is explicit. The flag decides
    // only for the other modes tried here: explicit is measured, not explicit is derived.
    EXPECT_EQ(
        makePolicy(AgentRuntime::codex, InvocationMode::unverified, false).evidence(), EvidenceQuality::unavailable);
    EXPECT_EQ(makePolicy(AgentRuntime::codex, InvocationMode::disabled, false).evidence(), EvidenceQuality::derived);
    EXPECT_EQ(makePolicy(AgentRuntime::codex, InvocationMode::manualOnly, true).evidence(), EvidenceQuality::measured);
}

TEST(SkillVocabulary, RecordWithoutPolicies)
{
    const SkillRecord record = makeRecord({});
    // With no policies the record as a whole has nothing to review, yet asking about one runtime
    // gives true, because a runtime without a policy counts as unsettled.
    EXPECT_FALSE(record.needsReview());
    EXPECT_TRUE(record.exposedRuntimes().empty());
    EXPECT_EQ(record.manualOnlyCount(), 0);
    EXPECT_EQ(record.automaticCount(), 0);
    for (const AgentRuntime runtime : allAgentRuntimes) {
        EXPECT_EQ(record.policy(runtime), std::nullopt);
        EXPECT_TRUE(record.needsReview(runtime));
    }
}

TEST(SkillVocabulary, NeedsReviewVariants)
{
    using M = InvocationMode;
    // Both expected answers stand side by side because the two needsReview overloads follow
    // different rules.
    struct Case {
        std::string_view label;
        SkillRuntimePolicy policy;
        int conflicts;
        bool wholeRecord;
        bool forRuntime;
    };
    // The whole record needs review when a policy is unverified or its desired mode differs from
    // its mode. The question for one runtime instead looks for an unverified mode, a policy that
    // isn't explicit, or a conflict count above 1. So automatic with manualOnly desired gives true
    // and false, while two definitions of an otherwise settled skill give false and true. Being
    // unexposed doesn't excuse an unverified policy.
    const Case cases[] = {
        {"explicit automatic", makePolicy(AgentRuntime::claude, M::automatic, true), 1, false, false},
        {"assumed default", makePolicy(AgentRuntime::claude, M::automatic, false), 1, false, true},
        {"unverified", makePolicy(AgentRuntime::claude, M::unverified, true), 1, true, true},
        {"desired equals mode", makePolicy(AgentRuntime::claude, M::manualOnly, true, true, M::manualOnly), 1, false,
            false},
        {"declared mode not honoured", makePolicy(AgentRuntime::claude, M::automatic, true, true, M::manualOnly), 1,
            true, false},
        {"conflict of two", makePolicy(AgentRuntime::claude, M::automatic, true), 2, false, true},
        {"conflict count zero", makePolicy(AgentRuntime::claude, M::automatic, true), 0, false, false},
        {"negative conflict count", makePolicy(AgentRuntime::claude, M::automatic, true), -3, false, false},
        {"unexposed unverified", makePolicy(AgentRuntime::claude, M::unverified, false, false), 1, true, true},
    };
    for (const auto& c : cases) {
        const SkillRecord record = makeRecord({c.policy}, c.conflicts);
        EXPECT_EQ(record.needsReview(), c.wholeRecord) << c.label;
        EXPECT_EQ(record.needsReview(AgentRuntime::claude), c.forRuntime) << c.label;
        EXPECT_EQ(record.hasDefinitionConflict(), c.conflicts > 1) << c.label;
        // The record holds a Claude policy alone, so Codex needs review in each row.
        EXPECT_TRUE(record.needsReview(AgentRuntime::codex)) << c.label;
    }
}

TEST(SkillVocabulary, DuplicatePoliciesAndCounts)
{
    // Codex appears twice with different modes. The lookup returns the first entry, while the list
    // of exposed runtimes keeps both.
    const SkillRecord record = makeRecord({
        makePolicy(AgentRuntime::codex, InvocationMode::manualOnly, true, true),
        makePolicy(AgentRuntime::codex, InvocationMode::automatic, true, true),
        makePolicy(AgentRuntime::claude, InvocationMode::automatic, true, false),
        makePolicy(AgentRuntime::grok, InvocationMode::manualOnly, true, true),
    });
    EXPECT_EQ(record.policy(AgentRuntime::codex)->mode, InvocationMode::manualOnly);
    EXPECT_EQ(record.exposedRuntimes(),
        (std::vector<AgentRuntime> {AgentRuntime::codex, AgentRuntime::codex, AgentRuntime::grok}));
    EXPECT_EQ(record.manualOnlyCount(), 2);
    // The counts ignore exposure: the second Codex policy and the unexposed Claude one make 2.
    EXPECT_EQ(record.automaticCount(), 2);
}

TEST(SkillVocabulary, JsonRoundTripAndStrictDecoding)
{
    SkillRuntimePolicy preferred
        = makePolicy(AgentRuntime::claude, InvocationMode::automatic, true, true, InvocationMode::manualOnly);
    preferred.precedence = SkillPrecedence {SkillPrecedence::State::preferred, "/a/SKILL.md", "https://x"};
    // The first policy leaves both optional members empty and the second fills them, so one record
    // covers both encodings.
    SkillRecord record = makeRecord({makePolicy(AgentRuntime::codex, InvocationMode::unverified, false), preferred}, 2);
    record.contentFingerprint = std::string(64, 'a');

    const json encoded = record;
    EXPECT_EQ(encoded["policies"][0]["mode"], "Needs review");
    EXPECT_EQ(encoded["policies"][0]["runtime"], "Codex");
    EXPECT_EQ(encoded["policies"][0]["explicit"], false);
    // An empty optional is left out of the object, not written as null.
    EXPECT_FALSE(encoded["policies"][0].contains("desiredMode"));
    EXPECT_FALSE(encoded["policies"][0].contains("precedence"));
    EXPECT_EQ(encoded["policies"][1]["precedence"]["state"], "preferred");
    EXPECT_EQ(encoded["exposures"][0]["applicability"], "Conditional");
    EXPECT_EQ(encoded["definitionConflictCount"], 2);
    EXPECT_EQ(encoded.get<SkillRecord>(), record);

    json noFingerprint = encoded;
    // A missing fingerprint is accepted as nullopt, but a missing conflict count below throws
    // instead of falling back to a default.
    noFingerprint.erase("contentFingerprint");
    EXPECT_EQ(noFingerprint.get<SkillRecord>().contentFingerprint, std::nullopt);

    json noCount = encoded;
    noCount.erase("definitionConflictCount");
    EXPECT_THROW(noCount.get<SkillRecord>(), json::exception);

    json caseName = encoded;
    // The enumerator's name is not a valid value; decoding takes only the text that encoding
    // writes.
    caseName["policies"][0]["mode"] = "automatic";
    EXPECT_THROW(caseName.get<SkillRecord>(), json::exception);

    json labelled = encoded;
    labelled["policies"][0]["mode"] = "Auto-invocable";
    // Keys the decoder doesn't know are ignored, so an added field doesn't make a record
    // unreadable.
    labelled["extra"] = 1;
    EXPECT_EQ(labelled.get<SkillRecord>().policies[0].mode, InvocationMode::automatic);

    // The key for the middle member is absent, which decodes to nullopt.
    const json precedence = json::parse(R"({"state":"unverified","source":"s"})");
    EXPECT_EQ(
        precedence.get<SkillPrecedence>(), (SkillPrecedence {SkillPrecedence::State::unverified, std::nullopt, "s"}));
}

/*
 * Checks how skill redundancy findings and a telemetry snapshot turn into efficiency signals, down
 * to their ids, wording and order. Small builders make the findings and snapshots by hand, and the
 * last test takes its findings from SkillRedundancyAnalyzer::analyze to show that both analyzers
 * fit together. Analyzer::skills needs the snapshot just for an extra sentence about injections,
 * while Analyzer::telemetry draws its signals from the snapshot alone. Both look up breakdown
 * sections by title, so the section titles in the fixtures have to match exactly.
 */
#include "ContextCore/Analysis/EfficiencyOpportunityAnalyzer.h"
#include "ContextCore/Analysis/SkillRedundancyAnalyzer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ContextCore;
namespace Analyzer = EfficiencyOpportunityAnalyzer;
using Kind = SkillRedundancyKind;
using R = AgentRuntime;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Confidence follows the kind, as the tests rely on medium turning into a review signal. Each name
// also serves as the member's id with a slash in front, so "PDF" and "pdf" are two members. The
// flag marks all members as managed cache, which makes Analyzer::skills drop the finding.
SkillRedundancyFinding finding(std::string id, Kind kind, std::vector<R> runtimes,
    std::vector<std::string> names = {"a", "b"}, bool managedCacheOnly = false)
{
    SkillRedundancyFinding result;
    result.id = std::move(id);
    result.kind = kind;
    result.confidence
        = kind == Kind::semanticOverlap ? SkillRedundancyConfidence::medium : SkillRedundancyConfidence::high;
    result.affectedRuntimes = std::move(runtimes);
    for (auto& name : names)
        result.members.push_back({.id = "/" + name, .name = name, .isManagedCache = managedCacheOnly});
    // Two lines, so that the tests can see that just the first one reaches a signal.
    result.evidence = {"First line.", "Second line."};
    result.recommendation = "Do this.";
    return result;
}

// A snapshot that reached the collector; sections carry no note.
ObservabilitySnapshot snapshotOf(
    std::vector<AgentTelemetry> agents, std::optional<std::vector<TelemetryBreakdownSection>> breakdowns)
{
    // Agents and breakdowns are left to the caller, unlike in codex(), so a test can leave out
    // either of them.
    ObservabilitySnapshot snapshot;
    snapshot.collectorReachable = true;
    snapshot.agents = std::move(agents);
    snapshot.breakdowns = std::move(breakdowns);
    return snapshot;
}

// Claude is listed as connected whatever the flags say, so a test with Codex disconnected also
// shows that another connected agent does not make up for it.
ObservabilitySnapshot codex(
    std::vector<TelemetryBreakdownSection> sections, bool connected = true, bool reachable = true)
{
    ObservabilitySnapshot snapshot;
    snapshot.collectorReachable = reachable;
    snapshot.agents = {AgentTelemetry {R::claude, true}, AgentTelemetry {R::codex, connected}};
    snapshot.breakdowns = std::move(sections);
    return snapshot;
}

// Keeps the order of the signals, so comparing the result checks the sorting as well as the
// selection.
std::vector<std::string> ids(const std::vector<EfficiencyOpportunity>& signals)
{
    std::vector<std::string> result;
    for (const auto& signal : signals)
        result.push_back(signal.id);
    return result;
}

} // namespace

TEST(EfficiencyOpportunityAnalyzer, Count)
{
    struct Case {
        double value;
        std::string locale;
        std::string expected;
    };
    // A value very close to a whole number prints as that number with digit grouping: 2.996 is
    // 0.004 away from 3 and gives "3", while 3.02 is 0.02 away and keeps its decimal as "3.0". The
    // same rounding turns -0.004 into "0" without a minus sign. Values that are not finite give an
    // empty text.
    const std::vector<Case> cases {
        {2.996, "en_US", "3"},
        {3.02, "en_US", "3.0"},
        {0.5, "en_US", "0.5"},
        {12345, "en_US", "12,345"},
        {12345, "de_DE", "12.345"},
        {12344.996, "en_US", "12,345"},
        {1234.56, "de_DE", "1234.6"}, // one decimal always with a full stop, no grouping
        {-0.004, "en_US", "0"},
        {1e20, "en_US", "100,000,000,000,000,000,000"}, // beyond 64 bits, no cast
        {infinity, "en_US", ""},
        {notANumber, "en_US", ""},
    };
    for (const auto& item : cases)
        EXPECT_EQ(Analyzer::count(item.value, item.locale), item.expected) << item.value << " " << item.locale;
    // The C locale itself defines no thousands separator, so the comma cannot come from the locale
    // data.
    EXPECT_EQ(Analyzer::count(12345, "C"), "12,345") << "the C locale still groups digits";
}

TEST(EfficiencyOpportunityAnalyzer, SkillSignalsFieldsAndOrder)
{
    // The input order is mixed on purpose. Version drift comes first although it touches one
    // runtime, then the exact copies, with three runtimes before one and then by id, so a precedes
    // b. The overlap comes last. The cache finding disappears even though it affects two runtimes.
    SkillRedundancySummary summary {{
        finding("Exact copy:x", Kind::exactCopy, {R::claude, R::codex, R::grok}),
        finding("Purpose overlap:p", Kind::semanticOverlap, {R::codex}),
        finding("Exact copy:b", Kind::exactCopy, {R::codex}),
        finding("Exact copy:a", Kind::exactCopy, {R::codex}),
        finding("Version drift:d", Kind::versionDrift, {R::codex}, {"PDF", "pdf"}),
        finding("Exact copy:cache", Kind::exactCopy, {R::codex, R::claude}, {"a", "b"}, true),
    }};
    const auto signals = Analyzer::skills(summary, std::nullopt, std::nullopt);
    EXPECT_EQ(ids(signals),
        (std::vector<std::string> {"skill:Version drift:d", "skill:Exact copy:x", "skill:Exact copy:a",
            "skill:Exact copy:b", "skill:Purpose overlap:p"}));

    // Comparing the whole record pins every text. The members are "PDF" and "pdf", and the title
    // shows the first spelling as written, while the scope counts both as definitions.
    EXPECT_EQ(signals[0],
        (EfficiencyOpportunity {"skill:Version drift:d", "Competing versions of PDF", "Codex \u00b7 2 definitions",
            "First line.", "Do this.", "A shared name does not prove which definition a run loaded.",
            OpportunityConfidence::high}));
    EXPECT_EQ(signals[1].title, "Duplicate skill definitions");
    EXPECT_EQ(signals[1].scope, "Claude, Codex, Grok \u00b7 2 definitions");
    EXPECT_EQ(signals[1].limitation, "Duplicate bytes are disk bytes, not proven prompt tokens or cost savings.");
    EXPECT_EQ(signals[4].title, "Possible skill responsibility overlap");
    EXPECT_EQ(
        signals[4].limitation, "Purpose similarity is heuristic; these skills may have distinct operational roles.");
    // The medium confidence of an overlap finding becomes review, in contrast to the high one of
    // the drift above.
    EXPECT_EQ(signals[4].confidence, OpportunityConfidence::review);

    // With a runtime given, a finding stays if that runtime is among those it affects. Just the
    // exact copy x names Grok, and none names Devin. A missing summary gives no signals rather
    // than an error.
    EXPECT_EQ(ids(Analyzer::skills(summary, R::grok, std::nullopt)), std::vector<std::string> {"skill:Exact copy:x"});
    EXPECT_TRUE(Analyzer::skills(summary, R::devin, std::nullopt).empty());
    EXPECT_TRUE(Analyzer::skills(std::nullopt, std::nullopt, std::nullopt).empty());

    // Has neither members nor evidence, to reach both the filter and the fallback texts.
    auto bare = finding("Version drift:e", Kind::versionDrift, {R::codex}, {});
    bare.evidence.clear();
    EXPECT_TRUE(Analyzer::skills(SkillRedundancySummary {{bare}}, std::nullopt, std::nullopt).empty())
        << "no members counts as managed-cache-only";
    // Calling opportunity directly goes past the filter in skills(), which is the way to see the
    // texts used when there is no name and no evidence line.
    const auto memberless = Analyzer::opportunity(bare, std::nullopt);
    EXPECT_EQ(memberless.title, "Competing versions of a skill");
    EXPECT_EQ(memberless.evidence, "Local definitions overlap.");
    EXPECT_EQ(memberless.scope, "Codex \u00b7 0 definitions");
}

TEST(EfficiencyOpportunityAnalyzer, SkillInjectionNote)
{
    // The first and third sections are decoys that also contain "pdf". If the Tools section were
    // counted, 12 would become 1012, and with the second injection section it would become 512.
    const auto injected = [](std::vector<TelemetryBreakdownItem> items) {
        return codex({{"Tools \u00b7 24h", "", {{"pdf", 1000}}}, {"Skills injected \u00b7 24h", "", std::move(items)},
            {"Skills injected \u00b7 24h", "", {{"pdf", 500}}}});
    };
    // Returns "none" when there is no signal at all, so a dropped finding cannot be mistaken for
    // one without the injection note.
    const auto evidence = [](const SkillRedundancyFinding& item, const ObservabilitySnapshot& snapshot) {
        const auto signals = Analyzer::skills(SkillRedundancySummary {{item}}, std::nullopt, snapshot);
        return signals.empty() ? std::string("none") : signals.front().evidence;
    };
    // Both members fold to the same lower-cased name. Telemetry of 3 and 9 therefore adds up to
    // 12, where counting per member would give 24.
    const auto drift = finding("Version drift:d", Kind::versionDrift, {R::codex}, {"PDF", "pdf"});

    EXPECT_EQ(evidence(drift, injected({{"PDF", 3}, {"pdf", 9}, {"other", 4}})),
        "First line. Codex OTEL also reports 12 named injections in 24h; it cannot identify the physical copy.")
        << "one lower-cased name counted once; only the first section";
    EXPECT_EQ(evidence(finding("Exact copy:c", Kind::exactCopy, {R::claude}, {"pdf", "x"}), injected({{"pdf", 9}})),
        "First line.")
        << "Claude only";
    // A sum of zero leaves the note out, and so does telemetry that names none of the members.
    EXPECT_EQ(evidence(drift, injected({{"PDF", 0}})), "First line.");
    EXPECT_EQ(evidence(drift, injected({{"unrelated", 7}})), "First line.");
    // The note shows whole numbers, and a half rounds up: 2.5 becomes 3, where rounding to even
    // would give 2.
    EXPECT_EQ(evidence(drift, injected({{"pdf", 2.5}})),
        "First line. Codex OTEL also reports 3 named injections in 24h; it cannot identify the physical copy.");
    EXPECT_EQ(evidence(drift, injected({{"pdf", infinity}, {"PDF", 2}})),
        "First line. Codex OTEL also reports 2 named injections in 24h; it cannot identify the physical copy.")
        << "a value that is not finite counts as none";
    EXPECT_EQ(evidence(drift, injected({{"pdf", notANumber}})), "First line.");
    // Each value is finite, but their sum of 3.4e308 is above the largest double, about 1.8e308,
    // and becomes infinite.
    EXPECT_EQ(evidence(drift, injected({{"pdf", 1.7e308}, {"PDF", 1.7e308}})), "First line.")
        << "a sum that overflows is no measurement";
    // Unlike count(), the note prints its digits without grouping. The value does not fit into 64
    // bits, so converting it to an integer would break here.
    EXPECT_EQ(evidence(drift, injected({{"pdf", 1e20}})),
        "First line. Codex OTEL also reports 100000000000000000000 named injections in 24h; it cannot identify the "
        "physical copy.");
}

TEST(EfficiencyOpportunityAnalyzer, InjectionNamesMeetInEitherNormalForm)
{
    // "nämé" composed (NFC) and decomposed (NFD), and the decomposed one in capitals.
    const std::string composed = "n\u00e4m\u00e9";
    // The combining marks follow their base letters, so the bytes differ from the composed
    // spelling although both read the same. A plain byte comparison would find no match.
    const std::string decomposed = "na\u0308me\u0301";
    const std::string capitals = "NA\u0308ME\u0301";
    const auto note = [](int sum) {
        return fmt::format(
            "First line. Codex OTEL also reports {} named injections in 24h; it cannot identify the physical copy.",
            sum);
    };
    struct Case {
        std::string label;
        std::vector<std::string> members;
        std::vector<TelemetryBreakdownItem> injections;
        std::string expected;
    };
    // The third case needs both steps, case folding and a common normal form, to reach 3 + 4 = 7.
    // The last one has two members that are the same name after folding, so 5 injections stay 5
    // and do not become 10.
    const std::vector<Case> cases {
        {"a composed member, decomposed telemetry", {composed, "other"}, {{decomposed, 4}}, note(4)},
        {"a decomposed member, composed telemetry", {decomposed, "other"}, {{composed, 4}}, note(4)},
        {"both spellings in the telemetry add up", {composed, "other"}, {{composed, 3}, {capitals, 4}}, note(7)},
        {"both spellings among the members count once", {composed, decomposed}, {{composed, 5}}, note(5)},
    };
    for (const auto& item : cases) {
        const auto signals = Analyzer::skills(
            SkillRedundancySummary {{finding("Version drift:n", Kind::versionDrift, {R::codex}, item.members)}},
            std::nullopt, codex({{"Skills injected \u00b7 24h", "", item.injections}}));
        ASSERT_EQ(signals.size(), 1u) << item.label;
        EXPECT_EQ(signals.front().evidence, item.expected) << item.label;
    }
}

TEST(EfficiencyOpportunityAnalyzer, TelemetrySignals)
{
    // Half an API failure is already enough for a signal, as anything above zero counts. In the
    // MCP section linear and slack tie at 20, and still just one hotspot comes out, for linear.
    const auto full = codex({
        {"Reliability \u00b7 24h", "", {{"API failures", 0.5}, {"Compactions", 2}}},
        {"MCP servers \u00b7 24h", "", {{"github", 12}, {"linear", 20}, {"slack", 20}}},
        {"Tools \u00b7 24h", "", {{"shell", 50}}},
    });
    const auto signals = Analyzer::telemetry(full, R::codex);
    // A hotspot id carries the section title as well as the item name, so a tool and an MCP server
    // of the same name stay apart.
    ASSERT_EQ(ids(signals),
        (std::vector<std::string> {"otel:api-failures", "otel:compactions",
            "otel:hotspot:MCP servers \u00b7 24h:linear", "otel:hotspot:Tools \u00b7 24h:shell"}));
    EXPECT_EQ(signals[0],
        (EfficiencyOpportunity {"otel:api-failures", "API failures observed", "Codex \u00b7 last 24h",
            "0.5 derived failed-request events in local Prometheus.",
            "Inspect the affected runs and provider errors before changing retry or model policy.",
            "Range-derived events may miss short-lived series; this is not a failure rate without a reliable "
            "denominator.",
            OpportunityConfidence::high}));
    EXPECT_EQ(signals[1].evidence, "2 derived compaction events in local Prometheus.");
    // Compactions are marked for review, while API failures above have high confidence.
    EXPECT_EQ(signals[1].confidence, OpportunityConfidence::review);
    EXPECT_EQ(signals[2].title, "Repeated MCP activity: linear");
    EXPECT_EQ(signals[2].evidence, "20 range-derived MCP calls; the busiest reported MCP in this window.");
    EXPECT_EQ(signals[3].title, "Repeated tool activity: shell");
    EXPECT_EQ(signals[3].limitation,
        "High call volume is a review threshold, not proof of inefficiency; tool and MCP counters may overlap.");

    struct Case {
        std::string label;
        ObservabilitySnapshot snapshot;
        R runtime;
        std::vector<std::string> expected;
    };
    // Most cases change one condition of the full snapshot. An MCP server with 19.9 calls stays
    // silent, while 20 were enough above. In "not finite", the infinite item must not win as the
    // busiest, so c with 25 is reported. In the last case the first Codex entry decides: it is
    // disconnected, and the connected one after it does not help.
    const std::vector<Case> cases {
        {"Claude", full, R::claude, {}},
        {"not connected", codex(*full.breakdowns, false), R::codex, {}},
        {"collector not reached", codex(*full.breakdowns, true, false), R::codex, {}},
        {"no agent entry", snapshotOf({}, full.breakdowns), R::codex, {}},
        {"no breakdowns", snapshotOf({{R::codex, true}}, std::nullopt), R::codex, {}},
        {"zero and 19.9",
            codex(
                {{"Reliability \u00b7 24h", "", {{"API failures", 0}}}, {"MCP servers \u00b7 24h", "", {{"a", 19.9}}}}),
            R::codex, {}},
        {"only the first section of a title",
            codex({{"Reliability \u00b7 24h", "", {{"Compactions", 1}}},
                {"Reliability \u00b7 24h", "", {{"API failures", 4}}}}),
            R::codex, {"otel:compactions"}},
        {"not finite",
            codex({{"Reliability \u00b7 24h", "", {{"API failures", infinity}, {"Compactions", notANumber}}},
                {"MCP servers \u00b7 24h", "", {{"a", notANumber}, {"b", infinity}, {"c", 25}}}}),
            R::codex, {"otel:hotspot:MCP servers \u00b7 24h:c"}},
        {"empty section", codex({{"Tools \u00b7 24h", "", {}}}), R::codex, {}},
        {"the first connected entry counts", snapshotOf({{R::codex, false}, {R::codex, true}}, full.breakdowns),
            R::codex, {}},
    };
    for (const auto& item : cases)
        EXPECT_EQ(ids(Analyzer::telemetry(item.snapshot, item.runtime)), item.expected) << item.label;
}

TEST(EfficiencyOpportunityAnalyzer, SignalsFromAnalyzedRecords)
{
    // Redundancy findings straight from the analyzer: drift before an exact copy of more runtimes.
    const auto exposed = [](std::string id, std::string name, std::vector<R> runtimes, char print) {
        SkillRecord record;
        record.id = std::move(id);
        record.name = std::move(name);
        // The fingerprint is one character repeated 64 times, so records given the same character
        // count as having the same content.
        record.contentFingerprint = std::string(64, print);
        for (const auto runtime : runtimes)
            record.policies.push_back({.runtime = runtime, .isExplicit = true, .isExposed = true});
        return record;
    };
    // The records at /a and /b share a fingerprint under different names, which makes them an
    // exact copy. Those at /c and /d have names that differ just in case and different
    // fingerprints, which makes them version drift.
    const auto summary = SkillRedundancyAnalyzer::analyze({
        exposed("/a", "one", {R::codex, R::claude}, '1'),
        exposed("/b", "two", {R::codex, R::claude}, '1'),
        exposed("/c", "PDF", {R::codex}, '2'),
        exposed("/d", "pdf", {R::codex}, '3'),
    });
    const auto snapshot = codex({{"Skills injected \u00b7 24h", "", {{"PDF", 3}, {"pdf", 9}}}});
    const auto signals = Analyzer::skills(summary, R::codex, snapshot);
    // The ids are built from the kind and the member ids joined with a bar, so they depend on the
    // paths given above.
    ASSERT_EQ(ids(signals), (std::vector<std::string> {"skill:Version drift:/c|/d", "skill:Exact copy:/a|/b"}));
    EXPECT_EQ(signals[0].evidence,
        "Same normalized skill name, but bounded content differs. Codex OTEL also reports 12 named injections in 24h; "
        "it cannot identify the physical copy.");
    // The runtimes were given as Codex, then Claude, yet the scope lists Claude first.
    EXPECT_EQ(signals[1].scope, "Claude, Codex \u00b7 2 definitions");
}

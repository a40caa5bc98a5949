/*
 * Checks how a telemetry snapshot is built, written as JSON and read back, along with the errors
 * given when either direction fails. The tests start from one of two values: the result of
 * unavailable(), or fullSnapshot(), which fills that same result with runs, breakdowns and a
 * measured-looking signal. Decoding tests turn a snapshot into JSON, edit the JSON and pass it
 * back through StrictJson, so each fault sits in an otherwise valid document. Snapshots are
 * compared as whole values, which is why the fixture has to return equal content on repeated
 * calls.
 */
#include "ContextCore/Telemetry/ObservabilitySnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ContextCore {
namespace {

using Json = nlohmann::ordered_json;

// The odd microseconds matter: 800,000,000.123456 seconds must survive being stored as a double.
// Near 8e8 neighbouring doubles are about 0.00000012 s apart, so a microsecond can still be told
// from the next.
const Instant sampleInstant = referenceDate + std::chrono::microseconds {800'000'000'123'456};

// Builds on unavailable() and then overwrites parts of it, so the agents left untouched keep their
// four empty signals. It takes a fixed instant and no outside state, which lets tests call it
// again to get the expected value.
ObservabilitySnapshot fullSnapshot()
{
    ObservabilitySnapshot snapshot = ObservabilitySnapshot::unavailable("reason", sampleInstant);
    snapshot.collectorReachable = true;
    snapshot.agents[0].connected = true;
    snapshot.agents[0].signals[TelemetrySignal::contextTokens]
        = TelemetryValue {1235.0, "estimated tokens / 24h", EvidenceQuality::derived, "note"};
    // Leaves agent 1 with three signals while the others have four, so the round trip also shows
    // that decoding does not put a missing signal back.
    snapshot.agents[1].signals.erase(TelemetrySignal::internetUsage);
    snapshot.recentRuns = std::vector<OTelRun> {
        {"abc", referenceDate + std::chrono::microseconds {12'500'000}, 0.25, "codex", "session_loop", 15,
            EvidenceQuality::measured},
    };
    // One item has no detail and the other has one with a non-ASCII character, covering both the
    // omitted key and UTF-8 text.
    snapshot.breakdowns = std::vector<TelemetryBreakdownSection> {
        {"Tools · 24h", "n",
            {{"exec", 3, "calls", std::nullopt, EvidenceQuality::derived},
                {"alpha", 5, "injections", "explicit · ok", EvidenceQuality::derived}}},
    };
    snapshot.claudeBreakdowns
        = std::vector<TelemetryBreakdownSection> {{"Claude cost · 24h", "c", {{"Estimated", 1.2345, "USD", {}, {}}}}};
    snapshot.sourceSchema = "codex-native-otel+claude-code-metrics/prometheus-tempo-v1";
    return snapshot;
}

TEST(ObservabilitySnapshotTests, SignalRawValuesAreExactAndOrdered)
{
    EXPECT_EQ(allTelemetrySignals,
        (std::array {TelemetrySignal::contextTokens, TelemetrySignal::networkCalls, TelemetrySignal::toolCalls,
            TelemetrySignal::internetUsage}));
    // Matching is by exact text, case included; an unknown spelling gives nullopt and no fallback
    // signal.
    EXPECT_EQ(fromString<TelemetrySignal>("Network calls"), TelemetrySignal::networkCalls);
    EXPECT_EQ(fromString<TelemetrySignal>("network calls"), std::nullopt);
    EXPECT_EQ(toString(TelemetrySignal::internetUsage), "Internet usage");
}

TEST(ObservabilitySnapshotTests, UnavailableHoldsEveryRuntimeWithoutValuesAndTheTwoNotes)
{
    struct Case {
        std::string reason;
    };
    for (const auto& testCase : {Case {"No local telemetry was verified."}, Case {""}}) {
        // The case with text calls unavailable() without arguments, so that text pins the default
        // reason. The empty case passes its reason explicitly.
        const auto snapshot = testCase.reason.empty() ? ObservabilitySnapshot::unavailable("", sampleInstant)
                                                      : ObservabilitySnapshot::unavailable();
        EXPECT_FALSE(snapshot.collectorReachable);
        ASSERT_EQ(snapshot.agents.size(), 5U);
        std::vector<std::string> ids;
        for (const auto& agent : snapshot.agents) {
            ids.push_back(agent.id());
            EXPECT_FALSE(agent.connected);
            EXPECT_EQ(agent.source, "No verified adapter");
            // Units are gathered in the order the signals are iterated, so the comparison below
            // checks both the units and that order.
            std::vector<std::string> units;
            for (const auto& [signal, value] : agent.signals) {
                units.push_back(value.unit);
                EXPECT_EQ(value.value, std::nullopt);
                EXPECT_EQ(value.quality, EvidenceQuality::unavailable);
                EXPECT_EQ(value.note, testCase.reason);
            }
            EXPECT_EQ(units, (std::vector<std::string> {"tokens", "events", "events", "events"}));
        }
        EXPECT_EQ(ids, (std::vector<std::string> {"Codex", "Claude", "Cursor", "Devin", "Grok"}));
        // An empty reason still takes its place as the first note, so the list has two entries in
        // both cases.
        EXPECT_EQ(snapshot.notes,
            (std::vector<std::string> {testCase.reason, "Ferrowind never captures prompt or response bodies."}));
        // These comparisons also require the optional to hold a value: an absent list would not
        // equal an empty vector.
        EXPECT_EQ(snapshot.recentRuns, std::vector<OTelRun> {});
        EXPECT_EQ(snapshot.breakdowns, std::vector<TelemetryBreakdownSection> {});
        EXPECT_EQ(snapshot.claudeBreakdowns, std::vector<TelemetryBreakdownSection> {});
        EXPECT_EQ(snapshot.sourceSchema, std::nullopt);
    }
}

TEST(ObservabilitySnapshotTests, EncodesTheStoredFormWithSortedKeysAndAlternatingSignals)
{
    const auto snapshot = ObservabilitySnapshot::unavailable("No local telemetry was verified.", sampleInstant);
    // ordered_json keeps insertion order, so the loop sees the keys as the encoder wrote them. A
    // plain nlohmann::json would sort them itself and hide a wrong order.
    const Json json = snapshot.json();
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    // sourceSchema is not among the keys because it has no value here, whereas the empty lists are
    // written as arrays.
    EXPECT_EQ(keys,
        (std::vector<std::string> {
            "agents", "breakdowns", "claudeBreakdowns", "collectorReachable", "generatedAt", "notes", "recentRuns"}));
    EXPECT_EQ(json["recentRuns"], Json::array());
    EXPECT_EQ(json["breakdowns"], Json::array());
    EXPECT_DOUBLE_EQ(json["generatedAt"].get<double>(), 800'000'000.123456);
    const Json& signals = json["agents"][0]["signals"];
    // Names and values alternate in one flat array, so four signals take eight elements: a name at
    // 0, its value object at 1, and so on.
    ASSERT_EQ(signals.size(), 8U);
    EXPECT_EQ(signals[0], "Context tokens");
    // The object has no "value" key at all, since a reading without a number is not written as
    // null.
    EXPECT_EQ(signals[1],
        (Json {{"note", "No local telemetry was verified."}, {"quality", "Unavailable"}, {"unit", "tokens"}}));
    EXPECT_EQ(signals[2], "Network calls");
    EXPECT_EQ(json["agents"][0]["runtime"], "Codex");

    const Json run = fullSnapshot().json()["recentRuns"][0];
    EXPECT_EQ(run["spanCount"], 15);
    // The equality above would also hold for 15.0, because nlohmann compares numbers across types;
    // this line rules out a floating-point count.
    EXPECT_TRUE(run["spanCount"].is_number_integer());
    EXPECT_DOUBLE_EQ(run["startedAt"].get<double>(), 12.5);
    EXPECT_FALSE(fullSnapshot().json()["breakdowns"][0]["items"][0].contains("detail"));
}

TEST(ObservabilitySnapshotTests, DecodingItsOwnJSONGivesTheSameSnapshotWhateverTheSignalOrder)
{
    for (const auto& snapshot : {fullSnapshot(), ObservabilitySnapshot::unavailable("x", sampleInstant)}) {
        const auto text = snapshot.encoded();
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(ObservabilitySnapshot::decode(*text), snapshot);
    }

    // Pairs in reverse order, and a signal written twice: the later pair wins.
    Json json = fullSnapshot().json();
    Json reversed = Json::array();
    const Json& pairs = json["agents"][0]["signals"];
    // Steps back two elements at a time but copies name before value, so each pair stays intact:
    // index 8 copies elements 6 and 7, then 6 copies 4 and 5. Stopping below 2 keeps the unsigned
    // subtraction from wrapping.
    for (std::size_t index = pairs.size(); index >= 2; index -= 2) {
        reversed.push_back(pairs[index - 2]);
        reversed.push_back(pairs[index - 1]);
    }
    reversed.push_back("Tool calls");
    reversed.push_back(Json {{"note", "later"}, {"quality", "Measured"}, {"unit", "calls"}, {"value", 4}});
    json["agents"][0]["signals"] = reversed;
    const auto decoded = ObservabilitySnapshot::decode(StrictJson(json));
    ASSERT_TRUE(decoded.has_value());
    auto expected = fullSnapshot();
    expected.agents[0].signals[TelemetrySignal::toolCalls]
        = TelemetryValue {4.0, "calls", EvidenceQuality::measured, "later"};
    EXPECT_EQ(*decoded, expected);
}

TEST(ObservabilitySnapshotTests, AbsentListsStayAbsentAndDifferFromEmptyOnes)
{
    Json json = ObservabilitySnapshot::unavailable("x", sampleInstant).json();
    json.erase("recentRuns");
    json.erase("breakdowns");
    // A null and a missing key must decode alike, to nullopt. Here one list is null and the other
    // two are erased.
    json["claudeBreakdowns"] = nullptr;
    const auto decoded = ObservabilitySnapshot::decode(StrictJson(json));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->recentRuns, std::nullopt);
    EXPECT_EQ(decoded->breakdowns, std::nullopt);
    EXPECT_EQ(decoded->claudeBreakdowns, std::nullopt);
    EXPECT_EQ(decoded->sourceSchema, std::nullopt);
    EXPECT_NE(*decoded, ObservabilitySnapshot::unavailable("x", sampleInstant));
    // Encoding again must leave the keys out, neither writing null nor turning an absent list into
    // an empty array.
    const Json again = decoded->json();
    EXPECT_FALSE(again.contains("recentRuns") || again.contains("breakdowns") || again.contains("claudeBreakdowns")
        || again.contains("sourceSchema"));
}

TEST(ObservabilitySnapshotTests, DecodingFailsAsAWholeOnAnyFault)
{
    using Kind = JsonDecodingError::Kind;
    struct Case {
        const char* what;
        void (*edit)(Json&);
        Kind kind;
        std::string path;
    };
    // An absent key or element gives missingKey, an unknown name gives outOfRange and a wrong JSON
    // type gives wrongType. In the first case, erasing element 2 leaves seven elements, and the
    // error points at the absent index 7, not at element 2, where a value object now stands in
    // place of a name.
    const Case cases[] = {
        {"three signal elements", [](Json& j) { j["agents"][0]["signals"].erase(2); }, Kind::missingKey,
            "agents[0].signals[7]"},
        {"lower-case signal name", [](Json& j) { j["agents"][0]["signals"][0] = "context tokens"; }, Kind::outOfRange,
            "agents[0].signals[0]"},
        {"unknown runtime", [](Json& j) { j["agents"][1]["runtime"] = "Copilot"; }, Kind::outOfRange,
            "agents[1].runtime"},
        {"unknown quality", [](Json& j) { j["agents"][0]["signals"][1]["quality"] = "Good"; }, Kind::outOfRange,
            "agents[0].signals[1].quality"},
        {"missing note", [](Json& j) { j["agents"][0]["signals"][1].erase("note"); }, Kind::missingKey,
            "agents[0].signals[1].note"},
        {"fractional span count", [](Json& j) { j["recentRuns"][0]["spanCount"] = 1.5; }, Kind::wrongType,
            "recentRuns[0].spanCount"},
        {"reachability as text", [](Json& j) { j["collectorReachable"] = "true"; }, Kind::wrongType,
            "collectorReachable"},
        {"missing generation date", [](Json& j) { j.erase("generatedAt"); }, Kind::missingKey, "generatedAt"},
        {"item without value", [](Json& j) { j["breakdowns"][0]["items"][0].erase("value"); }, Kind::missingKey,
            "breakdowns[0].items[0].value"},
    };
    for (const auto& testCase : cases) {
        // Encodes afresh for each case, so one edit cannot carry over into the next.
        Json json = fullSnapshot().json();
        testCase.edit(json);
        const auto decoded = ObservabilitySnapshot::decode(StrictJson(json));
        ASSERT_FALSE(decoded.has_value()) << testCase.what;
        EXPECT_EQ(decoded.error().kind, testCase.kind) << testCase.what;
        EXPECT_EQ(decoded.error().path, testCase.path) << testCase.what;
    }
    // Text that does not parse goes in through the string_view overload and must also come back as
    // an error, not an exception.
    EXPECT_FALSE(ObservabilitySnapshot::decode(std::string_view("{")).has_value());
}

TEST(ObservabilitySnapshotTests, EncodingRefusesNumbersJSONCannotHold)
{
    // JSON has no spelling for NaN or infinity, and nlohmann's dump() would silently write null,
    // so encoded() has to report the number itself.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        auto snapshot = fullSnapshot();
        (*snapshot.breakdowns)[0].items[0].value = bad;
        const auto encoded = snapshot.encoded();
        ASSERT_FALSE(encoded.has_value());
        EXPECT_EQ(encoded.error().kind, JsonEncodingError::Kind::nonFiniteNumber);
    }
}

TEST(ObservabilitySnapshotTests, Identities)
{
    const TelemetryBreakdownItem absent {"exec", 1, "calls", std::nullopt, EvidenceQuality::derived};
    const TelemetryBreakdownItem empty {"exec", 2, "calls", "", EvidenceQuality::derived};
    const TelemetryBreakdownItem detailed {"alpha", 2, "injections", "explicit · ok", EvidenceQuality::derived};
    EXPECT_EQ(absent.id(), "exec:");
    // The identity joins name and detail with a colon and ignores the value. An absent detail
    // counts as empty, so two items that differ only in that share one identity.
    EXPECT_EQ(empty.id(), absent.id());
    EXPECT_EQ(detailed.id(), "alpha:explicit · ok");
    EXPECT_EQ(fullSnapshot().agents[3].id(), "Devin");
    EXPECT_EQ((*fullSnapshot().breakdowns)[0].id(), "Tools · 24h");
    EXPECT_EQ((*fullSnapshot().recentRuns)[0].id(), "abc");
}

} // namespace
} // namespace ContextCore

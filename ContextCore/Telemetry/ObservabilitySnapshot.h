#pragma once

#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Skills/EvidenceQuality.h"
#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Support/RawValue.h"
#include "ContextCore/Support/StrictJson.h"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ContextCore {

// The four headline signals of an agent. The raw value is the title, the identity and the stored form.
enum class TelemetrySignal {
    contextTokens,
    networkCalls,
    toolCalls,
    internetUsage,
};

template <> struct RawValueTable<TelemetrySignal> {
    static constexpr std::array entries {
        std::pair {TelemetrySignal::contextTokens, std::string_view("Context tokens")},
        std::pair {TelemetrySignal::networkCalls, std::string_view("Network calls")},
        std::pair {TelemetrySignal::toolCalls, std::string_view("Tool calls")},
        std::pair {TelemetrySignal::internetUsage, std::string_view("Internet usage")},
    };
};

inline constexpr auto allTelemetrySignals = allCases<TelemetrySignal>();

struct TelemetryValue {
    std::optional<double> value; // absent when nothing was measured
    std::string unit;
    EvidenceQuality quality = EvidenceQuality::unavailable;
    std::string note;

    friend bool operator==(const TelemetryValue&, const TelemetryValue&) = default;
};

struct AgentTelemetry {
    AgentRuntime runtime = AgentRuntime::codex;
    bool connected = false;
    std::string source;
    std::map<TelemetrySignal, TelemetryValue> signals; // a signal may be missing

    std::string id() const { return std::string(toString(runtime)); }

    friend bool operator==(const AgentTelemetry&, const AgentTelemetry&) = default;
};

struct TelemetryBreakdownItem {
    std::string name;
    double value = 0;
    std::string unit;
    std::optional<std::string> detail;
    EvidenceQuality quality = EvidenceQuality::derived;

    // "name:detail"; an absent and an empty detail give the same identity.
    std::string id() const { return name + ":" + detail.value_or(""); }

    friend bool operator==(const TelemetryBreakdownItem&, const TelemetryBreakdownItem&) = default;
};

struct TelemetryBreakdownSection {
    std::string title;
    std::string note;
    std::vector<TelemetryBreakdownItem> items; // in the producer's order

    const std::string& id() const { return title; }

    friend bool operator==(const TelemetryBreakdownSection&, const TelemetryBreakdownSection&) = default;
};

// One agent run found in the trace store.
struct OTelRun {
    std::string traceID;
    Instant startedAt {};
    double durationMilliseconds = 0;
    std::string rootService;
    std::string rootOperation;
    std::int64_t spanCount = 0;
    EvidenceQuality quality = EvidenceQuality::measured;

    const std::string& id() const { return traceID; }

    friend bool operator==(const OTelRun&, const OTelRun&) = default;
};

// One reading of the local telemetry stack. The four optional fields are absent only in a snapshot
// read back from a stored record that lacks them; an absent list differs from an empty one.
struct ObservabilitySnapshot {
    Instant generatedAt {};
    bool collectorReachable = false;
    std::vector<AgentTelemetry> agents; // one per runtime, in runtime order
    std::vector<std::string> notes; // when unreachable, the first is the reason
    std::optional<std::vector<OTelRun>> recentRuns;
    std::optional<std::vector<TelemetryBreakdownSection>> breakdowns; // Codex
    std::optional<std::vector<TelemetryBreakdownSection>> claudeBreakdowns;
    std::optional<std::string> sourceSchema;

    // The reading in which nothing was verified: every runtime without an adapter, every signal
    // without a value and with `reason` as its note.
    static ObservabilitySnapshot unavailable(std::string_view reason, Instant now);
    static ObservabilitySnapshot unavailable(std::string_view reason);
    // unavailable("No local telemetry was verified.").
    static ObservabilitySnapshot unavailable();

    // The stored JSON form, keys sorted. Dates are seconds since 2001-01-01 and each agent's
    // signals an array alternating signal names and values. Numbers are not checked here; encoded()
    // refuses NaN and infinities.
    nlohmann::ordered_json json() const;
    std::expected<std::string, JsonEncodingError> encoded() const;

    // Reads the stored form back. Fails as a whole on a missing required key, a wrong type, an
    // unknown signal, runtime or quality name (outOfRange) or a signals array of odd length.
    static std::expected<ObservabilitySnapshot, JsonDecodingError> decode(const StrictJson& place);
    static std::expected<ObservabilitySnapshot, JsonDecodingError> decode(std::string_view text);

    friend bool operator==(const ObservabilitySnapshot&, const ObservabilitySnapshot&) = default;
};

} // namespace ContextCore

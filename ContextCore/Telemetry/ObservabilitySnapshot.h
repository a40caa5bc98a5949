#pragma once

#include "ContextCore/Skills/AgentRuntime.h"

#include <optional>
#include <string>
#include <vector>

namespace ContextCore {

// The telemetry of one agent in a snapshot.
struct AgentTelemetry {
    AgentRuntime runtime = AgentRuntime::codex;
    bool connected = false; // live telemetry for this agent was verified in this snapshot

    friend bool operator==(const AgentTelemetry&, const AgentTelemetry&) = default;
};

// One row of a breakdown; values are derived over a time range and may be fractional.
struct TelemetryBreakdownItem {
    std::string name;
    double value = 0;

    friend bool operator==(const TelemetryBreakdownItem&, const TelemetryBreakdownItem&) = default;
};

struct TelemetryBreakdownSection {
    std::string title;
    std::vector<TelemetryBreakdownItem> items; // in the producer's order

    friend bool operator==(const TelemetryBreakdownSection&, const TelemetryBreakdownSection&) = default;
};

// One reading of the local telemetry stack: only what the skill analysis reads of it so far.
struct ObservabilitySnapshot {
    bool collectorReachable = false;
    std::vector<AgentTelemetry> agents; // at most one meant per runtime
    std::optional<std::vector<TelemetryBreakdownSection>> breakdowns; // Codex's, absent when not read

    friend bool operator==(const ObservabilitySnapshot&, const ObservabilitySnapshot&) = default;
};

} // namespace ContextCore

#pragma once

#include "ContextCore/Analysis/EfficiencyOpportunity.h"
#include "ContextCore/Analysis/SkillRedundancyFinding.h"
#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Telemetry/ObservabilitySnapshot.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// Turns redundancy findings and Codex's local telemetry breakdowns into review signals. Changes
// nothing, never fails; a value that is not finite counts as no value.
namespace EfficiencyOpportunityAnalyzer {

// One signal per actionable finding (only those affecting `runtime` when given), with Codex's
// skill-injection counts noted where Codex is affected.
std::vector<EfficiencyOpportunity> skills(const std::optional<SkillRedundancySummary>& summary,
    std::optional<AgentRuntime> runtime, const std::optional<ObservabilitySnapshot>& telemetry);

// The signal of one finding, with the injection note drawn from `telemetry`. skills() maps each
// finding it keeps through this; a finding without members never reaches it there (an empty member
// list counts as managed-cache-only), so its "a skill" title shows only when called directly.
EfficiencyOpportunity opportunity(
    const SkillRedundancyFinding& finding, const std::optional<ObservabilitySnapshot>& telemetry);

// Reliability and call-volume signals; empty unless `runtime` is Codex and its live telemetry was
// verified in a snapshot that reached the collector.
std::vector<EfficiencyOpportunity> telemetry(const ObservabilitySnapshot& snapshot, AgentRuntime runtime);

// A measured value as display text: a whole number with the locale's digit grouping when the value
// lies within 0.01 of one, else one decimal with a full stop. Empty for a value that is not finite.
// `localeID` is an ICU locale id; empty means the process default.
std::string count(double value, std::string_view localeID = {});

} // namespace EfficiencyOpportunityAnalyzer

} // namespace ContextCore

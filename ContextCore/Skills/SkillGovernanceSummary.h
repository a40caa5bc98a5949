#pragma once

#include "ContextCore/Skills/SkillRecord.h"

#include <vector>

namespace ContextCore {

// How a list of skills is exposed to one runtime and in which invocation modes.
struct SkillGovernanceSummary {
    AgentRuntime runtime = AgentRuntime::codex;
    int totalCount = 0;
    int exposedCount = 0;
    int automaticCount = 0;
    // Automatic by the runtime's default rather than by a declaration.
    int defaultAutomaticCount = 0;
    int manualOnlyCount = 0;
    int modelOnlyCount = 0;
    int disabledCount = 0;
    int notExposedCount = 0;
    // Records that need review for this runtime (the per-runtime rule).
    int reviewCount = 0;

    SkillGovernanceSummary(const std::vector<SkillRecord>& records, AgentRuntime runtime);

    friend bool operator==(const SkillGovernanceSummary&, const SkillGovernanceSummary&) = default;
};

} // namespace ContextCore

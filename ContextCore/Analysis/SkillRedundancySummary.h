#pragma once

#include "ContextCore/Analysis/SkillRedundancyFinding.h"

#include <vector>

namespace ContextCore {

// The findings of one redundancy analysis.
struct SkillRedundancySummary {
    std::vector<SkillRedundancyFinding> findings;

    // The findings, in order, with at least one member outside a managed cache.
    std::vector<SkillRedundancyFinding> actionableFindings() const;

    friend bool operator==(const SkillRedundancySummary&, const SkillRedundancySummary&) = default;
};

} // namespace ContextCore

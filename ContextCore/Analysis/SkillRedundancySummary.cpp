/*
 * Copies out the findings that report themselves actionable, keeping their order and leaving the
 * stored list as it was.
 */
#include "ContextCore/Analysis/SkillRedundancySummary.h"

namespace ContextCore {

std::vector<SkillRedundancyFinding> SkillRedundancySummary::actionableFindings() const
{
    std::vector<SkillRedundancyFinding> kept;
    for (const SkillRedundancyFinding& finding : findings)
        if (finding.isActionable())
            kept.push_back(finding);
    return kept;
}

} // namespace ContextCore

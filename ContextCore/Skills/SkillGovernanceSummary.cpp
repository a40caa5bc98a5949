/*
 * Tallies a list of skills for one runtime in a single pass; exposure and invocation mode are
 * counted independently, so the mode counts can include skills that are not exposed.
 */
#include "ContextCore/Skills/SkillGovernanceSummary.h"

namespace ContextCore {

SkillGovernanceSummary::SkillGovernanceSummary(const std::vector<SkillRecord>& records, AgentRuntime counted)
    : runtime(counted)
    , totalCount(static_cast<int>(records.size()))
{
    for (const SkillRecord& record : records) {
        if (record.needsReview(runtime))
            ++reviewCount;
        const SkillRuntimePolicy* policy = record.findPolicy(runtime);
        if (policy == nullptr || !policy->isExposed)
            ++notExposedCount;
        // A record without a policy has already counted as not exposed, and possibly for review,
        // but has no mode to tally.
        if (policy == nullptr)
            continue;
        if (policy->isExposed)
            ++exposedCount;
        switch (policy->mode) {
        case InvocationMode::automatic:
            ++automaticCount;
            if (!policy->isExplicit)
                ++defaultAutomaticCount;
            break;
        case InvocationMode::manualOnly:
            ++manualOnlyCount;
            break;
        case InvocationMode::modelOnly:
            ++modelOnlyCount;
            break;
        case InvocationMode::disabled:
            ++disabledCount;
            break;
        // Neither mode has a counter, so the mode counts can add up to less than totalCount.
        case InvocationMode::unsupported:
        case InvocationMode::unverified:
            break;
        }
    }
}

} // namespace ContextCore

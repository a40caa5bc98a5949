/*
 * Puts each skill record into at most one reach bucket by its number of exposed policies, and
 * counts definition conflicts independently of that.
 */
#include "ContextCore/Skills/SkillSharingSummary.h"

#include <algorithm>

namespace ContextCore {

SkillSharingSummary::SkillSharingSummary(const std::vector<SkillRecord>& records)
    : totalCount(static_cast<int>(records.size()))
{
    constexpr auto runtimeCount = static_cast<std::ptrdiff_t>(allAgentRuntimes.size());
    for (const SkillRecord& record : records) {
        const auto exposed = std::ranges::count_if(record.policies, &SkillRuntimePolicy::isExposed);
        // A record with no exposed policy enters no bucket, so the three counts can add up to less
        // than totalCount.
        if (exposed == runtimeCount)
            ++everyRuntimeCount;
        else if (exposed >= 2 && exposed < runtimeCount)
            ++multipleRuntimeCount;
        else if (exposed == 1)
            ++singleRuntimeCount;
        if (record.hasDefinitionConflict())
            ++definitionConflictCount;
    }
}

} // namespace ContextCore

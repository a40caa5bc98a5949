/*
 * Derives start-up figures from a ranking's stored bytes and sources, computing them anew on each
 * call.
 */
#include "ContextCore/Discovery/AIContextFolderRanking.h"

#include <algorithm>

namespace ContextCore {

bool isAutomaticInstructionSource(const AIContextContribution& contribution)
{
    return contribution.item().kind == AIContextKind::instruction
        && (contribution.origin == AIContextOrigin::global || contribution.origin == AIContextOrigin::inherited
            || contribution.origin == AIContextOrigin::local);
}

std::int64_t AIContextFolderRanking::estimatedStartupTokens() const
{
    if (instructionBytes <= 0)
        return 0;
    // Adding 3 makes the integer division round up: 4 bytes give 7 / 4 = 1 token, 5 bytes give 8 /
    // 4 = 2.
    return (instructionBytes + 3) / 4;
}

std::int64_t AIContextFolderRanking::automaticInstructionSourceCount() const
{
    return std::ranges::count_if(sources, isAutomaticInstructionSource);
}

} // namespace ContextCore

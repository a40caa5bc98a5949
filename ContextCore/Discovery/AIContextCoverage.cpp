/*
 * Turns the flags and counters of one scan into two answers: whether anything was left out, and
 * which limits caused it. Both functions read the fields directly and keep no state, so a new
 * limit flag needs a term in isPartial and a sentence in limitReasons.
 */
#include "ContextCore/Discovery/AIContextCoverage.h"

namespace ContextCore {

bool AIContextCoverage::isPartial() const
{
    // A counter matters as soon as it leaves zero: one skipped link is enough, with no flag set.
    return itemLimitReached || entryLimitReached || unreadableCount > 0 || skippedLinks > 0 || projectDepthReached
        || skillDepthReached || pluginEntryLimitReached || pluginItemLimitReached;
}

std::vector<std::string> AIContextCoverage::limitReasons() const
{
    std::vector<std::string> reasons;
    if (itemLimitReached)
        reasons.emplace_back("File limit reached");
    if (entryLimitReached)
        reasons.emplace_back("Directory-entry limit reached");
    if (projectDepthReached)
        reasons.emplace_back(
            "Some project folders are deeper than the search limit. Add a specific folder to include it.");
    if (skillDepthReached)
        reasons.emplace_back("Some skill folders are deeper than the search limit.");
    if (pluginEntryLimitReached)
        reasons.emplace_back("Plugin directory-entry limit reached");
    if (pluginItemLimitReached)
        reasons.emplace_back("Plugin file limit reached");
    return reasons;
}

} // namespace ContextCore

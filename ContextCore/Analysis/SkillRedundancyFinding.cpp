/*
 * Answers a summary's questions by scanning its findings again on each call, with nothing cached.
 * Everything rests on one split: a finding whose members are all managed-cache copies stays out of
 * the actionable list, the counts by kind, the review count and the main byte total, and goes into
 * the two managed-cache figures instead.
 */
#include "ContextCore/Analysis/SkillRedundancyFinding.h"

#include <algorithm>

namespace ContextCore {

bool SkillRedundancyFinding::isManagedCacheOnly() const
{
    return std::ranges::all_of(members, [](const auto& member) { return member.isManagedCache; });
}

const SkillRedundancyMember* SkillRedundancyFinding::keepCandidate() const
{
    // Null when keepCandidateID matches no member. The pointer leads into members, so changing
    // that vector or destroying the finding invalidates it.
    const auto found = std::ranges::find(members, keepCandidateID, &SkillRedundancyMember::id);
    return found == members.end() ? nullptr : &*found;
}

namespace {

int countActionable(const std::vector<SkillRedundancyFinding>& findings, SkillRedundancyKind kind)
{
    return static_cast<int>(std::ranges::count_if(
        findings, [kind](const auto& finding) { return finding.kind == kind && !finding.isManagedCacheOnly(); }));
}

// Splits exact copies into two totals that never overlap: with 300 bytes in an actionable finding
// and 120 in a cache-only one, false gives 300 and true gives 120. Estimates on other kinds are
// ignored.
std::int64_t exactCopyBytes(const std::vector<SkillRedundancyFinding>& findings, bool managedCacheOnly)
{
    std::int64_t total = 0;
    for (const auto& finding : findings) {
        if (finding.kind == SkillRedundancyKind::exactCopy && finding.isManagedCacheOnly() == managedCacheOnly)
            total += finding.estimatedDuplicateBytes;
    }
    return total;
}

} // namespace

std::vector<SkillRedundancyFinding> SkillRedundancySummary::actionableFindings() const
{
    std::vector<SkillRedundancyFinding> result;
    std::ranges::copy_if(
        findings, std::back_inserter(result), [](const auto& finding) { return !finding.isManagedCacheOnly(); });
    return result;
}

int SkillRedundancySummary::exactCopyCount() const
{
    return countActionable(findings, SkillRedundancyKind::exactCopy);
}

int SkillRedundancySummary::versionDriftCount() const
{
    return countActionable(findings, SkillRedundancyKind::versionDrift);
}

int SkillRedundancySummary::semanticOverlapCount() const
{
    return countActionable(findings, SkillRedundancyKind::semanticOverlap);
}

int SkillRedundancySummary::managedCacheOnlyCount() const
{
    return static_cast<int>(
        std::ranges::count_if(findings, [](const auto& finding) { return finding.isManagedCacheOnly(); }));
}

std::int64_t SkillRedundancySummary::estimatedDuplicateBytes() const
{
    return exactCopyBytes(findings, false);
}

std::int64_t SkillRedundancySummary::managedCacheDuplicateBytes() const
{
    return exactCopyBytes(findings, true);
}

// Uses the same test as actionableFindings, so it equals that list's size without copying it.
int SkillRedundancySummary::reviewCount() const
{
    return static_cast<int>(
        std::ranges::count_if(findings, [](const auto& finding) { return !finding.isManagedCacheOnly(); }));
}

} // namespace ContextCore

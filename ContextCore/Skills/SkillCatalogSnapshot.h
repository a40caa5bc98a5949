#pragma once

#include "ContextCore/Discovery/AIContextCoverage.h"
#include "ContextCore/Discovery/AIContextVocabulary.h"
#include "ContextCore/Skills/SkillGovernanceSummary.h"
#include "ContextCore/Skills/SkillRecord.h"
#include "ContextCore/Skills/SkillSharingSummary.h"

#include <vector>

namespace ContextCore {

// The skill catalog of one scan: one record per physical skill definition, with that scan's
// coverage and the moment the catalog was built. Every count is computed on access.
struct SkillCatalogSnapshot {
    std::vector<SkillRecord> records;
    AIContextCoverage coverage;
    AIContextDate generatedAt {};

    int physicalSkillCount() const { return static_cast<int>(records.size()); }
    int exposureCount() const;
    // Records that need review as a whole (any runtime unverified or not honouring its declaration).
    int reviewCount() const;
    SkillGovernanceSummary governance(AgentRuntime runtime) const { return {records, runtime}; }
    SkillSharingSummary sharing() const { return SkillSharingSummary(records); }

    friend bool operator==(const SkillCatalogSnapshot&, const SkillCatalogSnapshot&) = default;
};

} // namespace ContextCore

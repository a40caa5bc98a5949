#pragma once

#include "ContextCore/Skills/SkillRecord.h"

#include <vector>

namespace ContextCore {

// How many runtimes each skill of a list reaches, and how many have competing definitions.
struct SkillSharingSummary {
    int totalCount = 0;
    int everyRuntimeCount = 0; // exposed to all five runtimes
    int multipleRuntimeCount = 0; // exposed to two, three or four
    int singleRuntimeCount = 0; // exposed to exactly one
    int definitionConflictCount = 0;

    explicit SkillSharingSummary(const std::vector<SkillRecord>& records);

    friend bool operator==(const SkillSharingSummary&, const SkillSharingSummary&) = default;
};

} // namespace ContextCore

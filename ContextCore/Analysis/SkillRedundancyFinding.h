#pragma once

#include "ContextCore/Skills/AgentRuntime.h"

#include <string>
#include <vector>

namespace ContextCore {

enum class SkillRedundancyKind {
    exactCopy,
    versionDrift,
    semanticOverlap,
};

enum class SkillRedundancyConfidence {
    high,
    medium,
};

// One skill copy within a finding.
struct SkillRedundancyMember {
    std::string id; // the skill record it stands for
    std::string name;
    std::string source; // a label of where the copy lives
    bool isManagedCache = false; // the copy lies in a cache an outside tool manages

    friend bool operator==(const SkillRedundancyMember&, const SkillRedundancyMember&) = default;
};

// One redundancy finding: the copies involved and what to review.
struct SkillRedundancyFinding {
    std::string id;
    SkillRedundancyKind kind = SkillRedundancyKind::exactCopy;
    SkillRedundancyConfidence confidence = SkillRedundancyConfidence::high;
    std::vector<SkillRedundancyMember> members;
    std::vector<AgentRuntime> affectedRuntimes;
    std::vector<std::string> evidence;
    std::string recommendation;

    // At least one member lies outside a managed cache, so the user could act on it.
    bool isActionable() const;

    friend bool operator==(const SkillRedundancyFinding&, const SkillRedundancyFinding&) = default;
};

} // namespace ContextCore

#pragma once

#include "ContextCore/Discovery/AIContextVocabulary.h"
#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Support/RawValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// The raw values are the display labels and the first part of a finding's id, which baselines and
// review decisions key on: they must never change. Listed in sort order.
enum class SkillRedundancyKind {
    exactCopy,
    versionDrift,
    semanticOverlap,
};

template <> struct RawValueTable<SkillRedundancyKind> {
    static constexpr std::array entries {
        std::pair {SkillRedundancyKind::exactCopy, std::string_view("Exact copy")},
        std::pair {SkillRedundancyKind::versionDrift, std::string_view("Version drift")},
        std::pair {SkillRedundancyKind::semanticOverlap, std::string_view("Purpose overlap")},
    };
};

enum class SkillRedundancyConfidence {
    high,
    medium,
};

template <> struct RawValueTable<SkillRedundancyConfidence> {
    static constexpr std::array entries {
        std::pair {SkillRedundancyConfidence::high, std::string_view("High confidence")},
        std::pair {SkillRedundancyConfidence::medium, std::string_view("Medium confidence")},
    };
};

// One skill definition inside a finding, projected from its record by the analyzer.
struct SkillRedundancyMember {
    std::string id;
    std::string name;
    std::string description;
    std::int64_t logicalBytes = 0;
    AIContextDate modified {};
    std::string source; // of the first exposure; "Unknown source" without one
    std::vector<AgentRuntime> exposedRuntimes; // by display name
    bool isManagedCache = false; // present only as installed plugin-cache copies

    friend bool operator==(const SkillRedundancyMember&, const SkillRedundancyMember&) = default;
};

struct SkillRedundancyFinding {
    // The kind's label, ":", then the members' ids in ascending text order joined with "|": the
    // same definitions give the same id in every analysis.
    std::string id;
    SkillRedundancyKind kind = SkillRedundancyKind::exactCopy;
    SkillRedundancyConfidence confidence = SkillRedundancyConfidence::high;
    double score = 0;
    std::vector<SkillRedundancyMember> members; // keep candidate first
    std::string keepCandidateID;
    std::vector<AgentRuntime> affectedRuntimes;
    std::vector<std::string> evidence;
    std::string recommendation;
    std::int64_t estimatedDuplicateBytes = 0;
    bool includesManagedCache = false;

    // True for an empty member list too.
    bool isManagedCacheOnly() const;
    const SkillRedundancyMember* keepCandidate() const;

    friend bool operator==(const SkillRedundancyFinding&, const SkillRedundancyFinding&) = default;
};

struct SkillRedundancySummary {
    std::vector<SkillRedundancyFinding> findings; // in the analyzer's final order

    // Managed-cache-only findings are never counted by kind nor added to estimatedDuplicateBytes.
    std::vector<SkillRedundancyFinding> actionableFindings() const;
    int exactCopyCount() const;
    int versionDriftCount() const;
    int semanticOverlapCount() const;
    int managedCacheOnlyCount() const;
    std::int64_t estimatedDuplicateBytes() const;
    std::int64_t managedCacheDuplicateBytes() const;
    int reviewCount() const;

    friend bool operator==(const SkillRedundancySummary&, const SkillRedundancySummary&) = default;
};

} // namespace ContextCore

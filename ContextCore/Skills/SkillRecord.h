#pragma once

#include "ContextCore/Skills/SkillExposure.h"
#include "ContextCore/Skills/SkillRuntimePolicy.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ContextCore {

// One physical skill definition (one SKILL.md file) with every route to it and one invocation
// policy per runtime. Only `policies` and `definitionConflictCount` change after construction,
// and only while the catalog resolution builds the record.
struct SkillRecord {
    // The physical path of the definition file; unique within one catalog.
    std::string id;
    std::string name;
    std::string description;
    std::int64_t logicalBytes = 0;
    AIContextDate modified {};
    std::vector<SkillExposure> exposures;
    std::vector<SkillRuntimePolicy> policies;
    // SHA-256 of the file's content in lower-case hex; absent when the file could not be read.
    std::optional<std::string> contentFingerprint;
    // Definitions competing for this name, the record itself included; 1 means none competes.
    int definitionConflictCount = 1;

    // The first policy for the runtime, in list order.
    std::optional<SkillRuntimePolicy> policy(AgentRuntime runtime) const;
    const SkillRuntimePolicy* findPolicy(AgentRuntime runtime) const;
    // The runtime of every exposed policy, in policy order.
    std::vector<AgentRuntime> exposedRuntimes() const;
    // Whole-record review: any policy unverified, or asking for a mode it did not get.
    bool needsReview() const;
    // Review for one runtime: no policy, a competing definition, an unverified or assumed mode.
    bool needsReview(AgentRuntime runtime) const;
    int manualOnlyCount() const;
    int automaticCount() const;
    bool hasDefinitionConflict() const { return definitionConflictCount > 1; }

    friend bool operator==(const SkillRecord&, const SkillRecord&) = default;
};

void to_json(nlohmann::ordered_json& json, const SkillRecord& record);
void from_json(const nlohmann::ordered_json& json, SkillRecord& record);

} // namespace ContextCore

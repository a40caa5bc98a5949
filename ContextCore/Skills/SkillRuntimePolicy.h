#pragma once

#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Skills/EvidenceQuality.h"
#include "ContextCore/Skills/InvocationMode.h"
#include "ContextCore/Skills/SkillPrecedence.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace ContextCore {

// One runtime's invocation policy for one skill record.
struct SkillRuntimePolicy {
    AgentRuntime runtime = AgentRuntime::codex;
    InvocationMode mode = InvocationMode::unverified;
    // True when the mode rests on a declaration or a definite finding, false for an assumed default.
    bool isExplicit = false; // "explicit" in the serialised form
    std::string reason;
    // What a user types to invoke the skill in this runtime; may be empty.
    std::string invocation;
    bool isExposed = false;
    // The mode the skill's own declaration asks for, where the runtime may not honour it.
    std::optional<InvocationMode> desiredMode;
    std::optional<SkillPrecedence> precedence;

    // The runtime's raw value.
    std::string_view id() const { return toString(runtime); }
    // unavailable for an unverified mode, else measured when explicit and derived when not.
    EvidenceQuality evidence() const;

    friend bool operator==(const SkillRuntimePolicy&, const SkillRuntimePolicy&) = default;
};

void to_json(nlohmann::ordered_json& json, const SkillRuntimePolicy& policy);
void from_json(const nlohmann::ordered_json& json, SkillRuntimePolicy& policy);

} // namespace ContextCore

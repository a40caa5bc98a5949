/*
 * Grades how well a runtime policy is supported and converts the policy to and from JSON, where
 * desiredMode and precedence are optional and the other keys are required.
 */
#include "ContextCore/Skills/SkillRuntimePolicy.h"

#include <nlohmann/json.hpp>

namespace ContextCore {

EvidenceQuality SkillRuntimePolicy::evidence() const
{
    // Tested before isExplicit, so an unverified mode is unavailable even when that flag is set.
    if (mode == InvocationMode::unverified)
        return EvidenceQuality::unavailable;
    return isExplicit ? EvidenceQuality::measured : EvidenceQuality::derived;
}

void to_json(nlohmann::ordered_json& json, const SkillRuntimePolicy& policy)
{
    json = nlohmann::ordered_json::object();
    json["runtime"] = policy.runtime;
    json["mode"] = policy.mode;
    // The key is "explicit", unlike the member, because that word is reserved in C++; from_json
    // must use the same key.
    json["explicit"] = policy.isExplicit;
    json["reason"] = policy.reason;
    json["invocation"] = policy.invocation;
    json["isExposed"] = policy.isExposed;
    if (policy.desiredMode)
        json["desiredMode"] = *policy.desiredMode;
    if (policy.precedence)
        json["precedence"] = *policy.precedence;
}

void from_json(const nlohmann::ordered_json& json, SkillRuntimePolicy& policy)
{
    policy.runtime = json.at("runtime").get<AgentRuntime>();
    policy.mode = json.at("mode").get<InvocationMode>();
    policy.isExplicit = json.at("explicit").get<bool>();
    policy.reason = json.at("reason").get<std::string>();
    policy.invocation = json.at("invocation").get<std::string>();
    policy.isExposed = json.at("isExposed").get<bool>();
    // Both optional members are cleared before the lookup, so an absent or null key removes an
    // earlier value instead of keeping it.
    policy.desiredMode.reset();
    if (const auto found = json.find("desiredMode"); found != json.end() && !found->is_null())
        policy.desiredMode = found->get<InvocationMode>();
    policy.precedence.reset();
    if (const auto found = json.find("precedence"); found != json.end() && !found->is_null())
        policy.precedence = found->get<SkillPrecedence>();
}

} // namespace ContextCore

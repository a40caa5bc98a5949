/*
 * Answers questions about a skill record from its policy list and converts the record to and from
 * JSON. The lookups and counts scan the policies on each call and store nothing, so they follow
 * any change to the list.
 */
#include "ContextCore/Skills/SkillRecord.h"
#include "ContextCore/Support/ISO8601.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace ContextCore {

namespace {

// Stored dates count seconds from 2001-01-01T00:00:00Z.
constexpr double referenceDateOffset = referenceDateUnixSeconds;

} // namespace

std::optional<SkillRuntimePolicy> SkillRecord::policy(AgentRuntime runtime) const
{
    // Hands out a copy, which stays valid after the record changes; findPolicy points into the
    // vector and does not.
    if (const SkillRuntimePolicy* found = findPolicy(runtime))
        return *found;
    return std::nullopt;
}

const SkillRuntimePolicy* SkillRecord::findPolicy(AgentRuntime runtime) const
{
    const auto found = std::ranges::find(policies, runtime, &SkillRuntimePolicy::runtime);
    return found == policies.end() ? nullptr : &*found;
}

std::vector<AgentRuntime> SkillRecord::exposedRuntimes() const
{
    std::vector<AgentRuntime> runtimes;
    for (const auto& policy : policies) {
        if (policy.isExposed)
            runtimes.push_back(policy.runtime);
    }
    return runtimes;
}

bool SkillRecord::needsReview() const
{
    // A desired mode counts only when it differs from the actual one: automatic wanted but
    // manualOnly in force needs review, while automatic for both does not.
    return std::ranges::any_of(policies, [](const SkillRuntimePolicy& policy) {
        return policy.mode == InvocationMode::unverified
            || (policy.desiredMode.has_value() && *policy.desiredMode != policy.mode);
    });
}

bool SkillRecord::needsReview(AgentRuntime runtime) const
{
    const SkillRuntimePolicy* policy = findPolicy(runtime);
    // The null test must come first, as the later ones read the policy. Unlike the whole-record
    // check, this one also reports a mode that is not explicit, and it ignores desiredMode.
    return policy == nullptr || definitionConflictCount > 1 || policy->mode == InvocationMode::unverified
        || !policy->isExplicit;
}

int SkillRecord::manualOnlyCount() const
{
    return static_cast<int>(std::ranges::count(policies, InvocationMode::manualOnly, &SkillRuntimePolicy::mode));
}

int SkillRecord::automaticCount() const
{
    return static_cast<int>(std::ranges::count(policies, InvocationMode::automatic, &SkillRuntimePolicy::mode));
}

void to_json(nlohmann::ordered_json& json, const SkillRecord& record)
{
    json = nlohmann::ordered_json::object();
    json["id"] = record.id;
    json["name"] = record.name;
    json["description"] = record.description;
    json["logicalBytes"] = record.logicalBytes;
    // Shifts the Unix-based time to the stored epoch, so one minute past the reference date is
    // written as 60. from_json adds the same offset back, and the two must change together.
    json["modified"] = record.modified.time_since_epoch().count() - referenceDateOffset;
    json["exposures"] = record.exposures;
    json["policies"] = record.policies;
    if (record.contentFingerprint)
        json["contentFingerprint"] = *record.contentFingerprint;
    json["definitionConflictCount"] = record.definitionConflictCount;
}

void from_json(const nlohmann::ordered_json& json, SkillRecord& record)
{
    // Fields are assigned one by one, so a missing key or wrong type throws and leaves the record
    // partly overwritten.
    record.id = json.at("id").get<std::string>();
    record.name = json.at("name").get<std::string>();
    record.description = json.at("description").get<std::string>();
    record.logicalBytes = json.at("logicalBytes").get<std::int64_t>();
    record.modified
        = AIContextDate(std::chrono::duration<double>(json.at("modified").get<double>() + referenceDateOffset));
    record.exposures = json.at("exposures").get<std::vector<SkillExposure>>();
    record.policies = json.at("policies").get<std::vector<SkillRuntimePolicy>>();
    // Reset first so that a reused record does not keep the fingerprint of another file.
    record.contentFingerprint.reset();
    if (const auto found = json.find("contentFingerprint"); found != json.end() && !found->is_null())
        record.contentFingerprint = found->get<std::string>();
    record.definitionConflictCount = json.at("definitionConflictCount").get<int>();
}

} // namespace ContextCore

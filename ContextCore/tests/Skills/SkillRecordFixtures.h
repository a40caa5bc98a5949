/*
 * Inline builders that turn short argument lists into skill exposures, policies and records for
 * other tests, plus a helper that reduces a list of records to their ids in the same order, so an
 * expected ordering can be compared as plain strings. What a caller leaves out gets a fixed
 * default.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ContextCore/Skills/SkillRecord.h"

// Small builders for skill records in the index and inventory tests.
namespace ContextCore::Testing {

inline SkillExposure exposure(const std::string& logicalPath, AIContextScope scope = AIContextScope::global,
    const std::string& source = "Claude · Personal skills", std::optional<std::string> resolvedPath = std::nullopt)
{
    SkillExposure result;
    result.logicalPath = logicalPath;
    // Without a resolved path the logical one is used, so the two paths differ only when a test
    // passes both.
    result.resolvedPath = resolvedPath.value_or(logicalPath);
    result.source = source;
    result.scope = scope;
    result.provider = AIContextProvider::claude;
    result.applicability = AIContextOrigin::conditional;
    return result;
}

inline SkillRuntimePolicy policy(AgentRuntime runtime, InvocationMode mode, bool exposed = true,
    std::optional<InvocationMode> desired = std::nullopt, std::string reason = "")
{
    // Filled by position: the fixed values make the policy explicit, with an empty invocation and
    // no precedence.
    return SkillRuntimePolicy {runtime, mode, true, std::move(reason), "", exposed, desired, std::nullopt};
}

inline SkillRecord record(const std::string& id, const std::string& name, std::vector<SkillExposure> exposures = {},
    std::vector<SkillRuntimePolicy> policies = {}, std::optional<std::string> fingerprint = std::nullopt)
{
    SkillRecord result;
    result.id = id;
    result.name = name;
    result.description = "";
    result.exposures = std::move(exposures);
    result.policies = std::move(policies);
    result.contentFingerprint = std::move(fingerprint);
    return result;
}

inline std::vector<std::string> ids(const std::vector<SkillRecord>& records)
{
    std::vector<std::string> result;
    for (const auto& item : records)
        result.push_back(item.id);
    return result;
}

} // namespace ContextCore::Testing

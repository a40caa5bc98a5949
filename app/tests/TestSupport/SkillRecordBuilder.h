#pragma once

#include "ContextCore/Skills/SkillRecord.h"

#include <optional>
#include <string>
#include <vector>

namespace Ferrowind::Testing {

// Skill records for screen tests, built in place: a record at a path with one exposure per route
// and one policy per runtime, as the policy resolver makes them.
struct SkillRecordBuilder {
    ContextCore::SkillRecord record;

    explicit SkillRecordBuilder(std::string id, std::string name = "skill")
    {
        record.id = std::move(id);
        record.name = std::move(name);
        record.description = "A skill for tests.";
        record.logicalBytes = 1200;
        for (ContextCore::AgentRuntime runtime : ContextCore::allAgentRuntimes)
            record.policies.push_back(policy(runtime, ContextCore::InvocationMode::automatic, true, true));
    }

    explicit SkillRecordBuilder(ContextCore::SkillRecord existing)
        : record(std::move(existing))
    {
    }

    static ContextCore::SkillRuntimePolicy policy(
        ContextCore::AgentRuntime runtime, ContextCore::InvocationMode mode, bool isExposed, bool isExplicit)
    {
        ContextCore::SkillRuntimePolicy result;
        result.runtime = runtime;
        result.mode = mode;
        result.isExposed = isExposed;
        result.isExplicit = isExplicit;
        result.reason = "Declared in the skill's front matter.";
        return result;
    }

    // A route; the resolved path defaults to the logical one (no link on the way).
    SkillRecordBuilder& route(std::string logicalPath, std::optional<std::string> resolvedPath = std::nullopt,
        ContextCore::AIContextScope scope = ContextCore::AIContextScope::global,
        ContextCore::AIContextProvider provider = ContextCore::AIContextProvider::codex)
    {
        ContextCore::SkillExposure exposure;
        exposure.resolvedPath = resolvedPath.value_or(logicalPath);
        exposure.logicalPath = std::move(logicalPath);
        exposure.source = "Codex · Global instructions";
        exposure.scope = scope;
        exposure.provider = provider;
        record.exposures.push_back(std::move(exposure));
        return *this;
    }

    SkillRecordBuilder& fingerprint(std::string value)
    {
        record.contentFingerprint = std::move(value);
        return *this;
    }

    SkillRecordBuilder& runtimePolicy(
        ContextCore::AgentRuntime runtime, ContextCore::InvocationMode mode, bool isExposed, bool isExplicit = true)
    {
        for (ContextCore::SkillRuntimePolicy& existing : record.policies) {
            if (existing.runtime == runtime) {
                const std::string invocation = existing.invocation;
                existing = policy(runtime, mode, isExposed, isExplicit);
                existing.invocation = invocation;
            }
        }
        return *this;
    }

    // The invocation texts the resolver writes: "$name" for Codex, "/name" for the others.
    SkillRecordBuilder& invocations()
    {
        for (ContextCore::SkillRuntimePolicy& policy : record.policies)
            policy.invocation = (policy.runtime == ContextCore::AgentRuntime::codex ? "$" : "/") + record.name;
        return *this;
    }

    operator ContextCore::SkillRecord() const { return record; }
};

} // namespace Ferrowind::Testing

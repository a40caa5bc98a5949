#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ContextCore/Discovery/AIContextVocabulary.h"
#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Skills/InvocationMode.h"
#include "ContextCore/Skills/SkillRecord.h"
#include "ContextCore/Skills/SkillSortField.h"

// The skill table's short labels and its final filter and sort.
namespace ContextCore::SkillOrganizationIndex {

// For one runtime, its policy's mode label ("Needs review" without a policy); for none, the one
// mode of the exposed policies, "Not exposed", or "Mixed · per agent".
std::string invocation(const SkillRecord& record, std::optional<AgentRuntime> runtime);

// "Plugin managed" or "System managed" by owner; else "Global", "Project", "Global + Project" by the
// scopes of its routes, or "Library only" without any.
std::string location(const SkillRecord& record);

// Whether a record passes the scope and invocation filters of matching().
bool passes(const SkillRecord& record, std::optional<AgentRuntime> runtime, std::optional<InvocationMode> invocation,
    std::optional<AIContextScope> scope);

// The text a record is ordered by under the sort field (compared as bytes).
std::string sortKey(const SkillRecord& record, SkillSortField sort, std::optional<AgentRuntime> runtime,
    const std::map<std::string, int>& duplicateCounts);

// Keeps the records that pass the scope and invocation filters and orders them by the sort field's
// text key (ties by id, always ascending). `duplicateCounts` gives each id's number of copies; a
// missing id counts 1.
std::vector<SkillRecord> matching(const std::vector<SkillRecord>& records, std::optional<AgentRuntime> runtime,
    std::optional<InvocationMode> invocation, std::optional<AIContextScope> scope, SkillSortField sort, bool ascending,
    const std::map<std::string, int>& duplicateCounts);

} // namespace ContextCore::SkillOrganizationIndex

/*
 * Filters and orders skill records, and produces the invocation and location labels that also feed
 * the sort keys. A record first has to pass the scope and invocation filters, then gets one string
 * key for the chosen field, and the keys are compared as plain strings. Since every field is
 * reduced to a string, numbers need a fixed width to order correctly. With no runtime given, the
 * invocation label summarises the exposed policies together.
 */
#include "ContextCore/Skills/SkillOrganizationIndex.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "ContextCore/Skills/SkillOwnership.h"
#include "ContextCore/Support/UnicodeText.h"

namespace ContextCore::SkillOrganizationIndex {

namespace {

bool passesInvocation(const SkillRecord& record, std::optional<AgentRuntime> runtime, InvocationMode filter)
{
    // This filter also finds unsettled policies, whose desiredMode differs from their mode, such
    // as automatic in force with manualOnly desired. Exposure is not required here.
    if (filter == InvocationMode::unverified) {
        return std::ranges::any_of(record.policies, [&](const SkillRuntimePolicy& policy) {
            if (runtime && policy.runtime != *runtime)
                return false;
            return policy.mode == InvocationMode::unverified
                || (policy.desiredMode && *policy.desiredMode != policy.mode);
        });
    }
    if (!runtime) {
        // Without a runtime, unsupported means exposed to none, which a record without policies
        // also satisfies.
        if (filter == InvocationMode::unsupported)
            return std::ranges::none_of(record.policies, [](const SkillRuntimePolicy& p) { return p.isExposed; });
        return std::ranges::any_of(
            record.policies, [&](const SkillRuntimePolicy& p) { return p.isExposed && p.mode == filter; });
    }
    // For one runtime only the mode is compared, not isExposed, so an unexposed skill can be found
    // by its unsupported mode.
    const auto* policy = record.findPolicy(*runtime);
    return policy != nullptr && policy->mode == filter;
}

} // namespace

std::string sortKey(const SkillRecord& record, SkillSortField sort, std::optional<AgentRuntime> runtime,
    const std::map<std::string, int>& duplicateCounts)
{
    switch (sort) {
    case SkillSortField::name:
        return UnicodeText::lowercased(record.name);
    case SkillSortField::location:
        // The id makes keys differ within one label, so ids follow the chosen direction here
        // instead of the ascending tie-break in matching().
        return location(record) + record.id;
    case SkillSortField::agents: {
        std::vector<std::string> names;
        for (const auto& policy : record.policies)
            if (policy.isExposed)
                names.emplace_back(toString(policy.runtime));
        // Sorted so that the same set of runtimes gives the same key whatever the order of the
        // policies.
        std::ranges::sort(names);
        std::string key;
        for (std::size_t index = 0; index < names.size(); ++index)
            key += (index > 0 ? "," : "") + names[index];
        return key;
    }
    case SkillSortField::invocation:
        return invocation(record, runtime);
    case SkillSortField::copies: {
        const auto found = duplicateCounts.find(record.id);
        // Zero padding makes string order numeric: 2 becomes "00000002" and sorts before
        // "00000010", while a bare "10" would sort before "2". An id missing from the map counts
        // as a single copy.
        return fmt::format("{:08d}", found == duplicateCounts.end() ? 1 : found->second);
    }
    }
    return {};
}

std::string invocation(const SkillRecord& record, std::optional<AgentRuntime> runtime)
{
    if (runtime) {
        const auto* policy = record.findPolicy(*runtime);
        return std::string(toString(policy == nullptr ? InvocationMode::unverified : policy->mode));
    }
    std::vector<InvocationMode> modes;
    // Only distinct modes are collected: automatic for three runtimes is one mode, and a fourth
    // with manualOnly makes the label mixed.
    for (const auto& policy : record.policies)
        if (policy.isExposed && std::ranges::find(modes, policy.mode) == modes.end())
            modes.push_back(policy.mode);
    if (modes.empty())
        return std::string(toString(InvocationMode::unsupported));
    if (modes.size() == 1)
        return std::string(toString(modes.front()));
    return "Mixed \u00B7 per agent";
}

std::string location(const SkillRecord& record)
{
    const auto owner = ownership(record);
    if (owner != SkillOwnership::local)
        return std::string(toString(owner));
    // The set drops repeats and orders the words, so a skill with both scopes reads "Global +
    // Project" whichever route comes first.
    std::set<std::string> scopes;
    for (const auto& exposure : record.exposures)
        scopes.insert(exposure.scope == AIContextScope::global ? "Global" : "Project");
    if (scopes.empty())
        return "Library only";
    std::string label;
    for (const auto& scope : scopes)
        label += (label.empty() ? "" : " + ") + scope;
    return label;
}

bool passes(const SkillRecord& record, std::optional<AgentRuntime> runtime,
    std::optional<InvocationMode> invocationFilter, std::optional<AIContextScope> scope)
{
    // One route in the wanted scope is enough; a record without routes fails any scope filter.
    if (scope && std::ranges::none_of(record.exposures, [&](const SkillExposure& exposure) {
            return exposure.scope == *scope;
        }))
        return false;
    return !invocationFilter || passesInvocation(record, runtime, *invocationFilter);
}

std::vector<SkillRecord> matching(const std::vector<SkillRecord>& records, std::optional<AgentRuntime> runtime,
    std::optional<InvocationMode> invocationFilter, std::optional<AIContextScope> scope, SkillSortField sort,
    bool ascending, const std::map<std::string, int>& duplicateCounts)
{
    // Each key is made once: a comparison that made both keys would lower-case names n log n times.
    std::vector<std::pair<std::string, const SkillRecord*>> keyed;
    for (const auto& record : records) {
        if (passes(record, runtime, invocationFilter, scope))
            keyed.emplace_back(sortKey(record, sort, runtime, duplicateCounts), &record);
    }
    // Equal keys fall back to ascending id in both directions. Testing equality first also keeps
    // the order strict, as the sort requires.
    std::ranges::stable_sort(keyed, [&](const auto& a, const auto& b) {
        if (a.first == b.first)
            return a.second->id < b.second->id;
        return ascending ? a.first < b.first : a.first > b.first;
    });
    // The sort moved only keys and pointers into the caller's records; the records that passed are
    // copied here, once each.
    std::vector<SkillRecord> kept;
    kept.reserve(keyed.size());
    for (const auto& entry : keyed)
        kept.push_back(*entry.second);
    return kept;
}

} // namespace ContextCore::SkillOrganizationIndex

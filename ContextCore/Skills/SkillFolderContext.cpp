/*
 * Works out which skills each runtime reaches from one folder and joins the results into a single
 * list. The discovered items are ranked for the folder, each runtime's share is resolved
 * separately, and records with the same id are then merged into one with a policy per runtime. The
 * agents must be complete before merging starts, because the groups point into their records and
 * each merged record looks up its policies there.
 */
#include "ContextCore/Skills/SkillFolderContext.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "ContextCore/Discovery/AIContextDiscovery.h"
#include "ContextCore/Skills/SkillPolicyResolver.h"
#include "ContextCore/Support/HomeFolder.h"
#include "ContextCore/Support/LocalizedOrder.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/UnicodeText.h"

namespace ContextCore {

namespace {

// Fills the place of a runtime that does not reach a skill, so a merged record still has one
// policy for each agent, in agent order.
SkillRuntimePolicy notReachedPolicy(AgentRuntime runtime)
{
    return SkillRuntimePolicy {runtime, InvocationMode::unsupported, true, "No applicable exposure in this folder.", "",
        false, std::nullopt, std::nullopt};
}

SkillFolderAgent resolveAgent(
    AgentRuntime runtime, const std::vector<AIContextFolderRanking>& rankings, const AIContextDiscoveryReport& report)
{
    SkillFolderAgent agent;
    agent.runtime = runtime;
    // Provider and runtime are separate enums, so they are matched by their text. A runtime
    // without a ranking ends up with no sources and no records.
    const auto ranking = std::ranges::find_if(rankings, [runtime](const AIContextFolderRanking& candidate) {
        return toString(candidate.provider) == toString(runtime);
    });
    if (ranking != rankings.end())
        for (const auto& contribution : ranking->sources)
            if (contribution.origin != AIContextOrigin::installedOnly)
                agent.sources.push_back(contribution);

    // A reduced report holding only this runtime's items; coverage and elapsed time are carried
    // over from the full scan.
    AIContextDiscoveryReport reached;
    for (const auto& contribution : agent.sources)
        reached.items.push_back(contribution.item());
    reached.coverage = report.coverage;
    reached.elapsed = report.elapsed;
    // Resolved on its own, so the runtime's precedence sees only what it loads here.
    for (auto& record : SkillPolicyResolver::resolve(reached).records) {
        // Resolving can yield records this runtime has no exposed policy for; they are dropped
        // here.
        const auto* policy = record.findPolicy(runtime);
        if (policy != nullptr && policy->isExposed)
            agent.records.push_back(std::move(record));
    }
    return agent;
}

SkillRecord merge(const std::vector<const SkillRecord*>& group, const std::vector<SkillFolderAgent>& agents)
{
    // The group is never empty, since it is created together with its first record. The
    // descriptive fields come from that record, the one of the first runtime reaching the skill.
    const SkillRecord& first = *group.front();
    SkillRecord merged;
    merged.id = first.id;
    merged.name = first.name;
    merged.description = first.description;
    merged.logicalBytes = first.logicalBytes;
    merged.modified = first.modified;
    merged.contentFingerprint = first.contentFingerprint;
    merged.definitionConflictCount = 1;

    // Two runtimes may share a route; the first exposure with a given logical path is kept and
    // later ones are skipped.
    std::set<std::string> seen;
    for (const SkillRecord* record : group)
        for (const auto& exposure : record->exposures)
            if (seen.insert(exposure.logicalPath).second)
                merged.exposures.push_back(exposure);
    std::ranges::sort(merged.exposures, {}, &SkillExposure::logicalPath);

    for (const auto& agent : agents) {
        // Looked up in each agent's own records, so the policy is the one resolved from that
        // runtime's sources alone.
        const auto own = std::ranges::find(agent.records, first.id, &SkillRecord::id);
        const auto* policy = own != agent.records.end() ? own->findPolicy(agent.runtime) : nullptr;
        merged.policies.push_back(policy != nullptr ? *policy : notReachedPolicy(agent.runtime));
    }
    return merged;
}

} // namespace

int SkillFolderAgent::names() const
{
    // Names differing only in case count once: "Deploy" and "deploy" give 1.
    std::set<std::string> distinct;
    for (const auto& record : records)
        distinct.insert(UnicodeText::lowercased(record.name));
    return static_cast<int>(distinct.size());
}

int SkillFolderAgent::globalCount() const
{
    // A record with several global routes still counts once.
    return static_cast<int>(std::ranges::count_if(records, [](const SkillRecord& record) {
        return std::ranges::any_of(
            record.exposures, [](const SkillExposure& exposure) { return exposure.scope == AIContextScope::global; });
    }));
}

SkillFolderContext SkillFolderContext::resolve(
    const AIContextDiscoveryReport& report, const std::filesystem::path& directory)
{
    return resolve(report, directory, currentHomeFolder());
}

SkillFolderContext SkillFolderContext::resolve(
    const AIContextDiscoveryReport& report, const std::filesystem::path& directory, const std::filesystem::path& home)
{
    SkillFolderContext context;
    std::error_code error;
    const auto absolute = std::filesystem::absolute(directory, error);
    // If no absolute path can be formed, the folder is used as given.
    context.path = canonicalPath((error ? directory : absolute).string());
    context.coverage = report.coverage;

    const auto rankings = AIContextDiscovery::rankings(report.items, context.path, home, true);
    for (const AgentRuntime runtime : allAgentRuntimes)
        context.agents.push_back(resolveAgent(runtime, rankings, report));

    // Group by id, keeping the order in which the runtimes reach each skill.
    std::vector<std::string> order;
    // The pointers stay valid only while the agents and their record vectors are left unchanged.
    std::map<std::string, std::vector<const SkillRecord*>> groups;
    for (const auto& agent : context.agents)
        for (const auto& record : agent.records) {
            auto& group = groups[record.id];
            // An empty group means the id is new, so each id enters the order once.
            if (group.empty())
                order.push_back(record.id);
            group.push_back(&record);
        }
    for (const auto& id : order)
        context.records.push_back(merge(groups.at(id), context.agents));

    // Stable, so skills whose names compare equal keep the order in which the runtimes reached
    // them.
    std::ranges::stable_sort(context.records,
        [](const SkillRecord& a, const SkillRecord& b) { return LocalizedOrder::compare(a.name, b.name) < 0; });
    return context;
}

} // namespace ContextCore

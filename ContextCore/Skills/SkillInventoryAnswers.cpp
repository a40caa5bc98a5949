/*
 * Sorts skill records into archived, plugin, system and locally owned ones, then derives the name,
 * content, scope and reach counts from the local ones alone. The constructor keeps the first
 * record of each id and fills the local list, which the per-runtime count later reads. The copy
 * search does not use that state and works on whatever records it is handed, archived ones
 * included.
 */
#include "ContextCore/Skills/SkillInventoryAnswers.h"

#include <algorithm>
#include <map>

#include "ContextCore/Skills/SkillArchive.h"
#include "ContextCore/Skills/SkillOwnership.h"
#include "ContextCore/Support/UnicodeText.h"

namespace ContextCore {

SkillInventoryAnswers::SkillInventoryAnswers(const std::vector<SkillRecord>& records)
{
    std::set<std::string> seen;
    int remaining = 0;
    for (const auto& record : records) {
        if (!seen.insert(record.id).second)
            continue;
        // Archiving is tested before ownership, so an archived plugin skill counts as archived and
        // not as a plugin.
        if (SkillArchive::isArchived(record)) {
            ++archivedCount;
            continue;
        }
        ++remaining;
        switch (ownership(record)) {
        case SkillOwnership::plugin:
            ++pluginCount;
            break;
        case SkillOwnership::local:
            local.push_back(record);
            break;
        case SkillOwnership::system:
            break;
        }
    }
    // What is neither plugin nor local is system: 10 unarchived ids with 3 plugin and 5 local
    // leave 2.
    systemCount = remaining - pluginCount - static_cast<int>(local.size());

    std::set<std::string> names;
    std::set<std::string> fingerprints;
    int fingerprinted = 0;
    for (const auto& record : local) {
        names.insert(UnicodeText::lowercased(record.name));
        if (record.contentFingerprint) {
            fingerprints.insert(*record.contentFingerprint);
            ++fingerprinted;
        }
        const bool anyGlobal = std::ranges::any_of(
            record.exposures, [](const SkillExposure& exposure) { return exposure.scope == AIContextScope::global; });
        // A record with both global and project routes counts as global; one with no routes counts
        // as neither.
        if (anyGlobal)
            ++globalCount;
        else if (!record.exposures.empty())
            ++projectOnlyCount;
        if (record.exposedRuntimes().empty())
            ++noAccessCount;
    }
    uniqueNames = static_cast<int>(names.size());
    uniqueInstructions = static_cast<int>(fingerprints.size());
    unverifiedInstructions = static_cast<int>(local.size()) - fingerprinted;
    // Five local records, four with contents A, A, A, B and one without a fingerprint, give 2
    // unique, 1 unverified and 4 - 2 = 2 extra copies.
    extraInstructionCopies = fingerprinted - uniqueInstructions;
}

int SkillInventoryAnswers::count(AgentRuntime runtime) const
{
    return static_cast<int>(std::ranges::count_if(local, [runtime](const SkillRecord& record) {
        const auto* policy = record.findPolicy(runtime);
        return policy != nullptr && policy->isExposed;
    }));
}

std::set<std::string> SkillInventoryAnswers::matchingCopyIDs(
    const std::set<std::string>& near, const std::vector<SkillRecord>& records)
{
    std::map<std::string, std::set<std::string>> idsByFingerprint;
    for (const auto& record : records)
        if (record.contentFingerprint)
            idsByFingerprint[*record.contentFingerprint].insert(record.id);

    std::set<std::string> result;
    for (const auto& [fingerprint, ids] : idsByFingerprint) {
        // The ids are held in a set, so a record listed twice is still one id and forms no copy
        // group.
        if (ids.size() < 2)
            continue;
        if (std::ranges::none_of(ids, [&](const std::string& id) { return near.contains(id); }))
            continue;
        result.insert(ids.begin(), ids.end());
    }
    return result;
}

} // namespace ContextCore

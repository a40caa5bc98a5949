#pragma once

#include <set>
#include <string>
#include <vector>

#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Skills/SkillRecord.h"

namespace ContextCore {

// The skill library's plain counts: what it owns locally, what belongs to plugins, the system or an
// archive, distinct names and contents, extra copies, scope and reach.
struct SkillInventoryAnswers {
    std::vector<SkillRecord> local; // not archived, locally owned, one per id
    int pluginCount = 0;
    int archivedCount = 0;
    int systemCount = 0;
    int uniqueNames = 0; // distinct lower-cased names among `local`
    int uniqueInstructions = 0; // distinct content fingerprints among `local`
    int unverifiedInstructions = 0; // records of `local` without a fingerprint
    int extraInstructionCopies = 0; // fingerprinted records beyond the first of each content
    int globalCount = 0; // `local` records with a global route
    int projectOnlyCount = 0; // `local` records whose routes are all in projects
    int noAccessCount = 0; // `local` records no runtime is exposed to

    explicit SkillInventoryAnswers(const std::vector<SkillRecord>& records);

    // The local records whose policy for the runtime exists and is exposed.
    int count(AgentRuntime runtime) const;

    // The ids of records sharing content with any of `near`: every id of each fingerprint group of
    // two or more distinct ids that includes one of them.
    static std::set<std::string> matchingCopyIDs(
        const std::set<std::string>& near, const std::vector<SkillRecord>& records);
};

} // namespace ContextCore

#pragma once

#include "ContextCore/Analysis/SkillActivitySnapshot.h"
#include "ContextCore/Skills/SkillRecord.h"

#include <optional>
#include <string>
#include <vector>

namespace ContextCore {

// The signs of use that belong to one skill record; the counters are computed on each access.
struct SkillActivitySummary {
    std::vector<SkillActivityObservation> observations;

    // Picks the snapshot's observations for `record`: by name (or its folder's name, compared after
    // the last colon, letter case ignored), then runtime, then first day, then skill path (links
    // resolved on disk), then project folder. An absent or blank folder sets no folder condition.
    static SkillActivitySummary of(const SkillActivitySnapshot& snapshot, const SkillRecord& record,
        std::optional<AgentRuntime> runtime = std::nullopt, const std::optional<std::string>& folder = std::nullopt,
        const std::optional<std::string>& sinceDay = std::nullopt);

    int toolCalls() const;
    int failedToolCalls() const;
    // Distinct "runtime:session" pairs among file reads and among path references.
    int fileReadSessions() const;
    int pathReferenceSessions() const;
    // Slash commands and "$name" mentions.
    int explicitInvocations() const;
    // The greatest non-empty day.
    std::optional<std::string> lastSeen() const;
    bool isEmpty() const { return observations.empty(); }

    friend bool operator==(const SkillActivitySummary&, const SkillActivitySummary&) = default;
};

// The name compared between logs and records: the part after the last colon, in lower case.
std::string normalizedSkillActivityName(std::string_view name);

} // namespace ContextCore

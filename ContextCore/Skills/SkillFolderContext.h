#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ContextCore/Discovery/AIContextContribution.h"
#include "ContextCore/Discovery/AIContextCoverage.h"
#include "ContextCore/Discovery/AIContextDiscoveryReport.h"
#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Skills/SkillGovernanceSummary.h"
#include "ContextCore/Skills/SkillRecord.h"

namespace ContextCore {

// What one runtime reaches in one working folder.
struct SkillFolderAgent {
    AgentRuntime runtime = AgentRuntime::codex;
    // The records this runtime's own resolution exposes here, in the resolver's order.
    std::vector<SkillRecord> records;
    // Every contribution of this runtime's folder ranking that is not installed-only, of every kind.
    std::vector<AIContextContribution> sources;

    std::string_view id() const { return toString(runtime); }
    SkillGovernanceSummary summary() const { return {records, runtime}; }
    // Distinct names, compared lower-cased.
    int names() const;
    // Records with at least one global route; the rest are project records.
    int globalCount() const;
    int projectCount() const { return static_cast<int>(records.size()) - globalCount(); }

    friend bool operator==(const SkillFolderAgent&, const SkillFolderAgent&) = default;
};

// The skills each runtime reaches in one working folder, with one merged record per skill.
struct SkillFolderContext {
    std::string path; // the folder, links resolved and standardised
    std::vector<SkillFolderAgent> agents; // always five, in runtime order
    // One record per skill some runtime reaches, with five policies: each reaching runtime's own and
    // "No applicable exposure in this folder." for the others; sorted by name as people expect.
    std::vector<SkillRecord> records;
    AIContextCoverage coverage;

    // `report` is the discovery of `directory` itself (AIContextDiscovery::discoverFolder); the
    // current user's home folder places the global files.
    static SkillFolderContext resolve(const AIContextDiscoveryReport& report, const std::filesystem::path& directory);
    static SkillFolderContext resolve(const AIContextDiscoveryReport& report, const std::filesystem::path& directory,
        const std::filesystem::path& home);

    friend bool operator==(const SkillFolderContext&, const SkillFolderContext&) = default;
};

} // namespace ContextCore

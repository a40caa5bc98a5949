#pragma once

#include "ContextCore/Analysis/SkillActivitySnapshot.h"
#include "ContextCore/Audits/ConfigurationHealthReport.h"
#include "ContextCore/Skills/SkillRecord.h"

#include <array>
#include <vector>

namespace ContextCore {

struct ZeroInvocationFindings {
    std::vector<ConfigurationHealthIssue> issues;
    std::vector<ConfigurationFileCheck> files;

    friend bool operator==(const ZeroInvocationFindings&, const ZeroInvocationFindings&) = default;
};

namespace SkillActivityFindings {

// The runtimes whose history says whether an auto-invocable skill is ever used, in report order.
inline constexpr std::array runtimes {AgentRuntime::codex, AgentRuntime::claude};

// For each record Codex or Claude may invoke on its own (plugin cache copies left out): a file check
// with the count of recorded invocations, and a warning when there are none. Nothing at all when
// the scanned history of those runtimes held no files.
ZeroInvocationFindings zeroInvocations(const std::vector<SkillRecord>& records, const SkillActivitySnapshot& snapshot);

} // namespace SkillActivityFindings

} // namespace ContextCore

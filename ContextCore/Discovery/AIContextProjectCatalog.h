#pragma once

#include "ContextCore/Discovery/AIContextDiscoveryReport.h"
#include "ContextCore/Discovery/AIContextFolderRanking.h"
#include "ContextCore/Discovery/AIContextProject.h"

#include <string_view>
#include <vector>

namespace ContextCore {

// Groups a discovery report into projects and picks a project's per-agent load cards. Reads
// nothing from disk and keeps no state.
class AIContextProjectCatalog {
public:
    // Ranked folders that own at least one context file, with their own and inherited locations.
    static std::vector<AIContextProject> projects(const AIContextDiscoveryReport& report);
    // The Codex, Claude, Cursor and Gemini rankings of `path` that load anything, heaviest first.
    static std::vector<AIContextFolderRanking> agentLoads(
        std::string_view path, const std::vector<AIContextFolderRanking>& rankings);
};

} // namespace ContextCore

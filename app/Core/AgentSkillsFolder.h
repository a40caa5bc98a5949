#pragma once

#include "ContextCore/Skills/AgentRuntime.h"

#include <filesystem>

namespace Ferrowind {

// The folder `runtime` reads skills from below `base`, the home folder or a project; in project scope
// Devin reads the shared `.agents/skills`.
std::filesystem::path agentSkillsFolder(
    ContextCore::AgentRuntime runtime, const std::filesystem::path& base, bool projectScope);

} // namespace Ferrowind

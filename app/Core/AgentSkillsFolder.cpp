/*
 * Maps an agent runtime to a fixed relative path under the given base; the disk is not touched, so
 * the folder returned may not exist.
 */
#include "app/Core/AgentSkillsFolder.h"

namespace Ferrowind {

using ContextCore::AgentRuntime;

std::filesystem::path agentSkillsFolder(AgentRuntime runtime, const std::filesystem::path& base, bool projectScope)
{
    switch (runtime) {
    case AgentRuntime::codex:
        return base / ".agents/skills";
    case AgentRuntime::claude:
        return base / ".claude/skills";
    case AgentRuntime::cursor:
        return base / ".cursor/skills";
    case AgentRuntime::devin:
        return base / (projectScope ? ".agents/skills" : ".config/devin/skills");
    case AgentRuntime::grok:
        return base / ".grok/skills";
    }
    // Reached only for a value outside the cases above.
    return base / ".agents/skills";
}

} // namespace Ferrowind

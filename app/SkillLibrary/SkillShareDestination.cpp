#include "app/SkillLibrary/SkillShareDestination.h"

namespace Ferrowind::SkillShareDestination {

using ContextCore::AgentRuntime;

std::filesystem::path skillsDirectory(AgentRuntime runtime, bool projectOnly,
    const std::optional<std::filesystem::path>& project, const std::filesystem::path& home)
{
    const std::filesystem::path& base = projectOnly && project ? *project : home;
    switch (runtime) {
    case AgentRuntime::codex:
        return base / ".agents/skills";
    case AgentRuntime::claude:
        return base / ".claude/skills";
    case AgentRuntime::cursor:
        return base / ".cursor/skills";
    case AgentRuntime::devin:
        return base / (projectOnly ? ".agents/skills" : ".config/devin/skills");
    case AgentRuntime::grok:
        return base / ".grok/skills";
    }
    return base / ".agents/skills";
}

std::filesystem::path linkPath(const std::filesystem::path& skillsDirectory, const std::string& skillID)
{
    return skillsDirectory / std::filesystem::path(skillID).parent_path().filename();
}

std::optional<std::filesystem::path> sharedProject(
    bool projectOnly, const std::optional<std::filesystem::path>& project)
{
    return projectOnly ? project : std::nullopt;
}

bool canReview(bool projectOnly, const std::optional<std::filesystem::path>& project)
{
    return !projectOnly || project.has_value();
}

bool showsDevinNote(AgentRuntime runtime)
{
    return runtime == AgentRuntime::devin;
}

QString devinNote()
{
    return QStringLiteral(
        "Devin local routes are inventory evidence. Runtime discovery and activation must be verified in Devin.");
}

} // namespace Ferrowind::SkillShareDestination

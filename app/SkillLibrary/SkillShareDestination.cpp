/*
 * Works out from the agent, the scope and the home folder where a shared link goes and whether it
 * may be reviewed, as functions without state.
 */
#include "app/SkillLibrary/SkillShareDestination.h"

#include "app/Core/AgentSkillsFolder.h"

namespace Ferrowind::SkillShareDestination {

using ContextCore::AgentRuntime;

std::filesystem::path skillsDirectory(AgentRuntime runtime, bool projectOnly,
    const std::optional<std::filesystem::path>& project, const std::filesystem::path& home)
{
    // A project scope without a project falls back to home as the base; canReview returns false
    // for that case.
    return agentSkillsFolder(runtime, projectOnly && project ? *project : home, projectOnly);
}

std::filesystem::path linkPath(const std::filesystem::path& skillsDirectory, const std::string& skillID)
{
    // An ID of /s/pdf/SKILL.md has the parent /s/pdf, whose last part gives the link name pdf.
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

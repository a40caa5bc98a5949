#pragma once

#include "ContextCore/Skills/AgentRuntime.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <string>

namespace Ferrowind {

// Where the share sheet's link goes, without a widget: the agent's skills directory in the home
// folder or, with "Only inside a project" and a chosen project, in that project.
namespace SkillShareDestination {

// The agent's skills directory below its base: Devin's personal one lives under .config, its
// project one under .agents like Codex's.
std::filesystem::path skillsDirectory(ContextCore::AgentRuntime runtime, bool projectOnly,
    const std::optional<std::filesystem::path>& project, const std::filesystem::path& home);

// The link the share would create: the skills directory with the name of the folder that holds the
// skill's SKILL.md.
std::filesystem::path linkPath(const std::filesystem::path& skillsDirectory, const std::string& skillID);

// The project passed on review: the chosen one only while "Only inside a project" is on.
std::optional<std::filesystem::path> sharedProject(
    bool projectOnly, const std::optional<std::filesystem::path>& project);

// "review link" waits for a project while the share is limited to one.
bool canReview(bool projectOnly, const std::optional<std::filesystem::path>& project);

// Devin's local routes are only inventory evidence; the note shows for every Devin share.
bool showsDevinNote(ContextCore::AgentRuntime runtime);
QString devinNote();

} // namespace SkillShareDestination

} // namespace Ferrowind

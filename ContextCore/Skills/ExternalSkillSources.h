#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ContextCore/Skills/ExternalSkillSourceEvidence.h"
#include "ContextCore/Support/ExternalToolRunner.h"

namespace ContextCore {

// Finds and runs the outside tools that know where installed skills came from, and condenses their
// answers into one piece of evidence per skill.
namespace ExternalSkillSources {

// Runs one tool by name in `folder` through the shared runner, with its 5,000,000-byte output bound.
inline std::expected<std::string, ExternalToolError> run(std::string_view tool,
    const std::vector<std::string>& arguments, const std::filesystem::path& folder,
    const std::set<int>& acceptableStatuses, const ExternalToolSettings& settings = ExternalToolSettings::current())
{
    return ExternalToolRunner::run(tool, arguments, folder, acceptableStatuses, settings);
}

// The evidence a skill gets when nothing better is known, with the reason as its note.
ExternalSkillSourceEvidence unresolvedEvidence(std::string note);

// The evidence the raw asm list and the raw skills lists (global, then project) support for one skill:
// plugin, github or unresolved. A list that did not answer is passed as empty bytes.
ExternalSkillSourceEvidence resolve(
    const std::string& skillPath, std::string_view asmOutput, const std::vector<std::string>& skillsLists);

// Repository evidence for a skill whose file git tracks in a repository with a GitHub origin.
std::optional<ExternalSkillSourceEvidence> repositorySource(
    const std::string& skillPath, const ExternalToolSettings& settings = ExternalToolSettings::current());

// A GitHub repository address as recorded by a tool, with a trailing ".git" removed; nothing when the
// address fails the GitHub address test.
std::optional<std::string> normalisedGitHubAddress(const std::optional<std::string>& address);

} // namespace ExternalSkillSources

} // namespace ContextCore

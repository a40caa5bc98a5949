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
#include "ContextCore/Support/Process.h"

namespace ContextCore {

// Why an outside tool gave no answer.
struct ExternalToolError {
    enum class Kind {
        toolNotFound,    // no executable of that name along the search folders
        launchRefused,   // the system would not start it; systemError holds errno
        unusableResult,  // an exit status the caller does not accept, a signal, the deadline or too much output
    };

    Kind kind = Kind::toolNotFound;
    int systemError = 0;

    std::string message() const;

    friend bool operator==(const ExternalToolError&, const ExternalToolError&) = default;
};

// What a run of an outside tool sees of the application: the home folder, the environment, the
// folders searched after PATH and the deadline. Tests build their own; the application uses current().
struct ExternalToolSettings {
    std::filesystem::path home;
    ProcessEnvironment environment;
    std::vector<std::filesystem::path> fixedSearchFolders;
    std::chrono::milliseconds deadline{45'000};

    // The current user's home folder, this process's environment and the standard folders.
    static ExternalToolSettings current();
    // The standard folders searched after PATH, for a home folder.
    static std::vector<std::filesystem::path> standardSearchFolders(const std::filesystem::path& home);

    friend bool operator==(const ExternalToolSettings&, const ExternalToolSettings&) = default;
};

// Finds and runs the outside tools that know where installed skills came from, and condenses their
// answers into one piece of evidence per skill.
namespace ExternalSkillSources {

inline constexpr std::size_t largestOutput = 5'000'000;

// The folders a tool is looked for in: the absolute entries of PATH in their order (empty and
// relative entries add nothing), then the fixed folders.
std::vector<std::filesystem::path> searchFolders(const std::optional<std::string>& pathValue,
                                                 const std::vector<std::filesystem::path>& fixedFolders);

// The first `folder/tool` that is a regular file executable by this user.
std::optional<std::filesystem::path> locateTool(std::string_view tool,
                                                const std::vector<std::filesystem::path>& folders);

// Runs one tool by name in `folder`, without a shell, and returns its standard output when it exits
// with one of the accepted statuses and writes at most 5,000,000 bytes. The child's environment is
// the application's with DISABLE_TELEMETRY=1; when the tool is npx, the folder it was found in leads
// the child's PATH so that the node beside it runs. Blocks the calling thread.
std::expected<std::string, ExternalToolError> run(std::string_view tool, const std::vector<std::string>& arguments,
                                                  const std::filesystem::path& folder,
                                                  const std::set<int>& acceptableStatuses,
                                                  const ExternalToolSettings& settings = ExternalToolSettings::current());

// Where each skill came from: asm, the skills tool (through npx), agent-config, the verified-source
// receipts and git, in that order of precedence. Never fails; a tool that does not answer only
// removes its evidence. Blocks the calling thread while the tools run, one at a time.
ExternalSkillSourceAudit audit(const std::vector<std::string>& skillPaths, const std::filesystem::path& folder,
                               const ExternalToolSettings& settings = ExternalToolSettings::current());

// The audit of one path, or "Source status could not be resolved." when it holds no entry.
ExternalSkillSourceEvidence lookup(const std::string& skillPath, const std::filesystem::path& folder,
                                   const ExternalToolSettings& settings = ExternalToolSettings::current());

// The evidence the raw asm list and the raw skills lists (global, then project) support for one skill:
// plugin, github or unresolved. A list that did not answer is passed as empty bytes.
ExternalSkillSourceEvidence resolve(const std::string& skillPath, std::string_view asmOutput,
                                    const std::vector<std::string>& skillsLists);

// Repository evidence for a skill whose file git tracks in a repository with a GitHub origin.
std::optional<ExternalSkillSourceEvidence> repositorySource(
    const std::string& skillPath, const ExternalToolSettings& settings = ExternalToolSettings::current());

// A GitHub repository address as recorded by a tool, with a trailing ".git" removed; nothing when the
// address fails the GitHub address test.
std::optional<std::string> normalisedGitHubAddress(const std::optional<std::string>& address);

} // namespace ExternalSkillSources

} // namespace ContextCore

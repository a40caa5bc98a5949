#pragma once

#include "ContextCore/Support/Process.h"

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// Why an outside tool gave no answer.
struct ExternalToolError {
    enum class Kind {
        toolNotFound, // no executable of that name along the search folders
        launchRefused, // the system would not start it; systemError holds errno
        unusableResult, // an exit status the caller does not accept, a signal, the deadline or too much output
    };

    Kind kind = Kind::toolNotFound;
    int systemError = 0;

    friend bool operator==(const ExternalToolError&, const ExternalToolError&) = default;
};

// What a run of an outside tool sees of the application: the home folder, the environment, the
// folders searched after PATH and the deadline. Tests build their own; the application uses current().
struct ExternalToolSettings {
    std::filesystem::path home;
    ProcessEnvironment environment;
    std::vector<std::filesystem::path> fixedSearchFolders;
    std::chrono::milliseconds deadline {45'000};
    std::stop_token stopToken; // a stop request ends the run at once, as an unusable result

    // The current user's home folder, this process's environment and the standard folders.
    static ExternalToolSettings current();
    // The standard folders searched after PATH, for a home folder.
    static std::vector<std::filesystem::path> standardSearchFolders(const std::filesystem::path& home);

    friend bool operator==(const ExternalToolSettings&, const ExternalToolSettings&) = default;
};

// The sentence shown for a tool that gave no answer.
std::string errorDescription(const ExternalToolError& error);

// Finds an outside command-line tool by name and runs it once, without a shell. Every part of the
// core that asks another program something goes through here.
namespace ExternalToolRunner {

inline constexpr std::size_t largestOutput = 5'000'000;

// The folders a tool is looked for in: the absolute entries of PATH in their order (empty and
// relative entries add nothing), then the fixed folders.
std::vector<std::filesystem::path> searchFolders(
    const std::optional<std::string>& pathValue, const std::vector<std::filesystem::path>& fixedFolders);

// The first `folder/tool` that is a regular file executable by this user.
std::optional<std::filesystem::path> locateTool(
    std::string_view tool, const std::vector<std::filesystem::path>& folders);

// Runs one tool by name in `folder` and returns its standard output when it exits with one of the
// accepted statuses and writes at most `outputCap` bytes. The child's environment is the settings'
// with DISABLE_TELEMETRY=1; when the tool is npx, the folder it was found in leads the child's PATH so
// that the node beside it runs. Blocks the calling thread.
std::expected<std::string, ExternalToolError> run(std::string_view tool, const std::vector<std::string>& arguments,
    const std::filesystem::path& folder, const std::set<int>& acceptableStatuses,
    const ExternalToolSettings& settings = ExternalToolSettings::current(), std::size_t outputCap = largestOutput);

// The value of one entry of an explicit environment.
std::optional<std::string> environmentValue(const ProcessEnvironment& environment, const std::string& name);

} // namespace ExternalToolRunner

} // namespace ContextCore

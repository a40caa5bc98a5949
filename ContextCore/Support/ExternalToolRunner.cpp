/*
 * Turns a bare tool name into one finished child process and its output. A run reads PATH from the
 * settings' environment, puts its absolute entries ahead of the fixed folders, takes the first
 * executable match and hands a request to runProcess. Whatever goes wrong on the way is folded
 * into one of three error kinds, which errorDescription puts into words. The run works from the
 * settings it is given, so a caller can replace the environment, folders, deadline and stop token
 * together.
 */
#include "ContextCore/Support/ExternalToolRunner.h"

#include "ContextCore/Support/HomeFolder.h"

#include <fmt/format.h>

#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace ContextCore {

namespace {

// stat follows symbolic links, so a link to a program counts. The regular-file test is needed
// because a folder with search permission also passes access with X_OK.
bool isExecutableFile(const std::filesystem::path& path)
{
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string errorDescription(const ExternalToolError& error)
{
    switch (error.kind) {
    case ExternalToolError::Kind::toolNotFound:
        return "The command-line tool could not be found.";
    case ExternalToolError::Kind::launchRefused:
        return fmt::format(
            "The command-line tool could not be started: {}.", std::generic_category().message(error.systemError));
    case ExternalToolError::Kind::unusableResult:
        return "The command-line tool did not return a usable result.";
    }
    // Reached only if kind holds a value outside the enumeration, since each case above returns.
    return "The command-line tool did not return a usable result.";
}

ExternalToolSettings ExternalToolSettings::current()
{
    const auto home = currentHomeFolder();
    return ExternalToolSettings {home, currentProcessEnvironment(), standardSearchFolders(home)};
}

std::vector<std::filesystem::path> ExternalToolSettings::standardSearchFolders(const std::filesystem::path& home)
{
    // The order decides which copy of a tool wins, because locateTool stops at the first match.
    return {
        home.string() + "/.local/share/mise/installs/node/lts/bin",
        home.string() + "/.local/share/mise/shims",
        "/opt/homebrew/bin",
        "/usr/local/bin",
        "/usr/bin",
    };
}

namespace ExternalToolRunner {

std::optional<std::string> environmentValue(const ProcessEnvironment& environment, const std::string& name)
{
    const auto found = environment.find(name);
    if (found == environment.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::filesystem::path> searchFolders(
    const std::optional<std::string>& pathValue, const std::vector<std::filesystem::path>& fixedFolders)
{
    std::vector<std::filesystem::path> folders;
    // rest is a view into value, so value has to live as long as the loop.
    const std::string value = pathValue.value_or("");
    std::string_view rest = value;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        // A relative entry would make the lookup depend on the working folder.
        if (!entry.empty() && entry.front() == '/')
            folders.emplace_back(entry);
        // The last entry has no colon after it, and the empty view then ends the loop. For
        // "/a::b:/c" the folders are "/a" and "/c".
        rest = colon == std::string_view::npos ? std::string_view {} : rest.substr(colon + 1);
    }
    folders.insert(folders.end(), fixedFolders.begin(), fixedFolders.end());
    return folders;
}

std::optional<std::filesystem::path> locateTool(
    std::string_view tool, const std::vector<std::filesystem::path>& folders)
{
    // A slash would let the name lead out of the search folder, and an absolute name would replace
    // the folder altogether in folder / tool.
    if (tool.empty() || tool.find('/') != std::string_view::npos || tool == "." || tool == "..")
        return std::nullopt;
    for (const auto& folder : folders) {
        auto candidate = folder / tool;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::expected<std::string, ExternalToolError> run(std::string_view tool, const std::vector<std::string>& arguments,
    const std::filesystem::path& folder, const std::set<int>& acceptableStatuses, const ExternalToolSettings& settings,
    std::size_t outputCap)
{
    const auto originalPath = environmentValue(settings.environment, "PATH");
    const auto program = locateTool(tool, searchFolders(originalPath, settings.fixedSearchFolders));
    if (!program)
        return std::unexpected(ExternalToolError {ExternalToolError::Kind::toolNotFound, 0});

    ProcessRequest request;
    request.executable = *program;
    request.arguments = arguments;
    request.workingFolder = folder;
    request.environment = settings.environment;
    request.environment.insert_or_assign("DISABLE_TELEMETRY", std::string("1"));
    if (tool == "npx") {
        // npx starts node by name; the node installed beside this npx is the one that fits it.
        const std::string npxFolder = program->parent_path().string();
        // An npx found in /opt/homebrew/bin with PATH "/usr/bin" gives
        // "/opt/homebrew/bin:/usr/bin". An empty PATH gets no colon, as a trailing one would add
        // an empty entry, which stands for the current folder.
        request.environment["PATH"]
            = originalPath && !originalPath->empty() ? npxFolder + ":" + *originalPath : npxFolder;
    }
    request.deadline = settings.deadline;
    request.stopToken = settings.stopToken;
    request.outputCap = outputCap;

    auto result = runProcess(request);
    if (!result) {
        // Only a failed launch keeps its errno; the other process errors are reported with
        // systemError 0.
        if (result.error().kind == ProcessError::Kind::launchFailed)
            return std::unexpected(
                ExternalToolError {ExternalToolError::Kind::launchRefused, result.error().systemError});
        return std::unexpected(ExternalToolError {ExternalToolError::Kind::unusableResult, 0});
    }
    // The caller decides what counts as success: with {0, 1} a tool that exits with 1 still
    // delivers its output, and an empty set refuses every status.
    if (!acceptableStatuses.contains(result->exitStatus))
        return std::unexpected(ExternalToolError {ExternalToolError::Kind::unusableResult, 0});
    return std::move(result->standardOutput);
}

} // namespace ExternalToolRunner

} // namespace ContextCore

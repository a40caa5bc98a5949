#include "ContextCore/Skills/ExternalSkillSources.h"

#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ContextCore/Audits/ManagedSkillHealth.h"
#include "ContextCore/Skills/VerifiedSkillSources.h"
#include "ContextCore/Support/GitHubAddress.h"
#include "ContextCore/Support/HomeFolder.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/UnicodeText.h"

namespace ContextCore {

namespace {

using Json = nlohmann::ordered_json;
using Kind = ExternalSkillSourceEvidence::Kind;

constexpr std::string_view skillsPackage = "skills@1.7.0";

bool isExecutableFile(const std::filesystem::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> environmentValue(const ProcessEnvironment& environment, const std::string& name)
{
    const auto found = environment.find(name);
    if (found == environment.end())
        return std::nullopt;
    return found->second;
}

// The folder the inventories speak of: a SKILL.md path stands for its folder; links resolved.
std::string canonicalSkillFolder(std::string_view path)
{
    std::string folder(path);
    if (lastPathComponent(folder) == "SKILL.md")
        folder = parentPath(folder);
    if (!folder.empty() && folder.front() != '/') {
        std::error_code error;
        folder = appendingPathComponent(std::filesystem::current_path(error).string(), folder);
    }
    return resolvingSymlinks(folder);
}

// An array whose every element is an object; anything else is no list at all.
std::optional<Json> inventoryList(std::string_view output)
{
    Json json = Json::parse(output, nullptr, false);
    if (json.is_discarded() || !json.is_array())
        return std::nullopt;
    for (const Json& element : json)
        if (!element.is_object())
            return std::nullopt;
    return json;
}

bool entryMatches(const Json& entry, const std::string& target)
{
    const auto path = entry.find("path");
    if (path == entry.end() || !path->is_string())
        return false;
    const auto text = path->get<std::string>();
    return !text.empty() && canonicalSkillFolder(text) == target;
}

std::optional<std::string> trimmedUTF8(const std::string& output)
{
    if (!UnicodeText::isValidUTF8(output))
        return std::nullopt;
    return UnicodeText::trim(output);
}

std::expected<std::string, ExternalToolError> runGit(const std::filesystem::path& folder,
                                                     std::vector<std::string> arguments,
                                                     const ExternalToolSettings& settings)
{
    // The fsmonitor hook is a program named by the repository's own configuration; a folder the user
    // did not write must not get to start it.
    std::vector<std::string> full{"-c", "core.fsmonitor=false", "-C", folder.string()};
    full.insert(full.end(), arguments.begin(), arguments.end());
    return ExternalSkillSources::run("git", full, folder, {0}, settings);
}

ExternalSkillSourceEvidence unresolvedEvidence(std::string note)
{
    return ExternalSkillSourceEvidence{Kind::unresolved, std::nullopt, std::nullopt, std::move(note)};
}

} // namespace

std::string ExternalToolError::message() const
{
    switch (kind) {
    case Kind::toolNotFound:
        return "The command-line tool could not be found.";
    case Kind::launchRefused:
        return fmt::format("The command-line tool could not be started: {}.",
                           std::generic_category().message(systemError));
    case Kind::unusableResult:
        return "The command-line tool did not return a usable result.";
    }
    return "The command-line tool did not return a usable result.";
}

ExternalToolSettings ExternalToolSettings::current()
{
    const auto home = currentHomeFolder();
    return ExternalToolSettings{home, currentProcessEnvironment(), standardSearchFolders(home)};
}

std::vector<std::filesystem::path> ExternalToolSettings::standardSearchFolders(const std::filesystem::path& home)
{
    return {
        home.string() + "/.local/share/mise/installs/node/lts/bin",
        home.string() + "/.local/share/mise/shims",
        "/opt/homebrew/bin",
        "/usr/local/bin",
        "/usr/bin",
    };
}

namespace ExternalSkillSources {

std::vector<std::filesystem::path> searchFolders(const std::optional<std::string>& pathValue,
                                                 const std::vector<std::filesystem::path>& fixedFolders)
{
    std::vector<std::filesystem::path> folders;
    const std::string value = pathValue.value_or("");
    std::string_view rest = value;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        // A relative entry would make the lookup depend on the working folder.
        if (!entry.empty() && entry.front() == '/')
            folders.emplace_back(entry);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    folders.insert(folders.end(), fixedFolders.begin(), fixedFolders.end());
    return folders;
}

std::optional<std::filesystem::path> locateTool(std::string_view tool,
                                                const std::vector<std::filesystem::path>& folders)
{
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
                                                  const std::filesystem::path& folder,
                                                  const std::set<int>& acceptableStatuses,
                                                  const ExternalToolSettings& settings)
{
    const auto originalPath = environmentValue(settings.environment, "PATH");
    const auto program = locateTool(tool, searchFolders(originalPath, settings.fixedSearchFolders));
    if (!program)
        return std::unexpected(ExternalToolError{ExternalToolError::Kind::toolNotFound, 0});

    ProcessRequest request;
    request.executable = *program;
    request.arguments = arguments;
    request.workingFolder = folder;
    request.environment = settings.environment;
    request.environment["DISABLE_TELEMETRY"] = "1";
    if (tool == "npx") {
        // npx starts node by name; the node installed beside this npx is the one that fits it.
        const std::string npxFolder = program->parent_path().string();
        request.environment["PATH"] = originalPath && !originalPath->empty() ? npxFolder + ":" + *originalPath : npxFolder;
    }
    request.deadline = settings.deadline;
    request.outputCap = largestOutput;

    auto result = runProcess(request);
    if (!result) {
        if (result.error().kind == ProcessError::Kind::launchFailed)
            return std::unexpected(ExternalToolError{ExternalToolError::Kind::launchRefused, result.error().systemError});
        return std::unexpected(ExternalToolError{ExternalToolError::Kind::unusableResult, 0});
    }
    if (!acceptableStatuses.contains(result->exitStatus))
        return std::unexpected(ExternalToolError{ExternalToolError::Kind::unusableResult, 0});
    return std::move(result->standardOutput);
}

std::optional<std::string> normalisedGitHubAddress(const std::optional<std::string>& address)
{
    if (!address || !isGitHubRepositoryAddress(*address))
        return std::nullopt;
    std::string result = *address;
    if (result.ends_with(".git"))
        result.resize(result.size() - 4);
    return result;
}

ExternalSkillSourceEvidence resolve(const std::string& skillPath, std::string_view asmOutput,
                                    const std::vector<std::string>& skillsLists)
{
    const std::string target = canonicalSkillFolder(skillPath);

    if (const auto entries = inventoryList(asmOutput)) {
        for (const Json& entry : *entries) {
            if (!entryMatches(entry, target))
                continue;
            const auto provider = entry.find("provider");
            if (provider == entry.end() || !provider->is_string())
                continue;
            const auto name = provider->get<std::string>();
            if (name != "plugin" && name != "codex-plugin")
                continue;
            const auto label = entry.find("providerLabel");
            const std::string owner =
                label != entry.end() && label->is_string() ? label->get<std::string>() : "Plugin manager";
            return ExternalSkillSourceEvidence{
                Kind::plugin, std::nullopt, owner,
                "ASM found plugin files. Check the owning agent to verify whether the plugin is enabled and "
                "to manage updates."};
        }
    }

    for (const auto& list : skillsLists) {
        const auto entries = inventoryList(list);
        if (!entries)
            continue;
        for (const Json& entry : *entries) {
            if (!entryMatches(entry, target))
                continue;
            const auto source = entry.find("sourceUrl");
            if (source == entry.end() || !source->is_string())
                continue;
            if (auto address = normalisedGitHubAddress(source->get<std::string>()))
                return ExternalSkillSourceEvidence{
                    Kind::github, std::move(address), "Vercel skills",
                    "Recorded by skills list. Installed content and local edits have not been compared with GitHub."};
        }
    }

    return unresolvedEvidence("Neither installed tool recorded a verified upstream for this path. It may be locally "
                              "authored or an untracked external copy.");
}

std::optional<ExternalSkillSourceEvidence> repositorySource(const std::string& skillPath,
                                                            const ExternalToolSettings& settings)
{
    const std::string resolved = resolvingSymlinks(skillPath);
    const std::string folder = lastPathComponent(resolved) == "SKILL.md" ? parentPath(resolved) : resolved;

    const auto topLevel = runGit(folder, {"rev-parse", "--show-toplevel"}, settings);
    if (!topLevel)
        return std::nullopt;
    const auto rootText = trimmedUTF8(*topLevel);
    if (!rootText || rootText->empty())
        return std::nullopt;
    const std::string root = resolvingSymlinks(*rootText);
    const std::string prefix = root == "/" ? root : root + "/";
    if (!resolved.starts_with(prefix) || resolved.size() == prefix.size())
        return std::nullopt;
    const std::string relative = resolved.substr(prefix.size());

    // Literal, so that a folder named like a glob ("skill*") is not taken as tracked through a
    // neighbour it happens to match.
    if (!runGit(root, {"ls-files", "--error-unmatch", "--", ":(literal)" + relative}, settings))
        return std::nullopt;

    const auto originOutput = runGit(root, {"remote", "get-url", "origin"}, settings);
    if (!originOutput)
        return std::nullopt;
    auto origin = trimmedUTF8(*originOutput);
    if (!origin)
        return std::nullopt;
    constexpr std::string_view shorthand = "git@github.com:";
    if (origin->starts_with(shorthand))
        origin = "https://github.com/" + origin->substr(shorthand.size());

    auto address = normalisedGitHubAddress(origin);
    if (!address)
        return std::nullopt;
    return ExternalSkillSourceEvidence{
        Kind::repository, std::move(address), "Git repository",
        "This skill file is tracked in the local repository. This is its repository origin, not a Vercel skills "
        "update record."};
}

ExternalSkillSourceAudit audit(const std::vector<std::string>& skillPaths, const std::filesystem::path& folder,
                               const ExternalToolSettings& settings)
{
    const auto asmList = run("asm", {"list", "--json"}, folder, {0}, settings);
    const auto globalList =
        run("npx", {"--yes", std::string(skillsPackage), "list", "-g", "--json"}, folder, {0}, settings);
    const auto projectList = run("npx", {"--yes", std::string(skillsPackage), "list", "--json"}, folder, {0}, settings);

    ExternalSkillSourceAudit result;
    if (!asmList)
        result.unavailableTools.emplace_back("ASM");
    if (!globalList || !projectList)
        result.unavailableTools.emplace_back("Vercel skills");

    const VerifiedSkillSources receipts(
        VerifiedSkillSources::defaultLocation(settings.home, environmentValue(settings.environment, "XDG_DATA_HOME")));
    const auto managed = ManagedSkillHealth::check(settings.home, settings);

    const std::string asmOutput = asmList.value_or("");
    const std::vector<std::string> skillsLists{globalList.value_or(""), projectList.value_or("")};

    std::string unavailableNote;
    if (!result.unavailableTools.empty()) {
        unavailableNote = "Inventory unavailable: ";
        for (std::size_t index = 0; index < result.unavailableTools.size(); ++index)
            unavailableNote += (index > 0 ? ", " : "") + result.unavailableTools[index];
        unavailableNote += ". Source status cannot be verified.";
    }

    for (const auto& path : skillPaths) {
        ExternalSkillSourceEvidence evidence = resolve(path, asmOutput, skillsLists);
        if (evidence.kind != Kind::plugin) {
            std::optional<ExternalSkillSourceEvidence> better;
            if (managed)
                better = managed->sourceEvidence(path);
            if (!better && evidence.kind == Kind::github)
                better = evidence;
            if (!better)
                better = receipts.lookup(path);
            if (!better)
                better = repositorySource(path, settings);
            if (!better && !unavailableNote.empty())
                better = unresolvedEvidence(unavailableNote);
            if (better)
                evidence = std::move(*better);
        }
        result.byPath.insert_or_assign(path, std::move(evidence));
    }
    return result;
}

ExternalSkillSourceEvidence lookup(const std::string& skillPath, const std::filesystem::path& folder,
                                   const ExternalToolSettings& settings)
{
    auto result = audit({skillPath}, folder, settings);
    const auto found = result.byPath.find(skillPath);
    if (found == result.byPath.end())
        return unresolvedEvidence("Source status could not be resolved.");
    return std::move(found->second);
}

} // namespace ExternalSkillSources

} // namespace ContextCore

/*
 * Works out where an installed skill came from, by two separate routes. resolve searches inventory
 * output that the caller has already collected, comparing canonical folders, and lets a plugin
 * entry win over a recorded GitHub source. repositorySource instead runs git on the skill's real
 * location and checks that the path is tracked before it looks at the origin. Both routes pass
 * addresses through normalisedGitHubAddress, but resolve ends in unresolved evidence where
 * repositorySource returns nothing.
 */
#include "ContextCore/Skills/ExternalSkillSources.h"

#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ContextCore/Support/GitHubAddress.h"
#include "ContextCore/Support/HomeFolder.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/UnicodeText.h"

namespace ContextCore {

namespace {

using Json = nlohmann::ordered_json;
using Kind = ExternalSkillSourceEvidence::Kind;

// The folder the inventories speak of: a SKILL.md path stands for its folder; links resolved.
std::string canonicalSkillFolder(std::string_view path)
{
    // The name is tested before links are resolved, so "/a/demo/SKILL.md" and "/a/demo" both lead
    // to the folder "/a/demo".
    std::string folder(path);
    if (lastPathComponent(folder) == "SKILL.md")
        folder = parentPath(folder);
    // A relative path is taken from the process's current directory. The error argument keeps a
    // failed lookup of that directory from throwing for a file system error.
    if (!folder.empty() && folder.front() != '/') {
        std::error_code error;
        folder = appendingPathComponent(std::filesystem::current_path(error).string(), folder);
    }
    return resolvingSymlinks(folder);
}

// An array whose every element is an object; anything else is no list at all.
std::optional<Json> inventoryList(std::string_view output)
{
    // With exceptions turned off, malformed output, including the empty bytes of a list that did
    // not answer, comes back as a discarded value.
    Json json = Json::parse(output, nullptr, false);
    if (json.is_discarded() || !json.is_array())
        return std::nullopt;
    for (const Json& element : json)
        if (!element.is_object())
            return std::nullopt;
    return json;
}

// The target must already have gone through canonicalSkillFolder, because only the entry's path is
// converted here.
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

// Git's own options -c and -C must come before the subcommand, so the caller's arguments go last.
// Zero is the only exit status passed as acceptable, which lets callers treat a git refusal as
// "no".
std::expected<std::string, ExternalToolError> runGit(
    const std::filesystem::path& folder, std::vector<std::string> arguments, const ExternalToolSettings& settings)
{
    // The fsmonitor hook is a program named by the repository's own configuration; a folder the user
    // did not write must not get to start it.
    std::vector<std::string> full {"-c", "core.fsmonitor=false", "-C", folder.string()};
    full.insert(full.end(), arguments.begin(), arguments.end());
    return ExternalSkillSources::run("git", full, folder, {0}, settings);
}

} // namespace

namespace ExternalSkillSources {

ExternalSkillSourceEvidence unresolvedEvidence(std::string note)
{
    return ExternalSkillSourceEvidence {Kind::unresolved, std::nullopt, std::nullopt, std::move(note)};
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

ExternalSkillSourceEvidence resolve(
    const std::string& skillPath, std::string_view asmOutput, const std::vector<std::string>& skillsLists)
{
    const std::string target = canonicalSkillFolder(skillPath);

    // A matching entry that is not a plugin doesn't end the search, since a later entry may
    // describe the same folder as one.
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
            const std::string owner
                = label != entry.end() && label->is_string() ? label->get<std::string>() : "Plugin manager";
            return ExternalSkillSourceEvidence {Kind::plugin, std::nullopt, owner,
                "ASM found plugin files. Check the owning agent to verify whether the plugin is enabled and "
                "to manage updates."};
        }
    }

    // The first usable address wins, so the order of the lists matters. An unreadable list, or a
    // matching entry without a valid GitHub address, is passed over and the search goes on.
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
                return ExternalSkillSourceEvidence {Kind::github, std::move(address), "Vercel skills",
                    "Recorded by skills list. Installed content and local edits have not been compared with GitHub."};
        }
    }

    return unresolvedEvidence("Neither installed tool recorded a verified upstream for this path. It may be locally "
                              "authored or an untracked external copy.");
}

std::optional<ExternalSkillSourceEvidence> repositorySource(
    const std::string& skillPath, const ExternalToolSettings& settings)
{
    // Links are resolved before the name is looked at, so a skill linked from elsewhere is checked
    // in the repository that holds the real file.
    const std::string resolved = resolvingSymlinks(skillPath);
    const std::string folder = lastPathComponent(resolved) == "SKILL.md" ? parentPath(resolved) : resolved;

    const auto topLevel = runGit(folder, {"rev-parse", "--show-toplevel"}, settings);
    if (!topLevel)
        return std::nullopt;
    const auto rootText = trimmedUTF8(*topLevel);
    if (!rootText || rootText->empty())
        return std::nullopt;
    // The root is resolved like the skill path, because the prefix test below compares plain text.
    const std::string root = resolvingSymlinks(*rootText);
    // The closing slash keeps "/work/repo-old/SKILL.md" from counting as inside "/work/repo". The
    // root "/" already ends in one, and a second would match no ordinary path.
    const std::string prefix = root == "/" ? root : root + "/";
    // The size test rejects a path equal to the prefix, which would leave an empty relative path
    // for git.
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
    return ExternalSkillSourceEvidence {Kind::repository, std::move(address), "Git repository",
        "This skill file is tracked in the local repository. This is its repository origin, not a Vercel skills "
        "update record."};
}

} // namespace ExternalSkillSources

} // namespace ContextCore

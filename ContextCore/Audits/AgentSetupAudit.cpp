/*
 * Audits a fixed set of agent configuration files under the home folder and an optional project,
 * giving each file it reaches a status row and collecting issues on the side. A path is first
 * checked for links, then read within a size limit, then sent by extension to the TOML line scan
 * or the JSON checks, which share one launcher lookup. Instruction hygiene results are appended
 * afterwards, and the list of scanned files is drawn from all rows marked checked. A stop request
 * ends the work between files, and what was gathered so far still becomes a report.
 */
#include "ContextCore/Audits/AgentSetupAudit.h"

#include "ContextCore/Audits/AgentConfigurationAuditor.h"
#include "ContextCore/Audits/InstructionHygieneAudit.h"
#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/Sha256.h"
#include "ContextCore/Support/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <sys/stat.h>

namespace ContextCore {

namespace fs = std::filesystem;

namespace {

using Status = ConfigurationFileCheck::Status;

constexpr std::string_view linkedDetail = "Linked configuration path; inspect its target in the agent.";
constexpr std::string_view missingDetail = "Optional file absent. The agent may use defaults or another scope.";
constexpr std::string_view unreadableDetail = "Unreadable, non-regular or above the scan size limit.";
constexpr std::string_view unreadDetail = "Could not read a bounded UTF-8 configuration.";
constexpr std::string_view jsonFailedDetail = "JSON syntax check failed; remaining checks could not run.";
constexpr std::string_view jsonCheckedDetail
    = "JSON object and declared MCP executable references. No connections or commands executed.";

struct RelativeTarget {
    AgentRuntime runtime;
    std::string_view path;
};

// The order here is the order of the report's rows. The extension matters as well: `.toml` selects
// the line scan and anything else is parsed as JSON.
constexpr RelativeTarget homeTargets[] = {
    {AgentRuntime::codex, ".codex/config.toml"},
    {AgentRuntime::claude, ".claude/settings.json"},
    {AgentRuntime::cursor, ".cursor/mcp.json"},
    {AgentRuntime::cursor, ".cursor/cli-config.json"},
    {AgentRuntime::devin, ".config/devin/config.json"},
    {AgentRuntime::devin, ".config/devin/mcp_config.json"},
    {AgentRuntime::grok, ".grok/config.toml"},
};

constexpr RelativeTarget projectTargets[] = {
    {AgentRuntime::codex, ".codex/config.toml"},
    {AgentRuntime::claude, ".claude/settings.json"},
    {AgentRuntime::claude, ".claude/settings.local.json"},
    {AgentRuntime::claude, ".mcp.json"},
    {AgentRuntime::cursor, ".cursor/mcp.json"},
    {AgentRuntime::devin, ".devin/config.json"},
    {AgentRuntime::devin, ".devin/config.local.json"},
    {AgentRuntime::devin, ".devin/mcp_config.json"},
    {AgentRuntime::devin, ".devin/mcp_config.local.json"},
    {AgentRuntime::grok, ".grok/config.toml"},
};

// Codex alone gets the longer text, matching auditCodexConfig, which runs its settings checks for
// that runtime and no other.
std::string tomlDetail(AgentRuntime runtime)
{
    return std::string("MCP executable references")
        + (runtime == AgentRuntime::codex ? ", supported misplaced settings and the default reasoning effort" : "")
        + ". Full TOML schema and runtime connectivity are not validated.";
}

// A link at the file or at any folder between the home folder and the file makes the resolved
// path differ from the expected one; links inside the home folder's own path do not.
bool isLinkedPath(const std::string& path, const std::string& home)
{
    // With /home/u linking to /data/u, the file /home/u/.codex/config.toml resolves to
    // /data/u/.codex/config.toml, which is also the expected path, so it is not linked. If .codex
    // itself links to /x, the file resolves to /x/config.toml and differs.
    const std::string resolved = resolvingSymlinks(path);
    const std::string standardHome = standardizedPath(home);
    std::string expected;
    // The closing slash keeps /home/u2 from passing as a path inside /home/u. The root folder
    // already ends in one, and a second would match nothing.
    const std::string prefix = standardHome == "/" ? "/" : standardHome + "/";
    if (path.starts_with(prefix))
        expected = standardizedPath(appendingPathComponent(resolvingSymlinks(home), path.substr(prefix.size())));
    else
        expected = standardizedPath(path);
    // For a path outside home, expected is the path itself, so a link in any of its folders
    // counts.
    return resolved != expected;
}

// text is set just when status is checked; otherwise status and detail go straight into the file's
// row. detail is a view of the constants above, so it never dangles.
struct FileRead {
    std::optional<std::string> text;
    Status status = Status::unverified;
    std::string_view detail;
};

// Classifies the path, then reads it through a descriptor that neither follows a link nor waits on
// a FIFO swapped in since, judging the descriptor itself: a path checked by name and then opened by
// name could be a different file by then.
FileRead readTarget(const std::string& path, std::int64_t maximumBytes)
{
    struct stat byPath { };
    if (::stat(path.c_str(), &byPath) != 0) {
        // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist
        // either. Other errors, such as denied access, say nothing about its existence and give
        // unverified.
        if (errno == ENOENT || errno == ENOTDIR)
            return {std::nullopt, Status::missing, missingDetail};
        return {std::nullopt, Status::unverified, unreadableDetail};
    }
    // Rejecting limits below 1 also makes the casts to size_t further down valid. Testing the type
    // here keeps folders, FIFOs and devices from being opened.
    if (maximumBytes < 1 || !S_ISREG(byPath.st_mode) || byPath.st_size > maximumBytes)
        return {std::nullopt, Status::unverified, unreadableDetail};
    const auto file = NoFollowFile::open(path);
    if (!file)
        return {std::nullopt, Status::unverified, unreadableDetail};
    const auto opened = file->status();
    if (!opened || !S_ISREG(opened->st_mode) || opened->st_size > maximumBytes)
        return {std::nullopt, Status::unverified, unreadableDetail};
    auto bytes = file->readBounded(static_cast<std::size_t>(maximumBytes));
    // The file may have grown since its status was taken, so the length of the bytes read is
    // tested as well.
    if (!bytes || bytes->size() > static_cast<std::size_t>(maximumBytes) || !UnicodeText::isValidUTF8(*bytes))
        return {std::nullopt, Status::unverified, unreadDetail};
    return {std::move(bytes), Status::checked, {}};
}

// The line is fixed at 1 because parsed JSON values carry no line numbers. Path and suffix
// together tell apart the issues of one file.
ConfigurationHealthIssue jsonIssue(AgentRuntime runtime, const std::string& path, std::string idSuffix,
    std::string title, std::string detail, std::string remediation)
{
    return {std::string(toString(runtime)) + "-" + path + "-" + idSuffix, ConfigurationIssueSeverity::error, runtime,
        std::move(title), std::move(detail), path, 1, std::move(remediation)};
}

// The JSON checks of one file; false when the text is not a JSON object.
bool checkJSON(std::string_view text, const AgentSetupAudit::Target& target,
    const AgentConfigurationAuditor::Configuration& configuration, std::vector<ConfigurationHealthIssue>& issues)
{
    const AgentRuntime runtime = target.runtime;
    const std::string path = target.url.string();
    // Sorted keys: the servers are checked in ascending name order.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    // The last parse argument turns exceptions off, so broken syntax arrives as a discarded value.
    // Valid JSON of another kind, such as an array, is refused by the second test.
    if (json.is_discarded() || !json.is_object()) {
        issues.push_back(jsonIssue(runtime, path, "json", "Configuration is not a JSON object",
            "This file could not be parsed as an object. The agent may reject these settings.",
            "Correct the JSON syntax in the source file, then recheck. Configuration contents are not included in this "
            "report."));
        return false;
    }
    // A file without servers passes: the key is optional.
    const auto servers = json.find("mcpServers");
    if (servers == json.end())
        return true;
    if (!servers->is_object()) {
        issues.push_back(jsonIssue(runtime, path, "servers", "Invalid MCP server map", "mcpServers must be an object.",
            "Use the agent's documented server configuration format, then recheck."));
        // Still true, because the file did parse as an object: its row reads checked while the
        // issue reports the bad map.
        return true;
    }
    for (const auto& [name, entry] : servers->items()) {
        // Hashing keeps the server's name out of the report while giving each name a stable id.
        const std::string serverID = "mcp-" + sha256Hex(name).substr(0, 16);
        if (!entry.is_object()) {
            issues.push_back(jsonIssue(runtime, path, serverID, "Invalid MCP entry", "An MCP entry is not an object.",
                "Review the mcpServers structure in this file."));
            continue;
        }
        // A value counts only with the right JSON type: `"disabled": "true"` is a string and does
        // not disable the entry.
        const auto isBoolean = [&entry](const char* key, bool value) {
            const auto found = entry.find(key);
            return found != entry.end() && found->is_boolean() && found->get<bool>() == value;
        };
        const auto isString = [&entry](const char* key) {
            const auto found = entry.find(key);
            return found != entry.end() && found->is_string();
        };
        // Comes before the command test, so a server that is switched off is not reported for
        // lacking a launcher. Remote entries leave next for the same reason.
        if (isBoolean("disabled", true) || isBoolean("enabled", false))
            continue;
        if (isString("url") || isString("serverUrl"))
            continue;
        const auto command = entry.find("command");
        // The type has to be tested before get_ref, which throws when the value is not a string.
        if (command == entry.end() || !command->is_string() || command->get_ref<const std::string&>().empty()) {
            issues.push_back(jsonIssue(runtime, path, serverID, "MCP launcher is missing",
                "A local server entry has no command or remote URL.",
                "Add the documented launcher or remote transport fields, or remove the unused server through the "
                "agent."));
            continue;
        }
        const std::string& launcher = command->get_ref<const std::string&>();
        // Expanded or relative commands depend on the agent's environment, which this audit cannot see.
        if (launcher.contains('$') || launcher.contains("{{")
            || (launcher.contains('/') && !launcher.starts_with('/') && !launcher.starts_with("~/")))
            continue;
        // No cwd is needed, since relative commands were skipped above and cwd affects no other
        // form.
        if (!AgentConfigurationAuditor::commandExists(launcher, std::nullopt, target.url, configuration))
            issues.push_back(jsonIssue(runtime, path, serverID, "MCP launcher not found",
                "A configured executable was not found in the checked paths. The agent's environment may differ.",
                "Review the command in this file. Confirm its executable in the agent's environment, repair its path "
                "or disable the unused server."));
    }
    return true;
}

} // namespace

std::vector<AgentSetupAudit::Target> AgentSetupAudit::targets(
    const fs::path& home, const std::optional<fs::path>& project)
{
    std::vector<Target> list;
    for (const RelativeTarget& target : homeTargets)
        list.push_back({target.runtime, fs::path(appendingPathComponent(home.string(), target.path))});
    // When the project is the home folder, its list is left out; otherwise shared paths such as
    // .codex/config.toml would be audited twice.
    if (project && standardizedPath(project->string()) != standardizedPath(home.string()))
        for (const RelativeTarget& target : projectTargets)
            list.push_back({target.runtime, fs::path(appendingPathComponent(project->string(), target.path))});
    return list;
}

ConfigurationHealthReport AgentSetupAudit::audit(const fs::path& home, const std::optional<fs::path>& project,
    const std::optional<std::vector<Target>>& targets,
    const std::optional<std::vector<std::string>>& executableSearchPaths, std::int64_t maximumBytes,
    const std::vector<fs::path>& instructionProjects, std::stop_token stop)
{
    // Serves just to carry the home folder and search paths to the launcher checks. The file list
    // is empty rather than absent, so no default is filled in, and the size limit plays no part
    // because readTarget uses maximumBytes.
    const auto configuration
        = AgentConfigurationAuditor::Configuration::make(home, std::vector<fs::path> {}, executableSearchPaths, 524288);
    std::vector<ConfigurationHealthIssue> issues;
    std::vector<ConfigurationFileCheck> rows;

    // A list passed in replaces the built-in one entirely, even when empty. The class name is
    // needed because the parameter hides the function of the same name.
    for (const Target& target : targets ? *targets : AgentSetupAudit::targets(home, project)) {
        if (stop.stop_requested())
            break;
        const std::string path = target.url.string();
        // Comes before any reading, so the contents of a linked file are never examined, and the
        // link is reported even if its target is missing.
        if (isLinkedPath(path, home.string())) {
            rows.push_back({target.runtime, path, Status::unverified, std::string(linkedDetail)});
            continue;
        }
        FileRead read = readTarget(path, maximumBytes);
        if (!read.text) {
            rows.push_back({target.runtime, path, read.status, std::string(read.detail)});
            continue;
        }
        if (target.url.extension() == ".toml") {
            auto found
                = AgentConfigurationAuditor::auditCodexConfig(*read.text, target.url, configuration, target.runtime);
            issues.insert(issues.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
            rows.push_back({target.runtime, path, Status::checked, tomlDetail(target.runtime)});
            continue;
        }
        // Comments are accepted for this one runtime; in the others' files they reach the parser
        // and fail the syntax check.
        const std::string text = target.runtime == AgentRuntime::devin ? stripJSONComments(*read.text) : *read.text;
        const bool isObject = checkJSON(text, target, configuration, issues);
        rows.push_back({target.runtime, path, isObject ? Status::checked : Status::unverified,
            std::string(isObject ? jsonCheckedDetail : jsonFailedDetail)});
    }

    // Tested again because the loop may have been left early; a stopped audit must not start this
    // further scan.
    if (!stop.stop_requested()) {
        std::vector<fs::path> projects;
        if (project)
            projects.push_back(*project);
        projects.insert(projects.end(), instructionProjects.begin(), instructionProjects.end());
        const InstructionHygieneAudit::Thresholds thresholds {.claudeMemoryIndexBytes = 24576,
            .claudeMemoryIndexLines = 200,
            .codexMemorySummaryBytes = 8192,
            .codexMemoryBytes = 256000,
            .maximumProjects = 1000,
            .maximumSkills = 5000};
        auto hygiene = InstructionHygieneAudit::audit(home, projects, thresholds, stop);
        issues.insert(issues.end(), std::make_move_iterator(hygiene.issues.begin()),
            std::make_move_iterator(hygiene.issues.end()));
        rows.insert(
            rows.end(), std::make_move_iterator(hygiene.files.begin()), std::make_move_iterator(hygiene.files.end()));
    }

    // Built after the hygiene rows are added, so their checked files are listed too.
    std::vector<std::string> scannedFiles;
    for (const ConfigurationFileCheck& row : rows)
        if (row.status == Status::checked)
            scannedFiles.push_back(row.path);
    // The paths were copied into scannedFiles, so the rows can be moved out here.
    return ConfigurationHealthReport::make(
        std::move(issues), std::move(scannedFiles), ConfigurationHealthReport::Clock::now(), std::move(rows));
}

// Overwrites comments with spaces instead of removing them, so characters and line breaks keep
// their places for the parser. In `{"a":"//"} // b` the slashes in the string stay and the last
// four characters become spaces.
std::string AgentSetupAudit::stripJSONComments(std::string_view text)
{
    std::string output;
    output.reserve(text.size());
    bool inString = false;
    bool escaped = false;
    // One space per character: continuation bytes of a multi-byte character add none.
    const auto blank = [&output](char byte) {
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80)
            output.push_back(' ');
    };
    std::size_t index = 0;
    while (index < text.size()) {
        const char character = text[index];
        if (inString) {
            output.push_back(character);
            if (character == '"' && !escaped)
                inString = false;
            // A backslash that is itself escaped does not escape what follows, so the closing
            // quote of `"a\\"` is recognized.
            escaped = !escaped && character == '\\';
            ++index;
            continue;
        }
        if (character == '"') {
            output.push_back(character);
            inString = true;
            escaped = false;
            ++index;
        } else if (text.substr(index).starts_with("//")) {
            // Stops before the line break, which the next turn copies like ordinary text.
            while (index < text.size() && text[index] != '\n')
                blank(text[index++]);
        } else if (text.substr(index).starts_with("/*")) {
            const std::size_t close = text.find("*/", index + 2);
            if (close == std::string_view::npos)
                return "invalid unterminated comment";
            // These two spaces stand for the opening marker, and the pair after the loop for the
            // closing one.
            output.append("  ");
            for (index += 2; index < close; ++index) {
                if (text[index] == '\n')
                    output.push_back('\n');
                else
                    blank(text[index]);
            }
            output.append("  ");
            index = close + 2;
        } else {
            output.push_back(character);
            ++index;
        }
    }
    return output;
}

} // namespace ContextCore

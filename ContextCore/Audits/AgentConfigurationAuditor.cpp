/*
 * Turns the text of agent configuration files into health findings by scanning lines, tracking
 * just the current section and line number. Each file passes through a bounded read, line
 * splitting, comment stripping and a key/value split; settings are judged on the spot, while MCP
 * servers are collected first and checked after the last line. Launchers are then looked up on
 * disk through the folders held in the Configuration, which has to be built before any check.
 * Files that cannot be read are skipped without a finding, and the findings of all files are
 * sorted together at the end.
 */
#include "ContextCore/Audits/AgentConfigurationAuditor.h"

#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/Sha256.h"
#include "ContextCore/Support/UnicodeText.h"

#include <cstdlib>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ContextCore {

namespace {

// What the reading learned about one MCP server.
struct MCPServer {
    std::string name;
    std::optional<std::string> command;
    std::int64_t commandLine = 0;
    std::optional<std::string> cwd;
    bool enabled = true;
    bool hasURL = false;
};

// An executable regular file, links followed: a folder passes access(X_OK) but launches nothing.
bool isExecutableFile(const std::string& path)
{
    struct stat status { };
    // stat follows links, so a link to a program passes and a dangling link fails. access answers
    // for the user running this process, not for the agent.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The whole file as UTF-8 text when it is readable, regular and within the limit. The link at the
// path is resolved first; the open itself follows no link and does not block on a FIFO.
std::optional<std::string> readConfigText(const fs::path& url, std::int64_t maximumBytes)
{
    const std::string resolved = resolvingSymlinks(url.string());
    // A negative limit has to be turned away here, because the cast to size_t below would make it
    // enormous.
    if (maximumBytes < 0 || ::access(resolved.c_str(), R_OK) != 0)
        return std::nullopt;
    auto file = NoFollowFile::open(resolved);
    if (!file)
        return std::nullopt;
    const auto status = file->status();
    // These checks look at the opened file rather than the path, so they hold for the very bytes
    // read next.
    if (!status || !S_ISREG(status->st_mode) || status->st_size > maximumBytes)
        return std::nullopt;
    auto text = file->readBounded(static_cast<std::size_t>(maximumBytes));
    // The size is tested again because the file can grow between the status call and the read.
    if (!text || std::ssize(*text) > maximumBytes || !UnicodeText::isValidUTF8(*text))
        return std::nullopt;
    return text;
}

// The id holds the key and path but not the line, so it survives edits that move the setting, and
// a repeated key produces the same id.
ConfigurationHealthIssue misplacedSetting(const std::string& key, const std::string& path, std::int64_t line)
{
    return {"codex-misplaced-" + key + "-" + path, ConfigurationIssueSeverity::warning, AgentRuntime::codex,
        "Ignored `" + key + "` setting",
        "`" + key + "` is valid at the top level, but Codex ignores it inside `[otel]`.", path, line,
        "Move `" + key + "` above `[otel]` and preserve its current value."};
}

ConfigurationHealthIssue lowReasoning(const std::string& value, const std::string& path, std::int64_t line)
{
    return {"codex-low-reasoning-default-" + path, ConfigurationIssueSeverity::warning, AgentRuntime::codex,
        "Low global reasoning effort",
        "`model_reasoning_effort = \"" + value
            + "\"` is the global default, so every Codex session without an override starts with reduced reasoning.",
        path, line,
        "Remove the line to use the model default, or set the lower effort in a named profile used only for quick "
        "tasks."};
}

ConfigurationHealthIssue launcherNotFound(
    const std::string& name, AgentRuntime runtime, const std::string& path, std::int64_t line)
{
    // The server's name enters the report just as the first 16 hex digits of its hash, and the
    // command is not quoted at all. The runtime prefix keeps findings of different agents apart.
    return {std::string(toString(runtime)) + "-mcp-command-" + sha256Hex(name).substr(0, 16) + "-" + path,
        ConfigurationIssueSeverity::error, runtime, "MCP launcher not found",
        "A configured local MCP executable was not found in the checked paths. Agent-specific PATH overrides may "
        "differ.",
        path, line,
        "Review this server\xE2\x80\x99s command in the source file. Confirm the executable in the agent\xE2\x80\x99s "
        "environment; repair its path or disable the server if it is no longer needed."};
}

} // namespace

AgentConfigurationAuditor::Configuration AgentConfigurationAuditor::Configuration::make(fs::path home,
    std::optional<std::vector<fs::path>> configURLs, std::optional<std::vector<std::string>> executableSearchPaths,
    std::int64_t maximumConfigBytes)
{
    const std::string homePath = home.string();
    // An absent list gets the default, but an empty one is kept as given and means that no file is
    // read.
    if (!configURLs)
        configURLs = std::vector<fs::path> {fs::path(appendingPathComponent(homePath, ".codex/config.toml"))};
    if (!executableSearchPaths) {
        std::vector<std::string> paths;
        if (const char* variable = std::getenv("PATH")) {
            const std::string_view value(variable);
            std::size_t start = 0;
            // The bound includes value.size() so that the last entry is handled too. For "/a:/b"
            // start takes the values 0, 3 and then 6, which ends the loop; an empty PATH gives one
            // empty entry, which the test for a leading slash drops.
            while (start <= value.size()) {
                auto end = value.find(':', start);
                if (end == std::string_view::npos)
                    end = value.size();
                const auto entry = value.substr(start, end - start);
                // A relative entry would be looked up from this process's working folder, which says
                // nothing about where the agent finds its launcher.
                if (entry.starts_with('/'))
                    paths.emplace_back(entry);
                start = end + 1;
            }
        }
        for (const char* folder : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin"})
            paths.emplace_back(folder);
        paths.push_back(appendingPathComponent(homePath, ".local/bin"));
        paths.push_back(appendingPathComponent(homePath, ".cargo/bin"));
        executableSearchPaths = std::move(paths);
    }
    return {std::move(home), std::move(*configURLs), std::move(*executableSearchPaths), maximumConfigBytes};
}

// The views point into text, which must outlive them. The result is never empty: empty text gives
// one empty line, and text ending in a break gives a last empty line.
std::vector<std::string_view> AgentConfigurationAuditor::splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // char may be signed, in which case bytes such as 0xC2 would be negative and never match
        // the comparisons below.
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t breakLength = 0;
        if (byte == '\n' || byte == '\v' || byte == '\f')
            breakLength = 1;
        else if (byte == '\r')
            breakLength = (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            breakLength = 2; // U+0085
        else if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
            && (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            breakLength = 3; // U+2028, U+2029
        if (breakLength == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += breakLength;
        start = i;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// Keeps a "#" inside a double-quoted string: `k = "a#b" # c` is cut before the second "#" and
// gives `k = "a#b" ` with its trailing space.
std::string AgentConfigurationAuditor::stripComment(std::string_view line)
{
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"' && !escaped)
            inString = !inString;
        else if (c == '#' && !inString)
            return std::string(line.substr(0, i));
        // A backslash escapes the next character unless it is itself escaped. In `"a\\"` the
        // second backslash clears the flag, so the last quote closes the string.
        escaped = c == '\\' && !escaped;
    }
    return std::string(line);
}

std::string AgentConfigurationAuditor::unquote(std::string_view value)
{
    std::string trimmed = UnicodeText::trimSpaces(value);
    // The length test keeps a lone quote from being taken as both ends of a pair. `""` gives an
    // empty string.
    if (trimmed.size() >= 2
        && ((trimmed.front() == '"' && trimmed.back() == '"') || (trimmed.front() == '\'' && trimmed.back() == '\'')))
        return trimmed.substr(1, trimmed.size() - 2);
    return trimmed;
}

// Works in two passes, because `enabled` or `url` may follow `command` in a server's table and
// either one decides whether the launcher is checked at all.
std::vector<ConfigurationHealthIssue> AgentConfigurationAuditor::auditCodexConfig(
    std::string_view text, const fs::path& url, const Configuration& configuration, AgentRuntime runtime)
{
    const std::string path = url.string();
    // Both sides are standardized so that another spelling of the same path still counts as the
    // global file.
    const bool isGlobalConfig = standardizedPath(path)
        == standardizedPath(appendingPathComponent(configuration.home.string(), ".codex/config.toml"));
    constexpr std::string_view serverPrefix = "mcp_servers.";

    std::vector<ConfigurationHealthIssue> issues;
    std::set<std::string> ids;
    // A key set twice gives one finding: the first, as a rescan would name it.
    const auto add = [&](ConfigurationHealthIssue issue) {
        if (ids.insert(issue.id).second)
            issues.push_back(std::move(issue));
    };
    // Ordered by name, so launcher findings come out in the same order on each run.
    std::map<std::string, MCPServer> servers;
    std::string section;
    std::int64_t lineNumber = 0;
    for (const auto rawLine : splitLines(text)) {
        ++lineNumber;
        const std::string line = UnicodeText::trimSpaces(stripComment(rawLine));
        // Comments are already gone, so `[ otel ] # note` still sets the section to "otel". A
        // header replaces the section until the next one.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = UnicodeText::trimSpaces(std::string_view(line).substr(1, line.size() - 2));
            continue;
        }
        // The first "=" separates key from value, so later ones stay in the value, as in `command
        // = "a=b"`.
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = UnicodeText::trimSpaces(std::string_view(line).substr(0, equals));
        const std::string value = UnicodeText::trimSpaces(std::string_view(line).substr(equals + 1));

        if (runtime == AgentRuntime::codex) {
            if (section == "otel" && (key == "approvals_reviewer" || key == "personality"))
                add(misplacedSetting(key, path, lineNumber));
            // An empty section means that no header has been seen yet, which is where TOML keeps
            // top-level keys. In other files the value is not the global default.
            if (section.empty() && key == "model_reasoning_effort" && isGlobalConfig) {
                const std::string effort = unquote(value);
                const std::string lowered = UnicodeText::lowercased(effort);
                if (lowered == "low" || lowered == "minimal")
                    add(lowReasoning(effort, path, lineNumber));
            }
        }

        if (section.starts_with(serverPrefix)) {
            const std::string_view rest = std::string_view(section).substr(serverPrefix.size());
            // A further dot marks a sub-table such as `mcp_servers.docs.env`, whose keys must not
            // be mistaken for the server's own `command` or `url`.
            if (rest.find('.') != std::string_view::npos)
                continue;
            const std::string name = unquote(rest);
            // try_emplace returns the existing entry when a server is already known, so its keys
            // add up over the lines; a repeated key overwrites the earlier value.
            auto& server = servers.try_emplace(name, MCPServer {name}).first->second;
            if (key == "command") {
                server.command = unquote(value);
                server.commandLine = lineNumber;
            } else if (key == "cwd") {
                server.cwd = unquote(value);
            } else if (key == "enabled") {
                // TOML booleans are bare words, so the raw value is compared: just a bare `false`
                // turns the server off.
                server.enabled = value != "false";
            } else if (key == "url") {
                server.hasURL = true;
            }
        }
    }

    for (const auto& [name, server] : servers) {
        // Disabled and remote servers launch nothing locally, and without a command there is
        // nothing to look up.
        if (!server.enabled || server.hasURL || !server.command || server.command->empty())
            continue;
        const std::string& command = *server.command;
        // A command holding `$` or `{{` is a template to be expanded elsewhere, so a lookup of the
        // literal text would report it wrongly. The next test skips relative paths.
        if (command.find('$') != std::string::npos || command.find("{{") != std::string::npos)
            continue;
        if (command.find('/') != std::string::npos && !command.starts_with('/') && !command.starts_with("~/"))
            continue;
        if (!commandExists(command, server.cwd, url, configuration))
            add(launcherNotFound(name, runtime, path, server.commandLine));
    }
    return issues;
}

// The form of the command picks the lookup: home-relative, absolute, relative with a slash, or a
// bare name searched in the configured folders. Variables are not expanded.
bool AgentConfigurationAuditor::commandExists(std::string_view command, const std::optional<std::string>& cwd,
    const fs::path& configURL, const Configuration& configuration)
{
    if (command.starts_with("~/"))
        return isExecutableFile(appendingPathComponent(configuration.home.string(), command.substr(2)));
    if (command.starts_with('/'))
        return isExecutableFile(std::string(command));
    if (command.find('/') != std::string_view::npos) {
        const std::string configFolder = parentPath(configURL.string());
        std::string base = configFolder;
        // An absolute cwd replaces the configuration file's folder as the base; a relative one is
        // appended to it.
        if (cwd)
            base = cwd->starts_with('/') ? *cwd : appendingPathComponent(configFolder, *cwd);
        return isExecutableFile(standardizedPath(appendingPathComponent(base, command)));
    }
    for (const auto& folder : configuration.executableSearchPaths)
        if (isExecutableFile(appendingPathComponent(folder, command)))
            return true;
    return false;
}

ConfigurationHealthReport AgentConfigurationAuditor::audit(const Configuration& configuration)
{
    std::vector<ConfigurationHealthIssue> issues;
    std::vector<std::string> scanned;
    for (const auto& url : configuration.configURLs) {
        const auto text = readConfigText(url, configuration.maximumConfigBytes);
        if (!text)
            continue;
        scanned.push_back(url.string());
        auto found = auditCodexConfig(*text, url, configuration, AgentRuntime::codex);
        issues.insert(issues.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    // Sorted after the loop, so the findings of several files are merged into one order instead of
    // staying grouped by file.
    sortBySeverityThenLine(issues);
    return ConfigurationHealthReport::make(
        std::move(issues), std::move(scanned), ConfigurationHealthReport::Clock::now());
}

} // namespace ContextCore

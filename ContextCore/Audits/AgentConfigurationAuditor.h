#pragma once

#include "ContextCore/Audits/ConfigurationHealthReport.h"
#include "ContextCore/Skills/AgentRuntime.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// Reads agent configuration written in TOML line by line (deliberately no TOML parser) and reports
// settings Codex ignores inside [otel], a low global reasoning effort and MCP launchers that cannot
// be found. It never runs a launcher, never connects to a server and reports no other values.
class AgentConfigurationAuditor {
public:
    struct Configuration {
        std::filesystem::path home;
        std::vector<std::filesystem::path> configURLs;
        std::vector<std::string> executableSearchPaths;
        std::int64_t maximumConfigBytes = 0;

        // Absent config files: home/.codex/config.toml. Absent search folders: the absolute entries of
        // PATH, then /opt/homebrew/bin, /usr/local/bin, /usr/bin, /bin, ~/.local/bin and ~/.cargo/bin.
        static Configuration make(std::filesystem::path home,
            std::optional<std::vector<std::filesystem::path>> configURLs,
            std::optional<std::vector<std::string>> executableSearchPaths, std::int64_t maximumConfigBytes);

        friend bool operator==(const Configuration&, const Configuration&) = default;
    };

    // Every readable Codex file within the size limit, its findings errors first, then by line.
    static ConfigurationHealthReport audit(const Configuration& configuration);

    // The findings of one file's text; `runtime` is the agent whose file it is.
    static std::vector<ConfigurationHealthIssue> auditCodexConfig(std::string_view text,
        const std::filesystem::path& url, const Configuration& configuration, AgentRuntime runtime);

    // Whether a launcher resolves to an executable regular file. Nothing is run.
    static bool commandExists(std::string_view command, const std::optional<std::string>& cwd,
        const std::filesystem::path& configURL, const Configuration& configuration);

    // The line up to a "#" outside double quotes (single quotes do not protect it).
    static std::string stripComment(std::string_view line);
    // Trimmed, with one pair of matching double or single quotes removed; escapes are kept as written.
    static std::string unquote(std::string_view value);
    // Lines split at every line break (LF, CR, CR LF, VT, FF, U+0085, U+2028, U+2029), empty ones kept.
    static std::vector<std::string_view> splitLines(std::string_view text);
};

} // namespace ContextCore

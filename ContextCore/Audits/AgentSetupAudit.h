#pragma once

#include "ContextCore/Audits/ConfigurationHealthReport.h"
#include "ContextCore/Skills/AgentRuntime.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// The driver of the configuration audits: checks each agent's own configuration files in the home
// folder and one project, adds the instruction hygiene findings and returns one report. It only
// reads: no launcher is run, no server contacted, and no configuration value copied beyond a
// flagged Codex reasoning effort; server names appear only as digests.
class AgentSetupAudit {
public:
    // One configuration file and the agent that owns it.
    struct Target {
        AgentRuntime runtime = AgentRuntime::codex;
        std::filesystem::path url;

        friend bool operator==(const Target&, const Target&) = default;
    };

    // The seven home files, then, for a project that is not the home folder once standardised, its ten.
    static std::vector<Target> targets(
        const std::filesystem::path& home, const std::optional<std::filesystem::path>& project);

    // Absent `targets` means targets(home, project); a given list, even an empty one, is used as it
    // is. Absent search paths mean the launcher audit's defaults. Never fails; a stop request ends
    // the audit early with what it has so far.
    static ConfigurationHealthReport audit(const std::filesystem::path& home,
        const std::optional<std::filesystem::path>& project, const std::optional<std::vector<Target>>& targets,
        const std::optional<std::vector<std::string>>& executableSearchPaths, std::int64_t maximumBytes,
        const std::vector<std::filesystem::path>& instructionProjects, std::stop_token stop = {});

    // Line and block comments blanked out, outside strings, keeping the length and the lines. An
    // unterminated block comment gives "invalid unterminated comment", which no JSON parser accepts.
    static std::string stripJSONComments(std::string_view text);
};

} // namespace ContextCore

#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ContextCore/Skills/ExternalSkillSourceEvidence.h"
#include "ContextCore/Skills/ExternalSkillSources.h"

namespace ContextCore {

// Why the status report of the outside skill manager agent-config is not available.
struct ManagedSkillHealthError {
    enum class Kind {
        managerMissing, // its program or lock file is not a readable file; nothing was run
        toolFailed, // the runner's failure, in `toolError`
        corruptReport, // the output is not a report of the expected format, or breaks its rules
    };

    Kind kind = Kind::managerMissing;
    ExternalToolError toolError;

    friend bool operator==(const ManagedSkillHealthError&, const ManagedSkillHealthError&) = default;
};

// One sentence for people.
std::string errorDescription(const ManagedSkillHealthError& error);

// The status report of agent-config (`agent-config status --json`), decoded and validated.
struct ManagedSkillHealth {
    struct Summary {
        std::int64_t entryCount = 0;
        std::int64_t problemCount = 0;
        std::int64_t unmanagedCount = 0;

        friend bool operator==(const Summary&, const Summary&) = default;
    };

    struct Target {
        std::string name;
        std::string path;
        std::string status;

        friend bool operator==(const Target&, const Target&) = default;
    };

    struct Skill {
        std::string name;
        std::string type;
        std::string physicalPath;
        std::optional<std::string> sourceURL;
        std::optional<std::string> revision;
        std::optional<std::string> patch;
        std::string status;
        std::vector<Target> targets;

        friend bool operator==(const Skill&, const Skill&) = default;
    };

    struct Maintenance {
        std::string status;
        std::string scope;
        std::optional<std::int64_t> lastExitCode;

        friend bool operator==(const Maintenance&, const Maintenance&) = default;
    };

    std::int64_t schemaVersion = 0;
    std::string generatedAt;
    std::string scope;
    bool repositoryDirty = false;
    Summary summary;
    std::vector<Skill> skills;
    Maintenance maintenance;

    // Runs `node ~/.agent-config/bin/agent-config status --json` in ~/.agent-config (exit statuses 0
    // and 1 accepted) when the program and its lock file are readable, and validates the report.
    static std::expected<ManagedSkillHealth, ManagedSkillHealthError> check(
        const std::filesystem::path& home, const ExternalToolSettings& settings = ExternalToolSettings::current());

    // Decodes and validates one report; never returns a partly valid one.
    static std::expected<ManagedSkillHealth, ManagedSkillHealthError> decode(std::string_view data);

    // The full scope was checked and it reports no installation problem and no unmanaged entry.
    bool installationsHealthy() const;
    // Installations healthy and the scheduled maintenance "healthy"; a dirty repository and the last
    // exit code do not count.
    bool healthy() const;

    // One line per skill and per target whose status is not "ok", in report order.
    std::vector<std::string> findings() const;

    // The manager's evidence for a skill folder or its SKILL.md: the registered skill with the
    // longest physicalPath at or above it. Reads no file contents.
    std::optional<ExternalSkillSourceEvidence> sourceEvidence(const std::string& skillPath) const;

    // True when the path, standardised or with its links resolved, lies in agent-config's installed
    // or source area ("/.local/share/agent-config/skills/" or ".../src/"). Never fails.
    static bool isManagedPath(std::string_view path);

    // No value equality on purpose: the model notifies on every new report, equal or not.
};

} // namespace ContextCore

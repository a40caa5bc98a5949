#pragma once

#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Support/RawValue.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ContextCore {

enum class ConfigurationIssueSeverity {
    warning,
    error,
};

template <> struct RawValueTable<ConfigurationIssueSeverity> {
    static constexpr std::array entries {
        std::pair {ConfigurationIssueSeverity::warning, std::string_view("Warning")},
        std::pair {ConfigurationIssueSeverity::error, std::string_view("Error")},
    };
};

// One finding of a configuration audit. The id is built from what the finding is about, so a rescan
// of unchanged files gives the same id and baselines can match findings by it.
struct ConfigurationHealthIssue {
    std::string id;
    ConfigurationIssueSeverity severity = ConfigurationIssueSeverity::warning;
    AgentRuntime runtime = AgentRuntime::codex;
    std::string title;
    std::string detail;
    std::string path; // as the audit was given it: not standardised, links not resolved
    std::int64_t line = 1; // 1-based; 1 where the audit does not locate a line
    std::string remediation;

    friend bool operator==(const ConfigurationHealthIssue&, const ConfigurationHealthIssue&) = default;
};

// One row per file an audit looked at.
struct ConfigurationFileCheck {
    enum class Status {
        checked,
        missing,
        unverified,
    };

    AgentRuntime runtime = AgentRuntime::codex;
    std::string path;
    Status status = Status::checked;
    std::string detail;

    // The runtime's raw value directly followed by the path ("Cursor/home/a/.cursor/mcp.json").
    std::string id() const;

    friend bool operator==(const ConfigurationFileCheck&, const ConfigurationFileCheck&) = default;
};

template <> struct RawValueTable<ConfigurationFileCheck::Status> {
    static constexpr std::array entries {
        std::pair {ConfigurationFileCheck::Status::checked, std::string_view("Checked")},
        std::pair {ConfigurationFileCheck::Status::missing, std::string_view("Not present")},
        std::pair {ConfigurationFileCheck::Status::unverified, std::string_view("Not checked")},
    };
};

// What the configuration audits found. Plain data in memory: built once and never changed.
struct ConfigurationHealthReport {
    using Clock = std::chrono::system_clock;

    std::vector<ConfigurationHealthIssue> issues;
    std::vector<std::string> scannedFiles;
    Clock::time_point generatedAt {};
    std::vector<ConfigurationFileCheck> files;

    // Empty `files` with scanned paths becomes one Codex "Structural checks" row per path; a
    // non-empty `files` is kept as given.
    static ConfigurationHealthReport make(std::vector<ConfigurationHealthIssue> issues,
        std::vector<std::string> scannedFiles, Clock::time_point generatedAt,
        std::vector<ConfigurationFileCheck> files = {});

    // No issues, files or rows, stamped when first used; every use gives the same value.
    static const ConfigurationHealthReport& empty();

    std::int64_t errorCount() const;
    std::int64_t warningCount() const;

    // The issues and rows of one agent; its scanned files are its checked rows.
    ConfigurationHealthReport forAgent(AgentRuntime runtime) const;

    friend bool operator==(const ConfigurationHealthReport&, const ConfigurationHealthReport&) = default;
};

// Errors before warnings, then ascending line across files; equal keys keep the audit's order.
void sortBySeverityThenLine(std::vector<ConfigurationHealthIssue>& issues);

} // namespace ContextCore

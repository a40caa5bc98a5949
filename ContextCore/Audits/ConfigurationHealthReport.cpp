/*
 * Builds report values and derives counts and per-agent views from them without touching the disk.
 * A filtered view passes through the same factory as a full report, so both follow one rule for
 * filling in rows.
 */
#include "ContextCore/Audits/ConfigurationHealthReport.h"

#include <algorithm>

namespace ContextCore {

std::string ConfigurationFileCheck::id() const
{
    return std::string(toString(runtime)) + path;
}

ConfigurationHealthReport ConfigurationHealthReport::make(std::vector<ConfigurationHealthIssue> issues,
    std::vector<std::string> scannedFiles, Clock::time_point generatedAt, std::vector<ConfigurationFileCheck> files)
{
    // Scanned paths {"/a", "/b"} with no rows give two Codex rows. This has to run before the
    // return, which moves `scannedFiles` away.
    if (files.empty()) {
        files.reserve(scannedFiles.size());
        for (const auto& path : scannedFiles)
            files.push_back({AgentRuntime::codex, path, ConfigurationFileCheck::Status::checked, "Structural checks"});
    }
    return {std::move(issues), std::move(scannedFiles), generatedAt, std::move(files)};
}

const ConfigurationHealthReport& ConfigurationHealthReport::empty()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static const ConfigurationHealthReport value = make({}, {}, Clock::now());
    return value;
}

std::int64_t ConfigurationHealthReport::errorCount() const
{
    return std::ranges::count(issues, ConfigurationIssueSeverity::error, &ConfigurationHealthIssue::severity);
}

std::int64_t ConfigurationHealthReport::warningCount() const
{
    return std::ranges::count(issues, ConfigurationIssueSeverity::warning, &ConfigurationHealthIssue::severity);
}

ConfigurationHealthReport ConfigurationHealthReport::forAgent(AgentRuntime runtime) const
{
    std::vector<ConfigurationHealthIssue> agentIssues;
    for (const auto& issue : issues)
        if (issue.runtime == runtime)
            agentIssues.push_back(issue);
    std::vector<ConfigurationFileCheck> rows;
    std::vector<std::string> scanned;
    for (const auto& row : files) {
        if (row.runtime != runtime)
            continue;
        rows.push_back(row);
        // Missing and unverified rows stay in the view but do not count as scanned. An agent
        // without rows therefore has no scanned paths either, and `make` adds no Codex rows to its
        // report.
        if (row.status == ConfigurationFileCheck::Status::checked)
            scanned.push_back(row.path);
    }
    return make(std::move(agentIssues), std::move(scanned), generatedAt, std::move(rows));
}

void sortBySeverityThenLine(std::vector<ConfigurationHealthIssue>& issues)
{
    std::ranges::stable_sort(issues, [](const ConfigurationHealthIssue& a, const ConfigurationHealthIssue& b) {
        if (a.severity != b.severity)
            return a.severity == ConfigurationIssueSeverity::error;
        return a.line < b.line;
    });
}

} // namespace ContextCore

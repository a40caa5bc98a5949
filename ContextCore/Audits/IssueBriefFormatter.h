#pragma once

#include "ContextCore/Analysis/EfficiencyOpportunity.h"
#include "ContextCore/Analysis/SkillRedundancyFinding.h"
#include "ContextCore/Audits/ConfigurationHealthReport.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ContextCore {

// The configuration issues of one rescan, sorted against a baseline. Every baseline issue lands in
// exactly one list, in baseline order.
struct ConfigurationIssueVerification {
    std::vector<ConfigurationHealthIssue> stillDetected;
    std::vector<ConfigurationHealthIssue> cleared;
    std::vector<ConfigurationHealthIssue> unverified;

    friend bool operator==(const ConfigurationIssueVerification&, const ConfigurationIssueVerification&) = default;
};

// The configuration issues as they stood when their brief was copied. Kept in memory only.
struct ConfigurationIssueBaseline {
    std::vector<ConfigurationHealthIssue> issues;

    // Matched by id alone; an issue whose id is gone counts as cleared only when the new report
    // checked its file, since a file that went absent or unreadable proves nothing.
    ConfigurationIssueVerification verify(const ConfigurationHealthReport& report) const;

    friend bool operator==(const ConfigurationIssueBaseline&, const ConfigurationIssueBaseline&) = default;
};

struct SkillIssueVerification {
    std::vector<SkillRedundancyFinding> stillDetected;
    std::vector<SkillRedundancyFinding> cleared;
    std::vector<SkillRedundancyFinding> unverified;

    friend bool operator==(const SkillIssueVerification&, const SkillIssueVerification&) = default;
};

// The actionable skill redundancy findings as they stood when their brief was copied.
struct SkillIssueBaseline {
    std::vector<SkillRedundancyFinding> findings;

    // Keeps, in order, only the findings with a member outside a managed cache.
    static SkillIssueBaseline make(const std::vector<SkillRedundancyFinding>& findings);

    // Still detected by id or by two shared members; otherwise cleared only when every member was
    // rescanned. Without a summary or a set of rescanned records, everything is unverified.
    SkillIssueVerification verify(const std::optional<SkillRedundancySummary>& summary,
        const std::optional<std::set<std::string>>& scannedRecordIDs) const;

    friend bool operator==(const SkillIssueBaseline&, const SkillIssueBaseline&) = default;
};

// The Markdown briefs the review screens copy for an agent, so that the agent, not this
// application, reviews and changes the files. Each ends with exactly one line feed.
namespace IssueBriefFormatter {

std::string configuration(const std::vector<ConfigurationHealthIssue>& issues);
// Findings made only of managed-cache copies are left out and not counted.
std::string skills(const std::vector<SkillRedundancyFinding>& findings);
std::string telemetry(const std::vector<EfficiencyOpportunity>& opportunities);

// Outside text on one line: every line break becomes a space (CR LF one space), so a value cannot
// forge a heading or a field of the brief.
std::string singleLine(std::string_view text);

} // namespace IssueBriefFormatter

} // namespace ContextCore

#include "ContextCore/Audits/IssueBriefFormatter.h"

#include <algorithm>
#include <unordered_set>

namespace ContextCore {

namespace {

std::string joined(const std::vector<std::string>& pieces, std::string_view separator)
{
    std::string text;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        if (index > 0)
            text += separator;
        text += pieces[index];
    }
    return text;
}

std::string brief(std::vector<std::string> lines)
{
    return joined(lines, "\n");
}

} // namespace

ConfigurationIssueVerification ConfigurationIssueBaseline::verify(const ConfigurationHealthReport& report) const
{
    std::unordered_set<std::string> current;
    for (const ConfigurationHealthIssue& issue : report.issues)
        current.insert(issue.id);
    const std::unordered_set<std::string> scanned(report.scannedFiles.begin(), report.scannedFiles.end());
    ConfigurationIssueVerification verification;
    for (const ConfigurationHealthIssue& issue : issues) {
        if (current.contains(issue.id))
            verification.stillDetected.push_back(issue);
        else if (scanned.contains(issue.path))
            verification.cleared.push_back(issue);
        else
            verification.unverified.push_back(issue);
    }
    return verification;
}

SkillIssueBaseline SkillIssueBaseline::make(const std::vector<SkillRedundancyFinding>& findings)
{
    return {SkillRedundancySummary {findings}.actionableFindings()};
}

SkillIssueVerification SkillIssueBaseline::verify(const std::optional<SkillRedundancySummary>& summary,
    const std::optional<std::set<std::string>>& scannedRecordIDs) const
{
    SkillIssueVerification verification;
    if (!summary || !scannedRecordIDs) {
        verification.unverified = findings;
        return verification;
    }
    const std::vector<SkillRedundancyFinding> current = summary->actionableFindings();
    for (const SkillRedundancyFinding& finding : findings) {
        std::unordered_set<std::string> memberIDs;
        for (const SkillRedundancyMember& member : finding.members)
            memberIDs.insert(member.id);
        const bool detected = std::ranges::any_of(current, [&](const SkillRedundancyFinding& candidate) {
            if (candidate.id == finding.id)
                return true;
            const auto shared = std::ranges::count_if(
                candidate.members, [&](const SkillRedundancyMember& member) { return memberIDs.contains(member.id); });
            return shared >= 2;
        });
        if (detected)
            verification.stillDetected.push_back(finding);
        else if (std::ranges::all_of(finding.members,
                     [&](const SkillRedundancyMember& member) { return scannedRecordIDs->contains(member.id); }))
            verification.cleared.push_back(finding);
        else
            verification.unverified.push_back(finding);
    }
    return verification;
}

namespace IssueBriefFormatter {

std::string singleLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char byte = text[index];
        if (byte == '\r') {
            line.push_back(' ');
            if (index + 1 < text.size() && text[index + 1] == '\n')
                ++index;
        } else if (byte == '\n' || byte == '\v' || byte == '\f') {
            line.push_back(' ');
        } else if (text.substr(index).starts_with("\xC2\x85")) {
            line.push_back(' ');
            index += 1;
        } else if (text.substr(index).starts_with("\xE2\x80\xA8") || text.substr(index).starts_with("\xE2\x80\xA9")) {
            line.push_back(' ');
            index += 2;
        } else {
            line.push_back(byte);
        }
    }
    return line;
}

std::string configuration(const std::vector<ConfigurationHealthIssue>& issues)
{
    std::vector<std::string> lines {
        "# Ferrowind configuration review \xE2\x80\x94 " + std::to_string(issues.size()) + " issues",
        "",
        "Review current agent documentation and the exact file before any edit. This brief contains structural "
        "findings only, never config values, credentials, headers, environment variables, or MCP arguments. Do not "
        "touch secrets or production configuration. If the target is outside your writable scope, report it blocked. "
        "Preserve existing values and unrelated settings. Verify the CLI startup after each confirmed change; "
        "Ferrowind will independently rescan.",
        "",
    };
    std::size_t number = 0;
    for (const ConfigurationHealthIssue& issue : issues) {
        lines.push_back("## " + std::to_string(++number) + ". " + singleLine(issue.title));
        lines.push_back("Issue ID: " + singleLine(issue.id));
        lines.push_back(
            "Severity: " + std::string(toString(issue.severity)) + "; agent: " + std::string(toString(issue.runtime)));
        lines.push_back("Location: " + singleLine(issue.path) + ":" + std::to_string(issue.line));
        lines.push_back("Evidence: " + singleLine(issue.detail));
        lines.push_back("Suggested review: " + singleLine(issue.remediation));
        lines.emplace_back();
    }
    return brief(std::move(lines));
}

std::string skills(const std::vector<SkillRedundancyFinding>& findings)
{
    const std::vector<SkillRedundancyFinding> kept = SkillRedundancySummary {findings}.actionableFindings();
    std::vector<std::string> lines {
        "# Ferrowind skill review \xE2\x80\x94 " + std::to_string(kept.size()) + " findings",
        "",
        "Review each finding against the current files before editing. Fix confirmed conflicts in writable source "
        "locations only. Do not delete files, change managed caches, touch secrets or production configuration, or "
        "assume duplicate bytes equal token savings. Preserve distinct skills when their responsibilities differ. Run "
        "the smallest relevant checks. Report each issue ID as changed, intentionally kept, blocked, or unverified "
        "with file evidence. Ferrowind will independently rescan; do not claim success solely from this brief.",
        "",
    };
    std::size_t number = 0;
    for (const SkillRedundancyFinding& finding : kept) {
        std::vector<std::string> names;
        for (const SkillRedundancyMember& member : finding.members)
            names.push_back(singleLine(member.name));
        std::vector<std::string> runtimes;
        for (const AgentRuntime runtime : finding.affectedRuntimes)
            runtimes.emplace_back(toString(runtime));
        std::vector<std::string> evidence;
        for (const std::string& text : finding.evidence)
            evidence.push_back(singleLine(text));
        lines.push_back("## " + std::to_string(++number) + ". " + std::string(toString(finding.kind)) + " \xE2\x80\x94 "
            + joined(names, " \xE2\x86\x94 "));
        lines.push_back("Issue ID: " + singleLine(finding.id));
        lines.push_back(
            "Confidence: " + std::string(toString(finding.confidence)) + "; agents: " + joined(runtimes, ", "));
        lines.push_back("Evidence: " + joined(evidence, " | "));
        lines.push_back("Suggested review: " + singleLine(finding.recommendation));
        lines.emplace_back("Definitions:");
        for (const SkillRedundancyMember& member : finding.members)
            lines.push_back("- " + singleLine(member.id) + " [" + singleLine(member.source) + "]"
                + (member.isManagedCache ? " (managed cache; do not edit)" : ""));
        lines.emplace_back();
    }
    return brief(std::move(lines));
}

std::string telemetry(const std::vector<EfficiencyOpportunity>& opportunities)
{
    std::vector<std::string> lines {
        "# Ferrowind OTEL review \xE2\x80\x94 " + std::to_string(opportunities.size()) + " signals",
        "",
        "Investigate representative runs and source counters before changing retry, tool, MCP, model, or skill "
        "policy. These are review signals, not proven waste. Do not infer a fix from a lower rolling 24-hour count "
        "alone. Report changes and a new observation window with comparable activity before claiming improvement.",
        "",
    };
    std::size_t number = 0;
    for (const EfficiencyOpportunity& opportunity : opportunities) {
        lines.push_back("## " + std::to_string(++number) + ". " + singleLine(opportunity.title));
        lines.push_back("Issue ID: " + singleLine(opportunity.id));
        lines.push_back("Scope: " + singleLine(opportunity.scope));
        lines.push_back("Evidence: " + singleLine(opportunity.evidence));
        lines.push_back("Suggested review: " + singleLine(opportunity.action));
        lines.push_back("Limit: " + singleLine(opportunity.limitation));
        lines.emplace_back();
    }
    return brief(std::move(lines));
}

} // namespace IssueBriefFormatter

} // namespace ContextCore

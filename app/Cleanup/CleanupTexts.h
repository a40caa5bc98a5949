#pragma once

#include "app/Cleanup/CleanupBatch.h"

#include "ContextCore/Changes/SkillCleanupPlanner.h"
#include "ContextCore/Discovery/AIContextCoverage.h"
#include "ContextCore/Skills/SkillFolderContext.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Ferrowind::CleanupTexts {

inline constexpr int pageSize = 6;
inline constexpr int sourcesPerAgent = 12;
inline constexpr int projectMatchLimit = 5;
inline constexpr int quickTargetLimit = 12;
inline constexpr std::int64_t previewBytes = 262144;

inline constexpr std::string_view deadlineMessage
    = "Discovery is taking too long. A local or linked folder may be unavailable or waiting for access. No skills "
      "were changed. Retry after checking access, or choose another folder.";
inline constexpr std::string_view cancelledMessage = "Scan cancelled. Choose another folder or retry.";
inline constexpr std::string_view truncatedPreview
    = "Preview truncated to 256 KiB. Read the complete source before archiving.";
inline constexpr std::string_view refreshedNote
    = "The plan has been refreshed. Close this review to see the current recommendations.";

// "N seconds · …" under the busy row.
std::string elapsedLine(std::int64_t seconds);
std::string categoryTitle(ContextCore::SkillCleanupCategory category);
std::string actionLabel(ContextCore::SkillCleanupAction action);
// Mode titles of the plan list and folder summary; no mode is "Unknown".
std::string modeTitle(std::optional<ContextCore::InvocationMode> mode);
std::string emptyListMessage(bool showKept, ContextCore::SkillCleanupCategory category);

// Agent · mode entries of the records' policies for the agents each record is exposed to, sorted
// as text and joined with "; ".
std::string invocationSummary(const ContextCore::SkillCleanupRecommendation& recommendation);
// "N sources · agents", or "Activation unverified" after the dot when no agent reaches them.
std::string sourcesLine(const ContextCore::SkillCleanupRecommendation& recommendation);

// The three figures of the totals: value and label each.
struct Figure {
    std::string value;
    std::string label;
    friend bool operator==(const Figure&, const Figure&) = default;
};
std::vector<Figure> totals(std::int64_t localNames, std::int64_t localRecords, std::int64_t readyPlans);

// The coverage notes under the totals, in order; `coverage` is the one in effect, if any.
std::vector<std::string> coverageNotes(const ContextCore::SkillCleanupAssessment& assessment,
    const std::optional<ContextCore::AIContextCoverage>& coverage);
std::string discoveryLine(const std::optional<ContextCore::AIContextCoverage>& coverage);
bool isPartial(const std::optional<ContextCore::AIContextCoverage>& coverage);

// Folder summary lines.
std::string agentLabel(const ContextCore::SkillFolderAgent& agent);
std::string agentCounts(const ContextCore::SkillFolderAgent& agent);
std::string folderStatus(const ContextCore::AIContextCoverage& coverage);
// The agent's row content: access line, the automatic note, the evidence note for Devin and Grok
// (flagged), the first 12 source lines and the "more" line.
struct SummaryLine {
    std::string text;
    bool amber = false;
    friend bool operator==(const SummaryLine&, const SummaryLine&) = default;
};
std::vector<SummaryLine> agentLines(const ContextCore::SkillFolderAgent& agent);

// The batches the plan list and the decision sheet build.
CleanupBatch verifiedBatch(std::int64_t localRecords, std::vector<ContextCore::SkillChangePlan> ready);
CleanupBatch archiveBatch(const ContextCore::SkillCleanupRecommendation& recommendation,
    const ContextCore::SkillRecord& record, ContextCore::SkillChangePlan plan);
CleanupBatch projectOnlyBatch(std::vector<ContextCore::SkillChangePlan> plans);
CleanupBatch consolidationBatch(const ContextCore::SkillCleanupRecommendation& recommendation);
// "Selected source affects: …" of the decision sheet's archive block.
std::string affectsLine(const ContextCore::SkillRecord& record);
// "Provider · Scope · path" of one agent route.
std::string routeLine(const ContextCore::SkillExposure& exposure);

// Apply sheet texts.
std::string applyLabel(std::size_t selected);
std::string appliedResult(std::int64_t applied);
std::string stoppedResult(std::int64_t applied, std::string_view message);

// A typed folder: trimmed, a leading "~" or "~name" expanded through the password database; none
// when the result is not absolute.
std::optional<std::string> expandTypedFolder(std::string_view typed, std::string_view home);

} // namespace Ferrowind::CleanupTexts

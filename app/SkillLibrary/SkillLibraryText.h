#pragma once

#include "ContextCore/Analysis/SkillActivitySummary.h"
#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Skills/SkillInventoryAnswers.h"
#include "ContextCore/Skills/SkillRecord.h"
#include "ContextCore/Skills/SkillSortField.h"

#include <QString>

#include <optional>

// The skill library's texts, as pure functions of plain values.
namespace Ferrowind::SkillLibraryText {

// "17 matching definitions".
QString matchingDefinitions(std::size_t count);
// "1 / 3": the shown page counted from 1 and the page count.
QString pageIndicator(int shownPage, int pageCount);
// The column title with " ↕" when it is not the sort field, else " ↑" or " ↓".
QString headingTitle(ContextCore::SkillSortField field, ContextCore::SkillSortField sortField, bool ascending);
// The heading as read: the column, then whether and how the table is sorted by it ("Name, sorted ascending").
QString headingAccessibleName(ContextCore::SkillSortField field, ContextCore::SkillSortField sortField, bool ascending);
// "Ascending ↑" or "Descending ↓".
QString directionTitle(bool ascending);
// The exposed agents' names joined by ", "; without any, "Cached · activation unverified" for a
// plugin-managed skill, else "No known agent route".
QString agentLabel(const ContextCore::SkillRecord& record);
// The invocation value for the agent filter ("Mixed · per agent" across agents that disagree).
QString invocationLabel(const ContextCore::SkillRecord& record, std::optional<ContextCore::AgentRuntime> agent);
// "3 skill calls · last 2025-05-02"; none for an empty summary.
std::optional<QString> activityLabel(const ContextCore::SkillActivitySummary& summary);
// The stacked row's last line: "1 matching instruction copies · Local".
QString copiesLine(int copies, const ContextCore::SkillRecord& record);
// The record's id with the home folder shown as "~".
QString displayedPath(const std::string& id, const QString& home);
// The workspace's empty state.
QString emptyTitle(bool loading);
QString emptyDescription(bool noRecords);
// The filter bar's location menu title and map line.
QString locationMenuTitle(const std::optional<std::string>& location);
QString sourcesFrom(const QString& mapLocation, const QString& home);

// The inventory answers.
QString countsLine(const ContextCore::SkillInventoryAnswers& answers);
QString reachLine(const ContextCore::SkillInventoryAnswers& answers);
QString agentButtonTitle(const ContextCore::SkillInventoryAnswers& answers, ContextCore::AgentRuntime runtime);
QString managePluginsTitle(int pluginCount);
QString verifiedContentsText(const ContextCore::SkillInventoryAnswers& answers);
QString excludedText(const ContextCore::SkillInventoryAnswers& answers);

} // namespace Ferrowind::SkillLibraryText

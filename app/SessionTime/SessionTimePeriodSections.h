#pragma once

#include "app/SessionTime/SessionTimePeriodGrid.h"

#pragma push_macro("signals")
#undef signals
#include "ContextCore/SessionTime/SessionTimeReport.h"
#pragma pop_macro("signals")

#include "QuillonUI/Dashboard/QNStackedBarChart.h"

#include <QList>

class QWidget;

// The report broken down by period: a stacked bar chart of session time per day or week, and a
// table with one row per period, where partial periods (most transcripts already deleted) take
// their prompt, session and parallelism figures from Claude's prompt history.
namespace Ferrowind::SessionTimePeriodSections {

// Every period's title, in the report's order: the chart and the table share them.
QStringList periodTitles(const ContextCore::SessionTimeReport& report);

// The charted groups in stacking order: local runs, CI/CD, model, subagents, other tools.
QList<QuillonUI::QNBarSeries> chartSeries();
// One bar per period with session time, oldest first: hours per group, the title on every
// labelled bar, faded when partial.
QList<QuillonUI::QNBarCategory> chartCategories(const ContextCore::SessionTimeReport& report);
QList<QuillonUI::QNBarCategory> chartCategories(
    const ContextCore::SessionTimeReport& report, const QStringList& titles);
// Each kept period's x key: its start in whole seconds since 1970.
QStringList chartKeys(const ContextCore::SessionTimeReport& report);

QStringList tableHeaders();
// Periods with prompts, history prompts or session time, newest first.
QList<SessionTimePeriodGrid::Row> tableRows(const ContextCore::SessionTimeReport& report);
QList<SessionTimePeriodGrid::Row> tableRows(const ContextCore::SessionTimeReport& report, const QStringList& titles);

// The two panels; `titles` as periodTitles gives them.
QWidget* periodChart(const ContextCore::SessionTimeReport& report, const QStringList& titles);
QWidget* periodTable(const ContextCore::SessionTimeReport& report, const QStringList& titles);

// The table's scroll view never grows past this height.
inline constexpr int tableMaximumHeight = 340;
inline constexpr int chartHeight = 220;

} // namespace Ferrowind::SessionTimePeriodSections

#pragma once

// The session-time types have fields named `signals`, which Qt's keyword macro would rewrite.
#pragma push_macro("signals")
#undef signals
#include "ContextCore/SessionTime/SessionTimeFilter.h"
#include "ContextCore/SessionTime/SessionTimeVocabulary.h"
#pragma pop_macro("signals")

#include "app/Shell/DateStyle.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

// How the session-time screen writes its figures: durations in hours with one decimal, shares as
// whole percentages, counts plain or grouped, period titles in the report's zone, and the colour
// each group and shared-clock state keeps everywhere. Fixed formats never follow the user's locale;
// grouped counts and dates do.
namespace Ferrowind::SessionTimeFormat {

// printf's fixed notation ("%.1f": ties to even, as printf rounds), never the user's locale.
QString fixed(double value, int decimals);
// Seconds as hours with one decimal: 12240 → "3.4 h".
QString hours(double seconds);
// A share as a whole percentage: 0.456 → "46%"; none → "—".
QString percent(std::optional<double> share);
// Two decimals, no unit: 1.5 → "1.50"; none → "—".
QString twoDecimals(std::optional<double> value);
QString plainCount(std::int64_t count);
// With the locale's digit grouping: 12345 → "12,345" in English.
QString groupedCount(std::int64_t count);

// A period is partial when Claude's prompt history knows at least one prompt for it and the
// surviving transcripts hold fewer than 80 % of them.
bool isPartial(const ContextCore::SessionTimePeriod& period);
// The average number of sessions live while the user was active: from the history ("≈1.5") for a
// partial period that has history activity, else from the transcripts ("1.5"), else "—".
QString live(const ContextCore::SessionTimePeriod& period, bool partial);

// Which kept periods of n carry an x label on the chart: every k-th from the oldest, k = ⌈n ÷ 8⌉,
// so at most eight.
std::int64_t labelStride(std::int64_t count);
bool isLabelled(std::int64_t position, std::int64_t count);

// Period titles in the filter's zone and the current locale: a day as "Mon, Jan 5", a week as
// "Jan 5, 2026 – Jan 11" (its start, then the day holding its last second). Made once per drawing.
class PeriodTitles {
public:
    explicit PeriodTitles(const ContextCore::SessionTimeFilter& filter);
    QString title(const ContextCore::SessionTimePeriod& period) const;

private:
    ContextCore::SessionTimeScale scale_;
    DateStyle day_;
    DateStyle weekStart_;
    DateStyle weekEnd_;
};

// The colour a group keeps on every chart, bar and tile; the opacity is part of the colour.
QColor groupColor(ContextCore::SessionTimeGroup group);
QColor stateColor(ContextCore::SessionTimeState state);

} // namespace Ferrowind::SessionTimeFormat

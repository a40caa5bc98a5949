/*
 * Turns seconds, shares, counts and enum values into the strings and colours of the session-time
 * screen. Durations, shares and averages go through `fixed`, which formats without a locale, while
 * grouped counts and period titles use QLocale. A share or average without a value becomes an em
 * dash, so it cannot be mistaken for a measured zero. PeriodTitles holds three date styles built
 * from the filter, so one object can title a whole report.
 */
#include "app/SessionTime/SessionTimeFormat.h"

#include "app/Shell/FerrowindPalette.h"
#include "app/Shell/FerrowindTheme.h"

#include <QLocale>

#include <fmt/format.h>

#include <algorithm>

namespace Ferrowind::SessionTimeFormat {

using ContextCore::SessionTimeGroup;
using ContextCore::SessionTimePeriod;
using ContextCore::SessionTimeState;

QString fixed(double value, int decimals)
{
    // Years of periods format thousands of these: no heap string on the way.
    char buffer[64];
    // `written.size` is the length of the full output even when only 64 characters fitted, so it
    // is capped before the buffer is read.
    const auto written = fmt::format_to_n(buffer, sizeof buffer, "{:.{}f}", value, decimals);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(std::min(written.size, sizeof buffer)));
}

namespace {

const QString emDash = QStringLiteral("—");

QColor faded(QColor color, float opacity)
{
    // Multiplies the alpha already there instead of replacing it: a colour at 0.5 faded by 0.6
    // ends at 0.3.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

} // namespace

QString hours(double seconds)
{
    return fixed(seconds / 3600, 1) + QStringLiteral(" h");
}

QString percent(std::optional<double> share)
{
    if (!share)
        return emDash;
    return fixed(*share * 100, 0) + QLatin1Char('%');
}

QString twoDecimals(std::optional<double> value)
{
    return value ? fixed(*value, 2) : emDash;
}

QString plainCount(std::int64_t count)
{
    return QString::number(count);
}

QString groupedCount(std::int64_t count)
{
    return QLocale().toString(static_cast<qlonglong>(count));
}

bool isPartial(const SessionTimePeriod& period)
{
    // With 100 prompts in the history, 79 in the transcripts make the period partial and 80 do
    // not. The test for at least one prompt comes first and keeps the division away from zero.
    return period.historyPrompts && *period.historyPrompts >= 1
        && double(period.claudePrompts) / double(*period.historyPrompts) < 0.8;
}

QString live(const SessionTimePeriod& period, bool partial)
{
    // The weighted figure divided by the active seconds is the average: 5400 over 3600 gives 1.5.
    // A partial period without history activity falls through to the transcripts.
    if (partial && period.historyActiveSeconds > 0)
        return QStringLiteral("≈") + fixed(period.historyLiveWeighted / period.historyActiveSeconds, 1);
    if (period.activeSeconds > 0)
        return fixed(period.activeLiveWeighted / period.activeSeconds, 1);
    return emDash;
}

std::int64_t labelStride(std::int64_t count)
{
    // Adding 7 before dividing rounds up: 30 periods give 37 / 8 = 4, so positions 0, 4 and so on
    // to 28 carry the eight labels. The minimum of 1 covers a count of 0, where isLabelled would
    // otherwise take a remainder by zero.
    return std::max<std::int64_t>(1, (count + 7) / 8);
}

bool isLabelled(std::int64_t position, std::int64_t count)
{
    return position >= 0 && position % labelStride(count) == 0;
}

PeriodTitles::PeriodTitles(const ContextCore::SessionTimeFilter& filter)
    : scale_(filter.scale)
    , day_(DateStyle::Form::weekdayDayAndMonth, QLocale(), QString::fromStdString(filter.timeZone.name()))
    , weekStart_(DateStyle::Form::abbreviatedDate, QLocale(), QString::fromStdString(filter.timeZone.name()))
    , weekEnd_(DateStyle::Form::dayAndMonth, QLocale(), QString::fromStdString(filter.timeZone.name()))
{
}

QString PeriodTitles::title(const SessionTimePeriod& period) const
{
    const double start = ContextCore::secondsSince1970(period.start);
    if (scale_ == ContextCore::SessionTimeScale::day)
        return day_.format(start);
    // The week ends with the day that holds its last second.
    return weekStart_.format(start) + QStringLiteral(" – ")
        + weekEnd_.format(ContextCore::secondsSince1970(period.end) - 1);
}

QColor groupColor(SessionTimeGroup group)
{
    switch (group) {
    case SessionTimeGroup::localRuns:
        return FerrowindTheme::coral();
    case SessionTimeGroup::ciCD:
        return FerrowindTheme::amber();
    case SessionTimeGroup::model:
        return FerrowindTheme::mint();
    case SessionTimeGroup::subagents:
        return FerrowindTheme::blue();
    case SessionTimeGroup::otherTools:
        return faded(FerrowindTheme::muted(), 0.6f);
    case SessionTimeGroup::you:
        return FerrowindPalette::cyan();
    }
    return FerrowindTheme::muted();
}

QColor stateColor(SessionTimeState state)
{
    // States share colours with groups: working with model, waiting with you, CI with CI/CD.
    // Change them in both functions or the bars and charts stop matching.
    switch (state) {
    case SessionTimeState::working:
        return FerrowindTheme::mint();
    case SessionTimeState::waitingOnYou:
        return FerrowindPalette::cyan();
    case SessionTimeState::ciOnly:
        return FerrowindTheme::amber();
    case SessionTimeState::backgroundOnly:
        return faded(FerrowindTheme::muted(), 0.6f);
    }
    return FerrowindTheme::muted();
}

} // namespace Ferrowind::SessionTimeFormat

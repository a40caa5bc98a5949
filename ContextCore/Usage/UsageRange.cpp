/*
 * Turns a named range into a first and last day text, counted back from today in a given zone.
 * includes works the bounds out on each call, so a caller with many days should call dayBounds
 * once and use contains.
 */
#include "ContextCore/Usage/UsageRange.h"

#include "ContextCore/Support/TimeZones.h"

#include <fmt/format.h>

#include <string>

namespace ContextCore {

namespace {

// The zero padding is what lets contains compare days as text: "2024-05-09" sorts before
// "2024-05-10" only with its leading zero.
std::string dayText(date::year_month_day day)
{
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
        static_cast<unsigned>(day.day()));
}

} // namespace

std::string_view title(UsageRange range)
{
    switch (range) {
    case UsageRange::week:
        return "7 days";
    case UsageRange::month:
        return "30 days";
    case UsageRange::quarter:
        return "90 days";
    case UsageRange::all:
        return "All history";
    }
    return {};
}

std::optional<UsageDayBounds> dayBounds(UsageRange range, Instant now, std::string_view timezone)
{
    int stepBack = 0;
    // Today is one of the days, so each step is one less than the title says: 6 back from
    // 2024-05-10 gives 2024-05-04, seven days in all.
    switch (range) {
    case UsageRange::all:
        return std::nullopt;
    case UsageRange::week:
        stepBack = 6;
        break;
    case UsageRange::month:
        stepBack = 29;
        break;
    case UsageRange::quarter:
        stepBack = 89;
        break;
    }

    auto zone = TimeZone::named(timezone);
    if (!zone)
        zone = systemTimeZone();
    const auto today = localDate(now, *zone);
    // Whole calendar days back from today: the bound is a date, so a day whose midnight the zone
    // skips (America/Sao_Paulo on 2018-11-04) still counts, from its first instant.
    const auto first = date::year_month_day(date::sys_days(today) - date::days(stepBack));
    return UsageDayBounds {dayText(first), dayText(today)};
}

bool includes(UsageRange range, std::string_view day, Instant now, std::string_view timezone)
{
    const auto bounds = dayBounds(range, now, timezone);
    return !bounds || bounds->contains(day);
}

} // namespace ContextCore

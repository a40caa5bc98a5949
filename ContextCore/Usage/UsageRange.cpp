#include "ContextCore/Usage/UsageRange.h"

#include "ContextCore/Support/TimeZones.h"

#include <fmt/format.h>

#include <string>

namespace ContextCore {

namespace {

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

bool includes(UsageRange range, std::string_view day, Instant now, std::string_view timezone)
{
    int stepBack = 0;
    switch (range) {
    case UsageRange::all:
        return true;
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

    const auto zone = TimeZone::named(timezone).value_or(systemTimeZone());
    const auto today = localDate(now, zone);
    // Stepping back whole calendar days from the start of today: the lower bound is a date, so a
    // day whose midnight the zone skips still counts from its first instant.
    const auto lower = date::year_month_day(date::sys_days(today) - date::days(stepBack));
    const std::string lowerText = dayText(lower);
    const std::string upperText = dayText(today);
    return day >= lowerText && day <= upperText;
}

} // namespace ContextCore

#include "ContextCore/Support/TimeZones.h"

#include <date/tz.h>

#include <cstdlib>
#include <exception>
#include <system_error>

namespace ContextCore {

namespace {

using std::chrono::days;
using std::chrono::floor;

// "Europe/Paris" from ".../zoneinfo/Europe/Paris" (also ".../zoneinfo/posix/Europe/Paris").
std::optional<std::string> zoneNameFromPath(const std::filesystem::path& path)
{
    const std::string normal = path.lexically_normal().generic_string();
    constexpr std::string_view folder = "/zoneinfo/";
    const auto at = normal.rfind(folder);
    if (at == std::string::npos)
        return std::nullopt;
    std::string_view name = std::string_view(normal).substr(at + folder.size());
    if (name.starts_with("posix/"))
        name.remove_prefix(6);
    if (name.empty())
        return std::nullopt;
    return std::string(name);
}

std::optional<TimeZone> zoneAtPath(const std::filesystem::path& path)
{
    const auto name = zoneNameFromPath(path);
    if (!name)
        return std::nullopt;
    return TimeZone::named(*name);
}

} // namespace

TimeZone::TimeZone(std::string name, const date::time_zone* zone)
    : name_(std::move(name))
    , zone_(zone)
{
}

TimeZone TimeZone::utc()
{
    return TimeZone("UTC", nullptr);
}

std::optional<TimeZone> TimeZone::named(std::string_view name)
{
    // The date library throws for an unknown name and when the database cannot be loaded at all.
    try {
        return TimeZone(std::string(name), date::locate_zone(name));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

date::year_month_day localDate(Instant instant, const TimeZone& zone)
{
    if (zone.zone_) {
        // A zone's rules are read from its file on first use, which can fail.
        try {
            return date::year_month_day {floor<days>(zone.zone_->to_local(instant))};
        } catch (const std::exception&) {
        }
    }
    return date::year_month_day {floor<days>(instant)};
}

Instant startOfDay(date::year_month_day day, const TimeZone& zone)
{
    const date::local_days midnight {day};
    const Instant utcMidnight {date::sys_days {midnight.time_since_epoch()}};
    if (!zone.zone_)
        return utcMidnight;
    try {
        // Asking for the local-time information instead of converting avoids the date library's
        // nonexistent_local_time and ambiguous_local_time exceptions.
        const date::local_info info = zone.zone_->get_info(midnight);
        switch (info.result) {
        case date::local_info::unique:
        case date::local_info::ambiguous:
            // `first` is the earlier of two periods that both hold midnight.
            return Instant {utcMidnight - info.first.offset};
        case date::local_info::nonexistent:
            // Midnight falls in the gap: the day begins when the clocks jump.
            return Instant {info.first.end};
        }
    } catch (const std::exception&) {
    }
    return utcMidnight;
}

SystemZoneSources currentSystemZoneSources()
{
    SystemZoneSources sources;
    if (const char* tz = std::getenv("TZ"))
        sources.tz = tz;
    std::error_code error;
    const auto target = std::filesystem::read_symlink("/etc/localtime", error);
    if (!error)
        sources.localtimeLinkTarget = target;
    return sources;
}

TimeZone systemTimeZone(const SystemZoneSources& sources)
{
    if (sources.tz) {
        std::string_view value = *sources.tz;
        if (value.starts_with(':'))
            value.remove_prefix(1);
        // The C library reads an empty TZ as UTC.
        if (value.empty())
            return TimeZone::utc();
        const auto zone = value.front() == '/' ? zoneAtPath(std::filesystem::path(value)) : TimeZone::named(value);
        return zone.value_or(TimeZone::utc());
    }
    if (sources.localtimeLinkTarget) {
        // A relative link is relative to /etc, where the link lives.
        const std::filesystem::path target = std::filesystem::path("/etc") / *sources.localtimeLinkTarget;
        if (const auto zone = zoneAtPath(target))
            return *zone;
    }
    return TimeZone::utc();
}

TimeZone systemTimeZone()
{
    return systemTimeZone(currentSystemZoneSources());
}

} // namespace ContextCore

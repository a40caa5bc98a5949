#pragma once

#include "ContextCore/Support/ISO8601.h"

#include <date/date.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace ContextCore {

// A zone of the system's time zone database, or UTC. Nothing here throws: a zone that cannot be
// found or whose data cannot be read behaves as UTC.
class TimeZone {
public:
    static TimeZone utc();
    // The zone with this database name ("Europe/Paris"), or nothing when there is none.
    static std::optional<TimeZone> named(std::string_view name);

    // The name as given ("UTC" for the fallback).
    const std::string& name() const { return name_; }

    friend bool operator==(const TimeZone&, const TimeZone&) = default;

private:
    TimeZone(std::string name, const date::time_zone* zone);

    friend date::year_month_day localDate(Instant instant, const TimeZone& zone);
    friend Instant startOfDay(date::year_month_day day, const TimeZone& zone);

    std::string name_;
    const date::time_zone* zone_ = nullptr; // nullptr: UTC
};

// The calendar day the instant falls on in the zone.
date::year_month_day localDate(Instant instant, const TimeZone& zone);

// The first instant of the local day. Where the zone skips midnight (America/Sao_Paulo on
// 2018-11-04 went from 23:59:59 to 01:00), the day starts when the clocks jump; where midnight
// happens twice, at the first. A date that does not exist counts on from the month's start
// (February 30 is March 1 or 2).
Instant startOfDay(date::year_month_day day, const TimeZone& zone);

// What decides the system zone, gathered from the process so tests can give their own.
struct SystemZoneSources {
    std::optional<std::string> tz; // the TZ variable, when set
    std::optional<std::filesystem::path> localtimeLinkTarget; // where /etc/localtime links, as written

    friend bool operator==(const SystemZoneSources&, const SystemZoneSources&) = default;
};

SystemZoneSources currentSystemZoneSources();

// The zone the C library would use: TZ when set (a leading ":" is dropped; a zone name, or an
// absolute path into a zoneinfo folder; set but empty means UTC), else the zone /etc/localtime
// links to, else UTC. A name the database does not know, a POSIX rule string and a file outside a
// zoneinfo folder all give UTC.
TimeZone systemTimeZone(const SystemZoneSources& sources);
TimeZone systemTimeZone();

} // namespace ContextCore

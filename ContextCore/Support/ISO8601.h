#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ContextCore {

// A point in time, UTC, to the microsecond. Instants order correctly whatever zone offset the text
// they came from was written in.
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

struct ISO8601Error {
    enum class Kind {
        malformed, // not of the form 2024-05-01T10:00:00.5+02:00; offset is the first wrong byte
        invalidDate, // a month, or a day of that month, that does not exist
        invalidTime, // an hour past 23, a minute or second past 59
        invalidZone, // a zone offset past 23:59
        missingZone, // no "Z" or offset, and one is required
    };

    Kind kind = Kind::malformed;
    std::size_t offset = 0;

    friend bool operator==(const ISO8601Error&, const ISO8601Error&) = default;
};

std::string errorDescription(const ISO8601Error& error);

// Whether text without a zone is refused or read as UTC. Stored files and outside logs are written
// with a zone, so the strict reading is the default; the lenient one is for sources known to write
// UTC without saying so.
enum class ZoneRequirement { required, assumeUTC };

// Reads an RFC 3339 / ISO 8601 extended date-time: YYYY-MM-DD, then "T", "t" or a space, then
// hh:mm or hh:mm:ss with an optional fraction of any length (after "." or ","; digits past the
// microsecond are dropped, not rounded), then "Z", "z", ±hh:mm, ±hhmm or ±hh. Nothing may follow.
// Leap seconds (":60") and the hour 24 are refused, as are dates without a time.
std::expected<Instant, ISO8601Error> parseISO8601(
    std::string_view text, ZoneRequirement zone = ZoneRequirement::required);

enum class FractionalSeconds { none, milliseconds, microseconds };

// The instant in UTC with a "Z": "2024-05-01T10:00:00Z", or with ".123" / ".123456" before the "Z".
// Smaller parts are dropped towards the past, so formatting never moves an instant forward.
std::string formatISO8601(Instant instant, FractionalSeconds fraction = FractionalSeconds::none);

// Stored files count seconds, as a floating-point number, from 2001-01-01T00:00:00Z.
inline constexpr Instant referenceDate {std::chrono::seconds {978'307'200}};
// The same moment in seconds since 1970, for dates held as floating-point seconds.
inline constexpr double referenceDateUnixSeconds = 978'307'200.0;

// The instant so many seconds after the reference date, rounded to the microsecond; nothing for
// NaN, infinities and values beyond what an Instant holds.
std::optional<Instant> instantFromReferenceDateSeconds(double seconds);

double referenceDateSeconds(Instant instant);

} // namespace ContextCore

/*
 * Converts between ISO 8601 text, microsecond instants and floating-point seconds from the
 * reference date. Parsing moves one Reader cursor strictly forward through date, time and zone,
 * and the first step that fails returns a fault with a byte offset. Each part is range-checked
 * only once it has been read, and the zone offset is subtracted last to reach UTC. Formatting goes
 * the other way and writes UTC with a "Z". The functions share no mutable state, so calls are
 * independent of each other.
 */
#include "ContextCore/Support/ISO8601.h"

#include <date/date.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdint>

namespace ContextCore {

namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// A plain range test, so neither the locale nor a negative char value plays a part.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A cursor over the text that reads fixed-width numbers and single characters.
class Reader {
public:
    explicit Reader(std::string_view text)
        : text_(text)
    {
    }

    std::size_t position() const { return position_; }
    bool atEnd() const { return position_ == text_.size(); }
    // The '\0' at the end lets skip and the comparisons go without a bounds check. It also means
    // skip must not be asked for '\0', which would match at the end and move past it.
    char peek() const { return atEnd() ? '\0' : text_[position_]; }

    bool skip(char expected)
    {
        if (peek() != expected)
            return false;
        ++position_;
        return true;
    }

    // Exactly `width` digits.
    std::optional<int> number(std::size_t width)
    {
        int value = 0;
        // Looks ahead without moving: position_ advances only when every digit fits, so a failed
        // read leaves the cursor at the start of the number.
        for (std::size_t i = 0; i < width; ++i) {
            if (position_ + i >= text_.size() || !isDigit(text_[position_ + i]))
                return std::nullopt;
            value = value * 10 + (text_[position_ + i] - '0');
        }
        position_ += width;
        return value;
    }

    // One or more digits as microseconds: the first six count, the rest are read and dropped.
    std::optional<microseconds> fraction()
    {
        std::int64_t value = 0;
        std::size_t count = 0;
        while (!atEnd() && isDigit(peek())) {
            // Stopping at six digits keeps value below 1,000,000, so a fraction of any length
            // cannot overflow.
            if (count < 6)
                value = value * 10 + (peek() - '0');
            ++count;
            ++position_;
        }
        if (count == 0)
            return std::nullopt;
        // Scales a short fraction up to microseconds: ".5" reads as 5 with count 1, and five
        // multiplications make it 500000.
        for (std::size_t i = count; i < 6; ++i)
            value *= 10;
        return microseconds {value};
    }

private:
    // Not owned; the text must outlive the reader.
    std::string_view text_;
    std::size_t position_ = 0;
};

std::unexpected<ISO8601Error> fault(ISO8601Error::Kind kind, std::size_t offset)
{
    return std::unexpected(ISO8601Error {kind, offset});
}

} // namespace

std::string errorDescription(const ISO8601Error& error)
{
    switch (error.kind) {
    case ISO8601Error::Kind::malformed:
        // The offset counts from zero and the message from one: offset 0 reads as character 1.
        return fmt::format("The date is not in ISO 8601 form (at character {}).", error.offset + 1);
    case ISO8601Error::Kind::invalidDate:
        return "The date names a month or a day that does not exist.";
    case ISO8601Error::Kind::invalidTime:
        return "The time of day is out of range.";
    case ISO8601Error::Kind::invalidZone:
        return "The time zone offset is out of range.";
    case ISO8601Error::Kind::missingZone:
        return "The date has no time zone.";
    }
    // Reached only by a kind outside the enumerators. With no default label above, a compiler that
    // checks enum switches can point out a new kind left without a message.
    return "The date could not be read.";
}

std::expected<Instant, ISO8601Error> parseISO8601(std::string_view text, ZoneRequirement zone)
{
    using Kind = ISO8601Error::Kind;
    Reader reader(text);

    const auto year = reader.number(4);
    if (!year)
        return fault(Kind::malformed, reader.position());
    if (!reader.skip('-'))
        return fault(Kind::malformed, reader.position());
    // An impossible date is reported at its month, even when the day is the part that does not
    // fit.
    const std::size_t monthAt = reader.position();
    const auto month = reader.number(2);
    if (!month)
        return fault(Kind::malformed, reader.position());
    if (!reader.skip('-'))
        return fault(Kind::malformed, reader.position());
    const auto day = reader.number(2);
    if (!day)
        return fault(Kind::malformed, reader.position());
    const date::year_month_day calendarDate {
        date::year {*year}, date::month {static_cast<unsigned>(*month)}, date::day {static_cast<unsigned>(*day)}};
    // ok() checks the day against its month and year, so 2024-02-29 passes and 2023-02-29 does
    // not.
    if (!calendarDate.ok())
        return fault(Kind::invalidDate, monthAt);

    // A skip that does not match leaves the cursor in place, which is what allows the alternatives
    // to be tried in turn.
    if (!reader.skip('T') && !reader.skip('t') && !reader.skip(' '))
        return fault(Kind::malformed, reader.position());

    const std::size_t timeAt = reader.position();
    const auto hour = reader.number(2);
    if (!hour || !reader.skip(':'))
        return fault(Kind::malformed, reader.position());
    const auto minute = reader.number(2);
    if (!minute)
        return fault(Kind::malformed, reader.position());
    int second = 0;
    microseconds fraction {0};
    // A fraction can follow only seconds: "10:00" reads with second 0, while the "." of "10:00.5"
    // is left for the zone step, which refuses it as malformed.
    if (reader.skip(':')) {
        const auto secondValue = reader.number(2);
        if (!secondValue)
            return fault(Kind::malformed, reader.position());
        second = *secondValue;
        if (reader.skip('.') || reader.skip(',')) {
            const auto fractionValue = reader.fraction();
            if (!fractionValue)
                return fault(Kind::malformed, reader.position());
            fraction = *fractionValue;
        }
    }
    // Tested after the whole time is read, so a fault of form later in the time is reported before
    // a value out of range.
    if (*hour > 23 || *minute > 59 || second > 59)
        return fault(Kind::invalidTime, timeAt);

    seconds offset {0};
    const std::size_t zoneAt = reader.position();
    if (reader.skip('Z') || reader.skip('z')) {
        // UTC.
    } else if (reader.peek() == '+' || reader.peek() == '-') {
        const int sign = reader.peek() == '-' ? -1 : 1;
        reader.skip(reader.peek());
        const auto offsetHours = reader.number(2);
        if (!offsetHours)
            return fault(Kind::malformed, reader.position());
        int offsetMinutes = 0;
        // Once anything follows the hours it must be two minute digits, so "+05" is accepted but
        // "+05:" and "+05Z" are malformed.
        if (!reader.atEnd()) {
            reader.skip(':'); // ±hh:mm and ±hhmm alike
            const auto minutesValue = reader.number(2);
            if (!minutesValue)
                return fault(Kind::malformed, reader.position());
            offsetMinutes = *minutesValue;
        }
        if (*offsetHours > 23 || offsetMinutes > 59)
            return fault(Kind::invalidZone, zoneAt);
        // The sign applies to hours and minutes together: "-05:30" gives -(5 h + 30 min), or
        // -19800 seconds.
        offset = sign * (hours {*offsetHours} + minutes {offsetMinutes});
    } else if (reader.atEnd()) {
        // With assumeUTC the offset simply stays zero.
        if (zone == ZoneRequirement::required)
            return fault(Kind::missingZone, zoneAt);
    } else {
        return fault(Kind::malformed, reader.position());
    }
    if (!reader.atEnd())
        return fault(Kind::malformed, reader.position());

    // The text gives local time at that offset; UTC is local time minus the offset.
    const auto local = date::sys_days {calendarDate} + hours {*hour} + minutes {*minute} + seconds {second} + fraction;
    // 2024-01-01T00:30+02:00 becomes 2023-12-31T22:30Z; subtracting on the time line carries the
    // change of day, month and year by itself.
    return Instant {local - offset};
}

std::string formatISO8601(Instant instant, FractionalSeconds fraction)
{
    // floor, not a cast that rounds towards zero, keeps the time of day non-negative before 1970:
    // one microsecond before the epoch falls on 1969-12-31 at 23:59:59.999999.
    const auto day = floor<days>(instant);
    const date::year_month_day calendarDate {day};
    const date::hh_mm_ss<microseconds> time {instant - day};
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(calendarDate.year()),
        static_cast<unsigned>(calendarDate.month()), static_cast<unsigned>(calendarDate.day()), time.hours().count(),
        time.minutes().count(), time.seconds().count());
    switch (fraction) {
    case FractionalSeconds::none:
        break;
    case FractionalSeconds::milliseconds:
        // Integer division drops the rest, so 999999 microseconds print as .999 and never carry
        // into the seconds.
        text += fmt::format(".{:03}", time.subseconds().count() / 1000);
        break;
    case FractionalSeconds::microseconds:
        text += fmt::format(".{:06}", time.subseconds().count());
        break;
    }
    text += 'Z';
    return text;
}

std::optional<Instant> instantFromReferenceDateSeconds(double seconds)
{
    // About 285,000 years either side: well inside what 64-bit microseconds since 1970 hold.
    constexpr double limit = 9.0e12;
    // NaN compares false with the limit, so it needs the isfinite test to be refused.
    if (!std::isfinite(seconds) || std::fabs(seconds) > limit)
        return std::nullopt;
    // At the limit the product is 9.0e18, and adding the reference date's roughly 9.8e14
    // microseconds still stays below the 64-bit maximum of about 9.22e18.
    return referenceDate + microseconds {std::llround(seconds * 1e6)};
}

double referenceDateSeconds(Instant instant)
{
    // Negative before the reference date. For present-day dates a double steps by about 0.12
    // microseconds, fine enough to give the same instant back through
    // instantFromReferenceDateSeconds.
    return std::chrono::duration<double>(instant - referenceDate).count();
}

} // namespace ContextCore

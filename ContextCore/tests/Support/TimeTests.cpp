/*
 * Pins down date text and time zones through tables of inputs and expected results. Text is parsed
 * into an Instant, which counts microseconds from 1970 UTC, and formatted back; a zone turns an
 * instant into a local date, and a date into the instant at which its day starts. The small
 * helpers build expected instants and unwrap results, recording a failure without ending the test.
 * Only the last test changes the process environment.
 */
#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Support/TimeZones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace ContextCore;
using namespace std::chrono_literals;
using Kind = ISO8601Error::Kind;

namespace {

// The time is an offset from midnight UTC and may be negative: at(may1, -30min) is 23:30 on 30
// April.
Instant at(date::year_month_day day, std::chrono::microseconds time = {})
{
    return Instant {date::sys_days {day}} + time;
}

// A failed parse is recorded but yields the epoch, so the caller carries on with a usable value.
Instant instant(std::string_view text)
{
    const auto parsed = parseISO8601(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(Instant {});
}

TimeZone zone(std::string_view name)
{
    const auto found = TimeZone::named(name);
    EXPECT_TRUE(found.has_value()) << name;
    return found.value_or(TimeZone::utc());
}

constexpr date::year_month_day may1 {date::year {2024}, date::May, date::day {1}};

} // namespace

TEST(ISO8601, ParsesDateTimesWithFractionsAndOffsets)
{
    struct Case {
        std::string_view text;
        Instant expected;
    };
    // The offset is subtracted from the written time: 05:30 at -0430 becomes 10:00Z, and 00:30 at
    // +01:00 falls on the previous day. Digits past the sixth are cut, not rounded, so .9999999
    // stays within its second as 999999 µs.
    const Case cases[] = {
        {"2024-05-01T10:00:00Z", at(may1, 10h)},
        {"2024-05-01T10:00:00z", at(may1, 10h)},
        {"2024-05-01t10:00:00+00:00", at(may1, 10h)},
        {"2024-05-01T10:00:00-00:00", at(may1, 10h)},
        {"2024-05-01 12:00:00+02:00", at(may1, 10h)},
        {"2024-05-01T05:30:00-0430", at(may1, 10h)},
        {"2024-05-01T12:00:00+02", at(may1, 10h)},
        {"2024-05-01T10:00Z", at(may1, 10h)},
        {"2024-05-01T10:00:00.5Z", at(may1, 10h + 500ms)},
        {"2024-05-01T10:00:00,25Z", at(may1, 10h + 250ms)},
        {"2024-05-01T10:00:00.000001Z", at(may1, 10h + 1us)},
        {"2024-05-01T10:00:00.123456789Z", at(may1, 10h + 123456us)}, // extra digits dropped
        {"2024-05-01T10:00:00.9999999+01:00", at(may1, 9h + 999999us)},
        {"2024-05-01T00:30:00+01:00", at(may1, -30min)},
        {"2024-02-29T00:00:00Z", at(date::year {2024} / date::February / 29)},
        {"1969-12-31T23:59:59.999999Z", Instant {-1us}},
        {"2001-01-01T00:00:00Z", referenceDate},
    };
    for (const Case& c : cases) {
        const auto parsed = parseISO8601(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << errorDescription(parsed.error());
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(ISO8601, RefusesMalformedTextAndImpossibleValues)
{
    struct Case {
        std::string_view text;
        ISO8601Error expected;
    };
    // The number is a zero-based offset into the text. Impossible dates point at the month (5),
    // impossible times at the hour (11) and bad zones at the sign (19), whichever part is wrong; a
    // missing zone points at the end of the text. Malformed text points at the start of the part
    // that could not be read, so "+02:0" gives 23, where the minutes begin. A leap second and
    // 24:00 are refused as times.
    const Case cases[] = {
        {"2024-13-01T00:00:00Z", {Kind::invalidDate, 5}},
        {"2024-00-10T00:00:00Z", {Kind::invalidDate, 5}},
        {"2023-02-29T00:00:00Z", {Kind::invalidDate, 5}},
        {"2024-04-31T00:00:00Z", {Kind::invalidDate, 5}},
        {"2024-05-01T24:00:00Z", {Kind::invalidTime, 11}},
        {"2024-05-01T10:60:00Z", {Kind::invalidTime, 11}},
        {"2024-05-01T23:59:60Z", {Kind::invalidTime, 11}},
        {"2024-05-01T10:00:00+24:00", {Kind::invalidZone, 19}},
        {"2024-05-01T10:00:00+02:60", {Kind::invalidZone, 19}},
        {"2024-05-01T10:00:00", {Kind::missingZone, 19}},
        {"2024-05-01T10:00", {Kind::missingZone, 16}},
        {"2024-05-01", {Kind::malformed, 10}},
        {"2024-5-01T10:00:00Z", {Kind::malformed, 5}},
        {"24-05-01T10:00:00Z", {Kind::malformed, 0}},
        {"2024-05-01X10:00:00Z", {Kind::malformed, 10}},
        {"2024-05-01T10:00:00.Z", {Kind::malformed, 20}},
        {"2024-05-01T10:00:00Z ", {Kind::malformed, 20}},
        {"2024-05-01T10:00:00+2:00", {Kind::malformed, 20}},
        {"2024-05-01T10:00:00+02:0", {Kind::malformed, 23}},
        {"2024-05-01T10:00:00GMT", {Kind::malformed, 19}},
        {"2024-05-01T1:00:00Z", {Kind::malformed, 11}},
        {" 2024-05-01T10:00:00Z", {Kind::malformed, 0}},
        {"２０２４-05-01T10:00:00Z", {Kind::malformed, 0}},
        {"", {Kind::malformed, 0}},
    };
    for (const Case& c : cases) {
        const auto parsed = parseISO8601(c.text);
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed.error(), c.expected) << c.text << ": " << errorDescription(parsed.error());
    }
    // The message counts characters from one, so offset 10 reads as character 11.
    EXPECT_EQ(
        errorDescription(parseISO8601("2024-05-01").error()), "The date is not in ISO 8601 form (at character 11).");
    EXPECT_EQ(errorDescription(parseISO8601("2024-13-01T00:00:00Z").error()),
        "The date names a month or a day that does not exist.");
}

TEST(ISO8601, ZonelessTextIsUtcOnlyWhenAskedFor)
{
    // assumeUTC only fills in an absent zone; the text is otherwise read as usual, fractions
    // included.
    EXPECT_EQ(parseISO8601("2024-05-01T10:00:00", ZoneRequirement::assumeUTC), at(may1, 10h));
    EXPECT_EQ(parseISO8601("2024-05-01T10:00:00.25", ZoneRequirement::assumeUTC), at(may1, 10h + 250ms));
    EXPECT_EQ(parseISO8601("2024-05-01T10:00:00", ZoneRequirement::required).error().kind, Kind::missingZone);
    // An explicit zone is still honoured and still checked.
    EXPECT_EQ(parseISO8601("2024-05-01T12:00:00+02:00", ZoneRequirement::assumeUTC), at(may1, 10h));
    EXPECT_EQ(parseISO8601("2024-05-01T10:00:00+25:00", ZoneRequirement::assumeUTC).error().kind, Kind::invalidZone);
}

TEST(ISO8601, InstantsOrderByTheMomentNotTheText)
{
    std::vector<std::string> texts = {
        "2024-05-01T10:00:00Z",
        "2024-05-01T11:00:00+02:00", // 09:00Z
        "2024-05-01T09:30:00.000001Z",
        "2024-05-01T06:00:00-03:59", // 09:59Z
        "2024-05-01T09:30:00Z",
    };
    // Text order would differ: 11:00+02:00 is earlier than 10:00Z, and "." sorts before "Z", which
    // would put 09:30:00.000001Z ahead of 09:30:00Z.
    std::ranges::sort(texts, {}, [](const std::string& text) { return instant(text); });
    const std::vector<std::string> expected = {
        "2024-05-01T11:00:00+02:00",
        "2024-05-01T09:30:00Z",
        "2024-05-01T09:30:00.000001Z",
        "2024-05-01T06:00:00-03:59",
        "2024-05-01T10:00:00Z",
    };
    EXPECT_EQ(texts, expected);
    EXPECT_LT(instant("2024-05-01T11:00:00+02:00"), instant("2024-05-01T10:00:00Z"));
}

TEST(ISO8601, FormatsUtcWithAndWithoutFractions)
{
    struct Case {
        Instant instant;
        FractionalSeconds fraction;
        std::string_view expected;
    };
    // Fractions are cut, not rounded, so 23:59:59.999999 in milliseconds does not spill into the
    // next day. Before 1970 the cut still goes to the earlier second: -1 µs without a fraction is
    // 23:59:59 on 31 December 1969, not midnight.
    const Case cases[] = {
        {at(may1, 10h), FractionalSeconds::none, "2024-05-01T10:00:00Z"},
        {at(may1, 10h), FractionalSeconds::milliseconds, "2024-05-01T10:00:00.000Z"},
        {at(may1, 10h + 123456us), FractionalSeconds::none, "2024-05-01T10:00:00Z"},
        {at(may1, 10h + 123456us), FractionalSeconds::milliseconds, "2024-05-01T10:00:00.123Z"},
        {at(may1, 10h + 123456us), FractionalSeconds::microseconds, "2024-05-01T10:00:00.123456Z"},
        {at(may1, 23h + 59min + 59s + 999999us), FractionalSeconds::milliseconds, "2024-05-01T23:59:59.999Z"},
        {Instant {-1us}, FractionalSeconds::none, "1969-12-31T23:59:59Z"},
        {Instant {-1us}, FractionalSeconds::microseconds, "1969-12-31T23:59:59.999999Z"},
        {Instant {}, FractionalSeconds::none, "1970-01-01T00:00:00Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatISO8601(c.instant, c.fraction), c.expected);

    for (const Instant value : {at(may1, 10h + 1us), Instant {-1us}, referenceDate + 7'654'321us})
        EXPECT_EQ(parseISO8601(formatISO8601(value, FractionalSeconds::microseconds)), value);
}

TEST(ISO8601, ReferenceDateSecondsConvertBothWays)
{
    EXPECT_EQ(formatISO8601(referenceDate), "2001-01-01T00:00:00Z");
    EXPECT_EQ(instantFromReferenceDateSeconds(0), referenceDate);
    EXPECT_EQ(instantFromReferenceDateSeconds(1.5), referenceDate + 1500ms);
    // The reference date lies 11323 days after 1970, and 11323 * 86400 = 978307200, so its
    // negative is the epoch.
    EXPECT_EQ(instantFromReferenceDateSeconds(-978'307'200.0), Instant {});
    // This is 8521 days and 10 hours after the reference date: 8521 * 86400 + 36000 = 736250400.
    // Doubles of this size are about 0.12 µs apart, fine enough to tell one microsecond from the
    // next.
    EXPECT_EQ(instantFromReferenceDateSeconds(736'250'400.123456), instant("2024-05-01T10:00:00.123456Z"));
    EXPECT_EQ(referenceDateSeconds(referenceDate + 90s), 90.0);
    EXPECT_EQ(referenceDateSeconds(instant("2024-05-01T10:00:00Z")), 736'250'400.0);
    EXPECT_NEAR(referenceDateSeconds(*instantFromReferenceDateSeconds(736'250'400.123456)), 736'250'400.123456, 1e-6);

    // Besides non-finite values, finite ones out of range are refused: -1e13 s would be -1e19 µs,
    // beyond the roughly -9.2e18 a signed 64-bit count can hold.
    for (const double bad :
        {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e300, -1e13})
        EXPECT_EQ(instantFromReferenceDateSeconds(bad), std::nullopt) << bad;
}

TEST(TimeZones, StartOfDayHandlesMissingAndRepeatedMidnights)
{
    struct Case {
        std::string_view zone;
        date::year_month_day day;
        std::string_view expected;
    };
    using date::year;
    // Each expected value is the UTC moment of the first local instant of the day. Days need not
    // last 24 hours: 4 November in São Paulo runs 23 hours, from 03:00Z to 02:00Z, and 5 November
    // in Havana 25, from 04:00Z to 05:00Z. 30 February 2023 is 1 February plus 29 days, hence 2
    // March.
    const Case cases[] = {
        {"UTC", may1, "2024-05-01T00:00:00Z"},
        {"Europe/Paris", may1, "2024-04-30T22:00:00Z"},
        {"Asia/Kolkata", may1, "2024-04-30T18:30:00Z"},
        // São Paulo skipped from 23:59:59 to 01:00 on 2018-11-04: the day starts at 01:00 local.
        {"America/Sao_Paulo", year {2018} / date::November / 3, "2018-11-03T03:00:00Z"},
        {"America/Sao_Paulo", year {2018} / date::November / 4, "2018-11-04T03:00:00Z"},
        {"America/Sao_Paulo", year {2018} / date::November / 5, "2018-11-05T02:00:00Z"},
        // Havana: into summer time at midnight (gap), back from 01:00 to midnight (midnight twice,
        // the first counts).
        {"America/Havana", year {2023} / date::March / 12, "2023-03-12T05:00:00Z"},
        {"America/Havana", year {2023} / date::November / 5, "2023-11-05T04:00:00Z"},
        {"America/Havana", year {2023} / date::November / 6, "2023-11-06T05:00:00Z"},
        // Samoa skipped 2011-12-30 entirely: that day is empty and starts with the next.
        {"Pacific/Apia", year {2011} / date::December / 30, "2011-12-30T10:00:00Z"},
        {"Pacific/Apia", year {2011} / date::December / 31, "2011-12-30T10:00:00Z"},
        // A date that does not exist counts on from the month's start.
        {"UTC", year {2023} / date::February / 30, "2023-03-02T00:00:00Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatISO8601(startOfDay(c.day, zone(c.zone))), c.expected) << c.zone << " " << c.day;
}

TEST(TimeZones, LocalDateFollowsTheZone)
{
    struct Case {
        std::string_view zone;
        std::string_view instant;
        date::year_month_day expected;
    };
    using date::year;
    // Paris is two hours ahead in May, so 22:00Z is already the next day there while 21:59:59Z is
    // not.
    const Case cases[] = {
        {"UTC", "2024-04-30T23:59:59.999999Z", year {2024} / date::April / 30},
        {"Europe/Paris", "2024-04-30T22:00:00Z", may1},
        {"Europe/Paris", "2024-04-30T21:59:59Z", year {2024} / date::April / 30},
        {"America/Sao_Paulo", "2018-11-04T02:59:59Z", year {2018} / date::November / 3},
        {"America/Sao_Paulo", "2018-11-04T03:00:00Z", year {2018} / date::November / 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localDate(instant(c.instant), zone(c.zone)), c.expected) << c.zone << " " << c.instant;

    // Every instant of a day lies at or after that day's start.
    const TimeZone saoPaulo = zone("America/Sao_Paulo");
    // One date starts in a gap, the other follows an hour that ran twice: on 17 February 2019
    // clocks went back from midnight to 23:00, so that day must start after the second 23:00 hour.
    for (const auto day : {year {2018} / date::November / 4, year {2019} / date::February / 17}) {
        const Instant start = startOfDay(day, saoPaulo);
        EXPECT_EQ(localDate(start, saoPaulo), day);
        // A microsecond earlier must fall on another date, which proves that the start is the
        // day's first instant.
        EXPECT_NE(localDate(start - 1us, saoPaulo), day);
    }
}

TEST(TimeZones, UnknownNamesAreNotZones)
{
    // Paths that climb out of the zone database and POSIX rule strings are refused like unknown
    // names.
    for (const std::string_view name : {"Mars/Olympus", "", "../../etc/passwd", "EST5EDT,M3.2.0,M11.1.0"})
        EXPECT_EQ(TimeZone::named(name), std::nullopt) << name;
    EXPECT_EQ(TimeZone::utc().name(), "UTC");
    EXPECT_EQ(zone("Europe/Paris").name(), "Europe/Paris");
}

TEST(TimeZones, SystemZonePrefersTzThenTheLocaltimeLinkThenUtc)
{
    struct Case {
        SystemZoneSources sources;
        std::string_view expected;
    };
    const std::filesystem::path tokyo = "/usr/share/zoneinfo/Asia/Tokyo";
    // A leading colon is dropped, and an absolute path into the zoneinfo tree is cut to the zone
    // name after its dot segments are resolved. The link's target may be relative and may pass
    // through posix/.
    const Case cases[] = {
        {{"Europe/Paris", tokyo}, "Europe/Paris"},
        {{":Europe/Paris", tokyo}, "Europe/Paris"},
        {{"/usr/share/zoneinfo/America/Sao_Paulo", tokyo}, "America/Sao_Paulo"},
        {{":/usr/share/zoneinfo/America/Sao_Paulo", std::nullopt}, "America/Sao_Paulo"},
        {{"/usr/share/zoneinfo/../zoneinfo/Europe/Paris", std::nullopt}, "Europe/Paris"},
        // Set but unusable: UTC, not the link (the C library does the same).
        {{"", tokyo}, "UTC"},
        {{":", tokyo}, "UTC"},
        {{"Mars/Olympus", tokyo}, "UTC"},
        {{"EST5EDT,M3.2.0,M11.1.0", tokyo}, "UTC"},
        {{"/home/someone/zone", tokyo}, "UTC"},
        // TZ unset: the link decides.
        {{std::nullopt, tokyo}, "Asia/Tokyo"},
        {{std::nullopt, "../usr/share/zoneinfo/Europe/Paris"}, "Europe/Paris"},
        {{std::nullopt, "/usr/share/zoneinfo/posix/Europe/Paris"}, "Europe/Paris"},
        {{std::nullopt, "/usr/share/zoneinfo/Nowhere/Land"}, "UTC"},
        {{std::nullopt, "/etc/some-file"}, "UTC"},
        {{std::nullopt, std::nullopt}, "UTC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(systemTimeZone(c.sources).name(), c.expected)
            << c.sources.tz.value_or("(unset)") << " / " << c.sources.localtimeLinkTarget.value_or("(none)");
    }

    // The zone found is a real one, not just a name.
    const TimeZone paris = systemTimeZone({"Europe/Paris", std::nullopt});
    // Midnight in Paris in May is 22:00Z, so the zone's rules must have been loaded.
    EXPECT_EQ(formatISO8601(startOfDay(may1, paris)), "2024-04-30T22:00:00Z");
    EXPECT_EQ(formatISO8601(startOfDay(may1, systemTimeZone({"Mars/Olympus", std::nullopt}))), "2024-05-01T00:00:00Z");
}

TEST(TimeZones, TheProcessZoneComesFromTz)
{
    const char* saved = std::getenv("TZ");
    // Copied at once, because setenv and unsetenv may invalidate the pointer getenv returned.
    const std::optional<std::string> original = saved ? std::optional<std::string>(saved) : std::nullopt;

    ASSERT_EQ(::setenv("TZ", ":Asia/Tokyo", 1), 0);
    // The source keeps TZ as written; the colon goes only when the zone is resolved.
    EXPECT_EQ(currentSystemZoneSources().tz, ":Asia/Tokyo");
    EXPECT_EQ(systemTimeZone().name(), "Asia/Tokyo");

    ASSERT_EQ(::unsetenv("TZ"), 0);
    const SystemZoneSources unset = currentSystemZoneSources();
    EXPECT_EQ(unset.tz, std::nullopt);
    // What the machine's link names is unknown here, so the two forms are compared with each other
    // rather than with a fixed zone.
    EXPECT_EQ(systemTimeZone().name(), systemTimeZone(unset).name());

    // If TZ was not set at the start, the unsetenv above has already restored that state.
    if (original)
        ::setenv("TZ", original->c_str(), 1);
}

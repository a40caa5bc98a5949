#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>

namespace Ferrowind {

// Numbers, amounts and moments as the screens write them in the user's locale. Under the C or POSIX
// locale, which stands for no language, numbers and amounts read as in US English.
namespace LocalizedFormats {

// A US-dollar amount in the locale's currency layout: "$12.50" in US English.
QString dollars(double amount, const QLocale& locale = QLocale());
// A number with the locale's grouping and at most `maximumFractionDigits` fraction digits, trailing
// zeros dropped: "1,234.5", "0", "0.01".
QString number(double value, int maximumFractionDigits, const QLocale& locale = QLocale());
// The abbreviated date ("Dec 18, 2026") and, for dateTime, the short time after it
// ("Dec 18, 2026, 3:04 PM"), in the local time zone.
QString abbreviatedDate(const QDateTime& moment, const QLocale& locale = QLocale());
QString abbreviatedDateTime(const QDateTime& moment, const QLocale& locale = QLocale());
// Seconds since 1970 as a local moment.
QDateTime fromUnixSeconds(std::int64_t seconds);

} // namespace LocalizedFormats

} // namespace Ferrowind

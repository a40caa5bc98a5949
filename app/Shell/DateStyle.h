#pragma once

#include <QLocale>
#include <QString>

#include <memory>

namespace Ferrowind {

// A date in one of the locale's abbreviated styles, in a chosen zone, as the platform's date
// formatter writes it (ICU skeletons: the locale decides order and punctuation). Made once and
// reused for many dates; main thread only.
class DateStyle {
public:
    enum class Form {
        abbreviatedDate, // "Jan 5, 2026"
        dayAndMonth, // "Jan 11"
        weekdayDayAndMonth, // "Mon, Jan 5"
        abbreviatedDateAndTime, // "Jan 5, 2026, 10:20:30 AM"
        abbreviatedDateShortTime, // "Jan 5, 2026, 10:20 AM"
        numericDateShortTime, // "1/5/2026, 10:20 AM"
    };

    // An empty zone identifier is the system zone (TZ, else /etc/localtime); an unknown one is UTC.
    DateStyle(Form form, const QLocale& locale = QLocale(), const QString& zoneID = {});
    ~DateStyle();
    DateStyle(const DateStyle&) = delete;
    DateStyle& operator=(const DateStyle&) = delete;

    // The date of the instant `seconds` after 1970-01-01 UTC; empty for a time that is not finite.
    QString format(double secondsSince1970) const;

    // The identifier of the system zone, as the empty identifier means it.
    static QString systemZoneID();

private:
    struct Formatter;
    std::unique_ptr<Formatter> formatter_;
};

} // namespace Ferrowind

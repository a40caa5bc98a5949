#include "app/Shell/LocalizedFormats.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace Ferrowind::LocalizedFormats {

namespace {

// The C and POSIX locales (LANG=C) stand for no language: they name no currency, group no digits
// and write an amount as "0.78US$". Amounts and numbers then read as in US English.
QLocale forNumbers(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

} // namespace

QString dollars(double amount, const QLocale& requested)
{
    const QLocale locale = forNumbers(requested);
    // The locale's own symbol only where its currency is the US dollar; elsewhere the unambiguous "US$".
    const bool dollarLocale = locale.currencySymbol(QLocale::CurrencyIsoCode) == QStringLiteral("USD");
    return locale.toCurrencyString(amount, dollarLocale ? locale.currencySymbol() : QStringLiteral("US$"), 2);
}

QString number(double value, int maximumFractionDigits, const QLocale& requested)
{
    const QLocale locale = forNumbers(requested);
    QString text = locale.toString(value, 'f', maximumFractionDigits);
    const QString point = locale.decimalPoint();
    if (maximumFractionDigits > 0 && text.contains(point)) {
        while (text.endsWith(locale.zeroDigit()))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    if (text == QStringLiteral("-") + locale.zeroDigit())
        return locale.zeroDigit();
    return text;
}

namespace {

// The locale's long date without the weekday and with abbreviated month names: the closest Qt gets
// to an abbreviated date style.
QString abbreviatedDateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[,،]?\\s*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

} // namespace

QString abbreviatedDate(const QDateTime& moment, const QLocale& locale)
{
    return locale.toString(moment.toLocalTime().date(), abbreviatedDateFormat(locale));
}

QString abbreviatedDateTime(const QDateTime& moment, const QLocale& locale)
{
    const QDateTime local = moment.toLocalTime();
    return locale.toString(local.date(), abbreviatedDateFormat(locale)) + QStringLiteral(", ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

QDateTime fromUnixSeconds(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::systemTimeZone());
}

} // namespace Ferrowind::LocalizedFormats

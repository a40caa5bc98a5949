/*
 * Turns instants into localised text through ICU. The constructor finds the locale's pattern for
 * the requested form, then opens a formatter with that pattern and the zone; format() only runs
 * that formatter. If either step fails the handle stays null and format() returns an empty string.
 * The pattern cache is shared by all instances without a lock, which is why use is confined to one
 * thread.
 */
#include "app/Shell/DateStyle.h"

#include "ContextCore/Support/TimeZones.h"

#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/ustring.h>

#include <cmath>
#include <vector>

namespace Ferrowind {

namespace {

std::u16string utf16(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

// A skeleton names the wanted fields, not their order. The j stands for the locale's preferred
// hour, so US English gets a 12-hour clock with AM or PM and German a 24-hour one.
const char16_t* skeleton(DateStyle::Form form)
{
    switch (form) {
    case DateStyle::Form::abbreviatedDate:
        return u"yMMMd";
    case DateStyle::Form::dayAndMonth:
        return u"MMMd";
    case DateStyle::Form::weekdayDayAndMonth:
        return u"MMMEd";
    case DateStyle::Form::abbreviatedDateAndTime:
        return u"yMMMdjmmss";
    case DateStyle::Form::abbreviatedDateShortTime:
        return u"yMMMdjmm";
    case DateStyle::Form::numericDateShortTime:
        return u"yMdjmm";
    }
    return u"yMMMd";
}

// The locale's pattern for a skeleton ("MMM d, y" for yMMMd in English). Opening a pattern generator
// loads the locale's data, which costs far more than a format: each pair is looked up once.
std::optional<std::u16string> bestPattern(const QByteArray& localeID, DateStyle::Form form)
{
    // Only successes are stored, so a failed lookup is tried again next time.
    static QHash<QPair<QByteArray, int>, std::u16string> patterns;
    const QPair<QByteArray, int> key {localeID, static_cast<int>(form)};
    if (const auto found = patterns.constFind(key); found != patterns.cend())
        return *found;
    UErrorCode status = U_ZERO_ERROR;
    UDateTimePatternGenerator* generator = udatpg_open(localeID.constData(), &status);
    if (U_FAILURE(status) || !generator)
        return std::nullopt;
    std::vector<UChar> pattern(64);
    const char16_t* wanted = skeleton(form);
    int32_t length
        = udatpg_getBestPattern(generator, wanted, -1, pattern.data(), static_cast<int32_t>(pattern.size()), &status);
    // ICU reports the length it needs, so the second call gets a buffer of that length plus a
    // terminator. The status must be reset first, because ICU functions do nothing when handed a
    // failure code.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        pattern.resize(static_cast<std::size_t>(length) + 1);
        length = udatpg_getBestPattern(
            generator, wanted, -1, pattern.data(), static_cast<int32_t>(pattern.size()), &status);
    }
    // Closed before the status is checked, so the failure return does not leak the generator.
    udatpg_close(generator);
    if (U_FAILURE(status) || length < 0)
        return std::nullopt;
    std::u16string found(pattern.data(), static_cast<std::size_t>(length));
    patterns.insert(key, found);
    return found;
}

} // namespace

// Owns the ICU handle; null means the formatter could not be opened.
struct DateStyle::Formatter {
    UDateFormat* format = nullptr;
    ~Formatter()
    {
        if (format)
            udat_close(format);
    }
};

DateStyle::DateStyle(Form form, const QLocale& locale, const QString& zoneID)
    : formatter_(std::make_unique<Formatter>())
{
    const QByteArray localeID = locale.name().toLatin1();
    const auto pattern = bestPattern(localeID, form);
    if (!pattern)
        return;
    UErrorCode status = U_ZERO_ERROR;
    const std::u16string zone = utf16(zoneID.isEmpty() ? systemZoneID() : zoneID);
    // UDAT_PATTERN makes ICU use the given pattern instead of one of its preset styles.
    formatter_->format = udat_open(UDAT_PATTERN, UDAT_PATTERN, localeID.constData(), zone.c_str(),
        static_cast<int32_t>(zone.size()), pattern->c_str(), static_cast<int32_t>(pattern->size()), &status);
    if (U_FAILURE(status) && formatter_->format) {
        udat_close(formatter_->format);
        formatter_->format = nullptr;
    }
}

// Defined here because unique_ptr needs the complete Formatter to delete it, and the header only
// declares that type.
DateStyle::~DateStyle() = default;

QString DateStyle::format(double secondsSince1970) const
{
    if (!formatter_->format || !std::isfinite(secondsSince1970))
        return {};
    UErrorCode status = U_ZERO_ERROR;
    UChar text[128];
    // ICU counts in milliseconds, so 1.5 seconds is passed as 1500.0.
    const int32_t length = udat_format(formatter_->format, secondsSince1970 * 1000.0, text, 128, nullptr, &status);
    if (U_FAILURE(status) || length <= 0)
        return {};
    // A result of exactly 128 units fills the buffer without counting as a failure, and is cut to
    // 127; a longer one fails above and gives an empty string.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), std::min(length, 127));
}

QString DateStyle::systemZoneID()
{
    return QString::fromStdString(ContextCore::systemTimeZone().name());
}

} // namespace Ferrowind

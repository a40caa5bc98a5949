/*
 * Maps the sign-up kinds to their raw strings and back, and to the consent sentence shown for
 * them.
 */
#include "QuillonUI/Footer/QNCapture.h"

using namespace Qt::StringLiterals;

namespace QuillonUI {

// The switch has no default, so a compiler can warn when a new kind is left out.
QString rawValue(QNCapture capture)
{
    switch (capture) {
    case QNCapture::newsletter:
        return u"newsletter"_s;
    case QNCapture::waitlist:
        return u"waitlist"_s;
    case QNCapture::off:
        break;
    }
    return u"off"_s;
}

std::optional<QNCapture> captureFromRawValue(const QString& raw)
{
    for (const QNCapture capture : allCaptures)
        if (rawValue(capture) == raw)
            return capture;
    // The match is exact and case-sensitive: "Waitlist" or an empty string ends here.
    return std::nullopt;
}

std::optional<QString> consentCopy(QNCapture capture)
{
    switch (capture) {
    case QNCapture::newsletter:
        return u"I agree to receive newsletter emails about this product. I can unsubscribe at any time."_s;
    case QNCapture::waitlist:
        return u"I agree to receive early-access and availability emails about this product. I can unsubscribe at any time."_s;
    case QNCapture::off:
        break;
    }
    return std::nullopt;
}

} // namespace QuillonUI

#include "QuillonUI/Footer/QNFooterCopy.h"

using namespace Qt::StringLiterals;

namespace QuillonUI::QNFooterCopy {

QString sending()
{
    return u"Sending\u2026"_s;
}
QString preview()
{
    return u"Preview only: this demo has no project key, so nothing was sent."_s;
}
QString failed()
{
    return u"That did not send. Please try again in a moment."_s;
}
QString unreachable()
{
    return u"Couldn't reach Quillon, so nothing was sent. Please try again in a moment."_s;
}
QString subscribed()
{
    return u"You're on the list."_s;
}
QString feedbackConsent()
{
    return u"I agree to send this feedback and the page details to Quillon."_s;
}

QString feedbackNote()
{
    return u"Sends what you write, the app and screen name (never your data), and anything you attach."_s;
}

QString feedbackSent(const QString& product)
{
    return u"Thanks, it reached the person who builds "_s + product + u'.';
}

QString failure(const QNFooterError& error)
{
    return error.kind == QNFooterError::Kind::unreachable ? unreachable() : failed();
}

} // namespace QuillonUI::QNFooterCopy

#pragma once

#include "QuillonUI/Footer/QNFooterError.h"

#include <QString>

namespace QuillonUI {

// The fixed texts the footer, the subscribe card and the feedback form show about a send.
namespace QNFooterCopy {

QString sending();
QString preview();
QString failed();
QString unreachable();
QString subscribed();
QString feedbackConsent();
QString feedbackNote();
QString feedbackSent(const QString& product);
// Only an unreachable platform has its own wording; every other failure reads as `failed`.
QString failure(const QNFooterError& error);

} // namespace QNFooterCopy

} // namespace QuillonUI

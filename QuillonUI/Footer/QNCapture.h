#pragma once

#include <QString>

#include <array>
#include <optional>

namespace QuillonUI {

// What the subscribe card signs a visitor up for; the raw value is sent as `kind`.
enum class QNCapture { newsletter, waitlist, off };

inline constexpr std::array<QNCapture, 3> allCaptures {QNCapture::newsletter, QNCapture::waitlist, QNCapture::off};

QString rawValue(QNCapture capture);
std::optional<QNCapture> captureFromRawValue(const QString& raw);
// The consent sentence beside the sign-up; none for `off`, which offers no sign-up.
std::optional<QString> consentCopy(QNCapture capture);

} // namespace QuillonUI

#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

namespace Ferrowind {

// The texts of an agent load card, apart from the widget so they are tested on their own.
namespace AgentLoadText {

// Four bytes per token, rounded up; a negative byte count is no tokens.
std::int64_t estimatedTokens(std::int64_t instructionBytes);
// "≈ 999 tokens" below a thousand (locale integer), else "≈ 1.0K tokens" with a full stop in every
// locale and no unit above K.
QString tokens(std::int64_t count, const QLocale& locale = QLocale());

} // namespace AgentLoadText

} // namespace Ferrowind

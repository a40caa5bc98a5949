#include "app/Sources/AgentLoadText.h"

#include <fmt/format.h>

namespace Ferrowind::AgentLoadText {

std::int64_t estimatedTokens(std::int64_t instructionBytes)
{
    if (instructionBytes <= 0)
        return 0;
    // Written without adding 3 first, so the largest byte count does not overflow.
    return instructionBytes / 4 + (instructionBytes % 4 != 0 ? 1 : 0);
}

QString tokens(std::int64_t count, const QLocale& locale)
{
    QString text = QStringLiteral("≈ ");
    if (count < 1000)
        text += locale.toString(static_cast<qlonglong>(count));
    else
        // fmt ignores the user's locale unless asked, so the decimal point stays a full stop.
        text += QString::fromStdString(fmt::format("{:.1f}K", static_cast<double>(count) / 1000.0));
    return text + QStringLiteral(" tokens");
}

} // namespace Ferrowind::AgentLoadText

#include "app/Shell/RefreshContinuityText.h"

#include <algorithm>

namespace Ferrowind::RefreshContinuityText {

QString title(bool hasPreviousResults)
{
    return hasPreviousResults ? QStringLiteral("Refreshing · previous results remain available")
                              : QStringLiteral("Discovering local agent context");
}

QString elapsed(const QDateTime& started, const QDateTime& now)
{
    // Integer division truncates toward zero; a start in the future reads 0.
    const qint64 seconds = std::max<qint64>(0, started.msecsTo(now) / 1000);
    return QString::number(seconds) + QStringLiteral(" s");
}

} // namespace Ferrowind::RefreshContinuityText

#pragma once

#include <QDateTime>
#include <QString>

namespace Ferrowind {

// The texts of the refresh continuity banner.
namespace RefreshContinuityText {

QString title(bool hasPreviousResults);
// Whole seconds since `started`, truncated, never negative, without grouping: "120 s".
QString elapsed(const QDateTime& started, const QDateTime& now);

} // namespace RefreshContinuityText

} // namespace Ferrowind

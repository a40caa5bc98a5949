#pragma once

#pragma push_macro("signals")
#undef signals
#include "ContextCore/SessionTime/SessionTimeReport.h"
#pragma pop_macro("signals")

#include <QColor>
#include <QList>
#include <QString>

class QWidget;

// What held the user's work up: the shared clock (each moment counted once, in the first state
// that applies), how many sessions ran in parallel while the user was active, and which local runs
// and CI activities took the time. All three are horizontal bar lists.
namespace Ferrowind::SessionTimeClockSections {

struct BarRow {
    QString title;
    double value = 0;
    QColor color;
    friend bool operator==(const BarRow&, const BarRow&) = default;
};

// The bars' common scale: the largest value (1 without rows), never below 0.0001.
double barScale(const QList<BarRow>& rows);
// A bar's width in an area `areaWidth` wide: proportional to the scale, at least 2 points.
double barWidth(double value, double scale, double areaWidth);
// A value as its bar list prints it: "%" gives a whole percentage, any other unit hours ("1.5 h").
QString barValue(double value, const QString& unit);

QList<BarRow> sharedClockRows(const ContextCore::SessionTimeReport& report);
QList<BarRow> parallelRows(const ContextCore::SessionTimeReport& report);
// The ten blocking activities with the most time, largest first.
QList<BarRow> blockingRows(const ContextCore::SessionTimeReport& report);

QString sharedClockCaption(const ContextCore::SessionTimeReport& report);
QString parallelCaption(const ContextCore::SessionTimeReport& report);
// The subagent sentence, when subagent sessions recorded any group time.
std::optional<QString> subagentCaption(const ContextCore::SessionTimeReport& report);

// One bar list: per row the title (190 points), the bar and the value (60 points).
QWidget* bars(const QList<BarRow>& rows, const QString& unit);

QWidget* sharedClock(const ContextCore::SessionTimeReport& report);
QWidget* parallel(const ContextCore::SessionTimeReport& report);
QWidget* blockingDetail(const ContextCore::SessionTimeReport& report);

} // namespace Ferrowind::SessionTimeClockSections

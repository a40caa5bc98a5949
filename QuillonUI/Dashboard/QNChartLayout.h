#pragma once

#include <QList>
#include <QLocale>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <vector>

namespace QuillonUI {

// The closed range a chart scale maps onto its side of the plot.
struct QNChartDomain {
    double lower = 0;
    double upper = 1;
    friend bool operator==(const QNChartDomain&, const QNChartDomain&) = default;

    // Where `value` falls between `from` (at lower) and `to` (at upper).
    double map(double value, double from, double to) const;
};

// The layout arithmetic of the kit's charts, kept apart from painting.
namespace QNChartLayout {

// Sparkline: 8 % of the spread around the values, the spread counting as at least 1; with no
// values the range 0…1.
double sparklineMargin(const QList<double>& values);
QNChartDomain sparklineValueDomain(const QList<double>& values);
// Index positions 0 … max(count − 1, 1).
QNChartDomain indexDomain(qsizetype count);

// Area chart: 0 … 1.15 × the largest value. When nothing lies above 0 the top would not be above
// the bottom: all zeros (or no values) give 0 … 1.15 × 1 (0 … 1 for zeros), and values that are all
// negative give 1.15 × the smallest … 0.
QNChartDomain areaValueDomain(const QList<QList<double>>& series);
qsizetype longestSeries(const QList<QList<double>>& series);

// Every stride-th label is shown: ceil(count / 6), at least 1.
qsizetype labelStride(qsizetype labelCount);
QList<qsizetype> labelPositions(qsizetype labelCount);

// About `count` round values inside the domain (steps of 1, 2 or 5 times a power of ten).
QList<double> niceTicks(QNChartDomain domain, int count = 4);

// A horizontal rule one point thick drawn on a device `scale` times finer than points, placed to
// cover whole device pixels: as many rows as whole pixels fit in a point (at least one), centred on
// the rows nearest `y`. `offset` is where y = 0 lies on the device, in device pixels: a widget at a
// whole point inside a window at a fractional scale starts between two rows. Its centre and
// thickness are in points.
struct QNHairline {
    double y = 0;
    double width = 1;
    friend bool operator==(const QNHairline&, const QNHairline&) = default;
};
QNHairline hairline(double y, double scale, double offset = 0);
// The same for a painter: its device transform gives the scale and the offset.
QNHairline hairline(double y, const QTransform& device);

// A number in compact notation for `locale`: "950", "1.2K", "12K", "3.4M", "2B".
QString compactNumber(double value, const QLocale& locale = QLocale());

// Monotone cubic interpolation through `points` (x strictly increasing): tangents that keep every
// segment within the values of its ends (no overshoot), and the curve as a path.
std::vector<double> monotoneTangents(const std::vector<QPointF>& points);
QPainterPath monotonePath(const std::vector<QPointF>& points);
// The curve closed down (or up) to the horizontal line at `baselineY`.
QPainterPath monotoneArea(const std::vector<QPointF>& points, double baselineY);

// The accessibility label of an area chart: the names joined by " and ", then " over time".
QString accessibilityLabel(const QStringList& names);

} // namespace QNChartLayout

} // namespace QuillonUI

#pragma once

#include "QuillonUI/Dashboard/QNChartLayout.h"

#include <QList>
#include <QRectF>

namespace QuillonUI {

// The layout arithmetic of the stacked bar chart, kept apart from painting: the value scale, where
// each category's bar and its segments fall, which bar a point hits, and how the chosen x labels
// are placed so that none is dropped.
namespace QNStackedBarLayout {

// A bar's total: the sum of its values, a negative or non-finite value counting as 0.
double stackTotal(const QList<double>& values);

// 0 … a round value at or above the tallest bar, rounded on a grid of about `tickCount` marks; 0 … 1
// when no bar is above 0, so an empty range still draws a valid axis.
QNChartDomain valueDomain(const QList<QList<double>>& bars, int tickCount = 4);

// Which side of the plot the value axis and its labels take.
enum class AxisSide { leading, trailing };

// The plot inside a chart `width` wide whose value labels need `axisWidth` on `side`; `top` and
// `height` are the plot's own.
QRectF plotRect(double width, double axisWidth, AxisSide side, double top, double height);

// Few categories on a wide plot still get bars that read as bars, not as blocks.
inline constexpr double maximumBarWidth = 48;

// The band of category `index` of `count` across the plot's width, and the bar centred in it,
// `fill` of the band wide (at least one point, at most maximumBarWidth).
QRectF bandRect(const QRectF& plot, qsizetype count, qsizetype index);
QRectF barRect(const QRectF& plot, qsizetype count, qsizetype index, double fill = 0.7);

// The segments of one bar from the bottom up, one per value in order; a value of 0 gives an empty
// rectangle at the top of the stack so far.
QList<QRectF> segmentRects(
    const QRectF& plot, const QNChartDomain& domain, qsizetype count, qsizetype index, const QList<double>& values);

// The category whose band holds x, or -1 outside the plot or without categories.
qsizetype barAt(const QRectF& plot, qsizetype count, double x);

// Rows for labels given as horizontal spans (left, right), in order: each goes on the first row
// where it keeps `gap` from the last label already there. Labels are never dropped; crowded ones
// stagger onto further rows.
QList<int> labelRows(const QList<QPair<double, double>>& spans, double gap = 6);

} // namespace QNStackedBarLayout

} // namespace QuillonUI

/*
 * Turns bar values and a chart's dimensions into a value scale, rectangles and row numbers,
 * through functions that keep no state. Rectangles narrow step by step: the plot splits into
 * bands, a bar is centred in its band, and segments stack inside the bar. The same plot and count
 * must go to the drawing and hit-testing functions for them to agree. Scale and segments discard
 * the same values, so a stack ends at its total.
 */
#include "QuillonUI/Dashboard/QNStackedBarLayout.h"

#include <algorithm>
#include <cmath>

namespace QuillonUI::QNStackedBarLayout {

namespace {

double counted(double value)
{
    return std::isfinite(value) && value > 0 ? value : 0;
}

} // namespace

double stackTotal(const QList<double>& values)
{
    double total = 0;
    for (double value : values)
        total += counted(value);
    return total;
}

QNChartDomain valueDomain(const QList<QList<double>>& bars, int tickCount)
{
    double tallest = 0;
    for (const auto& bar : bars)
        tallest = std::max(tallest, stackTotal(bar));
    // A sum of huge finite values can still overflow to infinity, so the total is checked again
    // here.
    if (!(tallest > 0) || !std::isfinite(tallest))
        return {0, 1};
    // The top is the first round tick at or above the tallest bar, so the top grid line is labelled.
    const QList<double> ticks = QNChartLayout::niceTicks({0, tallest}, tickCount);
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : tallest;
    const double top = ticks.isEmpty() ? tallest : ticks.back();
    // If the ticks were 0, 20, 40 for a tallest bar of 47, one more step gives 60. The tolerance
    // keeps rounding error from adding a needless step.
    return {0, top >= tallest * (1 - 1e-12) ? top : top + step};
}

QRectF plotRect(double width, double axisWidth, AxisSide side, double top, double height)
{
    const double plotWidth = std::max(0.0, width - axisWidth);
    const double left = side == AxisSide::leading ? std::min(std::max(0.0, axisWidth), width) : 0.0;
    return {left, top, plotWidth, std::max(0.0, height)};
}

QRectF bandRect(const QRectF& plot, qsizetype count, qsizetype index)
{
    if (count <= 0 || index < 0 || index >= count)
        return {};
    const double band = plot.width() / double(count);
    return {plot.left() + band * double(index), plot.top(), band, plot.height()};
}

QRectF barRect(const QRectF& plot, qsizetype count, qsizetype index, double fill)
{
    const QRectF band = bandRect(plot, count, index);
    if (band.isNull())
        return {};
    // A band of 10 gives a bar of 7, one of 100 is capped at 48, and one of 1 is raised to 1.
    const double width = std::clamp(band.width() * std::clamp(fill, 0.0, 1.0), 1.0, maximumBarWidth);
    return {band.center().x() - width / 2, plot.top(), width, plot.height()};
}

QList<QRectF> segmentRects(
    const QRectF& plot, const QNChartDomain& domain, qsizetype count, qsizetype index, const QList<double>& values)
{
    QList<QRectF> segments;
    const QRectF bar = barRect(plot, count, index);
    if (bar.isNull())
        return segments;
    double below = 0;
    for (double value : values) {
        const double above = below + counted(value);
        const double bottom = domain.map(below, plot.bottom(), plot.top());
        const double top = domain.map(above, plot.bottom(), plot.top());
        segments.append(QRectF(bar.left(), top, bar.width(), bottom - top));
        below = above;
    }
    return segments;
}

qsizetype barAt(const QRectF& plot, qsizetype count, double x)
{
    if (count <= 0 || !(plot.width() > 0) || x < plot.left() || x >= plot.right())
        return -1;
    const auto index = static_cast<qsizetype>(std::floor((x - plot.left()) / (plot.width() / double(count))));
    // Just inside the right edge, rounding in the division could yield count itself, hence the
    // clamp.
    return std::clamp<qsizetype>(index, 0, count - 1);
}

QList<int> labelRows(const QList<QPair<double, double>>& spans, double gap)
{
    QList<int> rows;
    QList<double> rightEdges; // per row, the right edge of its last label
    for (const auto& [left, right] : spans) {
        int row = 0;
        // With a gap of 6, spans 0–40, 30–70 and 50–90 get rows 0, 1 and 0: the third clears 46 on
        // the first row.
        while (row < rightEdges.size() && left < rightEdges[row] + gap)
            ++row;
        if (row == rightEdges.size())
            rightEdges.append(right);
        else
            rightEdges[row] = right;
        rows.append(row);
    }
    return rows;
}

} // namespace QuillonUI::QNStackedBarLayout

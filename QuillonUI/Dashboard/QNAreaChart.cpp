/*
 * Draws series as filled curves over a shared value axis and index axis, with a legend row
 * beneath. QNChartLayout supplies the domains, ticks, label positions and curve paths; the code
 * here measures text, places the plot and paints. plotRect reserves room for the axis labels
 * within height_, and the legend comes below height_, so the widget is taller than the height it
 * was given. Measuring and painting use the same fonts, ticks and number format, and must go on
 * doing so for the labels to fit.
 */
#include "QuillonUI/Dashboard/QNAreaChart.h"

#include "QuillonUI/Components/QNTypography.h"
#include "QuillonUI/Dashboard/QNChartLayout.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace QuillonUI {

namespace {

constexpr double legendGap = 14; // between plot and legend
constexpr double legendSpacing = 18; // between legend entries
constexpr double legendDot = 7;
constexpr double legendDotGap = 6;
constexpr double axisLabelGap = 6; // between value labels and the plot
constexpr double indexLabelGap = 4; // between the plot and the index labels

QList<QList<double>> valuesOf(const QList<QNChartSeries>& series)
{
    QList<QList<double>> all;
    for (const QNChartSeries& s : series)
        all.append(s.values);
    return all;
}

QFont axisFont(const QNPalette& p)
{
    return qnFont(p.monoFont, 11);
}
QFont legendFont(const QNPalette& p)
{
    return qnFont(p.sansFont, 12);
}

} // namespace

QNAreaChart::QNAreaChart(QList<QNChartSeries> series, QStringList labels, double height, QWidget* parent)
    : QWidget(parent)
    , series_(std::move(series))
    , labels_(std::move(labels))
    , height_(height)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QStringList names;
    for (const QNChartSeries& s : series_)
        names.append(s.name);
    setAccessibleName(QNChartLayout::accessibilityLabel(names));
}

// A series' own colour wins, then the first series gets the brand colour and later ones the
// foreground at 42 percent. Two later series without colours of their own therefore look alike. A
// position outside the list is allowed.
QColor QNAreaChart::color(const QNPalette& p, const QList<QNChartSeries>& series, qsizetype position)
{
    if (position >= 0 && position < series.size() && series[position].color)
        return *series[position].color;
    if (position == 0)
        return p.brand;
    QColor c = p.foreground;
    c.setAlphaF(c.alphaF() * 0.42f);
    return c;
}

double QNAreaChart::legendHeight() const
{
    const QNPalette p = QNPalette::of(this);
    // The row is at least as high as the dot, however small the font.
    return std::max(legendDot, QFontMetricsF(legendFont(p)).height());
}

double QNAreaChart::valueAxisWidth() const
{
    const QNPalette p = QNPalette::of(this);
    const QFontMetricsF metrics(axisFont(p));
    const QNChartDomain domain = QNChartLayout::areaValueDomain(valuesOf(series_));
    double widest = 0;
    // Measures the very labels paintEvent draws, so the widest one fits its column. Without ticks
    // the result is just the gap of 6.
    for (double tick : QNChartLayout::niceTicks(domain))
        widest = std::max(widest, metrics.horizontalAdvance(QNChartLayout::compactNumber(tick, locale())));
    return std::ceil(widest) + axisLabelGap;
}

QRectF QNAreaChart::plotRect() const
{
    const QFontMetricsF metrics(axisFont(QNPalette::of(this)));
    const double labelsHeight = metrics.height() + indexLabelGap;
    const double left = valueAxisWidth();
    // Half an axis label above the top tick, so its label is not cut.
    const double top = std::ceil(metrics.height() / 2);
    // Room on the right for half of a last index label centred on the edge.
    const double right = width() - 1;
    // With height_ 200 and a font 14 high, top is 7 and the index labels take 18, so the plot is
    // 175 high and ends at 182. Sizes that are too small give an empty rectangle, not a negative
    // one.
    return QRectF(left, top, std::max(0.0, right - left), std::max(0.0, height_ - labelsHeight - top));
}

QSize QNAreaChart::sizeHint() const
{
    // A height of 200 with a legend 15 high gives 200 + 14 + 15 = 229.
    return {480, int(std::ceil(height_ + legendGap + legendHeight()))};
}

QSize QNAreaChart::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

bool QNAreaChart::event(QEvent* event)
{
    if (qnIsThemeEvent(event)) {
        // The axis and legend fonts come from the palette, so a theme change can alter the
        // legend's height as well as the colours.
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

void QNAreaChart::paintEvent(QPaintEvent*)
{
    const QNPalette p = QNPalette::of(this);
    const QList<QList<double>> all = valuesOf(series_);
    const QNChartDomain values = QNChartLayout::areaValueDomain(all);
    const QNChartDomain index = QNChartLayout::indexDomain(QNChartLayout::longestSeries(all));
    const QRectF plot = plotRect();
    const auto xAt = [&](double i) { return index.map(i, plot.left(), plot.right()); };
    // Bottom comes before top because y grows downwards while values grow upwards.
    const auto yAt = [&](double v) { return values.map(v, plot.bottom(), plot.top()); };

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Value axis: grid lines (the first solid, the rest dashed 3 on, 4 off) and labels on the leading edge.
    const QFont axis = axisFont(p);
    const QFontMetricsF axisMetrics(axis);
    painter.setFont(axis);
    const QList<double> ticks = QNChartLayout::niceTicks(values);
    for (qsizetype k = 0; k < ticks.size(); ++k) {
        // Snapped to device pixels, as every chart's rules are.
        const QNChartLayout::QNHairline line = QNChartLayout::hairline(yAt(ticks[k]), painter.deviceTransform());
        const double y = line.y;
        // The custom style takes its pattern from the call below; at a line width of 0.5 the
        // pattern is 6 and 8.
        QPen grid(p.border, line.width, k == 0 ? Qt::SolidLine : Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Dashes of 3 points and gaps of 4, whatever the line's thickness (the pattern counts widths).
        if (k != 0)
            grid.setDashPattern({3 / line.width, 4 / line.width});
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        const QString label = QNChartLayout::compactNumber(ticks[k], locale());
        // A tick without a label still has its grid line, which is drawn by now.
        if (label.isEmpty())
            continue;
        painter.setPen(p.mutedForeground);
        // The box ends 6 before the plot and is centred on the snapped line, so label and line
        // stay level.
        const QRectF box(0, y - axisMetrics.height() / 2, plot.left() - axisLabelGap, axisMetrics.height());
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, label);
    }

    // Index axis: labels only, centred below their positions, kept inside the widget.
    const double labelTop = plot.bottom() + indexLabelGap;
    painter.setPen(p.mutedForeground);
    for (qsizetype position : QNChartLayout::labelPositions(labels_.size())) {
        if (double(position) > index.upper)
            break; // beyond the index scale: no mark to label
        const QString& text = labels_[position];
        const double w = axisMetrics.horizontalAdvance(text);
        double x = xAt(double(position)) - w / 2;
        // A label 40 wide centred at 5 would start at -15 and is moved to 0. The inner max keeps
        // the upper bound from falling below the lower one, which std::clamp requires, when a
        // label is wider than the widget.
        x = std::clamp(x, 0.0, std::max(0.0, width() - w));
        painter.drawText(QRectF(x, labelTop, w + 1, axisMetrics.height()), Qt::AlignLeft | Qt::AlignTop, text);
    }

    // Series: area then line, in order, clipped to the plot.
    painter.save();
    // The margin of 2 leaves room for half the stroke where a curve runs along the plot's edge.
    painter.setClipRect(plot.adjusted(-2, -2, 2, 2));
    for (qsizetype s = 0; s < series_.size(); ++s) {
        const QColor c = color(p, series_, s);
        std::vector<QPointF> points;
        for (qsizetype i = 0; i < series_[s].values.size(); ++i) {
            // Values that are not finite are dropped but keep their index: 4, NaN, 6 gives points
            // at 0 and 2, and the curve joins them across the gap.
            const double v = series_[s].values[i];
            if (std::isfinite(v))
                points.emplace_back(xAt(double(i)), yAt(v));
        }
        // Such a series draws nothing here but keeps its place in the legend.
        if (points.empty())
            continue;
        const double baseline = yAt(0);
        // The gradient spans the plot and not the single series, so at a given height the fade is
        // equally far along for a low curve and a high one.
        QLinearGradient fill(0, plot.top(), 0, plot.bottom());
        QColor top = c;
        top.setAlphaF(c.alphaF() * (s == 0 ? 0.24f : 0.1f));
        QColor bottom = c;
        bottom.setAlphaF(0);
        fill.setColorAt(0, top);
        fill.setColorAt(1, bottom);
        painter.fillPath(QNChartLayout::monotoneArea(points, baseline), fill);

        QPen line(c, s == 0 ? 2.0 : 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        line.setMiterLimit(10);
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        // One point makes no curve; the round cap turns it into a dot as wide as the line.
        if (points.size() == 1)
            painter.drawPoint(points.front());
        else
            painter.drawPath(QNChartLayout::monotonePath(points));
    }
    // Lifts the clip, which would otherwise cut off the legend below the plot.
    painter.restore();

    // Legend under the plot: a dot and the name per series.
    const QFont legend = legendFont(p);
    const QFontMetricsF legendMetrics(legend);
    painter.setFont(legend);
    const double rowTop = height_ + legendGap;
    const double rowHeight = legendHeight();
    // Entries run in one row without wrapping. A name 30 wide puts the next dot at 7 + 6 + 30 + 18
    // = 61.
    double x = 0;
    for (qsizetype s = 0; s < series_.size(); ++s) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color(p, series_, s));
        painter.drawEllipse(QRectF(x, rowTop + (rowHeight - legendDot) / 2, legendDot, legendDot));
        x += legendDot + legendDotGap;
        const double w = legendMetrics.horizontalAdvance(series_[s].name);
        painter.setPen(p.mutedForeground);
        painter.drawText(QRectF(x, rowTop, w + 1, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, series_[s].name);
        x += w + legendSpacing;
    }
}

} // namespace QuillonUI

#include "moc_QNAreaChart.cpp"

#include "QuillonUI/Dashboard/QNStackedBarChart.h"

#include "QuillonUI/Components/QNTypography.h"
#include "QuillonUI/Dashboard/QNChartLayout.h"
#include "QuillonUI/Dashboard/QNStackedBarLayout.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace QuillonUI {

namespace L = QNStackedBarLayout;

namespace {

constexpr double legendGap = 12; // between the chart and the legend
constexpr double legendSpacing = 16; // between legend entries
constexpr double legendRowGap = 4;
constexpr double legendDot = 7;
constexpr double legendDotGap = 6;
constexpr double axisLabelGap = 6; // between the plot and the value labels
constexpr double labelGap = 4; // between the plot and the first row of x labels

QFont axisFont(const QNPalette& p)
{
    return qnFont(p.sansFont, 10);
}

QFont legendFont(const QNPalette& p)
{
    return qnFont(p.sansFont, 11);
}

QList<QList<double>> valuesOf(const QList<QNBarCategory>& categories)
{
    QList<QList<double>> all;
    all.reserve(categories.size());
    for (const auto& category : categories)
        all.append(category.values);
    return all;
}

} // namespace

QNStackedBarChart::QNStackedBarChart(
    QList<QNBarSeries> series, QList<QNBarCategory> categories, double height, QString valueAxisTitle, QWidget* parent)
    : QWidget(parent)
    , series_(std::move(series))
    , categories_(std::move(categories))
    , height_(height)
    , valueAxisTitle_(std::move(valueAxisTitle))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true);
}

void QNStackedBarChart::setValueText(std::function<QString(double)> text)
{
    valueText_ = std::move(text);
    update();
}

QString QNStackedBarChart::valueText(double value) const
{
    return valueText_ ? valueText_(value) : QNChartLayout::compactNumber(value, locale());
}

void QNStackedBarChart::setAxisValueText(std::function<QString(double)> text)
{
    axisText_ = std::move(text);
    updateGeometry();
    update();
}

QString QNStackedBarChart::axisText(double value) const
{
    return axisText_ ? axisText_(value) : QNChartLayout::compactNumber(value, locale());
}

void QNStackedBarChart::setValueAxisSide(L::AxisSide side)
{
    axisSide_ = side;
    update();
}

void QNStackedBarChart::setTickCount(int count)
{
    tickCount_ = std::max(1, count);
    updateGeometry();
    update();
}

void QNStackedBarChart::setLegendVisible(bool visible)
{
    legendVisible_ = visible;
    updateGeometry();
    update();
}

QNChartDomain QNStackedBarChart::domain() const
{
    return L::valueDomain(valuesOf(categories_), tickCount_);
}

QList<double> QNStackedBarChart::axisTicks() const
{
    return QNChartLayout::niceTicks(domain(), tickCount_);
}

double QNStackedBarChart::valueAxisWidth() const
{
    const QFontMetricsF metrics(axisFont(QNPalette::of(this)));
    double widest = metrics.horizontalAdvance(valueAxisTitle_);
    for (double tick : axisTicks())
        widest = std::max(widest, metrics.horizontalAdvance(axisText(tick)));
    return std::ceil(widest) + axisLabelGap;
}

QNStackedBarChart::Geometry QNStackedBarChart::geometry(double width) const
{
    Geometry g;
    const QFontMetricsF metrics(axisFont(QNPalette::of(this)));
    // Room above the plot for the axis title and half of the top tick's label.
    const double top = std::ceil(metrics.height() * (valueAxisTitle_.isEmpty() ? 0.5 : 1.5));
    QRectF plot = L::plotRect(width, valueAxisWidth(), axisSide_, top, 0);

    // Labels first at their bars (the plot's width does not depend on their rows), kept inside the
    // widget; then the rows they need decide the plot's height.
    QList<QPair<double, double>> spans;
    const qsizetype count = categories_.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (categories_[i].label.isEmpty())
            continue;
        const double w = std::ceil(metrics.horizontalAdvance(categories_[i].label)) + 1;
        const double centre = L::bandRect(plot, count, i).center().x();
        const double left = std::clamp(centre - w / 2, 0.0, std::max(0.0, width - w));
        g.labelled.append(i);
        spans.append({left, left + w});
    }
    g.rows = L::labelRows(spans);
    const int rowCount = g.rows.isEmpty() ? 0 : *std::max_element(g.rows.begin(), g.rows.end()) + 1;
    // Without x labels the baseline's value label still needs half a line below the plot.
    const double labelsHeight
        = rowCount == 0 ? std::ceil(metrics.height() / 2) : labelGap + rowCount * metrics.height();
    plot.setHeight(std::max(20.0, height_ - top - labelsHeight));
    for (qsizetype k = 0; k < spans.size(); ++k) {
        const double y = plot.bottom() + labelGap + g.rows[k] * metrics.height();
        g.labelBoxes.append(QRectF(spans[k].first, y, spans[k].second - spans[k].first, metrics.height()));
    }
    g.plot = plot;
    return g;
}

QRectF QNStackedBarChart::plotRect() const
{
    return geometry(width()).plot;
}

QList<int> QNStackedBarChart::labelRows() const
{
    return geometry(width()).rows;
}

int QNStackedBarChart::legendHeight(double width) const
{
    if (series_.isEmpty() || !legendVisible_)
        return 0;
    const QFontMetricsF metrics(legendFont(QNPalette::of(this)));
    const double rowHeight = std::max(legendDot, metrics.height());
    int rows = 1;
    double x = 0;
    for (const auto& s : series_) {
        const double w = legendDot + legendDotGap + metrics.horizontalAdvance(s.name);
        if (x > 0 && x + w > width) {
            ++rows;
            x = 0;
        }
        x += w + legendSpacing;
    }
    return int(std::ceil(legendGap + rows * rowHeight + (rows - 1) * legendRowGap));
}

int QNStackedBarChart::heightForWidth(int width) const
{
    const Geometry g = geometry(width);
    double bottom = height_;
    for (const QRectF& box : g.labelBoxes)
        bottom = std::max(bottom, box.bottom());
    return int(std::ceil(bottom)) + legendHeight(width);
}

QSize QNStackedBarChart::sizeHint() const
{
    return {480, heightForWidth(480)};
}

QSize QNStackedBarChart::minimumSizeHint() const
{
    return {160, int(std::ceil(height_))};
}

QString QNStackedBarChart::toolTipText(qsizetype index) const
{
    if (index < 0 || index >= categories_.size())
        return {};
    const QNBarCategory& category = categories_[index];
    QStringList lines {category.title.isEmpty() ? category.label : category.title};
    for (qsizetype s = 0; s < series_.size(); ++s)
        lines.append(series_[s].name + QStringLiteral(": ") + valueText(category.values.value(s)));
    return lines.join(QLatin1Char('\n'));
}

bool QNStackedBarChart::event(QEvent* event)
{
    if (qnIsThemeEvent(event)) {
        updateGeometry();
        update();
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const qsizetype index = L::barAt(plotRect(), categories_.size(), help->pos().x());
        if (index >= 0)
            QToolTip::showText(help->globalPos(), toolTipText(index), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void QNStackedBarChart::setHovered(qsizetype index)
{
    if (index == hovered_)
        return;
    hovered_ = index;
    emit categoryHovered(index);
}

void QNStackedBarChart::mouseMoveEvent(QMouseEvent* event)
{
    // A move to where the pointer already was is the chart moving under it, not the user pointing.
    const QPointF pointer = event->globalPosition();
    if (pointer_ != pointer) {
        pointer_ = pointer;
        setHovered(L::barAt(plotRect(), categories_.size(), event->position().x()));
    }
    QWidget::mouseMoveEvent(event);
}

void QNStackedBarChart::enterEvent(QEnterEvent* event)
{
    pointer_ = event->globalPosition();
    QWidget::enterEvent(event);
}

void QNStackedBarChart::leaveEvent(QEvent* event)
{
    pointer_.reset();
    setHovered(-1);
    QWidget::leaveEvent(event);
}

void QNStackedBarChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit categoryClicked(L::barAt(plotRect(), categories_.size(), event->position().x()));
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void QNStackedBarChart::paintEvent(QPaintEvent*)
{
    const QNPalette p = QNPalette::of(this);
    const Geometry g = geometry(width());
    const QRectF plot = g.plot;
    const QNChartDomain domain = this->domain();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Value axis on its side: grid lines (the baseline solid, the rest dashed) and labels, with the
    // axis title above the top label. A label that reads as the one below it (0.5 shown as a whole
    // number) is left out.
    const QFont axis = axisFont(p);
    const QFontMetricsF axisMetrics(axis);
    painter.setFont(axis);
    const bool leading = axisSide_ == L::AxisSide::leading;
    const double labelLeft = leading ? 0 : plot.right() + axisLabelGap;
    const double labelWidth = leading ? std::max(0.0, plot.left() - axisLabelGap) : width() - labelLeft;
    const int labelAlignment = int(leading ? Qt::AlignRight : Qt::AlignLeft) | int(Qt::AlignVCenter);
    // Lines snap to device pixels, not to points: at a fractional scale a point-aligned line
    // straddles two pixel rows and is drawn faint over both.
    QString lastLabel;
    for (double tick : QNChartLayout::niceTicks(domain, tickCount_)) {
        const QNChartLayout::QNHairline line
            = QNChartLayout::hairline(domain.map(tick, plot.bottom(), plot.top()), painter.deviceTransform());
        const double y = line.y;
        QPen grid(p.border, line.width, tick == 0 ? Qt::SolidLine : Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Dashes of 3 points and gaps of 4, whatever the line's thickness (the pattern counts widths).
        if (tick != 0)
            grid.setDashPattern({3 / line.width, 4 / line.width});
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        const QString label = axisText(tick);
        if (label == lastLabel)
            continue;
        lastLabel = label;
        painter.setPen(p.mutedForeground);
        painter.drawText(
            QRectF(labelLeft, y - axisMetrics.height() / 2, labelWidth, axisMetrics.height()), labelAlignment, label);
    }
    if (!valueAxisTitle_.isEmpty()) {
        painter.setPen(p.mutedForeground);
        painter.drawText(QRectF(labelLeft, 0, labelWidth, axisMetrics.height()),
            int(leading ? Qt::AlignRight : Qt::AlignLeft) | int(Qt::AlignTop), valueAxisTitle_);
    }

    // Bars: each category's segments from the bottom up, at the category's opacity. Years of days
    // make thousands of segments: they are gathered per series and opacity and drawn in one call
    // each, without antialiasing (they are upright rectangles).
    const qsizetype count = categories_.size();
    QMap<std::pair<double, qsizetype>, QList<QRectF>> batches;
    for (qsizetype i = 0; i < count; ++i) {
        const QNBarCategory& category = categories_[i];
        const double opacity = std::clamp(category.opacity, 0.0, 1.0);
        const QList<QRectF> segments = L::segmentRects(plot, domain, count, i, category.values);
        for (qsizetype s = 0; s < segments.size() && s < series_.size(); ++s)
            if (segments[s].height() > 0)
                batches[{opacity, s}].append(segments[s]);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    for (auto batch = batches.cbegin(); batch != batches.cend(); ++batch) {
        painter.setOpacity(batch.key().first);
        painter.setBrush(series_[batch.key().second].color);
        painter.drawRects(batch.value().constData(), static_cast<int>(batch.value().size()));
    }
    painter.restore();

    // The chosen x labels, every one of them, on the rows the layout gave them.
    painter.setPen(p.mutedForeground);
    for (qsizetype k = 0; k < g.labelled.size(); ++k)
        painter.drawText(g.labelBoxes[k], Qt::AlignLeft | Qt::AlignTop, categories_[g.labelled[k]].label);

    // Legend: a dot and the name per series, flowing onto further rows when narrow.
    if (!legendVisible_)
        return;
    const QFont legend = legendFont(p);
    const QFontMetricsF legendMetrics(legend);
    painter.setFont(legend);
    const double rowHeight = std::max(legendDot, legendMetrics.height());
    double chartBottom = height_;
    for (const QRectF& box : g.labelBoxes)
        chartBottom = std::max(chartBottom, box.bottom());
    double x = 0;
    double y = std::ceil(chartBottom) + legendGap;
    for (const auto& s : series_) {
        const double textWidth = legendMetrics.horizontalAdvance(s.name);
        const double w = legendDot + legendDotGap + textWidth;
        if (x > 0 && x + w > width()) {
            x = 0;
            y += rowHeight + legendRowGap;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(s.color);
        painter.drawEllipse(QRectF(x, y + (rowHeight - legendDot) / 2, legendDot, legendDot));
        painter.setPen(p.mutedForeground);
        painter.drawText(QRectF(x + legendDot + legendDotGap, y, textWidth + 1, rowHeight),
            Qt::AlignLeft | Qt::AlignVCenter, s.name);
        x += w + legendSpacing;
    }
}

} // namespace QuillonUI

#include "moc_QNStackedBarChart.cpp"

/*
 * Paints a list of values as a smooth line over a fading fill. Each paint recomputes the value and
 * index ranges, maps the finite values to points and draws the fill first, then the line on top.
 * Nothing derived is cached, so a change of values or theme needs only a repaint.
 */
#include "QuillonUI/Dashboard/QNSparkline.h"

#include "QuillonUI/Components/QNAccessible.h"
#include "QuillonUI/Dashboard/QNChartLayout.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace QuillonUI {

QNSparkline::QNSparkline(QList<double> values, std::optional<QColor> color, double height, QWidget* parent)
    : QWidget(parent)
    , values_(std::move(values))
    , color_(std::move(color))
    , height_(height)
{
    setFixedHeight(int(std::lround(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    qnSetAccessibleHidden(this, true);
}

void QNSparkline::setValues(QList<double> values)
{
    // The height does not depend on the values, so no new layout is needed.
    values_ = std::move(values);
    update();
}

QColor QNSparkline::resolvedColor() const
{
    return color_.value_or(QNPalette::of(this).brand);
}

QSize QNSparkline::sizeHint() const
{
    return {120, int(std::lround(height_))};
}

bool QNSparkline::event(QEvent* event)
{
    if (qnIsThemeEvent(event))
        update();
    return QWidget::event(event);
}

void QNSparkline::paintEvent(QPaintEvent*)
{
    if (values_.isEmpty())
        return;
    const QColor c = resolvedColor();
    const QNChartDomain values = QNChartLayout::sparklineValueDomain(values_);
    // Based on the full count, so a skipped non-finite value keeps its slot and the curve runs
    // across the gap.
    const QNChartDomain index = QNChartLayout::indexDomain(values_.size());
    // The line is 1.5 points wide: keep it inside the widget.
    const QRectF plot = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);

    std::vector<QPointF> points;
    points.reserve(size_t(values_.size()));
    for (qsizetype i = 0; i < values_.size(); ++i) {
        if (!std::isfinite(values_[i]))
            continue;
        // Bottom comes before top because y grows downwards.
        points.emplace_back(
            index.map(double(i), plot.left(), plot.right()), values.map(values_[i], plot.bottom(), plot.top()));
    }
    if (points.empty())
        return;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, plot.top(), 0, plot.bottom());
    QColor top = c;
    // Scales the colour's own alpha: one of 0.5 gives 0.09 at the top.
    top.setAlphaF(c.alphaF() * 0.18f);
    QColor bottom = c;
    bottom.setAlphaF(0);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    // A single point gives an empty area, so only the dot below is drawn.
    painter.fillPath(QNChartLayout::monotoneArea(points, plot.bottom()), fill);

    QPen pen(c, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (points.size() == 1)
        painter.drawPoint(points.front()); // a single value still shows where it is
    else
        painter.drawPath(QNChartLayout::monotonePath(points));
}

} // namespace QuillonUI

#include "moc_QNSparkline.cpp"

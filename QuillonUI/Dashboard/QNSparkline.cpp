#include "QuillonUI/Dashboard/QNSparkline.h"

#include "QuillonUI/Components/QNAccessible.h"
#include "QuillonUI/Dashboard/QNChartLayout.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace QuillonUI {

QNSparkline::QNSparkline(QList<double> values, std::optional<QColor> color, double height, QWidget* parent)
    : QWidget(parent)
    , m_values(std::move(values))
    , m_color(std::move(color))
    , m_height(height)
{
    setFixedHeight(int(std::lround(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    qnSetAccessibleHidden(this, true);
}

void QNSparkline::setValues(QList<double> values)
{
    m_values = std::move(values);
    update();
}

QColor QNSparkline::resolvedColor() const
{
    return m_color.value_or(QNPalette::of(this).brand);
}

QSize QNSparkline::sizeHint() const
{
    return {120, int(std::lround(m_height))};
}

bool QNSparkline::event(QEvent* event)
{
    if (qnIsThemeEvent(event))
        update();
    return QWidget::event(event);
}

void QNSparkline::paintEvent(QPaintEvent*)
{
    if (m_values.isEmpty())
        return;
    const QColor c = resolvedColor();
    const QNChartDomain values = QNChartLayout::sparklineValueDomain(m_values);
    const QNChartDomain index = QNChartLayout::indexDomain(m_values.size());
    // The line is 1.5 points wide: keep it inside the widget.
    const QRectF plot = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);

    std::vector<QPointF> points;
    points.reserve(size_t(m_values.size()));
    for (qsizetype i = 0; i < m_values.size(); ++i) {
        if (!std::isfinite(m_values[i]))
            continue;
        points.emplace_back(index.map(double(i), plot.left(), plot.right()),
                            values.map(m_values[i], plot.bottom(), plot.top()));
    }
    if (points.empty())
        return;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, plot.top(), 0, plot.bottom());
    QColor top = c;
    top.setAlphaF(c.alphaF() * 0.18f);
    QColor bottom = c;
    bottom.setAlphaF(0);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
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

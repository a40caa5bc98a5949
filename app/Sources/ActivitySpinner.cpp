/*
 * Draws a faint full ring with a brighter 100 degree arc on it, which a timer moves round. The
 * show and hide events start and stop that timer.
 */
#include "app/Sources/ActivitySpinner.h"

#include <QPainter>
#include <QPen>

namespace Ferrowind {

ActivitySpinner::ActivitySpinner(const QColor& tint, int diameter, QWidget* parent)
    : QWidget(parent), tint_(tint), diameter_(diameter)
{
    setFixedSize(diameter_, diameter_);
    setAccessibleName(QStringLiteral("In progress"));
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // At 30 degrees every 50 ms a turn takes 12 ticks, or 600 ms.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A diameter of 16 gives a stroke of 2; below 12 the minimum of 1.5 applies.
    const qreal stroke = std::max(1.5, diameter_ / 8.0);
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    QColor track = tint_;
    track.setAlphaF(0.2);
    painter.setPen(QPen(track, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(box);
    // The start angle is negated below so that a growing angle_ turns the arc clockwise.
    painter.setPen(QPen(tint_, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock.
    painter.drawArc(box, -angle_ * 16, 100 * 16);
}

void ActivitySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    timer_.start();
}

void ActivitySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer_.stop();
}

} // namespace Ferrowind

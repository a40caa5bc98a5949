/*
 * Draws a full ring with a second arc turning clockwise over it, driven by a timer that runs only
 * while the widget is shown.
 */
#include "app/Shell/BusyIndicator.h"

#include "app/Shell/FerrowindTheme.h"

#include <QPainter>

namespace Ferrowind {

BusyIndicator::BusyIndicator(int size, QWidget* parent)
    : QWidget(parent)
    , size_(size)
{
    setFixedSize(size, size);
    timer_.setInterval(40);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Fifteen steps of 24 degrees make one turn, so 336 + 24 wraps to exactly 0.
        angle_ = (angle_ + 24) % 360;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(FerrowindTheme::line(), 2.5));
    painter.drawEllipse(circle);
    painter.setPen(QPen(FerrowindTheme::mint(), 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated start
    // moves clockwise as angle_ grows.
    painter.drawArc(circle, -angle_ * 16, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    timer_.start();
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer_.stop();
}

} // namespace Ferrowind

#include "moc_BusyIndicator.cpp"

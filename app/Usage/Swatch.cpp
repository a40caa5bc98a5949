/*
 * Paints a rounded square that fills the whole widget in the colour given at construction. The
 * size is fixed there too, and the pen is off so no outline is drawn.
 */
#include "app/Usage/Swatch.h"

#include "app/Shell/ShellAccessibility.h"

#include <QPainter>

namespace Ferrowind {

Swatch::Swatch(const QColor& color, int size, double radius, QWidget* parent)
    : QWidget(parent)
    , color_(color)
    , radius_(radius)
{
    setFixedSize(size, size);
    ShellAccessibility::setHidden(this);
}

void Swatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

} // namespace Ferrowind

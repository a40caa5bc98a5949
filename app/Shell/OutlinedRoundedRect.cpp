/*
 * One path serves both the fill and the stroke: a 100-wide `rect` gives a 99-wide path, whose
 * outline spans the full 100.
 */
#include "app/Shell/OutlinedRoundedRect.h"

#include <QPainter>
#include <QPainterPath>

namespace Ferrowind {

void paintOutlinedRoundedRect(
    QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& outline)
{
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(path);
}

} // namespace Ferrowind

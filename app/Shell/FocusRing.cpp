/*
 * Draws an outline with a 2-wide pen and no fill, restoring the painter's state for the caller.
 */
#include "app/Shell/FocusRing.h"

#include "app/Shell/FerrowindTheme.h"

#include <QPainter>
#include <QPen>

namespace Ferrowind {

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(FerrowindTheme::blue(), 2));
    painter.setBrush(Qt::NoBrush);
    // The stroke straddles its path, so insetting by 1 keeps it within rect; radius 6 becomes 5,
    // and 0.5 becomes 0.
    painter.drawRoundedRect(
        rect.adjusted(1, 1, -1, -1), std::max<qreal>(radius - 1, 0), std::max<qreal>(radius - 1, 0));
    painter.restore();
}

} // namespace Ferrowind

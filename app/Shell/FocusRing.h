#pragma once

#include <QRectF>

class QPainter;

namespace Ferrowind {

// The keyboard focus ring of the drawn controls: a 2-point ring in the theme's blue just inside
// the control's edge. Selection is a mint fill and mint text, so the two never look alike.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius);

} // namespace Ferrowind

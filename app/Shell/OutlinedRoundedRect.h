#pragma once

#include <QtGlobal>

class QColor;
class QPainter;
class QRectF;

namespace Ferrowind {

// Fills a rounded rectangle and strokes it with a 1-point outline, inset half a point so the
// outline lands on whole pixels inside `rect`. The caller sets the painter's render hints.
void paintOutlinedRoundedRect(
    QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& outline);

} // namespace Ferrowind

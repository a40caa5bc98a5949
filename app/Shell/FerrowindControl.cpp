#include "app/Shell/FerrowindControl.h"

#include "app/Shell/FerrowindPalette.h"

#include <QPainter>
#include <QPainterPath>

namespace Ferrowind {

FerrowindControl::Look FerrowindControl::look() const
{
    Look result;
    result.foreground = prominent ? FerrowindPalette::canvas() : FerrowindPalette::mint();
    if (prominent) {
        result.background = FerrowindPalette::mint();
    } else if (hoverFeedback && hovering && isEnabled) {
        result.background = FerrowindPalette::mint();
        result.background.setAlphaF(0.18f);
    } else {
        result.background = FerrowindPalette::canvas();
    }
    result.border = FerrowindPalette::mint();
    result.border.setAlphaF(prominent ? 1.0f : 0.35f);
    result.opacity = !isEnabled ? 0.4 : (isPressed ? 0.7 : 1.0);
    return result;
}

void FerrowindControl::paintBody(QPainter& painter, const QRectF& rect) const
{
    const Look colours = look();
    const QRectF body = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, cornerRadius, cornerRadius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, colours.background);
    painter.setPen(QPen(colours.border, 1));
    painter.drawPath(path);
}

} // namespace Ferrowind

/*
 * Turns a control's state flags into colours and an opacity, and paints the body from them.
 * paintBody() uses only the background and border, so the caller must set the painter's opacity
 * and label colour from look().
 */
#include "app/Shell/FerrowindControl.h"

#include "app/Shell/FerrowindPalette.h"
#include "app/Shell/OutlinedRoundedRect.h"

#include <QPainter>

namespace Ferrowind {

FerrowindControl::Look FerrowindControl::look() const
{
    Look result;
    result.foreground = prominent ? FerrowindPalette::canvas() : FerrowindPalette::mint();
    // Prominent is tested first, so its fill ignores hovering.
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
    // Disabled outranks pressed: a control that is both gets 0.4.
    result.opacity = !isEnabled ? 0.4 : (isPressed ? 0.7 : 1.0);
    return result;
}

void FerrowindControl::paintBody(QPainter& painter, const QRectF& rect) const
{
    const Look colours = look();
    painter.setRenderHint(QPainter::Antialiasing);
    paintOutlinedRoundedRect(painter, rect, cornerRadius, colours.background, colours.border);
}

} // namespace Ferrowind

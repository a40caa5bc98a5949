/*
 * Paints a rounded, outlined tint behind child widgets, for a passive surface and for a button.
 * Both store a Tint and hand it to the same paint helper.
 */
#include "app/Skills/TintedSurface.h"

#include "app/Shell/FocusRing.h"
#include "app/Shell/OutlinedRoundedRect.h"

#include <QPainter>

namespace Ferrowind {

namespace {

QColor withOpacity(QColor color, qreal opacity)
{
    // Scales the alpha the colour already has: a half transparent colour at opacity 0.5 ends up at
    // 0.25.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

void paintTint(QWidget* widget, const Tint& tint)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    paintOutlinedRoundedRect(painter, QRectF(widget->rect()), tint.radius, tint.fill, tint.outline);
}

} // namespace

Tint Tint::of(const QColor& color, qreal fillOpacity, qreal outlineOpacity, qreal radius)
{
    return {withOpacity(color, fillOpacity), withOpacity(color, outlineOpacity), radius};
}

TintedSurface::TintedSurface(Tint tint, QWidget* parent)
    : QWidget(parent)
    , tint_(tint)
{
}

void TintedSurface::paintEvent(QPaintEvent*)
{
    paintTint(this, tint_);
}

TintedButton::TintedButton(Tint tint, QWidget* parent)
    : HeaderButton(parent)
    , tint_(tint)
{
}

void TintedButton::setTint(Tint tint)
{
    // An equal tint causes no repaint, so callers may set it freely.
    if (tint == tint_)
        return;
    tint_ = tint;
    update();
}

void TintedButton::paintEvent(QPaintEvent*)
{
    paintTint(this, tint_);
    // The base class's paintEvent is not called, so the focus ring has to be drawn here, over the
    // tint.
    if (hasFocus()) {
        QPainter painter(this);
        paintFocusRing(painter, QRectF(rect()), tint_.radius);
    }
}

} // namespace Ferrowind

#include "moc_TintedSurface.cpp"

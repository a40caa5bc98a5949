/*
 * Draws a card in two independent parts: paintEvent() fills and outlines the surface, while the
 * soft shadow is a graphics effect on the widget, set up by applyPalette() in the constructor and
 * again on each theme event. Both look the palette up anew, so the card keeps no colours of its
 * own. The effect slot is shared: when other code has put its own effect there, the card leaves it
 * alone.
 */
#include "QuillonUI/Components/QNCard.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace QuillonUI {

QNCard::QNCard(double padding, QWidget* parent)
    : QWidget(parent)
    , padding_(padding)
    , layout_(new QVBoxLayout(this))
{
    // Layout margins are whole numbers: a padding of 12.5 gives margins of 13, while padding()
    // still returns 12.5.
    const int margin = int(std::lround(padding));
    layout_->setContentsMargins(margin, margin, margin, margin);
    layout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    applyPalette();
}

void QNCard::addWidget(QWidget* widget)
{
    layout_->addWidget(widget);
}

double QNCard::cornerRadius() const
{
    return QNPalette::of(this).radius + 4;
}

QNCard::Shadow QNCard::shadowFor(const QNPalette& palette)
{
    return {QColor::fromRgbF(0, 0, 0, palette.isDark ? 0.3f : 0.06f), 18, QPointF(0, 8)};
}

void QNCard::applyPalette()
{
    const Shadow shadow = shadowFor(QNPalette::of(this));
    auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
    if (!effect && graphicsEffect())
        return; // another effect (an entrance effect) owns the card's drawing now
    if (!effect) {
        effect = new QGraphicsDropShadowEffect;
        setGraphicsEffect(effect);
    }
    effect->setColor(shadow.color);
    effect->setBlurRadius(shadow.blurRadius);
    effect->setOffset(shadow.offset);
    update();
}

bool QNCard::event(QEvent* event)
{
    if (qnIsThemeEvent(event))
        applyPalette();
    return QWidget::event(event);
}

void QNCard::paintSurface(QPainter& painter, const QRectF& rect, const QNPalette& palette, const QColor& outline)
{
    const double radius = palette.radius + 4;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.card);
    painter.drawRoundedRect(rect, radius, radius);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half its width, the one-point pen stays inside the rectangle; the radius shrinks by
    // the same half so the outline's corners follow those of the fill.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

void QNCard::paintEvent(QPaintEvent*)
{
    const QNPalette p = QNPalette::of(this);
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), p, p.hairline);
}

} // namespace QuillonUI

#include "moc_QNCard.cpp"

#include "QuillonUI/Footer/QNDimmableButton.h"

#include <QPainter>

namespace QuillonUI {

QNDimmableButton::QNDimmableButton(const QString& text, QNButtonStyle style, QWidget* parent)
    : QNButton(text, style, parent)
{
}

void QNDimmableButton::setOpacity(double opacity)
{
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    update();
}

void QNDimmableButton::paintEvent(QPaintEvent* event)
{
    QNButton::paintEvent(event);
    if (opacity_ >= 1)
        return;
    // A veil of the card colour over the capsule reads as the button at `opacity` on its card.
    QColor veil = QNPalette::of(this).card;
    veil.setAlphaF(float(1 - opacity_));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(veil);
    const QRectF r = rect();
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

} // namespace QuillonUI

/*
 * Draws a capsule-shaped push button whose colours, padding and height come from a style kind and
 * the current palette. The look is worked out anew for each size hint and paint, so a theme change
 * needs only a new layout and a repaint. Pressing and releasing move pressProgress_ between 0 and
 * 1, which paintEvent turns into shrinking and fading.
 */
#include "QuillonUI/Components/QNButtonStyle.h"

#include "QuillonUI/Components/QNMotion.h"
#include "QuillonUI/Components/QNTypography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace QuillonUI {

QNButtonStyle qnBrand()
{
    return {QNButtonStyle::Kind::brand};
}
QNButtonStyle qnSolid()
{
    return {QNButtonStyle::Kind::solid};
}
QNButtonStyle qnOutline()
{
    return {QNButtonStyle::Kind::outline};
}
QNButtonStyle qnLink()
{
    return {QNButtonStyle::Kind::link};
}

// The values are the label, fill and ring colours, then horizontal padding and minimum height. A
// transparent fill or ring makes paintEvent skip that step.
QNButtonStyle::Look QNButtonStyle::look(const QNPalette& p) const
{
    const QColor none(Qt::transparent);
    switch (kind) {
    case Kind::brand:
        return {p.brandForeground, p.brand, none, 22, 46};
    case Kind::solid:
        return {p.primaryForeground, p.primary, none, 22, 46};
    case Kind::outline:
        return {p.foreground, none, p.border, 22, 46};
    case Kind::link:
        return {p.brand, none, none, 4, 32};
    }
    return {};
}

QFont QNButtonStyle::labelFont(const QNPalette& p)
{
    return qnFont(p.displayFont, 16, QFont::DemiBold);
}

// Changes only what is shown; text() keeps its case. Sizing and painting both use this result, so
// the measured width fits the drawn label.
QString QNButtonStyle::labelText(const QNPalette& p, const QString& text)
{
    return p.uiLowercase ? text.toLower() : text;
}

QNButton::QNButton(const QString& text, QNButtonStyle style, QWidget* parent)
    : QAbstractButton(parent)
    , style_(style)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::pressed, this, [this] { animatePress(true); });
    connect(this, &QAbstractButton::released, this, [this] { animatePress(false); });
}

void QNButton::setButtonStyle(QNButtonStyle style)
{
    style_ = style;
    updateGeometry();
    update();
}

QString QNButton::shownText() const
{
    return QNButtonStyle::labelText(QNPalette::of(this), text());
}

QSize QNButton::sizeHint() const
{
    const QNPalette p = QNPalette::of(this);
    const QNButtonStyle::Look look = style_.look(p);
    const QFontMetricsF metrics(QNButtonStyle::labelFont(p));
    // Padding counts on both sides, and the result is rounded up so the label has room: an advance
    // of 80.3 with padding 22 gives 124.3, so 125 wide.
    const double width = metrics.horizontalAdvance(shownText()) + 2 * look.horizontalPadding;
    const double height = std::max(look.minimumHeight, metrics.height());
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize QNButton::minimumSizeHint() const
{
    return sizeHint();
}

bool QNButton::event(QEvent* event)
{
    // A theme can change the label's font and case, so the size hint must be renewed along with
    // the drawing.
    if (qnIsThemeEvent(event)) {
        updateGeometry();
        update();
    }
    return QAbstractButton::event(event);
}

void QNButton::animatePress(bool pressed)
{
    qnAnimateValue(animation_, this, pressProgress_, pressed ? 1.0 : 0.0, QNMotion::press(), [this](double progress) {
        pressProgress_ = progress;
        update();
    });
}

bool QNButton::hitButton(const QPoint& pos) const
{
    // The capsule over the whole frame, for every kind (a link reacts beyond its letters).
    QPainterPath capsule;
    const QRectF r = rect();
    // Half the shorter side gives round ends. In a 125 by 46 button the radius is 23, so a click
    // in the very corner misses.
    const double radius = std::min(r.width(), r.height()) / 2;
    capsule.addRoundedRect(r, radius, radius);
    return capsule.contains(pos);
}

void QNButton::paintEvent(QPaintEvent*)
{
    const QNPalette p = QNPalette::of(this);
    const QNButtonStyle::Look look = style_.look(p);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QRectF r = rect();
    const double scale = 1 - 0.02 * pressProgress_;
    painter.setOpacity(1 - 0.1 * pressProgress_);
    // Moving the centre to the origin before scaling makes the button shrink about its middle, to
    // 0.98 when fully pressed, instead of toward the top left.
    painter.translate(r.center());
    painter.scale(scale, scale);
    painter.translate(-r.center());

    const double radius = std::min(r.width(), r.height()) / 2;
    if (look.fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.fill);
        painter.drawRoundedRect(r, radius, radius);
    }
    if (look.ring.alpha() > 0) {
        // Stroked inside the edge.
        const QRectF inner = r.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(look.ring, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inner, radius - 0.5, radius - 0.5);
    }
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        QColor ring = p.brand;
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // A pen of width 2 reaches 1 to either side of its path, so the inset of 1 keeps the whole
        // ring inside the widget.
        painter.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    painter.setFont(QNButtonStyle::labelFont(p));
    // Disabling changes only the label colour; fill and ring stay as they are.
    painter.setPen(isEnabled() ? look.label : p.mutedForeground);
    painter.drawText(r, Qt::AlignCenter, shownText());
}

} // namespace QuillonUI

#include "moc_QNButtonStyle.cpp"

/*
 * Draws a capsule label with a dot and text, sized to fit its string. Colours and font are looked
 * up from the palette in effect at every measurement and paint, so nothing needs refreshing when
 * the theme changes except the layout and the pixels. The static helpers map a tone to its colours
 * for any given palette.
 */
#include "QuillonUI/Components/QNStatusPill.h"

#include "QuillonUI/Components/QNTypography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace QuillonUI {

namespace {
constexpr double dotSize = 5;
constexpr double gap = 5;
constexpr double horizontalPadding = 8;
constexpr double verticalPadding = 3;
} // namespace

QNStatusPill::QNStatusPill(const QString& text, Tone tone, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , tone_(tone)
{
    // Layouts may neither stretch nor squeeze the pill, so sizeHint() decides its size.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QNStatusPill::setText(const QString& text)
{
    text_ = text;
    // The width depends on the text, so the layout must ask again; setTone() only repaints.
    updateGeometry();
    update();
}

void QNStatusPill::setTone(Tone tone)
{
    tone_ = tone;
    update();
}

QColor QNStatusPill::toneColor(const QNPalette& p, Tone tone)
{
    switch (tone) {
    case Tone::neutral:
        return p.mutedForeground;
    case Tone::success:
        return p.success;
    case Tone::danger:
        return p.destructive;
    case Tone::warning:
        return p.warning;
    case Tone::brand:
        return p.brand;
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return p.mutedForeground;
}

QColor QNStatusPill::tintColor(const QNPalette& p, Tone tone)
{
    QColor tint = toneColor(p, tone);
    // Scales the existing alpha: an opaque tone gives 0.12, one at 0.5 gives 0.06.
    tint.setAlphaF(tint.alphaF() * 0.12f);
    return tint;
}

QFont QNStatusPill::textFont(const QNPalette& p)
{
    return qnFont(p.monoFont, 11, QFont::Medium);
}

QSize QNStatusPill::sizeHint() const
{
    const QFontMetricsF metrics(textFont(QNPalette::of(this)));
    const double width = horizontalPadding * 2 + dotSize + gap + metrics.horizontalAdvance(text_);
    const double height = verticalPadding * 2 + std::max(dotSize, metrics.height());
    // Rounds up so the text is not cut: an advance of 40.3 gives 8 * 2 + 5 + 5 + 40.3 = 66.3, so
    // 67.
    return {int(std::ceil(width)), int(std::ceil(height))};
}

bool QNStatusPill::event(QEvent* event)
{
    if (qnIsThemeEvent(event)) {
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

void QNStatusPill::paintEvent(QPaintEvent*)
{
    const QNPalette p = QNPalette::of(this);
    const QColor tone = toneColor(p, tone_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double radius = r.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(tintColor(p, tone_));
    painter.drawRoundedRect(r, radius, radius);
    painter.setBrush(tone);
    painter.drawEllipse(QRectF(horizontalPadding, r.center().y() - dotSize / 2, dotSize, dotSize));
    painter.setFont(textFont(p));
    // Needed after NoPen above, or the text would not be drawn.
    painter.setPen(tone);
    const double textX = horizontalPadding + dotSize + gap;
    // The extra 1 gives the text some slack: at width 67 it gets 67 - 18 - 8 + 1 = 42.
    painter.drawText(QRectF(textX, 0, r.width() - textX - horizontalPadding + 1, r.height()),
        Qt::AlignLeft | Qt::AlignVCenter, text_);
}

} // namespace QuillonUI

#include "moc_QNStatusPill.cpp"

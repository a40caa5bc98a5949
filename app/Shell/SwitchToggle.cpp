/*
 * Paints a checkable button as a label followed by a rounded track with a knob. QAbstractButton
 * holds the checked state and handles clicks and keys; painting only reads it. sizeHint() and
 * paintEvent() measure the text with the same font and gap, so both must change together or the
 * track is cut off.
 */
#include "app/Shell/SwitchToggle.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/TextStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace Ferrowind {

SwitchToggle::SwitchToggle(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(textFont(TextStyle::caption));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchToggle::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + gap + trackWidth, std::max(metrics.height(), trackHeight) + 4};
}

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    painter.setFont(font());
    painter.setPen(isEnabled() ? QColor(Qt::white) : FerrowindTheme::muted());
    painter.drawText(QRect(0, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text());

    // Half a point in on each side, the one-point outline stays inside the 26 by 15 area.
    const QRectF track(textWidth + gap + 0.5, (height() - trackHeight) / 2.0 + 0.5, trackWidth - 1, trackHeight - 1);
    const qreal radius = track.height() / 2;
    painter.setPen(QPen(hasFocus() ? FerrowindTheme::mint() : FerrowindTheme::line(), 1));
    painter.setBrush(isChecked() ? FerrowindTheme::mint() : FerrowindTheme::raised());
    painter.drawRoundedRect(track, radius, radius);

    // The track is 25 by 14, so the knob is 11 across with 1.5 left around it. With its left edge
    // at 58.5, the knob sits at 60 when off and 71 when on.
    const qreal knob = track.height() - 3;
    const qreal x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? FerrowindTheme::canvas() : FerrowindTheme::muted());
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
}

} // namespace Ferrowind

#include "moc_SwitchToggle.cpp"

/*
 * Draws one agent's filter button by hand. Its included state is fixed at construction, so a
 * changed filter needs a new toggle.
 */
#include "app/Usage/AgentToggle.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FocusRing.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/TextStyle.h"
#include "app/Usage/QuietChoiceMenu.h"

#include <QPainter>

namespace Ferrowind {

AgentToggle::AgentToggle(const QString& key, bool included, QWidget* parent)
    : QAbstractButton(parent)
    , key_(key.toLower())
    , included_(included)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(textFont(TextStyle::caption, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Filter ") + QuietChoiceMenuView::spokenTitle(key_));
    ShellAccessibility::setValue(this, included ? QStringLiteral("Included") : QStringLiteral("Excluded"));
}

QSize AgentToggle::sizeHint() const
{
    // An 8-point dot, a 5-point gap, the text and 1 spare point: a key 40 points wide gives 54 by
    // 28.
    return {8 + 5 + fontMetrics().horizontalAdvance(key_) + 1, 28};
}

void AgentToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1.5 pen reaches 0.75 beyond the ellipse on both sides, so 6.5 points across fill the
    // 8-point box counted in sizeHint. At height 28 the ellipse starts at 10.75.
    const QRectF dot(0.75, (height() - 8) / 2.0 + 0.75, 6.5, 6.5);
    painter.setPen(QPen(included_ ? FerrowindTheme::mint() : [] {
        QColor c = FerrowindTheme::muted();
        c.setAlphaF(0.6F);
        return c;
    }(),
        1.5));
    painter.setBrush(included_ ? FerrowindTheme::mint() : QColor(Qt::transparent));
    painter.drawEllipse(dot);
    painter.setPen(included_ ? QColor(Qt::white) : FerrowindTheme::muted());
    // The text starts after the dot and gap, 8 + 5.
    painter.drawText(QRectF(13, 0, width() - 13, height()), Qt::AlignLeft | Qt::AlignVCenter, key_);
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), 4);
}

} // namespace Ferrowind

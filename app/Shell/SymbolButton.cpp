/*
 * Draws one coloured symbol, 14 points square, centred in a button of fixed size, and dims it
 * while the button is held down.
 */
#include "app/Shell/SymbolButton.h"

#include "app/Shell/SymbolIcon.h"

#include <QPainter>

namespace Ferrowind {

SymbolButton::SymbolButton(const QString& symbol, const QColor& color, QSize size, QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(symbol)
    , color_(color)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(size);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    constexpr int side = 14;
    // The pixmap is requested for the current device pixel ratio, which keeps it sharp on scaled
    // screens.
    painter.drawPixmap(
        (width() - side) / 2, (height() - side) / 2, SymbolIcon::pixmap(symbol_, color_, side, devicePixelRatioF()));
}

} // namespace Ferrowind

#include "moc_SymbolButton.cpp"

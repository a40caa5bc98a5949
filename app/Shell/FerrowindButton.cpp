#include "app/Shell/FerrowindButton.h"

#include "app/Shell/FerrowindControl.h"
#include "app/Shell/FocusRing.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace Ferrowind {

namespace {
constexpr int symbolGap = 6;
}

FerrowindButton::FerrowindButton(const QString& text, FerrowindButtonStyle style, QWidget* parent)
    : FerrowindButton(QString(), text, style, parent)
{
}

FerrowindButton::FerrowindButton(
    const QString& symbol, const QString& text, FerrowindButtonStyle style, QWidget* parent)
    : QPushButton(text, parent)
    , symbol_(symbol)
    , style_(style)
{
    setFont(systemFont(FerrowindControl::fontPixelSize, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAutoDefault(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FerrowindButton::setSymbol(const QString& symbol)
{
    symbol_ = symbol;
    updateGeometry();
    update();
}

void FerrowindButton::setButtonStyle(FerrowindButtonStyle style)
{
    style_ = style;
    update();
}

QSize FerrowindButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMarginsF padding = FerrowindControl::padding();
    int width = metrics.horizontalAdvance(shownText(text()));
    if (!symbol_.isEmpty())
        width += metrics.height() + (text().isEmpty() ? 0 : symbolGap);
    return {
        qCeil(width + padding.left() + padding.right()), qCeil(metrics.height() + padding.top() + padding.bottom())};
}

void FerrowindButton::paintEvent(QPaintEvent*)
{
    FerrowindControl control {style_.prominent, false, isDown(), hovering_, isEnabled()};
    const FerrowindControl::Look look = control.look();
    QPainter painter(this);
    painter.setOpacity(look.opacity);
    control.paintBody(painter, rect());

    const QFontMetrics metrics(font());
    const int symbolSize = metrics.height() - 2;
    int contentWidth = metrics.horizontalAdvance(shownText(text()));
    if (!symbol_.isEmpty())
        contentWidth += symbolSize + (text().isEmpty() ? 0 : symbolGap);
    int x = (width() - contentWidth) / 2;
    if (!symbol_.isEmpty()) {
        const QPixmap image = SymbolIcon::pixmap(symbol_, look.foreground, symbolSize, devicePixelRatioF());
        painter.drawPixmap(x, (height() - symbolSize) / 2, image);
        x += symbolSize + symbolGap;
    }
    painter.setFont(font());
    painter.setPen(look.foreground);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shownText(text()));
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        painter.setOpacity(1.0);
        paintFocusRing(painter, QRectF(rect()), FerrowindControl::cornerRadius);
    }
}

bool FerrowindButton::hitButton(const QPoint& position) const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), FerrowindControl::cornerRadius, FerrowindControl::cornerRadius);
    return path.contains(QPointF(position));
}

void FerrowindButton::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    QPushButton::enterEvent(event);
}

void FerrowindButton::leaveEvent(QEvent* event)
{
    hovering_ = false;
    QPushButton::leaveEvent(event);
}

} // namespace Ferrowind

#include "moc_FerrowindButton.cpp"

/*
 * Sizes, wraps and paints a push button whose body comes from FerrowindControl. Both sizeHint()
 * and paintEvent() take their text from shownLines(), so the measured and the drawn label break at
 * the same places. That method depends on the font, the maximum width, the symbol and the line
 * limit. The setters that affect size therefore call updateGeometry() as well as update(), while a
 * style change only repaints.
 */
#include "app/Shell/FerrowindButton.h"

#include "app/Shell/FerrowindControl.h"
#include "app/Shell/FocusRing.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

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
    // With this attribute Qt repaints the button when the pointer enters or leaves, so
    // enterEvent() and leaveEvent() only record the state.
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

void FerrowindButton::setLineLimit(int lines)
{
    // A negative limit becomes 0, which shownLines() treats as one unwrapped line.
    lineLimit_ = std::max(0, lines);
    updateGeometry();
    update();
}

namespace {

// `text` broken to `width` onto at most `limit` lines, the last elided when text is left over.
QStringList wrapped(const QString& text, const QFont& font, double width, int limit)
{
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // On the last allowed line the whole remaining text goes to the elider, not just the part
        // that fits, so an ellipsis appears exactly when something is left over.
        if (lines.size() + 1 == limit) {
            lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

QStringList FerrowindButton::shownLines() const
{
    const QString title = shownText(text());
    if (lineLimit_ == 0)
        return {title};
    const QMarginsF padding = FerrowindControl::padding();
    const QFontMetrics metrics(font());
    // The text gets its natural width or what the maximum width leaves inside the padding,
    // whichever is smaller. With a maximum of 200 and 11 of padding on each side that is at most
    // 178; a symbol in a 16-pixel-high font lowers it to 178 - 16 - 6 = 156.
    double room = std::min<double>(metrics.horizontalAdvance(title), maximumWidth() - padding.left() - padding.right());
    if (!symbol_.isEmpty())
        room = std::min<double>(room, maximumWidth() - padding.left() - padding.right() - metrics.height() - symbolGap);
    // A maximum width smaller than the padding would make the room negative, so it is kept at 1 or
    // more.
    return wrapped(title, font(), std::max(1.0, room), lineLimit_);
}

QSize FerrowindButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMarginsF padding = FerrowindControl::padding();
    int width = 0;
    const QStringList lines = shownLines();
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    if (!symbol_.isEmpty())
        width += metrics.height() + (text().isEmpty() ? 0 : symbolGap);
    const int textHeight = lineLimit_ == 0 ? metrics.height() : int(lines.size()) * metrics.lineSpacing();
    return {qCeil(width + padding.left() + padding.right()), qCeil(textHeight + padding.top() + padding.bottom())};
}

void FerrowindButton::paintEvent(QPaintEvent*)
{
    // The second value is hoverFeedback; being false, it keeps the body the same under the
    // pointer.
    FerrowindControl control {style_.prominent, false, isDown(), hovering_, isEnabled()};
    const FerrowindControl::Look look = control.look();
    QPainter painter(this);
    painter.setOpacity(look.opacity);
    control.paintBody(painter, rect());

    const QFontMetrics metrics(font());
    // Two pixels smaller than the square sizeHint() reserves, so the drawn content stays within
    // the hinted width.
    const int symbolSize = metrics.height() - 2;
    const QStringList lines = shownLines();
    int contentWidth = 0;
    for (const QString& line : lines)
        contentWidth = std::max(contentWidth, metrics.horizontalAdvance(line));
    if (!symbol_.isEmpty())
        contentWidth += symbolSize + (text().isEmpty() ? 0 : symbolGap);
    // Symbol and title are centred as one block. In a button 100 wide, a 14-pixel symbol, the gap
    // of 6 and a 40-pixel title make 60, so the symbol starts at 20 and the title at 40.
    int x = (width() - contentWidth) / 2;
    if (!symbol_.isEmpty()) {
        const QPixmap image = SymbolIcon::pixmap(symbol_, look.foreground, symbolSize, devicePixelRatioF());
        painter.drawPixmap(x, (height() - symbolSize) / 2, image);
        x += symbolSize + symbolGap;
    }
    painter.setFont(font());
    painter.setPen(look.foreground);
    painter.drawText(
        QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, lines.join(QLatin1Char('\n')));
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        // The ring is drawn at full strength even when the pressed look has dimmed the rest.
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

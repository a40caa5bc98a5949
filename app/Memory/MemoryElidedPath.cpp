/*
 * Draws a path on one or two lines for whatever width the widget has. The reported height and the
 * painting both come from the same line breaking, worked out anew on each call, so they agree as
 * long as the width and font do. Nothing is cached, so a resize needs no invalidation.
 */
#include "app/Memory/MemoryElidedPath.h"

#include "app/Shell/ShellText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace Ferrowind {

namespace {

// The text broken anywhere into lines of `width`.
QStringList wrapped(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.push_back(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

} // namespace

MemoryElidedPath::MemoryElidedPath(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , color_(color)
{
    setFont(font);
    setPlainToolTip(this, ShownText::shown(text));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList MemoryElidedPath::lines(int width) const
{
    // Keeps the first budget below positive even for a width of zero or less.
    width = std::max(width, 1);
    QStringList lines = wrapped(text_, font(), width);
    if (lines.size() <= 2)
        return lines;
    // Shorten in the middle until the rest fits on two lines.
    const QFontMetrics metrics(font());
    // Two full widths are tried first, but breaking between characters can leave part of a line
    // unused, so the budget shrinks by about one character a turn: at width 100 and 7 per
    // character it runs 200, 193, 186. The minimum step of 1 guarantees an end.
    for (int budget = 2 * width; budget > 0; budget -= std::max(1, metrics.averageCharWidth())) {
        lines = wrapped(metrics.elidedText(text_, Qt::ElideMiddle, budget), font(), width);
        if (lines.size() <= 2)
            return lines;
    }
    // Reached when no budget gave two lines.
    return {metrics.elidedText(text_, Qt::ElideMiddle, width)};
}

int MemoryElidedPath::heightForWidth(int width) const
{
    return static_cast<int>(lines(width).size()) * QFontMetrics(font()).lineSpacing();
}

QSize MemoryElidedPath::sizeHint() const
{
    // Asks for the unbroken path on one line; a narrower layout gets its second line through
    // heightForWidth.
    return {QFontMetrics(font()).horizontalAdvance(text_), QFontMetrics(font()).lineSpacing()};
}

QSize MemoryElidedPath::minimumSizeHint() const
{
    return {40, QFontMetrics(font()).lineSpacing()};
}

void MemoryElidedPath::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(color_);
    painter.setFont(font());
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    int y = 0;
    for (const QString& line : lines(width())) {
        painter.drawText(QRect(0, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

} // namespace Ferrowind

#include "moc_MemoryElidedPath.cpp"

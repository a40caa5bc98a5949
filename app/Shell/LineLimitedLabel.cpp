/*
 * Breaks a label's text into lines itself and draws them, in place of QLabel's own painting.
 * Measuring, painting and the cut test all go through linesFor(), so they share one set of
 * wrapping rules. Nothing is cached: lines are worked out again from the current text, font and
 * width on each call. Newlines count as spaces throughout.
 */
#include "app/Shell/LineLimitedLabel.h"

#include "app/Shell/FocusRing.h"
#include "app/Shell/ShellText.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace Ferrowind {

LineLimitedLabel::LineLimitedLabel(const QString& text, int maximumLines, QWidget* parent)
    : QLabel(text, parent)
    , maximumLines_(std::max(maximumLines, 1))
{
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

LineLimitedLabel* LineLimitedLabel::make(
    const QString& text, const QFont& font, const QColor& color, int maximumLines, QWidget* parent)
{
    auto* label = new LineLimitedLabel(text, maximumLines, parent);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

// Wrapped lines keep their trailing spaces, so joining them with no separator gives back the whole
// text when it fits. An elided last line breaks the match, and so does a width of 0 with any text,
// since no lines are shown.
bool LineLimitedLabel::isCut() const
{
    QString whole = text();
    whole.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return shownLines().join(QString()) != whole;
}

void LineLimitedLabel::refreshToolTip()
{
    // Text that fits passes an empty string, which replaces a tooltip left from a narrower width.
    setPlainToolTip(this, ShownText::shown(isCut() ? text() : QString()));
}

void LineLimitedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refreshToolTip();
}

void LineLimitedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new font can change where lines break without any resize.
    if (event->type() == QEvent::FontChange)
        refreshToolTip();
}

void LineLimitedLabel::setMaximumLines(int lines)
{
    // linesFor() stops when its line number equals the limit; 0 would never match and the text
    // would wrap without end.
    lines = std::max(lines, 1);
    if (lines == maximumLines_)
        return;
    maximumLines_ = lines;
    updateGeometry();
    update();
}

QStringList LineLimitedLabel::linesFor(int width) const
{
    QStringList lines;
    if (width <= 0)
        return lines;
    const QFontMetrics metrics(font());
    QString text = this->text();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With a limit of 2, one line is stored when the second is created, so 1 + 1 matches and
        // the second takes all remaining text. Eliding leaves it unchanged if it fits.
        if (lines.size() + 1 == maximumLines_) {
            // The last line allowed holds the rest of the text, elided.
            lines.push_back(metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.push_back(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

QStringList LineLimitedLabel::shownLines() const
{
    return linesFor(contentsRect().width());
}

QSize LineLimitedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    QString text = this->text();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Asks for the whole text on one line. The zero minimum width lets a layout give less, and
    // heightForWidth() then supplies the taller size.
    return {metrics.horizontalAdvance(text) + 2, metrics.lineSpacing()};
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).lineSpacing()};
}

int LineLimitedLabel::heightForWidth(int width) const
{
    // At least one line is counted, so a width of 0 still yields a usable height. Three lines at a
    // spacing of 16 give 48.
    const auto lines = static_cast<int>(std::max<qsizetype>(linesFor(width).size(), 1));
    return lines * QFontMetrics(font()).lineSpacing();
}

void LineLimitedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QFontMetrics metrics(font());
    const QRect area = contentsRect();
    int top = area.top();
    for (const QString& line : linesFor(area.width())) {
        painter.drawText(QRect(area.left(), top, area.width(), metrics.lineSpacing()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        top += metrics.lineSpacing();
    }
    if (ringed_ && hasFocus())
        paintFocusRing(painter, QRectF(rect()), 4);
}

void LineLimitedLabel::focusInEvent(QFocusEvent* event)
{
    // A click focuses without a ring; focus gained for another reason, such as Tab, shows it.
    ringed_ = event->reason() != Qt::MouseFocusReason;
    QLabel::focusInEvent(event);
    update();
}

void LineLimitedLabel::focusOutEvent(QFocusEvent* event)
{
    ringed_ = false;
    QLabel::focusOutEvent(event);
    update();
}

} // namespace Ferrowind

#include "moc_LineLimitedLabel.cpp"

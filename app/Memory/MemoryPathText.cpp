/*
 * Shows a path as read-only, selectable text whose height follows its width. Both size hints and
 * the resize handler ask heightForWidth, so the layout and the widget work from the same
 * measurement. With both scroll bars off, a height that is too small would simply hide the last
 * lines.
 */
#include "app/Memory/MemoryPathText.h"

#include "app/Shell/ShellText.h"

#include <QScrollBar>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace Ferrowind {

MemoryPathText::MemoryPathText(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    // A Tab stop that a screen reader would otherwise announce as a nameless text field.
    setAccessibleName(QStringLiteral("Path"));
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setFont(font);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    Ferrowind::setTextColor(this, color);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
    setPlainText(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int MemoryPathText::heightForWidth(int width) const
{
    // Measured on a clone, because setting a text width on the live document would lay out again
    // what is on screen. The floor of 1 keeps out negative widths, which QTextDocument takes as
    // "do not wrap". Rounding up turns 30.2 into 31.
    std::unique_ptr<QTextDocument> measure(document()->clone());
    measure->setTextWidth(std::max(1, width));
    return static_cast<int>(std::ceil(measure->size().height()));
}

QSize MemoryPathText::sizeHint() const
{
    const int width = std::max(this->width(), 120);
    return {120, heightForWidth(width)};
}

QSize MemoryPathText::minimumSizeHint() const
{
    return {40, heightForWidth(std::max(width(), 40))};
}

void MemoryPathText::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    const int needed = heightForWidth(width());
    // Setting the height can bring another resize event; at the same width that one finds the
    // heights equal and stops here.
    if (needed != height()) {
        setFixedHeight(needed);
        updateGeometry();
    }
}

} // namespace Ferrowind

#include "moc_MemoryPathText.cpp"

/*
 * Places items from left to right and starts a new line when the next one no longer fits.
 * doLayout() does both the measuring and the placing, so the reported height and the actual
 * positions follow the same line breaks. Lines are made from the visible items at their size
 * hints.
 */
#include "app/Shell/FlowLayout.h"

#include <QWidget>

namespace Ferrowind {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : HeightForWidthLayout(horizontalSpacing, verticalSpacing, parent)
{
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // The largest width and height may come from different items: minimums of 50 by 10 and 30 by
    // 20 give 50 by 20, enough for any one item on a line of its own.
    for (const QLayoutItem* item : items())
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // Ideally everything sits on one line.
    const QList<QLayoutItem*> visible = visibleItems();
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : visible) {
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    // The clamp keeps the spacing at zero when no item is visible.
    width += std::max(0, static_cast<int>(visible.size()) - 1) * horizontalSpacing();
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

// Returns the height needed at the width of `rect`, margins included; items are moved only when
// `apply` is true.
int FlowLayout::doLayout(const QRect& rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    int y = area.y();
    int lineStart = 0;
    int totalHeight = 0;

    // Collect one line at a time, then place it with every item centred in the line's height.
    const QList<QLayoutItem*> visible = visibleItems();
    while (lineStart < visible.size()) {
        int lineWidth = 0;
        int lineHeight = 0;
        int lineEnd = lineStart;
        while (lineEnd < visible.size()) {
            const QSize hint = visible[lineEnd]->sizeHint();
            const int needed = lineWidth + (lineEnd > lineStart ? horizontalSpacing() : 0) + hint.width();
            // The first item of a line is accepted whatever its width, so each pass takes at least
            // one item and the outer loop ends. With 100 available, spacing 8 and widths 40, 40
            // and 30, two items need 88 and a third would need 126, so it starts the next line.
            if (lineEnd > lineStart && needed > area.width())
                break;
            lineWidth = needed;
            lineHeight = std::max(lineHeight, hint.height());
            ++lineEnd;
        }
        if (apply) {
            int x = area.x();
            for (int i = lineStart; i < lineEnd; ++i) {
                const QSize hint = visible[i]->sizeHint();
                // An item wider than the area is narrowed to it instead of running past the edge.
                const int itemWidth = std::min(hint.width(), area.width());
                visible[i]->setGeometry(QRect(x, y + (lineHeight - hint.height()) / 2, itemWidth, hint.height()));
                x += itemWidth + horizontalSpacing();
            }
        }
        // Measured before the spacing is added, so none trails the last line: two lines of 20 with
        // spacing 6 give 46.
        totalHeight = y + lineHeight - area.y();
        y += lineHeight + verticalSpacing();
        lineStart = lineEnd;
    }
    return totalHeight + margins.top() + margins.bottom();
}

} // namespace Ferrowind

#include "moc_FlowLayout.cpp"

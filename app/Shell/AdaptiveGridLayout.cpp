/*
 * Places the visible items row by row in equal-width columns whose number follows the available
 * width. One routine, doLayout, both measures and places: it returns the height needed, margins
 * included, and moves items only when apply is true, so the measured height and the placement
 * cannot drift apart.
 */
#include "app/Shell/AdaptiveGridLayout.h"

#include <QWidget>

namespace Ferrowind {

// The maximum's clamp reads minimumColumnWidth_, so that member must stay declared before
// maximumColumnWidth_.
AdaptiveGridLayout::AdaptiveGridLayout(
    int minimumColumnWidth, int maximumColumnWidth, int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : HeightForWidthLayout(horizontalSpacing, verticalSpacing, parent)
    , minimumColumnWidth_(std::max(1, minimumColumnWidth))
    , maximumColumnWidth_(std::max(minimumColumnWidth_, maximumColumnWidth))
{
}

int AdaptiveGridLayout::columnsForWidth(int width) const
{
    // n columns need only n - 1 gaps, so one gap is added to the width before dividing. With a
    // minimum of 200 and a gap of 12, width 624 gives 636 / 212 = 3 columns, and 623 gives 2.
    return std::max(1, (width + horizontalSpacing()) / (minimumColumnWidth_ + horizontalSpacing()));
}

QSize AdaptiveGridLayout::minimumSize() const
{
    const QMargins margins = contentsMargins();
    return {minimumColumnWidth_ + margins.left() + margins.right(), margins.top() + margins.bottom()};
}

QSize AdaptiveGridLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int width = minimumColumnWidth_ * 2 + horizontalSpacing() + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

int AdaptiveGridLayout::doLayout(const QRect& rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    const QList<QLayoutItem*> visible = visibleItems();
    const int columns = columnsForWidth(area.width());
    const int columnWidth
        = std::min(maximumColumnWidth_, std::max(1, (area.width() - (columns - 1) * horizontalSpacing()) / columns));
    int y = area.y();
    for (int rowStart = 0; rowStart < visible.size(); rowStart += columns) {
        const int rowEnd = std::min<int>(rowStart + columns, static_cast<int>(visible.size()));
        int rowHeight = 0;
        for (int i = rowStart; i < rowEnd; ++i) {
            QLayoutItem* item = visible[i];
            // Items whose height depends on their width are measured at the final column width,
            // since wrapped text grows taller in a narrow column.
            const int height
                = item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, height);
        }
        if (apply) {
            for (int i = rowStart; i < rowEnd; ++i) {
                const int column = i - rowStart;
                visible[i]->setGeometry(
                    QRect(area.x() + column * (columnWidth + horizontalSpacing()), y, columnWidth, rowHeight));
            }
        }
        y += rowHeight + verticalSpacing();
    }
    // The loop adds a gap after the last row too, which is taken off here; with no items there is
    // none to remove.
    const int used = visible.isEmpty() ? 0 : y - verticalSpacing() - area.y();
    return used + margins.top() + margins.bottom();
}

} // namespace Ferrowind

#include "moc_AdaptiveGridLayout.cpp"

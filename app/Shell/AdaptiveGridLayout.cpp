#include "app/Shell/AdaptiveGridLayout.h"

#include <QWidget>

namespace Ferrowind {

AdaptiveGridLayout::AdaptiveGridLayout(
    int minimumColumnWidth, int maximumColumnWidth, int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent)
    , minimumColumnWidth_(std::max(1, minimumColumnWidth))
    , maximumColumnWidth_(std::max(minimumColumnWidth_, maximumColumnWidth))
    , horizontalSpacing_(horizontalSpacing)
    , verticalSpacing_(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void AdaptiveGridLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

int AdaptiveGridLayout::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const
{
    return items_.value(index);
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    return items_.takeAt(index);
}

int AdaptiveGridLayout::columnsForWidth(int width) const
{
    return std::max(1, (width + horizontalSpacing_) / (minimumColumnWidth_ + horizontalSpacing_));
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize AdaptiveGridLayout::minimumSize() const
{
    const QMargins margins = contentsMargins();
    return {minimumColumnWidth_ + margins.left() + margins.right(), margins.top() + margins.bottom()};
}

QSize AdaptiveGridLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int width = minimumColumnWidth_ * 2 + horizontalSpacing_ + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

void AdaptiveGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int AdaptiveGridLayout::doLayout(const QRect& rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    QList<QLayoutItem*> visible;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty())
            visible.append(item);
    }
    const int columns = columnsForWidth(area.width());
    const int columnWidth
        = std::min(maximumColumnWidth_, std::max(1, (area.width() - (columns - 1) * horizontalSpacing_) / columns));
    int y = area.y();
    for (int rowStart = 0; rowStart < visible.size(); rowStart += columns) {
        const int rowEnd = std::min<int>(rowStart + columns, static_cast<int>(visible.size()));
        int rowHeight = 0;
        for (int i = rowStart; i < rowEnd; ++i) {
            QLayoutItem* item = visible[i];
            const int height
                = item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, height);
        }
        if (apply) {
            for (int i = rowStart; i < rowEnd; ++i) {
                const int column = i - rowStart;
                visible[i]->setGeometry(
                    QRect(area.x() + column * (columnWidth + horizontalSpacing_), y, columnWidth, rowHeight));
            }
        }
        y += rowHeight + verticalSpacing_;
    }
    const int used = visible.isEmpty() ? 0 : y - verticalSpacing_ - area.y();
    return used + margins.top() + margins.bottom();
}

} // namespace Ferrowind

/*
 * Stores a wrapping layout's items and sends both measuring and placing through the subclass's
 * doLayout(), so both follow the same line breaks.
 */
#include "app/Shell/HeightForWidthLayout.h"

#include <QWidget>

namespace Ferrowind {

HeightForWidthLayout::HeightForWidthLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent)
    , horizontalSpacing_(horizontalSpacing)
    , verticalSpacing_(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

HeightForWidthLayout::~HeightForWidthLayout()
{
    // takeAt() returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void HeightForWidthLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

int HeightForWidthLayout::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem* HeightForWidthLayout::itemAt(int index) const
{
    // value() yields null past either end, which Qt relies on when it walks a layout's items.
    return items_.value(index);
}

QLayoutItem* HeightForWidthLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    return items_.takeAt(index);
}

int HeightForWidthLayout::heightForWidth(int width) const
{
    // Height 0 is a placeholder: the answer is the returned height, and no item moves.
    return doLayout(QRect(0, 0, width, 0), false);
}

void HeightForWidthLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

QList<QLayoutItem*> HeightForWidthLayout::visibleItems() const
{
    QList<QLayoutItem*> visible;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty())
            visible.append(item);
    }
    return visible;
}

} // namespace Ferrowind

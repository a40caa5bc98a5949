#include "app/Shell/FlowLayout.h"

#include <QWidget>

namespace Ferrowind {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , horizontalSpacing_(horizontalSpacing)
    , verticalSpacing_(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

int FlowLayout::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return items_.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    return items_.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // Ideally everything sits on one line.
    int width = 0;
    int height = 0;
    int visible = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
        ++visible;
    }
    width += std::max(0, visible - 1) * horizontalSpacing_;
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int FlowLayout::doLayout(const QRect& rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    int y = area.y();
    int lineStart = 0;
    int totalHeight = 0;

    // Collect one line at a time, then place it with every item centred in the line's height.
    QList<QLayoutItem*> visible;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty())
            visible.append(item);
    }
    while (lineStart < visible.size()) {
        int lineWidth = 0;
        int lineHeight = 0;
        int lineEnd = lineStart;
        while (lineEnd < visible.size()) {
            const QSize hint = visible[lineEnd]->sizeHint();
            const int needed = lineWidth + (lineEnd > lineStart ? horizontalSpacing_ : 0) + hint.width();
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
                const int itemWidth = std::min(hint.width(), area.width());
                visible[i]->setGeometry(QRect(x, y + (lineHeight - hint.height()) / 2, itemWidth, hint.height()));
                x += itemWidth + horizontalSpacing_;
            }
        }
        totalHeight = y + lineHeight - area.y();
        y += lineHeight + verticalSpacing_;
        lineStart = lineEnd;
    }
    return totalHeight + margins.top() + margins.bottom();
}

} // namespace Ferrowind

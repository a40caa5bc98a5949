/*
 * Lays out widgets in wrapping lines. `arrange()` breaks a list of sizes into rows, and both
 * `sizeThatFits()` and `place()` build on it, so the height reported and the positions given
 * follow the same breaks. The layout overrides feed them the current item sizes from `itemSizes()`
 * and turn the results into whole pixels. Sizes, origins and `items_` share one index order.
 */
#include "QuillonUI/Footer/QNFlow.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace QuillonUI {

QNFlow::QNFlow(double spacing, double lineSpacing, QWidget* parent)
    : QLayout(parent)
    , spacing_(spacing)
    , lineSpacing_(lineSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items. `takeAt(0)` unlinks each one before it is deleted and returns null
// once the list is empty, which ends the loop.
QNFlow::~QNFlow()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

std::vector<QNFlow::Row> QNFlow::arrange(double width, const std::vector<QSizeF>& sizes, double spacing)
{
    std::vector<Row> rows(1);
    for (std::size_t index = 0; index < sizes.size(); ++index) {
        const QSizeF size = sizes[index];
        // Width 100, spacing 10, items 40, 50 and 30: the second reaches exactly 100 and stays,
        // the third would need 140 and opens a new row.
        if (!rows.back().items.empty() && width < rows.back().width + spacing + size.width())
            rows.emplace_back();
        Row& row = rows.back();
        row.width = row.items.empty() ? size.width() : row.width + spacing + size.width();
        row.height = std::max(row.height, size.height());
        row.items.push_back(int(index));
    }
    // The row made up front stays empty when there are no sizes, so no items means no rows.
    std::erase_if(rows, [](const Row& row) { return row.items.empty(); });
    return rows;
}

QSizeF QNFlow::sizeThatFits(
    std::optional<double> width, const std::vector<QSizeF>& sizes, double spacing, double lineSpacing)
{
    const std::vector<Row> rows = arrange(width.value_or(std::numeric_limits<double>::infinity()), sizes, spacing);
    double widest = 0;
    double height = 0;
    for (const Row& row : rows) {
        widest = std::max(widest, row.width);
        height += row.height;
    }
    // Gaps lie only between rows: heights 20 and 30 with a line spacing of 5 give 55. The check
    // keeps `size() - 1` from wrapping round at zero rows.
    if (!rows.empty())
        height += lineSpacing * double(rows.size() - 1);
    return {width.value_or(widest), height};
}

std::vector<QPointF> QNFlow::place(
    const QRectF& bounds, const std::vector<QSizeF>& sizes, double spacing, double lineSpacing)
{
    std::vector<QPointF> origins(sizes.size());
    double y = bounds.top();
    for (const Row& row : arrange(bounds.width(), sizes, spacing)) {
        double x = bounds.left();
        for (const int index : row.items) {
            const QSizeF size = sizes[std::size_t(index)];
            // Half the spare height goes above the item: one 20 high in a row of 30 starts 5
            // lower.
            origins[std::size_t(index)] = {x, y + (row.height - size.height()) / 2};
            x += size.width() + spacing;
        }
        y += row.height + lineSpacing;
    }
    return origins;
}

void QNFlow::addItem(QLayoutItem* item)
{
    items_.append(item);
    invalidate();
}

int QNFlow::count() const
{
    return int(items_.size());
}

QLayoutItem* QNFlow::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* QNFlow::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    // Drops cached size data, since the remaining items may now break differently.
    invalidate();
    return items_.takeAt(index);
}

std::vector<QSizeF> QNFlow::itemSizes() const
{
    std::vector<QSizeF> sizes;
    sizes.reserve(std::size_t(items_.size()));
    // An empty item, such as a hidden widget, keeps a zero-size entry so that later indices still
    // match `items_`.
    for (QLayoutItem* item : items_)
        sizes.push_back(item->isEmpty() ? QSizeF(0, 0) : QSizeF(item->sizeHint()));
    return sizes;
}

int QNFlow::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // Margins come off before the rows are broken and go back on to the height, so the breaks
    // match those in `setGeometry()`.
    const QSizeF size = sizeThatFits(double(width - m.left() - m.right()), itemSizes(), spacing_, lineSpacing_);
    return int(std::ceil(size.height())) + m.top() + m.bottom();
}

QSize QNFlow::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QSizeF size = sizeThatFits(std::nullopt, itemSizes(), spacing_, lineSpacing_);
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))).grownBy(m);
}

QSize QNFlow::minimumSize() const
{
    // Any width works: a too-wide item sits alone on its line.
    QSize widest(0, 0);
    // Only the tallest item's height counts; the width stays 0 apart from the margins.
    for (QLayoutItem* item : items_)
        widest = widest.expandedTo(QSize(0, item->sizeHint().height()));
    return widest.grownBy(contentsMargins());
}

void QNFlow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRectF bounds = rect.marginsRemoved(contentsMargins());
    const std::vector<QSizeF> sizes = itemSizes();
    const std::vector<QPointF> origins = place(bounds, sizes, spacing_, lineSpacing_);
    for (qsizetype index = 0; index < items_.size(); ++index) {
        const std::size_t i = std::size_t(index);
        items_.at(index)->setGeometry(QRectF(origins[i], sizes[i]).toRect());
    }
}

} // namespace QuillonUI

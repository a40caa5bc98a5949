/*
 * Shows one page of a list of context files as row widgets and rebuilds that page from scratch on
 * each change. The list and the page number are kept here; the page control reads and writes the
 * number through a binding, so a choice made there arrives in setPage. Both setters store the new
 * state first, then bring the control up to date, then rebuild the rows.
 */
#include "app/Shell/PaginatedContextFiles.h"

#include "app/Shell/ContextPagination.h"
#include "app/Shell/DividerLine.h"

#include <QVBoxLayout>

#include <algorithm>

namespace Ferrowind {

using ContextCore::AIContextItem;

namespace {

QWidget* divider()
{
    QWidget* line = dividerLine(Qt::Horizontal);
    line->setObjectName(QStringLiteral("divider"));
    return line;
}

// Order counts: the ids 1, 2 and 2, 1 differ. Lists of different lengths compare unequal too.
bool sameIds(const std::vector<AIContextItem>& a, const std::vector<AIContextItem>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](const AIContextItem& x, const AIContextItem& y) { return x.id == y.id; });
}

} // namespace

PaginatedContextFiles::PaginatedContextFiles(
    std::vector<AIContextItem> items, ContextFileRow::PreviewAction preview, QWidget* parent)
    : QWidget(parent)
    , items_(std::move(items))
    , preview_(std::move(preview))
    , rowsHost_(new QWidget)
    , rowsLayout_(new QVBoxLayout(rowsHost_))
{
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    pagination_ = new ContextPagination(
        Binding<std::int64_t> {[this] { return page_; }, [this](const std::int64_t& page) { setPage(page); }},
        static_cast<std::int64_t>(items_.size()), pageSize, QStringLiteral("files"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(rowsHost_);
    layout->addSpacing(8);
    layout->addWidget(pagination_);
    layout->addStretch(1);
    rebuildRows();
}

void PaginatedContextFiles::setItems(std::vector<AIContextItem> items)
{
    // Compared before the move below, which replaces the old list.
    const bool reorder = !sameIds(items_, items);
    items_ = std::move(items);
    if (reorder)
        page_ = 0;
    pagination_->setTotal(static_cast<std::int64_t>(items_.size()));
    rebuildRows();
}

void PaginatedContextFiles::setPage(std::int64_t page)
{
    if (page_ == page)
        return;
    page_ = page;
    pagination_->refresh();
    rebuildRows();
}

QList<ContextFileRow*> PaginatedContextFiles::rows() const
{
    return rowsHost_->findChildren<ContextFileRow*>(Qt::FindDirectChildrenOnly);
}

void PaginatedContextFiles::rebuildRows()
{
    // takeAt hands over the layout item but not its widget, so each is deleted on its own, rows
    // and dividers alike.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto count = static_cast<std::int64_t>(items_.size());
    // With 23 items, page 2 shows indexes 20 to 22. Page 3 would start at 30, is cut to 23 and
    // comes out empty; a negative page counts as page 0.
    const std::int64_t first = std::min(count, std::max<std::int64_t>(0, page_) * pageSize);
    const std::int64_t last = std::min(count, first + pageSize);
    for (std::int64_t i = first; i < last; ++i) {
        rowsLayout_->addWidget(new ContextFileRow(items_[static_cast<std::size_t>(i)], preview_, rowsHost_));
        // Every row but the page's last one gets a divider.
        if (items_[static_cast<std::size_t>(i)].id != items_[static_cast<std::size_t>(last - 1)].id)
            rowsLayout_->addWidget(divider());
    }
    rowsHost_->setVisible(last > first);
}

} // namespace Ferrowind

#include "moc_PaginatedContextFiles.cpp"

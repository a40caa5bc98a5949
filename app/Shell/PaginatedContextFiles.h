#pragma once

#include "app/Shell/ContextFileRow.h"

#include "ContextCore/Discovery/AIContextItem.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class QVBoxLayout;

namespace Ferrowind {

class ContextPagination;

// Context files ten to a page as rows, with a page control below. Returns to the first page whenever
// the list's ids change (a file added or removed, or the order changed); other changes keep the page.
class PaginatedContextFiles : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int64_t pageSize = 10;

    PaginatedContextFiles(std::vector<ContextCore::AIContextItem> items, ContextFileRow::PreviewAction preview,
        QWidget* parent = nullptr);

    void setItems(std::vector<ContextCore::AIContextItem> items);
    const std::vector<ContextCore::AIContextItem>& items() const { return items_; }

    std::int64_t page() const { return page_; }
    void setPage(std::int64_t page);

    ContextPagination* pagination() const { return pagination_; }
    QList<ContextFileRow*> rows() const;

private:
    void rebuildRows();

    std::vector<ContextCore::AIContextItem> items_;
    ContextFileRow::PreviewAction preview_;
    std::int64_t page_ = 0;
    QWidget* rowsHost_;
    QVBoxLayout* rowsLayout_;
    ContextPagination* pagination_;
};

} // namespace Ferrowind

/*
 * Shows which items the current page covers and steps a zero-based page index that lives in the
 * binding. A button click writes a clamped index to the binding and then calls refresh, which
 * reads it back to set the label and the button states. The binding is not watched here, so an
 * owner that changes the page itself must call refresh.
 */
#include "app/Shell/ContextPagination.h"

#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace Ferrowind {

ContextPagination::ContextPagination(
    Binding<std::int64_t> page, std::int64_t total, std::int64_t pageSize, const QString& noun, QWidget* parent)
    : QWidget(parent)
    , page_(std::move(page))
    , total_(total)
    // No caller passes a page size below 1; treat one as 1 rather than divide by zero.
    , pageSize_(std::max<std::int64_t>(1, pageSize))
    , noun_(noun)
    , range_(makeText({}, textFont(TextStyle::caption), FerrowindTheme::muted()))
    , previous_(new FerrowindButton(QStringLiteral("chevron.left"), QStringLiteral("Previous")))
    , next_(new FerrowindButton(QStringLiteral("chevron.right"), QStringLiteral("Next")))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(range_);
    layout->addStretch(1);
    layout->addWidget(previous_);
    layout->addWidget(next_);
    connect(previous_, &QAbstractButton::clicked, this, [this] {
        // The page is read at click time, so a change made by the owner since the last refresh is
        // respected.
        page_.set(std::max<std::int64_t>(0, page_.get() - 1));
        refresh();
    });
    connect(next_, &QAbstractButton::clicked, this, [this] {
        page_.set(std::min(page_.get() + 1, lastPageIndex(total_, pageSize_)));
        refresh();
    });
    refresh();
}

void ContextPagination::setTotal(std::int64_t total)
{
    // The bound page is left as it is, even when the new total has fewer pages.
    total_ = total;
    refresh();
}

std::int64_t ContextPagination::lastPageIndex(std::int64_t total, std::int64_t pageSize)
{
    pageSize = std::max<std::int64_t>(1, pageSize);
    // With 10 per page, 25 items give 24 / 10 = 2 and 20 items give 19 / 10 = 1. The outer max
    // covers a total of 0, where a page size of 1 would give -1.
    return std::max<std::int64_t>(0, (total - 1) / pageSize);
}

QString ContextPagination::rangeText(
    std::int64_t page, std::int64_t total, std::int64_t pageSize, const QString& noun, const QLocale& locale)
{
    if (total == 0)
        return QStringLiteral("No ") + noun;
    pageSize = std::max<std::int64_t>(1, pageSize);
    // Page 2 of 25 items at 10 per page runs from 21 to min(30, 25) = 25. Capping the start as
    // well keeps a page past the end from showing a range that begins beyond the total.
    const std::int64_t first = std::min(page * pageSize + 1, total);
    const std::int64_t last = std::min((page + 1) * pageSize, total);
    return QString::number(first) + QStringLiteral("–") + QString::number(last) + QStringLiteral(" of ")
        + locale.toString(static_cast<qlonglong>(total)) + QStringLiteral(" ") + noun;
}

QString ContextPagination::rangeText() const
{
    return range_->text();
}

void ContextPagination::refresh()
{
    const std::int64_t page = page_.get();
    range_->setText(rangeText(page, total_, pageSize_, noun_));
    // A total equal to the page size still fits on one page, so the buttons stay hidden.
    const bool paged = total_ > pageSize_;
    previous_->setVisible(paged);
    next_->setVisible(paged);
    previous_->setEnabled(page > 0);
    next_->setEnabled(page < lastPageIndex(total_, pageSize_));
}

} // namespace Ferrowind

#include "moc_ContextPagination.cpp"

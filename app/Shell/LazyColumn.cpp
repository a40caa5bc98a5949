/*
 * Positions rows by hand, without a layout, and reports a total height made of measured and
 * estimated row heights. Scrolling, moving, showing and row size requests queue a call to
 * arrange(), while a resize calls it directly. arrange() finds the range near the viewport,
 * deletes built rows outside it, builds and measures those inside, and repeats while heights
 * change. A row that leaves the range is later rebuilt by the factory, so state that must survive
 * scrolling has to live outside the row widget.
 */
#include "app/Shell/LazyColumn.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <numeric>

namespace Ferrowind {

LazyColumn::LazyColumn(int spacing, QWidget* parent)
    : QWidget(parent)
    , spacing_(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LazyColumn::setFactory(Factory factory)
{
    factory_ = std::move(factory);
}

// Building waits for the queued arrange(), so builtRows() is empty right after this call. A
// negative count gives an empty column, and the last height estimate is kept for the new rows.
void LazyColumn::reset(int count)
{
    for (auto& [index, row] : built_) {
        row->removeEventFilter(this);
        row->hide();
        // The click that asked for the reset may come from inside a row.
        row->deleteLater();
    }
    built_.clear();
    heights_.assign(static_cast<std::size_t>(std::max(count, 0)), -1);
    updateGeometry();
    scheduleArrange();
}

QList<QWidget*> LazyColumn::builtRows() const
{
    QList<QWidget*> rows;
    for (const auto& [index, row] : built_)
        rows.push_back(row);
    return rows;
}

QWidget* LazyColumn::builtRow(int index) const
{
    const auto found = built_.find(index);
    return found == built_.end() ? nullptr : found->second;
}

int LazyColumn::rowTop(int index) const
{
    const std::vector<int> tops = offsets();
    // Out-of-range indexes are clamped: with 5 rows, 9 gives the top of row 4 and -1 that of row
    // 0.
    return tops.empty() ? 0 : tops[static_cast<std::size_t>(std::clamp(index, 0, count() - 1))];
}

int LazyColumn::heightAt(int index) const
{
    const int measured = heights_[static_cast<std::size_t>(index)];
    return measured >= 0 ? measured : estimate_;
}

int LazyColumn::measure(QWidget* row, int width) const
{
    // The minimum hint is a floor, so a row whose height for this width comes out smaller is not
    // squeezed.
    if (row->hasHeightForWidth())
        return std::max(row->heightForWidth(width), row->minimumSizeHint().height());
    return row->sizeHint().height();
}

std::vector<int> LazyColumn::offsets() const
{
    std::vector<int> tops(heights_.size());
    int top = 0;
    for (std::size_t index = 0; index < heights_.size(); ++index) {
        tops[index] = top;
        top += heightAt(static_cast<int>(index)) + spacing_;
    }
    return tops;
}

int LazyColumn::totalHeight() const
{
    if (heights_.empty())
        return 0;
    // Gaps lie only between rows: three rows of 100 with spacing 10 make 320, not 330.
    int total = spacing_ * (count() - 1);
    for (int index = 0; index < count(); ++index)
        total += heightAt(index);
    return total;
}

QSize LazyColumn::sizeHint() const
{
    return {0, totalHeight()};
}

QSize LazyColumn::minimumSizeHint() const
{
    return {0, 0};
}

int LazyColumn::heightForWidth(int) const
{
    // Heights are known only at the width the rows were last measured at; the resize that follows
    // a new width measures again and asks for a new geometry.
    return totalHeight();
}

// Returns a half-open range, first included and last excluded. The tops must be in ascending
// order, since both ends are found by binary search.
std::pair<int, int> LazyColumn::visibleRange(const std::vector<int>& tops) const
{
    // Outside a scroll view, the part of the column on screen.
    QRect shown = visibleRegion().boundingRect();
    if (scroll_) {
        const QWidget* viewport = scroll_->viewport();
        // The viewport in the column's own coordinates: if 500 of the column is scrolled off the
        // top, shown starts at y 500.
        shown = QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size());
    }
    int top = shown.top();
    // QRect::bottom() is the last row of pixels inside the rectangle, so 1 is added to get an
    // exclusive edge.
    int bottom = shown.bottom() + 1;
    top -= overscan;
    bottom += overscan;
    // The first row whose bottom is below `top`, and the rows that start above `bottom`.
    int first = 0;
    // Steps back one from the first row starting after `top`. With tops 0, 110, 220 and 330 and
    // `top` at 150, the search lands on row 2 and first becomes 1, the row that may still reach
    // past 150.
    const auto firstBelow = std::upper_bound(tops.begin(), tops.end(), top);
    if (firstBelow != tops.begin())
        first = static_cast<int>(std::distance(tops.begin(), firstBelow)) - 1;
    // A row starting exactly at `bottom` is left out: with those tops and `bottom` at 330, last is
    // 3 and rows 1 and 2 are built.
    const int last = static_cast<int>(std::distance(tops.begin(), std::lower_bound(tops.begin(), tops.end(), bottom)));
    return {first, std::min(last, count())};
}

void LazyColumn::scheduleArrange()
{
    if (scheduled_)
        return;
    scheduled_ = true;
    // Queuing merges a burst of requests into one pass. Qt drops the call if the column is
    // destroyed first, and the flag is cleared before arranging so that requests raised during the
    // pass queue another.
    QMetaObject::invokeMethod(
        this,
        [this] {
            scheduled_ = false;
            arrange();
        },
        Qt::QueuedConnection);
}

void LazyColumn::arrange()
{
    // Nothing is made for a column that is not on screen; showing it arranges it.
    if (arranging_ || !factory_ || !isVisible())
        return;
    attach();
    // resizeEvent() calls arrange() directly, so this flag keeps a nested call from changing
    // built_ while it is being walked.
    arranging_ = true;
    const int width = this->width();
    // Wrapped heights hold for one width only. The estimate is kept, so unmeasured rows still have
    // a plausible height.
    if (width != measuredWidth_) {
        measuredWidth_ = width;
        std::fill(heights_.begin(), heights_.end(), -1);
    }
    const int before = totalHeight();
    std::vector<int> tops = offsets();
    auto [first, last] = visibleRange(tops);
    // Building rows measures them, which moves the rows below; a few passes settle it.
    for (int pass = 0; pass < 3; ++pass) {
        for (auto it = built_.begin(); it != built_.end();) {
            if (it->first < first || it->first >= last) {
                it->second->removeEventFilter(this);
                it->second->hide();
                it->second->deleteLater();
                it = built_.erase(it);
            } else {
                ++it;
            }
        }
        bool changed = false;
        for (int index = first; index < last; ++index) {
            // The new map entry starts null and is filled through this reference. The factory must
            // return a widget, which becomes a child of the column, and must not call reset(),
            // which would destroy the entry.
            QWidget*& row = built_[index];
            if (!row) {
                row = factory_(index);
                row->setParent(this);
                row->installEventFilter(this);
            }
            // Rows already built are measured again too, which is how an unfolded row gets its new
            // height.
            const int measured = measure(row, width);
            if (heights_[static_cast<std::size_t>(index)] != measured) {
                heights_[static_cast<std::size_t>(index)] = measured;
                changed = true;
            }
        }
        if (!changed)
            break;
        int known = 0;
        long long sum = 0;
        for (int height : heights_) {
            if (height >= 0) {
                ++known;
                sum += height;
            }
        }
        // Measured heights of 100 and 141 give an estimate of 120, rounded down. A better estimate
        // also shifts the tops of rows below unmeasured ones.
        if (known > 0)
            estimate_ = static_cast<int>(sum / known);
        // Done after the last pass as well, so the placement below uses the heights just measured.
        tops = offsets();
        std::tie(first, last) = visibleRange(tops);
    }
    for (auto& [index, row] : built_) {
        row->setGeometry(0, tops[static_cast<std::size_t>(index)], width, heightAt(index));
        row->show();
    }
    arranging_ = false;
    // Asking the parent for a new layout only when the total changed keeps arranging and layout
    // from triggering each other endlessly.
    if (totalHeight() != before)
        updateGeometry();
}

void LazyColumn::attach()
{
    if (scroll_)
        return;
    // Ancestors are collected first and watched only if a scroll area turns up; otherwise the next
    // call searches again.
    QList<QWidget*> between;
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(ancestor)) {
            scroll_ = scroll;
            connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyColumn::scheduleArrange);
            // The viewport's size, and every move of the column's ancestors inside it (scrolling
            // moves the scroll view's content; a section above that grows moves the column).
            between.push_back(scroll->viewport());
            for (QWidget* watched : between) {
                watched->installEventFilter(this);
                watched_.push_back(watched);
            }
            break;
        }
        between.push_back(ancestor);
    }
}

void LazyColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void LazyColumn::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    scheduleArrange();
}

void LazyColumn::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
    scheduleArrange();
}

bool LazyColumn::event(QEvent* event)
{
    // A row asked for a new size (one that unfolds).
    if (event->type() == QEvent::LayoutRequest)
        scheduleArrange();
    if (event->type() == QEvent::ParentChange) {
        // Drops all ties to the old scroll area so that attach() can find the new one. The guarded
        // pointers are null for objects already destroyed.
        if (scroll_)
            disconnect(scroll_->verticalScrollBar(), nullptr, this, nullptr);
        for (const QPointer<QWidget>& watched : watched_) {
            if (watched)
                watched->removeEventFilter(this);
        }
        watched_.clear();
        scroll_ = nullptr;
    }
    return QWidget::event(event);
}

bool LazyColumn::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // Moves and resizes of rows are ignored because arrange() causes them itself; from a row, only
    // a layout request counts.
    if ((type == QEvent::Resize || type == QEvent::Move) && watched != this && watched->parent() != this)
        scheduleArrange();
    else if (event->type() == QEvent::LayoutRequest && watched->parent() == this)
        scheduleArrange();
    return QWidget::eventFilter(watched, event);
}

} // namespace Ferrowind

#include "moc_LazyColumn.cpp"

/*
 * Builds a list screen's fixed column once and then changes only what its sections show. A rebuild
 * typically clears the rows, adds new ones, shows or clears the empty notice and sets the pager's
 * total. Rows live directly in the list's layout, which rows() reads back, so there is no second
 * record to keep in step. Scrolling helpers work on the scroll area that wraps the column.
 */
#include "app/Shell/ListScreenScaffold.h"

#include "app/Shell/ContextPagination.h"
#include "app/Shell/EmptyNoticeSlot.h"
#include "app/Shell/RefreshBannerSlot.h"
#include "app/Shell/ScreenScaffold.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Ferrowind {

ListScreenScaffold::ListScreenScaffold(QWidget* screen, Parts parts)
    : QObject(screen)
{
    // The parts join the column in reading order, which is also the keyboard focus order.
    QVBoxLayout* column = ScreenScaffold::scrollingColumn(screen, 18, &scroll_);
    column->addWidget(parts.header);
    if (parts.addControls)
        parts.addControls(column);

    bannerSlot_ = new RefreshBannerSlot(screen);
    column->addWidget(bannerSlot_);

    list_ = new QWidget(screen);
    list_->setObjectName(parts.listName);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(9);
    column->addWidget(list_);

    emptySlot_ = new EmptyNoticeSlot(screen);
    column->addWidget(emptySlot_);

    // The pager starts with a total of 0 until setTotal() supplies the real one.
    pagination_ = new ContextPagination(std::move(parts.page), 0, parts.pageSize, parts.pageNoun, screen);
    column->addWidget(pagination_);
    // The stretch takes spare height, so a short list stays at the top instead of spreading out.
    column->addStretch(1);
}

RefreshContinuityBanner* ListScreenScaffold::banner() const
{
    return bannerSlot_->banner();
}

ContentUnavailableView* ListScreenScaffold::emptyNotice() const
{
    return emptySlot_->notice();
}

QList<QWidget*> ListScreenScaffold::rows() const
{
    QList<QWidget*> rows;
    for (int index = 0; index < listLayout_->count(); ++index)
        if (QWidget* widget = listLayout_->itemAt(index)->widget())
            rows.push_back(widget);
    return rows;
}

void ListScreenScaffold::addRow(QWidget* row)
{
    listLayout_->addWidget(row);
}

void ListScreenScaffold::clearRows()
{
    ScreenScaffold::removeWidgetsLater(listLayout_);
}

void ListScreenScaffold::showEmptyNotice(const QString& title, const QString& symbol, const QString& description)
{
    // The notice stands in for the list: an empty list would still take the column's spacing.
    list_->setVisible(!rows().isEmpty());
    emptySlot_->showNotice(title, symbol, description);
}

void ListScreenScaffold::clearEmptyNotice()
{
    emptySlot_->clear();
    list_->setVisible(true);
}

void ListScreenScaffold::setTotal(std::int64_t total)
{
    // The total goes in before the refresh so that the pager redraws with the new figure.
    pagination_->setTotal(total);
    pagination_->refresh();
}

void ListScreenScaffold::scrollToList()
{
    QScrollBar* bar = scroll_->verticalScrollBar();
    // The list's top in content coordinates, limited to what the bar can reach: a top at 900 with
    // a maximum of 600 gives 600.
    const int target = std::clamp(list_->mapTo(scroll_->widget(), QPoint(0, 0)).y(), bar->minimum(), bar->maximum());
    if (bar->value() == target)
        return;
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(target);
    // The animation deletes itself when it ends, so repeated page changes do not pile up objects
    // under the scaffold.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ListScreenScaffold::keepInView(QWidget* widget)
{
    // New rows show, and the column settles, once control returns to the event loop.
    const auto reveal = [this, widget] {
        // Applies any pending layout first; otherwise the scroll would aim at the widget's old
        // position.
        if (QLayout* column = scroll_->widget()->layout())
            column->activate();
        // The vertical margin of 18 matches the column's spacing, leaving one section gap beside
        // the widget.
        scroll_->ensureWidgetVisible(widget, 0, 18);
    };
    // With the widget as context, the timer's call is dropped if the widget is deleted first, so
    // reveal never uses a dangling pointer to it.
    QTimer::singleShot(0, widget, reveal);
    // Rows nested in the column may settle a few turns later and move the widget again.
    QTimer::singleShot(120, widget, reveal);
}

} // namespace Ferrowind

#include "moc_ListScreenScaffold.cpp"

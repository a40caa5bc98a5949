/*
 * Works out the order in which a screen's controls are visited from where they lie on it. The
 * stops are gathered first, each with its rectangle freed of scrolling, then cut into rows and
 * columns again and again until single widgets remain or no cut is possible. Giving focus is a
 * separate step that also scrolls the chosen widget into view.
 */
#include "app/Shell/ReadingOrder.h"

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace Ferrowind::ReadingOrder {

namespace {

struct Placed {
    QWidget* widget;
    QRect rect;
};

// Splits `items` where nothing crosses a line across them (rows first, then columns) and orders each
// part the same way: the cut that page readers use to find reading order.
void order(QList<Placed> items, QList<QWidget*>& out)
{
    if (items.size() <= 1) {
        for (const Placed& item : items)
            out << item.widget;
        return;
    }
    // Sorts `items` along one axis and starts a new part wherever an item begins at or past the
    // furthest end so far, less one pixel. With spans 0-20, 5-18 and 19-40 the third starts a new
    // part, since 19 >= 20 - 1; starting at 18 it would join the first two.
    const auto split = [&](auto start, auto end) {
        std::stable_sort(items.begin(), items.end(), [&](const Placed& a, const Placed& b) {
            return start(a.rect) != start(b.rect) ? start(a.rect) < start(b.rect) : end(a.rect) < end(b.rect);
        });
        QList<QList<Placed>> parts {{items.front()}};
        int reach = end(items.front().rect);
        for (qsizetype index = 1; index < items.size(); ++index) {
            const Placed& item = items[index];
            // A pixel of overlap still counts as apart: neighbours often share an edge.
            if (start(item.rect) >= reach - 1)
                parts.append(QList<Placed> {});
            parts.back() << item;
            // The furthest end is kept, not the latest: after 0-50 and 5-10, an item at 20-30
            // still belongs to the same part.
            reach = std::max(reach, end(item.rect));
        }
        return parts;
    };
    const auto top = [](const QRect& r) { return r.y(); };
    // Computed from the height because QRect::bottom() is one less than y + height.
    const auto bottom = [](const QRect& r) { return r.y() + r.height(); };
    const auto left = [](const QRect& r) { return r.x(); };
    const auto right = [](const QRect& r) { return r.x() + r.width(); };
    // More than one part means each is smaller than the whole, so the recursion ends.
    if (const QList<QList<Placed>> rows = split(top, bottom); rows.size() > 1) {
        for (const QList<Placed>& row : rows)
            order(row, out);
        return;
    }
    if (const QList<QList<Placed>> columns = split(left, right); columns.size() > 1) {
        for (const QList<Placed>& column : columns)
            order(column, out);
        return;
    }
    // Overlapping controls (one drawn over another): top first, then left.
    std::stable_sort(items.begin(), items.end(), [](const Placed& a, const Placed& b) {
        return a.rect.y() != b.rect.y() ? a.rect.y() < b.rect.y() : a.rect.x() < b.rect.x();
    });
    for (const Placed& item : items)
        out << item.widget;
}

} // namespace

bool isStop(const QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() && widget->isVisible()
        && widget->isEnabled() && !qobject_cast<const QScrollArea*>(widget);
}

QRect placeIn(const QWidget* widget, const QWidget* screen)
{
    // Adding the scroll offsets undoes the shift: a control at 500 in an area scrolled by 200 maps
    // to 300 and is put back at 500. `screen` has to be an ancestor of `widget`, or the widget
    // itself, for mapTo to work.
    QPoint scrolled;
    for (const QWidget* up = widget->parentWidget(); up && up != screen; up = up->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(up))
            scrolled += QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    return QRect(widget->mapTo(screen, QPoint(0, 0)) + scrolled, widget->size());
}

QList<QWidget*> stops(const QWidget* screen, QWidget* also)
{
    QList<Placed> placed;
    // Child dialogs and popups are found here too; the window comparison keeps them out.
    for (QWidget* widget : screen->findChildren<QWidget*>())
        if ((isStop(widget) || widget == also) && widget->window() == screen->window())
            placed << Placed {widget, placeIn(widget, screen)};
    QList<QWidget*> ordered;
    ordered.reserve(placed.size());
    order(std::move(placed), ordered);
    return ordered;
}

void focus(QWidget* widget, Qt::FocusReason reason)
{
    widget->setFocus(reason);
    // Goes from the innermost area outwards, so that an outer area scrolls to where the inner one
    // has already brought the widget.
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up))
            area->ensureWidgetVisible(widget, 8, 8);
}

} // namespace Ferrowind::ReadingOrder

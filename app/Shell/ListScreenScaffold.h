#pragma once

#include "app/Shell/Binding.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace Ferrowind {

class ContentUnavailableView;
class ContextPagination;
class EmptyNoticeSlot;
class RefreshBannerSlot;
class RefreshContinuityBanner;

// The skeleton of a searchable, paged list screen, in one scrolling column with 18 points between
// sections: the screen's header, its control rows, the refresh banner, one page of the list, the
// notice shown when nothing matches, and the pager. The screen keeps its own view state and fills
// the list; the scaffold lays the parts out once and holds them.
class ListScreenScaffold : public QObject {
    Q_OBJECT
public:
    struct Parts {
        // Usually a ScreenHeader.
        QWidget* header = nullptr;
        // Adds the screen's control rows (search, filters, sort) to the column, top to bottom. Called
        // once, from the constructor, so that the controls also come before the list and the pager in
        // the keyboard order; the scaffold's own parts do not exist yet.
        std::function<void(QVBoxLayout* column)> addControls;
        // The list's object name, for tests and style sheets.
        QString listName;
        Binding<std::int64_t> page;
        std::int64_t pageSize = 1;
        // What the pager counts ("projects", "sources").
        QString pageNoun;
    };

    // Fills `screen` with the skeleton; the scaffold is a child of `screen`.
    ListScreenScaffold(QWidget* screen, Parts parts);

    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* list() const { return list_; }
    RefreshBannerSlot* bannerSlot() const { return bannerSlot_; }
    ContextPagination* pagination() const { return pagination_; }
    // Null when no refresh runs.
    RefreshContinuityBanner* banner() const;
    // Null when the list has rows.
    ContentUnavailableView* emptyNotice() const;

    // The list's rows, top to bottom.
    QList<QWidget*> rows() const;
    void addRow(QWidget* row);
    // Empties the list for a rebuild. The rows leave the screen at once but are deleted only once
    // control returns to the event loop: the click that asked for the rebuild may come from one.
    void clearRows();

    // The notice in place of the rows (kept when its title is unchanged), or none.
    void showEmptyNotice(const QString& title, const QString& symbol, const QString& description);
    void clearEmptyNotice();

    // The pager over `total` rows, at the bound page.
    void setTotal(std::int64_t total);
    // Scrolls, animated, until the top of the list is in view (after a page change).
    void scrollToList();
    // Once the rebuilt list is laid out, scrolls as little as needed to bring `widget` into view
    // (the header of a row that just unfolded while the one above it folded away).
    void keepInView(QWidget* widget);

private:
    QScrollArea* scroll_ = nullptr;
    RefreshBannerSlot* bannerSlot_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    EmptyNoticeSlot* emptySlot_ = nullptr;
    ContextPagination* pagination_ = nullptr;
};

} // namespace Ferrowind

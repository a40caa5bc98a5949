#pragma once

#include "app/Sources/SourceInventoryState.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace Ferrowind {

class ContentUnavailableView;
class ContextDocumentPreviewSheet;
class ContextPagination;
class FerrowindButton;
class FerrowindModel;
class ListScreenScaffold;
class RefreshContinuityBanner;

// The Inventory tab of the Sources hub: every discovered context file of the last report, grouped
// by source label, searched and filtered, one group open at a time with its files paged.
// Read-only: it changes nothing but its own view state.
class SourceInventoryView : public QWidget {
    Q_OBJECT
public:
    explicit SourceInventoryView(FerrowindModel* model, QWidget* parent = nullptr);

    const SourceInventoryState& state() const { return state_; }
    const std::optional<ContextCore::AIContextItem>& previewItem() const { return previewItem_; }

    // The parts a test drives or reads.
    QLineEdit* searchField() const { return search_; }
    FerrowindButton* directionButton() const { return direction_; }
    QLabel* countsLabel() const { return counts_; }
    ContextPagination* pagination() const;
    RefreshContinuityBanner* banner() const;
    ContentUnavailableView* emptyNotice() const;
    // The group panels of the current page, in order.
    QList<QWidget*> groupPanels() const;

    void setProvider(const QString& value);
    void setKind(const QString& value);
    void setScope(const QString& value);
    void setSort(ContextCore::AIContextFileSort value);
    void toggleAscending();
    void setPage(int page);
    void toggleGroup(const std::string& source);
    void preview(const ContextCore::AIContextItem& item);

private:
    void buildControls(QVBoxLayout* column);
    void refresh();
    void refreshBanner();
    void showEmptyNotice(bool shown, const QString& title);
    QWidget* groupPanel(const SourceGroup& group);
    void refreshMenus();

    FerrowindModel* model_;
    SourceInventoryState state_;
    std::optional<ContextCore::AIContextItem> previewItem_;
    QPointer<ContextDocumentPreviewSheet> sheet_;

    ListScreenScaffold* scaffold_ = nullptr;
    QLineEdit* search_ = nullptr;
    FerrowindButton* direction_ = nullptr;
    QLabel* counts_ = nullptr;
    QList<std::function<void()>> menuRefreshers_;
};

} // namespace Ferrowind

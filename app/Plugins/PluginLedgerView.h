#pragma once

#include "ContextCore/Plugins/PluginInventoryEntry.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace Ferrowind {

class FerrowindButton;

// One ledger row: a plain button whose whole rectangle takes the click, its lines stacked, tinted
// mint when its entry is the one the inspector shows.
class PluginLedgerRow : public QAbstractButton {
    Q_OBJECT
public:
    PluginLedgerRow(const ContextCore::PluginInventoryEntry& entry, bool selected, QWidget* parent = nullptr);

    const std::string& entryID() const { return id_; }
    bool isSelectedRow() const { return selected_; }
    // The row's lines, top to bottom.
    QStringList lines() const;
    QLabel* settingLabel() const { return setting_; }

    // "2 versions", "1 skill name · At least 1.2 MB".
    static QString versionsText(const ContextCore::PluginInventoryEntry& entry);
    static QString skillsText(const ContextCore::PluginInventoryEntry& entry);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string id_;
    bool selected_;
    QVBoxLayout* layout_;
    QLabel* setting_ = nullptr;
};

// The ledger: the match count, one row per entry of the page with a divider after each, and the
// paging bar. Rebuilt by the screen whenever what it shows changes.
class PluginLedgerView : public QWidget {
    Q_OBJECT
public:
    struct Content {
        qsizetype matchCount = 0;
        std::vector<ContextCore::PluginInventoryEntry> visible;
        std::optional<std::string> selectionID;
        QString pageLabel;
        bool previousEnabled = false;
        bool nextEnabled = false;
    };

    PluginLedgerView(const Content& content, std::function<void(const std::string&)> select,
        std::function<void()> previous, std::function<void()> next, QWidget* parent = nullptr);

    QLabel* caption() const { return caption_; }
    QList<PluginLedgerRow*> rows() const { return rows_; }
    QLabel* pageLabel() const { return pageLabel_; }
    FerrowindButton* previousButton() const { return previous_; }
    FerrowindButton* nextButton() const { return next_; }

private:
    QLabel* caption_;
    QList<PluginLedgerRow*> rows_;
    QLabel* pageLabel_;
    FerrowindButton* previous_;
    FerrowindButton* next_;
};

} // namespace Ferrowind

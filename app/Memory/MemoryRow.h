#pragma once

#include "ContextCore/Memory/MemoryEntry.h"

#include <QAbstractButton>

class QLabel;

namespace Ferrowind {

class MemoryElidedPath;

// One document of the memory list: a plain button, clickable across its whole area, with the file
// name, the agent · scope · size line, the path and, when the comparison found a copy, the copy
// badge. The selected row is tinted mint.
class MemoryRow : public QAbstractButton {
    Q_OBJECT
public:
    MemoryRow(const ContextCore::MemoryEntry& entry, bool selected, bool hasCopy, QWidget* parent = nullptr);

    const ContextCore::MemoryEntry& entry() const { return entry_; }
    bool isSelectedRow() const { return selected_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* metaLabel() const { return meta_; }
    MemoryElidedPath* pathView() const { return path_; }
    // Null without a copy.
    QLabel* badge() const { return badge_; }

    // "Claude · Project · 1 KB"; "Other" for an entry without an agent.
    static QString metaLine(const ContextCore::MemoryEntry& entry);
    static QString copyBadgeText() { return QStringLiteral("Exact content copy found · review scope before changing"); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ContextCore::MemoryEntry entry_;
    bool selected_;
    QLabel* name_;
    QLabel* meta_;
    MemoryElidedPath* path_;
    QLabel* badge_ = nullptr;
};

} // namespace Ferrowind

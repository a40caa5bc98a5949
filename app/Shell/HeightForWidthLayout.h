#pragma once

#include <QLayout>
#include <QList>

namespace Ferrowind {

// What the shell's wrapping layouts share: they own their items (deleting them with themselves),
// keep a horizontal and a vertical spacing, and lay out in one pass that either places the items or
// only measures the height a width needs.
class HeightForWidthLayout : public QLayout {
public:
    ~HeightForWidthLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

protected:
    HeightForWidthLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent);

    // Lays the items out in `rect`, placing them only when `apply`, and returns the height used
    // (contents margins included).
    virtual int doLayout(const QRect& rect, bool apply) const = 0;

    // The items that take part, in order: empty ones (hidden widgets) take no room.
    QList<QLayoutItem*> visibleItems() const;
    const QList<QLayoutItem*>& items() const { return items_; }

    int horizontalSpacing() const { return horizontalSpacing_; }
    int verticalSpacing() const { return verticalSpacing_; }

private:
    QList<QLayoutItem*> items_;
    int horizontalSpacing_;
    int verticalSpacing_;
};

} // namespace Ferrowind

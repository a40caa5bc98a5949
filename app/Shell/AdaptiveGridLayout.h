#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

namespace Ferrowind {

// A grid whose column count follows the width: as many columns of at least `minimumColumnWidth` as
// fit, sharing the width equally (capped at `maximumColumnWidth`), filled row by row. Each row is as
// high as its tallest item at the column width; items fill their cell's width.
class AdaptiveGridLayout : public QLayout {
    Q_OBJECT
public:
    AdaptiveGridLayout(int minimumColumnWidth, int maximumColumnWidth = QWIDGETSIZE_MAX, int horizontalSpacing = 12,
        int verticalSpacing = 12, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    // The number of columns at a given content width.
    int columnsForWidth(int width) const;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int doLayout(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int minimumColumnWidth_;
    int maximumColumnWidth_;
    int horizontalSpacing_;
    int verticalSpacing_;
};

} // namespace Ferrowind

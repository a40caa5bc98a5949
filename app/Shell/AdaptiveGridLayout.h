#pragma once

#include "app/Shell/HeightForWidthLayout.h"

#include <QWidget>

namespace Ferrowind {

// A grid whose column count follows the width: as many columns of at least `minimumColumnWidth` as
// fit, sharing the width equally (capped at `maximumColumnWidth`), filled row by row. Each row is as
// high as its tallest item at the column width; items fill their cell's width.
class AdaptiveGridLayout : public HeightForWidthLayout {
    Q_OBJECT
public:
    AdaptiveGridLayout(int minimumColumnWidth, int maximumColumnWidth = QWIDGETSIZE_MAX, int horizontalSpacing = 12,
        int verticalSpacing = 12, QWidget* parent = nullptr);

    // The number of columns at a given content width.
    int columnsForWidth(int width) const;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    QSize minimumSize() const override;
    QSize sizeHint() const override;

private:
    int doLayout(const QRect& rect, bool apply) const override;

    int minimumColumnWidth_;
    int maximumColumnWidth_;
};

} // namespace Ferrowind

#pragma once

#include "app/Shell/HeightForWidthLayout.h"

namespace Ferrowind {

// Lays items out left to right at their size hints and wraps onto a new line when the next item
// does not fit; lines are top-aligned and items are centred vertically within their line.
class FlowLayout : public HeightForWidthLayout {
    Q_OBJECT
public:
    explicit FlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 8, int verticalSpacing = 8);

    Qt::Orientations expandingDirections() const override { return {}; }
    QSize minimumSize() const override;
    QSize sizeHint() const override;

private:
    int doLayout(const QRect& rect, bool apply) const override;
};

} // namespace Ferrowind

#pragma once

#include <QWidget>

class QBoxLayout;

namespace Ferrowind {

// The usage history's chart beside its breakdown when both fit at their widths, the breakdown under
// it otherwise, with a one-point rule between them.
class ChartAndBreakdown : public QWidget {
public:
    // Takes ownership of `chart` and `breakdown`.
    ChartAndBreakdown(QWidget* chart, QWidget* breakdown, QWidget* parent = nullptr);

    bool isSideBySide() const { return sideBySide_; }

    static int sideBySideWidth();

    // The side-by-side minimum width must not hold the section wide: below it the pair stacks. Its
    // height is what the current arrangement needs at the current width.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool sideBySide);

    QWidget* chart_;
    QWidget* breakdown_;
    QWidget* rule_;
    QBoxLayout* layout_;
    bool sideBySide_ = false;
};

} // namespace Ferrowind

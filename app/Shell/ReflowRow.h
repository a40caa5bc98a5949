#pragma once

#include <QWidget>

class QBoxLayout;
class QSpacerItem;

namespace Ferrowind {

// Two parts side by side when both fit the width, else stacked and leading-aligned. Unlike a
// first-fit container it moves the same two widgets, so a search field keeps its focus and text
// when the window narrows.
class ReflowRow : public QWidget {
    Q_OBJECT
public:
    struct Spacing {
        int wide = 10;
        int narrow = 8;
        // In the wide arrangement, a flexible space of at least this many points between the two
        // parts; negative for none.
        int flexibleGap = -1;
        // Stacked, the second part keeps its natural width at the leading edge (a row of buttons)
        // instead of taking the whole width (a search row, a wrapping text).
        bool naturalWidthWhenStacked = false;
    };

    ReflowRow(QWidget* first, QWidget* second, Spacing spacing, QWidget* parent = nullptr);

    bool isWide() const { return wide_; }
    // Whether both parts fit side by side at `width`.
    bool fitsOnOneLine(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange(bool wide);
    int wideWidth() const;

    QWidget* first_;
    QWidget* second_;
    Spacing spacing_;
    QWidget* inner_;
    QBoxLayout* box_;
    QSpacerItem* gap_;
    bool wide_ = true;
};

} // namespace Ferrowind

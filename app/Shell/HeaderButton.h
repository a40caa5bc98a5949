#pragma once

#include <QAbstractButton>

class QHBoxLayout;

namespace Ferrowind {

// A plain button whose face is a row of child widgets (chevron, titles, counts): the whole row,
// gaps included, takes the click. It draws nothing itself but a focus ring.
class HeaderButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit HeaderButton(QWidget* parent = nullptr);

    QHBoxLayout* row() const { return row_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* row_;
};

} // namespace Ferrowind

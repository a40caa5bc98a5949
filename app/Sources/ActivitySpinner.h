#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace Ferrowind {

// A small indeterminate progress indicator: a turning arc in a tint colour. It only animates while
// it is shown, so a hidden screen costs no timer ticks.
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(const QColor& tint, int diameter = 16, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {diameter_, diameter_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor tint_;
    int diameter_;
    int angle_ = 0;
    QTimer timer_;
};

} // namespace Ferrowind

#pragma once

#include <QColor>
#include <QWidget>

namespace Ferrowind {

// A square of one series colour, hidden from assistive tools: the label beside it says what it is.
class Swatch : public QWidget {
public:
    Swatch(const QColor& color, int size, double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    double radius_;
};

} // namespace Ferrowind

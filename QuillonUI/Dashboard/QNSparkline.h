#pragma once

#include "QuillonUI/Components/QNPalette.h"

#include <QList>
#include <QWidget>

#include <optional>

namespace QuillonUI {

// A small trend line over unlabelled values with a soft fill under it; no axes, no legend, hidden
// from accessibility. Full width, exactly `height` points high.
class QNSparkline : public QWidget {
    Q_OBJECT
public:
    QNSparkline(QList<double> values, std::optional<QColor> color, double height, QWidget* parent = nullptr);

    const QList<double>& values() const { return values_; }
    void setValues(QList<double> values);
    // The colour drawn: the given one, else the palette's brand.
    QColor resolvedColor() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> values_;
    std::optional<QColor> color_;
    double height_;
};

} // namespace QuillonUI

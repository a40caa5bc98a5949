#pragma once

#include "QuillonUI/Components/QNPalette.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace QuillonUI {

// One named series of an area chart; its name is its identity, legend text and label.
struct QNChartSeries {
    QString name;
    QList<double> values;
    std::optional<QColor> color;

    QString id() const { return name; }
};

// Named series drawn as filled areas with lines on top over a shared index axis with caller-given
// labels, a value axis with dashed grid lines, and a legend of coloured dots under the plot.
class QNAreaChart : public QWidget {
    Q_OBJECT
public:
    QNAreaChart(QList<QNChartSeries> series, QStringList labels, double height, QWidget* parent = nullptr);

    const QList<QNChartSeries>& series() const { return series_; }
    const QStringList& labels() const { return labels_; }

    // The colour of the series at `position`: its own, else the brand for the first and the
    // foreground at 42 % for every other.
    static QColor color(const QNPalette& palette, const QList<QNChartSeries>& series, qsizetype position);

    // Where the plot area lies (inside the value and index axis labels).
    QRectF plotRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double legendHeight() const;
    double valueAxisWidth() const;

    QList<QNChartSeries> series_;
    QStringList labels_;
    double height_;
};

} // namespace QuillonUI

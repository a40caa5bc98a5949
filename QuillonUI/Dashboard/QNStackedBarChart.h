#pragma once

#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Dashboard/QNStackedBarLayout.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace QuillonUI {

// One series of a stacked bar chart: its legend name and colour.
struct QNBarSeries {
    QString name;
    QColor color;
};

// One category (one bar): a value per series, in series order, stacked from the bottom; the label
// shown under it (none when empty); the title its tooltip names; the opacity it is drawn at.
struct QNBarCategory {
    QList<double> values;
    QString label;
    QString title;
    double opacity = 1;
};

// Categories drawn as stacked bars over a value axis with dashed grid lines and round ticks on the
// trailing side, titled above; caller-chosen x labels under their bars, staggered onto further rows
// when they would collide (none is dropped); a legend of coloured dots under the chart. `height` is
// the chart without its legend.
class QNStackedBarChart : public QWidget {
    Q_OBJECT
public:
    QNStackedBarChart(QList<QNBarSeries> series, QList<QNBarCategory> categories, double height,
        QString valueAxisTitle = {}, QWidget* parent = nullptr);

    const QList<QNBarSeries>& series() const { return series_; }
    const QList<QNBarCategory>& categories() const { return categories_; }
    QString valueAxisTitle() const { return valueAxisTitle_; }

    // How a value reads in the tooltip and on the axis; plain compact numbers by default.
    void setValueText(std::function<QString(double)> text);

    // How a value reads on the axis; compact numbers by default.
    void setAxisValueText(std::function<QString(double)> text);
    // The value axis on the trailing side (the default) or the leading one.
    void setValueAxisSide(QNStackedBarLayout::AxisSide side);
    QNStackedBarLayout::AxisSide valueAxisSide() const { return axisSide_; }
    // About how many round marks the value axis aims at (4 by default).
    void setTickCount(int count);
    int tickCount() const { return tickCount_; }
    // The axis values drawn at the current data: round numbers from 0 to the top of the scale.
    QList<double> axisTicks() const;
    // The legend under the chart; a caller that draws its own legend hides it.
    void setLegendVisible(bool visible);
    bool isLegendVisible() const { return legendVisible_; }
    // The category under the pointer, -1 for none.
    qsizetype hoveredIndex() const { return hovered_; }

    // Where the bars are drawn at the current width, and the row of each labelled category (in
    // category order, labelled ones only).
    QRectF plotRect() const;
    QList<int> labelRows() const;
    // The tooltip text of category `index`: its title, then each series' value.
    QString toolTipText(qsizetype index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // The pointer moved onto another category's band; -1 once it leaves the bars. Only the pointer
    // moving counts: bars carried under a still pointer (a page scrolled by the wheel) select nothing.
    void categoryHovered(qsizetype index);
    // A press of the primary button: the category under it, -1 outside the bars.
    void categoryClicked(qsizetype index);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Geometry {
        QRectF plot;
        QList<qsizetype> labelled; // categories with a label
        QList<QRectF> labelBoxes; // one per labelled category
        QList<int> rows;
    };
    Geometry geometry(double width) const;
    double valueAxisWidth() const;
    int legendHeight(double width) const;
    QString valueText(double value) const;
    QString axisText(double value) const;
    QNChartDomain domain() const;
    void setHovered(qsizetype index);

    QList<QNBarSeries> series_;
    QList<QNBarCategory> categories_;
    double height_;
    QString valueAxisTitle_;
    std::function<QString(double)> valueText_;
    std::function<QString(double)> axisText_;
    QNStackedBarLayout::AxisSide axisSide_ = QNStackedBarLayout::AxisSide::trailing;
    int tickCount_ = 4;
    bool legendVisible_ = true;
    qsizetype hovered_ = -1;
    // Where on the screen the pointer was last seen over the chart.
    std::optional<QPointF> pointer_;
};

} // namespace QuillonUI

/*
 * Tests the stacked bar chart in two layers: the pure layout functions in L, with rectangles and
 * numbers worked out by hand, and the widget, through mouse events, rendered pixels and tooltips.
 * Widget tests ask the chart for its plot rectangle and pass it to the same layout functions to
 * find where a bar is, so they follow layout changes instead of fixing positions. The chart is a
 * child of a themed frame, and its width has to be set before its rows, ticks or plot are read,
 * because these depend on it.
 */
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Dashboard/QNChartLayout.h"
#include "QuillonUI/Dashboard/QNStackedBarChart.h"
#include "QuillonUI/Dashboard/QNStackedBarLayout.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <limits>

using namespace QuillonUI;
namespace L = QuillonUI::QNStackedBarLayout;

namespace {

// The order matters: the first value of a category belongs to the first series, which lies at the
// bottom of the stack. The pixel check further down looks for that first colour.
QList<QNBarSeries> twoSeries()
{
    return {
        {QStringLiteral("Local runs"), QColor(0xff, 0x7a, 0x59)}, {QStringLiteral("Model"), QColor(0x4f, 0xd1, 0xa5)}};
}

// The first series cycles through 1, 2, 3 and the second is a constant 0.5. Only categories at
// multiples of labelEvery get a label, so 60 and 8 give eight labels, at 0, 8 and so on up to 56.
// labelEvery must not be 0, as it is a divisor.
QList<QNBarCategory> categories(int count, int labelEvery)
{
    QList<QNBarCategory> all;
    for (int index = 0; index < count; ++index) {
        QNBarCategory category;
        category.values = {1.0 + index % 3, 0.5};
        category.title = QStringLiteral("Period %1").arg(index);
        if (index % labelEvery == 0)
            category.label = QStringLiteral("Jan %1, 2026 – Jan %2").arg(index + 1).arg(index + 7);
        // Bars 0, 4, 8 and so on are faded; bar 1 is opaque, and the colour check compares it with
        // bar 0.
        category.opacity = index % 4 == 0 ? 0.35 : 1;
        all.append(category);
    }
    return all;
}

} // namespace

class QNStackedBarChartTests : public QObject {
    Q_OBJECT
private slots:
    void valueDomainReachesARoundTopAboveTheTallestStack()
    {
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments. Without data, or with nothing above 0, the domain falls back to 0 to 1, so it
        // never has zero height.
        QCOMPARE(L::valueDomain({}), (QNChartDomain {0, 1}));
        QCOMPARE(L::valueDomain({{0, 0}, {-3}}), (QNChartDomain {0, 1}));
        // The tallest stack counts, not the tallest value: 1 + 2 = 3 is already a round top, while
        // 2.2 + 1 = 3.2 below goes up to 4.
        QCOMPARE(L::valueDomain({{1, 2}, {0.5}}), (QNChartDomain {0, 3}));
        QCOMPARE(L::valueDomain({{2.2, 1}}), (QNChartDomain {0, 4}));
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // NaN, negative and infinite values are left out, which leaves 1 + 0.5.
        QCOMPARE(L::stackTotal({1, nan, -2, std::numeric_limits<double>::infinity(), 0.5}), 1.5);
    }

    void fewerMarksAndALeadingAxis()
    {
        // Aiming at three marks: a coarser grid, and still 0 … 1 when every bar is empty.
        QCOMPARE(L::valueDomain({{0, 0}}, 3), (QNChartDomain {0, 1}));
        // The number of marks is a target that sets the step: with 3 the step is 500 and the top
        // 1500, while the default gives a finer grid ending at 1400. The 500 step yields four
        // ticks, counting 0.
        QCOMPARE(L::valueDomain({{1234}}, 3), (QNChartDomain {0, 1500}));
        QCOMPARE(L::valueDomain({{1234}}), (QNChartDomain {0, 1400}));
        QCOMPARE(QNChartLayout::niceTicks(L::valueDomain({{1234}}, 3), 3), (QList<double> {0, 500, 1000, 1500}));
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QCOMPARE(L::valueDomain({{nan}}, 3), (QNChartDomain {0, 1}));

        // Both sides leave 400 - 40 = 360 for the plot; a leading axis also moves its left edge to
        // 40.
        QCOMPARE(L::plotRect(400, 40, L::AxisSide::leading, 8, 100), QRectF(40, 8, 360, 100));
        QCOMPARE(L::plotRect(400, 40, L::AxisSide::trailing, 8, 100), QRectF(0, 8, 360, 100));
        // An axis wider than the chart leaves an empty plot, never a negative one.
        QCOMPARE(L::plotRect(30, 40, L::AxisSide::leading, 0, -5), QRectF(30, 0, 0, 0));
    }

    void pointerReportsTheCategoryUnderIt()
    {
        QWidget frame;
        qnTheme(&frame, QNPalette::base());
        QList<QNBarCategory> bars(4);
        for (auto& bar : bars)
            bar.values = {1, 2};
        auto* chart = new QNStackedBarChart(twoSeries(), bars, 190, {}, &frame);
        chart->setValueAxisSide(L::AxisSide::leading);
        chart->setTickCount(3);
        chart->setLegendVisible(false);
        chart->setAxisValueText([](double v) { return QStringLiteral("v%1").arg(v); });
        frame.resize(420, 220);
        chart->setGeometry(0, 0, 420, chart->heightForWidth(420));
        // Without a legend and labels the chart is exactly its height.
        QCOMPARE(chart->heightForWidth(420), 190);
        QCOMPARE(chart->axisTicks(), (QList<double> {0, 1, 2, 3}));
        const QRectF plot = chart->plotRect();
        QVERIFY(plot.left() > 0);
        // The leading axis takes its room on the left, so the plot runs to the chart's right edge.
        QCOMPARE(plot.right(), 420.0);

        QList<qsizetype> hovered;
        QList<qsizetype> clicked;
        connect(chart, &QNStackedBarChart::categoryHovered, [&](qsizetype i) { hovered.append(i); });
        connect(chart, &QNStackedBarChart::categoryClicked, [&](qsizetype i) { clicked.append(i); });
        frame.show();
        // Mouse events are sent only once the window is exposed, so that they meet a laid-out
        // chart.
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        const auto at = [&](int index) { return L::barRect(plot, 4, index).center().toPoint(); };
        QTest::mouseMove(chart, at(2));
        // Still inside bar 2, so it must not be reported again: the next entry in hovered is 0.
        QTest::mouseMove(chart, at(2) + QPoint(1, 0));
        QTest::mouseMove(chart, at(0));
        QTest::mouseClick(chart, Qt::LeftButton, {}, at(3));
        // x = 2 lies in the axis area left of the plot, so the click is reported as -1 rather than
        // dropped.
        QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(2, 50));
        QCOMPARE(clicked, (QList<qsizetype> {3, -1}));
        // Only the first two entries are compared, since the clicks that follow can add hover
        // reports of their own.
        QCOMPARE(hovered.mid(0, 2), (QList<qsizetype> {2, 0}));
        // Sent directly, so the result does not depend on where the real pointer is. Leaving must
        // reset the index and also report the -1.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(chart, &leave);
        QCOMPARE(chart->hoveredIndex(), qsizetype(-1));
        QCOMPARE(hovered.back(), qsizetype(-1));
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(&frame, QStringLiteral("kit-stacked-bars-leading"), 420, 220).isEmpty());
    }

    void aStillPointerKeepsItsCategoryWhileTheBarsMoveUnderIt()
    {
        QWidget frame;
        qnTheme(&frame, QNPalette::base());
        QList<QNBarCategory> bars(4);
        for (auto& bar : bars)
            bar.values = {1, 2};
        auto* chart = new QNStackedBarChart(twoSeries(), bars, 190, {}, &frame);
        chart->setLegendVisible(false);
        frame.resize(420, 600);
        // The chart begins at y = 300, below the pointer's 250, and is then moved up under it.
        chart->setGeometry(0, 300, 420, chart->heightForWidth(420));
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QList<qsizetype> hovered;
        connect(chart, &QNStackedBarChart::categoryHovered, [&](qsizetype i) { hovered.append(i); });
        // In chart coordinates, but the chart stays at x = 0 in the frame, so these x values hold
        // for the frame too.
        const QRectF plot = chart->plotRect();
        // The local position is worked out from the global one at each call. After the chart
        // moves, the same place on the screen gives a different local position, which is just what
        // must not count as pointer movement.
        const auto moveTo = [&](QPointF global) {
            QMouseEvent move(
                QEvent::MouseMove, chart->mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(chart, &move);
        };
        const auto enterAt = [&](QPointF global) {
            QEnterEvent enter(chart->mapFromGlobal(global), chart->mapFromGlobal(global), global);
            QApplication::sendEvent(chart, &enter);
        };

        // A page scrolled by the wheel brings the chart under a pointer that stays where it is: the
        // chart arrives, moves on, and the events it gets all name the same place on the screen.
        const QPoint pointer = frame.mapToGlobal(QPoint(int(L::barRect(plot, 4, 2).center().x()), 250));
        // Puts the real cursor at the same point as the events, and lets any event this causes
        // arrive before the chart moves.
        QCursor::setPos(pointer);
        QCoreApplication::processEvents();
        chart->move(0, 100);
        enterAt(pointer);
        moveTo(pointer);
        chart->move(0, 20);
        moveTo(pointer);
        QCOMPARE(chart->hoveredIndex(), qsizetype(-1));
        QVERIFY(hovered.isEmpty());

        // The pointer itself moving inspects the bar under it.
        moveTo(pointer + QPoint(1, 0));
        QCOMPARE(chart->hoveredIndex(), qsizetype(2));
        // A real move to bar 1. The list then holds exactly these two reports, so the earlier
        // events left no trace.
        moveTo(frame.mapToGlobal(QPointF(L::barRect(plot, 4, 1).center().x(), 250)));
        QCOMPARE(hovered, (QList<qsizetype> {2, 1}));
    }

    // At 1.25 and 1.5 a line must shrink to one whole device row, not spread over two; at 2 it
    // fills two rows.
    void gridLinesCoverWholeDevicePixels_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("rowsPerLine");
        QTest::newRow("1") << 1.0 << 1;
        QTest::newRow("1.25") << 1.25 << 1;
        QTest::newRow("1.5") << 1.5 << 1;
        QTest::newRow("2") << 2.0 << 2;
    }

    void gridLinesCoverWholeDevicePixels()
    {
        QFETCH(double, scale);
        QFETCH(int, rowsPerLine);
        QWidget frame;
        qnTheme(&frame, QNPalette::base());
        // Empty bars, so nothing covers the lines.
        QList<QNBarCategory> bars(5);
        for (auto& bar : bars)
            bar.values = {0, 0};
        // A height of 173 is not a whole number of device pixels at the fractional scales (173 ×
        // 1.25 = 216.25), so unaligned lines would fall between rows.
        auto* chart = new QNStackedBarChart(twoSeries(), bars, 173, {}, &frame);
        chart->setValueAxisSide(L::AxisSide::leading);
        chart->setTickCount(3);
        chart->setLegendVisible(false);
        frame.resize(421, 200);
        chart->setGeometry(0, 0, 421, chart->heightForWidth(421));
        // One grid line per tick; the final count of touched rows builds on this.
        const int lines = int(chart->axisTicks().size());
        QVERIFY(lines >= 2);

        // Rounded up so that a partial last row or column still fits: 421 × 1.25 = 526.25 needs
        // 527.
        QImage image(QSize(int(std::ceil(421 * scale)), int(std::ceil(chart->height() * scale))),
            QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, so the image stays transparent
        // except where the chart draws and alpha can serve as the measure.
        chart->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

        // Each row the lines touch is touched at the line colour's full opacity somewhere: a line
        // smeared over two rows leaves both at part of it.
        const int full = QNPalette::base().border.alpha();
        const QRectF plot = chart->plotRect();
        int touched = 0;
        for (int y = 0; y < image.height(); ++y) {
            int strongest = 0;
            // Starts at the plot's left edge, so the axis text beside it is not mistaken for a
            // line.
            for (int x = int(std::ceil(plot.left() * scale)); x < int(plot.right() * scale); ++x)
                strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
            if (strongest == 0)
                continue;
            ++touched;
            // The allowance of one covers rounding in the blended alpha.
            QVERIFY2(strongest >= full - 1,
                qPrintable(QStringLiteral("row %1 at alpha %2 of %3").arg(y).arg(strongest).arg(full)));
        }
        // Three lines at scale 2, for example, must touch exactly six rows.
        QCOMPARE(touched, lines * rowsPerLine);
    }

    void barsAndSegmentsStackFromTheBottom()
    {
        const QRectF plot(0, 0, 400, 200);
        // Four equal bands of 100, so the band at index 1 starts at x = 100.
        QCOMPARE(L::bandRect(plot, 4, 1), QRectF(100, 0, 100, 200));
        // A bar takes 70 % of its band: 35 of 50, with 7.5 left on either side, so it starts at 50
        // + 7.5.
        QCOMPARE(L::barRect(QRectF(0, 0, 200, 200), 4, 1), QRectF(57.5, 0, 35, 200));
        // 70 % of 100 would be 70, but the width is capped at maximumBarWidth, 48, and the bar
        // stays centred: 100 + (100 - 48) / 2 = 126.
        QCOMPARE(L::barRect(plot, 4, 1), QRectF(126, 0, L::maximumBarWidth, 200));
        // An index equal to the count is out of range and gives a null rectangle, as does a count
        // of 0 below.
        QVERIFY(L::barRect(plot, 4, 4).isNull());
        QCOMPARE(L::barRect(plot, 1, 0), QRectF(176, 0, L::maximumBarWidth, 200));
        QVERIFY(L::barRect(plot, 0, 0).isNull());
        // A thousand bars on 400 points still get a bar of one point each.
        QCOMPARE(L::barRect(plot, 1000, 0).width(), 1.0);

        // The domain 0 to 4 on 200 points makes 50 points per unit. The value 1 fills 150 to 200,
        // the 0 keeps its place as an empty segment at 150, and the 2 fills 50 to 150. Results
        // stay aligned with the values, so a segment's index is its series.
        const auto segments = L::segmentRects(plot, {0, 4}, 4, 0, {1, 0, 2});
        QCOMPARE(segments.size(), 3);
        QCOMPARE(segments[0], QRectF(26, 150, 48, 50));
        QCOMPARE(segments[1].height(), 0.0);
        QCOMPARE(segments[1].top(), 150.0);
        QCOMPARE(segments[2], QRectF(26, 50, 48, 100));
    }

    // A band includes its left edge and excludes its right one: with bands of 100 from x = 10, 110
    // already belongs to band 1, and 310 is outside. Misses, and a chart without bars, give -1.
    void hitTestingFindsTheBand()
    {
        const QRectF plot(10, 0, 300, 100);
        QCOMPARE(L::barAt(plot, 3, 9.9), qsizetype(-1));
        QCOMPARE(L::barAt(plot, 3, 10), qsizetype(0));
        QCOMPARE(L::barAt(plot, 3, 110), qsizetype(1));
        QCOMPARE(L::barAt(plot, 3, 309.9), qsizetype(2));
        QCOMPARE(L::barAt(plot, 3, 310), qsizetype(-1));
        QCOMPARE(L::barAt(plot, 0, 50), qsizetype(-1));
    }

    void crowdedLabelsStaggerAndNoneIsDropped()
    {
        QCOMPARE(L::labelRows({}), QList<int> {});
        QCOMPARE(L::labelRows({{0, 50}, {60, 100}, {110, 150}}), (QList<int> {0, 0, 0}));
        // Each label goes to the first row where it fits. The second overlaps the first and moves
        // down; the third starts at 120, after the first has ended at 100, so it returns to row 0.
        QCOMPARE(L::labelRows({{0, 100}, {60, 160}, {120, 220}, {180, 280}}), (QList<int> {0, 1, 0, 1}));
        // All three overlap one another, so a third row is opened.
        QCOMPARE(L::labelRows({{0, 100}, {10, 110}, {20, 120}}), (QList<int> {0, 1, 2}));
    }

    void chartDrawsEveryLabelAndFadesBars()
    {
        QWidget frame;
        qnTheme(&frame, QNPalette::base());
        auto* chart = new QNStackedBarChart(twoSeries(), categories(60, 8), 220, QStringLiteral("hours"), &frame);
        chart->setValueText([](double v) { return QString::number(v, 'f', 1) + QStringLiteral(" h"); });
        frame.resize(520, 320);
        chart->setGeometry(0, 0, 520, chart->heightForWidth(520));
        // Eight long labels on a narrow chart: all kept, some on a second row.
        const QList<int> rows = chart->labelRows();
        QCOMPARE(rows.size(), 8);
        QVERIFY(*std::max_element(rows.begin(), rows.end()) >= 1);
        // The chart keeps its height: the second row of labels takes room from the plot.
        const double narrowPlot = chart->plotRect().height();
        // Only the width changes here. At 2000 the labels fit side by side, and the plot gains the
        // room of the second row.
        chart->resize(2000, chart->height());
        QCOMPARE(chart->labelRows(), QList<int>(8, 0));
        QVERIFY(chart->plotRect().height() > narrowPlot);
        QCOMPARE(chart->heightForWidth(2000), chart->heightForWidth(520));
        // Back to the narrow width, so that the image and the plot rectangle below belong to the
        // same layout.
        chart->resize(520, chart->height());
        // The title, then a line per series in order, written by the setValueText() function: bar
        // 1 holds 1 + 1 % 3 = 2 and 0.5.
        QCOMPARE(chart->toolTipText(1), QStringLiteral("Period 1\nLocal runs: 2.0 h\nModel: 0.5 h"));
        // 60 is one past the last category, which gives an empty text.
        QVERIFY(chart->toolTipText(60).isEmpty());

        const QImage image = chart->grab().toImage();
        const QRectF plot = chart->plotRect();
        // A full bar (index 1) shows its series colour; a faded one (index 0) does not.
        const auto sample = [&](int index) {
            // Takes the point 3 above the plot's bottom edge, inside the first series' segment,
            // and scales it because pixelColor() counts device pixels.
            const QRectF bar = L::barRect(plot, 60, index);
            return image.pixelColor(
                int(bar.center().x() * image.devicePixelRatio()), int((plot.bottom() - 3) * image.devicePixelRatio()));
        };
        const QColor full = sample(1);
        // The differences of the three channels are added up; under 12 leaves room for rounding
        // but not for a blended colour.
        QVERIFY2(std::abs(full.red() - 0xff) + std::abs(full.green() - 0x7a) + std::abs(full.blue() - 0x59) < 12,
            qPrintable(full.name()));
        QVERIFY(sample(0) != full);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&frame, QStringLiteral("kit-stacked-bars"), 520, 320).isEmpty());
    }
};

QTEST_MAIN(QNStackedBarChartTests)
#include "QNStackedBarChartTests.moc"

/*
 * Tests the chart code at two levels. The layout functions are called directly with small inputs,
 * which pins down domains, label spacing, ticks, number formats, curve shape and line snapping.
 * The widgets are then drawn into images, whose pixels are checked where rounding or blending
 * could spoil the result. Some image checks take their expected numbers from the same layout
 * functions, so those functions' own cases should be read first when something fails.
 */
#include "QuillonUI/Components/QNCard.h"
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Dashboard/QNAreaChart.h"
#include "QuillonUI/Dashboard/QNChartLayout.h"
#include "QuillonUI/Dashboard/QNSparkline.h"
#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace QuillonUI;
namespace L = QuillonUI::QNChartLayout;

namespace {

// An absolute tolerance for decimal sums such as 7 - 0.08, which binary floating point can't hold
// exactly. It suits the small magnitudes used here.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

// Pixels of the image close to `color` (ignoring alpha blending noise).
int pixelsNear(const QImage& image, const QColor& color, int tolerance = 40)
{
    // The three channel differences are added together and must stay below the tolerance. Against
    // pure red, (250, 20, 10) differs by 5 + 20 + 10 = 35 and counts at the default of 40.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green())
                    + std::abs(c.blue() - color.blue())
                < tolerance)
                ++count;
        }
    return count;
}

} // namespace

class QNChartsTests : public QObject {
    Q_OBJECT
private slots:
    void sparklineDomains()
    {
        // Without values the domain is 0 to 1 with a margin of 0.08 at each end.
        QCOMPARE(L::sparklineValueDomain({}), (QNChartDomain {-0.08, 1.08}));
        // Indexes run from 0 to count - 1, but the upper end never drops below 1 in these cases,
        // so a single point doesn't produce a domain of zero width.
        QCOMPARE(L::indexDomain(0), (QNChartDomain {0, 1}));
        QCOMPARE(L::indexDomain(1), (QNChartDomain {0, 1}));
        QCOMPARE(L::indexDomain(5), (QNChartDomain {0, 4}));
        // One value has no range, yet still gets the 0.08 margin, so the domain keeps some height.
        // A range of 50 gets 8 percent, which is 4 at each end.
        const QNChartDomain single = L::sparklineValueDomain({7});
        QVERIFY(near(single.lower, 6.92) && near(single.upper, 7.08));
        QVERIFY(near(L::sparklineMargin({10, 10.5, 11}), 0.08));
        QVERIFY(near(L::sparklineMargin({0, 50}), 4));
        const QNChartDomain wide = L::sparklineValueDomain({0, 50});
        QVERIFY(near(wide.lower, -4) && near(wide.upper, 54));
    }

    void sparklineColour()
    {
        QWidget frame;
        auto* plain = new QNSparkline({1, 2, 3}, std::nullopt, 36, &frame);
        auto* red = new QNSparkline({1, 2, 3}, QColor(Qt::red), 36, &frame);
        // The colour is resolved when asked for: without one of its own the sparkline follows the
        // theme's brand colour, and an explicit colour survives a theme change.
        QCOMPARE(plain->resolvedColor(), QNPalette::base().brand);
        qnTheme(&frame, QNPalette::paper());
        QCOMPARE(plain->resolvedColor(), QNPalette::paper().brand);
        QCOMPARE(red->resolvedColor(), QColor(Qt::red));
        QCOMPARE(plain->height(), 36);
        // Sparklines are reported as invisible to assistive technology.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(plain);
        QVERIFY(accessible && accessible->state().invisible);
    }

    void labelStride_data()
    {
        QTest::addColumn<int>("labels");
        QTest::addColumn<int>("stride");
        QTest::addColumn<QList<qsizetype>>("positions");
        // These rows match a stride of labels / 6 rounded up, with a minimum of 1, which keeps at
        // most six labels. Seven labels give stride 2 and positions 0, 2, 4, 6; thirteen give
        // stride 3 and five positions.
        QTest::newRow("none") << 0 << 1 << QList<qsizetype> {};
        QTest::newRow("one") << 1 << 1 << QList<qsizetype> {0};
        QTest::newRow("six") << 6 << 1 << QList<qsizetype> {0, 1, 2, 3, 4, 5};
        QTest::newRow("seven") << 7 << 2 << QList<qsizetype> {0, 2, 4, 6};
        QTest::newRow("twelve") << 12 << 2 << QList<qsizetype> {0, 2, 4, 6, 8, 10};
        QTest::newRow("thirteen") << 13 << 3 << QList<qsizetype> {0, 3, 6, 9, 12};
    }

    void labelStride()
    {
        QFETCH(int, labels);
        QFETCH(int, stride);
        QFETCH(QList<qsizetype>, positions);
        QCOMPARE(L::labelStride(labels), qsizetype(stride));
        QCOMPARE(L::labelPositions(labels), positions);
    }

    void areaDomains()
    {
        // No series and series without values both get the default scale of 0 to 1.15, as if the
        // highest value were 1.
        QCOMPARE(L::areaValueDomain({}), (QNChartDomain {0, 1.15}));
        QCOMPARE(L::areaValueDomain({{}, {}}), (QNChartDomain {0, 1.15}));
        QCOMPARE(L::areaValueDomain({{0, 0, 0}}), (QNChartDomain {0, 1})); // not a zero-height scale
        // The highest value over all series is raised by 15 percent: 100 becomes 115. Zero stays
        // in the domain, so values that are all negative run from -11.5 up to 0.
        const QNChartDomain top = L::areaValueDomain({{1, 4}, {2, 100}});
        QVERIFY(near(top.lower, 0) && near(top.upper, 115));
        const QNChartDomain negative = L::areaValueDomain({{-2, -10}});
        QVERIFY(near(negative.lower, -11.5) && near(negative.upper, 0));
        // The longest series sets the index axis: lengths 5 and 8 give 8, so the domain is 0 to 7
        // and the shorter series ends early.
        QCOMPARE(L::longestSeries({{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6, 7, 8}}), qsizetype(8));
        QCOMPARE(L::indexDomain(L::longestSeries({{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6, 7, 8}})), (QNChartDomain {0, 7}));
        QCOMPARE(L::indexDomain(L::longestSeries({})), (QNChartDomain {0, 1}));
        QCOMPARE((QNChartDomain {0, 0}).map(5, 10, 20), 10.0); // a degenerate domain never divides by zero
    }

    void seriesColours()
    {
        const QNPalette& p = QNPalette::ink();
        const QList<QNChartSeries> two {
            {QStringLiteral("Tokens"), {1, 2}, std::nullopt}, {QStringLiteral("Cost"), {2, 1}, std::nullopt}};
        // The first series takes the brand colour and the second a faded foreground. rgb() leaves
        // out the alpha, so opacity is checked separately, with a small allowance for how QColor
        // stores it.
        QCOMPARE(QNAreaChart::color(p, two, 0), p.brand);
        const QColor second = QNAreaChart::color(p, two, 1);
        QCOMPARE(second.rgb(), p.foreground.rgb());
        QVERIFY(qAbs(second.alphaF() - 0.42) < 0.001);
        // A colour given with the series wins over the palette.
        const QList<QNChartSeries> own {{QStringLiteral("A"), {}, QColor(Qt::green)}};
        QCOMPARE(QNAreaChart::color(p, own, 0), QColor(Qt::green));
    }

    void accessibilityLabels()
    {
        // With no names the fixed ending remains, including its leading space.
        QCOMPARE(L::accessibilityLabel({}), QStringLiteral(" over time"));
        QCOMPARE(
            L::accessibilityLabel({QStringLiteral("A"), QStringLiteral("B")}), QStringLiteral("A and B over time"));
        QCOMPARE(L::accessibilityLabel({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}),
            QStringLiteral("A and B and C over time"));
        QNAreaChart chart(
            {{QStringLiteral("Claude"), {1}, std::nullopt}, {QStringLiteral("Codex"), {2}, std::nullopt}}, {}, 200);
        QCOMPARE(chart.accessibleName(), QStringLiteral("Claude and Codex over time"));
    }

    void ticksAndNumbers()
    {
        // Ticks use a round step and stop inside the domain: for 0 to 115 the step is 20, and 120
        // would lie outside. A top tick may therefore sit below the domain's upper end.
        QCOMPARE(L::niceTicks({0, 115}), (QList<double> {0, 20, 40, 60, 80, 100}));
        QCOMPARE(L::niceTicks({0, 1.15}), (QList<double> {0, 0.2, 0.4, 0.6, 0.8, 1.0}));
        QCOMPARE(L::niceTicks({0, 23000}), (QList<double> {0, 5000, 10000, 15000, 20000}));
        QCOMPARE(L::niceTicks({0, 1}), (QList<double> {0, 0.2, 0.4, 0.6, 0.8, 1.0}));
        const QLocale c(QLocale::C);
        QCOMPARE(L::compactNumber(0, c), QStringLiteral("0"));
        QCOMPARE(L::compactNumber(0.5, c), QStringLiteral("0.5"));
        QCOMPARE(L::compactNumber(950, c), QStringLiteral("950"));
        // One decimal is kept below ten units and a trailing zero is dropped: 1200 gives 1.2K,
        // 2000 gives 2K and 12345 gives 12K.
        QCOMPARE(L::compactNumber(1200, c), QStringLiteral("1.2K"));
        QCOMPARE(L::compactNumber(2000, c), QStringLiteral("2K"));
        QCOMPARE(L::compactNumber(12345, c), QStringLiteral("12K"));
        // Rounding can carry into the next unit: 999950 would read 1000K, so it becomes 1M, and
        // 999.7 becomes 1K for the same reason.
        QCOMPARE(L::compactNumber(999950, c), QStringLiteral("1M"));
        QCOMPARE(L::compactNumber(999.7, c), QStringLiteral("1K"));
        QCOMPARE(L::compactNumber(3400000, c), QStringLiteral("3.4M"));
        QCOMPARE(L::compactNumber(-1500, c), QStringLiteral("-1.5K"));
        // The decimal separator comes from the locale, while the suffix stays the same.
        QCOMPARE(L::compactNumber(1200, QLocale(QLocale::German)), QStringLiteral("1,2K"));
        QCOMPARE(L::compactNumber(std::nan(""), c), QString()); // no label for a value that is not a number
    }

    void monotoneCurveDoesNotOvershoot()
    {
        const std::vector<QPointF> points {{0, 0}, {1, 10}, {2, 10}, {3, 40}, {4, 39}, {5, 80}};
        const std::vector<double> t = L::monotoneTangents(points);
        // Points 1 and 2 share the value 10, so the segment before point 2 is flat. Any slope
        // there would carry the curve past 10.
        QCOMPARE(t[2], 0.0); // flat neighbour: the curve stays flat there
        const QPainterPath path = L::monotonePath(points);
        // Samples 501 places along the path, ends included.
        for (int k = 0; k <= 500; ++k) {
            const QPointF at = path.pointAtPercent(k / 500.0);
            // Between two points the curve stays within their values.
            const size_t i = std::min<size_t>(size_t(at.x()), points.size() - 2);
            // The x values are 0 to 5, so the whole part of x is the segment's index; x = 5 is
            // held to the last segment, 4. At x = 3.4 the bounds are 39 and 40. The 1e-6 absorbs
            // rounding in the curve evaluation.
            const double low = std::min(points[i].y(), points[i + 1].y()) - 1e-6;
            const double high = std::max(points[i].y(), points[i + 1].y()) + 1e-6;
            QVERIFY2(at.y() >= low && at.y() <= high, qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
        }
        // No points give an empty path, and a single point can't enclose an area.
        QVERIFY(L::monotonePath({}).isEmpty());
        QVERIFY(L::monotoneArea({{0, 0}}, 5).isEmpty());
    }

    void allZeroSeriesDraws()
    {
        QWidget frame;
        auto* layout = new QVBoxLayout(&frame);
        auto* chart = new QNAreaChart({{QStringLiteral("Idle"), {0, 0, 0, 0}, QColor(Qt::red)}},
            {QStringLiteral("Mon"), QStringLiteral("Tue")}, 160);
        layout->addWidget(chart);
        qnTheme(&frame, QNPalette::ink());
        Testing::showOffscreen(&frame, 400, 240);
        const QImage image = chart->grab().toImage();
        // The line lies on the zero line at the bottom of the plot.
        const QRectF plot = chart->plotRect();
        // A strip six high, centred on the plot's bottom edge, catches the line whether it falls
        // just above or just below the edge.
        const QImage bottom = image.copy(QRectF(plot.left(), plot.bottom() - 3, plot.width(), 6).toRect());
        // The wide tolerance accepts pixels blended by antialiasing. Requiring more than half the
        // plot's width shows that a line runs across it, not just a dot.
        QVERIFY(pixelsNear(bottom, QColor(Qt::red), 120) > int(plot.width() / 2));
    }

    void hairlinesSnapToDeviceRows()
    {
        // At 1.5 a widget one point down starts at device row 1.5: the rule snaps to whole rows of
        // the device, not of the widget.
        QCOMPARE(L::hairline(10, 1.5, 1.5), (L::QNHairline {16 / 1.5, 1 / 1.5}));
        // Without an offset, 10 * 1.5 = 15 is already a whole row, with its centre at 15.5.
        QCOMPARE(L::hairline(10, 1.5), (L::QNHairline {15.5 / 1.5, 1 / 1.5}));
        // At scale 2 a line is two rows thick. Its centre falls on the boundary at 10 * 2 + 1 =
        // 21, so it fills rows 20 and 21 and nothing moves.
        QCOMPARE(L::hairline(10, 2, 1), (L::QNHairline {10, 1}));
        // Qt applies the left factor first, so the shift of 1.5 is in device rows, as in the
        // overload with plain numbers.
        QCOMPARE(L::hairline(10, QTransform::fromScale(1.5, 1.5) * QTransform::fromTranslate(0, 1.5)),
            L::hairline(10, 1.5, 1.5));
    }

    void areaGridLinesCoverWholeDevicePixels_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("rowsPerLine");
        // Fractional scales still expect a single row per line, and scale 2 expects two. The 1.5
        // scale runs at both offsets because at top 1 the chart starts halfway through a device
        // row.
        QTest::newRow("1") << 1.0 << 1 << 1;
        QTest::newRow("1.25") << 1.25 << 1 << 1;
        QTest::newRow("1.5 at 0") << 1.5 << 0 << 1;
        QTest::newRow("1.5 at 1") << 1.5 << 1 << 1;
        QTest::newRow("2") << 2.0 << 1 << 2;
    }

    void areaGridLinesCoverWholeDevicePixels()
    {
        QFETCH(double, scale);
        QFETCH(int, top);
        QFETCH(int, rowsPerLine);
        QWidget frame;
        qnTheme(&frame, QNPalette::base());
        // No finite values: nothing but the rules is drawn in the plot.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Three entries keep the series as long as its labels although none of them can be
        // plotted.
        const QList<double> values {nan, nan, nan};
        auto* chart = new QNAreaChart({{QStringLiteral("None"), values, std::nullopt}},
            {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 173, &frame);
        frame.resize(421, 260);
        chart->setGeometry(0, top, 421, chart->sizeHint().height());
        // The expected number of rules is taken from the tick function, not written as a fixed
        // number. The check below keeps the test from passing with hardly any rules drawn.
        const int lines = int(L::niceTicks(L::areaValueDomain({values})).size());
        QVERIFY(lines >= 2);

        // Rounded up so that a partial last row or column still fits: 421 * 1.25 = 526.25 needs
        // 527 pixels.
        QImage image(
            QSize(int(std::ceil(421 * scale)), int(std::ceil(260 * scale))), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        {
            // Drawn where it sits in the frame, the frame's own background left out.
            QPainter painter(&image);
            // With a transparent image and no window background, each non-zero alpha in the plot
            // comes from something the chart drew.
            chart->render(&painter, QPoint(0, top), QRegion(), QWidget::DrawChildren);
        }

        // A rule that fills a whole device row shows the border colour's full alpha. One lying
        // across two rows would leave both fainter, and the strength check below would fail.
        const int full = QNPalette::base().border.alpha();
        // plotRect() is in chart coordinates; the image is in frame coordinates, so it is moved
        // down by `top`.
        const QRectF plot = chart->plotRect().translated(0, top);
        int touched = 0;
        // The plot's rows only: the index labels lie below it.
        for (int y = int((plot.top() - 2) * scale); y <= int((plot.bottom() + 2) * scale); ++y) {
            int strongest = 0;
            for (int x = int(std::ceil(plot.left() * scale)); x < int(plot.right() * scale); ++x)
                strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
            if (strongest == 0)
                continue;
            ++touched;
            // One step of alpha is allowed for rounding.
            QVERIFY2(strongest >= full - 1,
                qPrintable(QStringLiteral("row %1 at alpha %2 of %3").arg(y).arg(strongest).arg(full)));
        }
        // Also catches rules that are missing or spread over extra rows: six rules must touch 6
        // rows at scale 1.5 and 12 at scale 2.
        QCOMPARE(touched, lines * rowsPerLine);
    }

    void snapshots_data() { Testing::addPaletteRows(); }

    void snapshots()
    {
        QFETCH(QNPalette, palette);
        QWidget frame;
        auto* layout = Testing::snapshotColumn(&frame, 24, 18);
        // Covers a themed sparkline, one with its own colour and one without values.
        layout->addWidget(new QNSparkline({3, 5, 4, 8, 6, 9, 12, 10, 14, 13}, std::nullopt, 36));
        layout->addWidget(new QNSparkline({0, 50, 20, 45, 30}, QColor(Qt::magenta), 36));
        layout->addWidget(new QNSparkline({}, std::nullopt, 24));
        const QStringList days {QStringLiteral("Dec 1"), QStringLiteral("Dec 2"), QStringLiteral("Dec 3"),
            QStringLiteral("Dec 4"), QStringLiteral("Dec 5"), QStringLiteral("Dec 6"), QStringLiteral("Dec 7"),
            QStringLiteral("Dec 8"), QStringLiteral("Dec 9"), QStringLiteral("Dec 10"), QStringLiteral("Dec 11"),
            QStringLiteral("Dec 12"), QStringLiteral("Dec 13")};
        auto* card = new QNCard(20);
        // The second series has 8 values against 13 labels, so the picture shows a line that ends
        // early. Thirteen labels at stride 3 leave Dec 1, 4, 7, 10 and 13.
        card->addWidget(new QNAreaChart(
            {{QStringLiteral("Claude Code"),
                 {1200, 3400, 2800, 5100, 4700, 8800, 7600, 9400, 12000, 10400, 11800, 15200, 14100}, std::nullopt},
                {QStringLiteral("Codex"), {400, 800, 1900, 1200, 2600, 2100, 3900, 3100}, std::nullopt}},
            days, 220));
        layout->addWidget(card);
        auto* zero = new QNCard(20);
        zero->addWidget(new QNAreaChart({{QStringLiteral("Idle"), {0, 0, 0, 0, 0}, std::nullopt}},
            {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"), QStringLiteral("Thu"),
                QStringLiteral("Fri")},
            120));
        layout->addWidget(zero);
        // Takes up the spare height so the cards aren't stretched.
        layout->addStretch();
        QVERIFY(!Testing::saveThemedSnapshot(&frame, palette, QStringLiteral("charts"), 640, 640).isEmpty());
    }
};

// Supplies main(); the moc output follows because the test class is defined in this source file.
QTEST_MAIN(QNChartsTests)
#include "QNChartsTests.moc"

/*
 * Tests the stat card and uptime strip at two levels. Static helpers take a palette, so pills,
 * colours, fitted sizes and cell rectangles are checked without showing anything. Built widgets
 * are then asked for their parts, heights and accessible names. The last test lays both kinds out
 * in one frame and saves it as an image, once for each palette row.
 */
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Dashboard/QNStatCard.h"
#include "QuillonUI/Dashboard/QNUptimeStrip.h"
#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QAccessible>
#include <QApplication>
#include <QGridLayout>
#include <QTest>
#include <QVBoxLayout>

using namespace QuillonUI;
using Direction = QNDelta::Direction;
using Day = QNUptimeStrip::Day;

namespace {

// Multiplies the colour's own alpha instead of replacing it, so a half-transparent colour scaled
// by 0.14 ends at 0.07.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

} // namespace

class QNStatCardTests : public QObject {
    Q_OBJECT
private slots:
    void deltaPills()
    {
        const QNPalette& p = QNPalette::ink();
        // With no third argument, good follows the direction: down is bad and up is good.
        const QNDelta down(QStringLiteral("x"), Direction::down);
        QVERIFY(!down.good);
        QCOMPARE(QNStatCard::pill(p, down),
            (QNStatCard::Pill {QStringLiteral("↓ x"), p.destructive, withAlpha(p.destructive, 0.14)}));
        const QNDelta up(QStringLiteral("12%"), Direction::up);
        QVERIFY(up.good);
        QCOMPARE(QNStatCard::pill(p, up),
            (QNStatCard::Pill {QStringLiteral("↑ 12%"), p.success, withAlpha(p.success, 0.14)}));
        // An explicit good outranks the direction, so a fall that is welcome takes the success
        // tone.
        QCOMPARE(QNStatCard::pill(p, QNDelta(QStringLiteral("3"), Direction::down, true)).tone, p.success);
        // A flat delta ignores good: both values must give the same muted pill.
        for (bool good : {true, false}) {
            const QNStatCard::Pill flat = QNStatCard::pill(p, QNDelta(QStringLiteral("0"), Direction::flat, good));
            QCOMPARE(flat.text, QStringLiteral("→ 0"));
            QCOMPARE(flat.tone, p.mutedForeground);
            QCOMPARE(flat.background, p.muted);
        }
        // Equality covers good as resolved, not as passed: leaving it out for an upward delta
        // equals passing true.
        QVERIFY(
            QNDelta(QStringLiteral("1"), Direction::up, true) != QNDelta(QStringLiteral("1"), Direction::up, false));
        QVERIFY(QNDelta(QStringLiteral("1"), Direction::up) == QNDelta(QStringLiteral("1"), Direction::up, true));
    }

    void cardParts()
    {
        QNStatCard bare(QStringLiteral("Sessions"), QStringLiteral("42"));
        // Parts that were not supplied are null pointers, so callers must test them before use.
        QVERIFY(!bare.deltaPill() && !bare.trendView());
        QCOMPARE(bare.accessibleName(), QStringLiteral("Sessions, 42"));

        QNStatCard full(QStringLiteral("Cost"), QStringLiteral("$12.40"),
            QNDelta(QStringLiteral("8%"), Direction::down), QList<double> {}, QStringLiteral("Last 7 days"));
        QVERIFY(full.deltaPill());
        QVERIFY(full.trendView()); // an empty trend still reserves its sparkline
        QCOMPARE(full.trendView()->height(), 36);
        // The name joins label, value, pill text and caption in that order; the trend adds nothing
        // to it.
        QCOMPARE(full.accessibleName(), QStringLiteral("Cost, $12.40, ↓ 8%, Last 7 days"));
        QAccessibleInterface* card = QAccessible::queryAccessibleInterface(&full);
        QVERIFY(card && card->role() == QAccessible::StaticText);
        // The card's name already contains the number, so the value view is marked invisible to
        // assistive tools.
        QAccessibleInterface* value = QAccessible::queryAccessibleInterface(full.valueView());
        QVERIFY(value && value->state().invisible);

        // The geometry read below is meaningful once the layout has run, hence the showing first.
        Testing::showOffscreen(&full, 300, full.sizeHint().height());
        // QRect::bottom() is the last row inside the rectangle, so one more is subtracted: a
        // bottom of 49 and a top of 64 leave 14 free rows.
        const int gap = full.trendView()->geometry().top() - full.valueView()->geometry().bottom() - 1;
        QCOMPARE(gap, 14); // 10 of spacing and 4 above the sparkline
    }

    void longStatisticShrinks()
    {
        const QNPalette& p = QNPalette::ink();
        QCOMPARE(QNStatCard::fittedValueSize(p, QStringLiteral("42"), 200), 34.0);
        const QString longText = QStringLiteral("1,234,567,890 tokens");
        // Taking the limit from the measured width keeps the test independent of font metrics. At
        // 80% the size should land near 27, above the floor of 20.4.
        const double natural = QFontMetricsF(QNStatCard::valueFont(p, 34)).horizontalAdvance(longText);
        const double shrunk = QNStatCard::fittedValueSize(p, longText, natural * 0.8);
        QVERIFY(shrunk < 34 && shrunk >= 34 * 0.6);
        QCOMPARE(QNStatCard::fittedValueSize(p, longText, 40), 34 * 0.6); // then it is truncated
    }

    void uptimeCells()
    {
        const QNPalette& p = QNPalette::paper();
        QCOMPARE(QNUptimeStrip::color(p, Day::up), withAlpha(p.success, 0.8));
        QCOMPARE(QNUptimeStrip::color(p, Day::degraded), p.warning);
        QCOMPARE(QNUptimeStrip::color(p, Day::down), p.destructive);
        QVERIFY(QNUptimeStrip::cellRects(0, 600, 28).isEmpty());
        const QList<QRectF> cells = QNUptimeStrip::cellRects(90, 600, 28);
        QCOMPARE(cells.size(), 90);
        // Ninety cells share 600 minus 89 gaps of 2, about 4.69 each. Widths stay fractional, so
        // edges are compared with a tolerance.
        QVERIFY(qAbs(cells.last().right() - 600) < 1e-9);
        for (qsizetype i = 1; i < cells.size(); ++i) {
            QVERIFY(qAbs(cells[i].left() - cells[i - 1].right() - 2) < 1e-9);
            QVERIFY(qAbs(cells[i].width() - cells[0].width()) < 1e-9);
        }
    }

    void uptimeAccessibility()
    {
        QNUptimeStrip plain(QStringLiteral("api"), {Day::up, Day::down});
        QCOMPARE(plain.accessibleName(), QStringLiteral("api"));
        QNUptimeStrip summed(QStringLiteral("api"), {}, QStringLiteral("99.9% uptime"));
        QCOMPARE(summed.accessibleName(), QStringLiteral("api: 99.9% uptime"));
        QCOMPARE(summed.cellsView()->height(), 28); // no days: an empty row that keeps its height
    }

    void snapshots_data() { Testing::addPaletteRows(); }

    void snapshots()
    {
        QFETCH(QNPalette, palette);
        QWidget frame;
        auto* column = Testing::snapshotColumn(&frame, 24, 20);
        auto* grid = new QGridLayout;
        grid->setSpacing(16);
        grid->addWidget(new QNStatCard(QStringLiteral("Tokens"), QStringLiteral("1.24M"),
                            QNDelta(QStringLiteral("12%"), Direction::up), QList<double> {3, 5, 4, 8, 6, 9, 12, 10, 14},
                            QStringLiteral("Last 7 days")),
            0, 0);
        grid->addWidget(new QNStatCard(QStringLiteral("Cost"), QStringLiteral("$48.20"),
                            QNDelta(QStringLiteral("8%"), Direction::down)),
            0, 1);
        grid->addWidget(new QNStatCard(QStringLiteral("Sessions"), QStringLiteral("318"),
                            QNDelta(QStringLiteral("0"), Direction::flat), QList<double> {}),
            1, 0);
        grid->addWidget(new QNStatCard(QStringLiteral("Active time"), QStringLiteral("123,456,789 minutes in total"),
                            QNDelta(QStringLiteral("3h"), Direction::down, true), std::nullopt,
                            QStringLiteral("A long statistic shrinks to fit")),
            1, 1);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        // Top alignment lets a short card keep its own height beside a taller one in the same row.
        for (int i = 0; i < grid->count(); ++i)
            grid->itemAt(i)->setAlignment(Qt::AlignTop);
        column->addLayout(grid);
        QList<Day> days;
        // Down is tested first, so day 36, which matches both patterns, is down. The result is 3
        // down days (7, 36, 65) and 7 degraded ones.
        for (int i = 0; i < 90; ++i)
            days.append(i % 29 == 7 ? Day::down : i % 11 == 3 ? Day::degraded : Day::up);
        column->addWidget(
            new QNUptimeStrip(QStringLiteral("telemetry collector"), days, QStringLiteral("97.8% · 90 days")));
        column->addWidget(new QNUptimeStrip(QStringLiteral("no days yet"), {}));
        column->addStretch();
        QVERIFY(!Testing::saveThemedSnapshot(&frame, palette, QStringLiteral("statcards"), 640, 560).isEmpty());
    }
};

QTEST_MAIN(QNStatCardTests)
#include "QNStatCardTests.moc"

#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Gallery/QNDevice.h"
#include "QuillonUI/Gallery/QNGalleryPalettes.h"
#include "QuillonUI/Gallery/QNStatementRows.h"
#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QAccessible>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace QuillonUI;

class QNGalleryTests : public QObject {
    Q_OBJECT
private slots:
    void deviceHeight_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("height");
        QTest::newRow("tall") << 300.0 << 0.5 << 582.0;
        QTest::newRow("square") << 100.0 << 1.0 << 100.0;
    }

    void deviceHeight()
    {
        QFETCH(double, width);
        QFETCH(double, ratio);
        QFETCH(double, height);
        QCOMPARE(QNDevice::height(width, ratio), height);
        QNDevice device(QImage(), width, ratio, Qt::black);
        QCOMPARE(device.frameRect().size(), QSizeF(width, height));
    }

    void deviceIsOneLabelledImage()
    {
        QNDevice unlabelled(QImage(), 200, 0.5, Qt::black);
        QNDevice labelled(QImage(), 200, 0.5, Qt::black, QStringLiteral("The overview"));
        for (auto [device, name] : {std::pair {&unlabelled, QStringLiteral("App screen")},
                 std::pair {&labelled, QStringLiteral("The overview")}}) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(device);
            QVERIFY(face);
            QCOMPARE(face->role(), QAccessible::Graphic);
            QCOMPARE(face->text(QAccessible::Name), name);
            QCOMPARE(face->childCount(), 0);
        }
    }

    void paletteVariants()
    {
        const QNPalette& base = QNPalette::paper();
        const QNPalette stage = qnShowcasePalette(base);
        QCOMPARE(stage.background, base.toneInk);
        QCOMPARE(stage.foreground, qnRgb(0.957, 0.922, 0.878));
        QCOMPARE(stage.border, qnRgb(1, 1, 1, 0.12));
        QCOMPARE(stage.brand, qnRgb(0.914, 0.541, 0.373));
        QVERIFY(stage.isDark);
        QCOMPARE(stage.displayFont, base.displayFont);
        QCOMPARE(stage.card, base.card);
        const QNPalette photo = qnOverPhotoPalette(base);
        QCOMPARE(photo.background, base.background);
        QCOMPARE(photo.border, base.border);
        QCOMPARE(photo.mutedForeground, qnRgb(1, 1, 1, 0.86));
        QCOMPARE(photo.brand, qnRgb(1.0, 0.851, 0.761));
        QCOMPARE(photo.accentInk, qnRgb(1, 1, 1, 0.72));
        QVERIFY(photo.isDark);
    }

    void deviceRenders_data() { Testing::addPaletteRows(); }

    void deviceRenders()
    {
        QFETCH(QNPalette, palette);
        QImage screen(400, 800, QImage::Format_ARGB32);
        screen.fill(palette.brandSoft);
        {
            QPainter painter(&screen);
            painter.fillRect(QRect(0, 0, 400, 120), palette.brand);
        }
        QWidget frame;
        QVBoxLayout* column = Testing::snapshotColumn(&frame, 40, 0);
        column->addWidget(new QNDevice(screen, 240, 0.5, QColor(40, 20, 10, 107)), 0, Qt::AlignHCenter);
        column->addStretch();
        QVERIFY(!Testing::saveThemedSnapshot(&frame, palette, QStringLiteral("gallery-device"), 400, 620).isEmpty());
    }
    void statementRowsGoCompactBelow620_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::newRow("wide") << 620 << false;
        QTest::newRow("narrow") << 619 << true;
    }

    void statementRowsGoCompactBelow620()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        QWidget frame;
        qnTheme(&frame, QNPalette::paper());
        QVBoxLayout* column = Testing::snapshotColumn(&frame, 0, 0);
        auto* rows = new QNStatementRows(
            {{QStringLiteral("Local"), QStringLiteral("Reads files on this machine."), QStringLiteral("Always"), true},
                {QStringLiteral("Quiet"), QStringLiteral("Sends nothing."), std::nullopt, false}},
            &frame);
        column->addWidget(rows);
        column->addStretch();
        Testing::showOffscreen(&frame, width, 600);
        QCOMPARE(rows->entries().size(), 2);
        for (QWidget* entry : rows->entries())
            QCOMPARE(QNStatementRows::isCompact(entry), compact);
        QCOMPARE(rows->entries()[0]->accessibleName(), QStringLiteral("Local, Reads files on this machine., Always"));
    }

    void emptyStatementRowsShowOnlyTheRule()
    {
        QNStatementRows rows({});
        QVERIFY(rows.entries().isEmpty());
        QCOMPARE(rows.layout()->count(), 1);
        QCOMPARE(rows.sizeHint().height(), 1);
    }

    void statementRowsRender_data() { Testing::addPaletteRows(); }

    void statementRowsRender()
    {
        QFETCH(QNPalette, palette);
        const QList<QNStatementRow> list {
            {QStringLiteral("Local first"),
                QStringLiteral("Everything is read from the files already on this machine."),
                QStringLiteral("Always on"), true},
            {QStringLiteral("No account"), QStringLiteral("Nothing to sign in to, nothing sent anywhere."),
                QStringLiteral("Planned"), false},
            {QStringLiteral("Plain words"), QStringLiteral("Counts and dates, stated once."), std::nullopt, false}};
        for (const int width : {760, 420}) {
            QWidget frame;
            QVBoxLayout* column = Testing::snapshotColumn(&frame, 24, 0);
            column->addWidget(new QNStatementRows(list, &frame));
            column->addStretch();
            QVERIFY(!Testing::saveThemedSnapshot(
                &frame, palette, QStringLiteral("gallery-statements-%1").arg(width), width, 560)
                         .isEmpty());
        }
    }
};

QTEST_MAIN(QNGalleryTests)
#include "QNGalleryTests.moc"

/*
 * Checks the motion helpers from plain numbers up to live widgets: timing curves, the scroll
 * geometry behind scale and visibility, the reading of desktop settings, and the effects that
 * qnReveal() and qnZoom() put on a block. The geometry is tested on bare rectangles first, then
 * again through a real scroll area driven by its scroll bar and the event loop. The reduce-motion
 * override is static state shared by the whole process, so tests that depend on it set it before
 * they attach an effect, and cleanup() clears it afterwards.
 */
#include "QuillonUI/Components/QNCard.h"
#include "QuillonUI/Components/QNDisplay.h"
#include "QuillonUI/Components/QNMotion.h"
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <QTest>
#include <QVBoxLayout>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace QuillonUI;

namespace {

// A scroll area 200 high over a 1000-high column with a 100-high block at y = 600.
struct ScrollScene {
    QScrollArea area;
    // Must stay declared before block, whose initialiser uses it as parent. setWidget() hands it
    // to the scroll area, which then deletes it together with block.
    QWidget* column = new QWidget;
    QWidget* block = new QWidget(column);

    ScrollScene()
    {
        column->setFixedSize(300, 1000);
        block->setGeometry(0, 600, 300, 100);
        area.setWidget(column);
        // Without a frame or scroll bars the viewport is the full 300 by 200, so the scroll range
        // is 0 to 800 (1000 - 200).
        area.setFrameShape(QFrame::NoFrame);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.resize(300, 200);
        // Lets show() run layout and event delivery without a window appearing.
        area.setAttribute(Qt::WA_DontShowOnScreen);
        area.show();
    }
    // Processes events after the jump, so that work queued by the scroll is done before the caller
    // looks at the effect.
    void scrollTo(int y)
    {
        area.verticalScrollBar()->setValue(y);
        QApplication::processEvents();
    }
    // Null while the block has no effect, or one of another type; the reduced-motion test relies
    // on that null.
    QNMotionEffect* effect() const { return qobject_cast<QNMotionEffect*>(block->graphicsEffect()); }
};

} // namespace

class QNMotionTests : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test and each data row. Clearing the override keeps one test's choice from
    // reaching the next.
    void cleanup() { QNMotion::setReduceMotion(std::nullopt); }

    void springsAreCriticallyDamped()
    {
        // With the response at two thirds of the run, these durations mean 150 ms and 300 ms.
        QCOMPARE(QNMotion::press().durationMs, 225);
        QCOMPARE(QNMotion::state().durationMs, 450);
        const QEasingCurve& curve = QNMotion::press().curve;
        QCOMPARE(curve.valueForProgress(0), 0.0);
        QCOMPARE(curve.valueForProgress(1), 1.0);
        double last = 0;
        for (int i = 1; i <= 100; ++i) { // never overshoots, never turns back
            const double v = curve.valueForProgress(i / 100.0);
            QVERIFY(v >= last && v <= 1.0);
            last = v;
        }
        // After one response (2/3 of the run) the spring is within 2 % of rest.
        QVERIFY(curve.valueForProgress(1 / 1.5) > 0.98);
    }

    void revealCurve()
    {
        QCOMPARE(QNMotion::reveal().durationMs, 900);
        const QEasingCurve& curve = QNMotion::reveal().curve;
        // An absolute tolerance, because QCOMPARE's relative one is of no use against an expected
        // 0.
        QVERIFY(qAbs(curve.valueForProgress(0)) < 1e-6);
        QVERIFY(qAbs(curve.valueForProgress(1) - 1) < 1e-6);
        QVERIFY(curve.valueForProgress(0.2) > 0.6); // a fast start that settles slowly
    }

    // Between -1 and 0 the scale runs linearly from 0.82 to 1, so -0.5 gives 1 - 0.18 / 2 = 0.91.
    // Phases below -1 are clamped, and positive ones leave the block at full size.
    void zoomGeometry_data()
    {
        QTest::addColumn<double>("phase");
        QTest::addColumn<double>("scale");
        QTest::newRow("left at the top") << -1.0 << 0.82;
        QTest::newRow("halfway out") << -0.5 << 0.91;
        QTest::newRow("in place") << 0.0 << 1.0;
        QTest::newRow("below") << 1.0 << 1.0;
        QTest::newRow("beyond") << -3.0 << 0.82;
    }

    void zoomGeometry()
    {
        QFETCH(double, phase);
        QFETCH(double, scale);
        QVERIFY(qAbs(QNMotion::zoomScale(phase) - scale) < 1e-9);
    }

    void phasesFromGeometry()
    {
        const QRectF view(0, 0, 100, 200);
        // The phase is the share of the block past an edge, negative at the top: 50 of 100 above
        // gives -0.5, 50 of 100 below gives 0.5. It stops at -1 however far the block has gone.
        QCOMPARE(QNMotion::zoomPhase(QRectF(0, -50, 100, 100), view), -0.5);
        QCOMPARE(QNMotion::zoomPhase(QRectF(0, -500, 100, 100), view), -1.0);
        QCOMPARE(QNMotion::zoomPhase(QRectF(0, 50, 100, 100), view), 0.0);
        QCOMPARE(QNMotion::zoomPhase(QRectF(0, 150, 100, 100), view), 0.5);
        QCOMPARE(QNMotion::visibleFraction(QRectF(0, 190, 100, 100), view), 0.1);
        QCOMPARE(QNMotion::visibleFraction(QRectF(0, 185, 100, 100), view), 0.15);
        // The last argument switches to the horizontal axis: the block starts at x = 150, past the
        // view's right edge at 100, though vertically it is fully inside.
        QCOMPARE(QNMotion::visibleFraction(QRectF(150, 0, 100, 10), view, true), 0.0);
        QVERIFY(!QNMotion::revealed(0.1));
        // The threshold is inclusive: 15 % is already enough.
        QVERIFY(QNMotion::revealed(0.15));
    }

    void desktopSettingsAskForLessMotion()
    {
        QTemporaryDir config(QStringLiteral("/dev/shm/qnmotion-XXXXXX"));
        QVERIFY(config.isValid());
        QDir folder(config.path());
        QVERIFY(!QNMotion::desktopReducesMotion(config.path())); // nothing written: full motion
        QVERIFY(!QNMotion::desktopReducesMotion(QString()));
        // Replaces the whole file on each call and creates its folder if needed. The QFile closes
        // when the lambda returns, so the text is on disk before the settings are read.
        const auto write = [&](const QString& name, const QByteArray& text) {
            QVERIFY(folder.mkpath(QFileInfo(folder.filePath(name)).path()));
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        };
        write(QStringLiteral("gtk-3.0/settings.ini"), "[Settings]\ngtk-enable-animations=true\n");
        QVERIFY(!QNMotion::desktopReducesMotion(config.path()));
        write(QStringLiteral("gtk-3.0/settings.ini"), "[Settings]\ngtk-theme-name=Adwaita\ngtk-enable-animations=0\n");
        QVERIFY(QNMotion::desktopReducesMotion(config.path()));
        // Line ends, blanks around names and values, and letter case must not matter, and the key
        // counts only under [Settings]. The next case has the key under [Other] alone.
        write(QStringLiteral("gtk-3.0/settings.ini"),
            "# comment\r\n[Other]\ngtk-enable-animations=0\n[ Settings ]\r\n  gtk-enable-animations = FALSE \r\n");
        QVERIFY(QNMotion::desktopReducesMotion(config.path()));
        write(QStringLiteral("gtk-3.0/settings.ini"), "[Other]\ngtk-enable-animations=0\n");
        QVERIFY(!QNMotion::desktopReducesMotion(config.path()));
        // A link to a device is read through the same bounded descriptor: refused, not read forever.
        QVERIFY(folder.remove(QStringLiteral("gtk-3.0/settings.ini")));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), folder.filePath(QStringLiteral("gtk-3.0/settings.ini"))));
        QVERIFY(!QNMotion::desktopReducesMotion(config.path()));
        // Clears the GTK file away so that only kdeglobals can decide the following cases.
        QVERIFY(folder.remove(QStringLiteral("gtk-3.0/settings.ini")));
        write(QStringLiteral("kdeglobals"), "[KDE]\nAnimationDurationFactor=0\n");
        QVERIFY(QNMotion::desktopReducesMotion(config.path()));
        // A factor of 0.5 shortens animations but does not ask for none; only the 0 above counts
        // as less motion.
        write(QStringLiteral("kdeglobals"), "[KDE]\nAnimationDurationFactor=0.5\n");
        QVERIFY(!QNMotion::desktopReducesMotion(config.path()));

        // A 2 GiB sparse file that asks for less motion at its start is not read (it would cost
        // 2 GiB of memory), nor is a FIFO (it would never end).
        write(QStringLiteral("kdeglobals"), "[KDE]\nAnimationDurationFactor=0\n");
        QFile huge(folder.filePath(QStringLiteral("kdeglobals")));
        // The cast comes before the shift because 2 << 30 does not fit a 32-bit int.
        QVERIFY(huge.resize(qint64(2) << 30));
        QVERIFY(!QNMotion::desktopReducesMotion(config.path()));
        QVERIFY(folder.remove(QStringLiteral("kdeglobals")));
        QVERIFY(folder.mkpath(QStringLiteral("gtk-4.0")));
        // No process opens the FIFO for writing, so a plain blocking open would hang here. Mode
        // 0600 lets the owner read it, so permissions are not what stops the read.
        QCOMPARE(
            ::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("gtk-4.0/settings.ini"))).constData(), 0600), 0);
        QVERIFY(!QNMotion::desktopReducesMotion(config.path()));
    }

    void revealWaitsForTheThreshold()
    {
        // Forces full motion, so the settings of the machine running the test have no say.
        QNMotion::setReduceMotion(false);
        ScrollScene scene;
        qnReveal(scene.block);
        QApplication::processEvents();
        QVERIFY(scene.effect());
        QCOMPARE(scene.effect()->opacity(), 0.0);
        QCOMPARE(scene.effect()->offset(), 32.0);

        // The viewport's bottom edge is now at 610, and the block starts at 600.
        scene.scrollTo(410); // 10 % of the block shows: still hidden
        QCOMPARE(scene.effect()->opacity(), 0.0);
        scene.scrollTo(450); // half shows: it animates in over 0.9 s
        QTRY_COMPARE_WITH_TIMEOUT(scene.effect()->opacity(), 1.0, 3000);
        QCOMPARE(scene.effect()->offset(), 0.0);
    }

    void zoomFollowsTheScroll()
    {
        QNMotion::setReduceMotion(false);
        ScrollScene scene;
        qnZoom(scene.block);
        // The block's top is now at 600 - 650 = -50, a phase of -0.5, hence the scale of 0.91
        // below.
        scene.scrollTo(650); // half of the block has left at the top
        QVERIFY(scene.effect());
        QVERIFY(qAbs(scene.effect()->scale() - 0.91) < 1e-9);
        scene.scrollTo(0); // still below: never scaled
        QCOMPARE(scene.effect()->scale(), 1.0);
    }

    void snapshots_data() { Testing::addPaletteRows(); }

    // Zoomed blocks, the first halfway out at the top (drawn at 91 %), and a revealed block under a
    // hidden one below the threshold.
    void snapshots()
    {
        QFETCH(QNPalette, palette);
        QNMotion::setReduceMotion(false);
        QScrollArea area;
        auto* column = new QWidget;
        auto* layout = Testing::snapshotColumn(column, 24, 16);
        QList<QNCard*> cards;
        for (int i = 0; i < 6; ++i) {
            auto* card = new QNCard(20);
            card->setFixedHeight(120);
            card->addWidget(new QNDisplay(QStringLiteral("Block %1").arg(i + 1), std::nullopt, 22));
            layout->addWidget(card);
            cards.append(card);
        }
        area.setWidget(column);
        area.setWidgetResizable(true);
        area.setFrameShape(QFrame::NoFrame);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.viewport()->setAutoFillBackground(false);
        // setWidget() switches this on, so it has to be switched off after that call for the
        // background behind the column to show.
        column->setAutoFillBackground(false);
        for (int i = 0; i < 3; ++i)
            qnZoom(cards[i]);
        qnReveal(cards[3]);
        qnReveal(cards[4]);
        qnTheme(&area, palette);
        Testing::showOffscreen(&area, 420, 460);
        // 24 reaches the top of the first card and 60 is half its height of 120, which again makes
        // the phase about -0.5.
        area.verticalScrollBar()->setValue(24 + 60); // the first block is half gone
        QApplication::processEvents();
        auto* zoom = qobject_cast<QNMotionEffect*>(cards[0]->graphicsEffect());
        // One pixel of scroll changes the scale by 0.18 / 120 = 0.0015, so the tolerance allows
        // about six pixels of layout difference.
        QVERIFY(zoom && qAbs(zoom->scale() - 0.91) < 0.01);
        auto* hidden = qobject_cast<QNMotionEffect*>(cards[4]->graphicsEffect());
        QVERIFY(hidden && hidden->opacity() == 0.0);
        // The data tag gives each palette its own file name; an empty result counts as failure.
        QVERIFY(!Testing::saveSnapshot(
            &area, QStringLiteral("motion-") + QString::fromUtf8(QTest::currentDataTag()), 420, 460)
                     .isEmpty());
    }

    void reducedMotionLeavesContentAlone()
    {
        // Has to precede qnReveal() and qnZoom(), which then install no effect at all.
        QNMotion::setReduceMotion(true);
        QVERIFY(QNMotion::reduceMotion());
        ScrollScene scene;
        qnReveal(scene.block);
        qnZoom(scene.block);
        // Below the view, 10 % visible, half out at the top, and the end of the range, where the
        // block has gone entirely.
        for (int y : {0, 410, 650, 800}) {
            scene.scrollTo(y);
            QVERIFY(!scene.effect()); // full opacity, full size, in place
        }
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(QNMotionTests)
#include "QNMotionTests.moc"

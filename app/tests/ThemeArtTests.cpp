/*
 * Checks the theme's colours and the way drawings are cut from a sheet of three by three cells.
 * Most cell checks use a synthetic sheet: numberedSheet gives each cell its own colour, the code
 * under test draws from it, and filledWith compares the result with cellColour for the expected
 * cell. The remaining cases use the application's own art or a null image, and two of them also
 * write pictures for a person to look at.
 */
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"
#include "app/Shell/ContextDoodleArt.h"
#include "app/Shell/FerrowindTheme.h"

#include <QAccessible>
#include <QDir>
#include <QGridLayout>
#include <QPainter>
#include <QTest>

using namespace Ferrowind;
using QuillonUI::QNPalette;

namespace {

// A sheet whose nine cells are nine distinct solid colours, so a drawing shows which cell it took.
QImage numberedSheet(int width, int height)
{
    QImage sheet(width, height, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    // Cells count row by row from the top left, so cell 5 is the right end of the middle row. The
    // colour formula must stay the same as in cellColour, or every comparison fails.
    for (int i = 0; i < 9; ++i)
        painter.fillRect(QRectF((i % 3) * width / 3.0, (i / 3) * height / 3.0, width / 3.0, height / 3.0),
            QColor(20 * i + 10, 255 - 20 * i, 100));
    return sheet;
}

QColor cellColour(int i)
{
    return QColor(20 * i + 10, 255 - 20 * i, 100);
}

bool filledWith(const QImage& image, const QColor& colour)
{
    // Probes the centre and four points two pixels in from the corners. The corner points catch a
    // drawing that leaves margins or takes in a neighbouring cell, while the inset tolerates
    // blending at the very edge.
    for (const QPoint point : {QPoint(2, 2), QPoint(image.width() - 3, 2), QPoint(2, image.height() - 3),
             QPoint(image.width() - 3, image.height() - 3), QPoint(image.width() / 2, image.height() / 2)}) {
        if (image.pixelColor(point) != colour)
            return false;
    }
    return true;
}

} // namespace

class ThemeArtTests : public QObject {
    Q_OBJECT
private slots:
    void paletteIsInkRebrandedWithMint()
    {
        const QNPalette& p = FerrowindTheme::palette();
        const QNPalette& ink = QNPalette::ink();
        QCOMPARE(p.brand, FerrowindTheme::mint());
        QCOMPARE(p.accentInk, FerrowindTheme::mint());
        QCOMPARE(p.brandForeground, QColor(Qt::black));
        QColor soft = FerrowindTheme::mint();
        soft.setAlphaF(0.14f);
        // rgb() leaves the alpha out, so the alpha is checked apart, with a tolerance because
        // QColor stores it as an integer.
        QVERIFY(qAbs(p.brandSoft.alphaF() - 0.14f) < 0.001f);
        QCOMPARE(p.brandSoft.rgb(), soft.rgb());
        QCOMPARE(p.background, QColor(Qt::black));
        QCOMPARE(p.foreground, QColor(Qt::white));
        QCOMPARE(p.card, QColor(Qt::black));
        QCOMPARE(p.mutedForeground, FerrowindTheme::muted());
        QCOMPARE(p.border, FerrowindTheme::line());
        QCOMPARE(p.hairline, FerrowindTheme::line());
        QCOMPARE(p.destructive, FerrowindTheme::coral());
        QCOMPARE(p.success, FerrowindTheme::mint());
        QCOMPARE(p.warning, FerrowindTheme::amber());
        QCOMPARE(p.radius, 8.0);
        QCOMPARE(p.displayWeight, 600.0);
        QCOMPARE(p.displayTracking, -0.018);
        QCOMPARE(p.textFont, ink.sansFont);
        // Kept from ink.
        QCOMPARE(p.primary, ink.primary);
        QCOMPARE(p.input, ink.input);
        QCOMPARE(p.displayFont, ink.displayFont);
        QCOMPARE(p.accentItalic, ink.accentItalic);
        QCOMPARE(p.isDark, true);
        QCOMPARE(FerrowindTheme::line().alphaF(), FerrowindTheme::mint().alphaF() * 0.2f);
    }

    void topicsComeFromTheirRawValues()
    {
        QCOMPARE(contextDoodleTopicFromRawValue(0), ContextDoodleTopic::overview);
        QCOMPARE(contextDoodleTopicFromRawValue(8), ContextDoodleTopic::skills);
        // Nine topics match the nine cells, so 0 to 8 are valid and the values just outside give
        // no topic. Other tests dereference the result only for 0 to 8.
        QVERIFY(!contextDoodleTopicFromRawValue(9));
        QVERIFY(!contextDoodleTopicFromRawValue(-1));
    }

    void aDoodleShowsExactlyItsCellStretched()
    {
        const QImage sheet = numberedSheet(300, 300);
        // The second area is far from square: a cell of 100 by 100 must be stretched to 160 by 30,
        // and keeping its proportions would leave the corner probes uncovered.
        for (const QSize area : {QSize(40, 40), QSize(160, 30)}) {
            for (int i = 0; i < 9; ++i) {
                ContextDoodleArt art(*contextDoodleTopicFromRawValue(i));
                art.setSheet(sheet);
                art.resize(area);
                const QImage drawn = art.grab().toImage();
                QVERIFY2(filledWith(drawn, cellColour(i)), qPrintable(QStringLiteral("cell %1").arg(i)));
            }
        }
    }

    void theIconIsTheBottomRightCellAt512()
    {
        // The three sheets have cells of 100 by 100, 512 by 512 and 30 by 20, so the icon is
        // enlarged, taken at its own size, and stretched out of proportion.
        for (const QSize size : {QSize(300, 300), QSize(1536, 1536), QSize(90, 60)}) {
            const auto icon = ContextDoodleArt::appIcon(numberedSheet(size.width(), size.height()));
            QVERIFY(icon);
            QCOMPARE(icon->size(), QSize(512, 512));
            QVERIFY(filledWith(*icon, cellColour(8)));
        }
        QVERIFY(!ContextDoodleArt::appIcon(QImage()));
    }

    void theApplicationArtIsThere()
    {
        QVERIFY(!ContextDoodleArt::sheet().isNull());
        QVERIFY(!ContextHeroArt::hero().isNull());
        QVERIFY(ContextArtLoader::image(QStringLiteral("NoSuchArt")).isNull());
        const auto icon = ContextDoodleArt::appIcon();
        QVERIFY(icon);
        const QString folder = qEnvironmentVariable("FERROWIND_SNAPSHOT_DIR", QDir::currentPath());
        // Saving does not create folders, so a missing one would fail the test below.
        QDir().mkpath(folder);
        QVERIFY(icon->save(QDir(folder).filePath(QStringLiteral("app-icon.png"))));
    }

    void missingArtDrawsNothingAndTheHeroFallsBackToSkills()
    {
        ContextDoodleArt art(ContextDoodleTopic::sources);
        QVERIFY(QAccessible::queryAccessibleInterface(&art)->state().invisible);
        QVERIFY(art.testAttribute(Qt::WA_TransparentForMouseEvents));
        art.setSheet(QImage());
        art.resize(30, 30);
        QImage canvas(30, 30, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps the widget's background out, so a pixel
        // gains alpha only if the art paints it.
        art.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(canvas.pixelColor(15, 15).alpha(), 0);

        ContextHeroArt hero;
        hero.setHero(QImage());
        hero.resize(200, 92);
        QImage fallback(200, 92, QImage::Format_ARGB32);
        fallback.fill(Qt::transparent);
        hero.render(&fallback, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage expected(200, 92, QImage::Format_ARGB32);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        // Draws the skills cell into the same rectangle with the application's sheet, so the
        // fallback must match it pixel for pixel.
        ContextDoodleArt::paintCell(
            painter, QRectF(0, 0, 200, 92), ContextDoodleArt::sheet(), ContextDoodleTopic::skills);
        painter.end();
        QCOMPARE(fallback, expected);
    }

    void artRenders()
    {
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        {
            QPalette black = sheet.palette();
            // The window colour shows only because the sheet fills its own background.
            black.setColor(QPalette::Window, Qt::black);
            sheet.setPalette(black);
        }
        auto* grid = new QGridLayout(&sheet);
        for (int i = 0; i < 9; ++i) {
            auto* art = new ContextDoodleArt(*contextDoodleTopicFromRawValue(i));
            art->setFixedSize(72, 72);
            // The grid belongs to the sheet, so adding a widget makes the sheet its parent, which
            // deletes it at the end of the test.
            grid->addWidget(art, i / 3, i % 3);
        }
        auto* hero = new ContextHeroArt;
        hero->setFixedSize(200, 92);
        grid->addWidget(hero, 3, 0, 1, 3);
        auto* largeHero = new ContextHeroArt;
        largeHero->setFixedSize(400, 184);
        grid->addWidget(largeHero, 4, 0, 1, 3);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&sheet, QStringLiteral("page-art")).isEmpty());
    }
};

QTEST_MAIN(ThemeArtTests)
#include "ThemeArtTests.moc"

/*
 * Tests how text becomes styled runs and whether the fonts behind them are real faces. The static
 * runsFor is checked with a palette passed in, while live widgets get theirs from qnTheme on a
 * parent, so theme changes and later setters must rebuild their runs. Fonts are registered once
 * before the other tests, because the family and face checks depend on it. The last test saves an
 * image for each palette row, with a regular and a heavy line to compare.
 */
#include "QuillonUI/Components/QNDisplay.h"
#include "QuillonUI/Components/QNEyebrow.h"
#include "QuillonUI/Components/QNFonts.h"
#include "QuillonUI/Components/QNLede.h"
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Components/QNTypography.h"
#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTest>
#include <QVBoxLayout>

#include <limits>

using namespace QuillonUI;

namespace {

// Returns the number of dark pixels in the whole image, a measure of how much ink the text lays
// down. The canvas is 600 by 60 with the baseline at 44, so text running past the right edge is
// not counted and long strings would compare falsely.
int inkedColumns(const QFont& font, const QString& text)
{
    QImage image(600, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(4, 44), text);
    painter.end();
    int dark = 0;
    // The threshold of 128 drops the faint antialiased fringe and counts pixels that are at least
    // about half covered.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

} // namespace

class QNTypographyTests : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before any other slot. Without it a request for Figtree could resolve to a
    // substitute family.
    void initTestCase() { QNFonts::registerFonts(); }

    void cssWeights_data()
    {
        QTest::addColumn<double>("css");
        QTest::addColumn<int>("weight");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Pairs such as 349 and 350 sit on either side of each switch, which falls halfway between
        // the hundreds. Both ends are clamped: 0 gives Light and 900 stays at ExtraBold. NaN
        // compares false with every number, so its result depends on how the comparisons are
        // arranged; it must come out as ExtraBold.
        const QList<QPair<double, int>> table = {
            {100, QFont::Light},
            {349, QFont::Light},
            {350, QFont::Normal},
            {449, QFont::Normal},
            {450, QFont::Medium},
            {549, QFont::Medium},
            {550, QFont::DemiBold},
            {600, QFont::DemiBold},
            {649, QFont::DemiBold},
            {650, QFont::Bold},
            {749, QFont::Bold},
            {750, QFont::ExtraBold},
            {800, QFont::ExtraBold},
            {900, QFont::ExtraBold},
            {nan, QFont::ExtraBold},
            {0, QFont::Light},
        };
        for (const auto& [css, weight] : table)
            QTest::newRow(qPrintable(QString::number(css))) << css << weight;
    }

    void cssWeights()
    {
        QFETCH(double, css);
        QFETCH(int, weight);
        QCOMPARE(int(fontWeight(css)), weight);
    }

    void displayUnderInk()
    {
        const auto runs = QNDisplay::runsFor(QNPalette::ink(), QStringLiteral("Agent Context"), std::nullopt, 22);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].text, QStringLiteral("agent context"));
        QCOMPARE(runs[0].font.families().value(0), QStringLiteral("Figtree"));
        QCOMPARE(runs[0].font.weight(), QFont::ExtraBold);
        QCOMPARE(runs[0].font.pixelSize(), 22);
        // The expected spacing is -0.04 of the 22 px size. In steps of 1/64 it becomes -56/64 =
        // -0.875, which is 0.005 away and within the tolerance.
        QVERIFY(qAbs(runs[0].font.letterSpacing() - -0.88) <= 1.0 / 64); // Qt keeps 1/64 px
        // The type matters as much as the number: as percentage spacing the same value would mean
        // something else entirely.
        QCOMPARE(runs[0].font.letterSpacingType(), QFont::AbsoluteSpacing);
        QCOMPARE(runs[0].color, QNPalette::ink().foreground);
    }

    void displayKeepsNamesAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QString>("shown");
        const QStringList agents {QStringLiteral("Codex"), QStringLiteral("Claude")};
        // Lower-casing applies around a kept name, so "Can" changes while "Codex" does not.
        QTest::newRow("inside") << QStringLiteral("Can Codex use these skills?") << agents
                                << QStringLiteral("can Codex use these skills?");
        QTest::newRow("at both ends") << QStringLiteral("Claude Or Codex") << agents
                                      << QStringLiteral("Claude or Codex");
        // Matching is case-sensitive. "CODEX" is not the listed spelling, so it is lowered like
        // any other word rather than corrected to "Codex".
        QTest::newRow("other spelling lowered") << QStringLiteral("CODEX Run") << agents << QStringLiteral("codex run");
        // Both names match at the same place. Taking the shorter one, which is listed first, would
        // leave "use Claude code".
        QTest::newRow("longer name wins") << QStringLiteral("Use Claude Code")
                                          << QStringList {QStringLiteral("Claude"), QStringLiteral("Claude Code")}
                                          << QStringLiteral("use Claude Code");
        QTest::newRow("none") << QStringLiteral("Redundancy Review") << QStringList {}
                              << QStringLiteral("redundancy review");
    }

    void displayKeepsNamesAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, kept);
        QFETCH(QString, shown);
        // The same table is run through the static function and through the widget, which shows
        // that setKeptSpellings refreshes runs already built from the constructor's text.
        QCOMPARE(QNDisplay::runsFor(QNPalette::ink(), text, std::nullopt, 22, kept)[0].text, shown);
        QNDisplay display(text, std::nullopt, 22);
        display.setKeptSpellings(kept);
        QCOMPARE(display.runs()[0].text, shown);
    }

    void displayAccentRun()
    {
        const auto ink
            = QNDisplay::runsFor(QNPalette::ink(), QStringLiteral("Skills"), QStringLiteral("Explained"), 30);
        QCOMPARE(ink.size(), 2);
        QCOMPARE(ink[0].text, QStringLiteral("skills"));
        QCOMPARE(ink[1].text, QStringLiteral(" explained")); // the space belongs to the accent run
        QCOMPARE(ink[1].font.families().value(0), QStringLiteral("Instrument Serif"));
        QVERIFY(ink[1].font.italic());
        QCOMPARE(ink[1].font.weight(), QFont::Normal);
        QCOMPARE(ink[1].font.pixelSize(), 30);
        QCOMPARE(ink[1].color, QNPalette::ink().accentInk);

        // Under this palette the accent run keeps the family and weight of the title, so the serif
        // italic comes from the palette and is not built into the accent.
        const auto base = QNDisplay::runsFor(QNPalette::base(), QStringLiteral("A"), QStringLiteral("B"), 30);
        QCOMPARE(base[1].font.families().value(0), QStringLiteral("Figtree"));
        QCOMPARE(base[1].font.weight(), QFont::ExtraBold);
        QVERIFY(!base[1].font.italic());

        // Works on a copy, so the shared base palette stays unchanged for the other tests.
        QNPalette keepCase = QNPalette::base();
        keepCase.displayLowercase = false;
        QCOMPARE(
            QNDisplay::runsFor(keepCase, QStringLiteral("MiXed"), std::nullopt, 20)[0].text, QStringLiteral("MiXed"));
    }

    void displayFollowsTheTreeItIsIn()
    {
        QWidget frame;
        auto* display = new QNDisplay(QStringLiteral("Local context title"), std::nullopt, 22, &frame);
        QCOMPARE(display->runs()[0].color, QNPalette::base().foreground); // outside any theme
        // The theme is put on the parent after the child exists, so the display has to react to
        // the change and not just read a palette when it is built.
        qnTheme(&frame, QNPalette::ink());
        QCOMPARE(display->runs()[0].color, QNPalette::ink().foreground);
        QVERIFY(display->heightForWidth(60) > display->heightForWidth(400)); // it wraps in a narrow width
    }

    void aDisplayKeepsTheNameItsOwnerGaveIt()
    {
        QWidget frame;
        auto* shown = new QNDisplay(QStringLiteral("Skills"), std::nullopt, 22, &frame);
        auto* named = new QNDisplay(QStringLiteral("Skills"), std::nullopt, 22, &frame);
        // The name is set before the theme and text changes below, since either of them could
        // overwrite it.
        named->setAccessibleName(QStringLiteral("Skill library"));
        // A lower-casing theme and a new text re-render both; only the unnamed one follows its text.
        qnTheme(&frame, QNPalette::ink());
        shown->setText(QStringLiteral("Plugins"));
        named->setText(QStringLiteral("Plugins"));
        // Compared with shownText rather than "Plugins", because the ink palette lower-cases what
        // is displayed and the accessible name follows that.
        QCOMPARE(shown->accessibleName(), shown->shownText());
        QCOMPARE(named->accessibleName(), QStringLiteral("Skill library"));
    }

    void eyebrowAndLede()
    {
        QWidget frame;
        // Here the theme comes first and the children second, the reverse of the display test, so
        // new widgets must pick up a theme already in place.
        qnTheme(&frame, QNPalette::paper());
        auto* eyebrow = new QNEyebrow(QStringLiteral("Context"), &frame);
        auto* lede = new QNLede(QStringLiteral("Where it all comes from"), &frame);
        QCOMPARE(eyebrow->runs()[0].text, QStringLiteral("Context")); // no case change of its own
        QCOMPARE(eyebrow->runs()[0].font.weight(), QFont::DemiBold);
        QCOMPARE(eyebrow->runs()[0].font.pixelSize(), 13);
        QCOMPARE(eyebrow->runs()[0].color, QNPalette::paper().brand);
        QCOMPARE(lede->runs()[0].font.families().value(0), QStringLiteral("Geist"));
        QCOMPARE(lede->runs()[0].font.pixelSize(), 19);
        QCOMPARE(lede->runs()[0].color, QNPalette::paper().mutedForeground);
    }

    // The heavy display weight is drawn from Figtree's own ExtraBold face, not a synthesised bold.
    void heavyIsARealFace()
    {
        const QString text = QStringLiteral("agent context, explained");
        const QFont regular = qnFont(QStringLiteral("Figtree"), 22, QFont::Normal);
        const QFont heavy = qnFont(QStringLiteral("Figtree"), 22, QFont::ExtraBold);
        // A QFont repeats what was asked for. QRawFont exposes the face the font engine really
        // chose, which is what this test needs.
        const QRawFont rawRegular = QRawFont::fromFont(regular);
        const QRawFont rawHeavy = QRawFont::fromFont(heavy);
        QCOMPARE(rawRegular.familyName(), QStringLiteral("Figtree"));
        // Some platforms report the style as part of the family name, so a prefix is enough here
        // and the style name is checked separately.
        QVERIFY2(rawHeavy.familyName().startsWith(QStringLiteral("Figtree")), qPrintable(rawHeavy.familyName()));
        QVERIFY2(rawHeavy.styleName().contains(QStringLiteral("ExtraBold")), qPrintable(rawHeavy.styleName()));
        QCOMPARE(rawHeavy.weight(), int(QFont::ExtraBold));

        const double w400 = QFontMetricsF(regular).horizontalAdvance(text);
        const double w800 = QFontMetricsF(heavy).horizontalAdvance(text);
        const int ink400 = inkedColumns(regular, text);
        const int ink800 = inkedColumns(heavy, text);
        // Logs the measurements even on success, so the margins over the two limits below can be
        // read from the output.
        qInfo("Figtree 22 px \"%s\": width 400 = %.1f, width 800 = %.1f; dark pixels %d vs %d; face \"%s %s\"",
            qPrintable(text), w400, w800, ink400, ink800, qPrintable(rawHeavy.familyName()),
            qPrintable(rawHeavy.styleName()));
        // If both weights resolved to the same face, both ratios would be 1. A regular width of
        // 250 needs a heavy one above 260, and 1000 dark pixels need more than 1300.
        QVERIFY(w800 > w400 * 1.04);
        QVERIFY(ink800 > ink400 * 1.3);
    }

    void snapshots_data() { Testing::addPaletteRows(); }

    void snapshots()
    {
        QFETCH(QNPalette, palette);
        QWidget frame;
        auto* layout = Testing::snapshotColumn(&frame, 24, 12);
        layout->addWidget(new QNEyebrow(QStringLiteral("Local context")));
        layout->addWidget(new QNDisplay(QStringLiteral("Agent Context"), std::nullopt, 22));
        layout->addWidget(new QNDisplay(QStringLiteral("Every skill"), QStringLiteral("Explained"), 30));
        layout->addWidget(new QNLede(QStringLiteral("Which instruction files, skills and rules each agent loads, "
                                                    "and how much context they weigh, wrapped across lines.")));
        // Adds the same sentence at two weights, with the family fixed to Figtree, so the lines
        // differ in weight alone whatever display font the row's palette names.
        for (const QFont::Weight weight : {QFont::Normal, QFont::ExtraBold}) {
            QNPalette variant = palette;
            variant.displayFont = QStringLiteral("Figtree");
            variant.displayWeight = weight == QFont::Normal ? 400 : 800;
            // Each variant needs a widget of its own to carry its theme; putting it on the frame
            // would restyle the other samples too.
            auto* holder = new QWidget;
            auto* inner = new QVBoxLayout(holder);
            // Zero margins keep these lines flush with the samples added directly to the column.
            inner->setContentsMargins(0, 0, 0, 0);
            inner->addWidget(new QNDisplay(QStringLiteral("agent context, explained"), std::nullopt, 22));
            qnTheme(holder, variant);
            layout->addWidget(holder);
        }
        layout->addStretch();
        QVERIFY(!Testing::saveThemedSnapshot(&frame, palette, QStringLiteral("typography"), 460, 420).isEmpty());
    }
};

QTEST_MAIN(QNTypographyTests)
#include "QNTypographyTests.moc"

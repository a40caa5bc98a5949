/*
 * Pins the colours, metrics and fonts of the palette presets and checks how a palette is rebranded
 * and found by widgets. Presets are compared field by field, some exactly and some within a small
 * tolerance. The widget tests then set palettes with qnTheme() at different levels of a tree and
 * ask QNPalette::of() from below, while a probe widget counts the change events that reach it.
 * Most expectations are literal numbers, so an intended change to a preset has to be made here as
 * well.
 */
#include "QuillonUI/Components/QNPalette.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using QuillonUI::QNPalette;
using QuillonUI::qnRgb;

namespace {

// A stand-in for a kit widget: counts the theme events it is told about.
class Probe : public QWidget {
public:
    using QWidget::QWidget;
    int themeEvents = 0;

protected:
    // Counts the event and still passes it on, so QWidget's own handling is unchanged.
    bool event(QEvent* e) override
    {
        if (e->type() == QuillonUI::qnThemeChangeEventType())
            ++themeEvents;
        return QWidget::event(e);
    }
};

// Compares the channels within 1e-4. QColor stores each in 16 bits, a step of about 0.000015, so a
// value such as 0.037 does not come back exactly. A failure is recorded for the running test but
// returns only from this helper, so the caller goes on to its next colour; what tells them apart
// in the log.
void compareColor(const QColor& actual, double r, double g, double b, double a, const char* what)
{
    const bool same = qAbs(actual.redF() - r) < 1e-4 && qAbs(actual.greenF() - g) < 1e-4
        && qAbs(actual.blueF() - b) < 1e-4 && qAbs(actual.alphaF() - a) < 1e-4;
    QVERIFY2(same,
        qPrintable(QStringLiteral("%1: %2 %3 %4 / %5")
                       .arg(QString::fromLatin1(what))
                       .arg(actual.redF())
                       .arg(actual.greenF())
                       .arg(actual.blueF())
                       .arg(actual.alphaF())));
}

} // namespace

class QNPaletteTests : public QObject {
    Q_OBJECT
private slots:
    void inkHoldsItsValues()
    {
        const QNPalette& p = QNPalette::ink();
        compareColor(p.background, 0.025, 0.029, 0.037, 1, "background");
        compareColor(p.foreground, 0.943, 0.948, 0.959, 1, "foreground");
        compareColor(p.card, 0.054, 0.06, 0.074, 1, "card");
        // White at 9 % opacity; the hairline is the same white at 5.5 %.
        compareColor(p.border, 1, 1, 1, 0.09, "border");
        compareColor(p.hairline, 1, 1, 1, 0.055, "hairline");
        compareColor(p.brand, 0.324, 0.627, 1, 1, "brand");
        // The brand colour again at 14 % opacity, a link that withBrand() has to keep.
        compareColor(p.brandSoft, 0.324, 0.627, 1, 0.14, "brandSoft");
        compareColor(p.mutedForeground, 0.583, 0.597, 0.627, 1, "mutedForeground");
        QCOMPARE(p.radius, 10.0);
        QCOMPARE(p.displayWeight, 750.0);
        QCOMPARE(p.displayTracking, -0.04);
        QVERIFY(p.accentItalic && p.accentSerif && !p.displaySerif && !p.textSerif);
        QCOMPARE(p.displayFont, QStringLiteral("Figtree"));
        QCOMPARE(p.accentFont, QStringLiteral("Instrument Serif"));
        QCOMPARE(p.textFont, QStringLiteral("Geist"));
        QCOMPARE(p.monoFont, QStringLiteral("Geist Mono"));
        QVERIFY(p.displayLowercase && p.uiLowercase && p.isDark);
    }

    // Values must be streamed in the order and with the types of the columns. A plain string
    // literal is stored as a QString, so it fits the two font columns.
    void presetsDifferWhereTheTableSays_data()
    {
        QTest::addColumn<QNPalette>("palette");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("brand");
        QTest::addColumn<QColor>("accentInk");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("weight");
        QTest::addColumn<double>("tracking");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("sans");
        QTest::addColumn<bool>("dark");
        QTest::newRow("base") << QNPalette::base() << qnRgb(0.991, 0.991, 0.991) << qnRgb(0.196, 0.399, 0.894)
                              << qnRgb(0.196, 0.399, 0.894) << 12.0 << 750.0 << -0.035 << "Figtree"
                              << "Geist" << false;
        // Differs from base in this table only by its background and the dark flag.
        QTest::newRow("baseDark") << QNPalette::baseDark() << qnRgb(0.037, 0.039, 0.046) << qnRgb(0.196, 0.399, 0.894)
                                  << qnRgb(0.196, 0.399, 0.894) << 12.0 << 750.0 << -0.035 << "Figtree"
                                  << "Geist" << true;
        QTest::newRow("paper") << QNPalette::paper() << qnRgb(0.977, 0.966, 0.944) << qnRgb(0.68, 0.255, 0.111)
                               << qnRgb(0.68, 0.255, 0.111) << 6.0 << 420.0 << -0.025 << "Newsreader"
                               << "Geist" << false;
        QTest::newRow("ink") << QNPalette::ink() << qnRgb(0.025, 0.029, 0.037) << qnRgb(0.324, 0.627, 1)
                             << qnRgb(0.324, 0.627, 1) << 10.0 << 750.0 << -0.04 << "Figtree"
                             << "Geist" << true;
        QTest::newRow("hearth") << QNPalette::hearth() << qnRgb(0.987, 0.964, 0.934) << qnRgb(0.736, 0.299, 0.192)
                                << qnRgb(0.736, 0.299, 0.192) << 18.0 << 560.0 << -0.03 << "Fraunces"
                                << "Geist" << false;
        // The accent ink is a colour of its own here, not the brand. That difference is what the
        // rebranding test for this preset builds on.
        QTest::newRow("signal") << QNPalette::signal() << qnRgb(0.991, 0.987, 0.975) << qnRgb(0.954, 0.731, 0.147)
                                << qnRgb(0.66, 0.227, 0) << 16.0 << 400.0 << -0.02 << "Instrument Serif"
                                << "Geist" << false;
        QTest::newRow("gallery") << QNPalette::gallery() << qnRgb(0.969, 0.945, 0.91) << qnRgb(0.769, 0.349, 0.184)
                                 << qnRgb(0.769, 0.349, 0.184) << 20.0 << 800.0 << -0.038 << "Figtree"
                                 << "Figtree" << false;
        // Shares brand, radius, weight, tracking and both fonts with gallery; background, accent
        // ink and the dark flag set it apart.
        QTest::newRow("editorialDark") << QNPalette::editorialDark() << qnRgb(0.09, 0.082, 0.075)
                                       << qnRgb(0.769, 0.349, 0.184) << qnRgb(0.82, 0.702, 0.6) << 20.0 << 800.0
                                       << -0.038 << "Figtree"
                                       << "Figtree" << true;
    }

    void presetsDifferWhereTheTableSays()
    {
        QFETCH(QNPalette, palette);
        QFETCH(QColor, background);
        QFETCH(QColor, brand);
        QFETCH(QColor, accentInk);
        QFETCH(double, radius);
        QFETCH(double, weight);
        QFETCH(double, tracking);
        QFETCH(QString, display);
        QFETCH(QString, sans);
        QFETCH(bool, dark);
        // QColor equality is exact on the stored channels, without the tolerance of
        // compareColor(). The rows therefore have to build their colours with qnRgb() too.
        QCOMPARE(palette.background, background);
        QCOMPARE(palette.brand, brand);
        QCOMPARE(palette.accentInk, accentInk);
        QCOMPARE(palette.radius, radius);
        QCOMPARE(palette.displayWeight, weight);
        QCOMPARE(palette.displayTracking, tracking);
        QCOMPARE(palette.displayFont, display);
        QCOMPARE(palette.sansFont, sans);
        QCOMPARE(palette.isDark, dark);
        // From here on the values are not in the table because they are the same for each preset
        // listed.
        QCOMPARE(palette.monoFont, QStringLiteral("Geist Mono"));
        compareColor(palette.success, 0, 0.601, 0.339, 1, "success");
        compareColor(palette.warning, 0.896, 0.62, 0.131, 1, "warning");
    }

    // Border, hairline and input are one dark colour at 12 %, 8 % and 16 % opacity, so they tint
    // whatever lies behind them. The last check is on an opaque colour of the dark counterpart.
    void galleryKeepsItsTranslucentLines()
    {
        compareColor(QNPalette::gallery().border, 0.114, 0.086, 0.067, 0.12, "border");
        compareColor(QNPalette::gallery().hairline, 0.114, 0.086, 0.067, 0.08, "hairline");
        compareColor(QNPalette::gallery().input, 0.114, 0.086, 0.067, 0.16, "input");
        compareColor(QNPalette::editorialDark().destructive, 0.981, 0.533, 0.503, 1, "destructive");
    }

    void presetsAreSharedAndDistinct()
    {
        // Compares addresses, not contents: repeated calls return the same object, so a reference
        // to a preset can be kept.
        QVERIFY(&QNPalette::ink() == &QNPalette::ink());
        QVERIFY(QNPalette::ink() != QNPalette::baseDark());
        // A copy, so the change below leaves the shared preset as it was.
        QNPalette other = QNPalette::base();
        other.monoFont = QStringLiteral("Other Mono");
        QVERIFY(other != QNPalette::base()); // a family name alone makes them unequal
    }

    // In ink the accent ink equals the brand, so a new brand replaces both. The soft colour takes
    // the new channels and keeps its opacity of 0.14.
    void rebrandingInkFollowsTheBrand()
    {
        const QColor mint = qnRgb(0.2, 0.86, 0.62);
        const QNPalette p = QNPalette::ink().withBrand(mint, QColor(Qt::black));
        QCOMPARE(p.brand, mint);
        QCOMPARE(p.accentInk, mint);
        QCOMPARE(p.brandForeground, QColor(Qt::black));
        compareColor(p.brandSoft, 0.2, 0.86, 0.62, 0.14, "brandSoft");
        // Puts the four brand fields back and compares the whole, so withBrand() touching any
        // other compared field would fail here.
        QNPalette rest = p;
        rest.brand = QNPalette::ink().brand;
        rest.accentInk = QNPalette::ink().accentInk;
        rest.brandForeground = QNPalette::ink().brandForeground;
        rest.brandSoft = QNPalette::ink().brandSoft;
        QCOMPARE(rest, QNPalette::ink());
    }

    // The accent ink differs from the old brand in this preset, so it stays at 0.66, 0.227, 0 when
    // the brand changes.
    void rebrandingSignalKeepsItsOwnAccentInk()
    {
        const QColor b = qnRgb(0.1, 0.5, 0.3);
        const QNPalette p = QNPalette::signal().withBrand(b);
        compareColor(p.accentInk, 0.66, 0.227, 0, 1, "accentInk");
        compareColor(p.brandForeground, 0.082, 0.065, 0.052, 1, "brandForeground");
        // The opacity of 0.12 belongs to this preset; ink has 0.14 for the same derived colour.
        compareColor(p.brandSoft, 0.1, 0.5, 0.3, 0.12, "brandSoft");
        // A third argument replaces the derived soft colour outright, its opacity included: plain
        // red stays fully opaque.
        const QNPalette soft = QNPalette::signal().withBrand(b, std::nullopt, QColor(Qt::red));
        QCOMPARE(soft.brandSoft, QColor(Qt::red));
    }

    void widgetsFindTheNearestPalette()
    {
        QWidget loose;
        // With no palette set on the widget or above it, and for a null widget, the answer is
        // base.
        QCOMPARE(QNPalette::of(&loose), QNPalette::base());
        QCOMPARE(QNPalette::of(nullptr), QNPalette::base());

        QWidget window;
        auto* inner = new QWidget(&window);
        auto* leaf = new Probe(inner);
        QuillonUI::qnTheme(&window, QNPalette::ink());
        QCOMPARE(QNPalette::of(leaf), QNPalette::ink());
        // The theme was set two levels up, yet the leaf hears of it exactly once. A second event
        // would mean repeated repaint work for each widget.
        QCOMPARE(leaf->themeEvents, 1);

        QuillonUI::qnTheme(inner, QNPalette::paper()); // the inner setting wins inside it
        QCOMPARE(QNPalette::of(leaf), QNPalette::paper());
        QCOMPARE(QNPalette::of(&window), QNPalette::ink());
        // Again one event for one qnTheme() call, now from its direct parent.
        QCOMPARE(leaf->themeEvents, 2);

        // A widget moved into another tree takes that tree's palette.
        QWidget other;
        QuillonUI::qnTheme(&other, QNPalette::gallery());
        // No qnTheme() call follows the move, so the lookup has to go by the current parent. The
        // leaf is now owned by other.
        leaf->setParent(&other);
        QCOMPARE(QNPalette::of(leaf), QNPalette::gallery());
    }

    void themeSetsQtsPaletteAndScheme()
    {
        QWidget window;
        // Created before the theme is set and given no palette or font of its own, so the values
        // below reach it by Qt's inheritance from the window.
        auto* child = new QWidget(&window);
        QuillonUI::qnTheme(&window, QNPalette::ink());
        QCOMPARE(child->palette().color(QPalette::Window), QNPalette::ink().background);
        QCOMPARE(child->palette().color(QPalette::WindowText), QNPalette::ink().foreground);
        QCOMPARE(child->palette().color(QPalette::Highlight), QNPalette::ink().brand);
        QVERIFY(window.palette().color(QPalette::Window).lightnessF() < 0.2); // dark whatever the desktop says
        // Without this a child widget used as the themed root would not paint the background
        // colour.
        QVERIFY(window.autoFillBackground());
        QCOMPARE(child->font().pixelSize(), 16);
        QCOMPARE(child->font().families().value(0), QStringLiteral("Geist"));
    }
};

QTEST_MAIN(QNPaletteTests)
#include "QNPaletteTests.moc"

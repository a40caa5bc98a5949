#include "QuillonUI/Components/QNButtonStyle.h"
#include "QuillonUI/Components/QNDisplay.h"
#include "QuillonUI/Components/QNEyebrow.h"
#include "QuillonUI/Components/QNLede.h"
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Components/QNStyledText.h"
#include "QuillonUI/Components/QNTypography.h"
#include "QuillonUI/Footer/QNConsentCheck.h"
#include "QuillonUI/Footer/QNDimmableButton.h"
#include "QuillonUI/Footer/QNFeedbackForm.h"
#include "QuillonUI/Footer/QNFooterClient.h"
#include "QuillonUI/Footer/QNStudioFooter.h"
#include "QuillonUI/Footer/QNSubscribeCard.h"
#include "QuillonUI/Gallery/FillImage.h"
#include "QuillonUI/Gallery/GalleryHeader.h"
#include "QuillonUI/Gallery/QNCaption.h"
#include "QuillonUI/Gallery/QNCover.h"
#include "QuillonUI/Gallery/QNDevice.h"
#include "QuillonUI/Gallery/QNGalleryPalettes.h"
#include "QuillonUI/Gallery/QNHero.h"
#include "QuillonUI/Gallery/QNNote.h"
#include "QuillonUI/Gallery/QNShowcase.h"
#include "QuillonUI/Gallery/QNStatementRows.h"
#include "QuillonUI/tests/TestSupport/LucideSymbols.h"
#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace QuillonUI;

// QtTest keeps table values in a QVariant, so an optional string needs a metatype before addColumn
// and QFETCH can carry it. The macro specialises a Qt template and therefore has to stay at global
// scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A made-up app screen: a header band, a few cards and bars in the palette's colours.
QImage sampleScreen(const QNPalette& p)
{
    // A new QImage holds uninitialised pixels, so the fill comes before any drawing. The shape is
    // 390 by 844, a width to height ratio of about 0.46; callers that pass an aspect ratio of 0.5
    // therefore describe a slightly different shape than the picture has.
    QImage screen(390, 844, QImage::Format_ARGB32);
    screen.fill(p.background);
    QPainter painter(&screen);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, 390, 150), p.brand);
    painter.setPen(Qt::NoPen);
    for (int card = 0; card < 4; ++card) {
        // Cards are 140 tall on a pitch of 160, which leaves gaps of 20. The last one starts at
        // 180 + 3 * 160 = 660 and ends at 800, inside the 844-tall screen.
        const QRectF box(20, 180 + card * 160, 350, 140);
        painter.setBrush(p.card);
        painter.drawRoundedRect(box, 18, 18);
        painter.setBrush(p.brandSoft);
        for (int bar = 0; bar < 6; ++bar) {
            // The remainder gives uneven but repeatable bar heights, so two runs draw the same
            // picture. It stays within 0 to 8, hence heights from 20 to 100: card 1, bar 2 gives
            // (7 + 26) % 9 = 6 and a height of 80. Even the tallest bar, standing 16 above the
            // card's bottom, fits in the 140-tall box.
            const double h = 20 + ((card * 7 + bar * 13) % 9) * 10;
            // Bars sit 52 apart and are 30 wide, so the sixth spans x 300 to 330 and stays inside
            // the card, whose right edge is at 370.
            painter.drawRoundedRect(QRectF(40 + bar * 52, box.bottom() - 16 - h, 30, h), 6, 6);
        }
    }
    return screen;
}

// A made-up photograph: a dusk sky over two hills, drawn here so no artwork is borrowed.
QImage samplePhoto()
{
    // No fill is needed here because the sky rectangle painted below covers the whole image before
    // anything else is drawn.
    QImage photo(1200, 700, QImage::Format_ARGB32);
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 700);
    sky.setColorAt(0, QColor(38, 52, 92));
    sky.setColorAt(0.6, QColor(222, 132, 96));
    sky.setColorAt(1, QColor(250, 200, 150));
    painter.fillRect(photo.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 40, 48));
    // The ellipse's centre lies below the picture, which is 700 tall, so just its crest shows: the
    // top is at 900 - 420 = 480. The second, darker hill peaks at 950 - 420 = 530 and is drawn
    // later, so it lies in front where the two overlap.
    painter.drawEllipse(QPointF(300, 900), 700, 420);
    painter.setBrush(QColor(34, 24, 30));
    painter.drawEllipse(QPointF(1000, 950), 650, 420);
    return photo;
}

// A transport that never answers: a send stays under way.
class SilentTransport : public QNHTTPTransport {
public:
    // The callback is dropped without being called, so whoever waits for the result keeps waiting.
    // Tests must not wait for a send over this transport to finish.
    void send(const QNHTTPRequest&, std::function<void(QNHTTPResult)>) override { }
};

// A transport that answers at once from the event loop: a key for a look-up, 200 for a send.
class AcceptingTransport : public QNHTTPTransport {
public:
    // The request's method alone decides the answer; its address and body are not looked at. A
    // test that uses this transport therefore shows how a caller handles success, not that the
    // request was well formed.
    void send(const QNHTTPRequest& request, std::function<void(QNHTTPResult)> done) override
    {
        // A GET receives a small JSON object with an api_key entry, while other methods receive an
        // empty body. Both come back with status 200.
        const QByteArray body = request.method == "GET" ? QByteArrayLiteral("{\"api_key\":\"k\"}") : QByteArray();
        // The zero timer postpones the callback until the event loop runs, so send returns before
        // its caller hears the result, as with a real request. The callback and body are owned by
        // the lambda, which keeps them alive after send has returned. A test has to spin the event
        // loop to see the answer.
        QTimer::singleShot(0, [done = std::move(done), body] { done(QNHTTPResponse {200, body}); });
    }
};

// Builds a client with fixed app details, leaving the key and the transport to the caller. Both
// may be absent: the preview card below passes no key and a null transport.
std::shared_ptr<QNFooterClient> footerClient(std::optional<QString> key, std::shared_ptr<QNHTTPTransport> transport)
{
    // Key and transport are taken by value and moved on, so a test can hand over a temporary
    // transport and the shared pointer passes to the client without an extra reference.
    return std::make_shared<QNFooterClient>(
        std::move(key), std::nullopt, std::move(transport), QStringLiteral("ferrowind"), QStringLiteral("1.0"));
}

// Renders the widget afresh with its children and reads one pixel, so two calls reflect the
// widget's state at two moments. The point indexes the grabbed image, which matches widget
// coordinates when the device pixel ratio is 1. It must lie inside the widget.
QColor pixel(QWidget* widget, QPoint at)
{
    return widget->grab().toImage().pixelColor(at);
}

// Compares red, green and blue separately, each within the tolerance, so blending and rounding do
// not fail a test. Alpha is ignored: a transparent and an opaque red count as near.
bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The colour `over` shows when drawn at its opacity over the opaque `under`.
QColor over(const QColor& top, const QColor& under)
{
    // Standard source-over blending, weighting the top colour by its alpha and the lower one by
    // the rest. White at alpha 0.25 over black gives 0.25 in each channel. The lower colour's own
    // alpha is not used, and the result is opaque because fromRgbF defaults to full alpha.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
        float(top.greenF() * a + under.greenF() * (1 - a)), float(top.blueF() * a + under.blueF() * (1 - a)));
}

} // namespace

// QtTest runs the private slots as tests, apart from initTestCase and the _data functions, which
// it calls itself. Renaming a test without its _data partner breaks the link between them. Tests
// share no members, so they can be run singly or in another order.
class QNGalleryTests : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this once before the first test, so the symbols are in place before any widget
    // is built or drawn.
    void initTestCase() { Testing::installLucideSymbols(); }

    // Column names and types here must match the QFETCH calls in deviceHeight, since a mismatch
    // shows up at run time and not when compiling.
    void deviceHeight_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("height");
        // The height is not simply width divided by ratio, which would give 600. The expected
        // values fit a border of 6 percent of the width that the ratio does not stretch: (300 -
        // 18) / 0.5 + 18 = 582. At ratio 1 the same sum gives back the width.
        QTest::newRow("tall") << 300.0 << 0.5 << 582.0;
        QTest::newRow("square") << 100.0 << 1.0 << 100.0;
        // A ratio that is not a positive number draws a square screen rather than an endless frame.
        QTest::newRow("zero ratio") << 100.0 << 0.0 << 100.0;
        QTest::newRow("negative ratio") << 100.0 << -2.0 << 100.0;
    }

    void deviceHeight()
    {
        QFETCH(double, width);
        QFETCH(double, ratio);
        QFETCH(double, height);
        QCOMPARE(QNDevice::height(width, ratio), height);
        // The widget must report the same size as the static function, because the hero and
        // showcase tests work out their layout from the function alone. A null image is enough:
        // the frame's size follows from width and ratio, not from the picture.
        QNDevice device(QImage(), width, ratio, Qt::black);
        QCOMPARE(device.frameRect().size(), QSizeF(width, height));
    }

    // Pairs a device built without a label with one that has its own, and expects a default name
    // for the first. To assistive technology both are a single graphic with no parts to step into.
    void deviceIsOneLabelledImage()
    {
        QNDevice unlabelled(QImage(), 200, 0.5, Qt::black);
        QNDevice labelled(QImage(), 200, 0.5, Qt::black, QStringLiteral("The overview"));
        for (auto [device, name] : {std::pair {&unlabelled, QStringLiteral("App screen")},
                 std::pair {&labelled, QStringLiteral("The overview")}}) {
            // Qt owns and caches the returned interface, so it must not be deleted here. The check
            // for null comes first because the comparisons after it dereference the pointer.
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(device);
            QVERIFY(face);
            QCOMPARE(face->role(), QAccessible::Graphic);
            QCOMPARE(face->text(QAccessible::Name), name);
            QCOMPARE(face->childCount(), 0);
        }
    }

    // The shared helper supplies the palette column that the test fetches, so a palette added
    // there reaches all the tests that use these rows.
    void paletteVariants_data() { Testing::addPaletteRows(); }

    // Each variant replaces exactly its fields; every other field, fonts and flags included, stays.
    void paletteVariants()
    {
        QFETCH(QNPalette, palette);
        const QColor white = qnRgb(1, 1, 1);
        // The expected palette starts as a full copy of the input and then overrides the replaced
        // fields. A variant that changed one field too many would therefore differ from the copy
        // and fail.
        QNPalette stage = palette;
        // The stage's background is the one replaced value that depends on the input palette. The
        // others are constants, so light and dark palettes end up with the same text and accent
        // colours on the stage.
        stage.background = palette.toneInk;
        stage.foreground = qnRgb(0.957, 0.922, 0.878);
        stage.mutedForeground = qnRgb(0.706, 0.647, 0.588);
        stage.border = qnRgb(1, 1, 1, 0.12);
        stage.hairline = qnRgb(1, 1, 1, 0.08);
        stage.brand = qnRgb(0.914, 0.541, 0.373);
        stage.accentInk = qnRgb(0.561, 0.498, 0.439);
        stage.isDark = true;
        QCOMPARE(qnShowcasePalette(palette), stage);

        // Begins again from the untouched input, not from the stage palette, so the two variants
        // are tested independently.
        QNPalette photo = palette;
        photo.foreground = white;
        photo.mutedForeground = qnRgb(1, 1, 1, 0.86);
        photo.brand = qnRgb(1.0, 0.851, 0.761);
        photo.accentInk = qnRgb(1, 1, 1, 0.72);
        photo.isDark = true;
        QCOMPARE(qnOverPhotoPalette(palette), photo);
        // Background and hairline are replaced by the showcase variant but must survive here.
        // Naming them separately makes a mix-up of the two variants easy to spot.
        QCOMPARE(qnOverPhotoPalette(palette).background, palette.background);
        QCOMPARE(qnOverPhotoPalette(palette).hairline, palette.hairline);
    }

    void deviceRenders_data() { Testing::addPaletteRows(); }

    void deviceRenders()
    {
        QFETCH(QNPalette, palette);
        QImage screen(400, 800, QImage::Format_ARGB32);
        screen.fill(palette.brandSoft);
        {
            // The inner block ends the painter before the image is passed to the device, so
            // nothing is still drawing on it when it is copied.
            QPainter painter(&screen);
            painter.fillRect(QRect(0, 0, 400, 120), palette.brand);
        }
        QWidget frame;
        QVBoxLayout* column = Testing::snapshotColumn(&frame, 40, 0);
        // The device has no parent when created; the layout gives it to the frame, which deletes
        // it. Since the frame lives on the stack, the widgets go away at the end of each row.
        column->addWidget(new QNDevice(screen, 240, 0.5, QColor(40, 20, 10, 107)), 0, Qt::AlignHCenter);
        column->addStretch();
        // A non-empty result is the whole test. No reference picture is compared, so a change in
        // looks passes here and has to be noticed by viewing the saved file.
        QVERIFY(!Testing::saveThemedSnapshot(&frame, palette, QStringLiteral("gallery-device"), 400, 620).isEmpty());
    }
    // The two rows sit on either side of the limit, so a slip between less-than and less-or-equal
    // is caught: 620 must still be wide, and 619 must be compact.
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
        // One row has a status and the other has none, which lets the test check both forms in
        // either layout. The titles are short, so the width alone decides compactness here.
        auto* rows = new QNStatementRows(
            {{QStringLiteral("Local"), QStringLiteral("Reads files on this machine."), QStringLiteral("Always"), true},
                {QStringLiteral("Quiet"), QStringLiteral("Sends nothing."), std::nullopt, false}},
            &frame);
        column->addWidget(rows);
        column->addStretch();
        // Compactness depends on the width a row is given, so the frame has to be shown at its
        // test width before isCompact is asked.
        Testing::showOffscreen(&frame, width, 600);
        QCOMPARE(rows->entries().size(), 2);
        for (QWidget* entry : rows->entries())
            QCOMPARE(QNStatementRows::isCompact(entry), compact);
        // The name joins title, body and status with a comma and a space and leaves the body's own
        // full stop in place, hence the ".," in the expected text.
        QCOMPARE(rows->entries()[0]->accessibleName(), QStringLiteral("Local, Reads files on this machine., Always"));
        // A row without a status shows only its title and body, in either layout.
        const auto shown = [](QWidget* entry) {
            // isHidden tells whether a widget was itself hidden, whatever its parents do, which
            // picks out texts a row deliberately leaves out. Collecting the strings in child order
            // also checks that the title comes before the body.
            QStringList texts;
            for (const QNStyledText* text : entry->findChildren<QNStyledText*>())
                if (!text->isHidden())
                    texts.append(text->text());
            return texts;
        };
        QCOMPARE(shown(rows->entries()[1]), (QStringList {QStringLiteral("Quiet"), QStringLiteral("Sends nothing.")}));
        QCOMPARE(shown(rows->entries()[0]).size(), 3);
    }

    void emptyStatementRowsShowOnlyTheRule()
    {
        // With no entries, one layout item of height 1 remains: the rule. The widget is never
        // shown, so the size hint is read instead of a laid-out height.
        QNStatementRows rows({});
        QVERIFY(rows.entries().isEmpty());
        QCOMPARE(rows.layout()->count(), 1);
        QCOMPARE(rows.sizeHint().height(), 1);
    }

    void statementRowsRender_data() { Testing::addPaletteRows(); }

    void statementRowsRender()
    {
        QFETCH(QNPalette, palette);
        // Covers a status with its flag set, a status with the flag unset, and no status, so one
        // picture shows the three forms together.
        const QList<QNStatementRow> list {
            {QStringLiteral("Local first"),
                QStringLiteral("Everything is read from the files already on this machine."),
                QStringLiteral("Always on"), true},
            {QStringLiteral("No account"), QStringLiteral("Nothing to sign in to, nothing sent anywhere."),
                QStringLiteral("Planned"), false},
            {QStringLiteral("Plain words"), QStringLiteral("Counts and dates, stated once."), std::nullopt, false}};
        // The widths lie on either side of the 620 limit, so both layouts are drawn for each
        // palette. The width is part of the snapshot's name, which keeps the second picture from
        // replacing the first.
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

    void captionRuns_data()
    {
        QTest::addColumn<std::optional<QString>>("lead");
        QTest::addColumn<QStringList>("texts");
        // The space between lead and text belongs to the lead's run, so the body run starts
        // cleanly with its own first letter.
        QTest::newRow("lead") << std::optional(QStringLiteral("Usage."))
                              << QStringList {QStringLiteral("Usage. "), QStringLiteral("Every day.")};
        // A lead that is present but blank is not the same as no lead: it still yields a run
        // holding the space. The last row passes an empty optional and expects the body run alone.
        QTest::newRow("empty lead keeps its space")
            << std::optional(QString()) << QStringList {QStringLiteral(" "), QStringLiteral("Every day.")};
        QTest::newRow("no lead") << std::optional<QString>() << QStringList {QStringLiteral("Every day.")};
    }

    void captionRuns()
    {
        QFETCH(std::optional<QString>, lead);
        QFETCH(QStringList, texts);
        const QNPalette& p = QNPalette::paper();
        const auto runs = QNCaption::runsFor(p, lead, QStringLiteral("Every day."));
        QStringList shown;
        for (const auto& run : runs)
            shown.append(run.text);
        QCOMPARE(shown, texts);
        // Tests whether a lead is present, not whether it has text, so the blank lead must also
        // have the heavier display font and the foreground colour.
        if (lead) {
            QCOMPARE(runs.first().font, qnFont(p.displayFont, 16, QFont::DemiBold));
            QCOMPARE(runs.first().color, p.foreground);
        }
        // The body is taken as the last run because its index varies: 1 with a lead, 0 without
        // one, when it is the first run as well.
        QCOMPARE(runs.last().font, qnFont(p.textFont, 16));
        QCOMPARE(runs.last().color, p.mutedForeground);
        // The runs were checked through the static function; the widget must show the same ones
        // joined, such as "Usage. Every day.". Height for width matters because a wrapping caption
        // gets taller as its column narrows.
        QNCaption caption(lead, QStringLiteral("Every day."));
        QVERIFY(caption.hasHeightForWidth());
        QCOMPARE(caption.shownText(), texts.join(QString()));
    }

    void noteIsMutedAndSmall()
    {
        QWidget frame;
        qnTheme(&frame, QNPalette::ink());
        auto* note = new QNNote(QStringLiteral("Shown with sample data."), &frame);
        // The theme is applied a second time with the note already in the frame, so the colours
        // below are read after a theming call made while the note was a child.
        qnTheme(&frame, QNPalette::ink());
        QCOMPARE(note->runs().size(), 1);
        QColor expected = QNPalette::ink().mutedForeground;
        // The opacity multiplies the palette's own alpha instead of replacing it, so a muted
        // colour that is already translucent gets fainter still. An opaque one ends at 0.85.
        expected.setAlphaF(expected.alphaF() * 0.85f);
        QCOMPARE(note->runs().first().color, expected);
        QCOMPARE(note->runs().first().font, qnFont(QNPalette::ink().displayFont, 13));
        QVERIFY(note->hasHeightForWidth());
    }

    void galleryHeaderStacksItsTexts()
    {
        QWidget frame;
        qnTheme(&frame, QNPalette::paper());
        QVBoxLayout* column = Testing::snapshotColumn(&frame, 0, 0);
        // The description is long enough to push the header to its maximum width, which the width
        // check below relies on. A short text could leave the header narrower.
        auto* header
            = new GalleryHeader(QStringLiteral("Usage"), QStringLiteral("See every token"), QStringLiteral("plainly"),
                QStringLiteral("Counts from the files on this machine, by model and by day, in plain words, "
                               "without an account."),
                40, Qt::AlignHCenter, &frame);
        column->addWidget(header, 0, Qt::AlignHCenter);
        // A header with a title alone shows what the missing texts leave behind; the later checks
        // expect neither widgets nor gaps in their place.
        auto* leading = new GalleryHeader(
            std::nullopt, QStringLiteral("Alone"), std::nullopt, std::nullopt, 40, Qt::AlignLeft, &frame);
        column->addWidget(leading, 0, Qt::AlignLeft);
        column->addStretch();
        Testing::showOffscreen(&frame, 900, 600);
        QCOMPARE(header->width(), GalleryHeader::maximumWidth);
        QCOMPARE(header->geometry().center().x(), frame.rect().center().x());
        // QRect::bottom is y + height - 1, so the extra 1 turns the difference into the real gap.
        // An eyebrow at y 0 with height 20 has bottom 19, and a title at 34 then gives 34 - 19 - 1
        // = 14. The same correction appears in later tests.
        QCOMPARE(header->titleView()->y() - header->eyebrowView()->geometry().bottom() - 1, 14);
        QCOMPARE(header->ledeView()->y() - header->titleView()->geometry().bottom() - 1, 18);
        QCOMPARE(header->titleView()->textAlignment(), Qt::AlignHCenter);
        // Here size gives a number, the title size passed to the header, and not the widget's
        // dimensions.
        QCOMPARE(header->titleView()->size(), 40.0);
        // Texts that were not given have no widget at all, so code that uses these accessors must
        // check for null.
        QVERIFY(!leading->eyebrowView() && !leading->ledeView());
        QCOMPARE(leading->titleView()->y(), 0);
        QCOMPARE(leading->x(), 0);
        QCOMPARE(leading->titleView()->textAlignment(), Qt::AlignLeft);
        // The 14 and 18 pixel gaps disappear along with their texts, leaving the header exactly as
        // tall as its title.
        QCOMPARE(leading->height(), leading->titleView()->height());
    }

    void fillImageCoversOrFallsBackToTheGradient()
    {
        // Cover scaling takes the larger of the two scale factors and centres the overflow. A 200
        // by 100 picture in a square of 100 needs max(0.5, 1) = 1, so it stays 200 wide and starts
        // at (100 - 200) / 2 = -50.
        QCOMPARE(FillImage::coverRect(QSizeF(200, 100), QRectF(0, 0, 100, 100)), QRectF(-50, 0, 200, 100));
        // A tall picture overflows vertically instead: max(100 / 10, 100 / 40) = 10 makes 100 by
        // 400, and (100 - 400) / 2 = -150 is cut off at the top and again at the bottom.
        QCOMPARE(FillImage::coverRect(QSizeF(10, 40), QRectF(0, 0, 100, 100)), QRectF(0, -150, 100, 400));

        const QNPalette& p = QNPalette::paper();
        QWidget frame;
        qnTheme(&frame, p);
        QVBoxLayout* column = Testing::snapshotColumn(&frame, 0, 0);
        auto* gradient = new FillImage(std::nullopt, &frame);
        QImage red(10, 10, QImage::Format_ARGB32);
        red.fill(Qt::red);
        auto* image = new FillImage(red, &frame);
        // A null image is given on purpose, to check that it counts as having no picture. The
        // image accessor must then be empty, just as when nothing was passed.
        auto* empty = new FillImage(QImage(), &frame);
        column->addWidget(gradient);
        column->addWidget(image);
        column->addWidget(empty);
        Testing::showOffscreen(&frame, 100, 600);
        QVERIFY(!empty->image());
        // The gradient's colours may be translucent, so the expected value is the palette colour
        // blended over the page background. The first row is compared with the soft brand colour,
        // the last with the brand colour at 0.85 of its opacity.
        QVERIFY(near(pixel(gradient, {50, 0}), over(p.brandSoft, p.background), 4));
        QColor bottom = p.brand;
        bottom.setAlphaF(bottom.alphaF() * 0.85f);
        QVERIFY(near(pixel(gradient, {50, gradient->height() - 1}), over(bottom, p.background), 6));
        // The source is one flat red, so scaling cannot change the colour and an exact comparison
        // works without a tolerance.
        QCOMPARE(pixel(image, {image->width() / 2, image->height() / 2}), QColor(Qt::red));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(gradient);
        // The filler is decoration; its invisible state lets assistive technology pass over it.
        QVERIFY(face && face->state().invisible);
    }

    void heroLaysOutHeaderActionsAndStage_data()
    {
        QTest::addColumn<std::optional<QString>>("note");
        QTest::addColumn<int>("actions");
        // The rows take the hero to both extremes, which shows what becomes of its gaps when the
        // optional parts are missing.
        QTest::newRow("note and two actions") << std::optional(QStringLiteral("Free while in preview.")) << 2;
        QTest::newRow("no note, no actions") << std::optional<QString>() << 0;
    }

    void heroLaysOutHeaderActionsAndStage()
    {
        QFETCH(std::optional<QString>, note);
        QFETCH(int, actions);
        QWidget frame;
        qnTheme(&frame, QNPalette::paper());
        QVBoxLayout* column = Testing::snapshotColumn(&frame, 0, 0);
        QList<QWidget*> buttons;
        // The buttons are created without a parent. The hero takes them into its action row, where
        // the test later finds them, and so they are deleted along with the frame.
        for (int i = 0; i < actions; ++i)
            buttons.append(new QNButton(QStringLiteral("Action %1").arg(i), i ? qnOutline() : qnBrand()));
        // Fields that are not named keep their defaults. The screen label is one of them, which is
        // why the device is expected to be called "App screen" at the end.
        auto* hero = new QNHero({.eyebrow = QStringLiteral("Ferrowind"),
                                    .title = QStringLiteral("Know your agents"),
                                    .note = note,
                                    .screen = sampleScreen(QNPalette::paper()),
                                    .aspectRatio = 0.5,
                                    .deviceWidth = 200,
                                    .titleSize = 40},
            buttons, &frame);
        column->addWidget(hero);
        column->addStretch();
        Testing::showOffscreen(&frame, 600, 1000);

        // The parts sit at different depths in the hero, so their own y values have different
        // origins. Mapping to the hero puts them on one scale before they are subtracted.
        const auto top = [hero](QWidget* w) { return w->mapTo(hero, QPoint(0, 0)).y(); };
        const auto bottom = [&top](QWidget* w) { return top(w) + w->height(); };
        QCOMPARE(top(hero->header()), 56);
        // This holds without actions too: the row still exists when it is empty, and its distance
        // from the header stays.
        QCOMPARE(top(hero->actionRow()) - bottom(hero->header()), 28);
        QCOMPARE(hero->actionRow()->findChildren<QNButton*>().size(), actions);
        if (actions == 2) {
            // findChildren returns the buttons in child order, so the first entry is the leftmost
            // action and the difference is a positive gap.
            const auto row = hero->actionRow()->findChildren<QNButton*>();
            QCOMPARE(row[1]->x() - row[0]->geometry().right() - 1, 14);
        }
        // The stage is 52 below whatever comes last above it: the note if there is one, otherwise
        // the action row. The note's own gap of 14 goes away with it.
        if (note) {
            QVERIFY(hero->note());
            QCOMPARE(top(hero->note()) - bottom(hero->actionRow()), 14);
            QCOMPARE(top(hero->stage()) - bottom(hero->note()), 52);
        } else {
            QVERIFY(!hero->note());
            QCOMPARE(top(hero->stage()) - bottom(hero->actionRow()), 52);
        }

        // A 200-wide device at ratio 0.5 is 388 tall, and the stage measures below are fractions
        // of that height.
        const double H = QNDevice::height(200, 0.5);
        QCOMPARE(H, 388.0);
        // 0.9 * 388 = 349.2, rounded up to 350. The stage is shorter than the device by design, so
        // the lower 38 pixels of the frame are cut off.
        QCOMPARE(hero->stage()->height(), int(std::ceil(0.9 * H)));
        QCOMPARE(hero->stage()->width(), 600);
        // 0.26 * 388 = 100.88, rounded to 101. The backdrop starts behind the upper part of the
        // device and runs to the stage's bottom edge.
        QCOMPARE(hero->backdrop()->y(), int(std::round(0.26 * H)));
        QCOMPARE(hero->backdrop()->geometry().bottom() + 1, hero->stage()->height());
        QVERIFY(!hero->backdrop()->image());
        // frameRect is in the device's own coordinates, so it is moved by the device's position
        // before it is compared with the stage. The pixel of leeway on the centre allows for
        // whole-pixel positions.
        const QRectF frameRect = hero->device()->frameRect().translated(hero->device()->pos());
        QCOMPARE(frameRect.top(), 0.0);
        QVERIFY(std::abs(frameRect.center().x() - 300) <= 1);
        // The frame runs past the stage's bottom edge, where it is cut.
        QVERIFY(frameRect.bottom() > hero->stage()->height());
        QCOMPARE(hero->device()->accessibleName(), QStringLiteral("App screen"));
    }

    void showcaseCaptionAndNote_data()
    {
        QTest::addColumn<std::optional<QString>>("lead");
        QTest::addColumn<std::optional<QString>>("caption");
        QTest::addColumn<std::optional<QString>>("note");
        const std::optional<QString> none;
        const auto text = [](const char* t) { return std::optional(QString::fromUtf8(t)); };
        QTest::newRow("neither") << none << none << none;
        // The lead is an opening for the caption and does not stand alone: without a caption it
        // must produce no widget and take no space. The next row checks that it does not slip into
        // the note either.
        QTest::newRow("a lead alone shows nothing") << text("Lead.") << none << none;
        QTest::newRow("note only") << text("Lead.") << none << text("A note.");
        QTest::newRow("caption without lead") << none << text("A caption.") << none;
        QTest::newRow("caption and note") << text("Lead.") << text("A caption.") << text("A note.");
    }

    void showcaseCaptionAndNote()
    {
        QFETCH(std::optional<QString>, lead);
        QFETCH(std::optional<QString>, caption);
        QFETCH(std::optional<QString>, note);
        QWidget frame;
        qnTheme(&frame, QNPalette::paper());
        QVBoxLayout* column = Testing::snapshotColumn(&frame, 0, 0);
        auto* showcase = new QNShowcase({.title = QStringLiteral("Stage"),
                                            .screen = sampleScreen(QNPalette::paper()),
                                            .aspectRatio = 0.5,
                                            .captionLead = lead,
                                            .caption = caption,
                                            .note = note,
                                            .deviceWidth = 200,
                                            .plateHeight = 300},
            &frame);
        column->addWidget(showcase);
        column->addStretch();
        Testing::showOffscreen(&frame, 600, 1000);
        // The lead is left out of this condition deliberately, so the rows with a lead and no
        // caption check that it is ignored.
        const bool block = caption || note;
        QCOMPARE(showcase->captionBlock() != nullptr, block);
        QCOMPARE(showcase->caption() != nullptr, caption.has_value());
        QCOMPARE(showcase->note() != nullptr, note.has_value());
        if (caption)
            QCOMPARE(showcase->caption()->shownText(), lead ? *lead + QStringLiteral(" ") + *caption : *caption);
        // Positions are mapped to the content widget because the plate and the caption block are
        // compared with its full height, not just with each other.
        const auto top = [showcase](QWidget* w) { return w->mapTo(showcase->content(), QPoint(0, 0)).y(); };
        const int plateBottom = top(showcase->plate()) + showcase->plate()->height();
        // The space of 72 at the bottom is kept in both cases, measured from the caption block
        // when there is one and from the plate otherwise. The gap of 18 exists just with the
        // block.
        if (block) {
            QCOMPARE(top(showcase->captionBlock()) - plateBottom, 18);
            QCOMPARE(
                showcase->content()->height() - top(showcase->captionBlock()) - showcase->captionBlock()->height(), 72);
        } else {
            QCOMPARE(showcase->content()->height() - plateBottom, 72);
        }
        // y and geometry are relative to the parent, so this subtraction works without mapping
        // because caption and note sit side by side in the same block.
        if (caption && note)
            QCOMPARE(showcase->note()->y() - showcase->caption()->geometry().bottom() - 1, 6);
    }

    void showcaseDrawsItsDeviceOnTheDarkStage()
    {
        QWidget frame;
        qnTheme(&frame, QNPalette::paper());
        QVBoxLayout* column = Testing::snapshotColumn(&frame, 0, 0);
        auto* showcase = new QNShowcase({.title = QStringLiteral("Stage"),
                                            .screen = sampleScreen(QNPalette::paper()),
                                            .screenLabel = QStringLiteral("The usage screen"),
                                            .aspectRatio = 0.5,
                                            .deviceWidth = 200,
                                            .plateHeight = 300},
            &frame);
        column->addWidget(showcase);
        column->addStretch();
        Testing::showOffscreen(&frame, 600, 1000);
        // The dark palette is applied inside the showcase: the section itself still reports the
        // page's palette, while its device and title report the stage variant derived from it.
        QCOMPARE(QNPalette::of(showcase), QNPalette::paper());
        QCOMPARE(QNPalette::of(showcase->device()), qnShowcasePalette(QNPalette::paper()));
        QCOMPARE(QNPalette::of(showcase->header()->titleView()), qnShowcasePalette(QNPalette::paper()));
        // Changing the page theme after the widgets exist must derive the stage palette again. A
        // variant worked out once at construction would still be based on the paper palette and
        // fail here.
        qnTheme(&frame, QNPalette::ink());
        QCOMPARE(QNPalette::of(showcase->header()->titleView()), qnShowcasePalette(QNPalette::ink()));
        QCOMPARE(showcase->header()->titleView()->runs().first().color, qnRgb(0.957, 0.922, 0.878));
        // The corner lies outside the header and device, so it shows the bare stage, whose
        // background is the new palette's toneInk.
        QVERIFY(near(pixel(showcase->content(), {2, 2}), QNPalette::ink().toneInk));

        QCOMPARE(showcase->header()->mapTo(showcase->content(), QPoint(0, 0)).y(), 96);
        // The plate is measured against the header's parent, since that wrapper, and not the
        // header, shares a coordinate origin with it.
        QCOMPARE(showcase->plate()->y() - showcase->header()->parentWidget()->geometry().bottom() - 1, 64);
        QCOMPARE(showcase->plate()->height(), 300);
        const QRectF frameRect = showcase->device()->frameRect().translated(showcase->device()->pos());
        // The 388-tall frame is centred in the 300-tall plate, then raised by 38.8.
        QCOMPARE(QNShowcase::deviceTop(388, 300), -44 - 38.8);
        // The frame fits in a plate of 500, where centring would add (500 - 388) / 2 = 56. The
        // expected value has no such term, so a frame shorter than its plate starts from the top
        // edge and is just raised by a tenth of its height, 38.8.
        QCOMPARE(QNShowcase::deviceTop(388, 500), -38.8);
        // The computed top is -82.8, while widgets sit on whole pixels, so the drawn frame may
        // differ from it by up to 1.
        QVERIFY(std::abs(frameRect.top() - QNShowcase::deviceTop(QNDevice::height(200, 0.5), 300)) <= 1);
        QVERIFY(std::abs(frameRect.center().x() - 300) <= 1);
        QCOMPARE(showcase->device()->accessibleName(), QStringLiteral("The usage screen"));
    }

    void coverPlacesItsHeaderAboveTheCredit_data()
    {
        QTest::addColumn<std::optional<QString>>("credit");
        QTest::newRow("credit") << std::optional(QStringLiteral("Photo: the studio"));
        QTest::newRow("no credit") << std::optional<QString>();
    }

    void coverPlacesItsHeaderAboveTheCredit()
    {
        QFETCH(std::optional<QString>, credit);
        QWidget frame;
        qnTheme(&frame, QNPalette::paper());
        QVBoxLayout* column = Testing::snapshotColumn(&frame, 0, 0);
        // No picture is passed, so the filler paints its gradient. The colour checks below then
        // need no sample photograph.
        auto* cover = new QNCover({.eyebrow = QStringLiteral("Field notes"),
                                      .title = QStringLiteral("Quiet by default"),
                                      .credit = credit,
                                      .height = 400,
                                      .titleSize = 40},
            &frame);
        column->addWidget(cover);
        column->addStretch();
        Testing::showOffscreen(&frame, 800, 600);
        QCOMPARE(cover->height(), 400);
        // The header is anchored to the bottom: its lower edge is at 400 - 56 = 344 with a credit
        // and at 352 without one.
        QCOMPARE(cover->header()->geometry().bottom() + 1, 400 - (credit ? 56 : 48));
        QCOMPARE(cover->header()->x(), 24);
        QCOMPARE(cover->header()->width(), GalleryHeader::maximumWidth);
        QCOMPARE(cover->credit() != nullptr, credit.has_value());
        if (credit) {
            QCOMPARE(cover->credit()->geometry().bottom() + 1, 400 - 16);
            // The credit's own y and height are put into the expected rectangle, so this checks
            // just the sides: 24 from the left and 752 wide. Its lower edge is tested just before.
            QCOMPARE(cover->credit()->geometry(), QRect(24, cover->credit()->y(), 800 - 48, cover->credit()->height()));
            // An alpha of 204 is 0.8 of 255, so the credit is white but fainter than the title,
            // which must be fully opaque.
            QCOMPARE(cover->credit()->runs().first().color, QColor(255, 255, 255, 204));
        }
        QVERIFY(!cover->filler()->image());
        QCOMPARE(QNPalette::of(cover->header()->titleView()), qnOverPhotoPalette(QNPalette::paper()));
        QCOMPARE(cover->header()->titleView()->runs().first().color, QColor(Qt::white));
        // At the trailing edge, above the bottom wash, the filler shows unshaded.
        const QColor plain = pixel(cover->filler(), {799, 10});
        QVERIFY(near(pixel(cover->content(), {799, 10}), plain, 2));
        // At the bottom leading corner both washes darken it.
        const QColor shaded = pixel(cover->content(), {1, 399});
        QVERIFY(shaded.lightness() < pixel(cover->filler(), {1, 399}).lightness());
    }

    void statementRowsDecideRowByRow()
    {
        QWidget frame;
        qnTheme(&frame, QNPalette::paper());
        QVBoxLayout* column = Testing::snapshotColumn(&frame, 0, 0);
        auto* rows = new QNStatementRows(
            {{QStringLiteral("Local"), QStringLiteral("Reads files on this machine."), QStringLiteral("Always"), true},
                {QStringLiteral("Interoperabilityeverywhere"), QStringLiteral("One word too wide for its column."),
                    std::nullopt, false}},
            &frame);
        column->addWidget(rows);
        column->addStretch();
        // At 700 the frame is well above the 620 limit, so width alone would keep both rows wide.
        // The long word then makes its own row compact, and the first row must not follow it.
        Testing::showOffscreen(&frame, 700, 600);
        QVERIFY(!QNStatementRows::isCompact(rows->entries()[0]));
        QVERIFY(QNStatementRows::isCompact(rows->entries()[1]));
        // Without a status the name stops after the body, with no trailing comma.
        QCOMPARE(rows->entries()[1]->accessibleName(),
            QStringLiteral("Interoperabilityeverywhere, One word too wide for its column."));
    }

    void galleryRenders_data() { Testing::addPaletteRows(); }

    // Every gallery section and the footer's views, as a product would show them; see the PNGs.
    void galleryRenders()
    {
        QFETCH(QNPalette, palette);
        // The six X characters are replaced to give each run its own folder, and the folder is
        // removed when this object is destroyed. The path is in shared memory, so the test needs a
        // system that has /dev/shm; the validity check stops it otherwise.
        QTemporaryDir folder(QStringLiteral("/dev/shm/qn-gallery-XXXXXX"));
        QVERIFY(folder.isValid());
        {
            // Each section has its own block, so a frame and its widgets are destroyed before the
            // next section is built.
            QWidget frame;
            QVBoxLayout* column = Testing::snapshotColumn(&frame, 0, 0);
            column->addWidget(
                new QNHero({.eyebrow = QStringLiteral("Ferrowind"),
                               .title = QStringLiteral("Know what your agents"),
                               .accent = QStringLiteral("keep"),
                               .lede = QStringLiteral("Skills, memory and usage from the files on this machine."),
                               .note = QStringLiteral("Free while in preview. Nothing leaves your computer."),
                               .screen = sampleScreen(palette),
                               .deviceWidth = 260,
                               .titleSize = 48},
                    {new QNButton(QStringLiteral("Download"), qnBrand()),
                        new QNButton(QStringLiteral("Read the notes"), qnOutline())},
                    &frame));
            column->addStretch();
            QVERIFY(!Testing::saveThemedSnapshot(&frame, palette, QStringLiteral("gallery-hero"), 760, 1000).isEmpty());
        }
        {
            QWidget frame;
            QVBoxLayout* column = Testing::snapshotColumn(&frame, 0, 0);
            // The sample screen is painted with the stage palette, not the page's, so the pictured
            // app matches the dark surface around it.
            column->addWidget(new QNShowcase({.eyebrow = QStringLiteral("Usage"),
                                                 .title = QStringLiteral("Every token,"),
                                                 .accent = QStringLiteral("counted"),
                                                 .lede = QStringLiteral("Daily totals by model, from local logs."),
                                                 .screen = sampleScreen(qnShowcasePalette(palette)),
                                                 .captionLead = QStringLiteral("By day."),
                                                 .caption = QStringLiteral("Bars stack each model's share."),
                                                 .note = QStringLiteral("Sample data shown."),
                                                 .deviceWidth = 260,
                                                 .plateHeight = 460,
                                                 .titleSize = 44},
                &frame));
            column->addStretch();
            QVERIFY(
                !Testing::saveThemedSnapshot(&frame, palette, QStringLiteral("gallery-showcase"), 760, 1000).isEmpty());
        }
        {
            QWidget frame;
            QVBoxLayout* column = Testing::snapshotColumn(&frame, 0, 24);
            // A cover with a picture is followed by one without, so a single snapshot shows the
            // washes over both a photograph and the gradient.
            column->addWidget(new QNCover({.eyebrow = QStringLiteral("Field notes"),
                                              .title = QStringLiteral("Quiet"),
                                              .accent = QStringLiteral("by default"),
                                              .lede = QStringLiteral("It reads, it never sends."),
                                              .image = samplePhoto(),
                                              .credit = QStringLiteral("Drawing: the studio"),
                                              .height = 420,
                                              .titleSize = 44},
                &frame));
            column->addWidget(new QNCover({.title = QStringLiteral("No picture"),
                                              .lede = QStringLiteral("The palette's gradient instead."),
                                              .height = 300,
                                              .titleSize = 36},
                &frame));
            column->addStretch();
            QVERIFY(!Testing::saveThemedSnapshot(&frame, palette, QStringLiteral("gallery-cover"), 760, 780).isEmpty());
        }
        {
            QWidget frame;
            QVBoxLayout* column = Testing::snapshotColumn(&frame, 24, 0);
            column->addWidget(new QNStatementRows(
                {{QStringLiteral("Local first"),
                     QStringLiteral("Everything is read from the files already on this machine."),
                     QStringLiteral("Always on"), true},
                    {QStringLiteral("No account"), QStringLiteral("Nothing to sign in to, nothing sent anywhere."),
                        QStringLiteral("Planned"), false},
                    {QStringLiteral("Interoperabilityeverywhere"),
                        QStringLiteral("A title too wide for its column lays this row out compact."), std::nullopt,
                        false}},
                &frame));
            column->addStretch();
            QVERIFY(!Testing::saveThemedSnapshot(&frame, palette, QStringLiteral("gallery-statement-rows"), 820, 560)
                         .isEmpty());
        }
        {
            const QUrl privacy(QStringLiteral("https://studio.example/privacy"));
            QWidget frame;
            QVBoxLayout* column = Testing::snapshotColumn(&frame, 24, 20);
            // This card has its address filled in but is left out of the loop that clicks, so it
            // stays in its starting state for the picture.
            auto* idle = new QNSubscribeCard(QStringLiteral("Ferrowind"), QNCapture::newsletter,
                footerClient(QStringLiteral("key"), std::make_shared<SilentTransport>()), privacy, &frame);
            idle->emailField()->setText(QStringLiteral("reader@example.com"));
            auto* sending = new QNSubscribeCard(QStringLiteral("Ferrowind"), QNCapture::waitlist,
                footerClient(QStringLiteral("key"), std::make_shared<SilentTransport>()), privacy, &frame);
            // With neither key nor transport there is nothing to send with, yet the wait below
            // expects this card to reach done as well.
            auto* preview = new QNSubscribeCard(QStringLiteral("Ferrowind"), QNCapture::newsletter,
                footerClient(std::nullopt, nullptr), privacy, &frame);
            auto* sent = new QNSubscribeCard(QStringLiteral("Ferrowind"), QNCapture::newsletter,
                footerClient(QStringLiteral("key"), std::make_shared<AcceptingTransport>()), privacy, &frame);
            // Address and consent are set before the click, so the form is complete when it is
            // submitted.
            for (QNSubscribeCard* card : {sending, preview, sent}) {
                card->emailField()->setText(QStringLiteral("reader@example.com"));
                card->consentCheck()->setOn(true);
                card->subscribeButton()->click();
            }
            // Waiting also runs the event loop, which the accepting transport's timer needs to
            // deliver its answer. The sending card is not part of the condition because its
            // transport never replies, and the wait would time out.
            QVERIFY(QTest::qWaitFor([&] {
                return preview->state().kind == QNSendState::Kind::done
                    && sent->state().kind == QNSendState::Kind::done;
            }));
            // Checked after the other cards have finished, which shows that the silent card is
            // still waiting and has neither failed nor completed.
            QCOMPARE(sending->state(), QNSendState::sending());
            QCOMPARE(sent->state().text, QStringLiteral("You're on the list."));
            // The cards join the layout once their states have settled, so the snapshot shows four
            // different stages from one form.
            for (QNSubscribeCard* card : {idle, sending, preview, sent})
                column->addWidget(card);
            column->addStretch();
            QVERIFY(!Testing::saveThemedSnapshot(&frame, palette, QStringLiteral("gallery-card-states"), 620, 1240)
                         .isEmpty());
        }
        {
            QWidget frame;
            qnTheme(&frame, palette);
            QVBoxLayout* column = Testing::snapshotColumn(&frame, 32, 0);
            // The values are given by position, so their order has to follow the struct's fields.
            // The callback ignores its URL, which keeps the test from opening anything.
            auto* footer = new QNStudioFooter(
                {QStringLiteral("Ferrowind"), QStringLiteral("ferrowind.example"),
                    QStringLiteral("Reads what your coding agents keep on this machine."),
                    QUrl(QStringLiteral("https://studio.example/privacy")), std::nullopt, QStringLiteral("fw"),
                    QNCapture::waitlist, QNStudioLink::studio(), QStringLiteral("\u00a9 2026 Example Studio"),
                    QStringLiteral("Overview"), std::make_shared<AcceptingTransport>()},
                [](const QUrl&) {}, &frame);
            column->addWidget(footer);
            column->addStretch();
            QVERIFY(
                !Testing::saveThemedSnapshot(&frame, palette, QStringLiteral("gallery-footer"), 760, 1160).isEmpty());

            // The form is asked for after the feedback view has been opened, and the pointer is
            // checked before use.
            footer->showFeedback();
            QNFeedbackForm* form = footer->feedbackForm();
            QVERIFY(form);
            QFile image(folder.filePath(QStringLiteral("window-capture.png")));
            // The file holds the three letters "png" and is no real picture, so attaching it does
            // not test decoding. Comparing the count with 3 confirms that the bytes were written,
            // and closing the file flushes them before the form reads it.
            QVERIFY(image.open(QIODevice::WriteOnly) && image.write("png") == 3);
            image.close();
            form->typeButton(QNFeedbackType::bug)->click();
            form->summaryField()->setText(QStringLiteral("Charts flicker on resize"));
            form->detailsField()->setPlainText(QStringLiteral("The usage chart redraws twice when the window grows."));
            // The return value is checked because a refused attachment would leave the form
            // without its screenshot while the remaining steps carried on.
            QVERIFY(form->attachScreenshot(image.fileName()));
            form->consentCheck()->setOn(true);
            form->sendButton()->click();
            // The reply arrives through the event loop, so the state cannot be read straight after
            // the click.
            QVERIFY(QTest::qWaitFor([&] { return form->state().kind == QNSendState::Kind::done; }));
            QCOMPARE(form->state().text, QStringLiteral("Thanks, it reached the person who builds Ferrowind."));
            // Typed again after the send, so the sheet shows its fields filled as well as the outcome.
            form->summaryField()->setText(QStringLiteral("Charts flicker on resize"));
            // Attached a second time for the same reason as the summary: the picture should show a
            // filled form next to the result of the send.
            QVERIFY(form->attachScreenshot(image.fileName()));
            // The snapshot is taken of the sheet itself and not of the frame, so the page behind
            // it does not appear.
            QVERIFY(!Testing::saveThemedSnapshot(
                footer->feedbackSheet(), palette, QStringLiteral("gallery-feedback-sheet"), 500, 900)
                         .isEmpty());
            // The sheet is closed while the footer still exists; both frame and footer are
            // destroyed at the end of this block.
            footer->feedbackSheet()->close();
        }
    }
};

// Supplies main with a QApplication, which widgets need before they can be created. The moc file
// is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(QNGalleryTests)
#include "QNGalleryTests.moc"

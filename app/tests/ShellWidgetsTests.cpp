/*
 * Checks the shared building blocks of the shell: layouts that adapt to width, folding and modal
 * widgets, labels and names that show outside text literally, symbol pixmaps with their cache, and
 * the look of buttons. Geometry is asked for through the layouts' own width functions first and
 * then confirmed on a shown widget. The text tests compare what is shown with the raw input, so
 * that markup, control characters and broken bytes cannot change the display. The symbol tests
 * tell a cached pixmap from a redrawn one by its cache key, and equal pictures by their pixels.
 */
#include "QuillonUI/Components/QNSymbols.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"
#include "app/Shell/AdaptiveGridLayout.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindControl.h"
#include "app/Shell/FerrowindPalette.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/FlowLayout.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/SheetDialog.h"
#include "app/Shell/ShellStyle.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Ferrowind;

namespace {

// Has no parent on return; the container or layout it is added to takes it over.
QWidget* fixedBlock(int width, int height)
{
    auto* block = new QWidget;
    block->setFixedSize(width, height);
    return block;
}

} // namespace

class ShellWidgetsTests : public QObject {
    Q_OBJECT
private slots:
    // Arrangements are tried in the order they were added, so the widest, preferred one comes
    // first and the last is the fallback when none fits.
    void firstFitShowsTheFirstArrangementThatFits()
    {
        FirstFitContainer container;
        container.addArrangement(fixedBlock(400, 40));
        container.addArrangement(fixedBlock(200, 90));
        QSignalSpy changed(&container, &FirstFitContainer::arrangementChanged);

        QCOMPARE(container.indexForWidth(400), 0);
        QCOMPARE(container.indexForWidth(399), 1);
        QCOMPARE(container.indexForWidth(50), 1); // none fits: the last one
        // The height follows the arrangement chosen for that width: 500 takes the first, 40 high,
        // and 300 takes the second, 90 high.
        QCOMPARE(container.heightForWidth(500), 40);
        QCOMPARE(container.heightForWidth(300), 90);
        // The hint is that of the preferred arrangement, so a parent with room to spare offers
        // enough for it.
        QCOMPARE(container.sizeHint(), QSize(400, 40));

        container.resize(500, 40);
        container.show();
        QCOMPARE(container.currentIndex(), 0);
        QVERIFY(container.arrangement(0)->isVisible());
        QVERIFY(!container.arrangement(1)->isVisible());

        container.resize(300, 90);
        QCOMPARE(container.currentIndex(), 1);
        QVERIFY(!container.arrangement(0)->isVisible());
        QVERIFY(container.arrangement(1)->isVisible());
        // Showing the container at its first arrangement gave no signal; the single one comes from
        // the resize to 300.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().first().toInt(), 1);
    }

    // The container keeps its width here while the content changes. 200 letters no longer fit in
    // 200 pixels, so the choice must be made again without a resize. The wait is needed because a
    // layout change is announced through the event loop.
    void firstFitFollowsAHiddenArrangementThatGrows()
    {
        FirstFitContainer container;
        auto* wide = new QWidget;
        auto* wideLayout = new QHBoxLayout(wide);
        auto* label = new QLabel(QStringLiteral("short"));
        wideLayout->addWidget(label);
        container.addArrangement(wide);
        container.addArrangement(fixedBlock(10, 10));
        container.resize(200, 30);
        container.show();
        QCOMPARE(container.currentIndex(), 0);
        label->setText(QString(200, QLatin1Char('w')));
        QTRY_COMPARE(container.currentIndex(), 1);
    }

    void flowLayoutWrapsOntoNewLines()
    {
        QWidget host;
        auto* flow = new FlowLayout(&host, 10, 5);
        for (int i = 0; i < 5; ++i)
            flow->addWidget(fixedBlock(100, 20));
        // All on one line: 5 × 100 plus 4 gaps of 10 is 540.
        QCOMPARE(flow->sizeHint(), QSize(540, 20));
        QCOMPARE(flow->heightForWidth(540), 20);
        // 320 is an exact fit for three items, 3 × 100 + 2 × 10, so an item that ends right at the
        // edge stays on its line. Two lines give 20 + 5 + 20 = 45.
        QCOMPARE(flow->heightForWidth(320), 45); // three on the first line, two on the second
        // An item wider than the line still gets a line to itself instead of being dropped or
        // looping.
        QCOMPARE(flow->heightForWidth(50), 5 * 20 + 4 * 5);
        host.resize(320, 45);
        host.show();
        // The fourth item opens the second line, at one item height plus the line gap: 20 + 5.
        QCOMPARE(flow->itemAt(3)->geometry().topLeft(), QPoint(0, 25));
    }

    void adaptiveGridSharesTheWidthBetweenColumns()
    {
        QWidget host;
        auto* grid = new AdaptiveGridLayout(200, 400, 10, 10, &host);
        for (int i = 0; i < 5; ++i) {
            auto* cell = new QWidget;
            cell->setFixedHeight(30 + i);
            grid->addWidget(cell);
        }
        // A column needs 200 pixels and each further one 210 with its gap: 410 holds two and 630
        // holds three, which need 620. Below the minimum there is still one column.
        QCOMPARE(grid->columnsForWidth(199), 1);
        QCOMPARE(grid->columnsForWidth(410), 2);
        QCOMPARE(grid->columnsForWidth(630), 3);
        host.resize(630, 200);
        host.show();
        // Three columns share 630 − 2 × 10 = 610, so each is 203 wide after rounding down, and the
        // second starts at 203 + 10 = 213.
        QCOMPARE(grid->itemAt(1)->geometry(), QRect(213, 0, 203, 31));
        QCOMPARE(grid->itemAt(3)->geometry().topLeft(), QPoint(0, 42)); // row 0 is as high as its tallest
        // The cells are 30 to 34 high. The first row takes 32, the second 34, with a gap of 10
        // between them: 76 in total.
        QCOMPARE(grid->heightForWidth(630), 32 + 10 + 34);
    }

    // Folded is the starting state. A click on the header and a call to setExpanded go through the
    // same change, so each gives one signal and the count ends at 2.
    void disclosureFoldsItsContent()
    {
        Disclosure disclosure(QStringLiteral("Details"));
        auto* content = new QLabel(QStringLiteral("hidden text"));
        disclosure.setContent(content);
        disclosure.show();
        QVERIFY(!disclosure.isExpanded());
        QVERIFY(!content->isVisible());
        QSignalSpy spy(&disclosure, &Disclosure::expandedChanged);
        disclosure.header()->click();
        QVERIFY(disclosure.isExpanded());
        QVERIFY(content->isVisible());
        disclosure.setExpanded(false);
        QVERIFY(!content->isVisible());
        QCOMPARE(spy.count(), 2);
    }

    // The sheet routes keys to the buttons it was told about, whatever has the focus. Return and
    // the keypad's Enter click the default button, and Escape clicks the cancel button.
    void sheetEscapeCancelsAndReturnPressesTheDefault()
    {
        QWidget window;
        window.show();
        auto* sheet = new SheetDialog(&window);
        auto* done = new FerrowindButton(QStringLiteral("Done"));
        auto* apply = new FerrowindButton(QStringLiteral("Apply"), FerrowindButtonStyle {true});
        auto* layout = new QHBoxLayout(sheet);
        layout->addWidget(done);
        layout->addWidget(apply);
        sheet->setCancelButton(done);
        sheet->setDefaultButton(apply);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);

        QSignalSpy applied(apply, &QAbstractButton::clicked);
        QSignalSpy cancelled(done, &QAbstractButton::clicked);
        // open() returns at once, unlike exec(), so the test can go on to send keys.
        sheet->open();
        done->setFocus(); // Return still goes to the default button, not the focused one
        QTest::keyClick(sheet, Qt::Key_Return);
        QCOMPARE(applied.count(), 1);
        QCOMPARE(cancelled.count(), 0);

        // A disabled default button swallows the key: nothing is clicked, and the cancel button
        // does not step in.
        apply->setEnabled(false);
        QTest::keyClick(sheet, Qt::Key_Enter);
        QCOMPARE(applied.count(), 1);

        // Connected only now, so the earlier steps could count clicks on an open sheet. With a
        // cancel button set, Escape reaches the dialog as a click, and it is this connection that
        // closes it with the result Rejected.
        connect(done, &QAbstractButton::clicked, sheet, &QDialog::reject);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), int(QDialog::Rejected));
        delete sheet;
    }

    // With no cancel button to click, Escape must close the sheet itself, or the user would be
    // left in a modal window.
    void sheetWithoutCancelButtonClosesOnEscape()
    {
        QWidget window;
        window.show();
        SheetDialog sheet(&window);
        sheet.open();
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(!sheet.isVisible());
    }

    void selectableLabelElidesInTheMiddleAndCopiesTheWholeText()
    {
        const QString path = QStringLiteral("/home/al/projects/some/deeply/nested/folder/AGENTS.md");
        SelectableLabel label(path);
        label.setElideMode(Qt::ElideMiddle);
        QVERIFY(label.textInteractionFlags() & Qt::TextSelectableByMouse);
        label.resize(120, 20);
        label.show();
        QVERIFY(label.isElided());
        // The cut is in the middle, so the end of the path, which tells files apart, stays
        // readable.
        QVERIFY(label.text().contains(QStringLiteral("…")));
        QVERIFY(label.text().endsWith(QStringLiteral(".md")));
        QCOMPARE(label.toolTip(), plainToolTip(path));
        // Nothing is selected, and then Copy takes the full path and not the shortened text on
        // screen.
        QTest::keySequence(&label, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), path);

        // The size hint is measured on the full text even while the label is elided. If it
        // followed the shortened text, the label could not get back the width it needs.
        label.resize(label.sizeHint().width(), 20);
        QVERIFY(!label.isElided());
        QCOMPARE(label.text(), path);
    }

    void aWrappingSelectableLabelKeepsTextSetOnItAcrossResizes()
    {
        // Set through QLabel, as a message line is; a resize must not put back an older text.
        SelectableLabel label;
        // QLabel::setText is not virtual, so the cast calls the base version and the label gets no
        // notice through its own setter. It must pick up the new text some other way before a
        // resize lays it out again.
        static_cast<QLabel&>(label).setText(QStringLiteral("Save skill content completed."));
        label.resize(300, 40);
        label.show();
        QCoreApplication::processEvents();
        label.resize(900, 40);
        QCoreApplication::processEvents();
        QCOMPARE(label.text(), QStringLiteral("Save skill content completed."));
        QCOMPARE(label.fullText(), QStringLiteral("Save skill content completed."));
        QVERIFY(!label.isElided());
        // With a selection, Copy takes just the selected part: characters 0 to 3, "Save".
        label.setSelection(0, 4);
        QTest::keySequence(&label, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Save"));
        // Turned to eliding later, it elides that text.
        label.setElideMode(Qt::ElideRight);
        label.resize(60, 20);
        QCOMPARE(label.fullText(), QStringLiteral("Save skill content completed."));
        QVERIFY(label.isElided());
    }

    void outsideTextWithTagsShowsLiterally()
    {
        // Rendered as rich text, the tag would make the label or its tooltip read /dev/zero.
        const QString name = QStringLiteral("/home/al/<img src=\"/dev/zero\"> <b>x</b>\n  &amp;/AGENTS.md");
        SelectableLabel label(name);
        label.setElideMode(Qt::ElideMiddle);
        label.resize(60, 20);
        label.show();
        QCOMPARE(label.textFormat(), Qt::PlainText);
        QVERIFY(label.isElided());
        const QString tip = label.toolTip();
        // The tooltip has to be seen as rich text for its escapes to be decoded; otherwise the
        // user would read the escapes themselves.
        QVERIFY(Qt::mightBeRichText(tip));
        QTextDocument shown;
        shown.setHtml(tip);
        // Decoding the tooltip gives back the name exactly, with its line break, its double space
        // and the literal "&amp;", so the escaping loses nothing.
        QCOMPARE(shown.toPlainText(), name);
        QVERIFY(!tip.contains(QStringLiteral("<img")));
        QToolTip::showText(label.mapToGlobal(QPoint(5, 5)), tip, &label);
        QToolTip::hideText();

        auto* text = makeText(name, QFont(), Qt::black);
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QCOMPARE(text->text(), name);
        delete text;
        QCOMPARE(plainToolTip(QString()), QString());
    }

    void outsideNamesShowControlsAsEscapesAndIsolateBidiText()
    {
        struct Case {
            std::string raw;
            QString shown;
        };
        // The Unicode marks that open and close an isolated run of text. They go around a name
        // with right-to-left letters, so that it cannot reorder the text next to it; the other
        // names here get none.
        const QString fsi(QChar(u'\u2068'));
        const QString pdi(QChar(u'\u2069'));
        // Some literals are split in two because a hex escape takes in every hex digit that
        // follows: "\x07" joined to "esc" would read the e as part of the number. The overlong,
        // surrogate and cut rows are malformed UTF-8, so each of their bytes is escaped by itself.
        const Case cases[] = {
            {"AGENTS.md", QStringLiteral("AGENTS.md")},
            {"caf\xC3\xA9 notes.md", QStringLiteral("caf\u00E9 notes.md")},
            {"two\nlines\r\tx", QStringLiteral("two\\nlines\\r\\tx")},
            {"bell\x07"
             "esc\x1B",
                QStringLiteral("bell\\u{7}esc\\u{1B}")},
            {"rlo\xE2\x80\xAEtxt.exe", QStringLiteral("rlo\\u{202E}txt.exe")},
            {"tag\xF3\xA0\x80\x81\xF3\xA0\x81\x81\xF3\xA0\x81\xBF.md",
                QStringLiteral("tag\\u{E0001}\\u{E0041}\\u{E007F}.md")},
            // Bytes that are no UTF-8 show as themselves, not as U+FFFD, which a name may hold.
            {"bad\xFF\xFE"
             "bytes",
                QStringLiteral("bad\\x{FF}\\x{FE}bytes")},
            {"real\xEF\xBF\xBD", QStringLiteral("real\uFFFD")},
            {"overlong\xC0\xAF", QStringLiteral("overlong\\x{C0}\\x{AF}")},
            {"surrogate\xED\xA0\x80", QStringLiteral("surrogate\\x{ED}\\x{A0}\\x{80}")},
            {"cut\xE2\x80", QStringLiteral("cut\\x{E2}\\x{80}")},
            {"emoji\xF0\x9F\x98\x80", QStringLiteral("emoji\U0001F600")},
            {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.md", fsi + QStringLiteral("\u05E9\u05DC\u05D5\u05DD.md") + pdi},
        };
        for (const auto& c : cases)
            QCOMPARE(displayName(c.raw), c.shown);
        // The home folder is shortened to "~" and the rest of the path is escaped in the same way
        // as a name.
        QCOMPARE(displayPath(QStringLiteral("/h/a\nb"), QStringLiteral("/h")), QStringLiteral("~/a\\nb"));
        // A document keeps its lines and tabs; the rest is escaped line by line.
        QCOMPARE(displayDocument(QString::fromUtf8("name: x\x1B[31m\r\n\tbody\xE2\x80\xAE\xF3\xA0\x81\x81\n")),
            QStringLiteral("name: x\\u{1B}[31m\n\tbody\\u{202E}\\u{E0041}\n"));
    }

    // Goes through the full list of symbols, so a new entry without a drawing, or with one that
    // ignores the colour, fails here by name.
    void everySymbolDrawsInTheColourAsked()
    {
        const QStringList symbols = SymbolIcon::symbols();
        QVERIFY(symbols.contains(QStringLiteral("chevron.left")));
        for (const QString& symbol : symbols) {
            const QPixmap image = SymbolIcon::pixmap(symbol, QColor(255, 0, 0), 24);
            QVERIFY2(!image.isNull(), qPrintable(symbol));
            const QImage pixels = image.toImage();
            bool drawn = false;
            for (int y = 0; y < pixels.height() && !drawn; ++y) {
                for (int x = 0; x < pixels.width() && !drawn; ++x) {
                    const QColor c = pixels.pixelColor(x, y);
                    // One fully opaque, pure red pixel is enough. Edge pixels are blended by
                    // antialiasing and would not match exactly.
                    drawn = c.alpha() == 255 && c.red() == 255 && c.green() == 0 && c.blue() == 0;
                }
            }
            QVERIFY2(drawn, qPrintable(symbol));
        }
        QVERIFY(SymbolIcon::pixmap(QStringLiteral("no.such.symbol"), Qt::white, 16).isNull());

        // Must come before the kit is asked: it makes the kit's own symbol lookup give the same
        // pictures as SymbolIcon.
        SymbolIcon::installForKit();
        const QPixmap viaKit = QuillonUI::QNSymbols::pixmap(QStringLiteral("tray.full"), Qt::red, 20);
        QCOMPARE(viaKit.toImage(), SymbolIcon::pixmap(QStringLiteral("tray.full"), Qt::red, 20).toImage());
        QVERIFY(SymbolIcon::lucideName(QStringLiteral("no.such.symbol")).isEmpty());
    }

    // Two requests may share a pixmap only if symbol, colour, size and pixel ratio all agree; a
    // part left out of the key would hand back a wrong picture.
    void symbolPixmapsAreKeptByEveryPartOfTheRequest()
    {
        const QString folder = QStringLiteral("folder");
        const QPixmap base = SymbolIcon::pixmap(folder, QColor(200, 40, 40), 18, 2.0);
        // An equal cache key means the same pixmap was returned, not merely one that looks alike.
        QCOMPARE(SymbolIcon::pixmap(folder, QColor(200, 40, 40), 18, 2.0).cacheKey(), base.cacheKey());
        // ".fill" draws the same outline, so it is the same picture.
        QCOMPARE(
            SymbolIcon::pixmap(QStringLiteral("folder.fill"), QColor(200, 40, 40), 18, 2.0).toImage(), base.toImage());

        struct Case {
            const char* change;
            QString symbol;
            QColor color;
            int size;
            qreal ratio;
        };
        // Each row changes one part of the base request. The alpha row catches a key built from
        // red, green and blue alone, and the 1.5 row one that rounds the ratio to a whole number.
        const Case cases[] = {
            {"symbol", QStringLiteral("star"), QColor(200, 40, 40), 18, 2.0},
            {"colour", folder, QColor(40, 200, 40), 18, 2.0},
            {"alpha only", folder, QColor(200, 40, 40, 120), 18, 2.0},
            {"size", folder, QColor(200, 40, 40), 14, 2.0},
            {"pixel ratio", folder, QColor(200, 40, 40), 18, 1.0},
            {"fractional pixel ratio", folder, QColor(200, 40, 40), 18, 1.5},
        };
        for (const Case& c : cases) {
            const QPixmap other = SymbolIcon::pixmap(c.symbol, c.color, c.size, c.ratio);
            QVERIFY2(!other.isNull(), c.change);
            QVERIFY2(other.toImage() != base.toImage(), c.change);
            // The logical size does not depend on the ratio: 18 points at 1.5 is stored as 27
            // pixels a side and still measures 18.
            QCOMPARE(other.deviceIndependentSize(), QSizeF(c.size, c.size));
            QCOMPARE(other.devicePixelRatio(), c.ratio);
        }
    }

    void symbolPixmapCacheStaysWithinItsLimit()
    {
        const QString folder = QStringLiteral("folder");
        const QPixmap first = SymbolIcon::pixmap(folder, QColor(10, 20, 30), 18, 2.0);
        // 600 distinct colours at 64 points and 2× take 64 KB each, far more than the limit in all.
        for (int index = 0; index < 600; ++index) {
            // The two channels count like digits in base 256, so each index gives its own colour:
            // 599 becomes 87 and 2. Each request is therefore a new entry.
            QVERIFY(!SymbolIcon::pixmap(folder, QColor(index % 256, index / 256, 7), 64, 2.0).isNull());
            QVERIFY(SymbolIcon::pixmapCacheCost() <= SymbolIcon::pixmapCacheLimit);
        }
        // Guards against passing with a cache that keeps next to nothing: after the flood it must
        // still be more than half full.
        QVERIFY(SymbolIcon::pixmapCacheCost() > SymbolIcon::pixmapCacheLimit / 2);

        // The oldest pixmap was let go; asking again draws the same picture anew.
        const QPixmap again = SymbolIcon::pixmap(folder, QColor(10, 20, 30), 18, 2.0);
        // A new key shows that the pixmap was drawn again. The local copy in "first" stays usable
        // after its entry is gone, because a QPixmap shares its data by reference.
        QVERIFY(again.cacheKey() != first.cacheKey());
        QCOMPARE(again.toImage(), first.toImage());

        // A pixmap larger than the whole cache is drawn but neither kept nor allowed to empty it.
        const qsizetype before = SymbolIcon::pixmapCacheCost();
        // 1100 × 1100 pixels at 4 bytes each come to 4,840,000 bytes for one picture.
        const QPixmap huge = SymbolIcon::pixmap(folder, QColor(10, 20, 30), 1100, 1.0);
        QCOMPARE(huge.size(), QSize(1100, 1100));
        QCOMPARE(SymbolIcon::pixmapCacheCost(), before);
        // The small pixmap is still the very one cached before, so the huge request did not push
        // out other entries.
        QCOMPARE(SymbolIcon::pixmap(folder, QColor(10, 20, 30), 18, 2.0).cacheKey(), again.cacheKey());
    }

    // The look is computed from plain flags, with no widget needed, so each combination can be
    // checked directly.
    void controlLookFollowsProminenceAndState()
    {
        QColor mint35 = FerrowindPalette::mint();
        mint35.setAlphaF(0.35f);

        const FerrowindControl::Look prominent = FerrowindControl {true}.look();
        QCOMPARE(prominent.background, FerrowindPalette::mint());
        QCOMPARE(prominent.foreground, FerrowindPalette::canvas());
        QCOMPARE(prominent.border, FerrowindPalette::mint());

        const FerrowindControl::Look plain = FerrowindControl {}.look();
        QCOMPARE(plain.background, FerrowindPalette::canvas());
        QCOMPARE(plain.foreground, FerrowindPalette::mint());
        QCOMPARE(plain.border, mint35);

        struct Case {
            bool pressed;
            bool enabled;
            qreal opacity;
        };
        // The last row settles the order: a control that is both pressed and disabled gets 0.4, so
        // disabled wins and the two factors are not multiplied.
        for (const Case& c :
            {Case {false, true, 1.0}, Case {true, true, 0.7}, Case {false, false, 0.4}, Case {true, false, 0.4}}) {
            FerrowindControl control;
            control.isPressed = c.pressed;
            control.isEnabled = c.enabled;
            QCOMPARE(control.look().opacity, c.opacity);
        }

        FerrowindControl hovered;
        hovered.hovering = true;
        QCOMPARE(hovered.look().background, FerrowindPalette::canvas()); // no hover feedback by default
        hovered.hoverFeedback = true;
        // Compared with a tolerance, because a colour stores its alpha in whole steps and 0.18
        // does not come back exactly.
        QVERIFY(qAbs(hovered.look().background.alphaF() - 0.18f) < 0.005f);
    }

    // The style sheet is set on the host and reaches both buttons, but its rule for plain push
    // buttons must not touch FerrowindButton.
    void plainPushButtonsTakeThePlainLook()
    {
        QWidget host;
        host.setStyleSheet(shellStyleSheet());
        auto* layout = new QHBoxLayout(&host);
        auto* plain = new QPushButton(QStringLiteral("Plain"));
        auto* own = new FerrowindButton(QStringLiteral("Own"));
        layout->addWidget(plain);
        layout->addWidget(own);
        host.ensurePolished();
        // Style sheets take effect when a widget is polished, which normally happens on first
        // show. Nothing is shown here, so it is forced before font and palette are read.
        plain->ensurePolished();
        own->ensurePolished();
        QCOMPARE(plain->font().pixelSize(), 13);
        // Compared through rgb(), which leaves the alpha out.
        QCOMPARE(plain->palette().color(QPalette::ButtonText).rgb(), FerrowindPalette::mint().rgb());
        // The reference button stands outside the styled host, so equal hints mean that the sheet
        // changed neither the font nor the padding of the styled one.
        QCOMPARE(own->sizeHint(), FerrowindButton(QStringLiteral("Own")).sizeHint()); // subclasses keep their own
        host.setAutoFillBackground(true);
        {
            QPalette black = host.palette();
            black.setColor(QPalette::Window, Qt::black);
            host.setPalette(black);
        }
        // Fails if no snapshot could be saved. How the picture looks is not judged here.
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&host, QStringLiteral("plain-push-buttons")).isEmpty());
    }

    // Puts the main variants in one picture: plain, with a symbol, prominent and disabled. The
    // black background is set because a bare widget would otherwise be drawn on the platform's own
    // window colour.
    void buttonsRender()
    {
        QWidget row;
        row.setAutoFillBackground(true);
        {
            QPalette black = row.palette();
            black.setColor(QPalette::Window, Qt::black);
            row.setPalette(black);
        }
        auto* layout = new QHBoxLayout(&row);
        layout->addWidget(new FerrowindButton(QStringLiteral("Refresh inventory")));
        layout->addWidget(new FerrowindButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Recheck setup")));
        layout->addWidget(new FerrowindButton(QStringLiteral("Apply"), FerrowindButtonStyle {true}));
        auto* disabled = new FerrowindButton(QStringLiteral("Disabled"));
        disabled->setEnabled(false);
        layout->addWidget(disabled);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&row, QStringLiteral("shell-buttons")).isEmpty());
    }
};

QTEST_MAIN(ShellWidgetsTests)
#include "ShellWidgetsTests.moc"

/*
 * Drives the footer widgets and the flow layout with Qt Test, through simulated clicks and keys,
 * and checks what they show and what they send. Tests that send get a transport from served(),
 * which sets the loopback server's answer, and pass it through clientWith() into the widget under
 * test. They start a send, wait in settle(), then compare the widget's state with the requests the
 * server recorded. The certificate lasts for the whole run, while init() gives every test row a
 * new server and cleanup() takes it down after the transports are released. The render tests save
 * snapshots, one row per palette.
 */
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Components/QNSymbols.h"
#include "QuillonUI/Footer/QNAskAI.h"
#include "QuillonUI/Footer/QNConsentCheck.h"
#include "QuillonUI/Footer/QNDimmableButton.h"
#include "QuillonUI/Footer/QNFeedbackForm.h"
#include "QuillonUI/Footer/QNField.h"
#include "QuillonUI/Footer/QNFlow.h"
#include "QuillonUI/Footer/QNFooterClient.h"
#include "QuillonUI/Footer/QNScreenshotChip.h"
#include "QuillonUI/Footer/QNSendState.h"
#include "QuillonUI/Footer/QNStatusLine.h"
#include "QuillonUI/Footer/QNStudioFooter.h"
#include "QuillonUI/Footer/QNStudioLink.h"
#include "QuillonUI/Footer/QNStudioStrip.h"
#include "QuillonUI/Footer/QNSubscribeCard.h"
#include "QuillonUI/tests/Loopback/LoopbackHTTPS.h"
#include "QuillonUI/tests/TestSupport/LucideSymbols.h"
#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"
#include <QDialog>

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <sys/stat.h>

using namespace QuillonUI;

// QTest::addColumn and QFETCH carry values through the meta-type system, so a container used as a
// column type has to be declared to it before the test class uses it.
Q_DECLARE_METATYPE(std::vector<QSizeF>)
Q_DECLARE_METATYPE(std::vector<QPointF>)

namespace {
using Rows = std::vector<std::vector<int>>;

// Drops the measured width and height of each row and keeps just the item indexes, so the
// line-breaking table can state its expectations as plain nested lists.
Rows itemsOf(const std::vector<QNFlow::Row>& rows)
{
    Rows items;
    for (const QNFlow::Row& row : rows)
        items.push_back(row.items);
    return items;
}

// A key of nullopt gives the client that has no project key: it answers with the preview message
// and makes no request. That is why tests passing nullopt can also pass a null transport.
std::shared_ptr<QNFooterClient> clientWith(std::optional<QString> key, std::shared_ptr<QNHTTPTransport> transport)
{
    return std::make_shared<QNFooterClient>(
        std::move(key), std::nullopt, std::move(transport), QStringLiteral("ferrowind"), QStringLiteral("1.0"));
}

double opacityOf(const QNDimmableButton* button)
{
    return button->opacity();
}
// The values are matched by position, so their order has to follow the members of Options. Only
// the capture mode and the transport vary between tests; "fw" is the tag the strip test later
// finds as ref=fw. A null transport will do as long as the test sends nothing.
QNStudioFooter::Options footerOptions(QNCapture capture, std::shared_ptr<QNHTTPTransport> transport)
{
    return {QStringLiteral("Ferrowind"), QStringLiteral("ferrowind.example"),
        QStringLiteral("Reads what your coding agents keep on this machine, and shows it plainly."),
        QUrl(QStringLiteral("https://studio.example/privacy")), QStringLiteral("key"), QStringLiteral("fw"), capture,
        QNStudioLink::studio(), QStringLiteral("\u00a9 2026 Example Studio"), QStringLiteral("Overview"),
        std::move(transport)};
}
} // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template and has to be
// used at global scope, yet it must come after the alias it names.
Q_DECLARE_METATYPE(Rows)

class QNFooterViewsTests : public QObject {
    Q_OBJECT
private:
    // Declared before the server, which is built from it, so that it is destroyed after the
    // server.
    std::unique_ptr<Testing::LoopbackCertificate> certificate_;
    std::unique_ptr<Testing::LoopbackServer> server_;

    // The real transport to the loopback https server, which answers every request with `status`.
    std::shared_ptr<Testing::LoopbackTransport> served(int status)
    {
        // The status is captured by value because the handler stays in the server after this call
        // has returned. Calling served() again within one test would replace the answer for
        // earlier transports too, as they share the one server.
        server_->answer([status](const Testing::Received&, httplib::Response& response) { response.status = status; });
        auto transport = std::make_shared<Testing::LoopbackTransport>(server_->origin(), certificate_->trust());
        made_.push_back(transport);
        return transport;
    }
    // Weak pointers let cleanup() see when a transport has been released without keeping it alive.
    // A shared_ptr here would hold every transport and the wait in cleanup() would run into its
    // timeout.
    std::vector<std::weak_ptr<Testing::LoopbackTransport>> made_;
    // Counts what reached the server in the current test row only, since init() replaces the
    // server. It differs from the transport's own `calls`, which is counted on the sending side.
    std::size_t requests() { return server_->received().size(); }

    // Waits for the sends in flight to come back; generous, as the machine may be busy.
    static bool settle(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60'000); }

private slots:
    // Runs once, before all tests. The symbols are installed first so that they are in place
    // before a widget is built. A failed check here makes Qt Test skip the whole class.
    void initTestCase()
    {
        Testing::installLucideSymbols();
        certificate_ = std::make_unique<Testing::LoopbackCertificate>();
        QVERIFY(certificate_->isValid());
    }
    // Runs before every data row, not just every test function, so recorded requests start from
    // zero for each row and no answer set by an earlier row remains.
    void init()
    {
        server_ = std::make_unique<Testing::LoopbackServer>(*certificate_);
        QVERIFY(server_->isValid());
    }
    // Runs after the test function has returned, so its own shared_ptr to the transport is already
    // gone and only sends in flight can still hold one. The server is reset last because those
    // sends need it to finish. For a test that never called served() the list is empty, all_of is
    // true at once and nothing is waited for.
    void cleanup()
    {
        // Sends outlive the views that started them: each one comes back, and then its client and
        // transport are let go (from the event loop), so no connection is left open to the server.
        const auto released
            = [this] { return std::ranges::all_of(made_, [](const auto& made) { return made.expired(); }); };
        QVERIFY(settle(released));
        made_.clear();
        server_.reset();
    }

    // All rows use a spacing of 18, which counts towards the line but only between items. 40 + 18
    // + 42 = 100 just fits in 100, while 40 + 18 + 43 = 101 wraps.
    void flowBreaksLines_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<std::vector<QSizeF>>("sizes");
        QTest::addColumn<Rows>("rows");
        QTest::newRow("exact fit stays") << 100.0 << std::vector<QSizeF> {{40, 10}, {42, 10}} << Rows {{0, 1}};
        QTest::newRow("one over wraps") << 100.0 << std::vector<QSizeF> {{40, 10}, {43, 10}} << Rows {{0}, {1}};
        QTest::newRow("none") << 100.0 << std::vector<QSizeF> {} << Rows {};
        // An item wider than the line is neither dropped nor shrunk: it gets a row of its own and
        // the next item starts another, since 150 + 18 + 20 cannot fit either. The row below shows
        // that an oversized first item leaves no empty row ahead of it.
        QTest::newRow("too wide sits alone")
            << 100.0 << std::vector<QSizeF> {{20, 10}, {150, 10}, {20, 10}} << Rows {{0}, {1}, {2}};
        QTest::newRow("first too wide") << 100.0 << std::vector<QSizeF> {{150, 10}, {20, 10}} << Rows {{0}, {1}};
        // Three items take 20 * 3 + 18 * 2 = 96; a fourth would need 96 + 18 + 20 = 134, so it
        // opens the second row.
        QTest::newRow("three per line") << 100.0 << std::vector<QSizeF> {{20, 5}, {20, 5}, {20, 5}, {20, 5}, {20, 5}}
                                        << Rows {{0, 1, 2}, {3, 4}};
    }

    void flowBreaksLines()
    {
        QFETCH(double, width);
        QFETCH(std::vector<QSizeF>, sizes);
        QFETCH(Rows, rows);
        QCOMPARE(itemsOf(QNFlow::arrange(width, sizes, 18)), rows);
    }

    // A row's width includes the gaps between its items but none after the last: 40 + 18 + 42 =
    // 100. Its height is that of its tallest item, here 24. The third item would bring the line to
    // 148, so it wraps, and its row measures 30 by 8 without a trace of the row before.
    void flowRowMeasures()
    {
        const auto rows = QNFlow::arrange(100, {{40, 10}, {42, 24}, {30, 8}}, 18);
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(rows[0].width, 100.0);
        QCOMPARE(rows[0].height, 24.0);
        QCOMPARE(rows[1].width, 30.0);
        QCOMPARE(rows[1].height, 8.0);
    }

    // With a proposed width the result reports that width in full, even for a short line or no
    // items at all. Without one, everything goes on a single line and the result is as wide as its
    // content. The spacing between lines is 7 and is added only between rows, so 10 + 7 + 20 = 37
    // for two of them.
    void flowSizes_data()
    {
        QTest::addColumn<double>("proposal"); // negative: none
        QTest::addColumn<std::vector<QSizeF>>("sizes");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("empty, no proposal") << -1.0 << std::vector<QSizeF> {} << QSizeF(0, 0);
        QTest::newRow("empty, proposed") << 100.0 << std::vector<QSizeF> {} << QSizeF(100, 0);
        QTest::newRow("short line reports full width") << 300.0 << std::vector<QSizeF> {{40, 10}} << QSizeF(300, 10);
        QTest::newRow("two lines add line spacing")
            << 100.0 << std::vector<QSizeF> {{40, 10}, {43, 20}} << QSizeF(100, 10 + 7 + 20);
        QTest::newRow("unbounded is one line")
            << -1.0 << std::vector<QSizeF> {{40, 10}, {43, 20}} << QSizeF(40 + 18 + 43, 20);
    }

    void flowSizes()
    {
        QFETCH(double, proposal);
        QFETCH(std::vector<QSizeF>, sizes);
        QFETCH(QSizeF, size);
        // The data column holds a plain double, so a negative number stands in for "no proposal"
        // and is turned into nullopt here, before the layout sees it.
        const std::optional<double> width = proposal < 0 ? std::nullopt : std::optional(proposal);
        QCOMPARE(QNFlow::sizeThatFits(width, sizes, 18, 7), size);
    }

    // Origins are offset by the rectangle's top left corner, (5, 8). The first row is 30 high, so
    // its 10 high item moves down by (30 - 10) / 2 = 10 to y = 18, while the 30 high one stays at
    // y = 8 and starts at x = 5 + 40 + 18 = 63. The third item wraps to y = 8 + 30 + 7 = 45. The
    // rectangle's spare height of 200 is not shared out.
    void flowPlacesCentredInLines()
    {
        const std::vector<QSizeF> sizes {{40, 10}, {42, 30}, {43, 20}};
        const auto origins = QNFlow::place(QRectF(5, 8, 100, 200), sizes, 18, 7);
        QCOMPARE(origins, (std::vector<QPointF> {{5, 8 + 10}, {5 + 40 + 18, 8}, {5, 8 + 30 + 7}}));
    }

    // Takes the same rules through the QLayout interface with real widgets. At width 100, 40 + 18
    // + 43 = 101 wraps, then 43 + 18 + 30 = 91 fits, giving two rows and a height of 12 + 7 + 12 =
    // 31. The size hint is for the unwrapped line, 149 by 12.
    void flowLaysOutWidgets()
    {
        QWidget frame;
        auto* flow = new QNFlow(18, 7, &frame);
        QList<QWidget*> children;
        for (const int width : {40, 43, 30}) {
            auto* child = new QWidget(&frame);
            child->setFixedSize(width, 12);
            flow->addWidget(child);
            children.append(child);
        }
        QVERIFY(flow->hasHeightForWidth());
        QCOMPARE(flow->heightForWidth(100), 12 + 7 + 12);
        // Setting the geometry directly places the children at once, so the frame need not be
        // shown and no event loop has to run.
        flow->setGeometry(QRect(0, 0, 100, 31));
        QCOMPARE(children[0]->geometry(), QRect(0, 0, 40, 12));
        QCOMPARE(children[1]->geometry(), QRect(0, 19, 43, 12));
        QCOMPARE(children[2]->geometry(), QRect(43 + 18, 19, 30, 12));
        QCOMPARE(flow->sizeHint(), QSize(40 + 18 + 43 + 18 + 30, 12));
    }

    // The kind takes part in the comparison as well as the text: a done state with no text still
    // differs from idle. The status line depends on this equality to tell a new outcome from a
    // repeated one.
    void sendStatesCompareByText()
    {
        QCOMPARE(QNSendState::done(QStringLiteral("a")), QNSendState::done(QStringLiteral("a")));
        QVERIFY(QNSendState::done(QStringLiteral("a")) != QNSendState::done(QStringLiteral("b")));
        QVERIFY(QNSendState::idle() != QNSendState::sending());
        QVERIFY(QNSendState::done(QString()) != QNSendState::idle());
    }

    // An announcement is made for a done state that differs from the current one. The state given
    // at construction, a repeated done state, sending and idle all change or keep the shown text
    // without being announced.
    void statusLineShowsAndAnnouncesOnlyNewOutcomes()
    {
        QWidget frame;
        qnTheme(&frame, QNPalette::ink());
        auto* line = new QNStatusLine(QNSendState::done(QStringLiteral("Already there")), &frame);
        QStringList seen;
        // The accessible name has to hold the new text by the time the signal fires, so that a
        // listener reading the widget finds the same words. A failed QCOMPARE in here leaves only
        // the lambda, though it still marks the test as failed.
        connect(line, &QNStatusLine::announced, [&seen, line](const QString& text) {
            QCOMPARE(line->accessibleName(), text);
            seen.append(text);
        });
        // One turn of the event loop, so that an announcement queued by the constructor would
        // arrive before the list is checked for being empty.
        QTest::qWait(0);
        QCOMPARE(line->text(), QStringLiteral("Already there"));
        QVERIFY(seen.isEmpty());

        line->setState(QNSendState::done(QStringLiteral("Already there")));
        QVERIFY(seen.isEmpty());
        line->setState(QNSendState::sending());
        QCOMPARE(line->text(), QStringLiteral("Sending\u2026"));
        line->setState(QNSendState::done(QStringLiteral("You're on the list.")));
        // Two different outcomes in a row are both announced, without a sending state between
        // them; the identical one that follows is not. Going idle then hides the line and empties
        // its text, so the list ends with two entries.
        line->setState(QNSendState::done(QStringLiteral("Could not send.")));
        line->setState(QNSendState::done(QStringLiteral("Could not send.")));
        line->setState(QNSendState::idle());
        QVERIFY(line->isHidden());
        QCOMPARE(line->text(), QString());
        QCOMPARE(seen, (QStringList {QStringLiteral("You're on the list."), QStringLiteral("Could not send.")}));
    }

    // The sentence beside the box carries a link, so a click on the text must not change the
    // consent. Only the box toggles it, and the accessible description follows the state whether
    // it was changed by a click or by setOn().
    void consentCheckTogglesOnTheBoxOnly()
    {
        QWidget frame;
        qnTheme(&frame, QNPalette::paper());
        auto* column = new QVBoxLayout(&frame);
        auto* check = new QNConsentCheck(QStringLiteral("I agree to be emailed."),
            QUrl(QStringLiteral("https://studio.example/privacy?a=1&b=2")), &frame);
        column->addWidget(check);
        Testing::showOffscreen(&frame, 320, 80);
        QSignalSpy toggles(check, &QNConsentCheck::toggled);
        QVERIFY(!check->isOn());
        QCOMPARE(check->box()->accessibleName(), QStringLiteral("I agree to be emailed."));
        QCOMPARE(check->box()->accessibleDescription(), QStringLiteral("Unchecked"));

        // The point lies near the top left of the sentence, on its plain words and away from the
        // link at its end, so the click opens nothing.
        QTest::mouseClick(check->line(), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(!check->isOn());
        QTest::mouseClick(check->box(), Qt::LeftButton);
        QVERIFY(check->isOn());
        QCOMPARE(check->box()->accessibleDescription(), QStringLiteral("Checked"));
        // Read before setOn(false) is called, so it counts just the one click on the box.
        QCOMPARE(toggles.size(), 1);
        check->setOn(false);
        QCOMPARE(check->box()->accessibleDescription(), QStringLiteral("Unchecked"));

        const QString sentence = check->consentLine();
        QVERIFY(sentence.contains(QStringLiteral("I agree to be emailed. <a href=")));
        // The address sits in an HTML attribute, so its & has to appear as &amp; in the rich text.
        // The colour checked below is written into the sentence itself and comes from the palette
        // of the surrounding frame.
        QVERIFY(sentence.contains(QStringLiteral("https://studio.example/privacy?a=1&amp;b=2")));
        QVERIFY(sentence.contains(QStringLiteral(">Privacy</a>")));
        QVERIFY(sentence.contains(QStringLiteral("color: ") + QNPalette::paper().mutedForeground.name()));
        QCOMPARE(check->line()->openExternalLinks(), true);
    }

    // Copy and address both end up inside rich text. Unescaped, <b> in the copy would become
    // markup, and a quote in the address would end the href attribute early and turn the rest into
    // further attributes.
    void consentSentenceIsEscaped()
    {
        QNConsentCheck check(QStringLiteral("<b>bold</b> & co"), QUrl(QStringLiteral("https://a.example/\"x")));
        const QString sentence = check.consentLine();
        QVERIFY(sentence.contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt; &amp; co")));
        QVERIFY(!sentence.contains(QStringLiteral("\"x")));
    }

    // An empty name means no file: the chip then returns to its prompt, as it does after a
    // screenshot is removed in the form.
    void screenshotChipNamesTheFile()
    {
        QNScreenshotChip chip;
        QCOMPARE(chip.shownText(), QStringLiteral("Add a screenshot"));
        QCOMPARE(chip.accessibleName(), QStringLiteral("Add a screenshot"));
        QCOMPARE(chip.sizeHint().height(), 34);
        chip.setName(QStringLiteral("crash.png"));
        QCOMPARE(chip.shownText(), QStringLiteral("crash.png"));
        chip.setName(QString());
        QCOMPARE(chip.shownText(), QStringLiteral("Add a screenshot"));
    }

    // The two shapes differ in side padding, 11px for rounded and 17px for capsule, and the
    // rounded radius is 0.6 of the palette's. Applying the look once is enough: when the frame's
    // theme changes later, the field's style sheet is rebuilt with the new colours, which the last
    // check reads back.
    void fieldLookFollowsShape()
    {
        QWidget frame;
        qnTheme(&frame, QNPalette::ink());
        auto* rounded = new QLineEdit(&frame);
        auto* capsule = new QLineEdit(&frame);
        QNField::apply(rounded, false);
        QNField::apply(capsule, true);
        const QNPalette& p = QNPalette::ink();
        QVERIFY(rounded->styleSheet().contains(QStringLiteral("border-radius: %1px").arg(p.radius * 0.6)));
        QVERIFY(rounded->styleSheet().contains(QStringLiteral("padding: 10px 11px")));
        QVERIFY(capsule->styleSheet().contains(QStringLiteral("padding: 10px 17px")));
        QVERIFY(capsule->styleSheet().contains(p.input.name(QColor::HexArgb)));
        qnTheme(&frame, QNPalette::paper());
        QVERIFY(capsule->styleSheet().contains(QNPalette::paper().input.name(QColor::HexArgb)));
    }

    void formControlsRender_data() { Testing::addPaletteRows(); }

    // Lays out the controls in their contrasting states side by side: ticked and unticked, an
    // empty and a named chip, capsule and rounded fields. The test passes when the snapshot call
    // returns something that is not empty; the picture itself is not compared here.
    void formControlsRender()
    {
        QFETCH(QNPalette, palette);
        QWidget frame;
        QVBoxLayout* column = Testing::snapshotColumn(&frame, 24, 14);
        auto* capsule = new QLineEdit(&frame);
        capsule->setPlaceholderText(QStringLiteral("you@example.com"));
        QNField::apply(capsule, true);
        auto* rounded = new QLineEdit(QStringLiteral("A summary"), &frame);
        QNField::apply(rounded, false);
        auto* check = new QNConsentCheck(QStringLiteral("Send me the occasional update. Unsubscribe any time."),
            QUrl(QStringLiteral("https://studio.example/privacy")), &frame);
        check->setOn(true);
        auto* unchecked = new QNConsentCheck(QStringLiteral("Contact me about this feedback."),
            QUrl(QStringLiteral("https://studio.example/privacy")), &frame);
        auto* status = new QNStatusLine(QNSendState::done(QStringLiteral("You're on the list.")), &frame);
        auto* chips = new QWidget(&frame);
        auto* flow = new QNFlow(10, 8, chips);
        auto* empty = new QNScreenshotChip(chips);
        auto* named = new QNScreenshotChip(chips);
        named->setName(QStringLiteral("window-capture.png"));
        flow->addWidget(empty);
        flow->addWidget(named);
        for (QWidget* widget : {static_cast<QWidget*>(capsule), static_cast<QWidget*>(rounded),
                 static_cast<QWidget*>(check), static_cast<QWidget*>(unchecked), static_cast<QWidget*>(status), chips})
            column->addWidget(widget);
        column->addStretch();
        QVERIFY(!Testing::saveThemedSnapshot(&frame, palette, QStringLiteral("footer-controls"), 380, 420).isEmpty());
    }
    // The button needs both consent and an address that passes as one. Spaces and tabs around the
    // address do not count against it. Losing either condition disables the button again and drops
    // its opacity from 1.0 to 0.6.
    void cardEnablesOnConsentAndAddress()
    {
        auto transport = served(200);
        QWidget frame;
        qnTheme(&frame, QNPalette::ink());
        auto* card = new QNSubscribeCard(QStringLiteral("Ferrowind"), QNCapture::newsletter,
            clientWith(QStringLiteral("key"), transport), QUrl(QStringLiteral("https://studio.example/privacy")),
            &frame);
        QNDimmableButton* button = card->subscribeButton();
        card->emailField()->setText(QStringLiteral("  reader@example.com\t"));
        QVERIFY(!button->isEnabled());
        QCOMPARE(opacityOf(button), 0.6);
        card->consentCheck()->setOn(true);
        QVERIFY(button->isEnabled());
        QCOMPARE(opacityOf(button), 1.0);
        card->emailField()->setText(QStringLiteral("not an address"));
        QVERIFY(!button->isEnabled());
        QCOMPARE(opacityOf(button), 0.6);
        // Return in the field is a second way to submit, so it has to respect the same conditions
        // as the button. The state stays idle and the transport is never called.
        QTest::keyClick(card->emailField(), Qt::Key_Return);
        QCOMPARE(card->state(), QNSendState::idle());
        QCOMPARE(transport->calls, 0);
    }

    // keepsInput tells whether the form still holds what was typed afterwards. Only a successful
    // send clears it; on a refusal or without a key the reader can try again without retyping. The
    // status of the "no key" row is never used, because no request is made.
    void cardSends_data()
    {
        QTest::addColumn<bool>("hasKey");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("keepsInput");
        QTest::newRow("sent") << true << 200 << QStringLiteral("You're on the list.") << false;
        QTest::newRow("no key") << false << 200
                                << QStringLiteral("Preview only: this demo has no project key, so nothing was sent.")
                                << true;
        QTest::newRow("refused") << true << 500 << QStringLiteral("That did not send. Please try again in a moment.")
                                 << true;
    }

    void cardSends()
    {
        QFETCH(bool, hasKey);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, keepsInput);
        auto transport = served(status);
        QWidget frame;
        qnTheme(&frame, QNPalette::paper());
        auto* card = new QNSubscribeCard(QStringLiteral("Ferrowind"), QNCapture::waitlist,
            clientWith(hasKey ? std::optional(QStringLiteral("key")) : std::nullopt, transport),
            QUrl(QStringLiteral("https://studio.example/privacy")), &frame);
        QStringList announced;
        connect(card->statusLine(), &QNStatusLine::announced,
            [&announced](const QString& text) { announced.append(text); });
        card->emailField()->setText(QStringLiteral(" reader@example.com"));
        card->consentCheck()->setOn(true);
        QTest::keyClick(card->emailField(), Qt::Key_Return);
        // The state is sending as soon as the key press returns, before any reply can arrive, and
        // this holds without a key too. It closes the gap in which a second press could start
        // another send.
        QCOMPARE(card->state(), QNSendState::sending());
        QCOMPARE(card->statusLine()->text(), QStringLiteral("Sending\u2026"));
        QVERIFY(!card->subscribeButton()->isEnabled());
        // Disabled yet still at full opacity: in this card only missing input dims the button, a
        // running send does not. The feedback form behaves differently and dims to 0.6 in both
        // cases.
        QCOMPARE(opacityOf(card->subscribeButton()), 1.0);
        card->subscribeButton()->click(); // a second press while sending does nothing
        QVERIFY(settle([&] { return card->state().kind == QNSendState::Kind::done; }));
        QCOMPARE(card->state(), QNSendState::done(message));
        // "Sending…" was shown but is absent from the list, so a whole send yields a single
        // announcement, its outcome.
        QCOMPARE(announced, QStringList {message});
        QCOMPARE(requests(), hasKey ? 1u : 0u);
        if (hasKey) {
            const Testing::Received received = server_->received().front();
            QCOMPARE(received.target, "/v1/subscriptions");
            QCOMPARE(received.key, std::optional<std::string>("key"));
            // The address goes out trimmed, though the field began with a space, and the kind
            // follows the card's capture mode. The body is compared as a whole string, so the
            // order of the JSON keys matters here.
            QCOMPARE(received.body,
                "{\"consent\":true,\"email\":\"reader@example.com\",\"kind\":\"waitlist\",\"source\":\"app\"}");
        }
        // When the input is kept it is the text exactly as typed, leading space included; trimming
        // applies to what is sent and not to the field.
        QCOMPARE(card->emailField()->text(), keepsInput ? QStringLiteral(" reader@example.com") : QString());
        QCOMPARE(card->consentCheck()->isOn(), keepsInput);
    }

    // The card has no parent, so the test may delete it itself while its request is under way. The
    // send still completes, and its reply must not reach the deleted widget.
    void cardClosedDuringSendIsLeftAlone()
    {
        auto transport = served(200);
        auto* card = new QNSubscribeCard(QStringLiteral("Ferrowind"), QNCapture::newsletter,
            clientWith(QStringLiteral("key"), transport), QUrl(QStringLiteral("https://studio.example/privacy")));
        card->emailField()->setText(QStringLiteral("reader@example.com"));
        card->consentCheck()->setOn(true);
        card->subscribeButton()->click();
        delete card;
        // The answer comes back to a client the card no longer holds, and touches nothing.
        QVERIFY(settle([&] { return transport->finished == 1; }));
        // Gives anything still queued after the transport finished one turn of the event loop, so
        // that a late call into the deleted card would happen inside this test and not in a later
        // one.
        QTest::qWait(0);
        QCOMPARE(requests(), 1u);
    }

    // The headline and the consent sentence both depend on the capture mode, so that the reader
    // agrees to the kind of mail the card offers.
    void cardTexts()
    {
        QCOMPARE(QNSubscribeCard::headline(QStringLiteral("Ferrowind"), QNCapture::waitlist),
            QStringLiteral("Get early access to Ferrowind"));
        QCOMPARE(QNSubscribeCard::headline(QStringLiteral("Ferrowind"), QNCapture::newsletter),
            QStringLiteral("Get Ferrowind updates"));
        QNSubscribeCard card(QStringLiteral("Ferrowind"), QNCapture::waitlist, clientWith(std::nullopt, nullptr),
            QUrl(QStringLiteral("https://studio.example/privacy")));
        QCOMPARE(card.consentCheck()->copy(),
            QStringLiteral("I agree to receive early-access and availability "
                           "emails about this product. I can unsubscribe at any time."));
        QCOMPARE(card.emailField()->accessibleName(), QStringLiteral("Email"));
    }

    void cardStacksWhenNarrow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("wide") << 520 << false;
        QTest::newRow("narrow") << 290 << true;
    }

    // Field and button sit side by side when there is room, and otherwise the button goes below
    // and takes the field's full width. The frame has to be shown at the given size first, because
    // the choice is made from the width the card really gets.
    void cardStacksWhenNarrow()
    {
        QFETCH(int, width);
        QFETCH(bool, stacked);
        QWidget frame;
        qnTheme(&frame, QNPalette::ink());
        QVBoxLayout* column = Testing::snapshotColumn(&frame, 20, 0);
        auto* card = new QNSubscribeCard(QStringLiteral("Ferrowind"), QNCapture::newsletter,
            clientWith(std::nullopt, nullptr), QUrl(QStringLiteral("https://studio.example/privacy")), &frame);
        column->addWidget(card);
        column->addStretch();
        Testing::showOffscreen(&frame, width, 560);
        QCOMPARE(card->isStacked(), stacked);
        const QRect field = card->emailField()->geometry();
        const QRect button = card->subscribeButton()->geometry();
        if (stacked) {
            QVERIFY(button.top() > field.bottom());
            QCOMPARE(button.width(), field.width());
        } else {
            // QRect::right() is left + width - 1, so one more is taken off to get the true gap. A
            // field from 0 with width 100 has right() = 99; with the button at 110 the gap is 110
            // - 99 - 1 = 10.
            QCOMPARE(button.left() - field.right() - 1, 10);
        }
    }

    void cardRenders_data() { Testing::addPaletteRows(); }

    void cardRenders()
    {
        QFETCH(QNPalette, palette);
        QWidget frame;
        QVBoxLayout* column = Testing::snapshotColumn(&frame, 24, 24);
        auto* wide = new QNSubscribeCard(QStringLiteral("Ferrowind"), QNCapture::newsletter,
            clientWith(std::nullopt, nullptr), QUrl(QStringLiteral("https://studio.example/privacy")), &frame);
        wide->emailField()->setText(QStringLiteral("reader@example.com"));
        wide->consentCheck()->setOn(true);
        // Without a key this click ends in the preview message and keeps the input, so the picture
        // shows a filled field, a ticked box and a status line together. The short wait below lets
        // that outcome arrive before the picture is taken.
        wide->subscribeButton()->click();
        column->addWidget(wide);
        column->addStretch();
        QTest::qWait(20);
        QVERIFY(
            !Testing::saveThemedSnapshot(&frame, palette, QStringLiteral("footer-subscribe-card"), 620, 400).isEmpty());

        QWidget narrowFrame;
        QVBoxLayout* narrowColumn = Testing::snapshotColumn(&narrowFrame, 16, 0);
        narrowColumn->addWidget(new QNSubscribeCard(QStringLiteral("Ferrowind"), QNCapture::waitlist,
            clientWith(std::nullopt, nullptr), QUrl(QStringLiteral("https://studio.example/privacy")), &narrowFrame));
        narrowColumn->addStretch();
        qnTheme(&narrowFrame, palette);
        QTest::qWait(20);
        QVERIFY(!Testing::saveThemedSnapshot(
            &narrowFrame, palette, QStringLiteral("footer-subscribe-card-narrow"), 320, 560)
                     .isEmpty());
    }
    // Follows one draft from incomplete to sent. Consent and a summary alone are not enough: the
    // details are required too, and Return in the summary is held to the same rule as the button.
    // A 201 answer counts as success just as 200 does.
    void formSendsOnlyACompleteConsentedDraft()
    {
        auto transport = served(201);
        int closes = 0;
        QNFeedbackForm form(QStringLiteral("Ferrowind"), QStringLiteral("Overview"),
            clientWith(QStringLiteral("key"), transport), QUrl(QStringLiteral("https://studio.example/privacy")),
            [&closes] { ++closes; });
        QCOMPARE(form.draft().type, QNFeedbackType::feedback);
        QVERIFY(form.typeButton(QNFeedbackType::feedback)->isChecked());
        form.consentCheck()->setOn(true);
        form.summaryField()->setText(QStringLiteral("Crash"));
        QVERIFY(!form.sendButton()->isEnabled());
        QCOMPARE(form.sendButton()->opacity(), 0.6);
        QTest::keyClick(form.summaryField(), Qt::Key_Return);
        QCOMPARE(form.state(), QNSendState::idle());

        form.detailsField()->setPlainText(QStringLiteral("It quits on launch."));
        form.typeButton(QNFeedbackType::bug)->click();
        QCOMPARE(form.draft().type, QNFeedbackType::bug);
        QVERIFY(form.sendButton()->isEnabled());
        QCOMPARE(form.sendButton()->opacity(), 1.0);
        QTest::keyClick(form.summaryField(), Qt::Key_Return);
        QCOMPARE(form.state(), QNSendState::sending());
        QVERIFY(!form.sendButton()->isEnabled());
        QCOMPARE(form.sendButton()->opacity(), 0.6);
        QTest::keyClick(form.summaryField(), Qt::Key_Return); // ignored while sending
        // The fields stay editable during a send, and success clears all of them, including text
        // typed after the request left. The empty email field checked further down shows this.
        form.emailField()->setText(QStringLiteral("typed@example.com")); // typed during the send
        QVERIFY(settle([&] { return form.state().kind == QNSendState::Kind::done; }));
        QCOMPARE(requests(), 1u);
        const Testing::Received received = server_->received().front();
        QCOMPARE(received.target, "/v1/feedback");
        // Without a screenshot the request has a single part, which holds the draft as JSON.
        QCOMPARE(received.parts.size(), 1u);
        QVERIFY(received.parts[0].content.find("It quits on launch.") != std::string::npos);
        QVERIFY(received.parts[0].content.find("\"type\":\"bug\"") != std::string::npos);
        QCOMPARE(
            form.state(), QNSendState::done(QStringLiteral("Thanks, it reached the person who builds Ferrowind.")));
        // Success puts the whole form back to its starting point: an empty draft, the feedback
        // type selected and consent withdrawn, so the next message needs its own consent. The
        // outcome text stays in view, because the close callback is not called.
        QCOMPARE(form.draft(), QNFeedbackDraft {});
        QCOMPARE(form.summaryField()->text(), QString());
        QCOMPARE(form.detailsField()->toPlainText(), QString());
        QCOMPARE(form.emailField()->text(), QString());
        QVERIFY(form.typeButton(QNFeedbackType::feedback)->isChecked());
        QVERIFY(!form.isConsentGiven());
        QCOMPARE(closes, 0);
    }

    // The missing key is reported as an outcome like any other, but draft and consent survive it.
    // The transport is null, so an attempt to use it would not go unnoticed.
    void formKeepsEverythingWithoutAKey()
    {
        QNFeedbackForm form(QStringLiteral("Ferrowind"), QStringLiteral("Overview"), clientWith(std::nullopt, nullptr),
            QUrl(QStringLiteral("https://studio.example/privacy")), [] {});
        form.consentCheck()->setOn(true);
        form.summaryField()->setText(QStringLiteral("Idea"));
        form.detailsField()->setPlainText(QStringLiteral("Dark charts please."));
        form.sendButton()->click();
        QVERIFY(settle([&] { return form.state().kind == QNSendState::Kind::done; }));
        QCOMPARE(requests(), 0u);
        QCOMPARE(form.state().text, QStringLiteral("Preview only: this demo has no project key, so nothing was sent."));
        QCOMPARE(form.summaryField()->text(), QStringLiteral("Idea"));
        QVERIFY(form.isConsentGiven());
    }

    // Checks which paths the form accepts as a screenshot and that a refused one leaves the
    // earlier choice in place. The files live under /dev/shm, which ties the test to Linux; the
    // temporary folder removes itself with its contents at the end of the test.
    void formAttachesOnlyRegularFilesWithinTheLimit()
    {
        QTemporaryDir folder(QStringLiteral("/dev/shm/qn-footer-XXXXXX"));
        QVERIFY(folder.isValid());
        // Sets the size without writing content, which is enough because only name and size are
        // checked. It stops the run with qFatal because QVERIFY leaves by a bare return, which
        // does not compile in a lambda that has to return a value.
        const auto write = [&folder](const QString& name, qint64 size) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
                qFatal("cannot write a fixture");
            return file.fileName();
        };
        const QString first = write(QStringLiteral("first.png"), 100);
        // Exactly the limit is still accepted and one byte more is refused, so these two files pin
        // down both sides of the boundary.
        const QString second = write(QStringLiteral("second.png"), QNFeedbackForm::screenshotLimit);
        const QString tooLarge = write(QStringLiteral("large.png"), QNFeedbackForm::screenshotLimit + 1);
        // A pipe has no size to judge, and opening it for reading would normally block until
        // someone writes to it, so it has to be turned away before that.
        const QString fifo = folder.filePath(QStringLiteral("pipe.png"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString link = folder.filePath(QStringLiteral("link.png"));
        QVERIFY(QFile::link(first, link));

        QNFeedbackForm form(QStringLiteral("Ferrowind"), QStringLiteral("Overview"), clientWith(std::nullopt, nullptr),
            QUrl(QStringLiteral("https://studio.example/privacy")), [] {});
        QStringList offered {first};
        // Replaces the file dialog, which would otherwise wait for a user. Each call hands out one
        // queued path; an empty queue returns nullopt, which is how the form is told that the user
        // cancelled.
        form.setFileChooser([&offered](QWidget*) -> std::optional<QString> {
            if (offered.isEmpty())
                return std::nullopt;
            return offered.takeFirst();
        });
        // isHidden() reads the button's own flag. The form is never shown in this test, so
        // isVisible() would be false for the button in every case and prove nothing.
        QVERIFY(form.removeButton()->isHidden());
        form.screenshotChip()->click();
        QCOMPARE(form.screenshotName(), QStringLiteral("first.png"));
        QCOMPARE(form.draft().screenshot->size(), 100);
        QVERIFY(!form.removeButton()->isHidden());
        QCOMPARE(form.screenshotChip()->shownText(), QStringLiteral("first.png"));

        // Tries a file over the limit, a pipe, a symbolic link, a missing path, a device that
        // never runs out of data and a folder. The link leads to first.png, an acceptable file of
        // the same 100 bytes, so here it is the unchanged name, and not the size, that shows the
        // link was refused.
        for (const QString& refused : {tooLarge, fifo, link, folder.filePath(QStringLiteral("missing.png")),
                 QStringLiteral("/dev/zero"), folder.path()}) {
            offered = {refused};
            form.screenshotChip()->click();
            QCOMPARE(form.screenshotName(), QStringLiteral("first.png"));
            QCOMPARE(form.draft().screenshot->size(), 100);
        }
        // The loop's last click has used up the queue, so this one gets nullopt from the chooser.
        // Cancelling keeps the current screenshot; only the remove button clears it.
        form.screenshotChip()->click(); // cancelled
        QCOMPARE(form.screenshotName(), QStringLiteral("first.png"));

        // A new choice replaces the earlier screenshot without removing it first, so the form
        // holds at most one.
        offered = {second};
        form.screenshotChip()->click();
        QCOMPARE(form.screenshotName(), QStringLiteral("second.png"));
        QCOMPARE(form.draft().screenshot->size(), QNFeedbackForm::screenshotLimit);

        form.removeButton()->click();
        QVERIFY(!form.draft().screenshot);
        QVERIFY(form.removeButton()->isHidden());
        QCOMPARE(form.screenshotChip()->shownText(), QStringLiteral("Add a screenshot"));
    }

    void formEscapeCloses_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::newRow("idle") << QStringLiteral("idle");
        QTest::newRow("sending") << QStringLiteral("sending");
        QTest::newRow("done") << QStringLiteral("done");
    }

    // Escape has to reach the close callback from both text fields and in each phase, a running
    // send included. The callback here only counts, so the form stays open and one row can test
    // Escape twice and then the button, giving 1, 2 and 3. In the "sending" row the reply may
    // still be due when the test returns; cleanup() waits for it.
    void formEscapeCloses()
    {
        QFETCH(QString, phase);
        auto transport = served(200);
        int closes = 0;
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* form = new QNFeedbackForm(
            QStringLiteral("Ferrowind"), QStringLiteral("Overview"), clientWith(QStringLiteral("key"), transport),
            QUrl(QStringLiteral("https://studio.example/privacy")), [&closes] { ++closes; }, &window);
        column->addWidget(form);
        window.resize(480, 700);
        window.show();
        // Focus and key events need a window that is really on screen, so the test waits for it
        // before giving the summary field the focus.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        form->summaryField()->setFocus();
        if (phase != QStringLiteral("idle")) {
            form->consentCheck()->setOn(true);
            form->summaryField()->setText(QStringLiteral("Crash"));
            form->detailsField()->setPlainText(QStringLiteral("It quits on launch."));
            form->sendButton()->click();
            QCOMPARE(form->state(), QNSendState::sending());
        }
        if (phase == QStringLiteral("done")) {
            QVERIFY(settle([&] { return form->state().kind == QNSendState::Kind::done; }));
            form->summaryField()->setFocus();
        }
        QTest::keyClick(form->summaryField(), Qt::Key_Escape);
        QCOMPARE(closes, 1);
        form->detailsField()->setFocus();
        QTest::keyClick(form->detailsField(), Qt::Key_Escape);
        QCOMPARE(closes, 2);
        form->closeButton()->click();
        QCOMPARE(closes, 3);
        QCOMPARE(form->closeButton()->accessibleName(), QStringLiteral("Close"));
    }

    void formRenders_data() { Testing::addPaletteRows(); }

    // Three bytes that are no real picture are enough, as attaching does not ask for a readable
    // image. The file is closed before it is attached because QFile buffers what it writes, and
    // the form might otherwise read an empty file.
    void formRenders()
    {
        QFETCH(QNPalette, palette);
        QTemporaryDir folder(QStringLiteral("/dev/shm/qn-footer-XXXXXX"));
        QFile image(folder.filePath(QStringLiteral("window-capture.png")));
        QVERIFY(image.open(QIODevice::WriteOnly) && image.write("png") == 3);
        image.close();
        QNFeedbackForm form(QStringLiteral("Ferrowind"), QStringLiteral("Overview"), clientWith(std::nullopt, nullptr),
            QUrl(QStringLiteral("https://studio.example/privacy")), [] {});
        form.summaryField()->setText(QStringLiteral("Charts flicker on resize"));
        QVERIFY(form.attachScreenshot(image.fileName()));
        form.consentCheck()->setOn(true);
        QVERIFY(
            !Testing::saveThemedSnapshot(&form, palette, QStringLiteral("footer-feedback-form"), 480, 900).isEmpty());
    }
    // With a tag, every existing ref is removed and the new one goes last, while the other
    // parameters keep their order: ?ref=1&b=2&ref=3&c=4 becomes ?b=2&c=4&ref=fw. An empty or
    // absent tag leaves the address as it is, old ref included. A tag containing & or = is
    // percent-encoded, so it cannot add parameters of its own.
    void referralTag_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("tag"); // "-" for none
        QTest::addColumn<QString>("opened");
        QTest::newRow("replaces ref after others")
            << QStringLiteral("https://a.example/x?ref=old&y=1") << QStringLiteral("fw")
            << QStringLiteral("https://a.example/x?y=1&ref=fw");
        QTest::newRow("empty tag") << QStringLiteral("https://a.example/x?ref=old&y=1") << QString()
                                   << QStringLiteral("https://a.example/x?ref=old&y=1");
        QTest::newRow("no tag") << QStringLiteral("https://a.example/x?ref=old") << QStringLiteral("-")
                                << QStringLiteral("https://a.example/x?ref=old");
        QTest::newRow("no query") << QStringLiteral("https://a.example/") << QStringLiteral("fw")
                                  << QStringLiteral("https://a.example/?ref=fw");
        QTest::newRow("several refs") << QStringLiteral("https://a.example/?ref=1&b=2&ref=3&c=4")
                                      << QStringLiteral("fw") << QStringLiteral("https://a.example/?b=2&c=4&ref=fw");
        QTest::newRow("tag is encoded") << QStringLiteral("https://a.example/") << QStringLiteral("a&b=c")
                                        << QStringLiteral("https://a.example/?ref=a%26b%3Dc");
    }

    void referralTag()
    {
        QFETCH(QString, url);
        QFETCH(QString, tag);
        QFETCH(QString, opened);
        const QNStudioLink link {QStringLiteral("A"), QUrl(url)};
        const std::optional<QString> ref = tag == QStringLiteral("-") ? std::nullopt : std::optional(tag);
        // Compared in fully encoded form, because a prettier form of the URL could hide whether &
        // and = in the tag were escaped.
        QCOMPARE(link.referred(ref).toString(QUrl::FullyEncoded), opened);
    }

    // The product leaves itself out of its own strip, and names are matched without regard to
    // case: "FERROWIND" is dropped for "Ferrowind". The siblings carry the tag, while the "All
    // projects" entry added at the end does not.
    void stripShowsSiblingsAndAllProjects()
    {
        const QList<QNStudioLink> studio {
            {QStringLiteral("Tallyfold"), QUrl(QStringLiteral("https://tallyfold.example/?ref=old&y=1"))},
            {QStringLiteral("FERROWIND"), QUrl(QStringLiteral("https://ferrowind.example/"))},
            {QStringLiteral("Driftnote"), QUrl(QStringLiteral("https://driftnote.example/"))},
        };
        QList<QUrl> opened;
        QNStudioStrip strip(QStringLiteral("Ferrowind"), studio, QStringLiteral("fw"),
            [&opened](const QUrl& url) { opened.append(url); });
        QCOMPARE(strip.shownLinks(),
            (QList<QNStudioLink> {
                {QStringLiteral("Tallyfold"), QUrl(QStringLiteral("https://tallyfold.example/?y=1&ref=fw"))},
                {QStringLiteral("Driftnote"), QUrl(QStringLiteral("https://driftnote.example/?ref=fw"))},
                {QStringLiteral("All projects"), QNStudioLink::allProjects()},
            }));
        // The index counts the links as shown, after the product has been left out, so 2 is "All
        // projects" although the catalogue above has another entry last. What is opened is the
        // tagged address.
        strip.open(2);
        strip.open(0);
        QCOMPARE(opened,
            (QList<QUrl> {QNStudioLink::allProjects(), QUrl(QStringLiteral("https://tallyfold.example/?y=1&ref=fw"))}));
        QCOMPARE(strip.accessibleName(), QStringLiteral("From the studio"));
        QVERIFY(QNStudioLink::siblings(QStringLiteral("x"), {}).isEmpty());
        for (const QNStudioLink& row : QNStudioLink::studio())
            QVERIFY(row.url.isValid() && row.url.host().endsWith(QStringLiteral(".example")));
    }
    // Each button opens whatever the question field holds at that moment. The text is passed on as
    // typed, with its outer spaces, and a cleared field sends an empty question and does not fall
    // back to the default one. The expected addresses come from url() itself, so their exact
    // format is not checked here.
    void askOpensTheEditedQuestion()
    {
        QList<QUrl> opened;
        QNAskAI ask(QStringLiteral("Ferrowind"), QStringLiteral("ferrowind.example"),
            [&opened](const QUrl& url) { opened.append(url); });
        QCOMPARE(ask.question(), question(QStringLiteral("Ferrowind"), QStringLiteral("ferrowind.example")));
        ask.button(QNAssistant::claude)->click();
        ask.questionField()->setPlainText(QStringLiteral("  a + b  "));
        ask.button(QNAssistant::grok)->click();
        ask.questionField()->clear();
        ask.button(QNAssistant::perplexity)->click();
        QCOMPARE(opened,
            (QList<QUrl> {
                url(QNAssistant::claude, question(QStringLiteral("Ferrowind"), QStringLiteral("ferrowind.example"))),
                url(QNAssistant::grok, QStringLiteral("  a + b  ")), url(QNAssistant::perplexity, QString())}));
        QCOMPARE(ask.button(QNAssistant::chatgpt)->accessibleName(), QStringLiteral("Ask ChatGPT"));
        QCOMPARE(ask.button(QNAssistant::chatgpt)->toolTip(), QStringLiteral("Ask ChatGPT"));
        QCOMPARE(ask.questionField()->accessibleName(), QStringLiteral("Question for the assistant"));
    }
    // The subscribe card comes first when there is something to capture and is absent when capture
    // is off. Clearing `legal` at the same time still costs only one block, from 4 to 3, so it is
    // not counted among the blocks. The block with the feedback button then moves to the front.
    void footerBlocksFollowTheCapture()
    {
        QNStudioFooter withCard(footerOptions(QNCapture::waitlist, nullptr), [](const QUrl&) {});
        QCOMPARE(withCard.blocks().size(), 4);
        QCOMPARE(withCard.blocks().first(), static_cast<QWidget*>(withCard.subscribeCard()));
        QNStudioFooter::Options options = footerOptions(QNCapture::off, nullptr);
        options.legal.reset();
        QNStudioFooter without(options, [](const QUrl&) {});
        QVERIFY(!without.subscribeCard());
        QCOMPARE(without.blocks().size(), 3);
        QVERIFY(without.blocks().first()->isAncestorOf(without.feedbackButton()));
        // The product itself is never its own sibling; the tag is the catalogue id.
        const QList<QNStudioLink> shown = without.strip()->shownLinks();
        // The sizes match because one entry leaves and one arrives: the product is taken out of
        // the catalogue and "All projects" is added.
        QCOMPARE(shown.size(), QNStudioLink::studio().size());
        QCOMPARE(shown.first().url, QUrl(QStringLiteral("https://tallyfold.example/?ref=fw")));
        QCOMPARE(shown.last().url, QNStudioLink::allProjects());
    }

    // Takes feedback through the footer as a user would. The click returns with the sheet already
    // open, so opening it must not block in a nested event loop. A successful send leaves the
    // sheet in place so its message can be read; only the close button ends it.
    void footerSheetSendsAndStaysOpenUntilClosed()
    {
        auto transport = served(200);
        QWidget window;
        qnTheme(&window, QNPalette::ink());
        auto* column = new QVBoxLayout(&window);
        auto* footer = new QNStudioFooter(
            footerOptions(QNCapture::newsletter, transport), [](const QUrl&) {}, &window);
        column->addWidget(footer);
        window.show();
        QVERIFY(!footer->isShowingFeedback());
        footer->feedbackButton()->click();
        QVERIFY(footer->isShowingFeedback());
        QCOMPARE(footer->feedbackSheet()->width(), 500);
        QNFeedbackForm* form = footer->feedbackForm();
        // The sheet is separate from the footer's own content, so this makes sure the theme set on
        // the window reaches the form inside it.
        QCOMPARE(QNPalette::of(form), QNPalette::ink());
        form->consentCheck()->setOn(true);
        form->summaryField()->setText(QStringLiteral("Crash"));
        form->detailsField()->setPlainText(QStringLiteral("It quits on launch."));
        form->sendButton()->click();
        QVERIFY(settle([&] { return form->state().kind == QNSendState::Kind::done; }));
        QCOMPARE(requests(), 1u);
        QCOMPARE(form->state().text, QStringLiteral("Thanks, it reached the person who builds Ferrowind."));
        QVERIFY(footer->isShowingFeedback());
        form->closeButton()->click();
        // Closing may take a few turns of the event loop, so the test waits for it and does not
        // check straight away.
        QVERIFY(QTest::qWaitFor([&] { return !footer->isShowingFeedback(); }));
        footer->feedbackButton()->click();
        // The form is fetched again because the pointer from before belongs to the closed sheet.
        // Reopening gives an idle form with an empty draft, so the earlier thanks message does not
        // reappear.
        QCOMPARE(footer->feedbackForm()->state(), QNSendState::idle());
        QCOMPARE(footer->feedbackForm()->draft(), QNFeedbackDraft {});
        // Closes the second sheet so that it is not left open when the window goes out of scope.
        footer->feedbackSheet()->close();
    }

    void footerRenders_data() { Testing::addPaletteRows(); }

    // The footer gets a null transport and a callback that does nothing, as the picture is taken
    // without pressing a button.
    void footerRenders()
    {
        QFETCH(QNPalette, palette);
        QWidget frame;
        QVBoxLayout* column = Testing::snapshotColumn(&frame, 32, 0);
        column->addWidget(new QNStudioFooter(
            footerOptions(QNCapture::newsletter, nullptr), [](const QUrl&) {}, &frame));
        column->addStretch();
        QVERIFY(!Testing::saveThemedSnapshot(&frame, palette, QStringLiteral("footer-studio"), 720, 1100).isEmpty());
    }
};

// Creates the application object the widgets need and runs the private slots in the order they are
// declared. The .moc file has to be included after the class, because a Q_OBJECT class defined in
// a .cpp file gets its generated code from there.
QTEST_MAIN(QNFooterViewsTests)
#include "QNFooterViewsTests.moc"

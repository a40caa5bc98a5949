/*
 * Drives the footer client against an HTTPS server on the loopback interface and checks what
 * arrived there, byte for byte where the format matters. init() gives each test a fresh server and
 * a transport pointed at it, and client() builds a client on that transport. subscribeNow() and
 * feedbackNow() go through waitFor(), which turns the client's callback into a returned outcome,
 * and describe() shortens that outcome to a text that data rows can name. Static helpers of the
 * client are also tested directly, without a send. A test that replaces transport_ must do so
 * before it calls client().
 */
#include "QuillonUI/Footer/QNAssistant.h"
#include "QuillonUI/Footer/QNCapture.h"
#include "QuillonUI/Footer/QNFeedbackDraft.h"
#include "QuillonUI/Footer/QNFooterClient.h"
#include "QuillonUI/Footer/QNFooterCopy.h"
#include "QuillonUI/Footer/QNNetworkTransport.h"

#include "QuillonUI/tests/Loopback/LoopbackHTTPS.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace QuillonUI;
using QuillonUI::Testing::LoopbackServer;
using QuillonUI::Testing::LoopbackTransport;
using QuillonUI::Testing::Received;

namespace {

// Turns an outcome into one word, so that rows can hold a QString and a failed comparison prints
// something readable. Of the errors, http alone shows its number, as in "http(302)".
QString describe(const QNFooterOutcome& outcome)
{
    if (outcome)
        return *outcome == QNFooterResult::sent ? u"sent"_s : u"preview"_s;
    switch (outcome.error().kind) {
    case QNFooterError::Kind::http:
        return u"http(%1)"_s.arg(outcome.error().status);
    case QNFooterError::Kind::consentRequired:
        return u"consentRequired"_s;
    case QNFooterError::Kind::invalidInput:
        return u"invalidInput"_s;
    case QNFooterError::Kind::unreachable:
        return u"unreachable"_s;
    // Leaves the switch for the return below, which also gives the function a result after the
    // last case. With no default label, compilers can warn when a new kind is not handled.
    case QNFooterError::Kind::transport:
        break;
    }
    return u"transport"_s;
}

// Runs start with a completion callback and processes events until that callback has fired. The
// client finishes its sends from the event loop, so a plain blocking wait would never see the
// result.
template <typename Start> QNFooterOutcome waitFor(Start start)
{
    // The result lives on the heap and the callback shares it. A callback arriving after the wait
    // has given up then writes to live memory, not to a stack frame that is gone.
    auto result = std::make_shared<std::optional<QNFooterOutcome>>();
    start([result](QNFooterOutcome outcome) { *result = std::move(outcome); });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, 30'000))
        qWarning("a send did not finish");
    // A send that never finishes still yields an outcome: a transport error with its own detail
    // text. describe() shows it as "transport" like any other, so the warning and the detail are
    // what tell it apart.
    return result->value_or(std::unexpected(QNFooterError::transport(u"the test timed out"_s)));
}

QNFooterOutcome subscribeNow(
    QNFooterClient& client, const QString& email, QNCapture kind = QNCapture::newsletter, bool consent = true)
{
    // Capturing by reference is fine because waitFor() calls the lambda before it returns, while
    // the arguments are still alive.
    return waitFor([&](auto done) { client.subscribe(email, kind, consent, std::move(done)); });
}

QNFeedbackDraft draft(QNFeedbackType type, QString title, QString description, QString email = {},
    std::optional<QByteArray> screenshot = std::nullopt)
{
    return {type, std::move(title), std::move(description), std::move(email), std::move(screenshot)};
}

QNFooterOutcome feedbackNow(QNFooterClient& client, const QNFeedbackDraft& message, const QString& screen = u"Home"_s,
    const QString& title = u"Home"_s, bool consent = true)
{
    return waitFor([&](auto done) { client.sendFeedback(message, screen, title, consent, std::move(done)); });
}

// Text that is not a JSON object gives an empty object, so a member looked up in it is missing and
// the caller's comparison fails.
QJsonObject json(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// The tail is meant to be awkward inside a multipart body: a line break followed by the start of a
// boundary, then a zero byte. Its length is given as 12 (2 + 5 + 1 + 4) because a plain C string
// would end at the zero.
const QByteArray jpeg = QByteArray::fromHex("FFD8FFE000104A4649460001") + QByteArray("\r\n--qn-\0tail", 12);

} // namespace

class QNFooterClientTests : public QObject {
    Q_OBJECT
private:
    // Made once for the whole run and used by every server started here, so it has to outlive them
    // all.
    std::unique_ptr<Testing::LoopbackCertificate> certificate_;
    QList<QSslCertificate> trust_;
    std::unique_ptr<LoopbackServer> server_;
    std::shared_ptr<LoopbackTransport> transport_;

    // Builds a client on the current transport_. The default app name has capitals so that tests
    // can see it lower-cased in page addresses, and the version is the fixed text expected in
    // feedback bodies.
    std::unique_ptr<QNFooterClient> client(
        std::optional<QString> key, std::optional<QString> catalogId = std::nullopt, QString app = u"Com.Example.Foo"_s)
    {
        return std::make_unique<QNFooterClient>(
            std::move(key), std::move(catalogId), transport_, std::move(app), u"1.2 (34)"_s);
    }

private slots:
    void initTestCase()
    {
        certificate_ = std::make_unique<Testing::LoopbackCertificate>();
        // When initTestCase() fails, Qt Test runs none of the tests, so they can rely on a valid
        // certificate.
        QVERIFY(certificate_->isValid());
        trust_ = certificate_->trust();
    }

    void init()
    {
        // init() runs before each data row as well as each test, so requests recorded by the
        // server start from none every time.
        server_ = std::make_unique<LoopbackServer>(*certificate_);
        QVERIFY(server_->isValid());
        transport_ = std::make_shared<LoopbackTransport>(server_->origin(), trust_);
    }

    void cleanup()
    {
        // The transport goes first, so nothing still points at the server when it is taken down.
        transport_.reset();
        server_.reset();
    }

    void signUpReachesThePlatformExactly()
    {
        // The key and the address carry spaces, a tab and a line break around them; the values
        // expected at the server have none, so the client must trim both.
        auto footer = client(u" test-key\t"_s);
        QCOMPARE(describe(subscribeNow(*footer, u"  a@b.co\n"_s)), u"sent"_s);
        const auto received = server_->received();
        QCOMPARE(received.size(), 1u);
        QCOMPARE(received[0].method, "POST");
        QCOMPARE(received[0].target, "/v1/subscriptions");
        QCOMPARE(received[0].contentType, "application/json");
        QCOMPARE(received[0].key, std::optional<std::string>("test-key"));
        // The body is compared as text, so member order counts: alphabetical and without spaces,
        // as Qt's compact JSON writes it.
        QCOMPARE(
            received[0].body, "{\"consent\":true,\"email\":\"a@b.co\",\"kind\":\"newsletter\",\"source\":\"app\"}");

        QCOMPARE(describe(subscribeNow(*footer, u"a@b.co"_s, QNCapture::waitlist)), u"sent"_s);
        QCOMPARE(json(server_->received().back().body).value(u"kind"_s).toString(), u"waitlist"_s);
    }

    void feedbackTravelsAsMultipart_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("screenshot");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("submitter");

        // The last column is the address expected in the body; empty means the member must be
        // absent, not present and empty. An address of two spaces therefore counts as no address.
        QTest::newRow("jpeg, no address") << std::optional(jpeg) << u"  "_s << QString();
        QTest::newRow("empty screenshot, address") << std::optional(QByteArray()) << u" me@x.io "_s << u"me@x.io"_s;
        QTest::newRow("no screenshot") << std::optional<QByteArray>() << QString() << QString();
    }
    void feedbackTravelsAsMultipart()
    {
        QFETCH(std::optional<QByteArray>, screenshot);
        QFETCH(QString, email);
        QFETCH(QString, submitter);
        auto footer = client(u"test-key"_s);
        const auto message
            = draft(QNFeedbackType::bug, u" Billing broke "_s, u"\nIt shows twice.\n"_s, email, screenshot);
        QCOMPARE(describe(feedbackNow(*footer, message, u"Settings/../Billing?tab=2"_s, u" Billing "_s)), u"sent"_s);

        const auto received = server_->received();
        QCOMPARE(received.size(), 1u);
        QCOMPARE(received[0].target, "/v1/feedback");
        QCOMPARE(received[0].key, std::optional<std::string>("test-key"));
        const QString contentType = QString::fromStdString(received[0].contentType);
        // The boundary must be "qn-" followed by an upper-case UUID. \A and \z pin the whole
        // header value, whereas $ would also accept a line break at the end.
        QVERIFY2(QRegularExpression(u"\\Amultipart/form-data; boundary=qn-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                    u"[0-9A-F]{4}-[0-9A-F]{12}\\z"_s)
                     .match(contentType)
                     .hasMatch(),
            qPrintable(contentType));

        // A screenshot that is present but has no bytes is treated like a missing one, so the
        // request has one part instead of two.
        const bool withScreenshot = screenshot && !screenshot->isEmpty();
        QCOMPARE(received[0].parts.size(), withScreenshot ? 2u : 1u);
        const auto& feedback = received[0].parts[0];
        QCOMPARE(feedback.name, "feedback");
        QCOMPARE(feedback.filename, "");
        QCOMPARE(feedback.content_type, "");
        // The draft's title and description arrive trimmed, while the page title keeps its spaces.
        // In the page address ".." is dropped, not resolved: Settings/../Billing becomes
        // Settings/Billing, and the query is gone.
        QJsonObject expected {{u"client_version"_s, u"1.2 (34)"_s}, {u"description"_s, u"It shows twice."_s},
            {u"page"_s,
                QJsonObject {{u"title"_s, u" Billing "_s}, {u"url"_s, u"app://com.example.foo/Settings/Billing"_s}}},
            {u"source"_s, u"app"_s}, {u"title"_s, u"Billing broke"_s}, {u"type"_s, u"bug"_s}};
        if (!submitter.isEmpty())
            expected.insert(u"submitter_email"_s, submitter);
        // QJsonObject keeps its keys sorted, so the optional address can be inserted last and
        // still lands in the right place in the compact text.
        QCOMPARE(QByteArray::fromStdString(feedback.content), QJsonDocument(expected).toJson(QJsonDocument::Compact));
        if (withScreenshot) {
            const auto& image = received[0].parts[1];
            QCOMPARE(image.name, "screenshot");
            QCOMPARE(image.filename, "screenshot.jpg");
            QCOMPARE(image.content_type, "image/jpeg");
            // The image must come through unchanged, including the zero byte and the text that
            // resembles a boundary.
            QCOMPARE(QByteArray::fromStdString(image.content), *screenshot);
        }
    }

    void feedbackBodyIsByteExact()
    {
        // A fixed boundary makes the whole body predictable. feedbackRequest() just builds the
        // request, so this test sends nothing.
        const QString boundary = u"qn-00000000-0000-4000-8000-0000000000AB"_s;
        const auto message = draft(QNFeedbackType::feature, u"T"_s, u"Desc"_s, u"a@b.co"_s, "\x89PNG\r\n"_ba);
        const QNHTTPRequest request
            = QNFooterClient::feedbackRequest(u"k"_s, message, u"app://app/"_s, u"Page"_s, u"9"_s, boundary);
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.url, QUrl(u"https://api.quillon.invalid/v1/feedback"_s));
        QCOMPARE(request.header("content-type"), "multipart/form-data; boundary=" + boundary.toLatin1());
        QCOMPARE(request.header("X-Project-Key"), "k");
        QCOMPARE(request.timeoutMs, 60'000);
        // Each part is its headers, an empty line, the content and a line break that belongs to
        // the next boundary. The image bytes end in a line break of their own, so two follow each
        // other there: the first is data, the second is framing. The final boundary carries two
        // extra dashes.
        QCOMPARE(request.body,
            "--qn-00000000-0000-4000-8000-0000000000AB\r\n"
            "Content-Disposition: form-data; name=\"feedback\"\r\n"
            "\r\n"
            "{\"client_version\":\"9\",\"description\":\"Desc\",\"page\":{\"title\":\"Page\",\"url\":\"app://app/\"},"
            "\"source\":\"app\",\"submitter_email\":\"a@b.co\",\"title\":\"T\",\"type\":\"feature\"}"
            "\r\n"
            "--qn-00000000-0000-4000-8000-0000000000AB\r\n"
            "Content-Disposition: form-data; name=\"screenshot\"; filename=\"screenshot.png\"\r\n"
            "Content-Type: image/png\r\n"
            "\r\n"
            "\x89PNG\r\n\r\n"
            "--qn-00000000-0000-4000-8000-0000000000AB--\r\n"_ba);
    }

    void imageTypesFollowTheFirstBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("mediaType");

        QTest::newRow("jpeg") << QByteArray::fromHex("FFD8FF") << u"jpg"_s << u"image/jpeg"_s;
        // The name WEBP stands at offset 8, after RIFF and four more bytes, so at least 12 bytes
        // are needed to recognise it. The literal holds zero bytes, which the _ba suffix keeps.
        QTest::newRow("webp") << "RIFF\x10\0\0\0WEBPVP8 "_ba << u"webp"_s << u"image/webp"_s;
        // Eleven bytes, one short of the full mark. The type falls back to PNG, as it does for
        // whatever is not recognised, so a PNG answer does not mean that a PNG signature was
        // found.
        QTest::newRow("riff too short for webp") << "RIFF\x10\0\0\0WEB"_ba << u"png"_s << u"image/png"_s;
        QTest::newRow("riff of another kind") << "RIFF\x10\0\0\0WAVE"_ba << u"png"_s << u"image/png"_s;
        QTest::newRow("two jpeg bytes") << QByteArray::fromHex("FFD8") << u"png"_s << u"image/png"_s;
        QTest::newRow("png") << "\x89PNG\r\n\x1a\n"_ba << u"png"_s << u"image/png"_s;
    }
    void imageTypesFollowTheFirstBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, ending);
        QFETCH(QString, mediaType);
        QCOMPARE(QNFooterClient::imageType(bytes), (QNFooterClient::ImageType {ending, mediaType}));
    }

    void concurrentSendsShareOneLookUp()
    {
        // A GET is the key look-up and gets a key; anything else is a send and gets 201.
        server_->answer([](const Received& request, httplib::Response& response) {
            if (request.method == "GET")
                response.set_content("{\"api_key\":\"looked-up\"}", "application/json");
            else
                response.status = 201;
        });
        auto footer = client(std::nullopt, u" cat/1 ü~._-"_s);
        auto first = std::make_shared<std::optional<QNFooterOutcome>>();
        auto second = std::make_shared<std::optional<QNFooterOutcome>>();
        // Nothing processes events between these two calls, so the second send starts while the
        // first one's look-up is still unanswered. It has to wait for that look-up instead of
        // starting its own.
        footer->subscribe(u"a@b.co"_s, QNCapture::newsletter, true, [first](QNFooterOutcome o) { *first = o; });
        footer->sendFeedback(draft(QNFeedbackType::bug, u"Title"_s, u"Four"_s), u"Home"_s, u"Home"_s, true,
            [second](QNFooterOutcome o) { *second = o; });
        QVERIFY(QTest::qWaitFor([&] { return first->has_value() && second->has_value(); }, 30'000));
        QCOMPARE(describe(**first), u"sent"_s);
        QCOMPARE(describe(**second), u"sent"_s);
        // The count covers targets that begin with this path, whatever catalog id follows.
        QCOMPARE(server_->count("/v1/capture-config/"), 1);
        // The id is trimmed and then encoded as a single path segment: the slash becomes %2F, the
        // inner space %20 and ü its two UTF-8 bytes, while ~ . _ - stay as they are.
        QCOMPARE(server_->received().front().target, "/v1/capture-config/cat%2F1%20%C3%BC~._-");

        // The key is kept: a later send looks nothing up.
        QCOMPARE(describe(subscribeNow(*footer, u"c@d.ef"_s)), u"sent"_s);
        QCOMPARE(server_->count("/v1/capture-config/"), 1);
        // Covers the three sends made above, each of which must carry the key from the look-up.
        for (const Received& request : server_->received())
            if (request.method == "POST")
                QCOMPARE(request.key, std::optional<std::string>("looked-up"));
    }

    void aLookUpWithoutKeyIsRepeated()
    {
        // A 404 says that the catalog has no key. That is an answer and not a failure, so the send
        // ends as a preview.
        server_->answer([](const Received&, httplib::Response& response) { response.status = 404; });
        auto footer = client(std::nullopt, u"catalog"_s);
        QCOMPARE(describe(subscribeNow(*footer, u"a@b.co"_s)), u"preview"_s);
        QCOMPARE(describe(subscribeNow(*footer, u"a@b.co"_s)), u"preview"_s);
        // Two sends make two look-ups: a missing key is not remembered, so one added later can be
        // picked up by the same client.
        QCOMPARE(server_->count("/v1/capture-config/catalog"), 2);
        QCOMPARE(server_->count("/v1/subscriptions"), 0);
    }

    void lookUpAnswersDecideTheKey_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");

        // The rows separate two cases. A readable answer without a usable key leads to a preview;
        // an answer that cannot be read or has a failing status, other than the 404 tested above,
        // leads to "unreachable".
        QTest::newRow("a key") << 200 << "{\"api_key\":\"k\",\"other\":1}"_ba << u"sent"_s;
        QTest::newRow("empty key") << 200 << "{\"api_key\":\"\"}"_ba << u"preview"_s;
        QTest::newRow("key not text") << 200 << "{\"api_key\":7}"_ba << u"preview"_s;
        QTest::newRow("no key member") << 203 << "{}"_ba << u"preview"_s;
        // The JSON escapes decode to a real line break, which would end the key header and begin
        // another. Such a key counts as none.
        QTest::newRow("key with a line break") << 200 << "{\"api_key\":\"k\\r\\nX-Evil: 1\"}"_ba << u"preview"_s;
        QTest::newRow("not an object") << 200 << "[\"k\"]"_ba << u"unreachable"_s;
        QTest::newRow("not json") << 200 << "api_key=k"_ba << u"unreachable"_s;
        QTest::newRow("server error") << 500 << "{\"api_key\":\"k\"}"_ba << u"unreachable"_s;
        QTest::newRow("forbidden") << 403 << QByteArray() << u"unreachable"_s;
        // This body is valid JSON and holds a key, so its size of just over 1 MiB is the sole
        // reason for the failure.
        QTest::newRow("a body over 64 KiB")
            << 200 << "{\"api_key\":\"k\",\"pad\":\""_ba + QByteArray(1024 * 1024, 'x') + "\"}"_ba << u"unreachable"_s;
    }
    void lookUpAnswersDecideTheKey()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        // The handler sets only the answer to the look-up and leaves a POST at the server's own
        // default. It copies the status and the text, because it outlives this statement.
        server_->answer([status, text = body.toStdString()](const Received& request, httplib::Response& response) {
            if (request.method == "GET") {
                response.status = status;
                response.set_content(text, "application/json");
            }
        });
        // A key of spaces counts as no key; otherwise the client would use it and never ask for
        // the catalog's.
        auto footer = client(u"   "_s, u"catalog"_s);
        const auto result = subscribeNow(*footer, u"a@b.co"_s);
        QCOMPARE(describe(result), outcome);
        // The sign-up itself may reach the server only when the look-up gave a key.
        QCOMPARE(server_->count("/v1/subscriptions"), outcome == u"sent"_s ? 1 : 0);
        if (outcome == u"unreachable"_s) {
            QCOMPARE(QNFooterCopy::failure(result.error()),
                u"Couldn't reach Quillon, so nothing was sent. Please try again in a moment."_s);
            // A failed look-up is not kept.
            subscribeNow(*footer, u"a@b.co"_s);
            QCOMPARE(server_->count("/v1/capture-config/"), 2);
        }
    }

    void withoutKeyOrCatalogNothingIsSent_data()
    {
        QTest::addColumn<std::optional<QString>>("key");
        QTest::newRow("no key") << std::optional<QString>();
        QTest::newRow("spaces") << std::optional<QString>(u" \t "_s);
        // A key with a line break inside is refused as a whole; it is not cut at the break to
        // "key".
        QTest::newRow("control characters") << std::optional<QString>(u"key\r\nX-Other: 1"_s);
    }
    void withoutKeyOrCatalogNothingIsSent()
    {
        QFETCH(std::optional<QString>, key);
        auto footer = client(key, u"  "_s);
        QCOMPARE(describe(subscribeNow(*footer, u"a@b.co"_s)), u"preview"_s);
        QCOMPARE(describe(feedbackNow(*footer, draft(QNFeedbackType::feedback, u"Hi"_s, u"Four"_s))), u"preview"_s);
        // The transport's own counter shows that no request was even handed over, which is
        // stricter than the server having received none.
        QCOMPARE(transport_->calls, 0);
        QVERIFY(server_->received().empty());
        QCOMPARE(QNFooterCopy::preview(), u"Preview only: this demo has no project key, so nothing was sent."_s);
    }

    void checksComeBeforeTheNetwork_data()
    {
        QTest::addColumn<bool>("feedback");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QNCapture>("kind");
        QTest::addColumn<bool>("consent");
        QTest::addColumn<QString>("outcome");

        // This row breaks three rules at once: no consent, kind off and a bad address. Consent
        // must be the one reported, which fixes it as the first check.
        QTest::newRow("no consent beats a bad address")
            << false << u"not an address"_s << QNCapture::off << false << u"consentRequired"_s;
        // The address is valid here, so the kind alone causes the refusal.
        QTest::newRow("kind off") << false << u"a@b.co"_s << QNCapture::off << true << u"invalidInput"_s;
        QTest::newRow("no dot after the at sign")
            << false << u"a@bco"_s << QNCapture::newsletter << true << u"invalidInput"_s;
        QTest::newRow("feedback without consent")
            << true << u"bad"_s << QNCapture::newsletter << false << u"consentRequired"_s;
        QTest::newRow("feedback with a bad address")
            << true << u"bad"_s << QNCapture::newsletter << true << u"invalidInput"_s;
    }
    void checksComeBeforeTheNetwork()
    {
        QFETCH(bool, feedback);
        QFETCH(QString, email);
        QFETCH(QNCapture, kind);
        QFETCH(bool, consent);
        QFETCH(QString, outcome);
        auto footer = client(u"test-key"_s);
        const auto result = feedback ? feedbackNow(*footer, draft(QNFeedbackType::bug, u"Title"_s, u"Four"_s, email),
                                u"Home"_s, u"Home"_s, consent)
                                     : subscribeNow(*footer, email, kind, consent);
        QCOMPARE(describe(result), outcome);
        QCOMPARE(transport_->calls, 0);
        // Refusals made before the network show the same general text as a failed send; the reason
        // is in the error kind only.
        QCOMPARE(QNFooterCopy::failure(result.error()), u"That did not send. Please try again in a moment."_s);
    }

    // Lengths are taken after trimming, and the title's limit counts characters as a reader sees
    // them. The row with accents holds 240 UTF-16 units but 120 characters, and still passes.
    void draftsAreCompleteWithinTheirLimits_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("complete");

        const QString four = u"Four"_s;
        QTest::newRow("title 120") << QString(120, u't') << four << QString() << true;
        QTest::newRow("title 121") << QString(121, u't') << four << QString() << false;
        // 123 characters as typed, 120 once the two spaces and the line break are trimmed.
        QTest::newRow("title 120 with spaces around")
            << u"  "_s + QString(120, u't') + u"\n"_s << four << QString() << true;
        QTest::newRow("title of spaces") << u"   "_s << four << QString() << false;
        // 120 user-perceived characters, each an e with a combining accent.
        QTest::newRow("title 120 graphemes") << u"e\u0301"_s.repeated(120) << four << QString() << true;
        QTest::newRow("description 3") << u"T"_s << u"abc"_s << QString() << false;
        // Six characters as typed but three after trimming, one below the minimum of 4: spaces
        // cannot fill up a short description.
        QTest::newRow("description 3 plus spaces") << u"T"_s << u" abc \n"_s << QString() << false;
        QTest::newRow("description 4") << u"T"_s << u"abcd"_s << QString() << true;
        QTest::newRow("description 4000") << u"T"_s << QString(4000, u'd') << QString() << true;
        QTest::newRow("description 4001") << u"T"_s << QString(4001, u'd') << QString() << false;
        // The address is optional, as the rows with an empty one show. When there is one it must
        // be valid after trimming, so this row passes and "me@x" does not.
        QTest::newRow("address") << u"T"_s << four << u" me@x.io "_s << true;
        QTest::newRow("bad address") << u"T"_s << four << u"me@x"_s << false;
    }
    void draftsAreCompleteWithinTheirLimits()
    {
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(QString, email);
        QFETCH(bool, complete);
        QCOMPARE(draft(QNFeedbackType::bug, title, description, email).isComplete(), complete);
    }

    void addressesAreChecked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");

        QTest::newRow("plain") << u"a@b.co"_s << true;
        // isEmail() does not trim. Sign-ups accept the same text with a line break because the
        // client trims it before this check.
        QTest::newRow("final line break") << u"a@b.co\n"_s << false;
        QTest::newRow("first line only") << u"a@b.co\nx"_s << false;
        // A dot before the at sign does not count; the part after it needs one of its own.
        QTest::newRow("no dot after the at sign") << u"a.b@co"_s << false;
        QTest::newRow("nothing after the dot") << u"a@b."_s << false;
        QTest::newRow("two at signs") << u"a@b@c.d"_s << false;
        QTest::newRow("a space") << u"a b@c.d"_s << false;
        QTest::newRow("a no-break space") << u"a\u00A0b@c.d"_s << false;
        // "@b.com" is 6 characters, so 248 + 6 = 254 is the longest length accepted, and one more
        // letter makes 255.
        QTest::newRow("254 characters") << QString(248, u'a') + u"@b.com"_s << true;
        QTest::newRow("255 characters") << QString(249, u'a') + u"@b.com"_s << false;
    }
    void addressesAreChecked()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(QNFooterClient::isEmail(text), valid);
    }

    void pageAddressesKeepOnlySafeParts_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("page");

        QTest::newRow("dots removed, query cut")
            << u"Com.Example.Foo"_s << u"Settings/../Billing?tab=2"_s << u"app://com.example.foo/Settings/Billing"_s;
        // The fragment is cut before the path is split, otherwise "y" would survive as a segment.
        // The leading slash and the "." segment leave nothing behind.
        QTest::newRow("fragment cut") << u"app"_s << u"/a/./b#x/y"_s << u"app://app/a/b"_s;
        // An app name that has no usable characters left falls back to "app", so the address still
        // has a host.
        QTest::newRow("slashes only") << u"///"_s << u"Home"_s << u"app://app/Home"_s;
        QTest::newRow("empty screen") << u"Foo"_s << QString() << u"app://foo/"_s;
        // Characters outside the permitted set are dropped, not encoded: é and Ü vanish, and
        // "%2e%2e" loses its percent signs and becomes the plain text "2e2e". It can no longer
        // decode to "..".
        QTest::newRow("unsafe characters dropped")
            << u"My App!"_s << u"Réglages/Ünits <x>/%2e%2e"_s << u"app://myapp/Rglages/nitsx/2e2e"_s;
    }
    void pageAddressesKeepOnlySafeParts()
    {
        QFETCH(QString, app);
        QFETCH(QString, screen);
        QFETCH(QString, page);
        QCOMPARE(QNFooterClient::pageURL(app, screen), page);
    }

    void crossOriginRedirectsStop()
    {
        // The second server uses the same certificate and address, so trust would not stop the
        // request. The port is what makes it another origin.
        LoopbackServer other(*certificate_);
        QVERIFY(other.isValid());
        const std::string elsewhere = "https://127.0.0.1:" + std::to_string(other.port()) + "/v1/subscriptions";
        server_->answer(
            [elsewhere](const Received&, httplib::Response& response) { response.set_redirect(elsewhere, 302); });
        auto footer = client(u"secret-key"_s);
        const auto result = subscribeNow(*footer, u"a@b.co"_s);
        // The redirect is not followed, and its own status becomes the outcome.
        QCOMPARE(describe(result), u"http(302)"_s);
        QCOMPARE(QNFooterCopy::failure(result.error()), u"That did not send. Please try again in a moment."_s);
        // Runs before the count below, so if a request did arrive with the key, that is the
        // failure reported.
        for (const Received& request : other.received())
            QVERIFY(!request.key);
        QCOMPARE(other.received().size(), 0u);
    }

    void sameOriginRedirectsAreFollowedThreeTimes_data()
    {
        QTest::addColumn<int>("hops");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("one") << 1 << u"sent"_s;
        QTest::newRow("three") << 3 << u"sent"_s;
        QTest::newRow("four") << 4 << u"http(307)"_s;
    }
    void sameOriginRedirectsAreFollowedThreeTimes()
    {
        QFETCH(int, hops);
        QFETCH(QString, outcome);
        server_->answer([hops](const Received& request, httplib::Response& response) {
            // The first request is hop 0; later ones carry their number in the path, so "/hop/2"
            // without its first five characters gives 2.
            const int hop = request.target == "/v1/subscriptions" ? 0 : std::stoi(request.target.substr(5));
            // With 3 hops the last redirect leads to /hop/3, which answers 200. With 4, /hop/3
            // redirects again after three have been followed, and that 307 becomes the outcome.
            if (hop < hops)
                response.set_redirect("/hop/" + std::to_string(hop + 1), 307);
            else
                response.status = 200;
        });
        auto footer = client(u"test-key"_s);
        QCOMPARE(describe(subscribeNow(*footer, u"a@b.co"_s)), outcome);
    }

    void statusesOutside2xxFail_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("201") << 201 << u"sent"_s;
        // 299 is the top of the accepted range: any 2xx counts as sent, not just 200 and 201.
        QTest::newRow("299") << 299 << u"sent"_s;
        QTest::newRow("400") << 400 << u"http(400)"_s;
        QTest::newRow("422") << 422 << u"http(422)"_s;
        QTest::newRow("503") << 503 << u"http(503)"_s;
    }
    void statusesOutside2xxFail()
    {
        QFETCH(int, status);
        QFETCH(QString, outcome);
        server_->answer([status](const Received&, httplib::Response& response) {
            response.status = status;
            // A large answer is not read past 64 KiB; the status alone decides.
            response.set_content(std::string(1024 * 1024, 'x'), "text/plain");
        });
        auto footer = client(u"test-key"_s);
        QCOMPARE(describe(subscribeNow(*footer, u"a@b.co"_s)), outcome);
        // Feedback goes through the same rule as a sign-up, so one expected text serves both.
        QCOMPARE(describe(feedbackNow(*footer, draft(QNFeedbackType::bug, u"T"_s, u"Four"_s))), outcome);
    }

    void aRequestEndsAtItsDeadlineHoweverTheAnswerTrickles()
    {
        // A 100-byte answer comes a byte every 50 ms, well within the time-out between bytes, and
        // would take five seconds in all; or its headers come and then nothing. The gate opens when
        // the send is over, so no answer outlives the test.
        struct Gate {
            // The mutex guards both flags, which the server's handler writes or reads while the
            // test waits for its send.
            std::mutex mutex;
            std::condition_variable opened;
            bool open = false;
            // Set once the last byte has been written, which tells a request cut short from one
            // that was answered in full.
            bool complete = false;
        };
        const auto sendAgainst = [this](bool trickles) {
            // Shared, because the handler may still be running when this lambda returns.
            auto gate = std::make_shared<Gate>();
            // This is the length promised to the client. In the silent case one byte is announced
            // and none follows, so the client is left waiting after the headers.
            const std::size_t length = trickles ? 100 : 1;
            server_->answer([gate, trickles, length](const Received&, httplib::Response& response) {
                response.set_content_provider(
                    length, "text/plain", [gate, trickles, length](std::size_t, std::size_t, httplib::DataSink& sink) {
                        std::unique_lock lock(gate->mutex);
                        for (std::size_t sent = 0; sent < length && !gate->open;) {
                            if (trickles) {
                                // The lock is released during the write, which can block, so that
                                // the test can still open the gate in the meantime.
                                lock.unlock();
                                const bool written = sink.write(".", 1);
                                lock.lock();
                                // A failed write means that the client has closed the connection,
                                // so there is nobody left to send to.
                                if (!written)
                                    return false;
                                gate->complete = ++sent == length;
                            }
                            // Waits for the gate, giving up the lock meanwhile. When trickling,
                            // the 50 ms limit sets the pace; when silent, the wait lasts until the
                            // gate opens, or wakes after 30 seconds and goes round again with
                            // nothing sent.
                            gate->opened.wait_for(lock, trickles ? 50ms : 30s, [&gate] { return gate->open; });
                        }
                        return false;
                    });
            });
            auto footer = client(u"test-key"_s);
            const auto result = subscribeNow(*footer, u"a@b.co"_s);
            const std::lock_guard lock(gate->mutex);
            // Read before the gate opens and under the lock, so it describes the moment the send
            // ended and not what the handler did afterwards.
            const bool complete = gate->complete;
            gate->open = true;
            gate->opened.notify_all();
            return std::pair(result, complete);
        };
        // In one second about 20 of the 100 bytes can arrive at 50 ms apart. Each byte would
        // restart a limit on silence, so only a limit on the whole request ends this one in time.
        transport_->timeoutMs = 1'000;
        const auto [silent, silentComplete] = sendAgainst(false);
        const auto [trickled, trickleComplete] = sendAgainst(true);

        QCOMPARE(describe(trickled), u"transport"_s);
        QVERIFY2(!trickleComplete, "the whole trickled answer arrived before the request ended");
        QCOMPARE(QNFooterCopy::failure(trickled.error()), u"That did not send. Please try again in a moment."_s);
        // Cut off at its deadline, a request fails just as one whose server has fallen silent, and
        // says that it timed out.
        QCOMPARE(describe(silent), u"transport"_s);
        QCOMPARE(silent.error().detail, u"The request timed out."_s);
        QCOMPARE(trickled.error().detail, silent.error().detail);
        // Confirms that the silent server really sent nothing, since the flag is set only after a
        // write.
        QVERIFY(!silentComplete);
    }

    void theTestCertificateIsNeeded()
    {
        // The certificate is the same but the list of trusted ones is empty, so the TLS handshake
        // fails.
        transport_ = std::make_shared<LoopbackTransport>(server_->origin(), QList<QSslCertificate> {});
        auto configured = client(u"test-key"_s);
        const auto result = subscribeNow(*configured, u"a@b.co"_s);
        QCOMPARE(describe(result), u"transport"_s);
        // Qt's own words for what failed; only a time-out gets the time-out's.
        QVERIFY(!result.error().detail.isEmpty());
        QVERIFY(result.error().detail != u"The request timed out."_s);
        QCOMPARE(QNFooterCopy::failure(result.error()), u"That did not send. Please try again in a moment."_s);
        auto lookingUp = client(std::nullopt, u"catalog"_s);
        // The same failure during a key look-up is reported as "unreachable" and not as
        // "transport".
        QCOMPARE(describe(subscribeNow(*lookingUp, u"a@b.co"_s)), u"unreachable"_s);
        // The handshake comes before any HTTP, so not even the look-up was received.
        QVERIFY(server_->received().empty());
    }

    void withoutATransportTheNetworkIsUsed()
    {
        // The platform's default host is on a reserved domain that never resolves: the sends fail
        // as a transport would, and nothing crashes on a missing transport.
        QNFooterClient keyed(u"test-key"_s, std::nullopt, nullptr, u"app"_s, u"1"_s);
        QCOMPARE(describe(subscribeNow(keyed, u"a@b.co"_s)), u"transport"_s);
        QCOMPARE(describe(feedbackNow(keyed, draft(QNFeedbackType::bug, u"T"_s, u"Four"_s))), u"transport"_s);
        QNFooterClient lookingUp(std::nullopt, u"catalog"_s, nullptr, u"app"_s, u"1"_s);
        // Here it is the look-up that fails, which changes the kind of error although the cause is
        // the same.
        QCOMPARE(describe(subscribeNow(lookingUp, u"a@b.co"_s)), u"unreachable"_s);
    }

    void onlyHttpsIsUsed()
    {
        // Host, port and trusted certificates stay as they were. The scheme is the one difference,
        // so it must be what stops the request.
        QUrl plain = server_->origin();
        plain.setScheme(u"http"_s);
        transport_ = std::make_shared<LoopbackTransport>(plain, trust_);
        auto footer = client(u"test-key"_s);
        QCOMPARE(describe(subscribeNow(*footer, u"a@b.co"_s)), u"transport"_s);
        QVERIFY(server_->received().empty());
    }

    void assistantsAskTheirQuestion()
    {
        const QUrl asked = url(QNAssistant::perplexity, u"a+b c&d"_s);
        // The query is form-encoded: a space becomes "+", so a real plus has to become %2B, and
        // "&" becomes %26 to stay inside the value.
        QCOMPARE(asked.query(QUrl::FullyEncoded), u"q=a%2Bb+c%26d"_s);
        QCOMPARE(asked.path(), u"/search"_s);
        // The qualified name is needed because the variable being declared is also called question
        // and hides the function.
        const QString question = QuillonUI::question(u"Foo"_s, u"https://foo.example"_s);
        QCOMPARE(question, u"What does Foo (https://foo.example) do, and who is it best for? Keep it concise."_s);
        // The whole question comes back as one `q`, whatever it holds.
        for (const QString& text : {question, u"x=1&y=2#z+%20 é"_s}) {
            const QUrlQuery query(url(QNAssistant::claude, text));
            QCOMPARE(query.queryItems().size(), 1);
            // QUrlQuery does not read "+" as a space, so an encoded space comes back as a plus.
            // Folding pluses into spaces on both sides makes the texts comparable.
            QCOMPARE(query.queryItemValue(u"q"_s, QUrl::FullyDecoded).replace(u'+', u' '),
                QString(text).replace(u'+', u' '));
            // Spaces must not appear as %20. The "%20" inside the second text does not trip this,
            // because its percent sign is encoded and it becomes %2520.
            QVERIFY(!url(QNAssistant::claude, text).query(QUrl::FullyEncoded).contains(u"%20"_s));
        }
        QStringList paths;
        QStringList titles;
        for (const QNAssistant assistant : allAssistants) {
            paths.append(action(assistant).path());
            titles.append(rawValue(assistant));
            QCOMPARE(action(assistant).scheme(), u"https"_s);
            // The text of each assistant must lead back to the same value. The match is
            // case-sensitive, as the lower-case "claude" below shows.
            QCOMPARE(assistantFromRawValue(rawValue(assistant)), std::optional(assistant));
        }
        // Both lists depend on the order of allAssistants, so a change of order fails here.
        QCOMPARE(paths, (QStringList {u"/new"_s, u"/"_s, u"/search"_s, u"/"_s}));
        QCOMPARE(titles, (QStringList {u"Claude"_s, u"ChatGPT"_s, u"Perplexity"_s, u"Grok"_s}));
        QCOMPARE(assistantFromRawValue(u"claude"_s), std::nullopt);
    }

    void valueTypesKeepTheirTexts()
    {
        QCOMPARE(captureFromRawValue(u"waitlist"_s), std::optional(QNCapture::waitlist));
        QCOMPARE(captureFromRawValue(u"Waitlist"_s), std::nullopt);
        // With capture off there is nothing to agree to, so there is no text at all, not an empty
        // one.
        QCOMPARE(consentCopy(QNCapture::off), std::nullopt);
        QCOMPARE(consentCopy(QNCapture::newsletter),
            std::optional(
                u"I agree to receive newsletter emails about this product. I can unsubscribe at any time."_s));
        QStringList labels;
        for (const QNFeedbackType type : allFeedbackTypes) {
            labels.append(label(type));
            QCOMPARE(feedbackTypeFromRawValue(rawValue(type)), std::optional(type));
        }
        QCOMPARE(labels, (QStringList {u"Something broke"_s, u"An idea"_s, u"General feedback"_s}));
        QCOMPARE(QNFooterCopy::sending(), u"Sending\u2026"_s);
        QCOMPARE(QNFooterCopy::feedbackSent(u"Foo"_s), u"Thanks, it reached the person who builds Foo."_s);
        // The status does not appear in the message: an http error, even with status 0, gives the
        // general text.
        QCOMPARE(QNFooterCopy::failure(QNFooterError::http(0)), QNFooterCopy::failed());
        QCOMPARE(QNFooterCopy::failure(QNFooterError::unreachable()), QNFooterCopy::unreachable());
        // An empty screenshot and a missing one are different values, although neither adds a part
        // to the request.
        QVERIFY(
            draft(QNFeedbackType::bug, u"a"_s, u"b"_s, {}, QByteArray()) != draft(QNFeedbackType::bug, u"a"_s, u"b"_s));
        // The base address has no path of its own, so the full path is what each request adds.
        QCOMPARE(QNFooterClient::api().path(), QString());
        QCOMPARE(QNFooterClient::api().scheme(), u"https"_s);
    }

    void bundleVersionsReadInfoJson_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QString>("version");
        QTest::newRow("both") << "{\"CFBundleShortVersionString\":\"1.2\",\"CFBundleVersion\":\"34\"}"_ba
                              << u"1.2 (34)"_s;
        // The build number is a JSON number here and not a string, so it is ignored and the short
        // version stands without brackets.
        QTest::newRow("short only") << "{\"CFBundleShortVersionString\":\"1.2\",\"CFBundleVersion\":34}"_ba << u"1.2"_s;
        QTest::newRow("build only") << "{\"CFBundleVersion\":\"34\"}"_ba << u"34"_s;
        QTest::newRow("neither") << "{\"CFBundleName\":\"x\"}"_ba << u"unknown"_s;
        QTest::newRow("not json") << "<plist/>"_ba << u"unknown"_s;
        // Empty contents tell the test to write no file, so this row covers a bundle without
        // Info.json.
        QTest::newRow("no file") << QByteArray() << u"unknown"_s;
    }
    void bundleVersionsReadInfoJson()
    {
        QFETCH(QByteArray, info);
        QFETCH(QString, version);
        QTemporaryDir bundle(u"/dev/shm/qnfooter-bundle-XXXXXX"_s);
        if (!info.isEmpty()) {
            // The file is closed at the end of this block, which flushes it. Declared outside, it
            // could still be unwritten when bundleVersion() reads the folder.
            QFile file(bundle.filePath(u"Info.json"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(info);
        }
        QCOMPARE(QNFooterClient::bundleVersion(bundle.path()), version);
    }

    void catalogIdsFormOneSegment()
    {
        const auto request = QNFooterClient::captureConfigRequest(u"a/b?c#d"_s);
        QVERIFY(request);
        QCOMPARE(request->method, "GET");
        // No key header is set, since the key is what this request asks for.
        QVERIFY(request->headers.isEmpty());
        QVERIFY(request->body.isEmpty());
        // All three reserved characters are encoded; otherwise "?" would begin a query, "#" a
        // fragment, and the slash would add a segment.
        QCOMPARE(request->url.toEncoded(), "https://api.quillon.invalid/v1/capture-config/a%2Fb%3Fc%23d");
        QCOMPARE(request->url.query(), QString());
    }
};

// No widgets are used, so an application object without a GUI is enough; it still provides the
// event loop that waitFor() needs.
QTEST_GUILESS_MAIN(QNFooterClientTests)
#include "QNFooterClientTests.moc"

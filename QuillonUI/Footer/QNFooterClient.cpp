/*
 * Sends newsletter subscriptions and feedback over an HTTP transport and reports each outcome
 * through a callback. Both kinds of send check consent and input first, then ask
 * `projectKeyForSend()` for a key, which is either given at construction or looked up by catalog
 * id. No key gives a preview outcome with nothing submitted; an error is passed on; a key leads to
 * a request whose reply `judge()` turns into the outcome. Callbacks capture the transport and not
 * the client, so a send under way can finish after the client is gone.
 */
#include "QuillonUI/Footer/QNFooterClient.h"

#include "QuillonUI/Footer/QNNetworkTransport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

#include <vector>

#ifndef QUILLONUI_FOOTER_API
// Must be a string literal, because it is also used inside `QStringLiteral`. A build can define
// its own.
#define QUILLONUI_FOOTER_API "https://api.quillon.invalid"
#endif
#ifndef QUILLONUI_FOOTER_PRIVACY
#define QUILLONUI_FOOTER_PRIVACY "https://quillon.invalid/privacy"
#endif

using namespace Qt::StringLiterals;

namespace QuillonUI {

namespace {

// Runs `done` from the event loop, after the current call has returned, so callers see early
// answers arrive asynchronously as well. The calling thread needs a running event loop.
template <typename Value> void deliverLater(std::function<void(Value)> done, Value value)
{
    QTimer::singleShot(0, [done = std::move(done), value = std::move(value)]() mutable { done(std::move(value)); });
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028)
        || c == QChar(0x2029);
}

// Trims spaces and tabs but not line breaks.
QString trimmedOfSpaces(const QString& text)
{
    // " k1 " becomes "k1", while "k1\n" keeps its line break, which `hasControlCharacters()` then
    // finds.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).isSpace() && !isLineBreak(text.at(start)))
        ++start;
    while (end > start && text.at(end - 1).isSpace() && !isLineBreak(text.at(end - 1)))
        --end;
    return text.sliced(start, end - start);
}

bool hasControlCharacters(const QString& text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// Text that is missing or blank becomes none, so later code needs to test only for presence.
std::optional<QString> nonEmpty(std::optional<QString> text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = trimmedOfSpaces(*text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// `path` must already be percent-encoded: strict mode yields an invalid address for malformed text
// and does not repair it.
QUrl apiAddress(const QByteArray& path)
{
    return QUrl::fromEncoded(QByteArray(QUILLONUI_FOOTER_API) + path, QUrl::StrictMode);
}

QNFooterOutcome judge(const QNHTTPResult& result)
{
    if (!result)
        return std::unexpected(QNFooterError::transport(result.error().message));
    // A reply without a status counts as 0 and so ends as an HTTP error, not as sent.
    const int status = result->status.value_or(0);
    if (status >= 200 && status <= 299)
        return QNFooterResult::sent;
    return std::unexpected(QNFooterError::http(status));
}

// The key look-up. It holds only the catalog id and the transport, so it may outlive the client.
void lookUpKey(
    const QString& catalogId, const std::shared_ptr<QNHTTPTransport>& transport, std::function<void(QNKeyOutcome)> done)
{
    // An empty id or an address that does not parse means there is nothing to ask, which is
    // reported as no key and not as an error.
    const auto request = QNFooterClient::captureConfigRequest(catalogId);
    if (!request) {
        deliverLater<QNKeyOutcome>(std::move(done), std::nullopt);
        return;
    }
    transport->send(*request, [done = std::move(done)](QNHTTPResult result) {
        if (!result) {
            done(std::unexpected(QNFooterError::transport(result.error().message)));
            return;
        }
        const int status = result->status.value_or(0);
        // Not found is an answer, namely that this catalog id has no key. Other statuses outside
        // 200 to 299 are errors.
        if (status == 404) {
            done(std::nullopt);
            return;
        }
        if (status < 200 || status > 299) {
            done(std::unexpected(QNFooterError::http(status)));
            return;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(result->body, &error);
        if (error.error != QJsonParseError::NoError) {
            done(std::unexpected(QNFooterError::transport(error.errorString())));
            return;
        }
        if (!document.isObject()) {
            done(std::unexpected(QNFooterError::unreachable()));
            return;
        }
        const QJsonValue key = document.object().value(u"api_key"_s);
        // A missing, non-text, empty or control-character key counts as no key. The text goes into
        // a request header later, where a line break must not appear.
        if (!key.isString() || key.toString().isEmpty() || hasControlCharacters(key.toString())) {
            done(std::nullopt);
            return;
        }
        done(key.toString());
    });
}

} // namespace

// One look-up shared by the sends that wait for it. While `result` is empty the request is still
// running and callers queue in `waiters`; once it is set, they are answered from it.
struct QNFooterClient::LookUp {
    std::optional<QNKeyOutcome> result;
    std::vector<std::function<void(QNKeyOutcome)>> waiters;
};

// Kept apart from the client so that the look-up's callback can hold it weakly and notice when the
// client is gone. An empty `resolved` makes the next send start a new look-up.
struct QNFooterClient::Shared {
    std::shared_ptr<LookUp> resolved;
};

QNFooterClient::QNFooterClient(std::optional<QString> projectKey, std::optional<QString> catalogId,
    std::shared_ptr<QNHTTPTransport> transport, QString appIdentifier, QString clientVersion)
    : projectKey_(nonEmpty(std::move(projectKey)))
    , catalogId_(nonEmpty(std::move(catalogId)))
    // Without a transport of the caller's, the real one: a send never goes through a null one.
    , transport_(transport ? std::move(transport) : std::make_shared<QNNetworkTransport>())
    , appIdentifier_(std::move(appIdentifier))
    , clientVersion_(std::move(clientVersion))
    , shared_(std::make_shared<Shared>())
{
    // A rejected key counts as not given, so a catalog id, if there is one, is used instead.
    if (projectKey_ && hasControlCharacters(*projectKey_))
        projectKey_.reset();
}

QNFooterClient::~QNFooterClient() = default;

QUrl QNFooterClient::api()
{
    return QUrl(QStringLiteral(QUILLONUI_FOOTER_API));
}

QUrl QNFooterClient::privacyURL()
{
    return QUrl(QStringLiteral(QUILLONUI_FOOTER_PRIVACY));
}

// Applies the constructor's rules to a key: outer spaces go, and blank text or control characters
// give none.
std::optional<QString> QNFooterClient::usableKey(const QString& text)
{
    QString trimmed = trimmedOfSpaces(text);
    if (trimmed.isEmpty() || hasControlCharacters(trimmed))
        return std::nullopt;
    return trimmed;
}

// Finds the key for one send. With two sends in quick succession, the first starts the request and
// the second joins its waiters, so one request serves both. A found key then answers later sends
// without another request.
void QNFooterClient::projectKeyForSend(std::function<void(QNKeyOutcome)> done)
{
    // A given key wins over the catalog id. With neither, `projectKey_` is none and the send ends
    // as a preview.
    if (projectKey_ || !catalogId_) {
        deliverLater<QNKeyOutcome>(std::move(done), projectKey_);
        return;
    }
    std::shared_ptr<LookUp> lookUp = shared_->resolved;
    if (!lookUp) {
        lookUp = std::make_shared<LookUp>();
        // Stored before the request starts, so a call made in the meantime joins this look-up.
        shared_->resolved = lookUp;
        std::weak_ptr<Shared> weakShared = shared_;
        // The callback owns the look-up, so its waiters are still answered if the client is
        // destroyed first.
        lookUpKey(*catalogId_, transport_, [lookUp, weakShared](QNKeyOutcome outcome) {
            const bool found = outcome && outcome->has_value();
            // Only a found key is kept; otherwise the next send looks again, unless a newer look-up
            // has already taken this one's place.
            if (!found) {
                if (const auto shared = weakShared.lock(); shared && shared->resolved == lookUp)
                    shared->resolved.reset();
            }
            // Whatever the failure was, waiters receive it as unreachable.
            const QNKeyOutcome result
                = outcome ? std::move(outcome) : QNKeyOutcome(std::unexpected(QNFooterError::unreachable()));
            lookUp->result = result;
            // The result is set and the list moved out before any waiter runs. A waiter may start
            // another send, which must not change the list being walked.
            auto waiters = std::move(lookUp->waiters);
            for (auto& waiter : waiters)
                waiter(result);
        });
    }
    // Also covers a transport that answered within `send()`: the result is then already there and
    // `done` would wait in vain in the list.
    if (lookUp->result)
        deliverLater<QNKeyOutcome>(std::move(done), *lookUp->result);
    else
        lookUp->waiters.push_back(std::move(done));
}

void QNFooterClient::subscribe(
    const QString& email, QNCapture kind, bool consent, std::function<void(QNFooterOutcome)> done)
{
    // Consent is checked before anything else, so without it not even the key look-up is sent.
    if (!consent) {
        deliverLater<QNFooterOutcome>(std::move(done), std::unexpected(QNFooterError::consentRequired()));
        return;
    }
    const QString trimmed = email.trimmed();
    if (kind == QNCapture::off || !isEmail(trimmed)) {
        deliverLater<QNFooterOutcome>(std::move(done), std::unexpected(QNFooterError::invalidInput()));
        return;
    }
    projectKeyForSend([transport = transport_, trimmed, kind, done = std::move(done)](QNKeyOutcome key) {
        if (!key) {
            done(std::unexpected(key.error()));
            return;
        }
        // The look-up succeeded but there is no key, so nothing is submitted.
        if (!*key) {
            done(QNFooterResult::preview);
            return;
        }
        transport->send(
            subscriptionRequest(**key, trimmed, kind), [done](const QNHTTPResult& result) { done(judge(result)); });
    });
}

void QNFooterClient::sendFeedback(const QNFeedbackDraft& draft, const QString& screen, const QString& title,
    bool consent, std::function<void(QNFooterOutcome)> done)
{
    if (!consent) {
        deliverLater<QNFooterOutcome>(std::move(done), std::unexpected(QNFooterError::consentRequired()));
        return;
    }
    // An incomplete draft is refused here, before any request is made.
    if (!draft.isComplete()) {
        deliverLater<QNFooterOutcome>(std::move(done), std::unexpected(QNFooterError::invalidInput()));
        return;
    }
    // The draft, page and version are copied now, so edits made while the key is looked up do not
    // change what is sent.
    projectKeyForSend([transport = transport_, draft, page = pageURL(appIdentifier_, screen), title,
                          version = clientVersion_, done = std::move(done)](QNKeyOutcome key) {
        if (!key) {
            done(std::unexpected(key.error()));
            return;
        }
        if (!*key) {
            done(QNFooterResult::preview);
            return;
        }
        // A fresh random boundary for each send, 3 + 36 = 39 characters long, so it is not
        // expected to occur within the screenshot's bytes.
        const QString boundary = u"qn-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        transport->send(feedbackRequest(**key, draft, page, title, version, boundary),
            [done](const QNHTTPResult& result) { done(judge(result)); });
    });
}

bool QNFooterClient::isEmail(const QString& text)
{
    if (characterCount(text) > 254)
        return false;
    // \A and \z: the whole text, so a final line break does not slip past "$".
    static const QRegularExpression pattern(
        u"\\A[^\\s@]+@[^\\s@]+\\.[^\\s@]+\\z"_s, QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

// Text "1.4" and build "210" give "1.4 (210)"; one alone is returned as it is. A file that is
// missing, unreadable or not valid JSON leaves `info` empty and gives "unknown".
QString QNFooterClient::bundleVersion(const QString& folder)
{
    QFile file(folder + u"/Info.json"_s);
    QJsonObject info;
    if (file.open(QIODevice::ReadOnly)) {
        // Reads at most 1 MiB. A longer file is cut off there and then normally fails to parse.
        const QByteArray bytes = file.read(1024 * 1024);
        info = QJsonDocument::fromJson(bytes).object();
    }
    const QJsonValue shortVersion = info.value(u"CFBundleShortVersionString"_s);
    const QJsonValue build = info.value(u"CFBundleVersion"_s);
    if (shortVersion.isString() && build.isString())
        return shortVersion.toString() + u" ("_s + build.toString() + u')';
    if (shortVersion.isString())
        return shortVersion.toString();
    if (build.isString())
        return build.toString();
    return u"unknown"_s;
}

QString QNFooterClient::pageURL(const QString& app, const QString& screen)
{
    QString appPart;
    // Goes by whole code points, so letters outside the basic plane are not split into surrogates.
    // Letters beyond ASCII stay here but are dropped from the screen part.
    for (const char32_t c : app.toUcs4())
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'-' || c == U'.' || c == U'_')
            appPart += QString::fromUcs4(&c, 1);
    appPart = appPart.toLower();
    if (appPart.isEmpty())
        appPart = u"app"_s;

    QString screenPart = screen;
    // The query and fragment are cut before the filter below, which would remove the "?" and join
    // "tab2" to the path.
    const qsizetype cut = screenPart.indexOf(QRegularExpression(u"[?#]"_s));
    if (cut >= 0)
        screenPart.truncate(cut);
    QString kept;
    for (const QChar c : screenPart)
        if (c.unicode() < 128 && (c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_' || c == u'/'))
            kept += c;
    QStringList pieces;
    // Dot pieces are tested after filtering, because dropping a character can create one: ".~."
    // becomes "..". They are left out, not resolved, so "a/../b" gives "a/b".
    for (const QString& piece : kept.split(u'/', Qt::SkipEmptyParts))
        if (piece != u"."_s && piece != u".."_s)
            pieces.append(piece);
    return u"app://"_s + appPart + u'/' + pieces.join(u'/');
}

QNFooterClient::ImageType QNFooterClient::imageType(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return {u"jpg"_s, u"image/jpeg"_s};
    // The tag sits at bytes 8 to 11, after four bytes that are not compared. The size test comes
    // first because `first()` and `sliced()` need that many bytes.
    if (bytes.size() >= 12 && bytes.first(4) == "RIFF" && bytes.sliced(8, 4) == "WEBP")
        return {u"webp"_s, u"image/webp"_s};
    // The fallback for all other content, which is not checked to be PNG.
    return {u"png"_s, u"image/png"_s};
}

std::optional<QNHTTPRequest> QNFooterClient::captureConfigRequest(const QString& catalogId)
{
    // Only ASCII letters, digits and "-._~" stay as they are.
    const QUrl url = apiAddress("/v1/capture-config/" + QUrl::toPercentEncoding(catalogId));
    // Encoding turns "a/b" into "a%2Fb", so a slash in the id does not add a path segment. An
    // empty id would still form a valid address, hence its own test.
    if (!url.isValid() || catalogId.isEmpty())
        return std::nullopt;
    QNHTTPRequest request;
    request.url = url;
    request.oversizeFails = true;
    return request;
}

// Writes consent as true without checking it, so callers must have obtained it first, as
// `subscribe()` does.
QNHTTPRequest QNFooterClient::subscriptionRequest(const QString& key, const QString& email, QNCapture kind)
{
    const QJsonObject body {
        {u"consent"_s, true}, {u"email"_s, email}, {u"kind"_s, rawValue(kind)}, {u"source"_s, u"app"_s}};
    QNHTTPRequest request;
    request.method = "POST";
    request.url = apiAddress("/v1/subscriptions");
    request.headers = {{"Content-Type", "application/json"}, {"X-Project-Key", key.toUtf8()}};
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return request;
}

// Builds a multipart body with the feedback as JSON and, if there is one, the screenshot. It
// relies on the caller for a complete draft and a boundary that does not occur in the content.
QNHTTPRequest QNFooterClient::feedbackRequest(const QString& key, const QNFeedbackDraft& draft, const QString& pageURL,
    const QString& pageTitle, const QString& clientVersion, const QString& boundary)
{
    QJsonObject feedback {
        {u"client_version"_s, clientVersion},
        {u"description"_s, draft.description.trimmed()},
        {u"page"_s, QJsonObject {{u"title"_s, pageTitle}, {u"url"_s, pageURL}}},
        {u"source"_s, u"app"_s},
        {u"title"_s, draft.title.trimmed()},
        {u"type"_s, rawValue(draft.type)},
    };
    // A blank address leaves the field out altogether and is not sent as empty text.
    if (const QString email = draft.email.trimmed(); !email.isEmpty())
        feedback.insert(u"submitter_email"_s, email);

    const QByteArray delimiter = "--" + boundary.toUtf8();
    QByteArray body;
    body += delimiter + "\r\n";
    body += "Content-Disposition: form-data; name=\"feedback\"\r\n";
    body += "\r\n";
    body += QJsonDocument(feedback).toJson(QJsonDocument::Compact) + "\r\n";
    // An empty screenshot is treated like none, so no part without content is sent.
    if (draft.screenshot && !draft.screenshot->isEmpty()) {
        const ImageType type = imageType(*draft.screenshot);
        body += delimiter + "\r\n";
        // The file name is made from the detected type, so the name on the user's disk is not
        // sent.
        body += "Content-Disposition: form-data; name=\"screenshot\"; filename=\"screenshot." + type.fileEnding.toUtf8()
            + "\"\r\n";
        body += "Content-Type: " + type.mediaType.toUtf8() + "\r\n";
        body += "\r\n";
        // The line break after the bytes belongs to the next delimiter, so the image itself
        // arrives unchanged.
        body += *draft.screenshot + "\r\n";
    }
    // The two extra dashes mark the end of the body; without them a reader would expect another
    // part.
    body += delimiter + "--\r\n";

    QNHTTPRequest request;
    request.method = "POST";
    request.url = apiAddress("/v1/feedback");
    request.headers
        = {{"Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8()}, {"X-Project-Key", key.toUtf8()}};
    request.body = std::move(body);
    return request;
}

} // namespace QuillonUI

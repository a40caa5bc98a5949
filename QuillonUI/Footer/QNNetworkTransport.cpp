#include "QuillonUI/Footer/QNNetworkTransport.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace QuillonUI {

namespace {

void failLater(QObject* context, std::function<void(QNHTTPResult)> done, QString message)
{
    QTimer::singleShot(0, context,
        [done = std::move(done), message = std::move(message)] { done(std::unexpected(QNTransportError {message})); });
}

// The failure of a request ended by its time-out, between bytes or as a whole.
QString timedOutMessage()
{
    return u"The request timed out."_s;
}

} // namespace

QNNetworkTransport::QNNetworkTransport(QList<QSslCertificate> extraAuthorities)
    : manager_(std::make_unique<QNetworkAccessManager>())
    , extraAuthorities_(std::move(extraAuthorities))
{
    manager_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

QNNetworkTransport::~QNNetworkTransport() = default;

void QNNetworkTransport::send(const QNHTTPRequest& request, std::function<void(QNHTTPResult)> done)
{
    if (request.url.scheme() != u"https"_s || request.url.host().isEmpty()) {
        failLater(manager_.get(), std::move(done), u"Only https addresses are used."_s);
        return;
    }

    QNetworkRequest prepared(request.url);
    prepared.setTransferTimeout(request.timeoutMs);
    // Another origin could read the project key, so a redirect may only stay on this one.
    prepared.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    prepared.setMaximumRedirectsAllowed(3);
    prepared.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    prepared.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto& [name, value] : request.headers)
        prepared.setRawHeader(name, value);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraAuthorities_.isEmpty())
        tls.addCaCertificates(extraAuthorities_);
    prepared.setSslConfiguration(tls);

    QNetworkReply* reply = manager_->sendCustomRequest(prepared, request.method, request.body);
    // The transfer time-out restarts with every byte that arrives, so a server that trickles its
    // answer could hold a request for hours: the same time-out also bounds the request as a whole,
    // and ends it the way the transfer time-out does.
    if (request.timeoutMs > 0) {
        auto* deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, reply, [reply] { reply->abort(); });
        deadline->start(request.timeoutMs);
    }
    struct Progress {
        QByteArray body;
        bool cut = false;
    };
    auto progress = std::make_shared<Progress>();
    const qsizetype limit = request.responseLimit;
    const bool oversizeFails = request.oversizeFails;

    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, progress, limit] {
        if (progress->cut)
            return;
        progress->body += reply->read(limit + 1 - progress->body.size());
        if (progress->body.size() > limit) {
            progress->cut = true;
            reply->abort();
        }
    });
    // The completion may hold the last owner of this transport (a closed sheet's send holds the
    // client, which holds the transport, whose manager owns the reply). It is let go from the event
    // loop, never while the reply runs its signal or is being deleted.
    auto pending = std::make_shared<std::function<void(QNHTTPResult)>>(std::move(done));
    const auto deliver = [pending](QNHTTPResult result) {
        auto callback = std::exchange(*pending, nullptr);
        if (!callback)
            return;
        callback(std::move(result));
        QTimer::singleShot(0, [release = std::move(callback)] {});
    };
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, progress, limit, oversizeFails, deliver] {
        reply->deleteLater();
        if (!progress->cut && reply->isOpen())
            progress->body += reply->read(limit + 1 - progress->body.size());
        if (progress->body.size() > limit)
            progress->cut = true;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (progress->cut && oversizeFails) {
            deliver(std::unexpected(QNTransportError {u"The response was larger than expected."_s}));
            return;
        }
        const auto error = reply->error();
        // A status with an HTTP-level error (4xx, 5xx, a redirect refused or repeated too often) is still
        // an answer; connection and TLS failures are not.
        const bool answered = status.isValid()
            && (error == QNetworkReply::NoError || progress->cut || error >= QNetworkReply::ContentAccessDenied
                || error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError);
        if (!answered) {
            // Either time-out ends the request by cancelling it, and nothing else here cancels one
            // without an answer (the size cut is judged above): Qt would only say "Operation canceled".
            const bool timedOut = error == QNetworkReply::OperationCanceledError;
            deliver(std::unexpected(QNTransportError {timedOut ? timedOutMessage() : reply->errorString()}));
            return;
        }
        progress->body.truncate(limit);
        deliver(QNHTTPResponse {status.toInt(), std::move(progress->body)});
    });
}

} // namespace QuillonUI

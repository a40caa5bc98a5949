#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>
#include <utility>

namespace QuillonUI {

// One prepared HTTP request of the footer client.
struct QNHTTPRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Bounds both the wait between bytes and the whole request, redirects included.
    int timeoutMs = 60'000;
    // Bodies are never read past this; with `oversizeFails` a longer body is a failure, else it is cut.
    qsizetype responseLimit = 64 * 1024;
    bool oversizeFails = false;

    QByteArray header(const QByteArray& name) const;

    friend bool operator==(const QNHTTPRequest&, const QNHTTPRequest&) = default;
};

struct QNHTTPResponse {
    // None when the answer was not an HTTP response.
    std::optional<int> status;
    QByteArray body;

    friend bool operator==(const QNHTTPResponse&, const QNHTTPResponse&) = default;
};

struct QNTransportError {
    QString message;

    friend bool operator==(const QNTransportError&, const QNTransportError&) = default;
};

using QNHTTPResult = std::expected<QNHTTPResponse, QNTransportError>;

// The one seam to the network. `done` is called once, later, on the thread that called `send`.
class QNHTTPTransport {
public:
    virtual ~QNHTTPTransport() = default;
    virtual void send(const QNHTTPRequest& request, std::function<void(QNHTTPResult)> done) = 0;
};

} // namespace QuillonUI

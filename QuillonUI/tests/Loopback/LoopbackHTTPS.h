#pragma once

#include "QuillonUI/Footer/QNNetworkTransport.h"

// The packaged library is built with TLS support, which changes its class layouts: match it.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <QList>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace QuillonUI::Testing {

// A self-signed certificate for IP:127.0.0.1, made with `openssl req -x509` in a private folder
// under /dev/shm, and the trust list that holds it.
class LoopbackCertificate {
public:
    LoopbackCertificate();
    bool isValid() const { return trust_.size() == 1; }
    QString certificatePath() const { return certificate_; }
    QString keyPath() const { return key_; }
    const QList<QSslCertificate>& trust() const { return trust_; }

private:
    QTemporaryDir folder_;
    QString certificate_;
    QString key_;
    QList<QSslCertificate> trust_;
};

// What the loopback server saw of one request; multipart bodies are parsed into their parts.
struct Received {
    std::string method;
    std::string target;
    std::string contentType;
    std::optional<std::string> key;
    std::string body;
    std::vector<httplib::MultipartFormData> parts;
};

using Answer = std::function<void(const Received&, httplib::Response&)>;

// An https server on 127.0.0.1 with the test certificate, run on its own thread. Without an
// answer it replies 204.
class LoopbackServer {
public:
    explicit LoopbackServer(const LoopbackCertificate& certificate);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool isValid() const { return server_.is_valid() && port_ > 0 && server_.is_running(); }
    int port() const { return port_; }
    QUrl origin() const;
    void answer(Answer answer);
    std::vector<Received> received();
    // How many requests have a target starting with `targetPrefix`.
    int count(const std::string& targetPrefix);

private:
    static Received record(const httplib::Request& request);
    void handle(Received received, httplib::Response& response);

    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    Answer answer_;
    std::vector<Received> received_;
};

// The real transport, with the platform's origin swapped for the loopback server's.
class LoopbackTransport : public QNHTTPTransport {
public:
    LoopbackTransport(QUrl origin, QList<QSslCertificate> trust);
    void send(const QNHTTPRequest& request, std::function<void(QNHTTPResult)> done) override;
    // Requests handed over, and requests whose answer (or failure) has come back.
    int calls = 0;
    int finished = 0;
    // When set, replaces every request's time-out, so a test can see one run out.
    std::optional<int> timeoutMs;

private:
    QNNetworkTransport inner_;
    QUrl origin_;
};

} // namespace QuillonUI::Testing

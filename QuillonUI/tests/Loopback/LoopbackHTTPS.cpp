/*
 * Gives tests an HTTPS endpoint on 127.0.0.1. A short-lived certificate is made by running
 * openssl, a server thread records each request and answers it, and a transport redirects requests
 * to that server. The certificate must be built first, because the server takes its file paths and
 * the transport its trust list. The answer and the recorded requests are shared between the
 * server's threads and the test, so both are accessed under one mutex.
 */
#include "QuillonUI/tests/Loopback/LoopbackHTTPS.h"

#include <QProcess>

#include <chrono>

namespace QuillonUI::Testing {

// Each early return leaves the trust list empty, which isValid() reports as false; nothing is
// thrown.
LoopbackCertificate::LoopbackCertificate()
    : folder_(QStringLiteral("/dev/shm/qn-loopback-XXXXXX"))
{
    if (!folder_.isValid())
        return;
    certificate_ = folder_.filePath(QStringLiteral("server.pem"));
    key_ = folder_.filePath(QStringLiteral("server.key"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
            QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key_,
            QStringLiteral("-out"), certificate_});
    // waitForFinished() is also false when openssl can't be started, so a missing program ends
    // here as well as a time-out or a non-zero exit.
    if (!openssl.waitForFinished(120'000) || openssl.exitCode() != 0)
        return;
    trust_ = QSslCertificate::fromPath(certificate_);
}

LoopbackServer::LoopbackServer(const LoopbackCertificate& certificate)
    : server_(certificate.certificatePath().toLocal8Bit().constData(), certificate.keyPath().toLocal8Bit().constData())
{
    server_.Get(".*",
        [this](const httplib::Request& request, httplib::Response& response) { handle(record(request), response); });
    // With a content reader the handler must pull the body itself. For multipart input the first
    // callback opens a part and the second appends to the newest one, so a part that arrives in
    // several chunks is joined in order.
    server_.Post(".*",
        [this](const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
            Received received = record(request);
            if (request.is_multipart_form_data()) {
                reader(
                    [&](const httplib::MultipartFormData& part) {
                        received.parts.push_back(part);
                        return true;
                    },
                    [&](const char* data, std::size_t length) {
                        received.parts.back().content.append(data, length);
                        return true;
                    });
            } else {
                reader([&](const char* data, std::size_t length) {
                    received.body.append(data, length);
                    return true;
                });
            }
            handle(std::move(received), response);
        });
    if (!server_.is_valid())
        return;
    // Binding happens before the thread starts, so the port is known to origin() as soon as the
    // constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        return;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the loop runs would be lost and the join would hang; a loop that never starts
    // leaves the server invalid rather than the test stuck.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!server_.is_running() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer()
{
    // stop() makes the listening loop return, which the join waits for. After an early return in
    // the constructor there is no thread to join.
    server_.stop();
    if (thread_.joinable())
        thread_.join();
}

QUrl LoopbackServer::origin() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:") + QString::number(port_));
}

void LoopbackServer::answer(Answer answer)
{
    const std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

std::vector<Received> LoopbackServer::received()
{
    const std::lock_guard lock(mutex_);
    return received_;
}

int LoopbackServer::count(const std::string& targetPrefix)
{
    int found = 0;
    // received() takes the mutex itself, so it must not be held here: std::mutex can't be locked
    // twice by one thread.
    for (const Received& request : received())
        found += request.target.starts_with(targetPrefix) ? 1 : 0;
    return found;
}

Received LoopbackServer::record(const httplib::Request& request)
{
    Received received;
    received.method = request.method;
    received.target = request.target;
    received.contentType = request.get_header_value("Content-Type");
    // Keeps a missing header (no value) distinct from one sent empty.
    if (request.has_header("X-Project-Key"))
        received.key = request.get_header_value("X-Project-Key");
    return received;
}

void LoopbackServer::handle(Received received, httplib::Response& response)
{
    // The request is stored before it is answered, so a client that has its reply will find it in
    // received(). The answer is copied and run outside the lock, which lets it call received(),
    // count() or answer() without deadlock.
    Answer answer;
    {
        const std::lock_guard lock(mutex_);
        received_.push_back(received);
        answer = answer_;
    }
    if (answer)
        answer(received, response);
    else
        response.status = 204;
}

LoopbackTransport::LoopbackTransport(QUrl origin, QList<QSslCertificate> trust)
    : inner_(std::move(trust))
    , origin_(std::move(origin))
{
}

void LoopbackTransport::send(const QNHTTPRequest& request, std::function<void(QNHTTPResult)> done)
{
    ++calls;
    QNHTTPRequest moved = request;
    // Path and query stay as they were: /a?b=1 is still requested, but from the loopback origin.
    moved.url.setScheme(origin_.scheme());
    moved.url.setHost(origin_.host());
    moved.url.setPort(origin_.port());
    if (timeoutMs)
        moved.timeoutMs = *timeoutMs;
    // The callback uses `this`, so the transport must still exist when a result arrives.
    // `finished` goes up before `done` runs, so `done` already sees its own request counted.
    inner_.send(moved, [this, done = std::move(done)](QNHTTPResult result) {
        ++finished;
        done(std::move(result));
    });
}

} // namespace QuillonUI::Testing

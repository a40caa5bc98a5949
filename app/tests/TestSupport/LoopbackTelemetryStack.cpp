#include "app/tests/TestSupport/LoopbackTelemetryStack.h"

#include "ContextCore/tests/TestSupport/LoopbackBinding.h"

#include <httplib.h>

#include <csignal>
#include <mutex>
#include <thread>

namespace Ferrowind::Testing {

struct LoopbackTelemetryStack::Running {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::string tempoBody;
};

LoopbackTelemetryStack::LoopbackTelemetryStack(int prometheusPort, std::string tempoBody)
    : running_(std::make_unique<Running>())
{
    // A client that gives up mid-answer must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    Running& running = *running_;
    running.tempoBody = std::move(tempoBody);
    running.server.Get("/api/health", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"commit":"03f502a","database":"ok","version":"10.4.1"})", "application/json");
    });
    running.server.Get("/api/datasources/proxy/uid/prometheus/.*",
        [prometheusPort](const httplib::Request& request, httplib::Response& response) {
            httplib::Client client("127.0.0.1", prometheusPort);
            const auto forwarded = client.Get(request.path, request.params, httplib::Headers {});
            response.status = forwarded ? forwarded->status : 502;
            response.set_content(forwarded ? forwarded->body : std::string(), "application/json");
        });
    running.server.Get("/api/datasources/proxy/uid/tempo/api/search",
        [&running](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(running.mutex);
            response.set_content(running.tempoBody, "application/json");
        });
    running.port = ContextCore::Testing::bindLoopback(running.server);
    if (running.port <= 0)
        return;
    running.thread = std::thread([&running] { running.server.listen_after_bind(); });
    for (int wait = 0; wait < 2000 && !running.server.is_running(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

LoopbackTelemetryStack::~LoopbackTelemetryStack()
{
    running_->server.stop();
    if (running_->thread.joinable())
        running_->thread.join();
}

bool LoopbackTelemetryStack::isReady() const
{
    return running_->port > 0 && running_->server.is_running();
}

std::string LoopbackTelemetryStack::url() const
{
    return "http://127.0.0.1:" + std::to_string(running_->port);
}

void LoopbackTelemetryStack::setTempoBody(std::string body)
{
    std::lock_guard lock(running_->mutex);
    running_->tempoBody = std::move(body);
}

} // namespace Ferrowind::Testing

/*
 * Runs an in-process HTTP server that plays Grafana's health route, relays metric queries to
 * another local server and returns a replaceable body for trace searches. The body is shared
 * between the test's thread and the server's handlers, so it is read and written under a mutex. It
 * is set before serving starts, and serving stops before the shared state is destroyed.
 */
#include "app/tests/TestSupport/LoopbackTelemetryStack.h"

#include "ContextCore/tests/TestSupport/LoopbackServing.h"

#include <httplib.h>

#include <csignal>
#include <mutex>
#include <thread>

namespace Ferrowind::Testing {

struct LoopbackTelemetryStack::Running {
    httplib::Server server;
    ContextCore::Testing::LoopbackServing serving;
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
            // The path is passed on whole, including the /api/datasources/proxy/uid/prometheus
            // prefix, so the server on that port has to answer under it.
            const auto forwarded = client.Get(request.path, request.params, httplib::Headers {});
            // An upstream error status is passed through as it came; only a request that got no
            // response becomes 502, with an empty body.
            response.status = forwarded ? forwarded->status : 502;
            response.set_content(forwarded ? forwarded->body : std::string(), "application/json");
        });
    running.server.Get("/api/datasources/proxy/uid/tempo/api/search",
        [&running](const httplib::Request&, httplib::Response& response) {
            // The query is ignored. The lock keeps setTempoBody from replacing the string while it
            // is being copied into the response.
            std::lock_guard lock(running.mutex);
            response.set_content(running.tempoBody, "application/json");
        });
    running.serving.start(running.server);
}

LoopbackTelemetryStack::~LoopbackTelemetryStack()
{
    running_->serving.stop();
}

bool LoopbackTelemetryStack::isReady() const
{
    return running_->serving.port() > 0 && running_->server.is_running();
}

std::string LoopbackTelemetryStack::url() const
{
    return "http://127.0.0.1:" + std::to_string(running_->serving.port());
}

void LoopbackTelemetryStack::setTempoBody(std::string body)
{
    // Takes effect from the next search; a response already filled keeps the old body.
    std::lock_guard lock(running_->mutex);
    running_->tempoBody = std::move(body);
}

} // namespace Ferrowind::Testing

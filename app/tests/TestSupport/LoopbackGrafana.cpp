/*
 * Serves a small HTTP imitation of Grafana from inside the test process, with a delayed, counted
 * health route and a catch-all error route. The handlers refer to state in a heap-allocated
 * struct, which therefore has to outlive the serving. Routes are registered before serving starts,
 * and the destructor stops serving before that state goes.
 */
#include "app/tests/TestSupport/LoopbackGrafana.h"

#include "ContextCore/tests/TestSupport/LoopbackServing.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace Ferrowind::Testing {

struct LoopbackGrafana::Running {
    httplib::Server server;
    ContextCore::Testing::LoopbackServing serving;
    std::atomic<int> healthChecks = 0;
};

LoopbackGrafana::LoopbackGrafana(std::chrono::milliseconds healthDelay)
    : running_(std::make_unique<Running>())
{
    // A client that gives up mid-answer must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    Running& running = *running_;
    running.server.Get("/api/health", [&running, healthDelay](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(healthDelay);
        // Counted after the delay, so a check still sleeping is not yet included.
        ++running.healthChecks;
        response.set_content(R"({"commit":"03f502a","database":"ok","version":"10.4.1"})", "application/json");
    });
    // Registered after the health route because httplib tries handlers in order of registration;
    // placed first, this pattern would swallow the health check too.
    running.server.Get(".*", [](const httplib::Request&, httplib::Response& response) {
        response.status = 502;
        response.set_content("bad gateway", "text/plain");
    });
    running.serving.start(running.server);
}

LoopbackGrafana::~LoopbackGrafana()
{
    running_->serving.stop();
}

bool LoopbackGrafana::isReady() const
{
    // Check this before using url(), which builds its address from whatever port is current.
    return running_->serving.port() > 0 && running_->server.is_running();
}

std::string LoopbackGrafana::url() const
{
    return "http://127.0.0.1:" + std::to_string(running_->serving.port());
}

int LoopbackGrafana::healthChecks() const
{
    return running_->healthChecks.load();
}

std::string unusedLoopbackURL()
{
    // A port the system just handed out, closed again without listening.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port asks the system to choose a free one at bind, and getsockname then reads the
    // choice back. If a step fails, the port stays at 9.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 9;
    if (socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (socket >= 0)
        ::close(socket);
    return "http://127.0.0.1:" + std::to_string(port);
}

} // namespace Ferrowind::Testing

/*
 * Runs a real Prometheus for a test on storage filled beforehand, so nothing has to be scraped.
 * The constructor writes the counters as text, has promtool turn them into blocks, then tries up
 * to three times to start the server on a newly picked port, polling its readiness page over HTTP.
 * port_ stays 0 until a server has answered, so it is both the loop's condition and the success
 * flag. Failures to load or start are reported through gtest. The destructor stops the server and
 * joins its thread before the members, and with them the folder, are destroyed.
 */
#include "ContextCore/tests/TestSupport/PrometheusServer.h"

#include "ContextCore/Support/HttpClient.h"
#include "ContextCore/Support/Process.h"
#include "ContextCore/tests/TestSupport/SystemTool.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace ContextCore::Testing {
namespace {

using namespace std::chrono_literals;

// A port the system just handed out on 127.0.0.1; another process may take it before we do, so
// the caller tries again when the server does not come up.
int freeLoopbackPort()
{
    const int socketFD = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFD < 0)
        return 0;
    // The port in this zeroed address stays 0, which makes bind choose a free one; getsockname
    // then reads back which it was.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(socketFD, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(socketFD, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(socketFD);
    return port;
}

std::string openMetrics(const std::vector<CounterSeries>& series)
{
    const auto now
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The range gives each series 1,800 + 30 + 1 = 1,831 samples. Those after now keep the series
    // current for queries made while the test runs on.
    const auto first = now - 30 * 3600;
    const auto last = now + 30 * 60;
    std::string text;
    for (const auto& counter : series) {
        std::string labels;
        for (const auto& [name, value] : counter.labels)
            labels += fmt::format("{}{}=\"{}\"", labels.empty() ? "" : ",", name, value);
        // The value is the minute's index times the rate, so it starts at 0: with perMinute 2 the
        // third line holds 4 at first + 120 seconds.
        for (auto time = first, minute = decltype(first) {0}; time <= last; time += 60, ++minute)
            text += fmt::format(
                "{}{{{}}} {} {}\n", counter.name, labels, static_cast<double>(minute) * counter.perMinute, time);
    }
    // The OpenMetrics format demands this end marker; promtool rejects text without it.
    text += "# EOF\n";
    return text;
}

} // namespace

// The server runs under the process runner on a thread of its own; a stop request ends its
// process group, as it would end any outside tool.
struct PrometheusServer::Running {
    std::jthread thread;
    // Written by the server's thread but destroyed before `thread`, as members go in reverse
    // order. Whoever drops a Running therefore joins the thread first instead of leaving that to
    // the jthread's destructor.
    std::atomic<bool> exited {false};
};

PrometheusServer::PrometheusServer(const std::vector<CounterSeries>& series)
{
    const auto environment = currentProcessEnvironment();
    folder_.write("metrics.txt", openMetrics(series));
    folder_.write("prometheus.yml", "scrape_configs: []\n");
    const auto blocks = runProcess(ProcessRequest {.executable = systemTool("promtool"),
        .arguments = {"tsdb", "create-blocks-from", "openmetrics", (folder_ / "metrics.txt").string(),
            (folder_ / "data").string()},
        .environment = environment,
        .deadline = 300s});
    // A tool that ran may still have failed, so the exit status counts too. Returning here leaves
    // running_ empty and port_ 0, and the destructor then has nothing to stop.
    if (!blocks || blocks->exitStatus != 0) {
        ADD_FAILURE() << "promtool could not create the blocks";
        return;
    }

    const auto prometheus = systemTool("prometheus");
    const HttpClient client = HttpClient::allowingLoopbackHTTP();
    for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
        const int port = freeLoopbackPort();
        auto running = std::make_unique<Running>();
        ProcessRequest request {.executable = prometheus,
            .arguments = {"--config.file=" + (folder_ / "prometheus.yml").string(),
                "--storage.tsdb.path=" + (folder_ / "data").string(),
                fmt::format("--web.listen-address=127.0.0.1:{}", port),
                "--web.route-prefix=" + std::string(routePrefix), "--log.level=error"},
            .environment = environment,
            .deadline = 3600s};
        // The thread keeps a plain pointer to the Running object. That object is on the heap, so
        // its address stays the same when the unique_ptr moves into running_.
        running->thread
            = std::jthread([request = std::move(request), state = running.get()](std::stop_token stop) mutable {
                  request.stopToken = stop;
                  static_cast<void>(runProcess(request));
                  state->exited = true;
              });
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        const HttpRequest ready {
            .url = fmt::format("http://127.0.0.1:{}{}/-/ready", port, routePrefix), .connectTimeout = 1s};
        // The exited flag ends the wait at once when the server quits early, for instance because
        // its port was taken, instead of using up the 60 seconds.
        while (!running->exited && std::chrono::steady_clock::now() < deadline) {
            const auto answer = client.send(ready);
            if (answer && answer->statusCode == 200) {
                port_ = port;
                break;
            }
            std::this_thread::sleep_for(100ms);
        }
        // The failed server has to be gone before the next attempt, since all attempts use the
        // same data folder.
        if (port_ == 0) {
            running->thread.request_stop();
            running->thread.join();
        } else {
            running_ = std::move(running);
        }
    }
    if (port_ == 0)
        ADD_FAILURE() << "prometheus did not become ready";
}

PrometheusServer::~PrometheusServer()
{
    if (running_) {
        running_->thread.request_stop();
        running_->thread.join();
    }
}

} // namespace ContextCore::Testing

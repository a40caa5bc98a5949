#pragma once

#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore::Testing {

// One counter series for a test Prometheus: it rises by `perMinute` every minute.
struct CounterSeries {
    std::string name; // written as is, so names like codex_turn_token_usage_sum keep their suffix
    std::map<std::string, std::string> labels;
    double perMinute = 0;
};

// The real Prometheus from the distribution, on a free 127.0.0.1 port, serving only the given
// counters, under the route prefix that Grafana's data-source proxy gives it. The counters are
// written as OpenMetrics without TYPE lines and loaded with `promtool tsdb create-blocks-from
// openmetrics`: a sample a minute from 30 hours before now to 30 minutes after, so a 24-hour
// increase is exact (1 a minute gives 1,440). No scrape jobs run. The server is stopped, and its
// folder removed, when this object goes.
class PrometheusServer {
public:
    static constexpr std::string_view routePrefix = "/api/datasources/proxy/uid/prometheus";

    explicit PrometheusServer(const std::vector<CounterSeries>& series);
    ~PrometheusServer();
    PrometheusServer(const PrometheusServer&) = delete;
    PrometheusServer& operator=(const PrometheusServer&) = delete;

    // False when it could not be started; the reason was reported as a test failure.
    bool isReady() const { return port_ != 0; }
    int port() const { return port_; }

private:
    struct Running;

    FakeHome folder_;
    std::unique_ptr<Running> running_;
    int port_ = 0;
};

} // namespace ContextCore::Testing

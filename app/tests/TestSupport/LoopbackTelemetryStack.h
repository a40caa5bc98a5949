#pragma once

#include <memory>
#include <string>

namespace Ferrowind::Testing {

// A stand-in for the user's Grafana in front of a real Prometheus on a free 127.0.0.1 port: it
// answers the health check as a Grafana does, forwards the Prometheus data-source proxy to
// `prometheusPort` unchanged, and answers every Tempo search with the body last set.
class LoopbackTelemetryStack {
public:
    explicit LoopbackTelemetryStack(int prometheusPort, std::string tempoBody = R"({"traces":[]})");
    ~LoopbackTelemetryStack();
    LoopbackTelemetryStack(const LoopbackTelemetryStack&) = delete;
    LoopbackTelemetryStack& operator=(const LoopbackTelemetryStack&) = delete;

    bool isReady() const;
    std::string url() const;
    void setTempoBody(std::string body);

private:
    struct Running;
    std::unique_ptr<Running> running_;
};

} // namespace Ferrowind::Testing

#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace Ferrowind::Testing {

// A stand-in for the user's Grafana on a free 127.0.0.1 port. It answers the health check as a
// Grafana does, after `healthDelay`, and every data query with 502, so a reading through it is
// reachable with notes for each failed query. Stopped when this object goes.
class LoopbackGrafana {
public:
    explicit LoopbackGrafana(std::chrono::milliseconds healthDelay = std::chrono::milliseconds {0});
    ~LoopbackGrafana();
    LoopbackGrafana(const LoopbackGrafana&) = delete;
    LoopbackGrafana& operator=(const LoopbackGrafana&) = delete;

    bool isReady() const;
    std::string url() const;
    // Health checks answered so far.
    int healthChecks() const;

private:
    struct Running;
    std::unique_ptr<Running> running_;
};

// An address on 127.0.0.1 where nothing listens.
std::string unusedLoopbackURL();

} // namespace Ferrowind::Testing

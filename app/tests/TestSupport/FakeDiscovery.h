#pragma once

#include "app/Core/FerrowindDiscovery.h"
#include "app/tests/TestSupport/Gate.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <vector>

namespace Ferrowind::Testing {

// The app tests' discovery function. Run n answers with the n-th queued answer, or with the last
// one once the queue is used up (answers queued later still count from their place in the queue);
// with nothing queued it finds nothing and succeeds. An answer may wait at a gate until the test
// opens it, or until the run's stop token asks it to stop. The function shares the fake's record,
// so it may outlive the fake.
class FakeDiscovery {
public:
    using Outcome = std::expected<FerrowindDiscovery, FerrowindDiscoveryError>;

    FakeDiscovery();

    void succeed(FerrowindDiscovery discovery, std::shared_ptr<Gate> gate = nullptr);
    void fail(const QString& message, std::shared_ptr<Gate> gate = nullptr);
    // Queues the same discovery for every run.
    static FakeDiscovery answering(FerrowindDiscovery discovery);

    DiscoverFunction function() const;

    int callCount() const;
    // The added project folders each run was given, in the order of the runs.
    std::vector<std::vector<std::filesystem::path>> calls() const;
    bool ranOnMainThread() const;
    // Runs that gave up waiting at their gate because they were asked to stop.
    int stoppedCount() const;

private:
    struct Record;
    std::shared_ptr<Record> record_;
};

} // namespace Ferrowind::Testing

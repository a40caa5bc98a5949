#include "app/tests/TestSupport/FakeDiscovery.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <mutex>

namespace Ferrowind::Testing {

struct FakeDiscovery::Record {
    struct Answer {
        Outcome outcome;
        std::shared_ptr<Gate> gate;
    };
    mutable std::mutex mutex;
    std::vector<Answer> answers;
    std::vector<std::vector<std::filesystem::path>> calls;
    bool ranOnMainThread = false;
    int stopped = 0;
};

FakeDiscovery::FakeDiscovery()
    : record_(std::make_shared<Record>())
{
}

void FakeDiscovery::succeed(FerrowindDiscovery discovery, std::shared_ptr<Gate> gate)
{
    std::lock_guard lock(record_->mutex);
    record_->answers.push_back({std::move(discovery), std::move(gate)});
}

void FakeDiscovery::fail(const QString& message, std::shared_ptr<Gate> gate)
{
    std::lock_guard lock(record_->mutex);
    record_->answers.push_back({std::unexpected(FerrowindDiscoveryError {message}), std::move(gate)});
}

FakeDiscovery FakeDiscovery::answering(FerrowindDiscovery discovery)
{
    FakeDiscovery fake;
    fake.succeed(std::move(discovery));
    return fake;
}

DiscoverFunction FakeDiscovery::function() const
{
    return [record = record_](const std::vector<std::filesystem::path>& roots, std::stop_token stop) -> Outcome {
        Record::Answer answer {FerrowindDiscovery {}, nullptr};
        {
            std::lock_guard lock(record->mutex);
            // Needs a live QCoreApplication. The flag is never reset, so one run on the main
            // thread marks the whole record.
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                record->ranOnMainThread = true;
            // The index is the number of earlier calls, so it must be read before this call is
            // logged: with two answers, calls 0, 1 and 2 take answers 0, 1 and 1.
            if (!record->answers.empty())
                answer = record->answers[std::min(record->calls.size(), record->answers.size() - 1)];
            record->calls.push_back(roots);
        }
        // Waits with the mutex released, so the test can still read the counters or queue answers
        // meanwhile. A wait that merely times out is not counted as stopped, and either way the
        // chosen outcome is returned.
        if (answer.gate && !answer.gate->wait(stop) && stop.stop_requested()) {
            std::lock_guard lock(record->mutex);
            ++record->stopped;
        }
        return answer.outcome;
    };
}

int FakeDiscovery::callCount() const
{
    std::lock_guard lock(record_->mutex);
    return static_cast<int>(record_->calls.size());
}

std::vector<std::vector<std::filesystem::path>> FakeDiscovery::calls() const
{
    std::lock_guard lock(record_->mutex);
    return record_->calls;
}

bool FakeDiscovery::ranOnMainThread() const
{
    std::lock_guard lock(record_->mutex);
    return record_->ranOnMainThread;
}

int FakeDiscovery::stoppedCount() const
{
    std::lock_guard lock(record_->mutex);
    return record_->stopped;
}

} // namespace Ferrowind::Testing

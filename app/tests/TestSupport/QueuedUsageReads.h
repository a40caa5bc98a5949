#pragma once

#include "app/Core/UsageModel.h"
#include "app/tests/TestSupport/Gate.h"

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Ferrowind::Testing {

// Usage reads for a model under test: each agent-log read answers with the next queued answer (the
// last one again once the queue is used up), after waiting at its gate when one was given; Devin's
// read answers at once with an unavailable part. The clock stands still at `now`.
class QueuedUsageReads {
public:
    explicit QueuedUsageReads(ContextCore::Instant now);

    // Queues an answer; returns the gate it waits at when `held`.
    std::shared_ptr<Gate> add(std::expected<ContextCore::LocalUsageReport, std::string> answer, bool held = false);
    UsageSetup setup() const;
    int calls() const { return state_->calls.load(); }
    // Whether the last read was asked for by the user.
    bool lastForced() const { return state_->lastForced.load(); }

private:
    struct Answer {
        std::expected<ContextCore::LocalUsageReport, std::string> read;
        std::shared_ptr<Gate> gate;
    };
    struct State {
        std::mutex mutex;
        std::vector<Answer> answers;
        std::atomic<int> calls {0};
        std::atomic<bool> lastForced {false};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    ContextCore::Instant now_;
};

} // namespace Ferrowind::Testing

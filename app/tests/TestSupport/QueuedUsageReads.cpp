/*
 * Supplies a usage model with scripted reads and a fixed clock. The loader it hands out shares the
 * queue and counters by shared pointer, so it stays valid after this object is gone and sees
 * answers added later.
 */
#include "app/tests/TestSupport/QueuedUsageReads.h"

#include <algorithm>

namespace Ferrowind::Testing {

QueuedUsageReads::QueuedUsageReads(ContextCore::Instant now)
    : now_(now)
{
}

std::shared_ptr<Gate> QueuedUsageReads::add(std::expected<ContextCore::LocalUsageReport, std::string> answer, bool held)
{
    auto gate = std::make_shared<Gate>();
    // An answer that is not held gets a gate that is already open, so its read passes straight
    // through.
    if (!held)
        gate->open();
    const std::lock_guard lock(state_->mutex);
    state_->answers.push_back({std::move(answer), gate});
    return gate;
}

UsageSetup QueuedUsageReads::setup() const
{
    UsageSetup made;
    made.loadUsage = [state = state_](bool force,
                         std::stop_token stop) -> std::expected<ContextCore::LocalUsageReport, std::string> {
        Answer answer {std::unexpected(std::string("No usage read was queued.")), nullptr};
        {
            const std::lock_guard lock(state->mutex);
            const int call = state->calls++;
            state->lastForced = force;
            // With two answers, calls 0, 1 and 2 take answers 0, 1 and 1.
            if (!state->answers.empty())
                answer = state->answers[std::min(static_cast<std::size_t>(call), state->answers.size() - 1)];
        }
        // Waits outside the lock, and returns the answer even when the wait ended by a stop or
        // timeout.
        if (answer.gate)
            answer.gate->wait(stop);
        return answer.read;
    };
    made.loadDevin = [](std::stop_token) {
        return ContextCore::DevinUsage::unavailable("Devin's local sessions.db is not available.");
    };
    made.clock = [now = now_] { return now; };
    return made;
}

} // namespace Ferrowind::Testing

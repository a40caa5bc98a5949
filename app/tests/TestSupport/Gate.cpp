#include "app/tests/TestSupport/Gate.h"

#include <chrono>

namespace Ferrowind::Testing {

void Gate::open()
{
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    changed_.notify_all();
}

bool Gate::wait(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    ++arrivals_;
    // Bounded, so a missing stop shows as a failed test rather than a hung one.
    return changed_.wait_for(lock, stop, std::chrono::seconds(60), [this] { return open_; });
}

int Gate::arrivals() const
{
    std::lock_guard lock(mutex_);
    return arrivals_;
}

} // namespace Ferrowind::Testing

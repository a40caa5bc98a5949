#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace Ferrowind::Testing {

// A one-shot barrier that a test opens: worker functions wait at it until the test opens it or
// their stop token asks them to stop, so a test that ends early never leaves a worker hanging.
class Gate {
public:
    void open();
    // True once the gate is open; false when `stop` was requested first or after a minute.
    bool wait(std::stop_token stop);
    // How many waits have begun, ended or not.
    int arrivals() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_ = false;
    int arrivals_ = 0;
};

} // namespace Ferrowind::Testing

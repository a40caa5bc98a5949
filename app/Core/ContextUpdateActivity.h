#pragma once

#include <cstdint>

namespace Ferrowind {

// The process-wide count of running file-changing operations. A screen holds an Operation from
// right before it applies (or restores) a change until that call returns or fails; above zero the
// application is busy and updates wait, so the app never relaunches in the middle of a change.
// Only the guard moves the count, so every path out lowers it again. Main thread only.
class ContextUpdateActivity {
public:
    ContextUpdateActivity() = delete;

    static std::int64_t operations() { return operations_; }

    // Raises the count for its lifetime.
    class Operation {
    public:
        Operation() { ++operations_; }
        ~Operation() { --operations_; }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
    };

private:
    static std::int64_t operations_;
};

} // namespace Ferrowind

#pragma once

#include <cstdint>

namespace Ferrowind {

// The process-wide count of running file-changing operations. Screens raise it right before they
// apply (or restore) a change and lower it when that call returns or fails; above zero the
// application is busy and updates wait. Main thread only.
struct ContextUpdateActivity {
    static std::int64_t operations;

    // Raises the count for the lifetime of the object, so every path out lowers it again.
    class Operation {
    public:
        Operation() { ++operations; }
        ~Operation() { --operations; }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
    };
};

} // namespace Ferrowind

#pragma once

#include <string>

namespace ContextCore {

// The failure of an operation whose caller asked it to stop. Scans return it instead of a partial
// result; the caller that cancelled is expected to drop it silently.
struct CancellationError {
    std::string message = "The operation was cancelled.";

    friend bool operator==(const CancellationError&, const CancellationError&) = default;
};

// The sentence shown for it.
inline const std::string& errorDescription(const CancellationError& error)
{
    return error.message;
}

} // namespace ContextCore

#pragma once

#include <string>

namespace ContextCore {

// Why a ccusage read gave no report.
enum class CCUsageError {
    missingBinary,
    unsupportedVersion,
    launchFailed,
    timedOut,
    oversizedOutput,
    invalidOutput,
    // the tool said it could not allocate memory, within its bound or the machine's, or it ended by a
    // signal that a failed allocation gives
    outOfMemory,
    cancelled, // the caller asked the load to stop (quitting); dropped silently by the caller
};

std::string errorDescription(CCUsageError error);

} // namespace ContextCore

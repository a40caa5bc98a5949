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
    cancelled, // the caller asked the load to stop (quitting); dropped silently by the caller
};

std::string errorDescription(CCUsageError error);

} // namespace ContextCore

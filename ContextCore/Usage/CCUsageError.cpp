/*
 * Gives each way a usage load can fail its one-sentence message, borrowing the cancellation
 * wording from CancellationError so that both read the same.
 */
#include "ContextCore/Usage/CCUsageError.h"

#include "ContextCore/Support/Cancellation.h"

namespace ContextCore {

std::string errorDescription(CCUsageError error)
{
    switch (error) {
    case CCUsageError::missingBinary:
        return "ccusage is not bundled or installed in a supported local location.";
    case CCUsageError::unsupportedVersion:
        return "Ferrowind requires the pinned ccusage 20.0.24 JSON contract.";
    case CCUsageError::launchFailed:
        return "ccusage could not be started.";
    case CCUsageError::timedOut:
        // The figures in these texts are literals: 45 seconds repeats CCUsageHost's default
        // timeout, 40 MiB and 20.0.24 the client's constants, so they change together.
        return "ccusage did not finish within 45 seconds.";
    case CCUsageError::oversizedOutput:
        return "ccusage returned more than 40 MiB of local usage data.";
    case CCUsageError::invalidOutput:
        return "ccusage did not return the expected local usage JSON.";
    case CCUsageError::outOfMemory:
        return "ccusage ran out of memory reading the local logs.";
    case CCUsageError::cancelled:
        return CancellationError {}.message;
    }
    return {};
}

} // namespace ContextCore

#pragma once

#include "ContextCore/Discovery/AIContextDiscoveryConfiguration.h"

namespace Ferrowind::Bench {

// Discovery's bounds raised so that a scan covers the whole of a large synthetic home: then the cost
// per covered project, not a cut-off, is what grows with the home.
inline ContextCore::AIContextDiscovery::Limits raisedDiscoveryLimits()
{
    ContextCore::AIContextDiscovery::Limits limits;
    limits.maximumItems = 1'000'000;
    limits.maximumEntries = 10'000'000;
    limits.maximumPluginEntries = 1'000'000;
    limits.maximumPluginItems = 1'000'000;
    return limits;
}

} // namespace Ferrowind::Bench

#pragma once

#include "ContextCore/Discovery/AIContextCoverage.h"
#include "ContextCore/Discovery/AIContextFolderRanking.h"
#include "ContextCore/Discovery/AIContextItem.h"

#include <vector>

namespace ContextCore {

// The result of one discovery run. `elapsed` takes part in equality, so two reports of an
// unchanged disk still compare unequal.
struct AIContextDiscoveryReport {
    std::vector<AIContextItem> items;
    std::vector<AIContextFolderRanking> folderRankings;
    AIContextCoverage coverage;
    double elapsed = 0; // wall-clock seconds

    friend bool operator==(const AIContextDiscoveryReport&, const AIContextDiscoveryReport&) = default;
};

} // namespace ContextCore

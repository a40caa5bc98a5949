#pragma once

#include "ContextCore/Plugins/PluginInventoryEntry.h"
#include "ContextCore/Support/ISO8601.h"

#include <string>
#include <vector>

namespace ContextCore {

// The result of one plugin scan.
struct PluginInventorySnapshot {
    std::vector<PluginInventoryEntry> entries; // more cached versions first, then by id
    std::vector<std::string> notes; // coverage notes, each once, ascending
    std::vector<std::string> checkedSources; // cache roots found and files read, each once, ascending
    Instant generatedAt {};

    int versionCount() const;
    int repeatedPluginCount() const;
    int unreferencedVersionCount() const;
    // A note says the scan missed something (a limit, a failed listing or read, bad metadata).
    bool isPartial() const;

    friend bool operator==(const PluginInventorySnapshot&, const PluginInventorySnapshot&) = default;
};

} // namespace ContextCore

#pragma once

#include "ContextCore/Plugins/PluginInventoryEntry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace ContextCore {

// What one scanned plugin's cached versions say about its content, in a form Claude Code's
// sessions leave alone. A session that starts or ends adds or removes the runtime markers at the
// top of a Claude version folder, which moves that folder's date: for Claude the dates are left
// out and the folders' own entries (name, type, inode, without the markers) stand in for them.
// Everything else about the versions (sizes, skills, components, paths) is compared as scanned.
class PluginCacheEvidence {
public:
    using FolderEntries = std::vector<std::tuple<std::string, unsigned, std::uint64_t>>;

    // Lists each Claude version folder once (at most `listingTimeoutSeconds` each); other owners'
    // versions are kept whole, dates included.
    static PluginCacheEvidence of(const PluginInventoryEntry& entry, double listingTimeoutSeconds = 2);

    // Whether every version folder could be listed.
    bool complete() const;

    // Same versions in the same order, each with the same content. A folder that could not be
    // listed either time compares equal to itself; callers that act on the evidence also ask for
    // complete().
    friend bool operator==(const PluginCacheEvidence&, const PluginCacheEvidence&) = default;

private:
    std::vector<PluginCacheVersion> versions_;
    std::vector<std::optional<FolderEntries>> folders_; // Claude's versions, in order
};

} // namespace ContextCore

/*
 * Reduces a scanned plugin to a value that can be compared with a later one to tell whether its
 * cached content changed. of() copies the versions and lists Claude's folders anew; complete()
 * then tells whether those listings succeeded.
 */
#include "ContextCore/Plugins/PluginCacheEvidence.h"

#include "ContextCore/Plugins/PluginInventory.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace ContextCore {

PluginCacheEvidence PluginCacheEvidence::of(const PluginInventoryEntry& entry, double listingTimeoutSeconds)
{
    PluginCacheEvidence evidence;
    evidence.versions_ = entry.versions;
    if (entry.owner != AgentRuntime::claude)
        return evidence;
    for (auto& version : evidence.versions_) {
        version.modified.reset();
        const auto listing = BoundedDirectoryReader::typedChildren(version.path, listingTimeoutSeconds);
        std::optional<FolderEntries> entries;
        if (listing) {
            entries.emplace();
            for (const auto& child : *listing) {
                const std::string name = child.path.filename().string();
                struct stat status { };
                if (::lstat(child.path.c_str(), &status) != 0) {
                    // A marker a session removed meanwhile; anything else gone is a change.
                    if (errno == ENOENT
                        && (PluginInventory::isRuntimeMarker(entry.owner, name, true)
                            || PluginInventory::isRuntimeMarker(entry.owner, name, false)))
                        continue;
                    // Drops the whole listing, not just this child, so that complete() turns false
                    // and a partial folder can't pass for a full one.
                    entries.reset();
                    break;
                }
                const bool folder = S_ISDIR(status.st_mode);
                // A link named like a marker is neither folder nor regular file, so it stays in
                // the evidence.
                if ((folder || S_ISREG(status.st_mode)) && PluginInventory::isRuntimeMarker(entry.owner, name, folder))
                    continue;
                entries->emplace_back(name, status.st_mode & S_IFMT, status.st_ino);
            }
        }
        evidence.folders_.push_back(std::move(entries));
    }
    return evidence;
}

bool PluginCacheEvidence::complete() const
{
    // For other owners folders_ is empty, and all_of over nothing is true.
    return std::ranges::all_of(folders_, [](const auto& entries) { return entries.has_value(); });
}

} // namespace ContextCore

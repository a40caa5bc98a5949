/*
 * Totals a scan's entries for display and tells from the wording of its notes whether the scan was
 * partial.
 */
#include "ContextCore/Plugins/PluginInventorySnapshot.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace ContextCore {

int PluginInventorySnapshot::versionCount() const
{
    std::size_t count = 0;
    for (const auto& entry : entries)
        count += entry.versions.size();
    return static_cast<int>(count);
}

int PluginInventorySnapshot::repeatedPluginCount() const
{
    return static_cast<int>(
        std::ranges::count_if(entries, [](const auto& entry) { return entry.versions.size() > 1; }));
}

int PluginInventorySnapshot::unreferencedVersionCount() const
{
    // Entries whose registry is unverified add 0, so this is a lower bound.
    std::size_t count = 0;
    for (const auto& entry : entries)
        count += entry.unreferencedVersions().size();
    return static_cast<int>(count);
}

bool PluginInventorySnapshot::isPartial() const
{
    // The match is case-sensitive and on the start of the note, so rewording a note such as
    // scanLimitNote must keep its prefix here. The standing coverage note starts with "Default"
    // and does not count.
    static constexpr std::array<std::string_view, 5> prefixes {
        "Scan limit", "Entry limit", "Could not", "Skipped", "Unsupported JSON"};
    return std::ranges::any_of(notes, [](const std::string& note) {
        return std::ranges::any_of(prefixes, [&](std::string_view prefix) { return note.starts_with(prefix); });
    });
}

} // namespace ContextCore

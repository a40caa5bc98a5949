/*
 * Derives a plugin's identity strings, totals, registry comparison and display wording from its
 * stored vectors. The comparison drives the rest: pathKey feeds isReferenced, which feeds
 * unreferencedVersions, whose count reviewReason puts before its other reasons and managementBrief
 * then quotes. Results are computed afresh on each call, so they follow later changes to the
 * vectors, at the price of repeating the path work.
 */
#include "ContextCore/Plugins/PluginInventoryEntry.h"

#include "ContextCore/Support/PathUtilities.h"

#include <algorithm>
#include <set>

namespace ContextCore {

namespace {

// Outside text in the brief stays on its own line.
std::string oneLine(std::string_view text)
{
    std::string result(text);
    // A line break of two characters turns into two spaces, so the text keeps its length.
    std::ranges::replace(result, '\n', ' ');
    std::ranges::replace(result, '\r', ' ');
    return result;
}

template <typename Item, typename Line> std::string joinedLines(const std::vector<Item>& items, Line line)
{
    std::string result;
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (index > 0)
            result += "\n";
        result += line(items[index]);
    }
    return result;
}

} // namespace

std::string PluginInventoryEntry::id() const
{
    return std::string(toString(owner)) + ":" + marketplace + ":" + name;
}

std::string PluginInventoryEntry::pluginKey() const
{
    return name + "@" + marketplace;
}

std::int64_t PluginInventoryEntry::bytes() const
{
    std::int64_t total = 0;
    for (const auto& version : versions)
        total += version.bytes;
    return total;
}

bool PluginInventoryEntry::sizeComplete() const
{
    // An entry without versions counts as complete, with 0 bytes.
    return std::ranges::all_of(versions, &PluginCacheVersion::sizeComplete);
}

std::vector<std::string> PluginInventoryEntry::skillNames() const
{
    // The set drops names shared between versions and fixes the ascending order of the result.
    std::set<std::string> names;
    for (const auto& version : versions)
        names.insert(version.skillNames.begin(), version.skillNames.end());
    return {names.begin(), names.end()};
}

std::string PluginInventoryEntry::pathKey(std::string_view path)
{
    std::string key = standardizedPath(path);
    // Erasing 8 characters removes "/private" and keeps the next slash, so "/private/tmp/x"
    // becomes "/tmp/x". On macOS both spellings name the same folder. The closing slash in each
    // prefix leaves a path such as "/private/variant" alone.
    if (key.starts_with("/private/var/") || key.starts_with("/private/tmp/"))
        key.erase(0, 8);
    return key;
}

bool PluginInventoryEntry::isReferenced(const PluginCacheVersion& version) const
{
    // Both sides go through pathKey; comparing the raw strings would miss a version that the
    // registry spells differently.
    const std::string key = pathKey(version.path);
    return std::ranges::any_of(
        registrations, [&](const PluginRegistration& registration) { return pathKey(registration.path) == key; });
}

std::vector<PluginCacheVersion> PluginInventoryEntry::unreferencedVersions() const
{
    std::vector<PluginCacheVersion> result;
    // An empty result therefore means either that all versions are referenced or that the registry
    // could not tell. Without this check, missing registrations would make every version look
    // unreferenced.
    if (!registryVerified)
        return result;
    for (const auto& version : versions)
        if (!isReferenced(version))
            result.push_back(version);
    return result;
}

std::string PluginInventoryEntry::settingLabel() const
{
    if (preferences.empty())
        return "Enablement unverified";
    // The list is not empty here, so finding no enabled item proves that all are disabled.
    const bool anyEnabled = std::ranges::any_of(preferences, &PluginPreference::enabled);
    const bool anyDisabled = std::ranges::any_of(preferences, [](const auto& item) { return !item.enabled; });
    if (anyEnabled && anyDisabled)
        return "Mixed settings";
    return anyEnabled ? "Enabled in checked settings" : "Disabled in checked settings";
}

std::string PluginInventoryEntry::reviewReason() const
{
    // The first matching reason wins: three versions with one unreferenced give "1 version not
    // referenced…", and the count of three is not mentioned.
    const auto unreferenced = unreferencedVersions().size();
    if (unreferenced >= 1)
        return std::to_string(unreferenced) + (unreferenced == 1 ? " version" : " versions")
            + " not referenced by the checked registry";
    if (versions.size() >= 2)
        return std::to_string(versions.size()) + " cached versions; current installation needs verification";
    if (!localMatches.empty())
        return "Matching instructions also exist in your local library";
    if (!preferences.empty())
        return "Review its settings and included capabilities";
    return "Check whether this plugin is enabled";
}

std::string PluginInventoryEntry::managementBrief() const
{
    std::string brief = "Review " + oneLine(pluginKey()) + " using " + std::string(toString(owner))
        + "'s plugin manager.\n" + reviewReason() + ".\nCache paths:\n";
    // An empty list joins to an empty string, which leaves its heading in place with a blank line
    // below.
    brief += joinedLines(versions, [](const PluginCacheVersion& version) { return oneLine(version.path); });
    brief += "\nRegistry references:\n";
    brief += joinedLines(registrations, [](const PluginRegistration& registration) {
        // A missing project prints as "User scope", whatever the scope says; an empty one prints
        // as nothing.
        return oneLine(registration.scope) + ": " + oneLine(registration.project.value_or("User scope")) + " \u2192 "
            + oneLine(registration.path);
    });
    brief += "\nExplicit settings (not proof of runtime loading):\n";
    brief += joinedLines(preferences, [](const PluginPreference& preference) {
        return oneLine(preference.path) + ": enabled=" + (preference.enabled ? "true" : "false");
    });
    brief += "\nVerify the intended folder and scope in the owning manager. Disable only if unwanted; uninstall "
             "only after reviewing dependencies and recovery. An unreferenced cache version is a review "
             "candidate, not proof that a running session or custom path cannot use it. Do not delete cache "
             "directories based on age or name alone. Rescan Ferrowind after the change.";
    return brief;
}

} // namespace ContextCore

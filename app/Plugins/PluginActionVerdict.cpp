/*
 * Judges a plugin action by the evidence of a later scan and not by what the owner's command
 * reported. The plan names the scope and working folder, settingsFile() turns them into one path,
 * and verified() looks for the requested state in the rescan, using that path for enable and
 * disable. resultText() then words the verdict for the user. Nothing here keeps state or reads
 * file contents, so the answer is only as fresh as the snapshot passed in.
 */
#include "app/Plugins/PluginActionVerdict.h"

#include "ContextCore/Plugins/PluginInventory.h"
#include "ContextCore/Support/PathUtilities.h"
#include "app/Shell/ShellText.h"

#include <algorithm>

namespace Ferrowind::PluginActionVerdict {

using ContextCore::AgentRuntime;
using ContextCore::PluginAction;
using ContextCore::PluginInventoryEntry;

// Only "user" ignores the working folder. With working folder /work/app, "local" gives
// /work/app/.claude/settings.local.json, and any other scope gives
// /work/app/.claude/settings.json.
std::string settingsFile(const ContextCore::PluginActionPlan& plan, const std::filesystem::path& home)
{
    using ContextCore::appendingPathComponent;
    using ContextCore::resolvingSymlinks;
    using ContextCore::standardizedPath;
    if (plan.scope == "user")
        return appendingPathComponent(resolvingSymlinks(standardizedPath(home.string())), ".claude/settings.json");
    const std::string folder = resolvingSymlinks(standardizedPath(plan.workingDirectory));
    return appendingPathComponent(
        folder, plan.scope == "local" ? ".claude/settings.local.json" : ".claude/settings.json");
}

bool verified(const ContextCore::PluginInventorySnapshot& rescan, const PluginInventoryEntry& entry,
    const ContextCore::PluginActionPlan& plan, const std::string& registrationID, const std::filesystem::path& home)
{
    const std::string id = entry.id();
    const auto found = std::ranges::find_if(
        rescan.entries, [&](const PluginInventoryEntry& candidate) { return candidate.id() == id; });
    const bool listed = found != rescan.entries.end();
    // A registry note in the rescan counts as the registry not having been read.
    const bool registryRead
        = std::ranges::find(rescan.notes, ContextCore::PluginInventory::registryNote) == rescan.notes.end();

    if (plan.action == PluginAction::uninstall) {
        // Absence proves removal only if the scan could have seen the plugin, so a partial rescan
        // never verifies it.
        if (!listed)
            return !rescan.isPartial() && (entry.owner != AgentRuntime::claude || registryRead);
        if (entry.owner != AgentRuntime::claude)
            return false;
        // An empty registration list passes none_of, so registryVerified has to hold as well.
        // Other registrations may remain, as only the chosen one had to go.
        return found->registryVerified
            && std::ranges::none_of(found->registrations, [&](const ContextCore::PluginRegistration& registration) {
                   return registration.id() == registrationID;
               });
    }
    if (!listed)
        return false;
    const std::string file = settingsFile(plan, home);
    const bool wanted = plan.action == PluginAction::enable;
    // Both path and value must match: the wanted value in another scope's file does not count, and
    // a plugin without preferences is not verified.
    return std::ranges::any_of(found->preferences, [&](const ContextCore::PluginPreference& preference) {
        return preference.path == file && preference.enabled == wanted;
    });
}

QString resultText(const std::string& status, bool verified)
{
    return fromUtf8(status)
        + (verified
                ? QStringLiteral("\nVerified: the requested local state is present after rescan.")
                : QStringLiteral("\nThe requested state is not verified. Review current evidence before retrying."));
}

} // namespace Ferrowind::PluginActionVerdict

#pragma once

#include "ContextCore/Plugins/PluginActionPlan.h"
#include "ContextCore/Plugins/PluginInventorySnapshot.h"

#include <QString>

#include <filesystem>
#include <string>

namespace Ferrowind {

// Whether the rescan after a plugin action shows the requested local state.
namespace PluginActionVerdict {

// The settings file the plan's scope changes, spelled as the scan spells the files it reads
// (links in the home or working folder resolved), so the two compare as text.
std::string settingsFile(const ContextCore::PluginActionPlan& plan, const std::filesystem::path& home);

// Disable or enable: the rescan lists the plugin with that setting in the scope's file. Claude
// uninstall: the plugin is still cached with registry evidence but without the chosen
// registration, or it is gone from a full rescan that read the registry. Codex uninstall: gone
// from a full rescan.
bool verified(const ContextCore::PluginInventorySnapshot& rescan, const ContextCore::PluginInventoryEntry& entry,
    const ContextCore::PluginActionPlan& plan, const std::string& registrationID, const std::filesystem::path& home);

// The receipt's status with the verdict on its own line.
QString resultText(const std::string& status, bool verified);

} // namespace PluginActionVerdict

} // namespace Ferrowind

#pragma once

#include "ContextCore/Discovery/AIContextScanState.h"

#include <filesystem>

// Skill definitions from outside the agents' personal and project folders: the installed plugin
// caches of Codex and Claude, and the skill libraries the user added.
namespace ContextCore::AIContextDiscovery {

// Both plugin caches, walked under the plugin entry and item limits; their items are installed only.
WalkResult discoverPlugins(State& state);

// A plugin cache (links resolved) is safe unless a component other than "cache"/"caches" is blocked.
bool pluginRootIsSafe(const std::filesystem::path& url);

// Each added skill library, with its provider, scope and origin worked out from its path.
WalkResult discoverSelectedSkillRoots(State& state);

} // namespace ContextCore::AIContextDiscovery

#pragma once

#include "ContextCore/Plugins/PluginCacheVersion.h"
#include "ContextCore/Plugins/PluginPreference.h"
#include "ContextCore/Plugins/PluginRegistration.h"
#include "ContextCore/Skills/AgentRuntime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// One plugin of one owning agent: its cached versions, its registry records, the settings that
// declare it and the local skills that duplicate it. Derived values are computed on each call.
struct PluginInventoryEntry {
    AgentRuntime owner = AgentRuntime::claude; // codex or claude
    std::string marketplace; // the part after "@" in the plugin key
    std::string name; // the part before "@"
    std::string summary; // the manifest's description, at most 600 characters
    std::vector<PluginCacheVersion> versions; // highest version first
    std::vector<PluginRegistration> registrations; // registry order; always empty for Codex
    bool registryVerified = false; // only then may a version be called unreferenced
    std::vector<PluginPreference> preferences; // in the order the settings files were read
    std::vector<std::string> localMatches; // ids of local skills sharing a SKILL.md fingerprint; ascending

    // "Claude:tools:formatter".
    std::string id() const;
    // "formatter@tools": the identity the owners' tools use.
    std::string pluginKey() const;
    std::int64_t bytes() const;
    bool sizeComplete() const;
    std::vector<std::string> skillNames() const;
    std::vector<PluginCacheVersion> unreferencedVersions() const;
    bool isReferenced(const PluginCacheVersion& version) const;
    std::string settingLabel() const;
    std::string reviewReason() const;
    // A plain-text brief for the owning agent; values with line breaks are written on one line so
    // outside text cannot forge a heading or a line.
    std::string managementBrief() const;

    // The form in which an install path is matched to a version folder: standardised, with the
    // "/private" of /private/var and /private/tmp dropped.
    static std::string pathKey(std::string_view path);

    friend bool operator==(const PluginInventoryEntry&, const PluginInventoryEntry&) = default;
};

} // namespace ContextCore

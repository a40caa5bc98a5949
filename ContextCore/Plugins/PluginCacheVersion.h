#pragma once

#include "ContextCore/Support/ISO8601.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ContextCore {

// One cached version folder of a plugin, as the inventory measured it.
struct PluginCacheVersion {
    std::string path; // absolute path of the version folder; the identity
    std::string version; // the folder's own name: a version number or a commit hash
    std::int64_t bytes = 0; // sizes of the regular files counted inside
    bool sizeComplete = true; // the walk skipped nothing and added no note, so `bytes` is exact
    std::vector<std::string> skillNames; // folder of every SKILL.md met; ascending, duplicates kept
    std::set<std::string> fingerprints; // SHA-256 of the SKILL.md files that could be read
    std::vector<std::string> components; // "Agents", "Commands", "Hooks", "MCP"; each once, ascending
    std::optional<Instant> modified; // of the version folder itself

    const std::string& id() const { return path; }

    friend bool operator==(const PluginCacheVersion&, const PluginCacheVersion&) = default;
};

} // namespace ContextCore

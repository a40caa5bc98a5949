#pragma once

#include "ContextCore/Plugins/PluginInventorySnapshot.h"
#include "ContextCore/Skills/SkillRecord.h"
#include "ContextCore/Support/Cancellation.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The plugins in the default Codex and Claude caches, with Claude's installation registry and the
// plugin settings of the home folder and of a chosen folder's ancestors. Reads metadata and a few
// small files only, never changes anything, stays within an entry budget and a deadline, and says
// what it could not see in notes.
namespace ContextCore::PluginInventory {

inline constexpr int defaultMaximumEntries = 60'000;
inline constexpr double defaultTimeoutSeconds = 12;
inline constexpr std::size_t maximumMetadataBytes = 512 * 1024;
inline constexpr int maximumVersionDepth = 15;
inline constexpr int maximumSettingsFolders = 32;
inline constexpr std::size_t maximumSummaryCharacters = 600;

inline constexpr std::string_view registryNote = "Claude installation registry is unavailable or unsupported; "
                                                 "unreferenced versions cannot be established.";
inline constexpr std::string_view scanLimitNote = "Scan limit reached; some plugins or version contents are missing.";
inline constexpr std::string_view entryLimitNote = "Entry limit reached; inventory is partial.";
inline constexpr std::string_view coverageNote
    = "Default Codex and Claude caches only. Cursor, Devin and Grok plugin inventories, custom homes, managed "
      "settings and launch overrides are not resolved. Recorded use is unavailable; modification time is not usage.";
inline constexpr std::string_view noCacheSummary
    = "Registered installation with no discovered default-cache directory.";

// Scans the caches. `folder` (when given) adds its own and its ancestors' settings files. Fails only
// when `stop` is requested (checked once per plugin folder).
std::expected<PluginInventorySnapshot, CancellationError> scan(const std::filesystem::path& home,
    const std::optional<std::filesystem::path>& folder, const std::vector<SkillRecord>& localSkills,
    int maximumEntries = defaultMaximumEntries, double timeoutSeconds = defaultTimeoutSeconds,
    std::stop_token stop = {});

// Claude Code's own bookkeeping directly inside a cached version folder, not plugin content: the
// `.in_use` folder with a file per running session and the `.orphaned_at` file it leaves once no
// installation references the version. Both come and go as sessions start and end.
bool isRuntimeMarker(AgentRuntime owner, std::string_view name, bool isDirectory);

// The explicit `enabled` values of the plugin sections of a Codex config.toml, by plugin key.
// Keys declared twice or in a form this reader does not accept are left out; any multi-line string
// gives nothing at all.
std::map<std::string, bool> codexPreferences(std::string_view text);

} // namespace ContextCore::PluginInventory

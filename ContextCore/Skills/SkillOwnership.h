#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "ContextCore/Support/RawValue.h"

namespace ContextCore {

struct SkillRecord;

// Who owns a skill folder, judged from its path alone. The raw values are what people see.
enum class SkillOwnership {
    local, // the user's own folder; the application may change it
    plugin, // a copy inside an agent plugin cache
    system, // managed by the agent or the system (built-in, synced or system-wide)
};

template <> struct RawValueTable<SkillOwnership> {
    static constexpr std::array entries {
        std::pair {SkillOwnership::local, std::string_view("Local")},
        std::pair {SkillOwnership::plugin, std::string_view("Plugin managed")},
        std::pair {SkillOwnership::system, std::string_view("System managed")},
    };
};

inline constexpr auto allSkillOwnerships = allCases<SkillOwnership>();

// Plugin when the path has both a "plugins" and a "cache" component; system for a ".system",
// "synced" or ".synced" component or a path under /Applications/, /etc/, /Library/, /usr/ or
// /opt/; else local. Nothing on disk is consulted.
SkillOwnership classifySkillOwnership(std::string_view path);

// The owner of a record's skill folder (its id).
SkillOwnership ownership(const SkillRecord& record);

// Routes that reach the record through a symbolic link (logical path differs from resolved path).
int linkedExposureCount(const SkillRecord& record);

// "3 locations · 1 linked · Plugin managed".
std::string locationSummary(const SkillRecord& record);

} // namespace ContextCore

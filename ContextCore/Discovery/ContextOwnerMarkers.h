#pragma once

#include <array>
#include <string_view>

namespace ContextCore {

// Agent folders inside a project whose files belong to the folder that holds them (the part of the
// path before the marker). The folder ranking and the project catalog use this one list, in this
// order, so a project whose only context is, say, a Cursor or Grok skill is ranked and catalogued alike.
inline constexpr std::array<std::string_view, 10> contextOwnerMarkers {
    "/.agents/skills/",
    "/.codex/skills/",
    "/.claude/skills/",
    "/.cursor/skills/",
    "/.grok/skills/",
    "/.grok/agents/",
    "/.claude/rules/",
    "/.codex/agents/",
    "/.claude/agents/",
    "/.cursor/rules/",
};

} // namespace ContextCore

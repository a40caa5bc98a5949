#pragma once

// The small enumerations of context discovery, in one header: provider, kind, scope, origin, the
// file-list sort key, the start-up pressure and the project location scope. Each is stored and
// shown as its raw value (see ContextCore/Support/RawValue.h for toString, fromString, allCases).

#include "ContextCore/Support/RawValue.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <chrono>
#include <ctime>
#include <string_view>
#include <utility>

namespace ContextCore {

// A file time as seconds since 1970 with the nanoseconds as a fraction, as `lstat` reports it.
using AIContextDate = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

// A file time from `stat` (st_mtim) as an AIContextDate.
inline AIContextDate contextDate(const timespec& time)
{
    return AIContextDate(
        std::chrono::duration<double>(static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9));
}

// The agent or convention a context file belongs to.
enum class AIContextProvider { codex, claude, agents, cursor, devin, grok, gemini, project };

// What a context file is.
enum class AIContextKind { instruction, skill, rule, mcpConfig, agentDefinition };

// Home-level (or system, or plugin cache) against project-level.
enum class AIContextScope { global, project };

// How a file reaches its agent's context.
enum class AIContextOrigin { global, inherited, local, conditional, installedOnly };

// The sort key the user picks for a flat list of context files; raw values are the menu labels.
enum class AIContextFileSort { name, kind, size, modified };

// Start-up weight of an agent's automatic instructions in one folder.
enum class AIContextPressure { light, elevated, heavy };

// Where a project's files come from, as the projects screen labels it.
enum class AIContextProjectLocationScope { project, inherited, global, installed };

template <> struct RawValueTable<AIContextProvider> {
    static constexpr std::array entries {
        std::pair {AIContextProvider::codex, std::string_view("Codex")},
        std::pair {AIContextProvider::claude, std::string_view("Claude")},
        std::pair {AIContextProvider::agents, std::string_view("Agents")},
        std::pair {AIContextProvider::cursor, std::string_view("Cursor")},
        std::pair {AIContextProvider::devin, std::string_view("Devin")},
        std::pair {AIContextProvider::grok, std::string_view("Grok")},
        std::pair {AIContextProvider::gemini, std::string_view("Gemini")},
        std::pair {AIContextProvider::project, std::string_view("Project")},
    };
};

template <> struct RawValueTable<AIContextKind> {
    static constexpr std::array entries {
        std::pair {AIContextKind::instruction, std::string_view("Instruction")},
        std::pair {AIContextKind::skill, std::string_view("Skill")},
        std::pair {AIContextKind::rule, std::string_view("Rule")},
        std::pair {AIContextKind::mcpConfig, std::string_view("MCP config")},
        std::pair {AIContextKind::agentDefinition, std::string_view("Agent definition")},
    };
};

template <> struct RawValueTable<AIContextScope> {
    static constexpr std::array entries {
        std::pair {AIContextScope::global, std::string_view("Global")},
        std::pair {AIContextScope::project, std::string_view("Project")},
    };
};

template <> struct RawValueTable<AIContextOrigin> {
    static constexpr std::array entries {
        std::pair {AIContextOrigin::global, std::string_view("Global")},
        std::pair {AIContextOrigin::inherited, std::string_view("Inherited")},
        std::pair {AIContextOrigin::local, std::string_view("Local")},
        std::pair {AIContextOrigin::conditional, std::string_view("Conditional")},
        std::pair {AIContextOrigin::installedOnly, std::string_view("Installed only")},
    };
};

template <> struct RawValueTable<AIContextFileSort> {
    static constexpr std::array entries {
        std::pair {AIContextFileSort::name, std::string_view("Name")},
        std::pair {AIContextFileSort::kind, std::string_view("Kind")},
        std::pair {AIContextFileSort::size, std::string_view("Size")},
        std::pair {AIContextFileSort::modified, std::string_view("Last modified")},
    };
};

template <> struct RawValueTable<AIContextPressure> {
    static constexpr std::array entries {
        std::pair {AIContextPressure::light, std::string_view("Light")},
        std::pair {AIContextPressure::elevated, std::string_view("Elevated")},
        std::pair {AIContextPressure::heavy, std::string_view("Heavy")},
    };
};

template <> struct RawValueTable<AIContextProjectLocationScope> {
    static constexpr std::array entries {
        std::pair {AIContextProjectLocationScope::project, std::string_view("Project")},
        std::pair {AIContextProjectLocationScope::inherited, std::string_view("Inherited")},
        std::pair {AIContextProjectLocationScope::global, std::string_view("Global")},
        std::pair {AIContextProjectLocationScope::installed, std::string_view("Installed")},
    };
};

// JSON: each enumeration is written as its raw value. Reading an unknown text throws
// nlohmann::json::other_error (the item decoder turns that into its own error).
void to_json(nlohmann::ordered_json& json, AIContextProvider value);
void from_json(const nlohmann::ordered_json& json, AIContextProvider& value);
void to_json(nlohmann::ordered_json& json, AIContextKind value);
void from_json(const nlohmann::ordered_json& json, AIContextKind& value);
void to_json(nlohmann::ordered_json& json, AIContextScope value);
void from_json(const nlohmann::ordered_json& json, AIContextScope& value);
void to_json(nlohmann::ordered_json& json, AIContextOrigin value);
void from_json(const nlohmann::ordered_json& json, AIContextOrigin& value);
void to_json(nlohmann::ordered_json& json, AIContextPressure value);
void from_json(const nlohmann::ordered_json& json, AIContextPressure& value);

} // namespace ContextCore

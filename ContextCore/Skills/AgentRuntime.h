#pragma once

#include "ContextCore/Support/RawValue.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string_view>
#include <utility>

namespace ContextCore {

// The agent runtimes whose skills the inventory models. The raw values ("Codex", "Claude", …) are
// display names, ids and the stored form in files other parts keep, so they must never change.
enum class AgentRuntime {
    codex,
    claude,
    cursor,
    devin,
    grok,
};

template <> struct RawValueTable<AgentRuntime> {
    static constexpr std::array entries {
        std::pair {AgentRuntime::codex, std::string_view("Codex")},
        std::pair {AgentRuntime::claude, std::string_view("Claude")},
        std::pair {AgentRuntime::cursor, std::string_view("Cursor")},
        std::pair {AgentRuntime::devin, std::string_view("Devin")},
        std::pair {AgentRuntime::grok, std::string_view("Grok")},
    };
};

// Every runtime in listing order, the order of the per-runtime policies of a record.
inline constexpr auto allAgentRuntimes = allCases<AgentRuntime>();

void to_json(nlohmann::ordered_json& json, AgentRuntime runtime);
void from_json(const nlohmann::ordered_json& json, AgentRuntime& runtime);

} // namespace ContextCore

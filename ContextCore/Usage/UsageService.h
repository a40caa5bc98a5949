#pragma once

// The usage service a usage screen shows, and the agent key its rows carry in a report.

#include "ContextCore/Support/RawValue.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace ContextCore {

enum class UsageService { codex, claude, grok, devin, cursor };

template <> struct RawValueTable<UsageService> {
    static constexpr std::array entries {
        std::pair {UsageService::codex, std::string_view("OpenAI / Codex")},
        std::pair {UsageService::claude, std::string_view("Anthropic / Claude")},
        std::pair {UsageService::grok, std::string_view("Grok")},
        std::pair {UsageService::devin, std::string_view("Devin")},
        std::pair {UsageService::cursor, std::string_view("Cursor")},
    };
};

// The short title of the service menu.
std::string_view menuTitle(UsageService service);

// The `UsageAgent.agent` value of the service's rows. Devin's figures live in the report's Devin
// part and Cursor has none, so neither has a key.
std::optional<std::string_view> agentKey(UsageService service);

// The key an allowance check is asked under: the agent key.
inline std::optional<std::string_view> quotaKey(UsageService service)
{
    return agentKey(service);
}

} // namespace ContextCore

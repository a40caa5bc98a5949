/*
 * Maps each service to its menu title and its agent key, with one switch for each.
 */
#include "ContextCore/Usage/UsageService.h"

namespace ContextCore {

std::string_view menuTitle(UsageService service)
{
    switch (service) {
    case UsageService::codex:
        return "Codex";
    case UsageService::claude:
        return "Claude";
    case UsageService::grok:
        return "Grok";
    case UsageService::devin:
        return "Devin";
    case UsageService::cursor:
        return "Cursor";
    }
    // Reached only by a value outside the enum. With no default case above, a compiler can warn
    // when a new service is not handled.
    return {};
}

std::optional<std::string_view> agentKey(UsageService service)
{
    switch (service) {
    case UsageService::codex:
        return "codex";
    case UsageService::claude:
        return "claude";
    case UsageService::grok:
        return "grok";
    case UsageService::devin:
    case UsageService::cursor:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace ContextCore

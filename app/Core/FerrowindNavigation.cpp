/*
 * Maps the agent filter to a runtime through its raw text, so both enums must spell agents alike.
 */
#include "app/Core/FerrowindNavigation.h"

namespace Ferrowind {

std::optional<ContextCore::AgentRuntime> runtime(RedundancyAgentFilter filter)
{
    if (filter == RedundancyAgentFilter::all)
        return std::nullopt;
    return ContextCore::fromString<ContextCore::AgentRuntime>(ContextCore::toString(filter));
}

} // namespace Ferrowind

#include "ContextCore/Skills/AgentRuntime.h"

#include <nlohmann/json.hpp>

#include <string>

namespace ContextCore {

void to_json(nlohmann::ordered_json& json, AgentRuntime runtime)
{
    json = toString(runtime);
}

void from_json(const nlohmann::ordered_json& json, AgentRuntime& runtime)
{
    const auto value = fromString<AgentRuntime>(json.get<std::string>());
    if (!value)
        throw nlohmann::ordered_json::other_error::create(501, "unknown agent runtime: " + json.dump(), &json);
    runtime = *value;
}

} // namespace ContextCore

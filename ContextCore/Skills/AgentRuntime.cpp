/*
 * Converts an agent runtime to and from JSON through the shared raw-value helpers, passing "agent
 * runtime" as the label for reading.
 */
#include "ContextCore/Skills/AgentRuntime.h"

#include "ContextCore/Support/RawValueJson.h"

namespace ContextCore {

void to_json(nlohmann::ordered_json& json, AgentRuntime runtime)
{
    writeRawValue(json, runtime);
}

void from_json(const nlohmann::ordered_json& json, AgentRuntime& runtime)
{
    readRawValue(json, runtime, "agent runtime");
}

} // namespace ContextCore

/*
 * Hands both JSON directions to the shared raw-value helpers, so no mode label is spelled out
 * here.
 */
#include "ContextCore/Skills/InvocationMode.h"

#include "ContextCore/Support/RawValueJson.h"

namespace ContextCore {

void to_json(nlohmann::ordered_json& json, InvocationMode mode)
{
    writeRawValue(json, mode);
}

void from_json(const nlohmann::ordered_json& json, InvocationMode& mode)
{
    readRawValue(json, mode, "invocation mode");
}

} // namespace ContextCore

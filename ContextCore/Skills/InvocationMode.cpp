#include "ContextCore/Skills/InvocationMode.h"

#include <nlohmann/json.hpp>

#include <string>

namespace ContextCore {

void to_json(nlohmann::ordered_json& json, InvocationMode mode)
{
    json = toString(mode);
}

void from_json(const nlohmann::ordered_json& json, InvocationMode& mode)
{
    const auto value = fromString<InvocationMode>(json.get<std::string>());
    if (!value)
        throw nlohmann::ordered_json::other_error::create(501, "unknown invocation mode: " + json.dump(), &json);
    mode = *value;
}

} // namespace ContextCore

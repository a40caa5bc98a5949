#pragma once

#include "ContextCore/Support/RawValue.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// JSON for raw-value enumerations, for their to_json and from_json: stored as the raw value text.
namespace ContextCore {

template <RawValueEnum E> void writeRawValue(nlohmann::ordered_json& json, E value)
{
    json = toString(value);
}

// Reads a raw value; a non-string is a type error and an unknown text throws, naming `what` the
// value was meant to be ("agent runtime").
template <RawValueEnum E> void readRawValue(const nlohmann::ordered_json& json, E& value, std::string_view what)
{
    const auto parsed = fromString<E>(json.get<std::string>());
    if (!parsed)
        throw nlohmann::ordered_json::other_error::create(
            501, "unknown " + std::string(what) + ": " + json.dump(), &json);
    value = *parsed;
}

} // namespace ContextCore

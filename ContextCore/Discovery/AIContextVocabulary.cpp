/*
 * Maps five of the enumerations to and from nlohmann JSON through overloads the library finds by
 * argument-dependent lookup. Each overload only forwards to one of two templates, so these
 * enumerations share one string format and the same two failures.
 */
#include "ContextCore/Discovery/AIContextVocabulary.h"

#include <nlohmann/json.hpp>
#include <string>

namespace ContextCore {

namespace {

template <RawValueEnum E> void writeRaw(nlohmann::ordered_json& json, E value)
{
    // Replaces whatever json held, for example with "MCP config" for AIContextKind::mcpConfig.
    json = std::string(toString(value));
}

template <RawValueEnum E> void readRaw(const nlohmann::ordered_json& json, E& value)
{
    // 302 is the id the library itself uses when a non-string is read as a string.
    if (!json.is_string())
        throw nlohmann::ordered_json::type_error::create(
            302, "type must be string, but is " + std::string(json.type_name()), &json);
    const auto& text = json.get_ref<const std::string&>();
    const auto parsed = fromString<E>(text);
    // A string outside the table raises other_error, so callers can tell it from a wrong JSON
    // type.
    if (!parsed)
        throw nlohmann::ordered_json::other_error::create(501, "unknown raw value \"" + text + "\"", &json);
    // Assigned only after both checks, so a failed read leaves the caller's value unchanged.
    value = *parsed;
}

} // namespace

void to_json(nlohmann::ordered_json& json, AIContextProvider value)
{
    writeRaw(json, value);
}
void from_json(const nlohmann::ordered_json& json, AIContextProvider& value)
{
    readRaw(json, value);
}
void to_json(nlohmann::ordered_json& json, AIContextKind value)
{
    writeRaw(json, value);
}
void from_json(const nlohmann::ordered_json& json, AIContextKind& value)
{
    readRaw(json, value);
}
void to_json(nlohmann::ordered_json& json, AIContextScope value)
{
    writeRaw(json, value);
}
void from_json(const nlohmann::ordered_json& json, AIContextScope& value)
{
    readRaw(json, value);
}
void to_json(nlohmann::ordered_json& json, AIContextOrigin value)
{
    writeRaw(json, value);
}
void from_json(const nlohmann::ordered_json& json, AIContextOrigin& value)
{
    readRaw(json, value);
}
void to_json(nlohmann::ordered_json& json, AIContextPressure value)
{
    writeRaw(json, value);
}
void from_json(const nlohmann::ordered_json& json, AIContextPressure& value)
{
    readRaw(json, value);
}

} // namespace ContextCore

/*
 * Converts context items to and from JSON. toJSON does the writing and to_json wraps it for the
 * library's own conversions; from_json does the reading and throws, and itemFromJSON turns those
 * exceptions into an error value. Dates are shifted by one shared offset, subtracted on writing
 * and added on reading, so a change to it would move every date already stored.
 */
#include "ContextCore/Discovery/AIContextItem.h"
#include "ContextCore/Support/ISO8601.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace ContextCore {

namespace {

// Stored dates count seconds from 2001-01-01T00:00:00Z.
constexpr double referenceDateOffset = referenceDateUnixSeconds;

} // namespace

nlohmann::ordered_json toJSON(const AIContextItem& item)
{
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // keys in the output.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = item.id;
    json["path"] = item.path;
    if (item.resolvedPath)
        json["resolvedPath"] = *item.resolvedPath;
    json["name"] = item.name;
    json["scope"] = item.scope;
    json["kind"] = item.kind;
    json["provider"] = item.provider;
    json["source"] = item.source;
    json["logicalBytes"] = item.logicalBytes;
    json["allocatedBytes"] = item.allocatedBytes;
    // A file modified at 2001-01-01T00:01:00Z is stored as 60; earlier dates become negative.
    json["modified"] = item.modified.time_since_epoch().count() - referenceDateOffset;
    json["applicability"] = item.applicability;
    if (item.unreadable)
        json["unreadable"] = true;
    return json;
}

void to_json(nlohmann::ordered_json& json, const AIContextItem& item)
{
    json = toJSON(item);
}

void from_json(const nlohmann::ordered_json& json, AIContextItem& item)
{
    // The checks in this function throw the library's own exception type, so the single catch in
    // itemFromJSON covers them too.
    if (!json.is_object())
        throw nlohmann::ordered_json::type_error::create(302, "an item must be a JSON object", &json);
    // Decoding fills a local item that is moved out only at the end, so a throw halfway leaves the
    // caller's item unchanged.
    AIContextItem decoded;
    json.at("id").get_to(decoded.id);
    json.at("path").get_to(decoded.path);
    // A null counts the same as a missing key, and the optional stays empty.
    if (const auto resolved = json.find("resolvedPath"); resolved != json.end() && !resolved->is_null())
        decoded.resolvedPath = resolved->get<std::string>();
    json.at("name").get_to(decoded.name);
    json.at("scope").get_to(decoded.scope);
    json.at("kind").get_to(decoded.kind);
    json.at("provider").get_to(decoded.provider);
    json.at("source").get_to(decoded.source);
    const auto& logical = json.at("logicalBytes");
    const auto& allocated = json.at("allocatedBytes");
    // The library would quietly convert 1.5 to 1, so the type is checked before the values are
    // read.
    if (!logical.is_number_integer() || !allocated.is_number_integer())
        throw nlohmann::ordered_json::type_error::create(302, "byte counts must be integers", &json);
    decoded.logicalBytes = logical.get<std::int64_t>();
    decoded.allocatedBytes = allocated.get<std::int64_t>();
    const auto& modified = json.at("modified");
    // Whole numbers pass as well as fractions: 60 reads back as one minute past the reference
    // date.
    if (!modified.is_number())
        throw nlohmann::ordered_json::type_error::create(302, "\"modified\" must be a number", &json);
    decoded.modified = AIContextDate(std::chrono::duration<double>(modified.get<double>() + referenceDateOffset));
    json.at("applicability").get_to(decoded.applicability);
    if (const auto unreadable = json.find("unreadable"); unreadable != json.end() && !unreadable->is_null())
        decoded.unreadable = unreadable->get<bool>();
    item = std::move(decoded);
}

std::expected<AIContextItem, AIContextItemDecodingError> itemFromJSON(const nlohmann::ordered_json& json)
{
    // Only the library's exceptions become an error value; others, such as a failed allocation,
    // pass through to the caller.
    try {
        AIContextItem item;
        from_json(json, item);
        return item;
    } catch (const nlohmann::ordered_json::exception& error) {
        return std::unexpected(
            AIContextItemDecodingError {fmt::format("The context file record could not be read: {}", error.what())});
    }
}

} // namespace ContextCore

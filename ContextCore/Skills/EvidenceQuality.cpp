#include "ContextCore/Skills/EvidenceQuality.h"

#include <nlohmann/json.hpp>

#include <string>

namespace ContextCore {

void to_json(nlohmann::ordered_json& json, EvidenceQuality quality)
{
    json = toString(quality);
}

void from_json(const nlohmann::ordered_json& json, EvidenceQuality& quality)
{
    const auto value = fromString<EvidenceQuality>(json.get<std::string>());
    if (!value)
        throw nlohmann::ordered_json::other_error::create(501, "unknown evidence quality: " + json.dump(), &json);
    quality = *value;
}

} // namespace ContextCore

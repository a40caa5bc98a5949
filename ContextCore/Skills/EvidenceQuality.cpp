/*
 * Converts an evidence quality to and from JSON through the shared raw-value helpers, passing
 * "evidence quality" as the label for reading.
 */
#include "ContextCore/Skills/EvidenceQuality.h"

#include "ContextCore/Support/RawValueJson.h"

namespace ContextCore {

void to_json(nlohmann::ordered_json& json, EvidenceQuality quality)
{
    writeRawValue(json, quality);
}

void from_json(const nlohmann::ordered_json& json, EvidenceQuality& quality)
{
    readRawValue(json, quality, "evidence quality");
}

} // namespace ContextCore

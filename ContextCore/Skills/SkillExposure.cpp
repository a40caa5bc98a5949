/*
 * Maps an exposure to a JSON object and back under the same six keys, which must stay in step in
 * both functions. Writing replaces whatever the target held.
 */
#include "ContextCore/Skills/SkillExposure.h"

#include <nlohmann/json.hpp>

namespace ContextCore {

void to_json(nlohmann::ordered_json& json, const SkillExposure& exposure)
{
    json = nlohmann::ordered_json::object();
    json["logicalPath"] = exposure.logicalPath;
    json["resolvedPath"] = exposure.resolvedPath;
    json["source"] = exposure.source;
    json["scope"] = exposure.scope;
    json["provider"] = exposure.provider;
    json["applicability"] = exposure.applicability;
}

void from_json(const nlohmann::ordered_json& json, SkillExposure& exposure)
{
    // Every key is required: at() throws when one is missing, leaving the fields assigned before
    // it already changed.
    exposure.logicalPath = json.at("logicalPath").get<std::string>();
    exposure.resolvedPath = json.at("resolvedPath").get<std::string>();
    exposure.source = json.at("source").get<std::string>();
    exposure.scope = json.at("scope").get<AIContextScope>();
    exposure.provider = json.at("provider").get<AIContextProvider>();
    exposure.applicability = json.at("applicability").get<AIContextOrigin>();
}

} // namespace ContextCore

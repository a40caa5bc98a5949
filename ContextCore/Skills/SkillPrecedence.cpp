/*
 * Converts a precedence outcome to and from JSON, with the state stored as its raw text.
 */
#include "ContextCore/Skills/SkillPrecedence.h"

#include "ContextCore/Support/RawValueJson.h"

#include <string>

namespace ContextCore {

void to_json(nlohmann::ordered_json& json, SkillPrecedence::State state)
{
    writeRawValue(json, state);
}

void from_json(const nlohmann::ordered_json& json, SkillPrecedence::State& state)
{
    readRawValue(json, state, "precedence state");
}

void to_json(nlohmann::ordered_json& json, const SkillPrecedence& precedence)
{
    json = nlohmann::ordered_json::object();
    json["state"] = precedence.state;
    // The key is left out when no winner is named, as for coexisting and unverified outcomes.
    if (precedence.preferredDefinitionID)
        json["preferredDefinitionID"] = *precedence.preferredDefinitionID;
    json["source"] = precedence.source;
}

void from_json(const nlohmann::ordered_json& json, SkillPrecedence& precedence)
{
    precedence.state = json.at("state").get<SkillPrecedence::State>();
    // Cleared first so that a reused object keeps no old winner; a missing key and a null both
    // leave it empty. The state and source are required, and at() throws without them.
    precedence.preferredDefinitionID.reset();
    if (const auto found = json.find("preferredDefinitionID"); found != json.end() && !found->is_null())
        precedence.preferredDefinitionID = found->get<std::string>();
    precedence.source = json.at("source").get<std::string>();
}

} // namespace ContextCore

#pragma once

#include "ContextCore/Discovery/AIContextVocabulary.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace ContextCore {

// One route through which a physical skill definition is visible: one discovered skill item seen
// from the definition's side.
struct SkillExposure {
    // The definition file's path as discovered along this route, through any link on the way.
    std::string logicalPath;
    // The physical path the route leads to; equal to logicalPath when no link is on the way.
    std::string resolvedPath;
    std::string source;
    AIContextScope scope = AIContextScope::global;
    AIContextProvider provider = AIContextProvider::codex;
    AIContextOrigin applicability = AIContextOrigin::conditional;

    const std::string& id() const { return logicalPath; }

    friend bool operator==(const SkillExposure&, const SkillExposure&) = default;
};

void to_json(nlohmann::ordered_json& json, const SkillExposure& exposure);
void from_json(const nlohmann::ordered_json& json, SkillExposure& exposure);

} // namespace ContextCore

#pragma once

#include "ContextCore/Support/RawValue.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ContextCore {

// The same-name precedence outcome for one skill record in one runtime.
struct SkillPrecedence {
    enum class State {
        preferred, // this definition wins over the others of the same name
        shadowed, // another definition of the same name wins
        coexisting, // the runtime lists the same-name definitions side by side
        unverified, // no winner could be established
    };

    State state = State::unverified;
    std::optional<std::string> preferredDefinitionID;
    // The rule applied: a vendor documentation address, or a sentence when no rule qualified.
    std::string source;

    friend bool operator==(const SkillPrecedence&, const SkillPrecedence&) = default;
};

template <> struct RawValueTable<SkillPrecedence::State> {
    static constexpr std::array entries {
        std::pair {SkillPrecedence::State::preferred, std::string_view("preferred")},
        std::pair {SkillPrecedence::State::shadowed, std::string_view("shadowed")},
        std::pair {SkillPrecedence::State::coexisting, std::string_view("coexisting")},
        std::pair {SkillPrecedence::State::unverified, std::string_view("unverified")},
    };
};

void to_json(nlohmann::ordered_json& json, SkillPrecedence::State state);
void from_json(const nlohmann::ordered_json& json, SkillPrecedence::State& state);
void to_json(nlohmann::ordered_json& json, const SkillPrecedence& precedence);
void from_json(const nlohmann::ordered_json& json, SkillPrecedence& precedence);

} // namespace ContextCore

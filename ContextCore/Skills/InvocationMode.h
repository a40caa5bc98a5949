#pragma once

#include "ContextCore/Support/RawValue.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string_view>
#include <utility>

namespace ContextCore {

// How one runtime may invoke one skill. The raw values are the labels people see.
enum class InvocationMode {
    automatic, // the agent may invoke the skill on its own
    manualOnly, // only a direct user invocation runs it
    modelOnly, // only the model invokes it
    disabled, // neither invokes it
    unsupported, // the runtime has no route to the skill
    unverified, // no mode was established; the user should review it
};

template <> struct RawValueTable<InvocationMode> {
    static constexpr std::array entries {
        std::pair {InvocationMode::automatic, std::string_view("Auto-invocable")},
        std::pair {InvocationMode::manualOnly, std::string_view("Manual only")},
        std::pair {InvocationMode::modelOnly, std::string_view("Model only")},
        std::pair {InvocationMode::disabled, std::string_view("Disabled")},
        std::pair {InvocationMode::unsupported, std::string_view("Not exposed")},
        std::pair {InvocationMode::unverified, std::string_view("Needs review")},
    };
};

void to_json(nlohmann::ordered_json& json, InvocationMode mode);
void from_json(const nlohmann::ordered_json& json, InvocationMode& mode);

} // namespace ContextCore

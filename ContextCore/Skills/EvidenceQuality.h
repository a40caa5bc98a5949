#pragma once

#include "ContextCore/Support/RawValue.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string_view>
#include <utility>

namespace ContextCore {

// How strongly a number or a finding is backed by evidence. Other parts store its raw value.
enum class EvidenceQuality {
    measured,
    derived,
    estimated,
    partial,
    unavailable,
};

template <> struct RawValueTable<EvidenceQuality> {
    static constexpr std::array entries {
        std::pair {EvidenceQuality::measured, std::string_view("Measured")},
        std::pair {EvidenceQuality::derived, std::string_view("Derived")},
        std::pair {EvidenceQuality::estimated, std::string_view("Estimated")},
        std::pair {EvidenceQuality::partial, std::string_view("Partial")},
        std::pair {EvidenceQuality::unavailable, std::string_view("Unavailable")},
    };
};

void to_json(nlohmann::ordered_json& json, EvidenceQuality quality);
void from_json(const nlohmann::ordered_json& json, EvidenceQuality& quality);

} // namespace ContextCore

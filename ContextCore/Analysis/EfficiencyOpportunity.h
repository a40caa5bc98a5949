#pragma once

#include "ContextCore/Support/RawValue.h"

#include <string>
#include <string_view>

namespace ContextCore {

// The raw values are also the display texts.
enum class OpportunityConfidence {
    high,
    review,
};

template <> struct RawValueTable<OpportunityConfidence> {
    static constexpr std::array entries {
        std::pair {OpportunityConfidence::high, std::string_view("High confidence")},
        std::pair {OpportunityConfidence::review, std::string_view("Review signal")},
    };
};

// One review signal. Ids of signals drawn from telemetry begin with "otel:", those drawn from
// redundancy findings with "skill:".
struct EfficiencyOpportunity {
    std::string id;
    std::string title;
    std::string scope;
    std::string evidence;
    std::string action;
    std::string limitation; // what the evidence does not prove
    OpportunityConfidence confidence = OpportunityConfidence::review;

    friend bool operator==(const EfficiencyOpportunity&, const EfficiencyOpportunity&) = default;
};

} // namespace ContextCore

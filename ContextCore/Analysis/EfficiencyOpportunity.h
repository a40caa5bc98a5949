#pragma once

#include <string>

namespace ContextCore {

enum class OpportunityConfidence {
    high,
    review,
};

// One review signal of the efficiency analysis of local telemetry.
struct EfficiencyOpportunity {
    std::string id;
    std::string title;
    std::string scope;
    std::string evidence;
    std::string action;
    std::string limitation;
    OpportunityConfidence confidence = OpportunityConfidence::review;

    friend bool operator==(const EfficiencyOpportunity&, const EfficiencyOpportunity&) = default;
};

} // namespace ContextCore

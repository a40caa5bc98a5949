#pragma once

#include "ContextCore/Changes/SkillChangePlan.h"
#include "ContextCore/Support/UUID.h"

#include <string>
#include <vector>

namespace Ferrowind {

// A group of prepared plans shown together in the apply sheet and applied in this order. The plans
// live in the manager that prepared them, which the presenter hands to the sheet with the batch.
struct CleanupBatch {
    ContextCore::UUID id = ContextCore::UUID::random();
    std::string title;
    std::vector<ContextCore::SkillChangePlan> plans;
    std::string impact;

    friend bool operator==(const CleanupBatch&, const CleanupBatch&) = default;
};

} // namespace Ferrowind

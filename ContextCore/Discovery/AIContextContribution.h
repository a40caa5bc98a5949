#pragma once

#include "ContextCore/Discovery/AIContextItem.h"

#include <string>

namespace ContextCore {

// One file's share in a folder ranking, with how it reaches the agent as seen from that folder
// (which may differ from the item's own applicability).
struct AIContextContribution {
    AIContextItem item;
    AIContextOrigin origin = AIContextOrigin::local;

    // "<item id>:<origin raw value>", so one file contributing with two origins has two ids.
    std::string id() const { return item.id + ":" + std::string(toString(origin)); }

    friend bool operator==(const AIContextContribution&, const AIContextContribution&) = default;
};

} // namespace ContextCore

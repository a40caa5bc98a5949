#pragma once

#include "ContextCore/Discovery/AIContextItem.h"

#include <memory>
#include <string>

namespace ContextCore {

// One file's share in a folder ranking, with how it reaches the agent as seen from that folder
// (which may differ from the item's own applicability).
//
// A scan ranks thousands of folders and a home-level file reaches every one of them, so the
// contributions of one file share a single immutable copy of its item instead of each holding
// its own. Equality still compares the item's values, not the shared copy's address.
struct AIContextContribution {
    AIContextContribution() = default;
    AIContextContribution(AIContextItem item, AIContextOrigin origin)
        : origin(origin)
        , shared_(std::make_shared<const AIContextItem>(std::move(item)))
    {
    }
    AIContextContribution(std::shared_ptr<const AIContextItem> item, AIContextOrigin origin)
        : origin(origin)
        , shared_(std::move(item))
    {
    }

    // The contributing file.
    const AIContextItem& item() const
    {
        static const AIContextItem none;
        return shared_ ? *shared_ : none;
    }
    // The shared copy, for building further contributions of the same file without copying it.
    const std::shared_ptr<const AIContextItem>& sharedItem() const { return shared_; }

    AIContextOrigin origin = AIContextOrigin::local;

    // "<item id>:<origin raw value>", so one file contributing with two origins has two ids.
    std::string id() const { return item().id + ":" + std::string(toString(origin)); }

    friend bool operator==(const AIContextContribution& a, const AIContextContribution& b)
    {
        return a.origin == b.origin && (a.shared_ == b.shared_ || a.item() == b.item());
    }

private:
    std::shared_ptr<const AIContextItem> shared_;
};

} // namespace ContextCore

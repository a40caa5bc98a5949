#include "ContextCore/Analysis/SkillRedundancyFinding.h"

#include <algorithm>

namespace ContextCore {

bool SkillRedundancyFinding::isActionable() const
{
    return std::ranges::any_of(members, [](const SkillRedundancyMember& member) { return !member.isManagedCache; });
}

} // namespace ContextCore

/*
 * Adds up the sizes of a plan's file contents, leaving path names out.
 */
#include "ContextCore/Changes/SkillChangePlan.h"

namespace ContextCore {

std::uint64_t SkillChangePlan::fileBytes() const
{
    std::uint64_t total = 0;
    for (const auto& [path, bytes] : files)
        total += bytes.size();
    return total;
}

} // namespace ContextCore

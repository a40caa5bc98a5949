/*
 * Walks the records afresh on each call, so both counts follow later edits to the vector; an empty
 * catalog gives zero for both.
 */
#include "ContextCore/Skills/SkillCatalogSnapshot.h"

#include <algorithm>

namespace ContextCore {

int SkillCatalogSnapshot::exposureCount() const
{
    std::size_t count = 0;
    for (const SkillRecord& record : records)
        count += record.exposures.size();
    return static_cast<int>(count);
}

int SkillCatalogSnapshot::reviewCount() const
{
    return static_cast<int>(
        std::ranges::count_if(records, [](const SkillRecord& record) { return record.needsReview(); }));
}

} // namespace ContextCore

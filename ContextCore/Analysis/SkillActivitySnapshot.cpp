/*
 * Joins a coverage entry's first and last day into one text, collapsing equal days.
 */
#include "ContextCore/Analysis/SkillActivitySnapshot.h"

namespace ContextCore {

std::optional<std::string> SkillActivityCoverage::dayRange() const
{
    if (!firstDay || !lastDay)
        return std::nullopt;
    if (*firstDay == *lastDay)
        return *firstDay;
    return *firstDay + " to " + *lastDay;
}

} // namespace ContextCore

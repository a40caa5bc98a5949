/*
 * Turns a sort key into its menu title and back; the way back searches through toString, so the
 * two can't drift apart.
 */
#include "app/Sources/ProjectSort.h"

namespace Ferrowind {

QString toString(ProjectSort sort)
{
    switch (sort) {
    case ProjectSort::name:
        return QStringLiteral("Name");
    case ProjectSort::files:
        return QStringLiteral("Files");
    case ProjectSort::size:
        return QStringLiteral("Context size");
    }
    return {};
}

std::optional<ProjectSort> projectSortFromString(const QString& text)
{
    // Needs the exact title: "Files" matches, "files" gives nullopt.
    for (ProjectSort sort : allProjectSorts)
        if (toString(sort) == text)
            return sort;
    return std::nullopt;
}

} // namespace Ferrowind

#pragma once

#include <QString>

#include <array>
#include <optional>

namespace Ferrowind {

// The sort key of the projects screen; the raw value is its title in the menu.
enum class ProjectSort { name, files, size };

inline constexpr std::array allProjectSorts = {ProjectSort::name, ProjectSort::files, ProjectSort::size};

QString toString(ProjectSort sort);
std::optional<ProjectSort> projectSortFromString(const QString& text);

} // namespace Ferrowind

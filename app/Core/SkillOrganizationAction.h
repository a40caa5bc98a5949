#pragma once

#include <QString>

#include <optional>

namespace Ferrowind {

// The bulk change of an organization sheet, in menu order. The library screen asks for one and the
// skills family's sheet carries it out, so the type sits below both.
enum class SkillOrganizationAction { move, share, invocation, cleanup };

// The sheet's title, which is also the action's raw value: "Move skills", "Share with agents", "Set
// invocation", "Clean up duplicates".
QString organizationActionTitle(SkillOrganizationAction action);
// Exactly one of the four titles gives its action.
std::optional<SkillOrganizationAction> organizationActionFromTitle(const QString& text);

} // namespace Ferrowind

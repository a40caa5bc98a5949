/*
 * Maps each organization action to its title and back, with the title switch as the single source
 * of the texts. The reverse lookup compares exact, case-sensitive strings.
 */
#include "app/Core/SkillOrganizationAction.h"

#include <array>

namespace Ferrowind {

namespace {

// The reverse lookup walks this list, so a new action has to be added here as well as to the
// switch, or its title gives no action.
constexpr std::array actions {SkillOrganizationAction::move, SkillOrganizationAction::share,
    SkillOrganizationAction::invocation, SkillOrganizationAction::cleanup};

} // namespace

QString organizationActionTitle(SkillOrganizationAction action)
{
    switch (action) {
    case SkillOrganizationAction::move:
        return QStringLiteral("Move skills");
    case SkillOrganizationAction::share:
        return QStringLiteral("Share with agents");
    case SkillOrganizationAction::invocation:
        return QStringLiteral("Set invocation");
    case SkillOrganizationAction::cleanup:
        return QStringLiteral("Clean up duplicates");
    }
    return {};
}

std::optional<SkillOrganizationAction> organizationActionFromTitle(const QString& text)
{
    for (SkillOrganizationAction action : actions) {
        if (organizationActionTitle(action) == text)
            return action;
    }
    return std::nullopt;
}

} // namespace Ferrowind

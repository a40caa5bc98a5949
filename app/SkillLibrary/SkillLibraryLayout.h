#pragma once

#include <algorithm>

// The skill library's width rules, in points.
namespace Ferrowind::SkillLibraryLayout {

inline constexpr int contentPadding = 22;
inline constexpr int guideWidth = 280;
inline constexpr int guideSpacing = 20;
inline constexpr int inspectorWidth = 360;
inline constexpr int inspectorSpacing = 18;

// The guide stands beside the workspace only from 1180 points of usable width.
constexpr bool guideBeside(int usableWidth, bool guideOpen)
{
    return guideOpen && usableWidth >= 1180;
}

// The workspace column's width: beside the guide it gives up the guide, the gap and the padding.
constexpr int workspaceWidth(int usableWidth, bool guideOpen)
{
    const int taken
        = guideBeside(usableWidth, guideOpen) ? 2 * contentPadding + guideWidth + guideSpacing : 2 * contentPadding;
    return std::max(0, usableWidth - taken);
}

// From 1000 points the inspector stands beside the ledger.
constexpr bool inspectorBeside(int workspaceWidth)
{
    return workspaceWidth >= 1000;
}

constexpr int ledgerWidth(int workspaceWidth)
{
    return inspectorBeside(workspaceWidth) ? workspaceWidth - inspectorWidth - inspectorSpacing : workspaceWidth;
}

// From 820 points the ledger shows columns with headings, below that stacked rows.
constexpr bool ledgerColumns(int ledgerWidth)
{
    return ledgerWidth >= 820;
}

} // namespace Ferrowind::SkillLibraryLayout

/*
 * Keeps the host's inputs apart from what the user did (the fold and the opened ids) and works out
 * counts and titles from both when asked. Nothing derived is stored, so a setter has no second
 * value to bring up to date. Replacing the list leaves the fold and the opened ids alone.
 */
#include "app/Diagnostics/EfficiencyOpportunityPanelState.h"

#include <algorithm>

namespace Ferrowind {

EfficiencyOpportunityPanelState::EfficiencyOpportunityPanelState(Inputs inputs)
    : inputs_(std::move(inputs))
{
    // A negative limit becomes 0, which folds every card away; a given column count becomes at
    // least 1.
    inputs_.maxVisible = std::max(inputs_.maxVisible, 0);
    if (inputs_.columnCount)
        inputs_.columnCount = std::max(*inputs_.columnCount, 1);
}

void EfficiencyOpportunityPanelState::setOpportunities(std::vector<ContextCore::EfficiencyOpportunity> opportunities)
{
    inputs_.opportunities = std::move(opportunities);
}

void EfficiencyOpportunityPanelState::setCopyCount(std::optional<int> copyCount)
{
    inputs_.copyCount = copyCount;
}

void EfficiencyOpportunityPanelState::toggleExpanded(const std::string& id)
{
    // erase() returns how many ids it removed: 1 closes an open card, 0 means it was closed and is
    // now opened.
    if (!expanded_.erase(id))
        expanded_.insert(id);
}

int EfficiencyOpportunityPanelState::visibleCount() const
{
    const int count = static_cast<int>(inputs_.opportunities.size());
    return showAll_ ? count : std::min(count, inputs_.maxVisible);
}

bool EfficiencyOpportunityPanelState::showsFoldControl() const
{
    // Ignores showAll_, so the control remains while unfolded and can fold the list again. Five
    // signals with a limit of 3 show it; three do not.
    return inputs_.maxVisible < static_cast<int>(inputs_.opportunities.size());
}

QString EfficiencyOpportunityPanelState::foldTitle() const
{
    if (showAll_)
        return QStringLiteral("Show fewer signals");
    return QStringLiteral("Show all %1 signals").arg(inputs_.opportunities.size());
}

int EfficiencyOpportunityPanelState::copyCount() const
{
    return inputs_.copyCount.value_or(static_cast<int>(inputs_.opportunities.size()));
}

bool EfficiencyOpportunityPanelState::showsCopyAll() const
{
    // An explicit count of 0 hides the button even when the list has signals.
    return inputs_.hasCopyAll && copyCount() >= 1;
}

QString EfficiencyOpportunityPanelState::copyAllTitle() const
{
    const int count = copyCount();
    return QStringLiteral("Copy all %1 %2")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("issue") : QStringLiteral("issues"));
}

bool EfficiencyOpportunityPanelState::offersInvestigationBrief(const ContextCore::EfficiencyOpportunity& opportunity)
{
    return opportunity.id.starts_with("otel:");
}

QString EfficiencyOpportunityPanelState::emptyText()
{
    return QStringLiteral(
        "No evidence-backed review signal in the available data. Missing coverage is not a clean bill of health.");
}

} // namespace Ferrowind

#pragma once

#include "ContextCore/Analysis/EfficiencyOpportunity.h"

#include <QString>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Ferrowind {

// Everything the efficiency opportunity panel shows, without widgets: the host's inputs, the fold
// and the cards opened, and the texts and counts drawn from them. Hosts may drive and test it alone.
class EfficiencyOpportunityPanelState {
public:
    struct Inputs {
        QString title;
        QString sourceNote;
        // In display order; ids are unique.
        std::vector<ContextCore::EfficiencyOpportunity> opportunities;
        // Cards shown while folded; not negative.
        int maxVisible = 0;
        // Equal columns; none means as many columns of at least 300 points as fit.
        std::optional<int> columnCount;
        // The number on the copy-all button; none means the number of opportunities.
        std::optional<int> copyCount;
        // Whether the host supplies a copy-all action.
        bool hasCopyAll = false;
    };

    explicit EfficiencyOpportunityPanelState(Inputs inputs);

    const Inputs& inputs() const { return inputs_; }
    // A new list from the host; the fold and the opened cards stay as the user left them.
    void setOpportunities(std::vector<ContextCore::EfficiencyOpportunity> opportunities);
    void setCopyCount(std::optional<int> copyCount);

    bool showAll() const { return showAll_; }
    void toggleShowAll() { showAll_ = !showAll_; }
    bool isExpanded(const std::string& id) const { return expanded_.contains(id); }
    void toggleExpanded(const std::string& id);

    int visibleCount() const;
    bool showsFoldControl() const;
    // "Show all 5 signals" or "Show fewer signals".
    QString foldTitle() const;
    int copyCount() const;
    bool showsCopyAll() const;
    // "Copy all 1 issue", "Copy all 4 issues".
    QString copyAllTitle() const;
    // Only signals drawn from telemetry carry an investigation brief.
    static bool offersInvestigationBrief(const ContextCore::EfficiencyOpportunity& opportunity);
    static QString emptyText();

private:
    Inputs inputs_;
    bool showAll_ = false;
    std::set<std::string> expanded_;
};

} // namespace Ferrowind

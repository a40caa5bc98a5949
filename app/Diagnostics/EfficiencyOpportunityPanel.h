#pragma once

#include "app/Diagnostics/EfficiencyOpportunityPanelState.h"
#include "app/Shell/Panel.h"

#include <functional>
#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace Ferrowind {

class FerrowindButton;
class HeightForWidthLayout;

// One review signal as a card: its title and confidence, scope and action, and on request its
// evidence and limitation. Signals drawn from telemetry also copy an investigation brief.
class OpportunityRow : public QWidget {
    Q_OBJECT
public:
    OpportunityRow(const ContextCore::EfficiencyOpportunity& opportunity, bool expanded, QWidget* parent = nullptr);

    const ContextCore::EfficiencyOpportunity& opportunity() const { return opportunity_; }
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

    FerrowindButton* evidenceButton() const { return evidenceButton_; }
    // None for signals not drawn from telemetry.
    FerrowindButton* briefButton() const { return briefButton_; }
    QWidget* evidence() const { return evidence_; }

    // Puts the telemetry brief of this one signal on the clipboard.
    void copyInvestigationBrief();

signals:
    void expandedToggled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ContextCore::EfficiencyOpportunity opportunity_;
    bool expanded_;
    FerrowindButton* evidenceButton_ = nullptr;
    FerrowindButton* briefButton_ = nullptr;
    QWidget* evidence_ = nullptr;
};

// A panel of evidence-backed review signals for a host (the redundancy review, run telemetry): the
// host's title and source note, an optional copy-all action, and the cards folded to the host's
// count with a control that unfolds them. It changes nothing but the clipboard.
class EfficiencyOpportunityPanel : public Panel {
    Q_OBJECT
public:
    EfficiencyOpportunityPanel(const QString& title, const QString& sourceNote,
        std::vector<ContextCore::EfficiencyOpportunity> opportunities, int maxVisible,
        std::optional<int> columnCount = std::nullopt, std::optional<int> copyCount = std::nullopt,
        std::function<void()> onCopyAll = {}, QWidget* parent = nullptr);

    const EfficiencyOpportunityPanelState& state() const { return state_; }
    // A new list (and copy count) from the host; the fold and opened cards are kept.
    void setOpportunities(
        std::vector<ContextCore::EfficiencyOpportunity> opportunities, std::optional<int> copyCount = std::nullopt);

    FerrowindButton* copyAllButton() const { return copyAll_; }
    FerrowindButton* foldButton() const { return fold_; }
    QLabel* emptyLabel() const { return empty_; }
    QList<OpportunityRow*> rows() const { return rows_; }

private:
    void rebuild();

    EfficiencyOpportunityPanelState state_;
    std::function<void()> onCopyAll_;
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
    FerrowindButton* copyAll_ = nullptr;
    FerrowindButton* fold_ = nullptr;
    QLabel* empty_ = nullptr;
    QList<OpportunityRow*> rows_;
};

} // namespace Ferrowind

#pragma once

#include "app/Telemetry/TelemetryFormat.h"
#include "app/Telemetry/TelemetryPanelState.h"

#pragma push_macro("signals")
#undef signals
#include "ContextCore/Analysis/EfficiencyOpportunity.h"
#pragma pop_macro("signals")

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace Ferrowind {

class BreakdownPanel;
class Disclosure;
class RecentRunsPanel;

// Builds the review-signal panel the dashboard shows; it lives with the diagnostics screens, so the
// window hands it in.
using OpportunityPanelFactory = std::function<QWidget*(const QString& title, const QString& sourceNote,
    std::vector<ContextCore::EfficiencyOpportunity> opportunities, int maxVisible, std::optional<int> columnCount,
    std::function<void()> onCopyAll)>;

// What one agent's local telemetry recorded over the last 24 hours: a headline with counts, the
// limits of the evidence, Codex's recent runs, the review signals, the headline measurements with
// their breakdowns, and the source notes. Everything is computed from the snapshot and runtime it is
// given; its only effect is the clipboard.
class OTelDashboardView : public QWidget {
    Q_OBJECT
public:
    // `state` is the host's and outlives the view; none keeps the state in the view.
    OTelDashboardView(ContextCore::ObservabilitySnapshot snapshot, ContextCore::AgentRuntime runtime,
        OpportunityPanelFactory opportunityPanel = {}, TelemetryPanelState* state = nullptr, QWidget* parent = nullptr);

    static QString headline(const ContextCore::ObservabilitySnapshot& snapshot, ContextCore::AgentRuntime runtime);
    static QString evidenceCaption(ContextCore::AgentRuntime runtime);
    std::vector<ContextCore::EfficiencyOpportunity> reviewSignals() const;
    // Copies the telemetry brief of the review signals; nothing when there is none.
    void copyAll() const;

    QLabel* headlineLabel() const { return headline_; }
    QLabel* captionLabel() const { return caption_; }
    QLabel* cautionLabel() const { return caution_; }
    RecentRunsPanel* recentRuns() const { return runs_; }
    QWidget* opportunityPanel() const { return opportunities_; }
    Disclosure* measurements() const { return measurements_; }
    Disclosure* sourceNotes() const { return notes_; }
    // Built when "Measurements and breakdowns" is first opened.
    QList<QWidget*> signalTiles() const { return tiles_; }
    QList<BreakdownPanel*> breakdownPanels() const { return breakdowns_; }

private:
    QWidget* buildMeasurements();
    QWidget* buildNotes() const;
    QWidget* signalTile(ContextCore::TelemetrySignal signal, const ContextCore::TelemetryValue& value) const;

    ContextCore::ObservabilitySnapshot snapshot_;
    ContextCore::AgentRuntime runtime_;
    TelemetryPanelState ownState_;
    TelemetryPanelState* state_;
    QLabel* headline_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* caution_ = nullptr;
    RecentRunsPanel* runs_ = nullptr;
    QWidget* opportunities_ = nullptr;
    Disclosure* measurements_ = nullptr;
    Disclosure* notes_ = nullptr;
    QList<QWidget*> tiles_;
    QList<BreakdownPanel*> breakdowns_;
};

} // namespace Ferrowind

#pragma once

#include "app/Shell/Panel.h"
#include "app/Telemetry/TelemetryFormat.h"
#include "app/Telemetry/TelemetryPanelState.h"

#include <QList>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace Ferrowind {

class Disclosure;
class FerrowindButton;
class FirstFitContainer;

// The Codex root-session traces of the last 24 hours, newest first as given: start, duration, root
// service and operation and span count per run, and under each run a prompt to copy that asks an
// agent to investigate that one trace. Five runs until unfolded, then at most twenty.
class RecentRunsPanel : public Panel {
    Q_OBJECT
public:
    static constexpr int foldedCount = 5;
    static constexpr int unfoldedCount = 20;

    // `state` is the host's and outlives the panel; none keeps the state in the panel.
    RecentRunsPanel(std::vector<ContextCore::OTelRun> runs, bool collectorReachable,
        TelemetryPanelState* state = nullptr, QWidget* parent = nullptr);

    bool isExpanded() const { return state_->runsExpanded; }
    void setExpanded(bool expanded);
    int visibleCount() const;
    // The show-all button, or none with five runs or fewer.
    FerrowindButton* foldButton() const { return fold_; }
    QList<FirstFitContainer*> runRows() const { return rows_; }
    QList<Disclosure*> evidenceGroups() const { return groups_; }
    QList<QWidget*> dividers() const { return dividers_; }
    QLabel* emptyLabel() const { return empty_; }
    // Puts the investigation prompt of the visible run `index` on the clipboard.
    void copyInvestigation(int index) const;

    static QString foldTitle(int count, bool expanded);

private:
    void rebuild();
    QWidget* runRow(const ContextCore::OTelRun& run, bool compact) const;

    std::vector<ContextCore::OTelRun> runs_;
    bool collectorReachable_;
    TelemetryPanelState ownState_;
    TelemetryPanelState* state_;
    QVBoxLayout* runsColumn_ = nullptr;
    FerrowindButton* fold_ = nullptr;
    QLabel* empty_ = nullptr;
    QList<FirstFitContainer*> rows_;
    QList<Disclosure*> groups_;
    QList<QWidget*> dividers_;
};

} // namespace Ferrowind

#pragma once

#include <QSet>
#include <QString>

namespace Ferrowind {

// What the user unfolded on the telemetry dashboard. The dashboard is rebuilt for every new snapshot;
// its host keeps this so the open groups, the unfolded run list and the unfolded breakdowns survive
// for as long as the screen stays on screen. Runs are keyed by trace id, breakdowns by section title.
struct TelemetryPanelState {
    bool measurementsOpen = false;
    bool notesOpen = false;
    bool runsExpanded = false;
    QSet<QString> openRuns;
    QSet<QString> expandedSections;
};

} // namespace Ferrowind

#pragma once

class QVBoxLayout;
class QWidget;

namespace Ferrowind {

class FerrowindModel;

// The live-signal views of the two runtimes with a telemetry adapter: whether the local collector
// answered and whether the selected agent's data arrived, and the repair checklist both explanatory
// panels copy. They read the model's current snapshot and start no read.
namespace TelemetryConnection {

// The status panel: icon, title, detail, the reason of an outage, and the evidence badge.
QWidget* connectionStatus(FerrowindModel& model);
// The content of the missing-Claude panel and of the no-activity panel, added to `column`.
void addMissingClaude(FerrowindModel& model, QVBoxLayout* column);
void addNoActivity(FerrowindModel& model, QVBoxLayout* column);
// Puts the checklist of the model's current snapshot and runtime on the clipboard.
void copyConnectionChecklist(const FerrowindModel& model);

} // namespace TelemetryConnection

} // namespace Ferrowind

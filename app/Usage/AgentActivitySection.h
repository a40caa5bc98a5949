#pragma once

#include <QWidget>

namespace Ferrowind {

class ActivityAnswersView;
class AgentRecordedActivityView;
class FerrowindModel;

// The activity answers and the recorded activity of the agent chosen for run telemetry, one above
// the other; both follow the model's selectedTelemetryRuntime.
class AgentActivitySection : public QWidget {
    Q_OBJECT
public:
    explicit AgentActivitySection(FerrowindModel* model, QWidget* parent = nullptr);

    ActivityAnswersView* answers() const { return answers_; }
    AgentRecordedActivityView* recordedActivity() const { return recorded_; }

private:
    ActivityAnswersView* answers_;
    AgentRecordedActivityView* recorded_;
};

} // namespace Ferrowind

/*
 * Stacks the answers view above the recorded activity view and keeps both on the agent selected in
 * the navigation model, which is read once at construction and again on each change signal.
 */
#include "app/Usage/AgentActivitySection.h"

#include "app/Core/FerrowindModel.h"
#include "app/Usage/ActivityAnswersView.h"
#include "app/Usage/AgentRecordedActivityView.h"

#include <QVBoxLayout>

namespace Ferrowind {

AgentActivitySection::AgentActivitySection(FerrowindModel* model, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("agentActivity"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    const auto runtime = model->navigation().selectedTelemetryRuntime();
    answers_ = new ActivityAnswersView(model, runtime, this);
    recorded_ = new AgentRecordedActivityView(model, runtime, this);
    layout->addWidget(answers_);
    layout->addWidget(recorded_);
    // The section is the context object, so the connection ends with it and the lambda cannot
    // reach answers_ or recorded_ afterwards.
    connect(&model->navigation(), &NavigationModel::selectedTelemetryRuntimeChanged, this, [this, model] {
        const auto chosen = model->navigation().selectedTelemetryRuntime();
        answers_->setRuntime(chosen);
        recorded_->setRuntime(chosen);
    });
}

} // namespace Ferrowind

#include "moc_AgentActivitySection.cpp"

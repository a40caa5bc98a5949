#pragma once

#include "app/Telemetry/OTelDashboardView.h"
#include "app/Telemetry/TelemetryPanelState.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace Ferrowind {

class Disclosure;
class FerrowindButton;
class FerrowindModel;
class FirstFitContainer;

// The views the screen hosts from other screen families, built by the window. The activity answers
// and the recorded activity follow the model's selected telemetry runtime themselves.
struct TelemetryViewParts {
    std::function<QWidget*()> activityAnswers;
    std::function<QWidget*()> recordedActivity;
    std::function<QWidget*()> sessionTime;
    OpportunityPanelFactory opportunityPanel;
};

// The run-telemetry screen: one chosen agent's activity answers, recorded history and session time,
// then the live signals of the local telemetry stack (the connection status and the dashboard or an
// explanatory panel) and what the data cannot prove. Keeps no state but what the user unfolded; its
// one action of its own asks the model to check the telemetry endpoint again.
class TelemetryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int compactWidth = 850;
    static constexpr int compactHeight = 700;
    static constexpr int maximumStackWidth = 1220;

    TelemetryView(FerrowindModel& model, TelemetryViewParts parts = {}, QWidget* parent = nullptr);

    static bool isAdapterRuntime(ContextCore::AgentRuntime runtime);
    static QString refreshTitle(bool loading);

    bool isCompact() const { return compact_; }
    int stackSpacing() const;
    int stackPadding() const;

    // The visible arrangement's refresh button, or none for a runtime without an adapter.
    FerrowindButton* refreshButton() const;
    FirstFitContainer* controls() const { return controls_; }
    QWidget* liveSignals() const { return live_; }
    // The parts of the live-signal area now shown; none when absent.
    QWidget* connectionStatus() const { return status_; }
    OTelDashboardView* dashboard() const { return dashboard_; }
    QWidget* missingClaudePanel() const { return missingClaude_; }
    QWidget* noActivityPanel() const { return noActivity_; }
    QLabel* unsupportedLabel() const { return unsupported_; }
    Disclosure* recordedHistory() const { return recorded_; }
    Disclosure* interpretation() const { return interpretation_; }

    // Asks the model to read the telemetry stack again; nothing while a read runs.
    void checkTelemetry();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* heading();
    void rebuildControls();
    QWidget* controlArrangement(bool row);
    void updateRefreshButtons();
    void rebuildLiveSignals();
    void updateCompact();

    FerrowindModel& model_;
    TelemetryViewParts parts_;
    TelemetryPanelState panelState_;
    bool compact_ = false;
    QWidget* stack_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* controlsHost_ = nullptr;
    FirstFitContainer* controls_ = nullptr;
    QList<FerrowindButton*> refreshButtons_;
    Disclosure* recorded_ = nullptr;
    QWidget* live_ = nullptr;
    QVBoxLayout* liveColumn_ = nullptr;
    QWidget* status_ = nullptr;
    OTelDashboardView* dashboard_ = nullptr;
    QWidget* missingClaude_ = nullptr;
    QWidget* noActivity_ = nullptr;
    QLabel* unsupported_ = nullptr;
    Disclosure* interpretation_ = nullptr;
};

} // namespace Ferrowind

/*
 * Creates each main screen without a parent, so the caller takes ownership of what it gets.
 * Screens that host other screens or sheets receive factories for them, which keeps the choice of
 * concrete classes here and out of the hosts. These factories may run long after the function that
 * made them has returned, and they refer to the model by reference, so the model has to outlive
 * the screens.
 */
#include "app/Window/DetailScreens.h"

#include "app/Cleanup/SkillCleanupHistorySheet.h"
#include "app/Cleanup/SkillCleanupWorkbench.h"
#include "app/Core/FerrowindModel.h"
#include "app/Diagnostics/AgentDiagnosticsView.h"
#include "app/Diagnostics/EfficiencyOpportunityPanel.h"
#include "app/Memory/MemoryLibraryView.h"
#include "app/Plugins/PluginInventoryView.h"
#include "app/SessionTime/SessionTimeView.h"
#include "app/Shell/PendingScreen.h"
#include "app/Shell/ScreenHeader.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/SkillLibrary/SkillLibraryView.h"
#include "app/Skills/RedundancyReviewView.h"
#include "app/Skills/SkillLocationMapView.h"
#include "app/Skills/SkillOrganizationSheet.h"
#include "app/Skills/SkillsLedgerView.h"
#include "app/Skills/SkillsModePicker.h"
#include "app/Sources/CoverageView.h"
#include "app/Sources/ProjectsContextView.h"
#include "app/Sources/SourceInventoryView.h"
#include "app/Telemetry/TelemetryView.h"
#include "app/Usage/ActivityAnswersView.h"
#include "app/Usage/AgentRecordedActivityView.h"
#include "app/Usage/FocusDeskView.h"

#include <QVBoxLayout>

namespace Ferrowind::DetailScreens {

QWidget* makeUsageDesk(FerrowindModel& model)
{
    return new FocusDeskView(&model);
}

// The factories capture the reference parameter by reference, which binds to the model itself and
// not to the parameter, so they stay valid after this function returns for as long as the model
// lives.
QWidget* makeSkillsLedger(FerrowindModel& model)
{
    // Modes whose screens are not part of the application yet show a pending screen with the picker.
    return new SkillsLedgerView(model,
        {.plugins = [&model] { return makePluginInventory(model); },
            .cleanup =
                [&model] {
                    // The workbench's history callback returns nothing, so the sheet is presented
                    // right here. The library's historySheet below returns the same kind of sheet
                    // unpresented and leaves showing it to its caller.
                    return new SkillCleanupWorkbench(model,
                        {.history =
                                [&model](QWidget* parent, auto manager, auto completed) {
                                    (new SkillCleanupHistorySheet(
                                         model.jobs(), std::move(manager), std::move(completed), parent))
                                        ->present();
                                },
                            .modePicker = [&model] { return new SkillsModePicker(model); }});
                },
            .library =
                [&model] {
                    // The library gets its own mode picker from a factory, as the workbench does,
                    // because one picker widget can't sit in two screens at once.
                    return new SkillLibraryView(model,
                        {.locationMap = [](std::vector<ContextCore::SkillRecord> records,
                                            SkillLibraryView::OnSelectLocation onSelect,
                                            SkillLibraryView::OnReviewCopies onReviewCopies) -> QWidget* {
                             return new SkillLocationMapView(
                                 std::move(records), std::move(onSelect), std::move(onReviewCopies));
                         },
                            .headerAccessory = [&model]() -> QWidget* { return new SkillsModePicker(model); },
                            .historySheet = [&model](auto manager, auto completed, QWidget* parent) -> SheetDialog* {
                                return new SkillCleanupHistorySheet(
                                    model.jobs(), std::move(manager), std::move(completed), parent);
                            },
                            .organizationSheet = [&model](SkillOrganizationAction action, auto records, auto manager,
                                                     auto refreshed, QWidget* parent) -> SheetDialog* {
                                return new SkillOrganizationSheet(model.jobs(), action, std::move(records),
                                    std::move(manager), std::move(refreshed), parent);
                            }});
                },
            .redundancy =
                [&model](bool compact) {
                    // This adapts the review's setup structure to the panel's constructor. The
                    // opportunities and the copy handler are moved out of the setup, which is
                    // taken by value, so they must not be read from it afterwards.
                    return new RedundancyReviewView(model, compact, [](RecommendationsPanelSetup setup) {
                        auto* panel = new EfficiencyOpportunityPanel(setup.title, setup.sourceNote,
                            std::move(setup.opportunities), setup.maxVisible, setup.columnCount, setup.copyCount,
                            std::move(setup.onCopyAll));
                        // The result pairs the panel with a function that gives it new
                        // opportunities, so the review can update it without knowing its class.
                        // The function holds a plain pointer and may be called only while the
                        // panel exists.
                        return RecommendationsPanel {panel, [panel](auto opportunities, std::optional<int> count) {
                                                         panel->setOpportunities(std::move(opportunities), count);
                                                     }};
                    });
                }});
}

QWidget* makeMemoryLibrary(FerrowindModel& model)
{
    return new MemoryLibraryView(&model);
}

QWidget* makeProjectsContext(FerrowindModel& model)
{
    return new ProjectsContextView(&model);
}

QWidget* makeTelemetry(FerrowindModel& model)
{
    // The hosted views follow the agent chosen for run telemetry.
    const auto follow = [&model](auto* view) {
        // The view is the context object, so the connection ends when the view is destroyed. The
        // handler reads the runtime from the navigation model when it runs. The generic parameter
        // keeps the view's concrete type, which the call to setRuntime needs.
        QObject::connect(&model.navigation(), &NavigationModel::selectedTelemetryRuntimeChanged, view,
            [view, &model] { view->setRuntime(model.navigation().selectedTelemetryRuntime()); });
        return view;
    };
    // The factories copy follow instead of referring to it: it is a local of this function and
    // would be gone by the time a factory runs later.
    return new TelemetryView(model,
        {.activityAnswers =
                [&model, follow] {
                    // The current runtime goes in through the constructor because the connection
                    // made by follow delivers only later changes.
                    return follow(new ActivityAnswersView(&model, model.navigation().selectedTelemetryRuntime()));
                },
            .recordedActivity =
                [&model, follow] {
                    return follow(new AgentRecordedActivityView(&model, model.navigation().selectedTelemetryRuntime()));
                },
            .sessionTime = [&model] { return new SessionTimeView(&model); },
            .opportunityPanel = [](const QString& title, const QString& sourceNote,
                                    std::vector<ContextCore::EfficiencyOpportunity> opportunities, int maxVisible,
                                    std::optional<int> columnCount, std::function<void()> onCopyAll) -> QWidget* {
                // The empty optional fills the place that the redundancy review's panel gives to
                // its copy count; telemetry's factory receives no such number.
                return new EfficiencyOpportunityPanel(title, sourceNote, std::move(opportunities), maxVisible,
                    columnCount, std::nullopt, std::move(onCopyAll));
            }});
}

QWidget* makeSourceInventory(FerrowindModel& model)
{
    return new SourceInventoryView(&model);
}

QWidget* makeCoverage(FerrowindModel& model)
{
    auto* coverage = new CoverageView(&model);
    // The diagnostics view is added from here, and the widget around the host is shown only after
    // that, once it has something in it.
    coverage->agentDiagnosticsHost()->addWidget(new AgentDiagnosticsView(&model));
    coverage->agentDiagnosticsHost()->parentWidget()->show();
    return coverage;
}

// This also serves as the plugins factory of the skills ledger, so a change here reaches that mode
// as well.
QWidget* makePluginInventory(FerrowindModel& model)
{
    return new PluginInventoryView(model);
}

} // namespace Ferrowind::DetailScreens

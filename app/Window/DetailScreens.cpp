#include "app/Window/DetailScreens.h"

#include "app/Cleanup/SkillCleanupHistorySheet.h"
#include "app/Cleanup/SkillCleanupWorkbench.h"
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
#include "app/Skills/SkillsLedgerView.h"
#include "app/Skills/SkillsModePicker.h"
#include "app/Sources/CoverageView.h"
#include "app/Sources/ProjectsContextView.h"
#include "app/Sources/SourceInventoryView.h"
#include "app/Usage/AgentActivitySection.h"
#include "app/Usage/FocusDeskView.h"

#include <QVBoxLayout>

namespace Ferrowind::DetailScreens {

QWidget* makeUsageDesk(FerrowindModel& model)
{
    return new FocusDeskView(&model);
}

QWidget* makeSkillsLedger(FerrowindModel& model)
{
    // Modes whose screens are not part of the application yet show a pending screen with the picker.
    return new SkillsLedgerView(model,
        {.plugins = [&model] { return makePluginInventory(model); },
            .cleanup =
                [&model] {
                    return new SkillCleanupWorkbench(model,
                        {.history =
                                [](QWidget* parent, auto manager, auto completed) {
                                    (new SkillCleanupHistorySheet(std::move(manager), std::move(completed), parent))
                                        ->present();
                                },
                            .modePicker = [&model] { return new SkillsModePicker(model); }});
                },
            .library =
                [&model] {
                    return new SkillLibraryView(model,
                        {.locationMap = [](std::vector<ContextCore::SkillRecord> records,
                                            SkillLibraryView::OnSelectLocation onSelect,
                                            SkillLibraryView::OnReviewCopies onReviewCopies) -> QWidget* {
                             return new SkillLocationMapView(
                                 std::move(records), std::move(onSelect), std::move(onReviewCopies));
                         },
                            .headerAccessory = [&model]() -> QWidget* { return new SkillsModePicker(model); },
                            .historySheet = [](auto manager, auto completed, QWidget* parent) -> SheetDialog* {
                                return new SkillCleanupHistorySheet(std::move(manager), std::move(completed), parent);
                            }});
                },
            .redundancy =
                [&model](bool compact) {
                    return new RedundancyReviewView(model, compact, [](RecommendationsPanelSetup setup) {
                        auto* panel = new EfficiencyOpportunityPanel(setup.title, setup.sourceNote,
                            std::move(setup.opportunities), setup.maxVisible, setup.columnCount, setup.copyCount,
                            std::move(setup.onCopyAll));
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
    // Until the telemetry screen exists, its section scrolls through its views under its header.
    auto* screen = new QWidget;
    QVBoxLayout* column = ScreenScaffold::scrollingColumn(screen, 18);
    column->addWidget(
        new ScreenHeader({}, QStringLiteral("run telemetry"), {}, ContextDoodleTopic::telemetry, false, false));
    column->addWidget(new SessionTimeView(&model));
    column->addWidget(new AgentActivitySection(&model));
    column->addStretch(1);
    return screen;
}

QWidget* makeSourceInventory(FerrowindModel& model)
{
    return new SourceInventoryView(&model);
}

QWidget* makeCoverage(FerrowindModel& model)
{
    auto* coverage = new CoverageView(&model);
    coverage->agentDiagnosticsHost()->addWidget(new AgentDiagnosticsView(&model));
    coverage->agentDiagnosticsHost()->parentWidget()->show();
    return coverage;
}

QWidget* makePluginInventory(FerrowindModel& model)
{
    return new PluginInventoryView(model);
}

} // namespace Ferrowind::DetailScreens

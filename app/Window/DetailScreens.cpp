#include "app/Window/DetailScreens.h"

#include "app/Diagnostics/AgentDiagnosticsView.h"
#include "app/Memory/MemoryLibraryView.h"
#include "app/Shell/PendingScreen.h"
#include "app/Sources/CoverageView.h"
#include "app/Sources/ProjectsContextView.h"
#include "app/Sources/SourceInventoryView.h"

#include <QVBoxLayout>

namespace Ferrowind::DetailScreens {

QWidget* makeUsageDesk(FerrowindModel&)
{
    return new PendingScreen({}, QStringLiteral("usage"),
        QStringLiteral("What's left on your Codex, Claude and Grok accounts, and what your "
                       "agents used locally. Recorded runs are in Run telemetry."),
        ContextDoodleTopic::telemetry, true);
}

QWidget* makeSkillsLedger(FerrowindModel&)
{
    return new PendingScreen(QStringLiteral("Skill access"), QStringLiteral("Can Codex use these skills?"),
        QStringLiteral("See what Codex may load automatically, what you invoke manually, and "
                       "what it cannot discover."),
        ContextDoodleTopic::skills);
}

QWidget* makeMemoryLibrary(FerrowindModel& model)
{
    return new MemoryLibraryView(&model);
}

QWidget* makeProjectsContext(FerrowindModel& model)
{
    return new ProjectsContextView(&model);
}

QWidget* makeTelemetry(FerrowindModel&)
{
    return new PendingScreen({}, QStringLiteral("run telemetry"), {}, ContextDoodleTopic::telemetry);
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

} // namespace Ferrowind::DetailScreens

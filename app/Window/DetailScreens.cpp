#include "app/Window/DetailScreens.h"

#include "app/Memory/MemoryLibraryView.h"
#include "app/SessionTime/SessionTimeView.h"
#include "app/Shell/PendingScreen.h"
#include "app/Shell/ScreenHeader.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Sources/CoverageView.h"
#include "app/Sources/ProjectsContextView.h"
#include "app/Sources/SourceInventoryView.h"
#include "app/Usage/FocusDeskView.h"

#include <QVBoxLayout>

namespace Ferrowind::DetailScreens {

QWidget* makeUsageDesk(FerrowindModel& model)
{
    return new FocusDeskView(&model);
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

QWidget* makeTelemetry(FerrowindModel& model)
{
    // Until the telemetry screen exists, its section scrolls through its views under its header.
    auto* screen = new QWidget;
    QVBoxLayout* column = ScreenScaffold::scrollingColumn(screen, 18);
    column->addWidget(
        new ScreenHeader({}, QStringLiteral("run telemetry"), {}, ContextDoodleTopic::telemetry, false, false));
    column->addWidget(new SessionTimeView(&model));
    column->addStretch(1);
    return screen;
}

QWidget* makeSourceInventory(FerrowindModel& model)
{
    return new SourceInventoryView(&model);
}

QWidget* makeCoverage(FerrowindModel& model)
{
    return new CoverageView(&model);
}

} // namespace Ferrowind::DetailScreens

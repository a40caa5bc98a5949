/*
 * Builds the detail screens as PendingScreen widgets that differ only in their fixed texts, doodle
 * topic and flag. The model parameter is unnamed because none of the functions reads it. No parent
 * is passed, so the caller has to place or delete the widget it receives.
 */
#include "app/Shell/DetailScreens.h"

#include "app/Shell/PendingScreen.h"

namespace Ferrowind::DetailScreens {

QWidget* makeUsageDesk(FerrowindModel&)
{
    // Adjacent literals join with nothing between them, so the space ending the first piece keeps
    // "your agents" apart; the other split texts rely on the same. This is the one call that sets
    // the last argument instead of taking its default.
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

QWidget* makeMemoryLibrary(FerrowindModel&)
{
    return new PendingScreen({}, QStringLiteral("memory"),
        QStringLiteral("See what agents can remember. Keep the useful context."), ContextDoodleTopic::explore);
}

QWidget* makeProjectsContext(FerrowindModel&)
{
    return new PendingScreen(QStringLiteral("Project context"), QStringLiteral("Instructions and skills by project"),
        QStringLiteral("These files were discovered for each project. Availability does not "
                       "mean they were loaded into a live prompt."),
        ContextDoodleTopic::projects);
}

QWidget* makeTelemetry(FerrowindModel&)
{
    // The third argument is empty too, so this screen passes no descriptive text.
    return new PendingScreen({}, QStringLiteral("run telemetry"), {}, ContextDoodleTopic::telemetry);
}

QWidget* makeSourceInventory(FerrowindModel&)
{
    return new PendingScreen(QStringLiteral("Raw evidence"), QStringLiteral("Where context definitions live"),
        QStringLiteral("These are discovery groups, not separate skill stores. One physical "
                       "file can have several agent exposures."),
        ContextDoodleTopic::sources);
}

QWidget* makeCoverage(FerrowindModel&)
{
    // Uses the same doodle topic as the source inventory.
    return new PendingScreen({}, QStringLiteral("diagnostics"),
        QStringLiteral("Find broken agent setup, see its impact, and copy a fix to your agent."),
        ContextDoodleTopic::sources);
}

} // namespace Ferrowind::DetailScreens

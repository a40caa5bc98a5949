/*
 * Starts the whole application against a chosen home folder and lets a test wait for its refreshes
 * by running the event loop until the model's state fits. Launch first, then wait, then look up
 * the screen.
 */
#include "app/tests/TestSupport/LaunchedApp.h"

#include "app/Core/FerrowindDiscovery.h"
#include "app/Core/FerrowindModel.h"
#include "app/SkillLibrary/SkillLibraryView.h"
#include "app/Skills/SkillsLedgerView.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"

#include <QFile>
#include <QString>
#include <QTest>

namespace Ferrowind::Testing {

std::unique_ptr<FerrowindApp> launchOver(const std::filesystem::path& home)
{
    // Must precede discover(), which would otherwise see the previous HOME. The change lasts for
    // the whole process.
    qputenv("HOME", QFile::encodeName(QString::fromStdString(home.string())));
    auto app = std::make_unique<FerrowindApp>(FerrowindDiscoveryDefaults::discover(), false);
    app->launch();
    return app;
}

bool firstRefreshFinished(const FerrowindApp& app)
{
    if (!QTest::qWaitForWindowExposed(app.window()))
        return false;
    // The window's first appearance starts the first refresh.
    return QTest::qWaitFor(
        [&] {
            const auto& context = app.model()->context();
            // The timestamp is needed because both running flags are also false before the first
            // refresh has begun.
            return context.lastSuccessfulRefreshAt().has_value() && !context.isLoading()
                && !context.isContextRefreshRunning();
        },
        60000);
}

bool refreshSettled(const FerrowindApp& app)
{
    // Returns true at once when nothing is running, so the refresh has to be under way before this
    // call.
    return QTest::qWaitFor(
        [&] {
            const auto& context = app.model()->context();
            return !context.isLoading() && !context.isContextRefreshRunning();
        },
        60000);
}

SkillLibraryView* shownSkillLibrary(const FerrowindApp& app)
{
    // Each cast yields null when another screen is in place, and the null is passed on to the
    // caller.
    auto* root = qobject_cast<RootView*>(app.window()->centralWidget());
    auto* host = root ? qobject_cast<SkillsLedgerView*>(root->detail()) : nullptr;
    return host ? qobject_cast<SkillLibraryView*>(host->screen()) : nullptr;
}

} // namespace Ferrowind::Testing

// The application over the small synthetic home (identical and drifted copies, global links, a
// plugin cache, a repository copy) through the real discovery, planner and manager: a user opens
// "Cleanup plan", applies the batch of verified copies (copies become links), opens a decision,
// and the recorded changes are restored.
#include "app/Cleanup/SkillCleanupApplySheet.h"
#include "app/Cleanup/SkillCleanupDecisionSheet.h"
#include "app/Cleanup/SkillCleanupWorkbench.h"
#include "app/Core/FerrowindModel.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Skills/SkillsLedgerView.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"
#include "bench/SyntheticHome.h"

#include <QDir>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

using namespace Ferrowind;
using namespace ContextCore;
namespace fs = std::filesystem;

namespace {

using Ferrowind::Testing::settle;

} // namespace

// Runs a single long scenario over one launched application, since each stage builds on the one
// before: assess, decide, apply, restore, then scan folders. The application, its home and its
// settings are made once for the whole class and shared through the members.
class CleanupEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Ferrowind::Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    std::unique_ptr<FerrowindApp> app;

    // Returns null until the window has created the workbench, so the test polls this after
    // switching to the cleanup section.
    SkillCleanupWorkbench* workbench() const { return app->window()->findChild<SkillCleanupWorkbench*>(); }

    // Pending work is settled first so that the picture shows the finished state. A failed QVERIFY
    // returns only from this helper: the test is marked as failed, but its caller goes on to the
    // next step.
    void snapshot(QWidget* widget, const QString& name, int width, int height)
    {
        settle();
        QVERIFY(!QuillonUI::Testing::saveSnapshot(widget, name, width, height).isEmpty());
    }

private slots:
    void initTestCase()
    {
        settings = std::make_unique<Ferrowind::Testing::TemporarySettings>();
        // A fixed locale keeps number and text formatting the same on every machine, and it is set
        // before the application starts.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        Bench::writeSyntheticHome(home->path(), 1, Bench::SyntheticHomeSize::small());
        app = Ferrowind::Testing::launchOver(home->path());
        // The test slot relies on a finished first refresh and a loaded catalog, so a failure here
        // stops the run before the scenario begins.
        QVERIFY(Ferrowind::Testing::firstRefreshFinished(*app));
        QVERIFY(app->model()->context().catalog().has_value());
        app->window()->resize(1180, 740);
    }

    void cleanupTestCase()
    {
        // The application goes before the home because it works on files inside that home.
        app.reset();
        home.reset();
    }

    void theReadyBatchIsAppliedAndRestored()
    {
        FerrowindModel& model = *app->model();
        // The mode is chosen before the section, so the skills section is already set to cleanup
        // when it is entered.
        model.navigation().setSkillsMode(SkillsMode::cleanup);
        model.navigation().setSection(AppSection::skills);
        QTRY_VERIFY(workbench());
        SkillCleanupWorkbench* screen = workbench();
        QTRY_VERIFY_WITH_TIMEOUT(screen->state().assessment().has_value(), 60000);
        // No folder means the scope is the whole library, and the model then has no folder context
        // either.
        QVERIFY(!screen->state().folder());
        QVERIFY(!model.skills().skillFolderContext());
        // Kept as a copy, because the checks after applying still need the number of plans and
        // their destinations from before the files changed.
        const auto ready = screen->state().ready();
        QVERIFY2(!ready.empty(), "the synthetic home has identical copies");
        QVERIFY(screen->state().category() == SkillCleanupCategory::ready);
        snapshot(app->window(), QStringLiteral("cleanup-whole-library"), 1180, 740);

        // The decision sheet of the first recommendation.
        const auto first = screen->state().pageRecommendations().front();
        screen->openDecision(first);
        QTRY_VERIFY(screen->decisionSheet());
        // Each sheet's window says what it does, not the application's name.
        QCOMPARE(screen->decisionSheet()->windowTitle(), QString::fromStdString(first.title));
        // Choosing and reading a copy only looks at it. The sheet is closed without applying
        // anything, so the batch below still finds its files as they were.
        screen->decisionSheet()->choose(first.records.front().id);
        screen->decisionSheet()->readSelected();
        snapshot(screen->decisionSheet(), QStringLiteral("cleanup-decision-sheet"), 760, 660);
        screen->decisionSheet()->close();
        settle();

        // The verified batch: every ready plan, applied in order.
        std::vector<std::string> destinations;
        for (const SkillChangePlan& plan : ready)
            destinations.push_back(plan.destination);
        screen->openVerifiedBatch();
        QTRY_VERIFY(screen->applySheet());
        SkillCleanupApplySheet* apply = screen->applySheet();
        // The sheet opens with every ready plan selected, so nothing has to be ticked before
        // starting.
        QCOMPARE(apply->selected().size(), ready.size());
        QVERIFY(!apply->windowTitle().isEmpty());
        QCOMPARE(apply->windowTitle(), apply->heading()->text());
        snapshot(apply, QStringLiteral("cleanup-apply-sheet"), 760, 660);
        apply->startApply();
        QTRY_VERIFY_WITH_TIMEOUT(!apply->isWorking(), 60000);
        // The count in the message must equal the number of ready plans: three plans would give
        // "Applied 3 changes. Recovery…".
        QVERIFY2(apply->result()->startsWith(QStringLiteral("Applied %1 changes. Recovery").arg(ready.size())),
            qPrintable(*apply->result()));
        snapshot(apply, QStringLiteral("cleanup-apply-result"), 760, 660);
        for (const std::string& destination : destinations)
            QVERIFY2(fs::is_symlink(destination), destination.c_str());
        apply->close();

        // Restored through the same manager's history: the copies are folders again.
        const auto history = screen->state().manager()->history();
        QVERIFY(history.has_value());
        QCOMPARE(history->receipts.size(), ready.size());
        // Each applied plan left one receipt, and each receipt is restored on its own by its id.
        for (const SkillChangeReceipt& receipt : history->receipts)
            QVERIFY(screen->state().manager()->restore(receipt.id).has_value());
        for (const std::string& destination : destinations) {
            // Both checks are needed: is_directory follows links, so a link that still pointed to
            // a folder would pass it.
            QVERIFY(!fs::is_symlink(destination));
            QVERIFY(fs::is_directory(destination));
        }

        // A folder scope: the agents' view of the folder.
        QTRY_VERIFY_WITH_TIMEOUT(!model.context().isLoading(), 60000);
        const auto projects = model.context().projects();
        QVERIFY(!projects.empty());
        screen->state().chooseFolder(projects.front().path);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->state().busy(), 60000);
        QVERIFY(screen->state().context());
        QVERIFY(model.skills().skillFolderContext());
        screen->state().setShowContext(true);
        screen->state().setPage(0);
        snapshot(app->window(), QStringLiteral("cleanup-folder"), 1180, 740);

        // A folder that does not answer: the busy line, then "Cancel scan".
        screen->state().setFolderScan(
            [](const fs::path&, std::stop_token stop) -> std::expected<SkillFolderContext, QString> {
                while (!stop.stop_requested())
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return std::unexpected(QString());
            });
        screen->state().chooseFolder(projects.back().path);
        // No waiting here: choosing a folder must mark the state as busy before the call returns.
        QVERIFY(screen->state().busy());
        snapshot(app->window(), QStringLiteral("cleanup-scanning"), 1180, 740);
        settle();
        FerrowindButton* cancel = nullptr;
        // findChildren also returns hidden buttons, so the visibility check keeps the test from
        // clicking one that the user could not see.
        for (FerrowindButton* button : screen->body()->findChildren<FerrowindButton*>())
            if (button->text() == QStringLiteral("Cancel scan") && button->isVisible())
                cancel = button;
        QVERIFY(cancel);
        cancel->click();
        settle();
        QVERIFY(!screen->state().busy());
        QCOMPARE(*screen->state().error(), QStringLiteral("Scan cancelled. Choose another folder or retry."));
        snapshot(app->window(), QStringLiteral("cleanup-cancelled"), 1180, 740);
    }
};

QTEST_MAIN(CleanupEndToEndTests)
#include "CleanupEndToEndTests.moc"

// The application over the small synthetic home: a user opens the projects screen from the
// sidebar and sees the synthetic projects, then the hub's inventory and diagnostics tabs.
#include "app/Core/FerrowindModel.h"
#include "app/Shell/ContextPagination.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/HeaderButton.h"
#include "app/Shell/Sidebar.h"
#include "app/Sources/CoverageView.h"
#include "app/Sources/ProjectRow.h"
#include "app/Sources/ProjectsContextView.h"
#include "app/Sources/SourceInventoryView.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"
#include "bench/SyntheticHome.h"

#include <QDir>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace Ferrowind;

// Both tests use one running application, started once in initTestCase. Qt Test runs the slots in
// the order they are declared, so the second finds the window as the first left it.
class SourcesEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    // Declared after the home, so that even without cleanupTestCase the application is destroyed
    // before the folder it was launched over.
    std::unique_ptr<FerrowindApp> app;

private slots:
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        // The home must be filled before the launch, because the first refresh is what the tests
        // look at.
        Bench::writeSyntheticHome(home->path(), 1, Bench::SyntheticHomeSize::small());
        app = Testing::launchOver(home->path());
        // Waiting here lets the tests read the project list at once. If this fails, Qt Test skips
        // the test slots.
        QVERIFY(Testing::firstRefreshFinished(*app));
    }

    void cleanupTestCase()
    {
        // The application goes before the home it was launched over.
        app.reset();
        home.reset();
    }

    void theProjectsScreenShowsTheSyntheticProjects()
    {
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        QVERIFY(root);
        // The detail widget is looked up after the click, since the click decides which screen the
        // root view shows.
        QTest::mouseClick(root->sidebar()->projectsLink(), Qt::LeftButton);
        auto* projects = qobject_cast<ProjectsContextView*>(root->detail());
        QVERIFY(projects);
        QTRY_VERIFY(projects->isVisible());

        // Twelve synthetic projects, plus the nested module folders that carry their own AGENTS.md.
        const auto& modelProjects = app->model()->context().projects();
        // Nested module folders add to the twelve, so only a lower bound is fixed here; later
        // checks use the model's actual number.
        QVERIFY(modelProjects.size() >= 12);
        QCOMPARE(projects->countLabel()->text(), QStringLiteral("%1 matching projects").arg(modelProjects.size()));
        // A page shows at most twelve rows. With 15 projects, for example, the label would say 15
        // while the first page has 12 rows.
        QCOMPARE(projects->rows().size(), std::min<qsizetype>(12, static_cast<qsizetype>(modelProjects.size())));

        // Each project's own AGENTS.md is counted, and the first row unfolds with its load cards.
        for (ProjectRow* row : projects->rows())
            QVERIFY(row->project().projectItemCount >= 1);
        QTest::mouseClick(projects->rows().front()->header(), Qt::LeftButton);
        // The rows are fetched again on each try, because they may be rebuilt while the wait runs.
        // The empty check keeps front() from being called on an empty list.
        QTRY_VERIFY(!projects->rows().isEmpty() && projects->rows().front()->isExpanded());
        QTest::qWait(50);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("synthetic-projects"), 1180, 740)
                     .isEmpty());

        // Page through with the page control, as a user would, and gather every project shown.
        QStringList shown;
        // Ends when the next button is absent, hidden or disabled. Rows and button are read afresh
        // on every pass, so no pointer from an earlier page is kept.
        for (int page = 0;; ++page) {
            for (ProjectRow* row : projects->rows())
                shown.push_back(QString::fromStdString(row->project().path));
            auto* next = projects->pagination()->nextButton();
            if (!next || !next->isVisible() || !next->isEnabled())
                break;
            QTest::mouseClick(next, Qt::LeftButton);
            // Widgets released with deleteLater are normally destroyed on return to the event
            // loop. Delivering those deletions now clears the old page before the next pass reads
            // the rows.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The total alone would not notice one project shown twice in place of another, so the
        // loop below also looks for the twelve known paths.
        QCOMPARE(shown.size(), static_cast<qsizetype>(modelProjects.size()));
        const QString homePath = QString::fromStdString(home->path().string());
        for (int index = 0; index < 12; ++index) {
            // The index is padded to four digits, and even and odd ones live in different folders:
            // 0 gives /Projects/app0000 and 7 gives /Code/app0007.
            const QString name = QStringLiteral("app%1").arg(index, 4, 10, QLatin1Char('0'));
            const QString path
                = homePath + (index % 2 == 0 ? QStringLiteral("/Projects/") : QStringLiteral("/Code/")) + name;
            QVERIFY2(shown.contains(path), qPrintable(path));
        }
    }

    void theHubShowsTheInventoryAndTheCoverage()
    {
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        // The mode is switched through the navigation model instead of clicks, and the view is
        // then searched for beneath the current detail widget.
        app->model()->navigation().setSourcesMode(SourcesMode::inventory);
        app->model()->navigation().setEvidenceOpen(true);
        auto* inventory = root->detail()->findChild<SourceInventoryView*>();
        QVERIFY(inventory);
        QTRY_VERIFY(inventory->isVisible());
        QVERIFY(!inventory->groupPanels().isEmpty());
        // Only the ending is compared, so the test does not depend on how many items the synthetic
        // home yields.
        QVERIFY(inventory->countsLabel()->text().endsWith(QStringLiteral(" source groups")));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("synthetic-inventory"), 1180, 740)
                     .isEmpty());

        app->model()->navigation().setSourcesMode(SourcesMode::diagnostics);
        auto* coverage = root->detail()->findChild<CoverageView*>();
        QVERIFY(coverage);
        QTRY_VERIFY(coverage->isVisible());
        QVERIFY(coverage->coverageDisclosure());
        // Opened before the snapshot so that the picture includes the unfolded content.
        coverage->coverageDisclosure()->setExpanded(true);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("synthetic-coverage"), 1180, 740)
                     .isEmpty());
    }
};

QTEST_MAIN(SourcesEndToEndTests)
#include "SourcesEndToEndTests.moc"

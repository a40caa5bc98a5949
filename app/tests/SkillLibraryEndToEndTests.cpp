// The application over the small synthetic home, opened on the skills section's library: the first
// page of the local skills with their recorded use, the filter bar and the answers, a favourite that
// another process reads back from the settings file, a rescan asked for during a refresh, and the
// window at its wide and narrow sizes.
#include "app/Core/FerrowindModel.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/SkillLibrary/InventoryAnswersView.h"
#include "app/SkillLibrary/OrganizationLedgerView.h"
#include "app/SkillLibrary/SkillFilterBar.h"
#include "app/SkillLibrary/SkillLibraryLayout.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryText.h"
#include "app/SkillLibrary/SkillLibraryView.h"
#include "app/Skills/SkillLocationMapView.h"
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

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace Ferrowind;
using ContextCore::AgentRuntime;

namespace {

using Ferrowind::Testing::settle;

// Runs one application over a temporary home for all the tests, drives its skill library through
// the widgets and the state behind them, and compares what both report. Qt Test calls the slots in
// declaration order: the first one opens the skills section that the rest rely on, and those that
// change the query, the filters, the favourites or the window size put them back at their end. The
// executable has a second role: when main finds its environment variable set, it prints the stored
// favourites instead of testing. The transcript lines built here become the recorded use that the
// first test looks for.
std::string claudeSkillCall(const QDate& day, int call)
{
    // The call number fills both %1 markers, so call 2 gives session "s2" and tool use "t2". The
    // line break at the end keeps one JSON object per line when several results are joined.
    return QStringLiteral(R"({"type":"assistant","sessionId":"s%1","cwd":"/w","timestamp":"%2T12:00:00Z",)"
                          R"("message":{"content":[{"type":"tool_use","name":"Skill","id":"t%1",)"
                          R"("input":{"skill":"ship-notes"}}]}})")
               .arg(call)
               .arg(day.toString(Qt::ISODate))
               .toStdString()
        + "\n";
}

} // namespace

class SkillLibraryEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    // Declared after the settings and the home, so it is destroyed before them even when the
    // explicit reset is not reached.
    std::unique_ptr<FerrowindApp> app;

    RootView* root() const { return qobject_cast<RootView*>(app->window()->centralWidget()); }
    // Looked up on each call, so no pointer to the view is carried from one test method to the
    // next.
    SkillLibraryView* library() const { return Ferrowind::Testing::shownSkillLibrary(*app); }

private slots:
    void initTestCase()
    {
        // Has to exist before the launch, so that the application's first settings access already
        // meets it; its path is later handed to the child process.
        settings = std::make_unique<Testing::TemporarySettings>();
        // Set before any widget is built, so texts formatted through the default locale do not
        // vary with the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        Bench::writeSyntheticHome(home->path(), 1, Bench::SyntheticHomeSize::small());
        // Added to the generated skills under a known name, which the transcript below refers to
        // in its tool calls.
        home->write(".claude/skills/ship-notes/SKILL.md",
            "---\nname: ship-notes\ndescription: Writes the release notes.\n---\nCollect the merged changes.\n");
        // Counted back from today, so the expected label can be computed at run time: three calls,
        // the last of them today.
        const QDate today = QDate::currentDate();
        home->write(".claude/projects/-work/notes.jsonl",
            claudeSkillCall(today.addDays(-2), 1) + claudeSkillCall(today.addDays(-1), 2) + claudeSkillCall(today, 3));
        app = Testing::launchOver(home->path());
        QVERIFY(Testing::firstRefreshFinished(*app));
        app->window()->resize(1180, 740);
    }

    void cleanupTestCase()
    {
        // The application goes first, because it works over the folder that the home object
        // provides.
        app.reset();
        home.reset();
    }

    void theLibraryOpensOnTheLocalSkills()
    {
        FerrowindModel& model = *app->model();
        // The recorded use comes from a refresh of its own, so it is awaited here, for up to a
        // minute, before any activity label is compared.
        const QFuture<void> activity = model.refreshSkillActivity();
        QTRY_VERIFY_WITH_TIMEOUT(activity.isFinished(), 60000);
        model.navigation().setSection(AppSection::skills);
        settle();
        QVERIFY(library());
        QTRY_VERIFY(library()->isVisible());
        SkillLibraryState& state = library()->state();
        QTRY_VERIFY(!state.folderLoading());

        // Page one of the local skills, sorted by name.
        QVERIFY(!state.records().empty());
        // More than eight local skills are needed for a second page, and fewer than all records
        // for the owner filter to have something to hide. Both are checked, so the assertions
        // below cannot pass on too small a home.
        const std::size_t local = state.ownedRecords().size();
        QVERIFY(local > 8);
        QVERIFY(local < state.records().size());
        QCOMPARE(state.indexedRecords().size(), local);
        OrganizationLedgerView* ledger = library()->ledger();
        QCOMPARE(ledger->countLabel()->text(), QString::number(local) + QStringLiteral(" matching definitions"));
        QCOMPARE(ledger->rows().size(), 8);
        // Adding 7 before the whole-number division rounds up: 9 skills give 16 / 8 = 2 pages, and
        // 16 skills give 23 / 8 = 2 as well.
        QCOMPARE(
            ledger->pageLabel()->text(), QStringLiteral("1 / ") + QString::number((static_cast<int>(local) + 7) / 8));
        QVERIFY(!ledger->previousButton()->isEnabled());
        QVERIFY(ledger->nextButton()->isEnabled());
        // The section beside the sidebar: its viewport decides the arrangement.
        const int usable = library()->scrollArea()->viewport()->width();
        QCOMPARE(state.usableWidth(), usable);
        // The guide is closed, hence false. The expected values come from the layout functions,
        // applied to the measured viewport, so the test holds whatever width the sidebar leaves.
        const int workspace = SkillLibraryLayout::workspaceWidth(usable, false);
        QCOMPARE(library()->inspectorBeside(), SkillLibraryLayout::inspectorBeside(workspace));
        QCOMPARE(ledger->ledgerWidth(), SkillLibraryLayout::ledgerWidth(workspace));
        QCOMPARE(ledger->showsColumns(), SkillLibraryLayout::ledgerColumns(ledger->ledgerWidth()));
        // Without columns there are no heading buttons, and front() on an empty list would be
        // undefined, so the check depends on the arrangement.
        if (ledger->showsColumns())
            QCOMPARE(ledger->headingButtons().front()->text(), QStringLiteral("Skill \u2191"));

        // The new screen's bar.
        SkillFilterBar* bar = library()->filterBar();
        QVERIFY(!bar->filtersGroup()->isExpanded());
        QCOMPARE(bar->directionButton()->text(), QStringLiteral("Ascending \u2191"));
        QVERIFY(!bar->sourcesFromLabel()->isVisibleTo(bar));
        QCOMPARE(bar->locationMenu()->selectedTitle(), QStringLiteral("All locations"));
        QCOMPARE(bar->ownerMenu()->selectedTitle(), QStringLiteral("Local"));

        // The answers count every local definition; the plugin button leads away.
        InventoryAnswersView* answers = library()->answers();
        QVERIFY(
            answers->countsLabel()->text().startsWith(QString::number(local) + QStringLiteral(" local definitions")));
        QCOMPARE(answers->agentButtons().size(), 5);
        QVERIFY(answers->ownershipButton()->text().startsWith(QStringLiteral("Manage plugins \u00B7 ")));

        // The recorded use of the skill found in the Claude transcript.
        state.setQuery(QStringLiteral("ship-notes"));
        // Also guards the front() calls below: the query must leave exactly this one skill.
        QCOMPARE(state.indexedRecords().size(), std::size_t(1));
        QCOMPARE(SkillLibraryText::activityLabel(state.activity(*state.indexedRecords().front())),
            std::optional(QStringLiteral("3 skill calls \u00B7 last ") + QDate::currentDate().toString(Qt::ISODate)));
        // A row holds several labels, so one with the right beginning is enough. This checks the
        // drawn row, after the state's own answer was checked above.
        bool shown = false;
        for (QLabel* label : ledger->rows().front()->findChildren<QLabel*>())
            shown = shown || label->text().startsWith(QStringLiteral("3 skill calls"));
        QVERIFY(shown);
        // The next tests start from the unfiltered list.
        state.setQuery(QString());
        settle();
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("skill-library-window"), 1180, 740)
                     .isEmpty());
    }

    void theMapNarrowsAndTheResetRestores()
    {
        SkillLibraryView* view = library();
        SkillLibraryState& state = view->state();
        view->locations()->setExpanded(true);
        settle();
        auto* map = qobject_cast<SkillLocationMapView*>(view->locationMap());
        QVERIFY(map);
        QVERIFY(!map->locations().empty());
        const auto& first = map->locations().front();
        // Each route names its record by position in the map's records. Collecting the ids in a
        // set counts a skill once even if two routes lead to it.
        std::set<std::string> ids;
        for (const auto& route : first.routes)
            ids.insert(map->records().at(route.record).id);
        state.selectMapLocation(QString::fromStdString(first.id), ids);
        settle();
        SkillFilterBar* bar = view->filterBar();
        QVERIFY(bar->sourcesFromLabel()->isVisibleTo(bar));
        QVERIFY(bar->sourcesFromLabel()->text().startsWith(QStringLiteral("Sources from: ~")));
        // An upper bound, not an equality, which leaves room for the other filters to hide some of
        // the location's skills.
        QVERIFY(state.indexedRecords().size() <= ids.size());
        // Changed before the click to show that the reset button clears the location but leaves
        // the sort direction alone.
        state.setAscending(false);
        QTest::mouseClick(bar->resetButton(), Qt::LeftButton);
        settle();
        QVERIFY(!bar->sourcesFromLabel()->isVisibleTo(bar));
        QCOMPARE(bar->directionButton()->text(), QStringLiteral("Descending \u2193"));
        // A reset keeps the direction, as just seen, so the ascending order is set by hand,
        // together with the local owner filter, for the tests that follow.
        state.resetFilters();
        state.setOwnership(ContextCore::SkillOwnership::local);
        state.setAscending(true);
        view->locations()->setExpanded(false);
        settle();
    }

    void aFavouriteIsReadBackByAnotherProcess()
    {
        SkillLibraryState& state = library()->state();
        const std::string id = state.indexedRecords().front()->id;
        state.setFavorites({id});
        // Writes pending changes to the file now; the child could otherwise start before the
        // favourite is on disk.
        QSettings().sync();
        // QSettings keeps files cached in its process: only another process reads the file itself.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The variable sends the child into the reading branch of main, and its value tells it
        // which settings folder to use.
        environment.insert(QStringLiteral("SKILL_LIBRARY_READ_FAVORITES"), settings->path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), QString::fromStdString(id));
        state.setFavorites({});
    }

    void aRescanAskedDuringARefreshRunsAfterIt()
    {
        FerrowindModel& model = *app->model();
        SkillLibraryState& state = library()->state();
        const QFuture<void> refresh = model.refresh();
        // Proves that the request below really falls inside a running refresh; otherwise the test
        // could pass without any overlap.
        QVERIFY(model.context().isLoading());
        // The change lands while the refresh may already have read the folders.
        home->write(".codex/skills/late-arrival/SKILL.md",
            "---\nname: late-arrival\ndescription: Written during a refresh.\n---\nBody.\n");
        const QFuture<void> asked = state.refreshLibrary();
        QTRY_VERIFY_WITH_TIMEOUT(asked.isFinished(), 60000);
        // The earlier refresh must be over once the later request has finished, which shows that
        // the two ran in order.
        QVERIFY(refresh.isFinished());
        state.setQuery(QStringLiteral("late-arrival"));
        // Only a scan begun after the write is certain to find the file, whichever folders the
        // first refresh had already read.
        QCOMPARE(state.indexedRecords().size(), std::size_t(1));
        state.setQuery(QString());
    }

    void theNarrowWindowStacksTheLedger()
    {
        app->window()->resize(960, 640);
        settle();
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("skill-library-window-compact"), 960, 640)
                 .isEmpty());
        SkillLibraryView* view = library();
        QVERIFY(!view->inspectorBeside());
        QVERIFY(!view->ledger()->showsColumns());
        // The stacked ledger takes the viewport's width less 44: a viewport of 700 gives 656.
        QCOMPARE(view->ledger()->ledgerWidth(), view->scrollArea()->viewport()->width() - 44);
        QVERIFY(view->ledger()->headingButtons().isEmpty());
        // Picking a row on the narrow screen brings the inspector to the top.
        QTest::mouseClick(view->ledger()->checkBoxes().at(1), Qt::LeftButton);
        QCOMPARE(view->state().checked().size(), std::size_t(1));
        // Ticking and selecting are separate: the click above ticked the second row, while this
        // selects the third.
        view->state().setSelectedID(view->state().visible().at(2)->id);
        settle();
        // Retried, because the scrolling may finish only after the window has settled.
        QTRY_VERIFY(view->scrollArea()->verticalScrollBar()->value() > 0);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(
            app->window(), QStringLiteral("skill-library-window-compact-inspector"), 960, 640)
                     .isEmpty());
        app->window()->resize(1180, 740);
        settle();
    }
};

int main(int argc, char** argv)
{
    // The child of aFavouriteIsReadBackByAnotherProcess: a fresh process reading the settings file.
    if (const QByteArray folder = qgetenv("SKILL_LIBRARY_READ_FAVORITES"); !folder.isEmpty()) {
        QCoreApplication application(argc, argv);
        // Both names must match those the parent stores under, since QSettings() derives the
        // file's location from them.
        QCoreApplication::setOrganizationName(QStringLiteral("FerrowindTests"));
        QCoreApplication::setApplicationName(QStringLiteral("FerrowindTests"));
        // Must come before the first QSettings object, as a changed path does not affect objects
        // that already exist.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromLocal8Bit(folder));
        const QStringList favorites
            = QSettings().value(QString::fromLatin1(SkillLibraryState::favoritesKey)).toStringList();
        // Nothing else may go to standard output, because the parent compares all of it with the
        // id. A missing key gives an empty list and so empty output, which fails that comparison.
        std::fputs(favorites.join(QLatin1Char('\n')).toUtf8().constData(), stdout);
        return 0;
    }
    QApplication application(argc, argv);
    SkillLibraryEndToEndTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "SkillLibraryEndToEndTests.moc"

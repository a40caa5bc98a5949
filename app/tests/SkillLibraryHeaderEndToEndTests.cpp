// The application over a fixture home, opened on the skill library: the title row with its quick
// actions wide and narrow, the working-folder control, the guide beside and above the workspace
// driven through its own buttons, and a skill location added and a skill imported through the
// header's flows (the folder chooser is the only stand-in).
#include "app/Core/FerrowindModel.h"
#include "app/Core/SkillLocationList.h"
#include "app/Shell/FerrowindButton.h"
#include "app/SkillLibrary/OrganizationLedgerView.h"
#include "app/SkillLibrary/SkillDetailView.h"
#include "app/SkillLibrary/SkillFilterBar.h"
#include "app/SkillLibrary/SkillFolderControl.h"
#include "app/SkillLibrary/SkillLibraryGuide.h"
#include "app/SkillLibrary/SkillLibraryHeader.h"
#include "app/SkillLibrary/SkillLibraryLayout.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryView.h"
#include "app/SkillLibrary/SkillQuickActions.h"
#include "app/Skills/SkillsLedgerView.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>

#include <deque>
#include <memory>

using namespace Ferrowind;
namespace fs = std::filesystem;

namespace {

using Ferrowind::Testing::settle;

// Resizes the running window, triggers menu entries and clicks buttons, then checks the header,
// the folder control and the guide together with the library state behind them. The tests share
// one application, one temporary home and one queue of folder choices, so they rely on their
// declaration order and on each other's clean-up: window size, query and working folder are put
// back by the tests that change them. Setup opens the skills section and waits for its folder to
// load before any test runs. The helpers write skill files, find menu entries by title and collect
// accessible names.
std::string skillText(const std::string& name, const std::string& description)
{
    return "---\nname: " + name + "\ndescription: " + description + "\n---\nSteps for " + name + ".\n";
}

// Matches the whole title, including its lower case and the "…" character, which differ from the
// capitalised names read aloud. Returns null when nothing matches, so callers verify the result
// before triggering it.
QAction* entry(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

} // namespace

// The names assistive tools read for a menu's entries.
QStringList spokenEntries(QMenu* menu)
{
    QStringList names;
    // Qt may have no accessible interface for the menu; the list then stays empty and the caller's
    // comparison fails instead of a null pointer being followed.
    if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu)) {
        for (int index = 0; index < face->childCount(); ++index) {
            if (QAccessibleInterface* entry = face->child(index))
                names << entry->text(QAccessible::Name);
        }
    }
    return names;
}

class SkillLibraryHeaderEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    // Declared after the home, so it is destroyed before the home's folder goes away.
    std::unique_ptr<FerrowindApp> app;
    // Folders the chooser will hand out, front first. A test fills it in the order in which its
    // flow asks; an entry without a value would stand for a dismissed chooser.
    std::deque<std::optional<fs::path>> answers;

    RootView* root() const { return qobject_cast<RootView*>(app->window()->centralWidget()); }
    SkillLibraryView* library() const { return Ferrowind::Testing::shownSkillLibrary(*app); }
    // Settles after the change, so that callers measure widgets only once the new layout has been
    // applied.
    void resize(int width, int height)
    {
        app->window()->resize(width, height);
        settle();
    }
    // Takes the picture at the window's present size, so callers choose that size beforehand.
    // False means that no snapshot was saved.
    bool snapshot(const QString& name)
    {
        settle();
        const QSize size = app->window()->size();
        return !QuillonUI::Testing::saveSnapshot(app->window(), name, size.width(), size.height()).isEmpty();
    }

private slots:
    void initTestCase()
    {
        // Created before the launch, so that it is in place when the application first touches its
        // settings.
        settings = std::make_unique<Testing::TemporarySettings>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        // These five and the one below sit in agents' own skill folders, so the first refresh can
        // find them without any added location.
        for (const char* name : {"release-notes", "triage-bugs", "write-tests", "review-pr", "plan-sprint"})
            home->write(std::string(".claude/skills/") + name + "/SKILL.md",
                skillText(name, "Helps with " + std::string(name) + "."));
        home->write(".codex/skills/deploy-check/SKILL.md", skillText("deploy-check", "Checks a deploy."));
        // Placed outside the agents' folders on purpose: this skill must stay unknown until its
        // folder is added as a location.
        home->write("team-skills/shared-glossary/SKILL.md", skillText("shared-glossary", "The team's words."));
        // The source of the import test. Its script is there so that the test can check a nested
        // file and its permissions after the copy.
        home->write("incoming/ship-notes/SKILL.md", skillText("ship-notes", "Writes the ship notes."));
        home->writeScript("incoming/ship-notes/scripts/collect.sh", "echo collected");
        app = Testing::launchOver(home->path());
        QVERIFY(Testing::firstRefreshFinished(*app));
        // Wide enough for the guide to fit beside the workspace; tests that make the window
        // smaller return to this size.
        resize(1600, 900);
        app->model()->navigation().setSection(AppSection::skills);
        settle();
        QVERIFY(library());
        QTRY_VERIFY(library()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!library()->state().folderLoading(), 30000);
        // Installed once the library exists, because the chooser belongs to its state. Each
        // request uses up one answer, and an empty queue returns no folder, so a request no test
        // prepared for cannot open a dialog and block the run.
        library()->state().setFolderChooser([this](const QString&) -> std::optional<fs::path> {
            if (answers.empty())
                return std::nullopt;
            auto answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }

    void cleanupTestCase()
    {
        // Ends the application before its folder goes, and while the answers queue that the
        // chooser reads through the captured pointer still exists.
        app.reset();
        home.reset();
    }

    void theHeaderWideAndNarrow()
    {
        SkillLibraryView* view = library();
        SkillLibraryHeader* header = view->header();
        // Index 0 is the arrangement in one row, index 1 the one with the actions under the title.
        QCOMPARE(header->currentIndex(), 0);
        QVERIFY(header->title()->isVisible());
        QCOMPARE(header->title()->accessibleName(), QStringLiteral("Skills"));
        QVERIFY(header->cleanUpButton()->isVisible());
        QCOMPARE(header->cleanUpButton()->text(), QStringLiteral("clean up duplicates"));
        QCOMPARE(header->moreButton()->text(), QStringLiteral("More"));
        // On one row: the actions sit level with the title, at the trailing edge.
        const QPoint titleAt = header->title()->mapTo(view, QPoint(0, 0));
        const QPoint moreAt = header->moreButton()->mapTo(view, QPoint(0, 0));
        QVERIFY(moreAt.x() > titleAt.x() + header->title()->width());
        // Compares centres, because the title and the button may differ in height: a title at 20
        // with height 40 and a button at 26 with height 28 both centre on 40. Less than 8 pixels
        // apart counts as level.
        QVERIFY(
            std::abs((moreAt.y() + header->moreButton()->height() / 2) - (titleAt.y() + header->title()->height() / 2))
            < 8);
        // The folder control shows the whole catalogue.
        SkillFolderControl* folder = view->folderControl();
        QCOMPARE(folder->folderButton()->text(), QStringLiteral("Folder"));
        QCOMPARE(folder->folderLabel()->accessibleName(), QStringLiteral("All folders"));
        QVERIFY(snapshot(QStringLiteral("skill-library-header-wide")));

        // Narrow: the actions move under the title. The window's own minimum is wider than the
        // row's need, so the header is given a narrow width of its own here.
        const int rowWidth = header->arrangement(0)->sizeHint().width();
        // One pixel less than the row's preferred width must already choose the other arrangement.
        QVERIFY(header->indexForWidth(rowWidth - 1) == 1);
        resize(FerrowindMainWindow::minimumContentSize.width(), FerrowindMainWindow::minimumContentSize.height());
        // At the smallest window size either arrangement can be right, so the expected index is
        // worked out from the header's measured width.
        const bool columnShown = header->width() < rowWidth;
        QCOMPARE(header->currentIndex(), columnShown ? 1 : 0);
        // Forces the column whatever the window allows, and never widens the header: with a row of
        // 600 and a header of 900 the width becomes 560.
        header->setFixedWidth(std::min(header->width(), rowWidth - 40));
        settle();
        QCOMPARE(header->currentIndex(), 1);
        QVERIFY(header->title()->isVisible());
        QVERIFY(header->moreButton()->isVisible());
        // The button's top must lie at or below the title's bottom edge, which shows that they are
        // stacked.
        QVERIFY(header->moreButton()->mapTo(view, QPoint(0, 0)).y()
            >= header->title()->mapTo(view, QPoint(0, 0)).y() + header->title()->height());
        QVERIFY(snapshot(QStringLiteral("skill-library-header-narrow")));
        // A fixed width sets both the minimum and the maximum, so both are released; otherwise the
        // header would keep its narrow width in the wide window.
        header->setMinimumWidth(0);
        header->setMaximumWidth(QWIDGETSIZE_MAX);
        resize(1600, 900);

        // While a plan is prepared the actions wait; the title stays.
        view->state().setWorking(true);
        QVERIFY(!header->actionsEnabled());
        QVERIFY(header->title()->isVisible());
        view->state().setWorking(false);
        QVERIFY(header->actionsEnabled());
    }

    void aLongWorkingFolderTakesTwoLines()
    {
        SkillLibraryView* view = library();
        SkillLibraryState& state = view->state();
        std::string relative = "work";
        // Each level adds 28 or 29 characters, so the path below the home comes to 342, far more
        // than one row of the smallest window can hold.
        for (int depth = 0; depth < 12; ++depth)
            relative += "/a-rather-long-folder-name-" + std::to_string(depth);
        const fs::path folder = home->mkdir(relative);
        resize(FerrowindMainWindow::minimumContentSize.width(), FerrowindMainWindow::minimumContentSize.height());
        state.setWorkingFolder(QString::fromStdString(folder.string()));
        // Changing the folder starts a load, which must end before the label and its arrangement
        // are compared.
        QTRY_VERIFY_WITH_TIMEOUT(!state.folderLoading(), 30000);
        settle();
        SkillFolderControl* control = view->folderControl();
        // Too long for one row: the text stands under the menu, on two lines that end in "…".
        QCOMPARE(control->currentIndex(), 1);
        QLabel* text = control->folderLabel();
        // The accessible name keeps the full path although the drawn text is cut.
        QCOMPARE(text->accessibleName(), QString::fromStdString(folder.string()));
        // The label's text carries its own line break, so splitting it gives the lines as drawn.
        const QStringList lines = text->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QStringLiteral("\u2026")));
        QVERIFY(text->fontMetrics().horizontalAdvance(lines.first()) <= text->width());
        QVERIFY(text->height() >= 2 * text->fontMetrics().lineSpacing());
        QVERIFY(snapshot(QStringLiteral("skill-library-folder-long")));

        // Back to every folder through the menu's first entry.
        QMenu* menu = control->folderMenu();
        // The menu is never opened here, so the signal that a real opening would send is emitted
        // by hand, letting it prepare its entries first.
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("all folders"));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("choose folder\u2026"));
        // Read with their capitalised labels, as are the More menu's entries.
        QCOMPARE(spokenEntries(menu).mid(0, 2),
            (QStringList {QStringLiteral("All folders"), QStringLiteral("Choose folder\u2026")}));
        // The whole list is compared in order, so adding, renaming or moving an entry of this menu
        // means changing this expectation too.
        QCOMPARE(spokenEntries(view->header()->moreMenu()),
            (QStringList {QStringLiteral("Manage plugins\u2026"), QStringLiteral("Create skill\u2026"),
                QStringLiteral("Import skill\u2026"), QStringLiteral("Search locations\u2026"),
                QStringLiteral("Review overlap and scope\u2026"), QStringLiteral("History & undo\u2026"),
                QStringLiteral("Refresh"), QStringLiteral("Help")}));
        menu->actions().at(0)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!state.folderLoading(), 30000);
        settle();
        QCOMPARE(control->folderLabel()->accessibleName(), QStringLiteral("All folders"));
        QCOMPARE(control->currentIndex(), 0);
        resize(1600, 900);
    }

    void theGuideBesideAndAbove()
    {
        SkillLibraryView* view = library();
        SkillLibraryState& state = view->state();
        SkillLibraryGuide* guide = view->guide();
        QVERIFY(!guide->isVisible());
        QAction* help = entry(view->header()->moreMenu(), QStringLiteral("help"));
        QVERIFY(help);
        help->trigger();
        settle();
        QVERIFY(guide->isVisible());
        QCOMPARE(guide->stepLine()->text(), QStringLiteral("YOUR FIRST SKILL \u00B7 1 OF 3"));
        QVERIFY(!guide->backButton()->isVisible());
        QCOMPARE(guide->forwardButton()->text(), QStringLiteral("Next"));
        QCOMPARE(guide->titleLabel()->text(), QStringLiteral("Find something you use"));

        // Wide: beside the workspace, 280 points, after it.
        const int usable = view->scrollArea()->viewport()->width();
        // A precondition for the checks that follow: the guide stands beside the workspace only if
        // the viewport, not the window, is wide enough.
        QVERIFY(usable >= 1180);
        QVERIFY(view->guideBeside());
        QCOMPARE(guide->width(), SkillLibraryLayout::guideWidth);
        // The true argument accounts for the open guide, so the ledger must have given up the
        // space that the guide takes.
        QCOMPARE(view->ledger()->ledgerWidth(),
            SkillLibraryLayout::ledgerWidth(SkillLibraryLayout::workspaceWidth(usable, true)));
        QVERIFY(guide->mapTo(view, QPoint(0, 0)).x() > view->ledger()->mapTo(view, QPoint(0, 0)).x());
        // The whole text shows: the label is as tall as its wrapped lines.
        QCOMPARE(guide->textLabel()->height(), guide->textLabel()->heightForWidth(guide->textLabel()->width()));
        QVERIFY(snapshot(QStringLiteral("skill-library-guide-beside")));

        // "find a skill" puts the focus in the search field.
        QTest::mouseClick(guide->actionButton(), Qt::LeftButton);
        settle();
        QVERIFY(state.searchFocused());
        // Asks the window for its own focus widget, which is known even when the desktop has not
        // made the window active.
        QCOMPARE(app->window()->focusWidget(), view->filterBar()->searchField());

        // Step 2 through "Next": "show agent access" opens the Access tab of the first record.
        QTest::mouseClick(guide->forwardButton(), Qt::LeftButton);
        settle();
        QCOMPARE(guide->stepLine()->text(), QStringLiteral("YOUR FIRST SKILL \u00B7 2 OF 3"));
        QVERIFY(guide->backButton()->isVisible());
        QVERIFY(guide->actionButton()->isEnabled());
        QTest::mouseClick(guide->actionButton(), Qt::LeftButton);
        settle();
        QCOMPARE(state.tab(), QStringLiteral("Access"));

        // Narrower: above the workspace, as wide as it.
        resize(1180, 740);
        QTRY_VERIFY(!view->guideBeside());
        const int narrowUsable = view->scrollArea()->viewport()->width();
        // The sidebar and margins leave less than the window's 1180, so this size falls below the
        // width needed for the guide at the side.
        QVERIFY(narrowUsable < 1180);
        QCOMPARE(guide->width(), SkillLibraryLayout::workspaceWidth(narrowUsable, true));
        QVERIFY(guide->mapTo(view, QPoint(0, 0)).y() < view->filterBar()->mapTo(view, QPoint(0, 0)).y());
        QCOMPARE(guide->textLabel()->height(), guide->textLabel()->heightForWidth(guide->textLabel()->width()));
        view->scrollArea()->verticalScrollBar()->setValue(0);
        QVERIFY(snapshot(QStringLiteral("skill-library-guide-above")));

        // The inspector's "back to guide" scrolls the guide back to the top.
        auto* back = view->inspector()->findChild<QAbstractButton*>(QStringLiteral("backToGuide"));
        QVERIFY(back);
        // Starts from the bottom, so that reaching the guide takes a real scroll.
        view->scrollArea()->verticalScrollBar()->setValue(view->scrollArea()->verticalScrollBar()->maximum());
        QTest::mouseClick(back, Qt::LeftButton);
        // A scroll bar cannot pass its maximum, so the guide's position is capped: at 300 with a
        // maximum of 200, the expected value is 200.
        QTRY_COMPARE(view->scrollArea()->verticalScrollBar()->value(),
            std::min(guide->mapTo(view->scrollArea()->widget(), QPoint(0, 0)).y(),
                view->scrollArea()->verticalScrollBar()->maximum()));

        // Step 3: "explore this skill" closes the guide, stores completion and shows the Overview.
        QTest::mouseClick(guide->forwardButton(), Qt::LeftButton);
        settle();
        QCOMPARE(guide->forwardButton()->text(), QStringLiteral("Finish guide"));
        QTest::mouseClick(guide->actionButton(), Qt::LeftButton);
        settle();
        QCOMPARE(state.tab(), QStringLiteral("Overview"));
        QVERIFY(!guide->isVisible());
        QVERIFY(QSettings().value(QStringLiteral("skillLibraryGuideCompleted")).toBool());
        // The button belongs to the open guide, so it must disappear from the inspector once the
        // guide is closed.
        QVERIFY(!view->inspector()->findChild<QAbstractButton*>(QStringLiteral("backToGuide")));
        resize(1600, 900);
    }

    void anAddedLocationIsScanned()
    {
        SkillLibraryView* view = library();
        SkillLibraryState& state = view->state();
        state.setQuery(QStringLiteral("shared-glossary"));
        // Shows that the skill is unknown beforehand, so finding it later can only come from the
        // added location.
        QVERIFY(state.indexedRecords().empty());
        answers = {home->path() / "team-skills"};
        QVERIFY(SkillQuickActions::addLocation(state));
        QTRY_VERIFY_WITH_TIMEOUT(state.indexedRecords().size() == 1, 60000);
        // Expects exactly one location, so this test has to run before the import, which adds its
        // destination to the same list.
        QCOMPARE(
            SkillLocationList::read(), QStringList {QString::fromStdString((home->path() / "team-skills").string())});
        state.setQuery(QString());
    }

    void anImportThroughTheMoreMenu()
    {
        SkillLibraryView* view = library();
        SkillLibraryState& state = view->state();
        const fs::path destination = home->mkdir(".agents/skills");
        // The order matters: the flow asks first for the skill to import and then for the folder
        // to put it in.
        answers = {home->path() / "incoming/ship-notes", destination};
        QAction* import = entry(view->header()->moreMenu(), QStringLiteral("import skill\u2026"));
        QVERIFY(import);
        import->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(view->previewSheet() != nullptr, 30000);
        // The destination is already listed as a location at the preview stage, before the plan is
        // applied.
        QCOMPARE(SkillLocationList::read().last(), QString::fromStdString(destination.string()));
        QVERIFY(snapshot(QStringLiteral("skill-library-import-preview")));
        // Only starts the work; the result is checked after the working flag has dropped.
        QVERIFY(state.applyPlan());
        QTRY_VERIFY_WITH_TIMEOUT(!state.working(), 60000);
        QVERIFY(!state.error());
        struct stat status { };
        // lstat does not follow a link in the last path component, so a script that was linked
        // instead of copied would be reported as a link.
        QCOMPARE(::lstat((destination / "ship-notes/scripts/collect.sh").c_str(), &status), 0);
        // The mask drops the file type and keeps the permission bits: a regular file's 0100755
        // becomes 0755, so the script must still be executable after the import.
        QCOMPARE(status.st_mode & 07777U, 0755U);
        state.setQuery(QStringLiteral("ship-notes"));
        // The library is read again in the background after the import, so the query is retried
        // until the skill appears.
        QTRY_VERIFY_WITH_TIMEOUT(!state.indexedRecords().empty(), 60000);
        state.setQuery(QString());
    }
};

QTEST_MAIN(SkillLibraryHeaderEndToEndTests)
#include "SkillLibraryHeaderEndToEndTests.moc"

/*
 * Drives the inventory, projects and coverage screens against a real model whose discovery is
 * faked, and checks what each shows before, during and after a refresh. A test queues one or more
 * prepared discoveries, builds the model and then a view on it, starts a refresh and waits for its
 * end. It then lets pending deletions and events run before it looks at widgets, since a view may
 * replace them when its data changes. The helpers at the top build the prepared data, and the
 * expected counts and page ranges follow from their arithmetic. The tests share only the temporary
 * settings, cleared before each one.
 */
#include "app/Core/FerrowindModel.h"
#include "app/Shell/ContentUnavailableView.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/ContextDocumentPreviewSheet.h"
#include "app/Shell/ContextPagination.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/HeaderButton.h"
#include "app/Shell/PaginatedContextFiles.h"
#include "app/Shell/RefreshContinuityBanner.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Sources/CoverageView.h"
#include "app/Sources/ProjectDetail.h"
#include "app/Sources/ProjectRow.h"
#include "app/Sources/ProjectsContextView.h"
#include "app/Sources/SourceInventoryView.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/Support/LocalizedOrder.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

using namespace Ferrowind;
using ContextCore::AIContextContribution;
using ContextCore::AIContextFolderRanking;
using ContextCore::AIContextItem;
using ContextCore::AIContextKind;
using ContextCore::AIContextOrigin;
using ContextCore::AIContextProject;
using ContextCore::AIContextProjectLocation;
using ContextCore::AIContextProjectLocationScope;
using ContextCore::AIContextProvider;
using ContextCore::AIContextScope;
using Testing::FakeDiscovery;
using Testing::Gate;

namespace {

// Builds one context file whose id is its path, so two items with the same path also share an id.
// The defaults describe a global instruction file of 1500 bytes.
AIContextItem item(const std::string& path, const std::string& source, AIContextProvider provider,
    AIContextKind kind = AIContextKind::instruction, AIContextScope scope = AIContextScope::global,
    std::int64_t bytes = 1500)
{
    AIContextItem result;
    result.id = result.path = path;
    // The name is what follows the last slash. Without a slash rfind gives npos, which wraps to 0
    // when 1 is added, so the whole path becomes the name.
    result.name = path.substr(path.rfind('/') + 1);
    result.source = source;
    result.provider = provider;
    result.kind = kind;
    result.scope = scope;
    result.logicalBytes = bytes;
    return result;
}

// Builds a project with a single location that holds one real item. The file count passed in sets
// only the totals, so it can be larger than the list of items.
AIContextProject project(int index, std::int64_t files)
{
    AIContextProject result;
    // Adding 100 keeps each number three digits long for the indexes used here, so names sort the
    // same as text and as numbers: app100, app101 and so on up to app129.
    result.id = result.path = "/home/dev/Projects/app" + std::to_string(100 + index);
    result.name = "app" + std::to_string(100 + index);
    AIContextProjectLocation location;
    location.scope = AIContextProjectLocationScope::project;
    location.path = result.path;
    location.id = "Project:" + result.path;
    location.name = result.name;
    location.items = {item(result.path + "/AGENTS.md", "Project · " + result.name, AIContextProvider::codex,
        AIContextKind::instruction, AIContextScope::project)};
    location.providers = {AIContextProvider::codex};
    result.locations = {location};
    result.projectItemCount = files;
    result.projectLogicalBytes = files * 1500;
    // Even indexes belong to Claude and odd ones to Codex. Tests that filter by agent rely on this
    // split: of 30 projects, 15 are Claude's.
    result.providers = {index % 2 == 0 ? AIContextProvider::claude : AIContextProvider::codex};
    return result;
}

// Builds the load of one folder for one agent. All its bytes are local instruction bytes, so the
// two totals are equal, and the id joins agent and path to keep the loads of two agents on one
// folder apart.
AIContextFolderRanking ranking(const std::string& path, AIContextProvider provider, std::int64_t bytes)
{
    AIContextFolderRanking result;
    result.path = path;
    result.provider = provider;
    result.id = std::string(ContextCore::toString(provider)) + ":" + path;
    result.instructionBytes = result.localBytes = bytes;
    result.sources = {AIContextContribution {item(path + "/AGENTS.md", "x", provider), AIContextOrigin::local}};
    return result;
}

// A discovery of `sources` source labels with three files each, `projects` projects and a coverage.
FerrowindDiscovery fixture(int sources, int projects)
{
    FerrowindDiscovery discovery;
    for (int s = 0; s < sources; ++s)
        for (int f = 0; f < 3; ++f)
            discovery.report.items.push_back(
                item("/home/dev/.codex/group" + std::to_string(s) + "/file" + std::to_string(f) + ".md",
                    "Codex · Group " + std::to_string(s), AIContextProvider::codex));
    // File counts cycle from 1 to 5 while loads keep growing: project 0 has 1 file and 4000 bytes,
    // project 4 has 5 files and 20000 bytes, project 5 has 1 file and 24000 bytes.
    for (int p = 0; p < projects; ++p) {
        discovery.projects.push_back(project(p, 1 + p % 5));
        // The ranking carries the same path as the project just added, which is what lets a
        // project's detail find its load.
        discovery.report.folderRankings.push_back(
            ranking(discovery.projects.back().path, AIContextProvider::claude, 4000 * (p + 1)));
    }
    discovery.report.coverage.roots = {"/home/dev/.codex", "/home/dev/.claude", "/home/dev/Projects"};
    discovery.report.coverage.visitedEntries = 123456;
    discovery.report.coverage.notes = {"Codex plugins were not found."};
    discovery.report.coverage.itemLimitReached = true;
    // Copied last, so the catalog gets the same roots, notes and limit as the report. The
    // catalog's skills stay empty.
    discovery.catalog.coverage = discovery.report.coverage;
    return discovery;
}

// A macro rather than a function, because on a timeout the Qt Test check returns from the function
// it stands in, and that must be the test itself. Events keep being handled while it waits.
#define WAIT_FOR(future) QTRY_VERIFY_WITH_TIMEOUT((future).isFinished(), 10000)
// Starts one refresh and waits for it.
#define REFRESH_AND_WAIT(model)                                                                                        \
    do {                                                                                                               \
        const QFuture<void> pending = (model).refresh();                                                               \
        WAIT_FOR(pending);                                                                                             \
    } while (0)

// Brings the widget tree up to date. processEvents alone does not carry out deleteLater requests,
// so these are sent first; otherwise replaced widgets could still be found by name. Pointers to
// widgets taken before this call may be dangling after it.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

template <typename T> T* named(QWidget& parent, const QString& name)
{
    return parent.findChild<T*>(name);
}

} // namespace

// The settings object is a member so that it lives through the whole run rather than a single
// test.
class ContextScreensTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;

private slots:
    void initTestCase()
    {
        // Set up before the first model is created, so that no test works on the user's own
        // settings.
        settings = std::make_unique<Testing::TemporarySettings>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Sorting has its own locale, apart from Qt's default, so both are fixed to make order and
        // text repeatable.
        ContextCore::LocalizedOrder::setLocale("en_US");
    }
    // Runs before each test, so values stored by one, such as added folders, do not reach the
    // next.
    void init() { settings->clear(); }

    void inventoryWithoutReport()
    {
        FakeDiscovery discoveries;
        FerrowindModel model(discoveries.function());
        // No refresh is started, so the view has to cope with a model that holds no report at all.
        SourceInventoryView view(&model);
        QCOMPARE(view.countsLabel()->text(), QStringLiteral("0 exposures · 0 physical files · 0 source groups"));
        QVERIFY(view.emptyNotice());
        QCOMPARE(view.emptyNotice()->title(), QStringLiteral("No matching sources"));
        QCOMPARE(view.pagination()->rangeText(), QStringLiteral("No sources"));
        QVERIFY(!view.banner());
    }

    void inventoryWhileTheFirstScanRuns()
    {
        FakeDiscovery discoveries;
        auto gate = std::make_shared<Gate>();
        // The gate holds this discovery back, which keeps the model in its loading state for as
        // long as the checks below need.
        discoveries.succeed(fixture(3, 0), gate);
        FerrowindModel model(discoveries.function());
        SourceInventoryView view(&model);
        const QFuture<void> running = model.refresh();
        // Checked with no event handling since refresh was called: both the loading state and the
        // banner must be in place by the time it returns.
        QVERIFY(model.context().isLoading());
        QVERIFY(view.banner());
        QCOMPARE(view.banner()->titleText(), QStringLiteral("Discovering local agent context"));
        QCOMPARE(view.emptyNotice()->title(), QStringLiteral("Discovering sources…"));
        // Has to come before the wait, which would otherwise run into its timeout.
        gate->open();
        WAIT_FOR(running);
        settle();
        QVERIFY(!view.banner());
        QVERIFY(!view.emptyNotice());
        QCOMPARE(view.groupPanels().size(), 3);
    }

    void inventoryPagesGroupsAndClampsAfterARefresh()
    {
        FakeDiscovery discoveries;
        discoveries.succeed(fixture(40, 0));
        FerrowindModel model(discoveries.function());
        SourceInventoryView view(&model);
        REFRESH_AND_WAIT(model);
        settle();
        QCOMPARE(view.countsLabel()->text(), QStringLiteral("120 exposures · 120 physical files · 40 source groups"));
        // Eight groups fit on a page, so 40 groups fill pages 0 to 4.
        QCOMPARE(view.groupPanels().size(), 8);
        // Natural order: Group 2 comes before Group 10.
        QCOMPARE(view.groupPanels()[2]->property("source").toString(), QStringLiteral("Codex · Group 2"));
        QCOMPARE(view.pagination()->rangeText(), QStringLiteral("1–8 of 40 sources"));

        // Pages count from zero: page 3 shows groups 24 to 31, among them the one opened next.
        view.setPage(3);
        settle();
        view.toggleGroup("Codex · Group 27");
        settle();
        QVERIFY(view.findChild<PaginatedContextFiles*>(QStringLiteral("groupFiles")));

        // A refresh that leaves 17 groups moves from page 3 to page 2, the last one.
        discoveries.succeed(fixture(17, 0));
        REFRESH_AND_WAIT(model);
        settle();
        // 17 groups need three pages, 8 + 8 + 1, so the last page has index 2 and holds one group.
        // The group that was open no longer exists.
        QCOMPARE(view.state().page(), 2);
        QCOMPARE(view.groupPanels().size(), 1);
        QCOMPARE(view.pagination()->rangeText(), QStringLiteral("17–17 of 17 sources"));
    }

    void inventoryGroupOpensAndFiltersReset()
    {
        FakeDiscovery discoveries;
        discoveries.succeed(fixture(12, 0));
        FerrowindModel model(discoveries.function());
        SourceInventoryView view(&model);
        REFRESH_AND_WAIT(model);
        settle();
        auto* header = view.groupPanels()[0]->findChild<HeaderButton*>(QStringLiteral("groupHeader"));
        QCOMPARE(header->accessibleName(), QStringLiteral("Codex · Group 0, 3 exposures"));
        QTest::mouseClick(header, Qt::LeftButton);
        settle();
        // The open group is remembered by its source label, not by its position on the page.
        QCOMPARE(view.state().expandedSource(), std::optional<std::string>("Codex · Group 0"));
        auto* files = view.findChild<PaginatedContextFiles*>(QStringLiteral("groupFiles"));
        QVERIFY(files);
        QCOMPARE(files->pagination()->rangeText(), QStringLiteral("1–3 of 3 files"));

        view.setPage(1);
        settle();
        // Changing the page closes the open group.
        QVERIFY(!view.state().expandedSource());
        // This matches the file paths, such as /home/dev/.codex/group1/file0.md. The labels have a
        // space before the number and would not match.
        view.searchField()->setText(QStringLiteral("group1"));
        settle();
        QCOMPARE(view.state().page(), 0);
        // Group 1 and Groups 10 and 11.
        QCOMPARE(view.groupPanels().size(), 3);
        // The fixture holds only instruction files, so this filter leaves nothing, even with the
        // search text still in place.
        view.setKind(QStringLiteral("Skill"));
        settle();
        QCOMPARE(view.groupPanels().size(), 0);
        QCOMPARE(view.emptyNotice()->title(), QStringLiteral("No matching sources"));

        // The view starts in ascending order, so one toggle gives descending.
        view.toggleAscending();
        QCOMPARE(view.directionButton()->text(), QStringLiteral("Descending"));
        QCOMPARE(view.directionButton()->symbol(), QStringLiteral("arrow.down"));
    }

    void previewOpensASheetAndClosingItClearsThePreview()
    {
        FakeDiscovery discoveries;
        discoveries.succeed(fixture(2, 0));
        FerrowindModel model(discoveries.function());
        SourceInventoryView view(&model);
        REFRESH_AND_WAIT(model);
        view.show();
        // A copy, so the comparisons below do not depend on the report staying in place.
        const AIContextItem file = model.context().discoveryReport()->items.front();
        view.preview(file);
        // The preview item is set at once, while the sheet may appear only after events have run,
        // hence the retrying check below.
        QCOMPARE(view.previewItem(), std::optional<AIContextItem>(file));
        ContextDocumentPreviewSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = view.findChild<ContextDocumentPreviewSheet*>()) != nullptr);
        QCOMPARE(sheet->item(), file);
        sheet->close();
        // Closing the sheet has to clear the item as well, and this too may need a turn of the
        // event loop.
        QTRY_VERIFY(!view.previewItem().has_value());
    }

    void projectsPageTwelveTwelveOne()
    {
        FakeDiscovery discoveries;
        discoveries.succeed(fixture(1, 25));
        FerrowindModel model(discoveries.function());
        ProjectsContextView view(&model);
        // Before the first refresh the model has no projects, so the notice stands in for the
        // rows.
        QCOMPARE(view.emptyNotice()->title(), QStringLiteral("No matching project context"));
        REFRESH_AND_WAIT(model);
        settle();
        QVERIFY(!view.emptyNotice());
        // Twelve rows fit on a page, so 25 projects make pages of 12, 12 and 1. The count label
        // keeps showing the total, not the rows on the page.
        QCOMPARE(view.rows().size(), 12);
        QCOMPARE(view.countLabel()->text(), QStringLiteral("25 matching projects"));
        QCOMPARE(view.directionButton()->toolTip(), QStringLiteral("Descending"));
        QCOMPARE(view.directionButton()->accessibleName(), QStringLiteral("Sort descending"));
        // The view is never shown in this test, so isVisible would be false for everything.
        // isVisibleTo tells whether the button would appear if the view did.
        QVERIFY(!view.clearSearchButton()->isVisibleTo(&view));
        view.setPage(1);
        settle();
        QCOMPARE(view.rows().size(), 12);
        view.setPage(2);
        settle();
        QCOMPARE(view.rows().size(), 1);
        QCOMPARE(view.countLabel()->text(), QStringLiteral("25 matching projects"));
        QCOMPARE(view.pagination()->rangeText(), QStringLiteral("25–25 of 25 projects"));
    }

    void projectsExpandOneAndCollapseOnChanges()
    {
        FakeDiscovery discoveries;
        discoveries.succeed(fixture(1, 25));
        FerrowindModel model(discoveries.function());
        ProjectsContextView view(&model);
        REFRESH_AND_WAIT(model);
        settle();
        QTest::mouseClick(view.rows()[0]->header(), Qt::LeftButton);
        settle();
        QVERIFY(view.rows()[0]->isExpanded());
        QVERIFY(view.rows()[0]->detail());
        // Loads of exactly this folder reach the detail.
        QCOMPARE(view.rows()[0]->detail()->findChildren<QWidget*>(QStringLiteral("loadCards")).size(), 1);

        // Only one project is open at a time: opening the second closes the first.
        QTest::mouseClick(view.rows()[1]->header(), Qt::LeftButton);
        settle();
        QVERIFY(!view.rows()[0]->isExpanded() && view.rows()[1]->isExpanded());

        // Blanks match like an empty search, so the page stays full, but they still count as an
        // edit: the open project collapses and the clear button appears.
        view.searchField()->setText(QStringLiteral("  "));
        settle();
        QVERIFY(!view.state().selectedProjectID());
        QCOMPARE(view.rows().size(), 12);
        QVERIFY(view.clearSearchButton()->isVisibleTo(&view));
        QTest::mouseClick(view.clearSearchButton(), Qt::LeftButton);
        QCOMPARE(view.searchField()->text(), QString());

        // A refresh with as many projects keeps the page and the expanded project.
        view.setPage(1);
        view.toggleProject(view.rows().isEmpty() ? std::string() : model.context().projects().front().id);
        const auto selected = view.state().selectedProjectID();
        discoveries.succeed(fixture(1, 25));
        REFRESH_AND_WAIT(model);
        settle();
        QCOMPARE(view.state().page(), 1);
        QCOMPARE(view.state().selectedProjectID(), selected);
        // One that adds a project returns to the first page and collapses.
        discoveries.succeed(fixture(1, 26));
        REFRESH_AND_WAIT(model);
        settle();
        QCOMPARE(view.state().page(), 0);
        QVERIFY(!view.state().selectedProjectID());
    }

    void aRefreshKeepsTheOpenFilePageAndTheUnfoldedLocation()
    {
        FakeDiscovery discoveries;
        FerrowindDiscovery many = fixture(2, 3);
        // Files 3 to 13 join the three already in group 0. That makes 14, enough for a second page
        // of files.
        for (int f = 3; f < 14; ++f)
            many.report.items.push_back(item("/home/dev/.codex/group0/extra" + std::to_string(f) + ".md",
                "Codex · Group 0", AIContextProvider::codex));
        discoveries.succeed(many);
        FerrowindModel model(discoveries.function());
        SourceInventoryView inventory(&model);
        ProjectsContextView projects(&model);
        REFRESH_AND_WAIT(model);
        settle();

        inventory.toggleGroup("Codex · Group 0");
        // Looked up right after the toggle, with no events handled in between, so the file list
        // must be built during the call.
        auto* files = inventory.findChild<PaginatedContextFiles*>(QStringLiteral("groupFiles"));
        QVERIFY(files);
        files->setPage(1);
        projects.toggleProject(projects.rows()[0]->project().id);
        settle();
        ProjectDetail* detail = projects.rows()[0]->detail();
        QVERIFY(detail);
        // Locations are identified by id, here the project's path with a prefix, which stays the
        // same from one scan to the next.
        const std::string location = projects.rows()[0]->project().locations[0].id;
        detail->toggleLocation(location);

        REFRESH_AND_WAIT(model);
        settle();
        // Looked up again because the refresh may have rebuilt the panel and deleted the old list.
        // What has to survive is the page number, not the widget.
        files = inventory.findChild<PaginatedContextFiles*>(QStringLiteral("groupFiles"));
        QVERIFY(files);
        QCOMPARE(files->page(), std::int64_t {1});
        QVERIFY(projects.rows()[0]->detail());
        QCOMPARE(projects.rows()[0]->detail()->expandedLocation(), std::optional<std::string>(location));
    }

    void aPagePastTheFilteredEndMovesBack()
    {
        // As many projects as before, but fewer of them pass the agent filter: the page shown
        // moves back to the last one that holds rows instead of standing empty.
        FakeDiscovery discoveries;
        discoveries.succeed(fixture(1, 30));
        FerrowindDiscovery fewer = fixture(1, 30);
        // Indexes 0 to 13 keep their agents, and 7 of those are even and so Claude's. The total
        // stays at 30, so the rule that a changed project count returns to the first page does not
        // come into play.
        for (std::size_t index = 14; index < fewer.projects.size(); ++index)
            fewer.projects[index].providers = {AIContextProvider::gemini};
        // Queued behind the first answer: the first refresh gets 15 Claude projects, the second
        // gets 7.
        discoveries.succeed(fewer);
        FerrowindModel model(discoveries.function());
        ProjectsContextView view(&model);
        REFRESH_AND_WAIT(model);
        view.setProvider(QStringLiteral("Claude"));
        settle();
        QCOMPARE(view.countLabel()->text(), QStringLiteral("15 matching projects"));
        view.setPage(1);
        settle();
        // The 15 matches split into 12 and 3.
        QCOMPARE(view.rows().size(), 3);
        REFRESH_AND_WAIT(model);
        settle();
        QCOMPARE(view.countLabel()->text(), QStringLiteral("7 matching projects"));
        // Seven matches fit on one page, so page 1 no longer exists and page 0 is the last that
        // holds rows.
        QCOMPARE(view.state().page(), 0);
        QCOMPARE(view.rows().size(), 7);
        QVERIFY(!view.emptyNotice());
    }

    void choosingALinkedFolderSearchesAndSelectsItsResolvedPath()
    {
        ContextCore::Testing::FakeHome home;
        const auto real = home.mkdir("Projects/real");
        const auto link = home.symlink("Projects/linked", real);
        FakeDiscovery discoveries;
        FerrowindDiscovery found = fixture(1, 3);
        // Index 7 is odd, so this is a Codex project. Its id and path are then replaced by the
        // real folder's, because the selection is made by id.
        AIContextProject chosen = project(7, 2);
        chosen.id = chosen.path = real.string();
        chosen.name = "real";
        found.projects.push_back(chosen);
        discoveries.succeed(found);
        FerrowindModel model(discoveries.function());
        ProjectsContextView view(&model);
        // Set beforehand to show that choosing a folder resets the agent filter, which could
        // otherwise hide the chosen project.
        view.setProvider(QStringLiteral("Codex"));
        // Takes the place of the folder dialog and answers with the link, while the checks below
        // expect the path it points to.
        view.setFolderChooser([&](QWidget*) { return std::optional<QString>(QString::fromStdString(link.string())); });
        QTest::mouseClick(view.chooseFolderButton(), Qt::LeftButton);
        QCOMPARE(view.searchField()->text(), QString::fromStdString(real.string()));
        QCOMPARE(view.state().provider(), QStringLiteral("All agents"));
        QCOMPARE(model.navigation().extraRoots(), (QStringList {QString::fromStdString(real.string())}));
        // The search text, filter and added root are set during the click, but the project can be
        // selected only once the refresh started by that click has delivered it.
        QTRY_VERIFY(view.state().selectedProjectID().has_value());
        settle();
        QCOMPARE(*view.state().selectedProjectID(), real.string());
        QCOMPARE(view.rows().size(), 1);
        QVERIFY(view.rows()[0]->isExpanded());
    }

    void typingDuringTheRefreshLeavesEverythingCollapsed()
    {
        ContextCore::Testing::FakeHome home;
        const auto folder = home.mkdir("Projects/app");
        FakeDiscovery discoveries;
        auto gate = std::make_shared<Gate>();
        // Holding the scan back leaves time to type between choosing the folder and the arrival of
        // its result.
        discoveries.succeed(fixture(1, 3), gate);
        FerrowindModel model(discoveries.function());
        ProjectsContextView view(&model);
        view.setFolderChooser(
            [&](QWidget*) { return std::optional<QString>(QString::fromStdString(folder.string())); });
        view.chooseFolder();
        QVERIFY(model.context().isLoading());
        // Typing replaces the search made by the chooser, so the late result must not open a
        // project any more.
        view.searchField()->setText(QStringLiteral("app"));
        gate->open();
        // The refresh was started by the view, so there is no future to wait on; the model's
        // loading state is polled instead.
        QTRY_VERIFY(!model.context().isLoading());
        settle();
        QVERIFY(!view.state().selectedProjectID());
    }

    void cancellingTheChooserChangesNothing()
    {
        FakeDiscovery discoveries;
        FerrowindModel model(discoveries.function());
        ProjectsContextView view(&model);
        // An empty optional stands for a cancelled dialog. It must start no scan, add no root and
        // leave the search text alone.
        view.setFolderChooser([](QWidget*) { return std::optional<QString>(); });
        view.chooseFolder();
        QVERIFY(!model.context().isLoading());
        QVERIFY(model.navigation().extraRoots().isEmpty());
        QCOMPARE(view.searchField()->text(), QString());
    }

    void coverageBeforeAnyScan()
    {
        FakeDiscovery discoveries;
        FerrowindModel model(discoveries.function());
        CoverageView view(&model);
        QCOMPARE(view.statusLabel()->text(), QStringLiteral("Not scanned yet"));
        QCOMPARE(view.statusSymbol()->symbol(), QStringLiteral("questionmark.circle"));
        QVERIFY(!view.coverageDisclosure());
        // Before a scan the section is itself a plain label. During and after one it is a
        // container whose labels are its children, as the next test shows.
        auto* text = qobject_cast<QLabel*>(view.coverageSection());
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("Use Recheck setup to scan supported local configuration."));
        QVERIFY(!view.agentDiagnosticsHost()->parentWidget()->isVisibleTo(&view));
    }

    void coverageWhileTheFirstScanRunsAndAfter()
    {
        FakeDiscovery discoveries;
        auto gate = std::make_shared<Gate>();
        discoveries.succeed(fixture(2, 2), gate);
        FerrowindModel model(discoveries.function());
        CoverageView view(&model);
        const QFuture<void> running = model.refresh();
        // The symbol and banner are read straight after the start, while the gate still holds the
        // scan.
        QCOMPARE(view.statusSymbol()->symbol(), QStringLiteral("arrow.triangle.2.circlepath"));
        QCOMPARE(view.statusSymbol()->color(), FerrowindTheme::blue());
        QVERIFY(view.banner());
        QCOMPARE(view.banner()->titleText(), QStringLiteral("Discovering local agent context"));
        QVERIFY(view.coverageSection()->findChild<QLabel*>());
        QCOMPARE(view.coverageSection()->findChild<QLabel*>()->text(), QStringLiteral("Scanning bounded local roots…"));
        gate->open();
        WAIT_FOR(running);
        settle();
        QVERIFY(!view.banner());
        QCOMPARE(view.statusSymbol()->symbol(), QStringLiteral("checkmark.circle"));
        QVERIFY(view.coverageDisclosure());
        // The disclosure starts closed, yet its content already exists, so the labels below can be
        // read without opening it.
        QVERIFY(!view.coverageDisclosure()->isExpanded());

        QStringList values;
        for (auto* label : view.coverageSection()->findChildren<QLabel*>(QStringLiteral("factValue")))
            values.push_back(label->text());
        // The first two values are zero because the fixture fills the report but not the catalog's
        // skills. The others are its visited entries, coverage word, two projects, nothing
        // unreadable, no skipped links and three roots.
        QCOMPARE(values, (QStringList {u"0"_s, u"0"_s, u"123456"_s, u"Partial"_s, u"2"_s, u"0"_s, u"0"_s, u"3"_s}));
        QStringList notes;
        for (auto* label : view.coverageSection()->findChildren<QLabel*>(QStringLiteral("note")))
            notes.push_back(label->text());
        QCOMPARE(notes, (QStringList {u"Codex plugins were not found."_s, u"File limit reached"_s}));
        QVERIFY(view.coverageSection()->findChild<QLabel*>(QStringLiteral("noAddedFolders")));
        QCOMPARE(view.coverageSection()->findChildren<QWidget*>(QStringLiteral("evidenceRow")).size(), 5);
    }

    void addingAndRemovingFoldersRefreshes()
    {
        FakeDiscovery discoveries;
        discoveries.succeed(fixture(1, 1));
        FerrowindModel model(discoveries.function());
        CoverageView view(&model);
        REFRESH_AND_WAIT(model);
        settle();
        // Opened here so that its state can be compared after the refresh below.
        view.coverageDisclosure()->setExpanded(true);

        // Cancelled: nothing changes, no refresh.
        view.setFoldersChooser([](QWidget*) { return QStringList(); });
        QTest::mouseClick(view.addFolderButton(), Qt::LeftButton);
        QVERIFY(!model.context().isLoading());

        // Added directly to the model so that the chooser returns one folder already present and
        // one new. The known folder must not be listed twice.
        model.navigation().addExtraRoots({QStringLiteral("/work/a")});
        view.setFoldersChooser([](QWidget*) { return QStringList {u"/work/a"_s, u"/work/b"_s}; });
        QTest::mouseClick(view.addFolderButton(), Qt::LeftButton);
        QVERIFY(model.context().isLoading());
        QCOMPARE(model.navigation().extraRoots(), (QStringList {u"/work/a"_s, u"/work/b"_s}));
        QTRY_VERIFY(!model.context().isLoading());
        settle();
        // One call from the explicit refresh and one from the button; neither the cancelled dialog
        // nor the direct addition started a scan.
        QCOMPARE(discoveries.calls().size(), std::size_t {2});
        QVERIFY(view.coverageDisclosure()->isExpanded());
        auto rows = view.coverageSection()->findChildren<QWidget*>(QStringLiteral("addedFolder"));
        QCOMPARE(rows.size(), 2);

        auto* remove = rows[0]->findChild<FerrowindButton*>(QStringLiteral("remove"));
        QCOMPARE(remove->accessibleName(), QStringLiteral("Remove"));
        remove->click();
        QCOMPARE(model.navigation().extraRoots(), (QStringList {u"/work/b"_s}));
        QVERIFY(model.context().isLoading());
        // Deleting the old rows here leaves the earlier rows and remove pointers unusable, so the
        // next check searches afresh. It does not wait for the scan: the list follows the stored
        // folders, not the result.
        settle();
        QCOMPARE(view.coverageSection()->findChildren<QWidget*>(QStringLiteral("addedFolder")).size(), 1);
        QTRY_VERIFY(!model.context().isLoading());
        QCOMPARE(discoveries.calls().size(), std::size_t {3});
    }

    void snapshots()
    {
        FakeDiscovery discoveries;
        discoveries.succeed(fixture(12, 14));
        FerrowindModel model(discoveries.function());
        // Gives the coverage page an added folder to draw.
        model.navigation().addExtraRoots({QStringLiteral("/home/dev/Work/client-portal")});
        REFRESH_AND_WAIT(model);
        settle();

        // Wraps a screen in a themed host without margins. The layout makes the host the screen's
        // parent, so the returned pointer owns both, and the raw screen pointers below stay valid
        // only while their page lives.
        const auto page = [](QWidget* screen) {
            auto* host = new QWidget;
            auto* layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(screen);
            QuillonUI::qnTheme(host, FerrowindTheme::palette());
            return std::unique_ptr<QWidget>(host);
        };

        // Created after the refresh, so the view has to fill itself from the report the model
        // already holds.
        auto* inventory = new SourceInventoryView(&model);
        const auto inventoryPage = page(inventory);
        inventory->toggleGroup("Codex · Group 1");
        settle();
        // An empty result means that no snapshot was saved, which fails the test.
        QVERIFY(!QuillonUI::Testing::saveSnapshot(inventoryPage.get(), QStringLiteral("source-inventory"), 1000, 900)
                     .isEmpty());

        auto* projects = new ProjectsContextView(&model);
        const auto projectsPage = page(projects);
        projects->toggleProject(projects->rows()[0]->project().id);
        settle();
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(projectsPage.get(), QStringLiteral("projects"), 1000, 1100).isEmpty());

        // The same page at a smaller size, with its project still open, to show how the layout
        // copes with little width.
        QVERIFY(!QuillonUI::Testing::saveSnapshot(projectsPage.get(), QStringLiteral("projects-narrow"), 640, 700)
                     .isEmpty());
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(inventoryPage.get(), QStringLiteral("source-inventory-narrow"), 640, 500)
                 .isEmpty());

        auto* coverage = new CoverageView(&model);
        const auto coveragePage = page(coverage);
        // Opened so that the facts, notes and evidence rows appear in the picture.
        coverage->coverageDisclosure()->setExpanded(true);
        settle();
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(coveragePage.get(), QStringLiteral("coverage"), 1000, 1400).isEmpty());
    }
};

// The moc output is included after this because the class with Q_OBJECT is defined in a source
// file, not in a header.
QTEST_MAIN(ContextScreensTests)
#include "ContextScreensTests.moc"

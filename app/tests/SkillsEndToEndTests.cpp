// The application over the small synthetic home (linked, copied and drifted skills, plugin caches)
// through the real discovery and policy resolver: a user opens the skills section, picks "Agent
// policies" and Claude, unfolds a skill, copies its invocation and follows the review link.
#include "app/Core/FerrowindModel.h"
#include "app/Diagnostics/EfficiencyOpportunityPanel.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/ContextModeToggle.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/LazyColumn.h"
#include "app/Shell/ScreenHeader.h"
#include "app/Shell/ShellStyle.h"
#include "app/Shell/Sidebar.h"
#include "app/Skills/PolicyLedgerView.h"
#include "app/Skills/RedundancyFindingRow.h"
#include "app/Skills/RedundancyReviewView.h"
#include "app/Skills/RedundancyVerificationPanel.h"
#include "app/Skills/SkillLocationMapView.h"
#include "app/Skills/SkillRow.h"
#include "app/Skills/SkillsLedgerView.h"
#include "app/Skills/SkillsModePicker.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/Audits/IssueBriefFormatter.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"
#include "bench/SyntheticHome.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Ferrowind;
using ContextCore::AgentRuntime;

namespace {

// Searches the whole subtree, since findChildren recurses by default, but never tests `parent`
// itself. Visibility is judged against the window, so a widget that is hidden, or sits inside a
// hidden container, does not count even when its name matches.
bool hasAccessibleName(const QWidget* parent, const QString& name)
{
    for (const QWidget* child : parent->findChildren<QWidget*>()) {
        if (child->accessibleName() == name && child->isVisibleTo(parent->window()))
            return true;
    }
    return false;
}

// Brings the window to rest after a change. Widgets released with deleteLater() are not reliably
// destroyed by processEvents() alone when no event loop is running, so their deletion is flushed
// explicitly. A second round follows because handling events can schedule more deletions and
// layout passes.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

// The slots run in the order they are declared and share one application, so each inherits the
// section, agent, filter and window size left by the one before. The ledger tests need the first
// slot to have opened the ledger for Claude, and the last review test needs the mode set by the
// review link. Reordering or inserting a slot means checking those handovers.
class SkillsEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    std::unique_ptr<FerrowindApp> app;

    RootView* root() const { return qobject_cast<RootView*>(app->window()->centralWidget()); }
    // Looked up anew on each call because the detail widget depends on the chosen section. The
    // cast gives null while another section is shown, so callers may use it only after the skills
    // row has been pressed.
    SkillsLedgerView* host() const { return qobject_cast<SkillsLedgerView*>(root()->detail()); }

private slots:
    // The order matters: temporary settings and locale are in place before the application starts,
    // and the home is written before it is launched over it.
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        // Pins number grouping and time format, so that texts and snapshots do not depend on the
        // machine's own locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        Bench::writeSyntheticHome(home->path(), 1, Bench::SyntheticHomeSize::small());
        app = Testing::launchOver(home->path());
        // The later slots read the catalog and the redundancy summary without waiting, which only
        // works once this first refresh has ended.
        QVERIFY(Testing::firstRefreshFinished(*app));
        QVERIFY(app->model()->context().catalog().has_value());
        app->window()->resize(1180, 740);
    }

    // The application goes first, while the home it was launched over still exists. The settings
    // are not reset here and so outlive both, until the test object itself is destroyed.
    void cleanupTestCase()
    {
        app.reset();
        home.reset();
    }

    // Goes from the sidebar through the library's picker to the ledger, then compares what the
    // ledger shows with what the model holds. It ends with the ledger open for Claude at 1180 by
    // 740, the state in which the next slots begin.
    void theAgentPoliciesLedgerAnswersForClaude()
    {
        FerrowindModel& model = *app->model();
        // The sidebar's skills row.
        const int skillsIndex = static_cast<int>(Sidebar::listedSections().indexOf(AppSection::skills));
        QList<SidebarRow*> rows;
        // A DiagnosticsEntry is found here too because it derives from SidebarRow. It has to be
        // left out, or the positions in `rows` would no longer line up with listedSections().
        for (SidebarRow* row : root()->sidebar()->findChildren<SidebarRow*>()) {
            if (!qobject_cast<DiagnosticsEntry*>(row))
                rows.push_back(row);
        }
        QTest::mouseClick(rows.at(skillsIndex), Qt::LeftButton);
        QVERIFY(host());
        QTRY_VERIFY(host()->isVisible());
        // The section opens on the library; its picker leads to "Agent policies".
        QCOMPARE(model.navigation().skillsMode(), SkillsMode::library);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("skills-library-pending"), 1180, 740)
                     .isEmpty());
        // The library's title row has one picker per arrangement; wide, the shown one is segmented.
        app->window()->resize(1600, 900);
        settle();
        // Hidden arrangements keep their own picker in the widget tree, so a plain findChild could
        // return one that is not on screen. If none is visible the pointer stays null and the
        // check below stops the test.
        SkillsModePicker* picker = nullptr;
        for (auto* candidate : host()->screen()->findChildren<SkillsModePicker*>()) {
            if (candidate->isVisible())
                picker = candidate;
        }
        QVERIFY(picker);
        // Arrangement 0 is the segmented one. Waiting for it makes sure the segment pressed next
        // belongs to the arrangement being shown.
        QTRY_COMPARE(picker->currentIndex(), 0);
        // The enum's value doubles as the segment's index, so the order of SkillsMode and the
        // order of the segments have to stay the same.
        QTest::mouseClick(
            static_cast<ContextModeToggleView*>(picker->segmented())->segment(static_cast<int>(SkillsMode::ledger)),
            Qt::LeftButton);
        QCOMPARE(model.navigation().skillsMode(), SkillsMode::ledger);
        app->window()->resize(1180, 740);
        // The mode change swaps the host's screen, so the ledger is fetched only after the old
        // widgets and layouts have been dealt with.
        settle();
        PolicyLedgerView* ledger = host()->ledger();
        QVERIFY(ledger);

        // The agent menu picks Claude.
        auto* agentMenu = static_cast<ContextChoiceMenuView*>(ledger->agentMenu());
        // Triggers the action without opening the popup, which would otherwise need its own event
        // handling. The menu has to list agents in the order of AgentRuntime for this index to hit
        // Claude.
        agentMenu->menu()->actions().at(static_cast<int>(AgentRuntime::claude))->trigger();
        QVERIFY(model.navigation().selectedRuntime() == AgentRuntime::claude);
        settle();
        QVERIFY(hasAccessibleName(host()->screen(),
            ScreenHeader::accessibleLabel(
                QStringLiteral("Skill access"), QStringLiteral("Can Claude use these skills?"))));
        const std::size_t visible = model.skills().visibleSkills().size();
        QVERIFY(visible > 0);
        // The number is written without grouping, unlike the review link's count: 1234 skills read
        // "1234 matching" here.
        QCOMPARE(ledger->matchCountLabel()->text(), QString::number(visible) + QStringLiteral(" matching · Claude"));
        QCOMPARE(ledger->visibleCount(), visible);
        QVERIFY(ledger->governance()->exposedLabel());
        QVERIFY(host()->inventoryTimestamp()->isVisible());
        QVERIFY(host()->inventoryTimestamp()->text().startsWith(QStringLiteral("Inventory ")));

        // Rows exist for what is on screen, not for every skill.
        QTRY_VERIFY(!ledger->rows().isEmpty());
        // Equality is allowed because a small catalog may fit on screen as a whole. The check only
        // rules out more rows than visible skills.
        QVERIFY(static_cast<std::size_t>(ledger->rows().size()) <= visible);
        SkillRow* first = ledger->rows().front();
        // The front row has to be the model's first visible skill, which ties the order of the
        // rows to the order of visibleSkills().
        QVERIFY(first->skill() == *model.skills().visibleSkills().front());
        QVERIFY(first->selectedRuntime() == AgentRuntime::claude);

        // One row unfolded, then the window at both sizes.
        host()->frameScroll()->verticalScrollBar()->setValue(ledger->list()->mapTo(ledger, QPoint(0, 0)).y() + 200);
        settle();
        QTest::mouseClick(first->expandButton(), Qt::LeftButton);
        QVERIFY(first->isExpanded());
        settle();
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("skills-ledger-window"), 1180, 740)
                     .isEmpty());
        host()->frameScroll()->verticalScrollBar()->setValue(0);
        settle();
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("skills-ledger-window-top"), 1180, 740)
                     .isEmpty());
        QVERIFY(!host()->isCompact());
        // Taking the snapshot at 960 by 640 also resizes the window, and that is what the compact
        // check after it relies on. The height of 640 is below the 720 limit, whatever the width.
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("skills-ledger-window-compact"), 960, 640)
                 .isEmpty());
        QVERIFY(host()->isCompact());
        // The same ledger object has to be kept when the frame turns compact. A rebuilt one would
        // lose the unfolded rows checked below.
        QCOMPARE(host()->ledger(), ledger);
        QVERIFY(!ledger->governance()->guide());
        // Unfolded rows stay unfolded through the size change.
        QVERIFY(!ledger->rows().isEmpty() && ledger->rows().front()->isExpanded());
        // Goes back to the wide size, since the next slots start from whatever size is left here.
        app->window()->resize(1180, 740);
        settle();
    }

    void copyingAnInvocationLeavesExactlyIt()
    {
        FerrowindModel& model = *app->model();
        PolicyLedgerView* ledger = host()->ledger();
        QVERIFY(ledger);
        // The first skill Claude may invoke by hand or automatically.
        model.navigation().setFilter(SkillFilter::automatic);
        settle();
        QTRY_VERIFY(!ledger->rows().isEmpty());
        SkillRow* row = ledger->rows().front();
        // Set directly instead of pressed: this row may still be unfolded from the previous slot,
        // and a press would then fold it.
        row->setExpanded(true);
        settle();
        // The unfolded row settles its nested layouts over a few passes of the event loop.
        QTRY_VERIFY(row->copyButton() && row->copyButton()->isVisible() && row->copyButton()->height() > 0);
        FerrowindButton* copy = row->copyButton();
        const auto policy = row->skill().policy(AgentRuntime::claude);
        QVERIFY(policy);
        // A known text goes on the clipboard first, so that an invocation left from earlier could
        // not make the comparison pass.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(copy, Qt::LeftButton);
        // The whole clipboard is compared, so a trailing newline or extra text would fail. A skill
        // named "fmt" has to give "/fmt".
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("/") + QString::fromStdString(row->skill().name));
        // The next slot takes its baseline count from the unfiltered list, so the filter has to be
        // cleared here.
        model.navigation().setFilter(SkillFilter::all);
        settle();
    }

    void searchAndFilterNarrowTheList()
    {
        FerrowindModel& model = *app->model();
        PolicyLedgerView* ledger = host()->ledger();
        // The count with no search and no filter. Both halves of the test have to come back to it
        // after clearing.
        const std::size_t all = ledger->visibleCount();
        QTest::keyClicks(ledger->searchField(), QStringLiteral("zzzz-no-such-skill"));
        // The model is checked before settling, so typing has to reach it directly and not through
        // a delayed update.
        QCOMPARE(model.navigation().search(), QStringLiteral("zzzz-no-such-skill"));
        settle();
        QCOMPARE(ledger->visibleCount(), std::size_t(0));
        QVERIFY(ledger->emptyNotice());
        QCOMPARE(ledger->emptyNotice()->description(), QStringLiteral("Change the search or policy filter."));
        ledger->searchField()->clear();
        settle();
        QCOMPARE(ledger->visibleCount(), all);
        // A chip filters and its second press clears.
        QTest::mouseClick(ledger->governance()->chips().at(2), Qt::LeftButton);
        QCOMPARE(model.navigation().filter(), SkillFilter::notExposed);
        settle();
        QCOMPARE(ledger->visibleCount(), model.skills().visibleSkills().size());
        // The chips are asked for again after settling, because the filter change may have
        // replaced the button pressed before.
        QTest::mouseClick(ledger->governance()->chips().at(2), Qt::LeftButton);
        QCOMPARE(model.navigation().filter(), SkillFilter::all);
        settle();
        QCOMPARE(ledger->visibleCount(), all);
    }

    void theReviewLinkOpensTheRedundancyReview()
    {
        FerrowindModel& model = *app->model();
        // The summary is optional and is tested before it is used. It exists here because the
        // first refresh has finished.
        const auto& summary = model.context().redundancySummary();
        QVERIFY(summary);
        // The synthetic home holds copied and drifted skills.
        QVERIFY(summary->reviewCount() > 0);
        PolicyLedgerView* ledger = host()->ledger();
        QVERIFY(ledger->reviewLink());
        QCOMPARE(ledger->reviewLink()->findChild<QLabel*>(QStringLiteral("reviewLinkText"))->text(),
            QStringLiteral("Review ") + QLocale().toString(summary->reviewCount())
                + QStringLiteral(" evidence-backed skill opportunities"));
        QTest::mouseClick(ledger->reviewLink(), Qt::LeftButton);
        QCOMPARE(model.navigation().skillsMode(), SkillsMode::redundancy);
        settle();
        // Outside the ledger mode the host reports no ledger, so the local `ledger` pointer must
        // not be used from here on.
        QVERIFY(!host()->ledger());
        QVERIFY(hasAccessibleName(host()->screen(),
            ScreenHeader::accessibleLabel(QStringLiteral("Decision support"), QStringLiteral("Redundancy review"))));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("skills-redundancy-review"), 1180, 740)
                     .isEmpty());
    }

    // Picks up in the redundancy review opened by the previous slot. Copying all recommendations
    // also stores them as a baseline, verification compares a new look at the disk with that
    // baseline, and the compact screen then has to show the same results.
    void theRedundancyReviewCopiesAndVerifies()
    {
        FerrowindModel& model = *app->model();
        auto* review = qobject_cast<RedundancyReviewView*>(host()->screen()->findChild<RedundancyReviewView*>());
        QVERIFY(review);
        // The window's recommendations panel, from the diagnostics family.
        auto* recommendations = qobject_cast<EfficiencyOpportunityPanel*>(review->recommendations());
        QVERIFY(recommendations);
        // Taken before anything is pressed and used twice: to build the expected clipboard text
        // and as the expected number of findings after verification.
        const auto actionable = model.context().redundancySummary()->actionableFindings();
        QVERIFY(!actionable.empty());
        QTRY_VERIFY(recommendations->copyAllButton());
        QTest::mouseClick(recommendations->copyAllButton(), Qt::LeftButton);
        settle();
        QCOMPARE(QGuiApplication::clipboard()->text(),
            QString::fromStdString(ContextCore::IssueBriefFormatter::skills(actionable)));
        QVERIFY(model.skills().skillIssueBaseline());
        RedundancyVerificationPanel* panel = review->verificationPanel();
        QVERIFY(panel);
        QTest::mouseClick(panel->verifyButton(), Qt::LeftButton);
        // Verification runs in the background and may take longer than the default five seconds of
        // QTRY_VERIFY. The wait also depends on the flag being set as soon as the press returns,
        // as it would otherwise end at once.
        QTRY_VERIFY_WITH_TIMEOUT(!model.context().isVerifyingSkillIssues(), 60000);
        // Nothing changed on disk: every remembered finding is still detected.
        QCOMPARE(model.skills().skillIssueVerification()->stillDetected.size(), actionable.size());
        QTest::mouseClick(panel->detailsButton(), Qt::LeftButton);
        settle();
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("skills-redundancy-verified"), 1180, 740)
                 .isEmpty());
        // A row unfolded, scrolled into view.
        QTRY_VERIFY(!review->rows().isEmpty());
        RedundancyFindingRow* row = review->rows().front();
        QTest::mouseClick(row->headerButton(), Qt::LeftButton);
        QVERIFY(row->isExpanded());
        settle();
        // Leaves 40 pixels above the list: with its top at 900 the scroll value is 860. The scroll
        // bar limits the value to its own range, so a short page does no harm.
        host()->frameScroll()->verticalScrollBar()->setValue(
            review->list()->mapTo(host()->screen(), QPoint(0, 0)).y() - 40);
        settle();
        QVERIFY(!QuillonUI::Testing::saveSnapshot(
            app->window(), QStringLiteral("skills-redundancy-row-unfolded"), 1180, 740)
                     .isEmpty());
        host()->frameScroll()->verticalScrollBar()->setValue(0);
        settle();
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("skills-redundancy-compact"), 960, 640)
                     .isEmpty());
        QVERIFY(host()->isCompact());
        // The wide review has to be really gone before the search below, or findChild could return
        // it instead of its compact successor. From here on `review`, `panel` and `row` must not
        // be dereferenced; `review` is only compared as an address.
        settle();
        // The compact review took over the unfolded row and results.
        auto* compactReview = host()->screen()->findChild<RedundancyReviewView*>();
        QVERIFY(compactReview && compactReview != review);
        QTRY_VERIFY(!compactReview->rows().isEmpty());
        QVERIFY(compactReview->rows().front()->isExpanded());
        QVERIFY(compactReview->verificationPanel() && compactReview->verificationPanel()->showsDetails());
        app->window()->resize(1180, 740);
        settle();
    }

    void theLocationMapOfTheCatalog()
    {
        const auto& records = app->model()->context().catalog()->records;
        QWidget page;
        QuillonUI::qnTheme(&page, FerrowindTheme::palette());
        page.setStyleSheet(shellStyleSheet());
        // Allocated without an owner; adding it to the page's layout hands it to `page`, which
        // deletes it at the end of the test.
        auto* map = new SkillLocationMapView(records, {}, {});
        QuillonUI::Testing::snapshotColumn(&page, 20, 12)->addWidget(map);
        QVERIFY(!map->locations().empty());
        // The folder with the most routes, opened.
        const auto busiest = std::max_element(map->locations().begin(), map->locations().end(),
            [](const auto& a, const auto& b) { return a.routes.size() < b.routes.size(); });
        // Turns pages until the folder's index lies before the end of the current page. With index
        // 12 and a page end of 10 it moves on, and it stops once the end is 13 or more. Opening
        // the folder comes after this, so that it is among those shown.
        while (static_cast<std::size_t>(std::distance(map->locations().begin(), busiest))
            >= SkillLocationMap::pageEnd(map->paging().page(), map->locations().size()))
            map->nextPage();
        map->setLocationOpen(busiest->id, true);
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(&page, QStringLiteral("skill-location-map-synthetic"), 900, 0).isEmpty());
    }
};

// Creates the application object and runs the slots in order. The generated moc file has to be
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(SkillsEndToEndTests)
#include "SkillsEndToEndTests.moc"

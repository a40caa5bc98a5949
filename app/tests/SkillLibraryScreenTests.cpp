// The skill library's widgets over a model with a fixed catalog: the answers' waiting state, the
// ledger's two arrangements, its headings, ticks and pager, and the filter bar's controls.
#include "app/Core/FerrowindModel.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/SheetDialog.h"
#include "app/SkillLibrary/InventoryAnswersView.h"
#include "app/SkillLibrary/OrganizationLedgerView.h"
#include "app/SkillLibrary/SkillCreateSheet.h"
#include "app/SkillLibrary/SkillFilterBar.h"
#include "app/SkillLibrary/SkillLibrarySheetHost.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryView.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/SettingsTestCase.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/SkillRecordBuilder.h"

#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <memory>

using namespace Ferrowind;
using ContextCore::SkillRecord;
using ContextCore::SkillSortField;
using Testing::FakeDiscovery;
using Testing::SkillRecordBuilder;

namespace {

// Builds fourteen records: eleven named skill-10 to skill-20 under a home skills folder, then
// three under a plugin cache that share the name "plugged" and differ only by id. The counts
// checked further down (11 local, 3 plugin files, 3 rows on page two, 9 ticks) follow from these
// loop bounds, so changing a bound changes them.
std::vector<SkillRecord> catalog()
{
    std::vector<SkillRecord> records;
    for (int index = 0; index < 11; ++index) {
        // Counting from ten keeps each number two digits wide, so no name is the start of another
        // and a search for "skill-12" matches one record.
        const std::string name = "skill-" + std::to_string(10 + index);
        const std::string id = "/home/u/.claude/skills/" + name + "/SKILL.md";
        records.push_back(SkillRecordBuilder(id, name).route(id));
    }
    for (int index = 0; index < 3; ++index) {
        const std::string id = "/home/u/.claude/plugins/cache/p/skills/" + std::to_string(index) + "/SKILL.md";
        records.push_back(SkillRecordBuilder(id, "plugged").route(id));
    }
    return records;
}

using Ferrowind::Testing::settle;

} // namespace

class SkillLibraryScreenTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    // The screen's parts read its state to the last: the widgets and the open sheets (which stand
    // over the window, not inside the screen) go with the screen, before the state.
    void theStateOutlivesEverythingThatReadsIt()
    {
        FerrowindModel model(FakeDiscovery().function());
        QWidget window;
        // A plain dialog stands in for the history sheet. The test only watches when the sheet
        // dies, so its content does not matter, but it must have the given parent.
        SkillLibraryView::Parts parts {
            .historySheet = [](auto, auto, QWidget* parent) -> SheetDialog* { return new SheetDialog(parent); }};
        auto* view = new SkillLibraryView(model, std::move(parts), &window, emptyHome->path() / "history");
        QuillonUI::Testing::showOffscreen(&window, 1180, 900);
        settle();
        view->state().setShowHistory(true);
        view->state().setShowCreate(true);
        settle();
        // A QPointer turns null when its object dies, so the three can be asked about after the
        // deletion without touching freed memory.
        const QPointer<QWidget> history = view->historySheet();
        const QPointer<QWidget> create = view->sheetHost()->createSheet();
        const QPointer<QWidget> scroll = view->scrollArea();
        // All three must exist first. Otherwise a sheet that never opened would later pass for one
        // that was destroyed in time.
        QVERIFY(history && create && scroll);

        bool readersWentFirst = false;
        // The check has to happen at the moment the state is destroyed, because after the delete
        // everything is gone and the order can no longer be seen. The flag starts false, so a
        // state that is never destroyed fails the test too.
        connect(&view->state(), &QObject::destroyed, this, [&] { readersWentFirst = !history && !create && !scroll; });
        delete view;
        QVERIFY(readersWentFirst);
    }

    void theAnswersWaitForACatalog()
    {
        // No refresh is asked of this model, so the state has no catalog to count and the answers
        // show their waiting label instead of agent buttons.
        FerrowindModel model(FakeDiscovery().function());
        SkillLibraryState state(model, emptyHome->path() / "history");
        InventoryAnswersView answers(state);
        QVERIFY(answers.waitingLabel());
        QCOMPARE(answers.waitingLabel()->text(), QStringLiteral("Counting skills\u2026"));
        QVERIFY(answers.agentButtons().isEmpty());
    }

    // One long scenario in which each step starts from what the last one left: the headings leave
    // the sort descending, and the typed search is still there when the bar is reset. Moving a
    // step changes what the later ones see.
    void theLedgerAndTheBarDriveTheState()
    {
        FerrowindDiscovery discovery;
        discovery.catalog.records = catalog();
        FerrowindModel model(FakeDiscovery::answering(discovery).function());
        // The scan runs to its end before the view is built, so the view starts with a filled
        // catalog.
        const QFuture<void> scanned = model.refreshSkillLibrary();
        QTRY_VERIFY(scanned.isFinished());
        SkillLibraryView view(model, {}, nullptr, emptyHome->path() / "history");
        QuillonUI::Testing::showOffscreen(&view, 1180, 900);
        settle();
        SkillLibraryState& state = view.state();
        // Eleven of the fourteen records: the three plugin ones are left out at the start.
        QCOMPARE(state.indexedRecords().size(), std::size_t(11));

        // The answers: local counts, a plugin button, the owner line.
        InventoryAnswersView* answers = view.answers();
        QCOMPARE(answers->agentButtons().front()->text(), QStringLiteral("Codex: 11"));
        QCOMPARE(answers->ownershipButton()->text(), QStringLiteral("Manage plugins \u00B7 3 skill files"));
        QTest::mouseClick(answers->agentButtons().at(1), Qt::LeftButton);
        QVERIFY(state.agent() == ContextCore::AgentRuntime::claude);
        QVERIFY(view.filterBar()->filtersGroup()->isExpanded());
        // No ownership at all means every owner is shown, and the button then offers the way back
        // to the local skills.
        state.setOwnership(std::nullopt);
        settle();
        QCOMPARE(answers->ownershipButton()->text(), QStringLiteral("back to local skills"));
        QTest::mouseClick(answers->ownershipButton(), Qt::LeftButton);
        QVERIFY(state.ownership() == ContextCore::SkillOwnership::local);
        settle();

        // The ledger's arrangement follows its width.
        OrganizationLedgerView* ledger = view.ledger();
        // The two widths stand on either side of the switch: at 819 there is no heading row, at
        // 820 there is one.
        ledger->setLedgerWidth(819);
        settle();
        QVERIFY(!ledger->headingRow());
        ledger->setLedgerWidth(820);
        settle();
        QVERIFY(ledger->headingRow());
        QCOMPARE(ledger->headingButtons().size(), 5);
        QCOMPARE(ledger->headingButtons().at(4)->text(), QStringLiteral("Copies \u2195"));
        // The first click on a heading sorts by it ascending and the second turns the direction. A
        // heading that is not the sort field keeps the two-way arrow, as the first one does below.
        QTest::mouseClick(ledger->headingButtons().at(4), Qt::LeftButton);
        settle();
        QCOMPARE(ledger->headingButtons().at(4)->text(), QStringLiteral("Copies \u2191"));
        QTest::mouseClick(ledger->headingButtons().at(4), Qt::LeftButton);
        settle();
        QCOMPARE(ledger->headingButtons().at(4)->text(), QStringLiteral("Copies \u2193"));
        QCOMPARE(ledger->headingButtons().at(0)->text(), QStringLiteral("Skill \u2195"));

        // Ticks: "clear" only with ticks; "select page" adds the page to what is ticked.
        QVERIFY(!ledger->clearButton()->isEnabled());
        QTest::mouseClick(ledger->nextButton(), Qt::LeftButton);
        settle();
        QCOMPARE(ledger->pageLabel()->text(), QStringLiteral("2 / 2"));
        // Eleven records at eight to a page leave three for the second page, which is also the
        // last.
        QCOMPARE(ledger->rows().size(), 3);
        QVERIFY(!ledger->nextButton()->isEnabled());
        QTest::mouseClick(ledger->checkBoxes().at(0), Qt::LeftButton);
        QCOMPARE(state.checked().size(), std::size_t(1));
        QTest::mouseClick(ledger->previousButton(), Qt::LeftButton);
        settle();
        QTest::mouseClick(ledger->selectPageButton(), Qt::LeftButton);
        // The tick from page two survives the move back, and the eight rows of page one join it: 1
        // + 8 = 9.
        QCOMPARE(state.checked().size(), std::size_t(9));
        settle();
        QVERIFY(ledger->clearButton()->isEnabled());
        QTest::mouseClick(ledger->clearButton(), Qt::LeftButton);
        QVERIFY(state.checked().empty());

        // The bar: typing searches and keeps the text in the settings; the menus write filters.
        SkillFilterBar* bar = view.filterBar();
        QVERIFY(!bar->clearSearchButton()->isVisibleTo(bar));
        QTest::keyClicks(bar->searchField(), QStringLiteral("skill-12"));
        QCOMPARE(state.query(), QStringLiteral("skill-12"));
        QCOMPARE(state.indexedRecords().size(), std::size_t(1));
        QVERIFY(bar->clearSearchButton()->isVisibleTo(bar));
        // The menu's signal is emitted directly, so no popup has to open. The number is the
        // entry's position, so reordering a menu's entries breaks these lines.
        emit bar->ownerMenu()->entryPicked(2);
        QVERIFY(state.ownership() == ContextCore::SkillOwnership::plugin);
        emit bar->sortMenu()->entryPicked(1);
        QVERIFY(state.sortField() == SkillSortField::location);
        // The headings left the direction descending; the button turns it.
        QCOMPARE(bar->directionButton()->text(), QStringLiteral("Descending \u2193"));
        QTest::mouseClick(bar->directionButton(), Qt::LeftButton);
        QCOMPARE(bar->directionButton()->text(), QStringLiteral("Ascending \u2191"));
        QTest::mouseClick(bar->favoritesButton(), Qt::LeftButton);
        QVERIFY(state.favoriteOnly());
        QTest::mouseClick(bar->resetButton(), Qt::LeftButton);
        // Reset drops the owner filter altogether and does not go back to local skills. The search
        // text is not part of the reset and has its own button.
        QVERIFY(!state.favoriteOnly() && !state.ownership());
        QCOMPARE(state.query(), QStringLiteral("skill-12"));
        QVERIFY(state.ascending());
        QTest::mouseClick(bar->clearSearchButton(), Qt::LeftButton);
        QVERIFY(state.query().isEmpty());
        QVERIFY(bar->searchField()->text().isEmpty());

        // The empty state's texts.
        state.setQuery(QStringLiteral("no skill is called this"));
        // With no match the ledger is hidden but still exists, so it can be asked whether it is
        // visible within the view.
        settle();
        QVERIFY(view.emptyState());
        QVERIFY(!view.ledger()->isVisibleTo(&view));
    }
};

QTEST_MAIN(SkillLibraryScreenTests)
#include "SkillLibraryScreenTests.moc"

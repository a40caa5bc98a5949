// The skill library's change tray and the organization sheet it opens through the screen's request:
// the count of ticks across pages and filters, the four bulk actions, clearing, and the copy
// reviews of the inspector and the location map opening the same sheet.
#include "app/Core/FerrowindModel.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/SkillLibrary/OrganizationLedgerView.h"
#include "app/SkillLibrary/SkillChangeTray.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryView.h"
#include "app/Skills/SkillOrganizationSheet.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/SettingsTestCase.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/SkillRecordBuilder.h"

#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QTest>

using namespace Ferrowind;
using ContextCore::SkillRecord;
using Testing::FakeDiscovery;
using Testing::SkillRecordBuilder;

namespace {

// Eleven local skills (two pages) and two copies of one of them elsewhere.
std::vector<SkillRecord> catalog()
{
    // Index 0 is skill-10 and index 10 is skill-20. The tests rely on this order when they pick
    // records by position.
    std::vector<SkillRecord> records;
    for (int index = 0; index < 11; ++index) {
        // Counting from 10 gives each name two digits, from skill-10 to skill-20, so sorting by
        // text and by number agree and the query skill-12 can match one name only.
        const std::string name = "skill-" + std::to_string(10 + index);
        const std::string id = "/home/u/.claude/skills/" + name + "/SKILL.md";
        // The fingerprint is built from the name, so these eleven records all differ in content
        // and no two of them can form a duplicate group.
        records.push_back(SkillRecordBuilder(id, name).route(id).fingerprint("print-" + name));
    }
    // Both the name and the fingerprint repeat those of index 0, while the id differs. This pair
    // is what later gives the cleanup sheet its single group.
    records.push_back(SkillRecordBuilder("/home/u/lib/skill-10/SKILL.md", "skill-10")
                          .route("/home/u/lib/skill-10/SKILL.md")
                          .fingerprint("print-skill-10"));
    return records;
}

using Ferrowind::Testing::settle;

// The lambda holds the model by reference, so the model has to outlive the view that receives
// these parts.
SkillLibraryView::Parts parts(FerrowindModel& model)
{
    return {.organizationSheet = [&model](SkillOrganizationAction action, auto records, auto manager, auto refreshed,
                                     QWidget* parent) -> SheetDialog* {
        // The sheet is handed back as a raw pointer and belongs to its Qt parent when one is
        // given. The arguments arrive by value, so they can be moved on into the sheet.
        return new SkillOrganizationSheet(
            model.jobs(), action, std::move(records), std::move(manager), std::move(refreshed), parent);
    }};
}

// Keeps the order of the records, so comparing two results also compares their order.
std::vector<std::string> ids(const std::vector<SkillRecord>& records)
{
    std::vector<std::string> result;
    for (const SkillRecord& record : records)
        result.push_back(record.id);
    return result;
}

} // namespace

// The model is a member while each view is local to its test. The view is therefore gone before
// the next makeView() replaces the model it refers to.
class SkillChangeTrayTests : public Testing::SettingsTestCase {
    Q_OBJECT

    std::unique_ptr<FerrowindModel> model;

    // Builds the model over the fake catalog, lets one scan finish and only then creates the view,
    // so the tests start with records in place. The caller owns the returned view, which has no
    // parent.
    SkillLibraryView* makeView()
    {
        FerrowindDiscovery discovery;
        discovery.catalog.records = catalog();
        // Assigning here destroys the model of an earlier test, so no view over that one may still
        // exist.
        model = std::make_unique<FerrowindModel>(FakeDiscovery::answering(discovery).function());
        const QFuture<void> scanned = model->refreshSkillLibrary();
        // The event loop has to keep turning during the wait, because results queued to this
        // thread are delivered through it. Each pass handles events for at most 20 ms.
        while (!scanned.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        auto* view = new SkillLibraryView(*model, parts(*model), nullptr, emptyHome->path() / "history");
        QuillonUI::qnTheme(view, FerrowindTheme::palette());
        // The view must really be shown: isVisible() is true only when a widget and all its
        // ancestors are, and the tray checks depend on it.
        QuillonUI::Testing::showOffscreen(view, 1180, 900);
        settle();
        return view;
    }

    // Gives null when no sheet is open and also when the open sheet is of another type, so
    // checking the result covers both.
    static SkillOrganizationSheet* sheetOf(SkillLibraryView& view)
    {
        return qobject_cast<SkillOrganizationSheet*>(view.organizationSheet());
    }

    // Needs an open sheet, since the pointer is used unchecked. Rejecting the sheet must also
    // withdraw the state's request, or the same request would still stand when the next one is
    // made.
    static void closeSheet(SkillLibraryView& view)
    {
        sheetOf(view)->reject();
        settle();
        QVERIFY(!view.state().organizationRequest());
        QVERIFY(!view.organizationSheet());
    }

private slots:
    void theTrayCountsEveryTickAndOpensTheSheet()
    {
        const std::unique_ptr<SkillLibraryView> view(makeView());
        SkillLibraryState& state = view->state();
        auto* tray = view->findChild<SkillChangeTray*>();
        QVERIFY(tray);
        QVERIFY(!tray->isVisible());

        // One tick shows it; unticking hides it again.
        OrganizationLedgerView* ledger = view->ledger();
        // The boxes are asked for again at each click instead of being kept, so the test does not
        // depend on the ledger keeping its row widgets.
        ledger->checkBoxes().front()->click();
        settle();
        QVERIFY(tray->isVisible());
        QCOMPARE(tray->countLabel()->text(), QStringLiteral("1 selected"));
        // The only tick is on the page in view and no query is set, yet the sentence is already
        // there: it is shown with the tray and does not wait for a hidden tick.
        QCOMPARE(tray->noteLabel()->text(),
            QStringLiteral("Selection includes rows on other pages or hidden by filters. Every change is previewed "
                           "and recorded in History."));
        // The drawn text is in lower case while the accessible name begins with a capital, so a
        // screen reader gets the ordinary spelling. The two are checked separately here and for
        // the bulk buttons.
        QCOMPARE(tray->clearButton()->text(), QStringLiteral("clear selection"));
        QCOMPARE(tray->clearButton()->accessibleName(), QStringLiteral("Clear selection"));
        QStringList titles;
        QStringList names;
        // Titles are gathered in button order, so the comparison fixes the order too. The later
        // use of front() for moving to a folder relies on that.
        for (FerrowindButton* button : tray->bulkButtons()) {
            titles.append(button->text());
            names.append(button->accessibleName());
        }
        QCOMPARE(titles,
            (QStringList {QStringLiteral("move to folder…"), QStringLiteral("share with agents…"),
                QStringLiteral("set invocation…"), QStringLiteral("Compare selected copies…")}));
        QCOMPARE(names,
            (QStringList {QStringLiteral("Move to folder…"), QStringLiteral("Share with agents…"),
                QStringLiteral("Set invocation…"), QStringLiteral("Compare selected copies…")}));
        const QString folder = qEnvironmentVariable("FERROWIND_SNAPSHOT_DIR", QDir::currentPath());
        // The folder is created first because saving an image does not create missing folders.
        QDir().mkpath(folder);
        QVERIFY(tray->grab().save(QDir(folder).filePath(QStringLiteral("skill-change-tray.png")), "PNG"));
        ledger->checkBoxes().front()->click();
        settle();
        QVERIFY(!tray->isVisible());

        // Two on page 2 first, then three on page 1: five, handed over in the records' order.
        ledger->nextButton()->click();
        settle();
        // The page change has settled by now, so positions 0 and 1 mean the rows of page 2 and no
        // longer those of page 1.
        ledger->checkBoxes().at(0)->click();
        ledger->checkBoxes().at(1)->click();
        ledger->previousButton()->click();
        settle();
        for (int row : {0, 2, 4})
            ledger->checkBoxes().at(row)->click();
        settle();
        QCOMPARE(tray->countLabel()->text(), QStringLiteral("5 selected"));
        // The ids are copied out before the sheet opens, so the later comparison does not lean on
        // the pointers that selectedRecords() returned.
        std::vector<std::string> expected;
        for (const SkillRecord* record : state.selectedRecords())
            expected.push_back(record->id);
        QCOMPARE(expected.size(), std::size_t(5));
        tray->bulkButtons().front()->click();
        settle();
        QVERIFY(sheetOf(*view));
        QCOMPARE(sheetOf(*view)->titleLabel()->text(), QStringLiteral("Move skills"));
        // The order counts here: the sheet must receive the same five ids in the same sequence.
        QCOMPARE(ids(sheetOf(*view)->state().records()), expected);
        std::vector<std::string> inRecordOrder;
        // Rebuilds the selection independently by walking all records and keeping the ticked ones.
        // The page 2 ticks were made first, so a list in click order would fail the comparison
        // below.
        for (const SkillRecord& record : state.records()) {
            if (state.checked().contains(record.id))
                inRecordOrder.push_back(record.id);
        }
        QCOMPARE(expected, inRecordOrder);
        closeSheet(*view);

        // A tick that a filter hides still counts and still takes part.
        state.setQuery(QStringLiteral("skill-12"));
        settle();
        // Fewer than five rows remain under the query, so a count of 5 cannot come from the rows
        // that are listed.
        QVERIFY(state.indexedRecords().size() < 5);
        QCOMPARE(tray->countLabel()->text(), QStringLiteral("5 selected"));
        QVERIFY(tray->isVisible());
        // The button is found by its text, which keeps this step independent of its position in
        // the tray.
        for (FerrowindButton* button : tray->bulkButtons()) {
            if (button->text() == QStringLiteral("share with agents…"))
                button->click();
        }
        settle();
        QCOMPARE(sheetOf(*view)->titleLabel()->text(), QStringLiteral("Share with agents"));
        QCOMPARE(sheetOf(*view)->state().records().size(), std::size_t(5));
        closeSheet(*view);

        // The query is still set, so clearing has to drop the hidden ticks as well: the checked
        // set ends up empty, and the tray goes with it.
        tray->clearButton()->click();
        settle();
        QVERIFY(state.checked().empty());
        QVERIFY(!tray->isVisible());
    }

    void theInspectorAndTheMapOpenTheCleanupSheet()
    {
        const std::unique_ptr<SkillLibraryView> view(makeView());
        SkillLibraryState& state = view->state();
        state.setOwnership(std::nullopt);
        settle();

        // "compare copies": every record with the name or the content.
        const SkillRecord& first = state.records().front();
        // The argument is a reference into the state's own records. It is skill-10, whose name and
        // fingerprint also occur under /home/u/lib, so two records reach the sheet and make one
        // group.
        state.compareCopies(first);
        settle();
        SkillOrganizationSheet* sheet = sheetOf(*view);
        QVERIFY(sheet);
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Clean up duplicates"));
        QCOMPARE(sheet->state().records().size(), std::size_t(2));
        QCOMPARE(sheet->state().groups().size(), std::size_t(1));
        QCOMPARE(sheet->groupPanels().size(), 1);
        closeSheet(*view);

        // The map's copy review ticks exactly the given records.
        const std::set<std::string> copies {state.records()[1].id, state.records()[2].id};
        // Indexes 1 and 2 are skill-11 and skill-12, with fingerprints print-skill-11 and
        // print-skill-12. Both are handed over as asked, but they are not duplicates, so the sheet
        // has two records, no groups and its label for that case.
        state.reviewCopies(copies);
        settle();
        QVERIFY(sheetOf(*view));
        QCOMPARE(sheetOf(*view)->titleLabel()->text(), QStringLiteral("Clean up duplicates"));
        QCOMPARE(sheetOf(*view)->state().records().size(), std::size_t(2));
        QVERIFY(sheetOf(*view)->state().groups().empty());
        QVERIFY(sheetOf(*view)->noGroupsLabel());
        // A new request replaces the open sheet.
        SkillOrganizationSheet* before = sheetOf(*view);
        // The old sheet is left open on purpose. Its address is only compared afterwards and never
        // followed, since the replaced sheet may already be deleted.
        state.openOrganization(SkillOrganizationAction::invocation);
        settle();
        QVERIFY(sheetOf(*view) && sheetOf(*view) != before);
        QCOMPARE(sheetOf(*view)->titleLabel()->text(), QStringLiteral("Set invocation"));
        closeSheet(*view);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
QTEST_MAIN(SkillChangeTrayTests)
#include "SkillChangeTrayTests.moc"

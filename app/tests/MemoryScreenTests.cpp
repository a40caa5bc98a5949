// The memory screens over fixed inventories and fixture homes: the list's filters and pages, the
// exact-copy comparison, the folder choice, the inspector, the editor and history sheets with the
// real document manager, and the wide and narrow arrangements.
#include "app/Core/ContextUpdateActivity.h"
#include "app/Core/FerrowindModel.h"
#include "app/Memory/MemoryEditorSheet.h"
#include "app/Memory/MemoryEditorText.h"
#include "app/Memory/MemoryHistorySheet.h"
#include "app/Memory/MemoryInspector.h"
#include "app/Memory/MemoryLibraryScan.h"
#include "app/Memory/MemoryLibraryView.h"
#include "app/Memory/MemoryPathText.h"
#include "app/Memory/MemoryRow.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/Gate.h"
#include "app/tests/TestSupport/TemporarySettings.h"
#include "app/tests/TestSupport/TestJobs.h"

#include "ContextCore/Memory/MemoryEditReceipt.h"
#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/SupportFolder.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>

using namespace Qt::StringLiterals;
using namespace Ferrowind;
using ContextCore::AgentRuntime;
using ContextCore::MemoryDocumentManager;
using ContextCore::MemoryEditReceipt;
using ContextCore::MemoryEntry;
using ContextCore::MemoryInventory;
using Testing::FakeDiscovery;
using Testing::Gate;

namespace {

namespace fs = std::filesystem;

// Builds an entry purely from its arguments and never looks at the disk, so a test can use paths
// such as "/h/work/AGENTS.md" that do not exist. An absent agent is passed as `std::nullopt`,
// which the list shows as "Other" and the inspector as "Unverified agent". Use `fileEntry` instead
// when something will read the file.
MemoryEntry entry(const std::string& path, const std::string& category, std::optional<AgentRuntime> agent,
    const std::string& scope, std::int64_t bytes, bool editable = true)
{
    // Every entry carries the same modification time, 1'797'552'000 seconds after the Unix epoch.
    // That is midnight UTC in the middle of December, so the local date is in December in any time
    // zone, and the inspector test can look for "Dec" without setting one.
    return MemoryEntry {.path = path,
        .category = category,
        .agent = agent,
        .scope = scope,
        .access = "Global · potential access",
        .bytes = bytes,
        .modified = ContextCore::AIContextDate(std::chrono::duration<double>(1'797'552'000.0)),
        .editable = editable};
}

// Sorts by path before building the inventory, so the order in which a test lists its entries has
// no effect on the result. Expected lists in the tests therefore follow size first and path
// second, not the order of the entries in the test.
MemoryInventory inventoryOf(std::vector<MemoryEntry> entries)
{
    std::ranges::sort(entries, {}, &MemoryEntry::path);
    return MemoryInventory {.entries = std::move(entries),
        .notes = {std::string(MemoryInventory::availabilityNote)},
        .checkedAt = ContextCore::AIContextDate(std::chrono::duration<double>(1'797'552'000.0))};
}

// An entry for a file of a fixture home, with its real size.
MemoryEntry fileEntry(const fs::path& path, std::optional<AgentRuntime> agent = AgentRuntime::claude,
    const std::string& category = "Instructions", const std::string& scope = "Project", bool editable = true)
{
    // The file must already exist, because `fs::file_size` throws for a missing one. Tests write
    // the file through the fixture home first and pass the returned path here. The size is taken
    // once, so an entry made before a later write keeps the old number.
    return entry(path.string(), category, agent, scope, static_cast<std::int64_t>(fs::file_size(path)), editable);
}

// A home for one test: HOME and XDG_DATA_HOME inside a fresh fixture folder, as the screen reads
// them when it is created.
struct Home {
    // Declared before the constructor body runs, so the folder already exists when its path is put
    // into the environment.
    ContextCore::Testing::FakeHome fake;
    // Stands in for the application's jobs in the sheets built without a screen.
    Testing::TestJobs jobs;
    // Must run before the model, the view or a manager is created in a test. The variables belong
    // to the whole process and there is no destructor here that puts them back, so a test that
    // leaves out its own `Home` would inherit whatever the previous one set.
    Home()
    {
        qputenv("HOME", QFile::encodeName(QString::fromStdString(fake.path().string())));
        qputenv("XDG_DATA_HOME", QFile::encodeName(QString::fromStdString((fake / ".local/share").string())));
    }
    QString path() const { return QString::fromStdString(fake.path().string()); }
    // The receipt folder handed to managers that a test builds itself. It has to be the same
    // folder the screen's own manager uses: the history test writes receipt files here by hand and
    // then expects the sheet opened from the view to list them.
    fs::path history() const { return ContextCore::supportFolder(fake.path()) / "MemoryHistory"; }
};

// The paths of the rows shown now, in display order, after the filters and for the current page.
// It reads the rows afresh on each call, so it can be compared again after every filter change.
QStringList rowNames(const MemoryLibraryView& view)
{
    QStringList names;
    for (const MemoryRow* row : view.rows())
        names.push_back(QString::fromStdString(row->entry().path));
    return names;
}

// Lets the screen finish what a click or a resize started. Objects released with `deleteLater` are
// sent their delete event explicitly, because `processEvents` called outside a running event loop
// leaves those events pending. The remaining events, such as layout requests, are handled
// afterwards, when the old widgets are already gone.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Puts one receipt into the history folder as a file named after its id, without going through a
// manager, so a test can produce states such as an interrupted edit. A failed `QVERIFY` in here
// returns only from this helper: the test is marked as failed but its body carries on.
void writeReceipt(const fs::path& folder, MemoryEditReceipt receipt)
{
    fs::create_directories(folder);
    // Replaces the mode instead of adding to it, so the folder is open to its owner alone whatever
    // the umask gave it on creation.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    const auto text = ContextCore::encodeReceipt(receipt);
    QVERIFY(text.has_value());
    QVERIFY(ContextCore::writeFileAtomically(folder / (receipt.id.uuidString() + ".json"), *text).has_value());
}

std::string fileText(const fs::path& path)
{
    return ContextCore::Testing::readFile(path);
}

// Until reset, every folder sync below `folder` fails with EIO, after its rename has happened.
void failFolderSyncsBelow(const fs::path& folder)
{
    // The hook below captures nothing and reads the prefix from this static, so the prefix stays
    // valid after this function returns. There is one prefix for the process: a second call
    // replaces the first.
    static std::string failing;
    failing = folder.string();
    // Compares plain strings, so the folder itself matches and so would a sibling whose name
    // merely begins the same way, such as "work2" for "work". Paths elsewhere report 0, no error,
    // which lets the receipts in the history folder be stored normally while the document's own
    // folder fails. The caller has to remove the hook, or later tests would fail their syncs too.
    ContextCore::setFolderSyncForTesting(
        [](const fs::path& synced) { return synced.string().starts_with(failing) ? EIO : 0; });
}

} // namespace

// Each test makes its own `Home`, then a model, then a view or a single sheet. A view given an
// inventory shows it at once; a view without one starts scanning the fixture home when it is
// created, and the test waits until `loading()` is false. Scans, comparisons, loading, previews
// and applies finish later through the event loop, so results are awaited with the `QTRY_` macros,
// while the state right after a call is checked directly. The tests share the process environment,
// the settings, the sync hook and the `ContextUpdateActivity` counter.
class MemoryScreenTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;

private slots:
    // Runs once, before the first test. The settings object has to exist by then, because `init`
    // uses it before each test.
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        // Sizes and dates are formatted with the default locale. With it fixed, texts such as "500
        // bytes" and the month "Dec" come out the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Runs before each test. Without it a "skillWorkingFolder" saved by one test would send the
    // next view to a folder inside another test's home.
    void init() { settings->clear(); }

    // Walks one view through its filters in turn. The view is never shown, which is why visibility
    // is asked with `isVisibleTo`: that tells whether a child would appear with its parent, while
    // `isVisible` would be false for everything here.
    void theSummaryCountsAndTheFiltersFollowTheirRules()
    {
        Home home;
        FerrowindModel model(FakeDiscovery().function(), false);
        // The headline's numbers come from the categories: two "Instructions" and one "Rule" make
        // 3, two "Saved memory" make 2. The two 500-byte entries are listed with "/h/work/" first,
        // although the expected order puts "/h/.claude/" ahead of it, so the tie on size really is
        // decided by path.
        const std::vector<MemoryEntry> entries {
            entry("/h/.claude/CLAUDE.md", "Instructions", AgentRuntime::claude, "Global", 2000),
            entry("/h/work/AGENTS.md", "Instructions", std::nullopt, "Project", 500),
            entry("/h/.claude/rules/style.md", "Rule", AgentRuntime::claude, "Project", 500),
            entry("/h/.codex/memories/notes.md", "Saved memory", AgentRuntime::codex, "User store", 300, false),
            entry("/h/.claude/projects/p/memory/m.md", "Saved memory", AgentRuntime::claude,
                "Project store · folder mapping unverified", 100),
        };
        MemoryLibraryView view(&model, inventoryOf(entries));
        QCOMPARE(view.summaryHeadline()->text(), QStringLiteral("3 instruction & rule files · 2 saved-memory files"));
        QVERIFY(!view.progress()->isVisibleTo(&view));
        // Largest first; the two 500-byte files by path.
        QCOMPARE(rowNames(view),
            (QStringList {u"/h/.claude/CLAUDE.md"_s, u"/h/.claude/rules/style.md"_s, u"/h/work/AGENTS.md"_s,
                u"/h/.codex/memories/notes.md"_s, u"/h/.claude/projects/p/memory/m.md"_s}));
        QCOMPARE(view.ledgerCount()->text(), QStringLiteral("5 documents · largest first"));
        // Row 2 is the entry without an agent. "Other" is only the text shown for it: the query
        // "other" in the cases below must find nothing.
        QCOMPARE(view.rows().at(2)->metaLabel()->text(), QStringLiteral("Other · Project · 500 bytes"));

        struct Case {
            QString name;
            std::optional<AgentRuntime> agent;
            QString kind;
            QString query;
            QStringList expected;
        };
        // The query ignores case and looks at the scope and the agent's name as well as the path.
        // "STORE" finds "User store" and "Project store · folder mapping unverified", and "CODEX"
        // finds the Codex entry. " style" with its leading space finds nothing, while the same
        // word without the space would be found in "style.md".
        const QList<Case> cases {
            {u"agent Claude hides agent-less rows"_s, AgentRuntime::claude, u"All types"_s, {},
                {u"/h/.claude/CLAUDE.md"_s, u"/h/.claude/rules/style.md"_s, u"/h/.claude/projects/p/memory/m.md"_s}},
            {u"other finds no agent-less row"_s, std::nullopt, u"All types"_s, u"other"_s, {}},
            {u"STORE finds saved memories by scope"_s, std::nullopt, u"All types"_s, u"STORE"_s,
                {u"/h/.codex/memories/notes.md"_s, u"/h/.claude/projects/p/memory/m.md"_s}},
            {u"an agent name in capitals"_s, std::nullopt, u"All types"_s, u"CODEX"_s,
                {u"/h/.codex/memories/notes.md"_s}},
            {u"the type filter"_s, std::nullopt, u"Rule"_s, {}, {u"/h/.claude/rules/style.md"_s}},
            {u"a query is not trimmed"_s, std::nullopt, u"All types"_s, u" style"_s, {}},
        };
        // Sets all three filters in every round, so no case depends on what the one before it left
        // behind. The label for an empty result exists exactly when the expected list is empty.
        for (const Case& test : cases) {
            view.setAgent(test.agent);
            view.setKind(test.kind);
            view.setQuery(test.query);
            QVERIFY2(rowNames(view) == test.expected, qPrintable(test.name));
            QCOMPARE(view.noMatchesLabel() != nullptr, test.expected.isEmpty());
            // The headline counts the whole inventory, whatever the filters.
            QCOMPARE(
                view.summaryHeadline()->text(), QStringLiteral("3 instruction & rule files · 2 saved-memory files"));
        }
        // Still under the filters of the last case, whose query matches nothing. An empty result
        // also has no page label.
        QCOMPARE(view.noMatchesLabel()->text(),
            QStringLiteral("No matching local documents in the checked sources. Managed or cloud memory may still "
                           "exist."));
        QVERIFY(view.pageLabel() == nullptr);

        // The agents without a verified adapter carry the amber note.
        view.setQuery({});
        // The inventory holds no Cursor entry, so the note depends on the chosen agent and not on
        // the rows. The query is cleared first, so the agent is the only filter that changes here.
        view.setAgent(AgentRuntime::cursor);
        QVERIFY(view.agentNote()->isVisibleTo(&view));
        QVERIFY(view.agentNote()->text().startsWith(QStringLiteral("Cursor: local formats only. Managed memory")));
        view.setAgent(AgentRuntime::codex);
        QVERIFY(!view.agentNote()->isVisibleTo(&view));

        // A filter change returns to the first page and clears the selection.
        view.setAgent(std::nullopt);
        // The agent filter is lifted and a document is selected first, so that the cleared
        // selection after `setKind` shows an effect. The selected file is itself an "Instructions"
        // document: it is dropped although the new filter would still show it.
        view.select(entries[0]);
        QVERIFY(view.state().selected());
        view.setKind(QStringLiteral("Instructions"));
        QVERIFY(!view.state().selected());
        QCOMPARE(view.state().page(), 0);
    }

    // The rows sit on both sides of the page limit: 8 documents still fill one page, 9 need a
    // second and 17 need a third, because 16 is the most that two pages can hold.
    void theListPagesEightRowsAtATime_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("nextEnabled");
        QTest::newRow("one") << 1 << "1 / 1" << false;
        QTest::newRow("eight") << 8 << "1 / 1" << false;
        QTest::newRow("nine") << 9 << "1 / 2" << true;
        QTest::newRow("seventeen") << 17 << "1 / 3" << true;
    }

    // Runs once for each data row. Every row checks the first page; the ones with more than one
    // page go on to press the button for the next.
    void theListPagesEightRowsAtATime()
    {
        QFETCH(int, count);
        QFETCH(QString, label);
        QFETCH(bool, nextEnabled);
        Home home;
        FerrowindModel model(FakeDiscovery().function(), false);
        std::vector<MemoryEntry> entries;
        // Counting from 100 keeps the number at three digits, so paths sort in the same order as
        // the index. The sizes grow with the index, so with the largest first `entries[0]` comes
        // last in the list.
        for (int index = 0; index < count; ++index)
            entries.push_back(entry("/h/p" + std::to_string(100 + index) + "/CLAUDE.md", "Instructions",
                AgentRuntime::claude, "Project", 1000 + index));
        MemoryLibraryView view(&model, inventoryOf(entries));
        QCOMPARE(view.pageLabel()->text(), label);
        QCOMPARE(view.rows().size(), std::min(count, 8));
        QCOMPARE(view.nextButton()->isEnabled(), nextEnabled);
        QVERIFY(!view.previousButton()->isEnabled());
        // With a single page there is nothing to turn to, so the rows "one" and "eight" end here.
        if (!nextEnabled)
            return;
        // The selected entry is the smallest and so not on the first page. Turning the page must
        // clear the selection all the same, even when the selected document is on the page being
        // opened, as it is with 9 entries.
        view.select(entries[0]);
        QTest::mouseClick(view.nextButton(), Qt::LeftButton);
        settle();
        QCOMPARE(view.state().page(), 1);
        QVERIFY(!view.state().selected());
        // Adding 7 before the integer division rounds the page count up: 9 gives 16 / 8 = 2 and 17
        // gives 24 / 8 = 3.
        QCOMPARE(view.pageLabel()->text(), QStringLiteral("2 / %1").arg((count + 7) / 8));
        QVERIFY(view.previousButton()->isEnabled());
        // The second page holds what is left, up to eight rows: 1 for 9 documents, and 8 for 17,
        // where one more waits on the third page.
        QCOMPARE(view.rows().size(), std::min(count - 8, 8));
    }

    // The comparison reads the documents, so the files are really written. One pair is identical,
    // one file differs, and one is too large to be compared.
    void theComparisonFindsExactCopiesAndCountsWhatItSkipped()
    {
        Home home;
        FerrowindModel model(FakeDiscovery().function(), false);
        const auto first = home.fake.write("work/a/CLAUDE.md", "Keep answers short.\n");
        const auto second = home.fake.write("work/b/CLAUDE.md", "Keep answers short.\n");
        const auto unique = home.fake.write("work/c/CLAUDE.md", "Something else.\n");
        // 262'145 bytes is 256 KiB and one byte more. The comparison leaves this file out and
        // counts it in the note as unreadable or oversized.
        const auto big = home.fake.write("work/d/CLAUDE.md", std::string(262'145, 'x'));
        MemoryLibraryView view(
            &model, inventoryOf({fileEntry(first), fileEntry(second), fileEntry(unique), fileEntry(big)}));
        // The filter for exact copies has nothing to work on before the first comparison, so its
        // box is hidden until then.
        QVERIFY(!view.exactCopiesBox()->isVisibleTo(&view));
        view.setPage(0);
        // Something has to be selected before the comparison for the later check of an empty
        // selection to prove anything. The chosen document has no copy, so it also disappears from
        // the filtered list.
        view.select(fileEntry(unique));
        // `compare` switches the state and the button before it returns, and the result arrives
        // later through the event loop. The checks up to the wait therefore see the running state,
        // in which the button cannot start a second comparison.
        view.compare();
        QVERIFY(view.state().comparing());
        QCOMPARE(view.compareButton()->text(), QStringLiteral("Comparing…"));
        QVERIFY(!view.compareButton()->isEnabled());
        QTRY_VERIFY(!view.state().comparing());

        // The group is the pair in "work/a" and "work/b", and the excluded document is the
        // oversized one. The file with its own text is counted in neither number.
        QCOMPARE(view.compareNote()->text(),
            QStringLiteral("1 groups with identical contents · 1 unreadable or oversized documents excluded. Separate "
                           "scopes may need their own copies."));
        QVERIFY(view.exactCopiesBox()->isVisibleTo(&view));
        // Finding at least one group checks the box without a click. That changes the filter, so
        // the page returns to the first and the selection is cleared, as with the other filters.
        QVERIFY(view.exactCopiesBox()->isChecked());
        QCOMPARE(view.state().page(), 0);
        QVERIFY(!view.state().selected());
        // Both copies have the same text and so the same size of 20 bytes, which leaves their
        // order to the path: "work/a" before "work/b".
        QCOMPARE(rowNames(view),
            (QStringList {QString::fromStdString(first.string()), QString::fromStdString(second.string())}));
        for (const MemoryRow* row : view.rows()) {
            QVERIFY(row->badge());
            QCOMPARE(row->badge()->text(), QStringLiteral("Exact content copy found · review scope before changing"));
        }
        QCOMPARE(view.compareButton()->text(), QStringLiteral("Compare document contents for duplicates"));

        // Unchecking shows every document again; the badges stay on the copies.
        view.exactCopiesBox()->click();
        // All four documents are back, the oversized one among them: being left out of the
        // comparison does not take a document out of the list.
        QCOMPARE(view.rows().size(), 4);
        int badges = 0;
        for (const MemoryRow* row : view.rows())
            badges += row->badge() ? 1 : 0;
        QCOMPARE(badges, 2);
    }

    // With one document there can be no group. The box appears because a comparison has been made,
    // but it stays unchecked, as checking it would empty the list. Clicking it by hand does just
    // that and brings up the label for an empty result.
    void aComparisonWithoutCopiesLeavesTheFilterUnchecked()
    {
        Home home;
        FerrowindModel model(FakeDiscovery().function(), false);
        const auto only = home.fake.write("work/CLAUDE.md", "One of a kind.\n");
        MemoryLibraryView view(&model, inventoryOf({fileEntry(only)}));
        view.compare();
        QTRY_VERIFY(!view.state().comparing());
        QVERIFY(
            view.compareNote()->text().startsWith(QStringLiteral("0 groups with identical contents · 0 unreadable")));
        QVERIFY(view.exactCopiesBox()->isVisibleTo(&view));
        QVERIFY(!view.exactCopiesBox()->isChecked());
        QCOMPARE(view.rows().size(), 1);
        view.exactCopiesBox()->click();
        QVERIFY(view.rows().isEmpty());
        QVERIFY(view.noMatchesLabel());
    }

    // Covers a comparison that is overtaken by a new scan. Its result describes the old inventory
    // and must not be shown over the new one.
    void aRecheckDuringAComparisonDropsItsResult()
    {
        Home home;
        // The two files are identical, so the comparison would have reported a group. If its
        // result were kept, the checks at the end would see a note and duplicate paths.
        home.fake.write("work/CLAUDE.md", "Same.\n");
        home.fake.write("work/sub/CLAUDE.md", "Same.\n");
        // Has to be saved before the view is created, because the view takes its starting folder
        // from this setting when it is built. The folder is the inner one; the scan also finds the
        // document of the folder above it, which is why at least two entries are expected.
        QSettings().setValue(QStringLiteral("skillWorkingFolder"), home.path() + QStringLiteral("/work/sub"));
        FerrowindModel model(FakeDiscovery().function(), false);
        MemoryLibraryView view(&model);
        QCOMPARE(view.folder(), home.path() + QStringLiteral("/work/sub"));
        QCOMPARE(view.folderField()->text(), view.folder());
        QTRY_VERIFY_WITH_TIMEOUT(!view.state().loading(), 20000);
        QVERIFY(view.state().snapshot());
        QVERIFY(view.state().snapshot()->entries.size() >= 2);

        // Both calls are made without returning to the event loop in between, so the comparison
        // cannot have delivered its result when the scan begins. `recheck` ends the comparing
        // state at once and does not wait for the comparison to finish.
        view.compare();
        view.recheck();
        QVERIFY(view.state().loading());
        QVERIFY(!view.state().comparing());
        QTRY_VERIFY_WITH_TIMEOUT(!view.state().loading(), 20000);
        // An outcome that must not happen gives no signal to wait for. The short wait gives a late
        // result the time to arrive before the test checks that it left no trace.
        QTest::qWait(100);
        QVERIFY(!view.state().compareNote());
        QVERIFY(!view.state().duplicatePaths());
        QVERIFY(!view.exactCopiesBox()->isVisibleTo(&view));
        QCOMPARE(view.compareButton()->text(), QStringLiteral("Compare document contents for duplicates"));
    }

    // Goes through folders that are refused and folders that are accepted with one view, pressing
    // the button each time. With no folder saved beforehand, the screen starts on all discovered
    // locations.
    void theFolderFieldTakesOnlyExistingFolders()
    {
        Home home;
        home.fake.write("work/CLAUDE.md", "Project rules.\n");
        home.fake.write("notes.txt", "not a folder");
        FerrowindModel model(FakeDiscovery().function(), false);
        MemoryLibraryView view(&model);
        QTRY_VERIFY_WITH_TIMEOUT(!view.state().loading(), 20000);
        QCOMPARE(view.folderCaption()->text(),
            QStringLiteral("All discovered instruction locations + default saved-memory stores"));

        struct Case {
            const char* typed;
            QString folder;
            bool fails;
        };
        // Only "~" alone and a leading "~/" are replaced by the home folder; "~nobody/work" and
        // the relative "work" stay as typed and are refused. "~/notes.txt" exists but is a file.
        // "~/work" has to stay last, because the checks after the loop depend on that folder being
        // open.
        const QList<Case> cases {
            {"~/missing", home.path() + QStringLiteral("/missing"), true},
            {"~/notes.txt", home.path() + QStringLiteral("/notes.txt"), true},
            {"work", QStringLiteral("work"), true},
            {"~nobody/work", QStringLiteral("~nobody/work"), true},
            {"~", home.path(), false},
            {"~/work", home.path() + QStringLiteral("/work"), false},
        };
        for (const Case& test : cases) {
            view.folderField()->setText(QString::fromUtf8(test.typed));
            // Typing alone changes nothing.
            QVERIFY(view.folder() != QString::fromUtf8(test.typed) || QString::fromUtf8(test.typed) == test.folder);
            // The button takes over the field's text: the expanded path becomes the folder,
            // replaces the text in the field and is saved in the settings. This happens for
            // refused folders too, so the user can correct what was typed.
            QTest::mouseClick(view.inspectFolderButton(), Qt::LeftButton);
            QCOMPARE(view.folder(), test.folder);
            QCOMPARE(view.folderField()->text(), test.folder);
            QCOMPARE(QSettings().value(QStringLiteral("skillWorkingFolder")).toString(), test.folder);
            QTRY_VERIFY_WITH_TIMEOUT(!view.state().loading(), 20000);
            QCOMPARE(view.failureLabel()->isVisibleTo(&view), test.fails);
            // The failure line and the inventory exclude each other. After a refused folder the
            // rows of the folder before it are hidden, so they cannot be taken for its contents.
            QCOMPARE(view.inventoryBlock()->isVisibleTo(&view), !test.fails);
            if (test.fails)
                QCOMPARE(view.failureLabel()->text(), QStringLiteral("Choose an existing folder."));
        }
        QCOMPARE(view.folderCaption()->text(),
            QStringLiteral("Instructions for this folder + saved stores with unverified folder mapping"));
        QVERIFY(rowNames(view).contains(home.path() + QStringLiteral("/work/CLAUDE.md")));
        // The folder's coverage notes follow the inventory's own.
        const auto& notes = view.state().snapshot()->notes;
        QVERIFY(std::ranges::find(notes, std::string(MemoryInventory::folderNote)) != notes.end());

        // "browse…" goes through the chooser.
        view.setFolderChooser([&](QWidget*) { return std::optional<QString>(home.path()); });
        view.browse();
        QCOMPARE(view.folder(), home.path());
    }

    // Uses one view to follow the discovery in both modes: without a folder, where new items start
    // a scan, and with a folder, where they do not. The menu is used to go from one mode to the
    // other.
    void theMenuOffersTheFirstTwentyProjectsAndDiscoveryChangesRescan()
    {
        Home home;
        home.fake.write("CLAUDE.md", "Home rules.\n");
        FerrowindDiscovery discovery;
        // There are more projects than the menu takes. Index 19 is the last of the first twenty,
        // so the name with "&" is still within the menu; projects 20 to 24 must be missing.
        for (int index = 0; index < 25; ++index) {
            const std::string path = (home.fake / ("p" + std::to_string(index))).string();
            // The last one has a name with "&", which a menu would take as a shortcut mark.
            discovery.projects.push_back(
                {.id = path, .path = path, .name = index == 19 ? "R&D" : "p" + std::to_string(index)});
        }
        // Names the file that exists in the fixture home, with its path as both id and path. The
        // scan that follows the discovery turns this item into a row of the list.
        ContextCore::AIContextItem item;
        item.id = item.path = (home.fake / "CLAUDE.md").string();
        item.name = "CLAUDE.md";
        item.provider = ContextCore::AIContextProvider::claude;
        discovery.report.items.push_back(item);
        // The first discovery finds the home's CLAUDE.md, the second finds nothing.
        FakeDiscovery fake;
        fake.succeed(discovery);
        // The projects are kept and only the items go, so the second discovery differs from the
        // first in exactly the part the screen watches.
        FerrowindDiscovery emptied = discovery;
        emptied.report.items.clear();
        fake.succeed(emptied);
        FerrowindModel model(fake.function(), false);
        MemoryLibraryView view(&model);
        QTRY_VERIFY_WITH_TIMEOUT(!view.state().loading(), 20000);
        // The file is already on disk, but no discovery has run yet, and without a chosen folder
        // the screen lists discovered items only. The empty inventory shows that the row found
        // later comes from the discovery.
        QVERIFY(view.state().snapshot()->entries.empty());
        // The revision goes up by one for each scan that is started, so comparing it before and
        // after tells whether a scan began, even if the rows stay the same.
        const std::int64_t before = view.revision();

        auto refreshed = model.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(refreshed.isFinished(), 20000);
        // The discovered items changed while no folder is chosen: the screen scans them.
        QCOMPARE(view.revision(), before + 1);
        QTRY_VERIFY_WITH_TIMEOUT(!view.state().loading(), 20000);
        QCOMPARE(rowNames(view), QStringList {home.path() + QStringLiteral("/CLAUDE.md")});

        // The menu's entries are read after `aboutToShow`, the signal Qt sends just before a menu
        // opens. The test sends it itself, so no menu window has to be opened.
        emit view.chooseFolderMenu()->aboutToShow();
        const QList<QAction*> actions = view.chooseFolderMenu()->actions();
        // Two fixed entries and twenty projects. Project n is therefore action n + 2: "p0" is
        // action 2, and index 19 is action 21.
        QCOMPARE(actions.size(), 22);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("browse…"));
        QCOMPARE(actions.at(1)->text(), QStringLiteral("all discovered projects"));
        QCOMPARE(actions.at(2)->text(), QStringLiteral("p0"));
        // In the text of an action "&&" is shown as one "&". A single one would disappear and make
        // the "D" a shortcut.
        QCOMPARE(actions.at(21)->text(), QStringLiteral("R&&D"));
        // Action 3 is project 1, by the same shift of two.
        actions.at(3)->trigger();
        QCOMPARE(view.folder(), home.path() + QStringLiteral("/p1"));

        // With a folder chosen, discovery changes are ignored.
        const std::int64_t chosen = view.revision();
        refreshed = model.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(refreshed.isFinished(), 20000);
        // Confirms that the second discovery arrived and did change the items. Without this the
        // unchanged revision could also mean that there was nothing to react to.
        QVERIFY(model.context().discoveryReport()->items.empty());
        QCOMPARE(view.revision(), chosen);
        // "all discovered projects" stands for the empty folder, the state the view had at the
        // start.
        actions.at(1)->trigger();
        QCOMPARE(view.folder(), QString());
    }

    // The three documents differ in what the inspector has to say about them: one without an
    // agent, one with an agent and inside the home, one outside it. None of the files exists,
    // since the inspector works from the entries.
    void theInspectorDescribesTheSelectedDocument()
    {
        Home home;
        FerrowindModel model(FakeDiscovery().function(), false);
        const std::string root = home.fake.path().string();
        const auto overrideFile = entry(root + "/work/AGENTS.override.md", "Instructions", std::nullopt, "Project", 30);
        const auto lower = entry(root + "/work/agents.md", "Instructions", AgentRuntime::codex, "Project", 20);
        const auto outside = entry("/opt/shared/CLAUDE.md", "Instructions", AgentRuntime::claude, "Global", 10);
        MemoryLibraryView view(&model, inventoryOf({overrideFile, lower, outside}));
        // The button pressed at the end needs a laid-out window to receive the mouse click, so
        // here the view is shown, offscreen.
        QuillonUI::Testing::showOffscreen(&view, 900, 900);

        // "AGENTS.override.md" has no agent of its own, which gives the "Unverified agent" line
        // and the note about the adapter. The home part of the path is shortened to "~". No
        // comparison has been made, so there are neither copies nor their heading.
        view.select(overrideFile);
        MemoryInspector* inspector = view.inspector();
        QVERIFY(inspector);
        QCOMPARE(inspector->titleLabel()->text(), QStringLiteral("AGENTS.override.md"));
        QCOMPARE(inspector->agentLine()->text(), QStringLiteral("Unverified agent · Project"));
        QCOMPARE(inspector->pathText()->text(), QStringLiteral("~/work/AGENTS.override.md"));
        QVERIFY(inspector->adapterNote());
        QVERIFY(
            inspector->adapterNote()->text().startsWith(QStringLiteral("Shown under the Codex instruction adapter.")));
        QVERIFY(inspector->copyButtons().isEmpty());
        QVERIFY(!inspector->findChild<QWidget*>(QStringLiteral("identicalHeading")));
        // The first comparison uses the inspector's own formatter, so it proves which moment is
        // shown but not how it reads. The two checks after it settle the wording and the month.
        QCOMPARE(inspector->updatedLine()->text(),
            MemoryInspector::updatedText(QDateTime::fromSecsSinceEpoch(1'797'552'000)));
        QVERIFY(inspector->updatedLine()->text().endsWith(QStringLiteral(" · not last use")));
        QVERIFY(inspector->updatedLine()->text().contains(QStringLiteral("Dec")));

        // The inspector is asked for anew after each selection, and the pointer from the first one
        // is not used again. "agents.md" has an agent, so the note about the adapter is gone.
        view.select(lower);
        QVERIFY(!view.inspector()->adapterNote());
        QCOMPARE(view.inspector()->agentLine()->text(), QStringLiteral("Codex · Project"));
        // Outside the home folder there is nothing to shorten, so the path is shown in full.
        view.select(outside);
        QCOMPARE(view.inspector()->pathText()->text(), QStringLiteral("/opt/shared/CLAUDE.md"));

        // "show in file manager" goes through the reveal seam with the document's path.
        QStringList revealed;
        // The first function records what would be shown and the other two do nothing, so no file
        // manager is started. The entry's path has to arrive as a file URL, and as the only one.
        view.setRevealBackend({.showItems = [&](const QStringList& uris, std::function<void()>) { revealed = uris; },
            .openFolder = [](const QUrl&) { return true; },
            .showFailure = [](const QString&) {}});
        QTest::mouseClick(view.inspector()->revealButton(), Qt::LeftButton);
        QCOMPARE(revealed, QStringList {FileManagerReveal::fileURL(QStringLiteral("/opt/shared/CLAUDE.md"))});
    }

    // Checks that the inspector lists the copies of a document without the document itself, and
    // that pressing one of them moves the selection there.
    void aGroupOfThreeListsTheOtherTwoAndSwitchesOnPress()
    {
        Home home;
        FerrowindModel model(FakeDiscovery().function(), false);
        const auto a = fileEntry(home.fake.write("one/CLAUDE.md", "Shared text.\n"));
        const auto b = fileEntry(home.fake.write("two/CLAUDE.md", "Shared text.\n"));
        const auto c = fileEntry(home.fake.write("three/CLAUDE.md", "Shared text.\n"));
        QWidget host;
        auto* hostLayout = new QVBoxLayout(&host);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the host the owner of the screen. The host is declared after the model,
        // so it is destroyed first and the screen never outlives the model it points to.
        auto* screen = new MemoryLibraryView(&model, inventoryOf({a, b, c}));
        hostLayout->addWidget(screen);
        QuillonUI::qnTheme(&host, FerrowindTheme::palette());
        MemoryLibraryView& view = *screen;
        QuillonUI::Testing::showOffscreen(&host, 900, 1200);
        view.compare();
        QTRY_VERIFY(!view.state().comparing());
        // Selected only after the comparison, because a comparison that finds copies clears the
        // selection.
        view.select(a);
        // Goes through the view on every call, because the inspector and its buttons change with
        // the selection.
        const auto copyNames = [&view] {
            QStringList names;
            for (QAbstractButton* button : view.inspector()->copyButtons())
                names.push_back(button->accessibleName());
            return names;
        };
        QVERIFY(view.inspector()->findChild<QWidget*>(QStringLiteral("identicalHeading")));
        // `mid(1)` drops the first name, the selected document itself. The rest is in path order,
        // so "three" comes before "two".
        QCOMPARE(
            copyNames(), (QStringList {u"~/one/CLAUDE.md"_s, u"~/three/CLAUDE.md"_s, u"~/two/CLAUDE.md"_s}.mid(1)));
        settle();
        view.scrollArea()->verticalScrollBar()->setValue(400);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&host, QStringLiteral("memory-copies"), 900, 1000).isEmpty());
        // The first button is the copy in "three", entry `c`. Once it is selected it leaves the
        // list and "one" takes its place.
        QTest::mouseClick(view.inspector()->copyButtons().at(0), Qt::LeftButton);
        settle();
        QCOMPARE(view.state().selected()->path, c.path);
        QCOMPARE(copyNames(), (QStringList {u"~/one/CLAUDE.md"_s, u"~/two/CLAUDE.md"_s}));
    }

    // Follows one edit from loading to the changed file, through the buttons a user would press.
    // The text editor holds lines without their original ending, so the sheet has to put CR LF
    // back when it hands out the text.
    void theEditorKeepsLineEndingsAndSwapsItsPreviewButtons()
    {
        Home home;
        FerrowindModel model(FakeDiscovery().function(), false);
        const auto path = home.fake.write("work/CLAUDE.md", "first\r\nsecond\r\n");
        const auto document = fileEntry(path);
        MemoryLibraryView view(&model, inventoryOf({document}));
        view.openEditor(document);
        MemoryEditorSheet* sheet = view.editorSheet();
        QVERIFY(sheet);
        QCOMPARE(view.editing()->path, document.path);
        QTRY_VERIFY(sheet->isLoaded());
        QCOMPARE(sheet->noteLabel()->text(), MemoryEditorSheet::editableNote());
        QVERIFY(!sheet->editor()->isReadOnly());
        // Unchanged: only "preview archive".
        QVERIFY(sheet->previewArchiveButton()->isEnabled());
        QVERIFY(!sheet->previewChangesButton()->isEnabled());
        QCOMPARE(sheet->text(), QStringLiteral("first\r\nsecond\r\n"));

        // The cursor is placed explicitly, so the typed text comes before "first" and the expected
        // result has one changed line.
        QTextCursor cursor = sheet->editor()->textCursor();
        cursor.movePosition(QTextCursor::Start);
        sheet->editor()->setTextCursor(cursor);
        QTest::keyClicks(sheet->editor(), QStringLiteral("the "));
        QVERIFY(!sheet->previewArchiveButton()->isEnabled());
        QVERIFY(sheet->previewChangesButton()->isEnabled());
        // Qt may join typed characters into one undo step or keep several. The loop undoes until
        // the text is the original again, with at most one step for each of the four characters
        // typed.
        for (int step = 0; step < 4 && sheet->text() != sheet->original(); ++step)
            sheet->editor()->undo();
        QCOMPARE(sheet->text(), sheet->original());
        QVERIFY(sheet->previewArchiveButton()->isEnabled());
        QVERIFY(!sheet->previewChangesButton()->isEnabled());

        QTest::keyClicks(sheet->editor(), QStringLiteral("the "));
        QTest::mouseClick(sheet->previewChangesButton(), Qt::LeftButton);
        // The plan is prepared in the background. Its `after` is the complete new text, already
        // with the CR LF endings that will be written.
        QTRY_VERIFY(sheet->plan());
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Review document changes"));
        QCOMPARE(sheet->plan()->after, std::string("the first\r\nsecond\r\n"));
        QCOMPARE(sheet->applyButton()->text(), QStringLiteral("Apply edit"));
        QVERIFY(sheet->backButton()->isVisible());
        QVERIFY(!QuillonUI::Testing::saveSnapshot(sheet, QStringLiteral("memory-editor-preview"), 680, 640).isEmpty());

        // Created before the click, so the signal cannot be missed however quickly the sheet
        // finishes.
        QSignalSpy closed(sheet, &QDialog::finished);
        // Read first and compared as a difference, because the counter is shared by the whole
        // process. It goes up within the click, before anything is written, and is back at its old
        // value by the time the sheet has closed.
        const std::int64_t counter = ContextUpdateActivity::operations();
        QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
        QCOMPARE(ContextUpdateActivity::operations(), counter + 1);
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(ContextUpdateActivity::operations(), counter);
        // Every line keeps its CR LF; only the edited line changed.
        QCOMPARE(fileText(path), std::string("the first\r\nsecond\r\n"));
        QTRY_VERIFY(!view.editing());
    }

    // Each document has its own reason for being read-only: a source marked as not editable, a
    // size one byte above 256 KiB, two kinds of line ending in one file, a lone CR, and a
    // paragraph separator. The last three could not be written back unchanged, since the editor
    // turns their breaks into plain line changes and a single ending is used for all of them.
    void documentsTheEditorCannotKeepOpenReadOnly()
    {
        Home home;
        FerrowindModel model(FakeDiscovery().function(), false);
        const auto codex = fileEntry(home.fake.write(".codex/memories/notes.md", "Remember this.\n"),
            AgentRuntime::codex, "Saved memory", "User store", false);
        const auto truncated = fileEntry(home.fake.write("work/big/CLAUDE.md", std::string(262'145, 'x')));
        const auto mixed = fileEntry(home.fake.write("work/mixed/CLAUDE.md", "one\r\ntwo\nthree"));
        const auto loneReturn = fileEntry(home.fake.write("work/cr/CLAUDE.md", "one\rtwo"));
        const auto separator = fileEntry(home.fake.write("work/ps/CLAUDE.md", "one\u2029two"));
        for (const MemoryEntry& document : {codex, truncated, mixed, loneReturn, separator}) {
            // Each sheet gets its own manager and no callback, and is built without a screen, so
            // the checks concern the sheet alone.
            MemoryEditorSheet sheet(home.jobs.jobs, document,
                std::make_shared<MemoryDocumentManager>(home.history(), home.fake.path()), home.fake.path(), {});
            QTRY_VERIFY2(sheet.isLoaded(), document.path.c_str());
            // The sheet still loads and shows the text. What is missing is the way to change it:
            // both preview buttons stay disabled, the one for archiving included.
            QVERIFY2(!sheet.canChange(), document.path.c_str());
            QCOMPARE(sheet.noteLabel()->text(),
                QStringLiteral("Read-only source. Manage this file through its owning agent."));
            QVERIFY(sheet.editor()->isReadOnly());
            QVERIFY(!sheet.previewArchiveButton()->isEnabled());
            QVERIFY(!sheet.previewChangesButton()->isEnabled());
        }
    }

    // The second column tells whether the editor can give the text back exactly. Non-breaking
    // spaces and line separators are worth a row because Qt's own `toPlainText` replaces them with
    // a space and a line feed, so the text cannot simply be taken from there.
    void theEditorTextRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reproduced");
        QTest::newRow("LF") << QStringLiteral("a\nb\n") << true;
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb\r\n") << true;
        QTest::newRow("no break") << QStringLiteral("a") << true;
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("non-breaking and line separator kept") << QStringLiteral("a\r\nb\u00a0c\u2028d") << true;
        // The same characters as in the row above plus a lone CR, which alone makes the
        // difference. One text must not have two kinds of break, because a single ending is
        // remembered for all lines.
        QTest::newRow("lone CR") << QStringLiteral("a\r\nb\u00a0c\u2028d\re") << false;
        QTest::newRow("mixed") << QStringLiteral("a\r\nb\nc") << false;
        QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b") << false;
    }

    void theEditorTextRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(bool, reproduced);
        QCOMPARE(MemoryEditorText::reproduces(text), reproduced);
        QPlainTextEdit editor;
        editor.setPlainText(text);
        // The way back is tried only where it is promised. The ending is found in the original
        // text and used to join the editor's lines again, which has to give the original,
        // character by character.
        if (reproduced)
            QCOMPARE(MemoryEditorText::text(*editor.document(), MemoryEditorText::lineEnding(text)), text);
    }

    // A plan holds only as long as the document is what it was when the plan was made. Here the
    // file changes between preview and apply, so nothing may be written and the user's text must
    // survive.
    void aRefusedApplyKeepsTheTextAndTheCounter()
    {
        Home home;
        const auto path = home.fake.write("work/CLAUDE.md", "old\n");
        const auto document = fileEntry(path);
        // Counts how often the sheet reports a change to its owner. The screen uses this report to
        // scan again, so it must come when the document has changed and stay away when it has not.
        int changes = 0;
        MemoryEditorSheet sheet(home.jobs.jobs, document,
            std::make_shared<MemoryDocumentManager>(home.history(), home.fake.path()), home.fake.path(),
            [&changes] { ++changes; });
        QTRY_VERIFY(sheet.isLoaded());
        QTextCursor cursor = sheet.editor()->textCursor();
        // The end lies after the final line feed, so "new" becomes a second line and the expected
        // text is "old\nnew", without a break at the end.
        cursor.movePosition(QTextCursor::End);
        sheet.editor()->setTextCursor(cursor);
        QTest::keyClicks(sheet.editor(), QStringLiteral("new"));
        sheet.previewChanges();
        QTRY_VERIFY(sheet.plan());
        // Someone else changes the document after the preview.
        home.fake.write("work/CLAUDE.md", "changed elsewhere\n");
        const std::int64_t counter = ContextUpdateActivity::operations();
        // A refusal leads back to editing: the plan is dropped, the sentence is shown, the editor
        // is visible again with its text, and the activity counter returns to where it was.
        sheet.apply();
        QTRY_VERIFY(sheet.failure());
        QVERIFY(!sheet.plan());
        QVERIFY(!sheet.isBusy());
        QCOMPARE(ContextUpdateActivity::operations(), counter);
        QCOMPARE(sheet.text(), QStringLiteral("old\nnew"));
        QVERIFY(sheet.failureLabel()->isVisible() || !sheet.isVisible());
        QCOMPARE(sheet.failureLabel()->text(), *sheet.failure());
        QVERIFY(sheet.editor()->isVisibleTo(&sheet));
        QCOMPARE(changes, 0);
        // The other change is still in the file and has not been overwritten.
        QCOMPARE(fileText(path), std::string("changed elsewhere\n"));
    }

    // The document's folder sync fails after the new text is in place: the change is made, so the
    // screen rescans as after a success while the sheet stays open on the sentence.
    void anApplyTheDiskDidNotConfirmStillRescans()
    {
        // The same steps as for a refused apply up to the preview, but the failure now comes after
        // the file has been replaced. The sheet must treat that as a change that happened, and
        // still show the failure.
        Home home;
        const auto path = home.fake.write("work/CLAUDE.md", "old\n");
        const auto document = fileEntry(path);
        int changes = 0;
        MemoryEditorSheet sheet(home.jobs.jobs, document,
            std::make_shared<MemoryDocumentManager>(home.history(), home.fake.path()), home.fake.path(),
            [&changes] { ++changes; });
        QTRY_VERIFY(sheet.isLoaded());
        QTextCursor cursor = sheet.editor()->textCursor();
        cursor.movePosition(QTextCursor::End);
        sheet.editor()->setTextCursor(cursor);
        QTest::keyClicks(sheet.editor(), QStringLiteral("new"));
        sheet.previewChanges();
        QTRY_VERIFY(sheet.plan());
        // Installed only after the preview is ready, so nothing but the apply meets the failing
        // sync.
        failFolderSyncsBelow(home.fake.path() / "work");
        // Removes the hook when a check fails and leaves the test early. The direct call further
        // down does so on the normal path, and removing it twice does no harm.
        const auto unhook = qScopeGuard([] { ContextCore::setFolderSyncForTesting(nullptr); });
        sheet.apply();
        QTRY_VERIFY(sheet.failure());
        ContextCore::setFolderSyncForTesting(nullptr);
        QCOMPARE(*sheet.failure(), QStringLiteral("The change was made, but the disk did not confirm it was saved."));
        QCOMPARE(sheet.failureLabel()->text(), *sheet.failure());
        QCOMPARE(fileText(path), std::string("old\nnew"));
        // Exactly one report, although the sheet shows a failure: the file on disk is new, and the
        // list behind the sheet would otherwise show the old state.
        QCOMPARE(changes, 1);
        QVERIFY(!sheet.plan());
        QVERIFY(!sheet.isBusy());
        // What the document now holds is the sheet's unchanged text.
        QCOMPARE(sheet.original(), QStringLiteral("old\nnew"));
        QVERIFY(!sheet.previewChangesButton()->isEnabled());
        QuillonUI::qnTheme(&sheet, FerrowindTheme::palette());
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(&sheet, QStringLiteral("memory-editor-unconfirmed"), 680, 640).isEmpty());
    }

    // Holds an apply at a gate to look at the sheet while it is busy, then lets it finish. A sheet
    // that closed in the middle would leave the user without its result.
    void escapeClosesTheEditorExceptWhileApplying()
    {
        Home home;
        const auto path = home.fake.write("work/CLAUDE.md", "text\n");
        const auto document = fileEntry(path);
        auto gate = std::make_shared<Gate>();
        MemoryDocumentManager::TestHooks hooks;
        // Called by the manager at its stages while it applies. Waiting here stops the work for as
        // long as the gate is closed, and returning no error means that no failure is introduced.
        // The lambda shares ownership of the gate, so the gate lives as long as the manager that
        // holds the hook.
        hooks.failAt = [gate](MemoryDocumentManager::ApplyStage) -> std::optional<ContextCore::MemoryDocumentError> {
            gate->wait({});
            return std::nullopt;
        };
        auto manager = std::make_shared<MemoryDocumentManager>(home.history(), home.fake.path(), hooks);
        int changes = 0;
        // Created with `new` because the sheet deletes itself after closing. The guarded pointers
        // below turn null when that happens, which is how the test sees it.
        auto* sheet
            = new MemoryEditorSheet(home.jobs.jobs, document, manager, home.fake.path(), [&changes] { ++changes; });
        sheet->present();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTRY_VERIFY(sheet->isLoaded());
        QTest::mouseClick(sheet->previewArchiveButton(), Qt::LeftButton);
        QTRY_VERIFY(sheet->plan());
        // The archive goes through the same preview and apply as an edit, but there is no text
        // afterwards, so the "after" side is empty.
        QVERIFY(sheet->plan()->archive);
        QCOMPARE(sheet->applyButton()->text(), QStringLiteral("Apply archive"));
        QVERIFY(sheet->findChild<QLabel*>(QStringLiteral("after"))->text().isEmpty());
        const std::int64_t counter = ContextUpdateActivity::operations();
        QPointer<MemoryEditorSheet> guarded(sheet);
        sheet->apply();
        // One arrival means that the apply has begun and is stopped inside the manager. The test's
        // own thread goes on running, so the work is not done there.
        QTRY_COMPARE(gate->arrivals(), 1);
        QVERIFY(sheet->isBusy());
        QVERIFY(!sheet->closeButton()->isEnabled());
        QVERIFY(!sheet->applyButton()->isEnabled());
        // Tries both ways of closing, the key and the window's own close. `settle` then delivers
        // any pending deletion, so a sheet that had accepted either of them would be gone before
        // the checks.
        QTest::keyClick(sheet, Qt::Key_Escape);
        sheet->close();
        settle();
        QVERIFY(guarded);
        QVERIFY(sheet->isVisible());
        QCOMPARE(ContextUpdateActivity::operations(), counter + 1);
        gate->open();
        // With the gate open the apply ends, and the sheet closes and deletes itself without
        // another key press. The archived document is no longer at its path.
        QTRY_VERIFY(!guarded);
        QCOMPARE(ContextUpdateActivity::operations(), counter);
        QCOMPARE(changes, 1);
        QVERIFY(!fs::exists(path));

        // Once loaded and idle, Escape closes.
        const auto other = fileEntry(home.fake.write("work/b/CLAUDE.md", "text\n"));
        auto* idle = new MemoryEditorSheet(home.jobs.jobs, other, manager, home.fake.path(), {});
        QPointer<MemoryEditorSheet> idleGuard(idle);
        idle->present();
        QVERIFY(QTest::qWaitForWindowExposed(idle));
        QTest::keyClick(idle, Qt::Key_Escape);
        QTRY_VERIFY(!idleGuard);
    }

    // Leaves the screen while an apply is still running. The work has to be completed, counted and
    // reported even though nobody is left to show it.
    void anApplyOutlivesItsSheet()
    {
        Home home;
        const auto path = home.fake.write("work/CLAUDE.md", "before\n");
        auto gate = std::make_shared<Gate>();
        MemoryDocumentManager::TestHooks hooks;
        hooks.failAt = [gate](MemoryDocumentManager::ApplyStage) -> std::optional<ContextCore::MemoryDocumentError> {
            gate->wait({});
            return std::nullopt;
        };
        auto manager = std::make_shared<MemoryDocumentManager>(home.history(), home.fake.path(), hooks);
        int changes = 0;
        auto* sheet = new MemoryEditorSheet(
            home.jobs.jobs, fileEntry(path), manager, home.fake.path(), [&changes] { ++changes; });
        QTRY_VERIFY(sheet->isLoaded());
        // The sheet is not shown here, so the text is set directly and the preview is started by a
        // call in place of a click.
        sheet->editor()->setPlainText(QStringLiteral("after\n"));
        sheet->previewChanges();
        QTRY_VERIFY(sheet->plan());
        const std::int64_t counter = ContextUpdateActivity::operations();
        sheet->apply();
        // The sheet may go only once the apply is inside the manager, otherwise the test could
        // delete it before the work has begun.
        QTRY_COMPARE(gate->arrivals(), 1);
        // The sheet goes (the section was left); only this test still holds the manager as well.
        delete sheet;
        // From here on only the running work keeps the manager alive. If it held no reference of
        // its own, opening the gate would continue in a destroyed object.
        manager.reset();
        QCOMPARE(ContextUpdateActivity::operations(), counter + 1);
        gate->open();
        // The counter falls after the callback has run, so waiting for it is enough for the check
        // of `changes`. The wait also matters for the test itself, because the callback writes to
        // a local variable of this function.
        QTRY_COMPARE(ContextUpdateActivity::operations(), counter);
        QCOMPARE(changes, 1);
        QCOMPARE(fileText(path), std::string("after\n"));
    }

    // Opens the sheet twice: first with no receipts at all, then with four written by hand, one
    // for each status the list can show here.
    void theHistoryListsReceiptsAndRestores()
    {
        Home home;
        FerrowindModel model(FakeDiscovery().function(), false);
        MemoryLibraryView view(&model, inventoryOf({}));
        view.openHistory();
        MemoryHistorySheet* sheet = view.historySheet();
        QVERIFY(sheet);
        QVERIFY(view.historyOpen());
        // The sheet has no receipts to announce, so there is no change to wait for. A fixed wait
        // gives it time to read the empty folder.
        QTest::qWait(100);
        QVERIFY(sheet->emptyLabel());
        QCOMPARE(sheet->emptyLabel()->text(), QStringLiteral("No document edits yet."));
        QVERIFY(sheet->restoreButtons().isEmpty());
        sheet->reject();
        QTRY_VERIFY(!view.historyOpen());

        const auto at = [](int seconds) { return ContextCore::Instant(std::chrono::seconds(1'797'552'000 + seconds)); };
        // A receipt with made-up hashes, since here the list is only read and nothing is restored.
        // The seconds set the order: the larger number is newer and comes first.
        const auto make = [&](int seconds, bool completed, bool restored, std::optional<bool> archived) {
            return MemoryEditReceipt {.id = ContextCore::UUID::random(),
                .path = (home.fake / "work/CLAUDE.md").string(),
                .date = at(seconds),
                .beforeHash = std::string(64, 'a'),
                .afterHash = std::string(64, 'b'),
                .completed = completed,
                .restored = restored,
                .archived = archived};
        };
        // The flags lead to the statuses in the order written: completed gives "Applied", also
        // when `archived` is absent; completed with `archived` true gives "Archived"; not
        // completed gives "Interrupted"; restored gives "Restored", although the edit had been
        // completed too.
        writeReceipt(home.history(), make(40, true, false, std::nullopt));
        writeReceipt(home.history(), make(30, true, false, true));
        writeReceipt(home.history(), make(20, false, false, false));
        writeReceipt(home.history(), make(10, true, true, false));
        view.openHistory();
        // Fetched again, because the sheet from the first opening was closed.
        sheet = view.historySheet();
        QTRY_COMPARE(sheet->receipts().size(), std::size_t {4});
        QStringList statuses;
        // Cuts off the date before the first separator and keeps all that follows, so "Interrupted
        // · inspect recovery" stays whole in spite of its own separator.
        for (QLabel* label : sheet->statusLabels())
            statuses.push_back(label->text().section(QStringLiteral(" · "), 1));
        QCOMPARE(
            statuses, (QStringList {u"Applied"_s, u"Archived"_s, u"Interrupted · inspect recovery"_s, u"Restored"_s}));
        QCOMPARE(sheet->statusLabels().at(0)->text(),
            QLocale().toString(QDateTime::fromSecsSinceEpoch(1'797'552'040).toLocalTime(), QLocale::ShortFormat)
                + QStringLiteral(" · Applied"));
        // Four receipts but three buttons: the restored one has nothing left to undo. An
        // interrupted edit does offer to restore.
        QCOMPARE(sheet->restoreButtons().size(), 3);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(sheet, QStringLiteral("memory-history"), 620, 520).isEmpty());

        // "cancel" changes nothing.
        const std::int64_t counter = ContextUpdateActivity::operations();
        QTest::mouseClick(sheet->restoreButtons().at(0), Qt::LeftButton);
        QVERIFY(sheet->restoring());
        QVERIFY(sheet->confirmation());
        QCOMPARE(sheet->confirmation()->text(), QStringLiteral("Restore the previous document?"));
        // While one question is open, no other restore can be started. Cancelling removes the
        // question and enables every button again.
        for (FerrowindButton* button : sheet->restoreButtons())
            QVERIFY(!button->isEnabled());
        sheet->confirmation()->findChild<QAbstractButton*>(QStringLiteral("cancel"))->click();
        QTRY_VERIFY(!sheet->restoring());
        for (FerrowindButton* button : sheet->restoreButtons())
            QVERIFY(button->isEnabled());
        QCOMPARE(ContextUpdateActivity::operations(), counter);
        QVERIFY(!sheet->failure());
        QCOMPARE(sheet->receipts().size(), std::size_t {4});
        sheet->reject();
    }

    // Makes two edits in a row and tries to undo them in the wrong order first. An edit can be
    // undone only while the document still holds the text that edit produced.
    void aRestoreRunsThroughTheManagerAndARefusalShowsItsSentence()
    {
        Home home;
        const auto path = home.fake.write("work/CLAUDE.md", "original\n");
        const auto document = fileEntry(path);
        QSettings().setValue(QStringLiteral("skillWorkingFolder"), home.path() + QStringLiteral("/work"));
        FerrowindModel model(FakeDiscovery().function(), false);
        MemoryLibraryView view(&model);
        QTRY_VERIFY_WITH_TIMEOUT(!view.state().loading(), 20000);
        // Two edits through the screen's own manager.
        for (const char* text : {"edited\n", "edited twice\n"}) {
            // `prepare` keeps the plan inside the manager and `apply` refers to it by id, so the
            // two calls must go to the same manager.
            auto plan = view.manager()->prepare(document, text);
            QVERIFY(plan.has_value());
            QVERIFY(view.manager()->apply(plan->id).has_value());
        }
        // The newest edit's result is still in place; the older one's is not.
        view.openHistory();
        MemoryHistorySheet* sheet = view.historySheet();
        QTRY_COMPARE(sheet->receipts().size(), std::size_t {2});
        const std::int64_t counter = ContextUpdateActivity::operations();
        const std::int64_t revision = view.revision();

        // The receipts are listed with the newest first, so index 1 is the step from "original" to
        // "edited". Its result has since been replaced by "edited twice", and the restore is
        // refused.
        sheet->requestRestore(sheet->receipts().at(1).id);
        sheet->confirmRestore();
        // The question is closed and the operation counted before `confirmRestore` returns. The
        // refusal comes later and takes the counter back.
        QVERIFY(!sheet->restoring());
        QCOMPARE(ContextUpdateActivity::operations(), counter + 1);
        QTRY_VERIFY(sheet->failure());
        QCOMPARE(ContextUpdateActivity::operations(), counter);
        // Built from the core's own error, so the test follows the wording there and checks which
        // error it is.
        QCOMPARE(*sheet->failure(),
            QString::fromStdString(ContextCore::errorDescription(
                ContextCore::MemoryDocumentError {.kind = ContextCore::MemoryDocumentError::Kind::changedAfterEdit})));
        QCOMPARE(sheet->failureLabel()->text(), *sheet->failure());
        // Nothing was changed, so there is no reason to scan again.
        QCOMPARE(view.revision(), revision);
        QCOMPARE(fileText(path), std::string("edited twice\n"));

        // Index 0 is the step from "edited" to "edited twice", whose result is what the file holds
        // now. Undoing it goes back one step, to "edited", and not to the original.
        sheet->requestRestore(sheet->receipts().at(0).id);
        sheet->confirmRestore();
        // The list is rebuilt after the restore. The size is checked first, so the wait does not
        // reach into a list that is empty at that moment.
        QTRY_VERIFY(
            sheet->statusLabels().size() == 2 && sheet->statusLabels().at(0)->text().endsWith(u" · Restored"_s));
        QCOMPARE(ContextUpdateActivity::operations(), counter);
        QCOMPARE(sheet->restoreButtons().size(), 1);
        QCOMPARE(fileText(path), std::string("edited\n"));
        // The change rescans the screen's folder; the failure line stays while the sheet is open.
        QCOMPARE(view.revision(), revision + 1);
        QVERIFY(sheet->failure());
    }

    // The document's folder sync fails after the old text is back: the change is undone, so the
    // screen rescans and the sheet reloads as after a success, with the sentence shown.
    void aRestoreTheDiskDidNotConfirmStillRescans()
    {
        // The counterpart of the unconfirmed apply. The edit itself is made with working syncs,
        // and only the restore meets the failing one.
        Home home;
        const auto path = home.fake.write("work/CLAUDE.md", "original\n");
        const auto document = fileEntry(path);
        QSettings().setValue(QStringLiteral("skillWorkingFolder"), home.path() + QStringLiteral("/work"));
        FerrowindModel model(FakeDiscovery().function(), false);
        MemoryLibraryView view(&model);
        QTRY_VERIFY_WITH_TIMEOUT(!view.state().loading(), 20000);
        auto plan = view.manager()->prepare(document, "edited\n");
        QVERIFY(plan.has_value());
        QVERIFY(view.manager()->apply(plan->id).has_value());
        view.openHistory();
        MemoryHistorySheet* sheet = view.historySheet();
        QTRY_COMPARE(sheet->receipts().size(), std::size_t {1});
        const std::int64_t revision = view.revision();

        failFolderSyncsBelow(home.fake.path() / "work");
        const auto unhook = qScopeGuard([] { ContextCore::setFolderSyncForTesting(nullptr); });
        sheet->requestRestore(sheet->receipts().at(0).id);
        sheet->confirmRestore();
        QTRY_VERIFY(sheet->failure());
        // Waited for separately from the failure, because the sentence and the reloaded list need
        // not appear at the same moment.
        QTRY_VERIFY(
            sheet->statusLabels().size() == 1 && sheet->statusLabels().at(0)->text().endsWith(u" · Restored"_s));
        ContextCore::setFolderSyncForTesting(nullptr);
        QCOMPARE(
            *sheet->failure(), QStringLiteral("The change was undone, but the disk did not confirm it was saved."));
        QCOMPARE(sheet->failureLabel()->text(), *sheet->failure());
        QCOMPARE(fileText(path), std::string("original\n"));
        // The scan may start a little after the sheet has reloaded, so the revision is awaited and
        // not just compared. It must go up by one, as after a restore without an error.
        QTRY_COMPARE(view.revision(), revision + 1);
    }

    // Checks the header at two widths. In both the subtitle has to stay on one line; what gives
    // way is the position of the buttons.
    void theHeaderStacksBeforeItsSubtitleWraps()
    {
        Home home;
        FerrowindModel model(FakeDiscovery().function(), false);
        QWidget host;
        auto* hostLayout = new QVBoxLayout(&host);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        auto* view = new MemoryLibraryView(&model, inventoryOf({}));
        hostLayout->addWidget(view);
        QuillonUI::qnTheme(&host, FerrowindTheme::palette());
        auto* subtitle = view->findChild<QLabel*>(QStringLiteral("memorySubtitle"));
        QVERIFY(subtitle);
        FerrowindButton* history = view->historyButton();
        // A 960-point window less the sidebar: the whole header fits on one line.
        QuillonUI::Testing::showOffscreen(&host, 700, 700);
        settle();
        // A label as high as one line of its font has not wrapped.
        QCOMPARE(subtitle->height(), subtitle->fontMetrics().height());
        // Positions are converted to the view's coordinates before they are compared, because
        // widgets in different containers count from different origins. Here the button starts to
        // the right of the subtitle's end.
        QVERIFY(history->mapTo(view, QPoint()).x() > subtitle->mapTo(view, QPoint()).x() + subtitle->width());
        // Narrower, the buttons go below the subtitle, at their own widths from the leading edge,
        // and the subtitle still keeps its line.
        host.resize(480, 700);
        settle();
        QCOMPARE(subtitle->height(), subtitle->fontMetrics().height());
        QVERIFY(history->mapTo(view, QPoint()).y() > subtitle->mapTo(view, QPoint()).y() + subtitle->height());
        // Stacked below, a button could be stretched over the whole row. Its width must still be
        // the one it asks for itself.
        QCOMPARE(history->width(), history->sizeHint().width());
        QCOMPARE(history->mapTo(view, QPoint()).x(), subtitle->mapTo(view, QPoint()).x());
        QVERIFY(view->recheckButton()->mapTo(view, QPoint()).x() > history->mapTo(view, QPoint()).x());
    }

    // Finds the exact width at which the arrangement changes: 1050 of content is wide, 1049 is
    // narrow. The second part checks that the narrow screen scrolls to the inspector.
    void wideWindowsPutTheInspectorBesideTheList()
    {
        Home home;
        FerrowindModel model(FakeDiscovery().function(), false);
        std::vector<MemoryEntry> entries;
        // Eight entries fill exactly one page. The sizes fall by 100 from one to the next, so the
        // order in the vector is also the order in the list, and `entries[5]` is the sixth row.
        for (int index = 0; index < 8; ++index)
            entries.push_back(entry(home.fake.path().string() + "/work/p" + std::to_string(index) + "/CLAUDE.md",
                "Instructions", AgentRuntime::claude, "Project", 9000 - 100 * index));
        // In a host with the application's theme, as the window shows it.
        QWidget host;
        auto* hostLayout = new QVBoxLayout(&host);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        auto* screen = new MemoryLibraryView(&model, inventoryOf(entries));
        hostLayout->addWidget(screen);
        QuillonUI::qnTheme(&host, FerrowindTheme::palette());
        MemoryLibraryView& view = *screen;
        QuillonUI::Testing::showOffscreen(&host, 1200, 700);
        // Measures what the host takes up besides the content and the fixed 44, so the test can
        // ask for an exact content width whatever the style adds. If a host of 1200 left 1140 for
        // the content, this would be 16, and a content of 1050 would need a host of 1110.
        const int chrome = host.width() - (view.contentWidth() + 44);
        host.resize(1050 + 44 + chrome, 700);
        settle();
        QCOMPARE(view.contentWidth(), 1050);
        view.select(entries[0]);
        settle();
        QVERIFY(view.isWide());
        QVERIFY(view.inspector());
        // The parts add up to the whole: 660 for the list, 20 between them and 370 for the
        // inspector make 1050. Both start at the same height.
        QCOMPARE(view.ledger()->width(), 1050 - 390);
        QCOMPARE(view.inspector()->width(), 370);
        QCOMPARE(view.inspector()->mapTo(&view, QPoint()).y(), view.ledger()->mapTo(&view, QPoint()).y());
        QVERIFY(view.inspector()->mapTo(&view, QPoint()).x() >= view.ledger()->mapTo(&view, QPoint()).x() + 660 + 20);
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(&host, QStringLiteral("memory-wide"), 1050 + 44 + chrome, 900).isEmpty());

        // One less than before is enough to put the inspector below the list. The selection
        // survives the change, so the inspector is still there.
        host.resize(1049 + 44 + chrome, 700);
        settle();
        QCOMPARE(view.contentWidth(), 1049);
        QVERIFY(!view.isWide());
        QVERIFY(view.inspector());
        QVERIFY(view.inspector()->mapTo(&view, QPoint()).y()
            > view.ledger()->mapTo(&view, QPoint()).y() + view.ledger()->height());

        // Selecting in the narrow arrangement brings "memory-detail" to the top of the view.
        QCOMPARE(view.inspector()->objectName(), QStringLiteral("memory-detail"));
        // Starting at the very top makes any position above 0 the work of the selection that
        // follows.
        view.scrollArea()->verticalScrollBar()->setValue(0);
        view.select(entries[5]);
        QTRY_VERIFY(view.scrollArea()->verticalScrollBar()->value() > 0);
        // Measured against the visible area, so 0 means that the inspector's upper edge is at the
        // top of the view. If the content below it is too short to scroll that far, being at the
        // end of the scroll range counts as well.
        const int top = view.inspector()->mapTo(view.scrollArea()->viewport(), QPoint()).y();
        const QScrollBar* bar = view.scrollArea()->verticalScrollBar();
        QVERIFY2(top == 0 || bar->value() == bar->maximum(), qPrintable(QString::number(top)));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&host, QStringLiteral("memory-narrow"), 700, 900).isEmpty());
    }
};

// Provides the `main` that creates the application object and runs the private slots in the order
// they are declared. The generated file included after it is needed because a class with
// `Q_OBJECT` is declared in this source file and not in a header.
QTEST_MAIN(MemoryScreenTests)
#include "MemoryScreenTests.moc"

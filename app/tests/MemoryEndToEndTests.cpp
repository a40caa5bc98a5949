// The application over a fixture home with real memory documents: a user opens the Memory section,
// finds the project's CLAUDE.md, edits and applies it, then restores it from the history, and the
// file, its backup and its receipt are checked on disk.
#include "app/Core/ContextUpdateActivity.h"
#include "app/Core/FerrowindModel.h"
#include "app/Memory/MemoryEditorSheet.h"
#include "app/Memory/MemoryHistorySheet.h"
#include "app/Memory/MemoryInspector.h"
#include "app/Memory/MemoryLibraryView.h"
#include "app/Memory/MemoryRow.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/Sidebar.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/Memory/MemoryEditReceipt.h"
#include "ContextCore/Support/SupportFolder.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace Ferrowind;
namespace fs = std::filesystem;

// The slots form one session and depend on their order: the first opens the Memory section, the
// next two work on the screen it left open, and the last leaves it. The later slots cannot run
// alone, because memoryScreen() would give null.
class MemoryEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    std::unique_ptr<FerrowindApp> app;
    fs::path project;

    // Asks the root view each time instead of keeping a pointer, since the screen is destroyed
    // when the section changes. Null means another section is showing.
    MemoryLibraryView* memoryScreen() const
    {
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        return root ? qobject_cast<MemoryLibraryView*>(root->detail()) : nullptr;
    }

    // Compares paths as plain strings, without normalising them, so callers build the path from
    // the home the application was launched over. The row should be looked up again after a rescan
    // rather than kept.
    MemoryRow* rowFor(MemoryLibraryView* view, const fs::path& path) const
    {
        for (MemoryRow* row : view->rows())
            if (row->entry().path == path.string())
                return row;
        return nullptr;
    }

    fs::path history() const { return ContextCore::supportFolder(home->path()) / "MemoryHistory"; }

    // The extension includes its dot, as in ".json". A history folder that does not exist yet
    // gives an empty list, and the order of the files is unspecified, so callers check that there
    // is one before taking the front.
    std::vector<fs::path> historyFiles(const std::string& extension) const
    {
        std::vector<fs::path> files;
        if (fs::exists(history()))
            for (const auto& child : fs::directory_iterator(history()))
                if (child.path().extension() == extension)
                    files.push_back(child.path());
        return files;
    }

private slots:
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        // This document has CRLF line ends while the others use plain LF, so the fixture holds
        // both kinds.
        home->write(".claude/CLAUDE.md", "# Global\r\nPrefer small commits.\r\n");
        project = home->mkdir("Projects/ledger");
        home->write("Projects/ledger/CLAUDE.md", "# Ledger\nRun the tests before you push.\nKeep the changelog.\n");
        home->write("Projects/ledger/AGENTS.override.md", "# Override\nUse the staging database.\n");
        home->write("Projects/ledger/.claude/rules/style.md", "Two spaces, no tabs.\n");
        home->write(".codex/memories/notes.md", "The user prefers fmt over printf.\n");
        home->write(".claude/projects/-Projects-ledger/memory/MEMORY.md", "Deploys happen on Tuesdays.\n");
        // The environment is changed before the launch, so paths the application takes from it
        // land in the fixture and not in the home of whoever runs the test.
        qputenv("HOME", QFile::encodeName(QString::fromStdString(home->path().string())));
        qputenv("XDG_DATA_HOME", QFile::encodeName(QString::fromStdString((*home / ".local/share").string())));
        // Stops the run here if Qt still reports another home, before any later slot edits files.
        QCOMPARE(QDir::homePath(), QString::fromStdString(home->path().string()));
        app = Testing::launchOver(home->path());
        // Wide enough for the list and the inspector side by side; the first slot narrows the
        // window for a while and then returns to this size.
        app->window()->resize(1240, 820);
        QVERIFY(Testing::firstRefreshFinished(*app));
    }

    void cleanupTestCase()
    {
        // The application is destroyed before its home, so nothing of it is still working in the
        // folder.
        app.reset();
        home.reset();
    }

    void theMemorySectionListsTheFixtureDocuments()
    {
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        QVERIFY(root);
        // Goes through a real click in the sidebar, so the path from the row to the section change
        // is tested along with the screen.
        QTest::mouseClick(root->sidebar()->row(AppSection::memory), Qt::LeftButton);
        QTRY_VERIFY(memoryScreen());
        MemoryLibraryView* view = memoryScreen();
        QTRY_VERIFY(view->isVisible());
        // The rows are compared after the load has ended, because a snapshot can be present while
        // a newer one is on its way.
        QTRY_VERIFY_WITH_TIMEOUT(view->state().snapshot() && !view->state().loading(), 30000);

        for (const char* relative : {".claude/CLAUDE.md", "Projects/ledger/CLAUDE.md",
                 "Projects/ledger/AGENTS.override.md", "Projects/ledger/.claude/rules/style.md",
                 ".codex/memories/notes.md", ".claude/projects/-Projects-ledger/memory/MEMORY.md"})
            QVERIFY2(rowFor(view, *home / relative), relative);
        // The four are the global CLAUDE.md and the project's CLAUDE.md, AGENTS.override.md and
        // style.md; the two are notes.md and MEMORY.md. Adding a fixture document changes these
        // counts.
        QCOMPARE(view->summaryHeadline()->text(), QStringLiteral("4 instruction & rule files · 2 saved-memory files"));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("memory-window"), 1240, 820).isEmpty());
        view->coverage()->setExpanded(true);
        // Lets the expanded section take its height first; the scroll bar's maximum read on the
        // next line would otherwise still be the old one.
        QTest::qWait(50);
        view->scrollArea()->verticalScrollBar()->setValue(view->scrollArea()->verticalScrollBar()->maximum());
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("memory-window-coverage"), 1240, 820)
                     .isEmpty());
        // Folded and scrolled back to the top, so the row clicked next is where the mouse can
        // reach it.
        view->coverage()->setExpanded(false);
        view->scrollArea()->verticalScrollBar()->setValue(0);

        QTest::mouseClick(rowFor(view, project / "AGENTS.override.md"), Qt::LeftButton);
        QTRY_VERIFY(view->inspector());
        QVERIFY(view->inspector()->adapterNote());
        QTest::qWait(50);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("memory-window-inspector"), 1240, 820)
                     .isEmpty());
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("memory-window-wide"), 1500, 900)
                     .isEmpty());
        // Narrow: the inspector below the list, scrolled into view when a row is picked.
        app->window()->resize(900, 760);
        // The switch of layout is awaited before the click, so the row is clicked at its place in
        // the narrow layout.
        QTRY_VERIFY(!view->isWide());
        QTest::mouseClick(rowFor(view, home->path() / ".claude/CLAUDE.md"), Qt::LeftButton);
        // An inspector is already open from the row picked before, so its presence proves nothing;
        // the path shows that it has moved to the new entry.
        QTRY_VERIFY(
            view->inspector() && view->inspector()->entry().path == (home->path() / ".claude/CLAUDE.md").string());
        QTest::qWait(100);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("memory-window-narrow"), 900, 760)
                     .isEmpty());
        // Back to the wide size, which the following slots take as their starting point.
        app->window()->resize(1240, 820);
    }

    void anEditIsAppliedAndThenRestored()
    {
        MemoryLibraryView* view = memoryScreen();
        QVERIFY(view);
        const fs::path document = project / "CLAUDE.md";
        // Read before the edit: the edited text, the backup and the restored file are all compared
        // with these bytes.
        const std::string original = ContextCore::Testing::readFile(document);
        QTest::mouseClick(rowFor(view, document), Qt::LeftButton);
        QTRY_VERIFY(view->inspector() && view->inspector()->entry().path == document.string());
        QTest::mouseClick(view->inspector()->openButton(), Qt::LeftButton);
        QTRY_VERIFY(view->editorSheet());
        MemoryEditorSheet* editor = view->editorSheet();
        // The sheet appears before its document is loaded, so typing waits for this.
        QTRY_VERIFY(editor->isLoaded());
        QVERIFY(editor->canChange());
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        // A sheet of fixed size: the window manager gives it no resize handle along its bottom edge.
        QCOMPARE(editor->size(), QSize(680, 640));
        // Equal minimum and maximum sizes are what makes the sheet fixed; its current size alone
        // would not show that.
        QCOMPARE(editor->minimumSize(), editor->maximumSize());
        QVERIFY(!QuillonUI::Testing::saveSnapshot(editor, QStringLiteral("memory-window-editor"), 680, 640).isEmpty());

        QTextCursor cursor = editor->editor()->textCursor();
        // The cursor goes to the end so the typed sentence is appended. The original ends with a
        // line break, so the sentence becomes a last line of its own, with no break after it.
        cursor.movePosition(QTextCursor::End);
        editor->editor()->setTextCursor(cursor);
        QTest::keyClicks(editor->editor(), QStringLiteral("Ask before deleting data."));
        QTest::mouseClick(editor->previewChangesButton(), Qt::LeftButton);
        // The plan exists once the preview has been worked out, and applying comes after it.
        QTRY_VERIFY(editor->plan());
        QVERIFY(!QuillonUI::Testing::saveSnapshot(editor, QStringLiteral("memory-window-preview"), 680, 640).isEmpty());
        // The sheet is destroyed after a successful apply, which leaves `editor` dangling. The
        // guarded pointer turns null at that moment, so it can be polled.
        QPointer<MemoryEditorSheet> guarded(editor);
        // Taken before the apply and compared again after the apply and after the restore, so
        // whatever the two steps do to the counter has to be undone by the time they finish.
        const std::int64_t counter = ContextUpdateActivity::operations();
        QTest::mouseClick(editor->applyButton(), Qt::LeftButton);
        QTRY_VERIFY(!guarded);
        QCOMPARE(ContextUpdateActivity::operations(), counter);
        // The 60 bytes of the original and the 25 typed ones make 85, and the row's byte count is
        // later checked against that size.
        const std::string edited = original + "Ask before deleting data.";
        QCOMPARE(ContextCore::Testing::readFile(document), edited);

        // One receipt, complete, and the backup of the text before.
        auto receipts = historyFiles(".json");
        QCOMPARE(receipts.size(), std::size_t {1});
        auto receipt = ContextCore::decodeReceipt(ContextCore::Testing::readFile(receipts.front()));
        QVERIFY(receipt.has_value());
        QVERIFY(receipt->completed);
        QVERIFY(!receipt->restored);
        QCOMPARE(receipt->path, document.string());
        // Backups keep the document's .md extension, which is how they are told apart from the
        // .json receipts in the same folder.
        const auto backups = historyFiles(".md");
        QCOMPARE(backups.size(), std::size_t {1});
        QCOMPARE(ContextCore::Testing::readFile(backups.front()), original);
        // The apply rescans the screen once the model's rediscovery is done.
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading() && rowFor(view, document)
                && rowFor(view, document)->entry().bytes == static_cast<std::int64_t>(edited.size()),
            30000);

        QTest::mouseClick(view->historyButton(), Qt::LeftButton);
        QTRY_VERIFY(view->historySheet());
        MemoryHistorySheet* sheet = view->historySheet();
        // The receipts are waited for, since the sheet can be open before they are listed.
        QTRY_COMPARE(sheet->receipts().size(), std::size_t {1});
        QVERIFY(sheet->statusLabels().at(0)->text().endsWith(QStringLiteral(" · Applied")));
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QCOMPARE(sheet->size(), QSize(620, 520));
        QCOMPARE(sheet->minimumSize(), sheet->maximumSize());
        QVERIFY(!QuillonUI::Testing::saveSnapshot(sheet, QStringLiteral("memory-window-history"), 620, 520).isEmpty());
        QTest::mouseClick(sheet->restoreButtons().at(0), Qt::LeftButton);
        // The restore button does not restore at once; it opens a confirmation, and the file
        // changes after that is accepted.
        QTRY_VERIFY(sheet->confirmation());
        QVERIFY(QTest::qWaitForWindowExposed(sheet->confirmation()));
        // Wide enough that the title bar shows the whole title beside its buttons.
        QFont titleFont = sheet->confirmation()->font();
        // Measured in bold, which takes more room than the dialog's regular font. A title of 300
        // pixels then requires a dialog at least 420 wide.
        titleFont.setBold(true);
        QVERIFY2(sheet->confirmation()->width()
                >= QFontMetrics(titleFont).horizontalAdvance(sheet->confirmation()->windowTitle()) + 120,
            qPrintable(QString::number(sheet->confirmation()->width())));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(sheet->confirmation(), QStringLiteral("memory-window-confirm"))
                     .isEmpty());
        sheet->confirmation()->findChild<QAbstractButton*>(QStringLiteral("restore"))->click();
        QTRY_VERIFY(!sheet->restoreButtons().isEmpty() || sheet->statusLabels().size() == 1);
        // The label changes once the restore is done, so this is the wait that makes the checks of
        // the file and the receipt below meaningful.
        QTRY_VERIFY(sheet->statusLabels().size() == 1
            && sheet->statusLabels().at(0)->text().endsWith(QStringLiteral(" · Restored")));
        // A receipt that has been restored offers no second restore.
        QVERIFY(sheet->restoreButtons().isEmpty());
        QCOMPARE(ContextUpdateActivity::operations(), counter);
        QCOMPARE(ContextCore::Testing::readFile(document), original);
        // Reads the same path as before the restore: the receipt is updated in place, so the
        // earlier listing still points to it.
        receipt = ContextCore::decodeReceipt(ContextCore::Testing::readFile(receipts.front()));
        QVERIFY(receipt.has_value() && receipt->restored);
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->historyOpen());
    }

    void aMissingFolderIsRefusedAndAProjectFolderIsScanned()
    {
        MemoryLibraryView* view = memoryScreen();
        QVERIFY(view);
        // Typed into an empty field, as keyClicks adds to what is there; the field is cleared
        // before the second folder is typed for the same reason.
        QTest::keyClicks(view->folderField(), QStringLiteral("~/missing"));
        QTest::keyClick(view->folderField(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading(), 30000);
        // The tilde is expanded to the fixture home, and the field then shows the full path.
        QCOMPARE(view->folderField()->text(), QString::fromStdString((home->path() / "missing").string()));
        QVERIFY(view->failureLabel()->isVisible());
        QCOMPARE(view->failureLabel()->text(), QStringLiteral("Choose an existing folder."));
        // A refused folder hides the inventory, so the results of the earlier scan do not stand
        // beside the error.
        QVERIFY(!view->inventoryBlock()->isVisible());
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("memory-window-missing"), 1240, 600)
                     .isEmpty());

        view->folderField()->clear();
        QTest::keyClicks(view->folderField(), QStringLiteral("~/Projects/ledger"));
        // The first folder was sent with Return and this one with the button, so both ways of
        // starting a scan are covered.
        QTest::mouseClick(view->inspectFolderButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading() && view->state().snapshot(), 30000);
        QCOMPARE(view->folder(), QString::fromStdString(project.string()));
        QVERIFY(rowFor(view, project / "CLAUDE.md"));
        QVERIFY(rowFor(view, project / ".claude/rules/style.md"));
        // Saved stores stay listed, with the folder note among the coverage notes.
        QVERIFY(rowFor(view, home->path() / ".codex/memories/notes.md"));
        const auto& notes = view->state().snapshot()->notes;
        // The note is turned into a std::string so that it compares by content with the notes in
        // the snapshot.
        QVERIFY(std::ranges::find(notes, std::string(ContextCore::MemoryInventory::folderNote)) != notes.end());

        // Emitted by hand so the menu gets ready without a popup that would wait for a user. The
        // second action is the one that clears the folder, as the empty string below shows.
        emit view->chooseFolderMenu()->aboutToShow();
        view->chooseFolderMenu()->actions().at(1)->trigger();
        QCOMPARE(view->folder(), QString());
        // Waits for the scan without a folder to finish, so the next slot starts from an idle
        // screen.
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading() && view->state().snapshot(), 30000);
    }

    void leavingTheSectionDropsTheScreen()
    {
        // A guarded pointer, because the screen is expected to be destroyed and a plain one could
        // not tell.
        QPointer<MemoryLibraryView> view(memoryScreen());
        QVERIFY(view);
        // Started just before leaving, so the screen can go away while the comparison is still
        // under way.
        view->compare();
        app->model()->navigation().show(AppSection::projects);
        QTRY_VERIFY(!view);
        // Keeps the event loop running for a moment after the screen is gone, so a late result of
        // the comparison would arrive now and show any use of the destroyed view.
        QTest::qWait(100);
    }
};

// Supplies main() with a QApplication, which the widgets need, and the .moc include below brings
// in the generated code for the class above.
QTEST_MAIN(MemoryEndToEndTests)
#include "MemoryEndToEndTests.moc"

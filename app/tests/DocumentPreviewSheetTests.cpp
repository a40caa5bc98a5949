/*
 * Checks what the preview sheet makes of one context item: a document, a failure sentence or a
 * loading state, and the widgets that stand for each. Tests work at two levels. `Sheet::read` is
 * called directly for the state it returns, while a constructed sheet reads through the shared
 * jobs and reports with `stateChanged`, so tests that look at loaded content go through
 * `settledContent` first. Each test declares its own FakeHome before any sheet, so the files
 * outlive the widgets that preview them.
 */
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"
#include "app/Shell/ContentUnavailableView.h"
#include "app/Shell/ContextDocumentPreviewSheet.h"
#include "app/Shell/FerrowindButton.h"
#include "app/tests/TestSupport/TestJobs.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <filesystem>

using namespace Ferrowind;
using ContextCore::AIContextItem;
using ContextCore::AIContextKind;
using ContextCore::SkillDocument;
using ContextCore::Testing::FakeHome;
using Sheet = ContextDocumentPreviewSheet;

namespace {

// Only builds strings and never touches the disk, so an item can name a file that is missing or
// not yet linked. `resolvedPath` stays unset; tests about links fill it in. The fixed provider and
// source reappear in the header's metadata line.
AIContextItem itemAt(const std::filesystem::path& path, AIContextKind kind = AIContextKind::instruction)
{
    AIContextItem item;
    item.id = path.string();
    item.path = path.string();
    item.name = path.filename().string();
    item.kind = kind;
    item.provider = ContextCore::AIContextProvider::codex;
    item.source = "Codex · Global instructions";
    return item;
}

// Gives an empty string for any state but Failed, so comparing it with an expected sentence
// reports a mismatch where `std::get` would throw.
QString failure(const Sheet::State& state)
{
    const auto* failed = std::get_if<Sheet::Failed>(&state);
    return failed ? failed->sentence : QString();
}

// Waits for the sheet's read and returns the widget its content shows.
QWidget* settledContent(Sheet& sheet)
{
    // Waits only while loading: a sheet that has already settled may send no further signal, and
    // the spy would then sit out its full five seconds. A timeout is not reported here; it shows
    // up in the caller's own checks.
    if (std::holds_alternative<Sheet::Loading>(sheet.state())) {
        QSignalSpy spy(&sheet, &Sheet::stateChanged);
        spy.wait(5000);
    }
    // A widget given to `deleteLater` remains a child until its DeferredDelete event runs, so the
    // lookup by name could return content that is already replaced. Flushing those events first
    // leaves only the current one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return sheet.findChild<QWidget*>(QStringLiteral("content"));
}

} // namespace

class DocumentPreviewSheetTests : public QObject {
    Q_OBJECT
    // The application's jobs, as the screens hand them to the sheet.
    Testing::TestJobs jobs;

private slots:
    void readsUpToTheLimitAndSaysWhenItCut()
    {
        FakeHome home;
        // The two files lie on either side of the limit: 256 × 1024 = 262,144 bytes must come
        // through whole, and one byte more must be cut.
        const auto exact = home.write("a/AGENTS.md", std::string(262'144, 'a'));
        const auto longer = home.write("b/AGENTS.md", std::string(262'145, 'b'));

        const Sheet::State whole = Sheet::read(itemAt(exact));
        QVERIFY(std::holds_alternative<SkillDocument>(whole));
        QVERIFY(!std::get<SkillDocument>(whole).truncated);
        QCOMPARE(std::get<SkillDocument>(whole).text.size(), 262'144u);

        Sheet exactSheet(jobs.jobs, itemAt(exact));
        QWidget* content = settledContent(exactSheet);
        // The notice is a widget of its own beside the text, so a whole document is recognised by
        // its absence.
        QVERIFY(!content->findChild<QWidget*>(QStringLiteral("truncated")));
        QVERIFY(content->findChild<QPlainTextEdit*>(QStringLiteral("text")));

        Sheet longerSheet(jobs.jobs, itemAt(longer));
        content = settledContent(longerSheet);
        QVERIFY(std::get<SkillDocument>(longerSheet.state()).truncated);
        auto* truncated = content->findChild<QWidget*>(QStringLiteral("truncated"));
        QVERIFY(truncated);
        QCOMPARE(truncated->findChild<QLabel*>()->text(), QStringLiteral("Preview truncated at 256 KiB"));
        // The text is plain ASCII, so bytes and characters count the same: of 262,145 bytes the
        // last is dropped, and the notice adds nothing to the editor's text.
        QCOMPARE(content->findChild<QPlainTextEdit*>(QStringLiteral("text"))->toPlainText().size(), 262'144);
    }

    void anEmptyFileIsNoFailure()
    {
        FakeHome home;
        Sheet sheet(jobs.jobs, itemAt(home.write("CLAUDE.md")));
        QWidget* content = settledContent(sheet);
        // Failures use the same kind of panel, so the title is what tells the two apart: "This
        // file is empty" here, "Preview unavailable" there.
        auto* empty = content->findChild<ContentUnavailableView*>();
        QVERIFY(empty);
        QCOMPARE(empty->title(), QStringLiteral("This file is empty"));
    }

    void failuresShowTheirSentences()
    {
        FakeHome home;
        // The explicit length keeps the zero byte. Built from the literal alone, the string would
        // end at "abc" and the file would be ordinary text.
        const auto binary = home.write("n/AGENTS.md", std::string("abc\0def", 7));
        // Written and then removed, so the parent folder exists and the file alone is missing.
        const auto gone = home.write("g/AGENTS.md", "soon gone");
        std::filesystem::remove(gone);
        home.write("real/CLAUDE.md", "linked");
        // The link is the folder, not the file: `linked/CLAUDE.md` leads to a regular file through
        // a linked parent.
        home.symlink("linked", home / "real");
        const auto unsupported = home.write("notes/todo.txt", "text");

        struct Case {
            AIContextItem item;
            const char* sentence;
        };
        const Case cases[] = {
            {itemAt(binary), "This file contains binary data and cannot be shown as text."},
            {itemAt(gone), "The file could not be read. It may have moved or become unavailable."},
            {itemAt(home / "linked/CLAUDE.md"), "The file or one of its parent folders is a symbolic link."},
            {itemAt(unsupported), "This file type is not available in the text viewer."},
        };
        // Each case is checked twice, first as the sentence `read` returns and then as the panel's
        // description, so the sheet has to pass the sentence on unchanged.
        for (const Case& c : cases) {
            QCOMPARE(failure(Sheet::read(c.item)), QString::fromUtf8(c.sentence));
            Sheet sheet(jobs.jobs, c.item);
            auto* panel = settledContent(sheet)->findChild<ContentUnavailableView*>();
            QVERIFY(panel);
            QCOMPARE(panel->title(), QStringLiteral("Preview unavailable"));
            QCOMPARE(panel->description(), QString::fromUtf8(c.sentence));
        }
    }

    void aLinkedFileIsReadAtItsTarget()
    {
        FakeHome home;
        const auto target = home.write("real/CLAUDE.md", "through the link");
        // The path still runs through the linked folder, which is refused when `resolvedPath` is
        // unset. Naming the target there is what makes the read succeed.
        AIContextItem item = itemAt(home / "linked/CLAUDE.md");
        home.symlink("linked", home / "real");
        item.resolvedPath = target.string();
        const Sheet::State state = Sheet::read(item);
        QVERIFY(std::holds_alternative<SkillDocument>(state));
        QCOMPARE(std::get<SkillDocument>(state).text, std::string("through the link"));

        Sheet sheet(jobs.jobs, item);
        // Looked up without waiting for the read, because this row belongs to the sheet itself and
        // not to the loaded content.
        auto* resolved = sheet.findChild<QWidget*>(QStringLiteral("resolvedPath"));
        QVERIFY(resolved);
        AIContextItem plain = itemAt(target);
        // A resolved path equal to the plain path tells the reader nothing new, so the row must be
        // left out.
        plain.resolvedPath = plain.path;
        Sheet plainSheet(jobs.jobs, plain);
        QVERIFY(!plainSheet.findChild<QWidget*>(QStringLiteral("resolvedPath")));
    }

    void theKindWidensWhatIsShown()
    {
        FakeHome home;
        const auto rule = home.write("project/.cursor/style.md", "rule text");
        QVERIFY(std::holds_alternative<SkillDocument>(Sheet::read(itemAt(rule, AIContextKind::rule))));
        // The same file is read under two kinds: as an agent definition it is shown, as an
        // instruction it fails. The path alone therefore does not decide what may be previewed.
        const auto agent = home.write("project/.codex/agents/reviewer.toml", "name = 'r'");
        QVERIFY(std::holds_alternative<SkillDocument>(Sheet::read(itemAt(agent, AIContextKind::agentDefinition))));
        QVERIFY(std::holds_alternative<Sheet::Failed>(Sheet::read(itemAt(agent, AIContextKind::instruction))));
    }

    void opensLoadingWithItsHeader()
    {
        FakeHome home;
        AIContextItem item = itemAt(home.write("AGENTS.md", "# Rules\nBe brief.\n"));
        Sheet sheet(jobs.jobs, item);
        // These checks come before the event loop gets a turn, while the sheet is still in its
        // opening state. Anything that processes events must stay below them.
        QVERIFY(std::holds_alternative<Sheet::Loading>(sheet.state()));
        auto* loading = sheet.findChild<QLabel*>(QStringLiteral("loading"));
        QVERIFY(loading);
        QCOMPARE(loading->text(), QStringLiteral("Reading the selected local text…"));
        // The line joins source, kind and provider. "Codex" stands at both ends because the item's
        // source text already begins with it.
        QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("metadata"))->text(),
            QStringLiteral("Codex · Global instructions · Instruction · Codex"));
        QCOMPARE(sheet.minimumSize(), QSize(720, 520));
        // Lets the read finish while the sheet and its file still exist.
        settledContent(sheet);
    }

    void escapeAndDoneClose()
    {
        FakeHome home;
        QWidget window;
        window.show();
        auto* sheet = new Sheet(jobs.jobs, itemAt(home.write("AGENTS.md", "x")), &window);
        // `open` returns at once, unlike `exec`, so the test itself can send the key. The same
        // sheet is opened three times, which also shows that closing hides it without destroying
        // it.
        sheet->open();
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!sheet->isVisible());
        sheet->open();
        sheet->doneButton()->click();
        QVERIFY(!sheet->isVisible());

        // Escape also closes it while the text has the keyboard focus.
        sheet->open();
        QWidget* content = settledContent(*sheet);
        auto* text = content->findChild<QPlainTextEdit*>(QStringLiteral("text"));
        QVERIFY(text);
        text->setFocus();
        // The key goes to the text edit and not to the sheet, so it has to get past the editor to
        // close anything.
        QTest::keyClick(text, Qt::Key_Escape);
        QVERIFY(!sheet->isVisible());
        // Deleting a child takes it out of its parent's list, so `window` does not delete it a
        // second time.
        delete sheet;
    }

    void closingDuringTheReadLeavesNothingBehind()
    {
        FakeHome home;
        const AIContextItem item = itemAt(home.write("AGENTS.md", std::string(262'145, 'z')));
        // Whether a read ends before or after its sheet is gone depends on timing, so the sequence
        // is repeated.
        for (int i = 0; i < 5; ++i) {
            auto* sheet = new Sheet(jobs.jobs, item);
            sheet->open();
            sheet->reject();
            delete sheet; // the read goes on without a sheet to report to
        }
        // The order matters: first the workers finish, then the events they posted are delivered,
        // then deferred deletions run, which `processEvents` leaves out. A late report to a
        // deleted sheet would surface here.
        jobs.pool.waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeModalWidget());
    }

    void theTextIsInset14FromItsFrame()
    {
        FakeHome home;
        Sheet sheet(jobs.jobs, itemAt(home.write("AGENTS.md", "# Notes\nKeep it short.\n")));
        QWidget* content = settledContent(sheet);
        sheet.resize(760, 540);
        // Gives the sheet a real layout and visible children without putting a window on the
        // screen; the events processed after `show` let the layout settle.
        sheet.setAttribute(Qt::WA_DontShowOnScreen);
        sheet.show();
        QCoreApplication::processEvents();
        auto* text = content->findChild<QPlainTextEdit*>(QStringLiteral("text"));
        QVERIFY(text);
        const QWidget* frame = text->parentWidget();
        // A cursor made from the document stands at its start. Its rectangle is in viewport
        // coordinates, so it is mapped to the frame, and the 14 covers everything between the
        // frame's corner and the first character, including the document's own margin.
        const QPoint first = text->viewport()->mapTo(frame, text->cursorRect(QTextCursor(text->document())).topLeft());
        QCOMPARE(first, QPoint(14, 14));
    }

    void readOnlyTextHasNoCaretAndScrollsOnlyWhenItMust()
    {
        FakeHome home;
        std::string longText;
        // Line n ends in n letters, so the last one has 199. The count of lines overflows the
        // height and the later lines overflow the width, which needs both scroll bars.
        for (int line = 0; line < 200; ++line)
            longText += "line " + std::to_string(line) + " " + std::string(static_cast<std::size_t>(line), 'w') + "\n";
        struct Case {
            const char* name;
            std::string text;
            bool scrolls;
        };
        const Case cases[] = {{"fits", "# Notes\nKeep it short.\n", false}, {"long and wide", longText, true}};
        for (const Case& c : cases) {
            Sheet sheet(jobs.jobs, itemAt(home.write(std::string(c.name) + "/AGENTS.md", c.text)));
            QWidget* content = settledContent(sheet);
            sheet.resize(760, 540);
            sheet.setAttribute(Qt::WA_DontShowOnScreen);
            sheet.show();
            QCoreApplication::processEvents();
            auto* text = content->findChild<QPlainTextEdit*>(QStringLiteral("text"));
            QVERIFY(text);
            // A caret is drawn only in a focused editor, so the zero width is checked in the state
            // where it would show.
            text->setFocus();
            QCOMPARE(text->cursorWidth(), 0);
            // `isVisible` is true only when all ancestors are shown too, so this check depends on
            // the `show` above.
            QCOMPARE(text->verticalScrollBar()->isVisible(), c.scrolls);
            QCOMPARE(text->horizontalScrollBar()->isVisible(), c.scrolls);
        }
    }

    void aSheetRenders()
    {
        FakeHome home;
        std::string text = "# Working agreements\n\nRun the tests before every commit.\nKeep changes small and "
                           "explain why in the message; a very long line follows so that it needs sideways "
                           "scrolling to read it all the way to its end.\n\n## Tools\n- make test\n- make run\n";
        // The 300,000 extra characters push the file over the limit and the different resolved
        // path adds its row, so one picture covers both the notice and the header.
        AIContextItem item = itemAt(home.write("src/app/AGENTS.md", text + std::string(300'000, 'x')));
        item.resolvedPath = home.write("shared/AGENTS.md", text).string();
        Sheet sheet(jobs.jobs, item);
        settledContent(sheet);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&sheet, QStringLiteral("preview-sheet"), 760, 540).isEmpty());
    }
};

QTEST_MAIN(DocumentPreviewSheetTests)
#include "DocumentPreviewSheetTests.moc"

// The library's create, share and locations sheets over the real change manager and real folders in
// a fixture home: opened from the state's triggers, driven through their controls, handing their
// results to previewed plans that a real apply carries out, and the stored skill locations.
#include "app/Core/FerrowindModel.h"
#include "app/Core/SkillLocationList.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/SelectableLabel.h"
#include "app/SkillLibrary/SkillChangePreviewSheet.h"
#include "app/SkillLibrary/SkillCreateSheet.h"
#include "app/SkillLibrary/SkillLibrarySheetHost.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryView.h"
#include "app/SkillLibrary/SkillLocationsSheet.h"
#include "app/SkillLibrary/SkillShareSheet.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/SettingsTestCase.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/SkillRecordBuilder.h"

#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>

#include <deque>
#include <fstream>
#include <memory>

using namespace Ferrowind;
using namespace Qt::StringLiterals;
using ContextCore::AgentRuntime;
using ContextCore::SkillRecord;
using ContextCore::Testing::readFile;
using Testing::FakeDiscovery;
using Testing::SkillRecordBuilder;

namespace {

using Ferrowind::Testing::settle;

// Turns a path into the QString form in which the sheets' texts and the stored location list are
// compared.
QString pathText(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// The screen over a catalog of real skills in the fixture home, with a scripted folder chooser
// that answers from a queue (nothing, like a cancelled panel, once the queue is empty) and notes
// every message it was shown.
struct Screen {
    std::filesystem::path home;
    // Declared before the model, which is built from its function, so it is also destroyed after
    // it.
    FakeDiscovery discovery;
    std::unique_ptr<FerrowindModel> model;
    // Built on a reference to the model, so it has to come after it here: members are destroyed in
    // reverse order and the view goes first.
    std::unique_ptr<SkillLibraryView> view;
    // Held by shared pointer because the chooser lambda keeps its own copy: the test pushes into
    // the very queue that the lambda pops from.
    std::shared_ptr<std::deque<std::optional<std::filesystem::path>>> answers
        = std::make_shared<std::deque<std::optional<std::filesystem::path>>>();
    // Shared with the chooser lambda in the same way, so a test reads the messages as they arrive.
    std::shared_ptr<QStringList> messages = std::make_shared<QStringList>();

    // The skill and the history go below home / name, while the default destinations of the sheets
    // sit directly under home. With `scanned` false the scripted discovery is still in place but
    // nobody has asked for it, so the model has no catalog yet.
    Screen(const std::filesystem::path& homeFolder, const std::string& name, bool scanned = true)
        : home(homeFolder)
    {
        FerrowindDiscovery found;
        // record() also writes the skill to disk, so the catalog entry points at a file that can
        // really be linked and read.
        found.catalog.records = {record(home / name / "skills/ship-notes/SKILL.md", "ship-notes")};
        // The .codex root is listed twice and out of order on purpose: the locations sheet must
        // show each root once, sorted.
        found.catalog.coverage.roots = {pathText(home / ".codex").toStdString(),
            pathText(home / ".claude").toStdString(), pathText(home / ".codex").toStdString()};
        found.catalog.coverage.skippedLinks = 1;
        discovery.succeed(found);
        model = std::make_unique<FerrowindModel>(discovery.function());
        // The scan has to finish before the view is built, so that the state starts with records()
        // filled and the tests can take records().front().
        if (scanned) {
            const QFuture<void> scan = model->refreshSkillLibrary();
            QTRY_VERIFY(scan.isFinished());
        }
        view = std::make_unique<SkillLibraryView>(*model, SkillLibraryView::Parts {}, nullptr, home / name / "history");
        // With its jobs on the calling thread the state has a plan or an error ready after a
        // settle(), and the tests need no waiting loop for the preparation.
        state().jobs().setExecution(BackgroundJobs::Execution::callingThread);
        state().setFolderChooser([answers = answers, messages = messages](const QString& message) {
            messages->push_back(message);
            // An empty optional stands for a cancelled panel; the message was noted before this,
            // so cancelled calls are counted too.
            if (answers->empty())
                return std::optional<std::filesystem::path>();
            // Copied out before pop_front() destroys the element.
            auto answer = answers->front();
            answers->pop_front();
            return answer;
        });
        // The sheets' isVisible() checks hold only if the windows above them are shown as well.
        QuillonUI::Testing::showOffscreen(view.get(), 1180, 800);
        settle();
    }

    // A real local skill.
    SkillRecord record(const std::filesystem::path& file, const std::string& name) const
    {
        // The file's parent folder becomes the skill folder, and its name, ship-notes, is the name
        // that a link to it gets.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << "---\nname: " << name << "\ndescription: Notes.\n---\nBody.\n";
        // The id is the file's own path, which is why the tests can use skill.id as a path and its
        // parent_path() as the skill folder.
        return SkillRecordBuilder(file.string(), name).route(file.string()).record;
    }

    SkillLibraryState& state() const { return view->state(); }
    SkillLibrarySheetHost* host() const { return view->sheetHost(); }

    // Applies the previewed plan through the preview's button and waits for the rescan after it.
    bool applyPreviewed() const
    {
        // The preview opens in answer to the state's new plan, so pending events have to run
        // before it can be found.
        settle();
        SkillChangePreviewSheet* preview = view->previewSheet();
        // Without a preview, or with one whose plan cannot be applied, nothing is clicked and the
        // caller's QVERIFY fails.
        if (!preview || !preview->applyButton()->isEnabled())
            return false;
        QTest::mouseClick(preview->applyButton(), Qt::LeftButton);
        // Waits at most 600 turns of 50 ms, that is 30 seconds. The result says whether the work
        // ended, not whether it succeeded: a caller who needs that looks at the state's error or
        // at the disk.
        for (int wait = 0; wait < 600 && state().working(); ++wait)
            QTest::qWait(50);
        return !state().working();
    }
};

// Picks by position, so the menu must list the agents in the order of the AgentRuntime values.
// Triggering the action runs the sheet's handler without opening the popup.
void pickAgent(SkillShareSheet* sheet, AgentRuntime runtime)
{
    sheet->agentPicker()->menu()->actions().at(static_cast<qsizetype>(runtime))->trigger();
}

} // namespace

// Each test builds its own Screen under a name no other test uses, so one test's skill and history
// do not meet another's. What they share is the home folder's layout and the settings, reached
// through the fixture.
class SkillLibrarySheetsTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    // Follows the whole path: the state's flag opens the sheet, the review hands a plan to the
    // state and closes the sheet, and the preview's button carries the plan out. Each stage is
    // checked before the next begins.
    void theCreateSheetPreparesAndAppliesANewSkill()
    {
        Screen screen(emptyHome->path(), "create");
        SkillLibraryState& state = screen.state();
        state.setShowCreate(true);
        settle();
        SkillCreateSheet* sheet = screen.host()->createSheet();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->size(), QSize(680, 520));
        // The body starts from a heading rather than empty; the text is replaced further down to
        // see what an empty body gives.
        QCOMPARE(sheet->bodyEditor()->toPlainText(), u"# Instructions\n\n"_s);
        QCOMPARE(sheet->parentLabel()->fullText(), u"~/.agents/skills"_s);

        // Enabled only with both fields, a single space being enough for the name.
        QVERIFY(!sheet->reviewButton()->isEnabled());
        // The space fills the name field but the description is still empty, so the button stays
        // disabled.
        QTest::keyClicks(sheet->nameField(), u" "_s);
        QVERIFY(!sheet->reviewButton()->isEnabled());
        QTest::keyClicks(sheet->descriptionField(), u"d"_s);
        QVERIFY(sheet->reviewButton()->isEnabled());
        sheet->nameField()->clear();
        QVERIFY(!sheet->reviewButton()->isEnabled());

        // A cancelled chooser keeps the destination; a chosen folder replaces it.
        QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
        QCOMPARE(sheet->parentLabel()->fullText(), u"~/.agents/skills"_s);
        const std::filesystem::path parent = screen.home / "work/skills";
        // The queue was empty for the first press, which made it a cancelled one; this answer
        // serves the second.
        screen.answers->push_back(parent);
        QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
        QCOMPARE(sheet->parentLabel()->fullText(), u"~/work/skills"_s);
        // Two entries, one for the cancelled press and one for the answered press, and the create
        // sheet passes an empty message both times.
        QCOMPARE(*screen.messages, (QStringList {QString(), QString()}));
        // The label shortens the home folder to "~" but the sheet keeps the full path, which is
        // the one that gets stored and written to.
        QCOMPARE(sheet->parentFolder(), parent);

        sheet->nameField()->setText(u"release-notes"_s);
        sheet->descriptionField()->setText(u"a \"b\"/c\\d\n\u00E9"_s);
        // An empty body leaves just the front matter and one blank line in the expected document.
        sheet->bodyEditor()->setPlainText(QString());
        // Return in a field reviews.
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        settle();
        // Reviewing closes the sheet and clears the flag by itself, and the plan is then the
        // state's.
        QVERIFY(!screen.host()->createSheet());
        QVERIFY(!state.showCreate());
        QVERIFY(!state.error());
        QVERIFY(state.plan());
        const std::string document
            = "---\nname: release-notes\ndescription: \"a \\\"b\\\"\\/c\\\\d\\n\u00E9\"\n---\n\n";
        QCOMPARE(state.plan()->after, document);
        // The chosen destination is stored at the review, before anything is applied.
        QCOMPARE(SkillLocationList::read(), QStringList {pathText(parent)});
        // Nothing is written before the apply.
        QVERIFY(!std::filesystem::exists(parent / "release-notes"));
        QVERIFY(screen.applyPreviewed());
        // The file must equal the text shown in the plan, byte for byte.
        QCOMPARE(readFile(parent / "release-notes/SKILL.md"), document);
        QVERIFY(state.notice() && state.notice()->endsWith(u" completed. Recovery is available in History."_s));
    }

    // One row for each refusal. All four names enable the review button, so it is the manager that
    // has to turn them down.
    void theManagerRefusesWhatTheSheetAccepts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sentence");
        const QString folderName = u"Use a skill folder name of 1\u201364 lowercase letters, numbers, or hyphens."_s;
        QTest::newRow("capitals and a space") << u"Bad Name"_s << folderName;
        QTest::newRow("one space") << u" "_s << folderName;
        // The limit is 64, so 65 is the shortest name that is too long, and its letters are all
        // allowed.
        QTest::newRow("65 characters") << QString(65, QLatin1Char('a')) << folderName;
        // A well-formed name that fails for another reason: the test creates this folder before it
        // opens the sheet.
        QTest::newRow("an existing folder")
            << u"taken"_s << u"That skill folder already exists. Select it in the library to update it."_s;
    }

    // Runs once per row. The refusal arrives as the state's error after the sheet has closed, not
    // as a message inside the sheet.
    void theManagerRefusesWhatTheSheetAccepts()
    {
        QFETCH(QString, name);
        QFETCH(QString, sentence);
        // The function is entered anew for each row, so a static counter is needed to give the
        // screens different names, refused-1 to refused-4.
        static int run = 0;
        Screen screen(emptyHome->path(), "refused-" + std::to_string(++run));
        const std::filesystem::path parent = screen.home / "refusals/skills";
        // Repeated for each row on the same parent, which is harmless because create_directories
        // accepts folders that exist.
        std::filesystem::create_directories(parent / "taken");
        screen.answers->push_back(parent);
        SkillLibraryState& state = screen.state();
        state.setShowCreate(true);
        settle();
        SkillCreateSheet* sheet = screen.host()->createSheet();
        QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
        sheet->nameField()->setText(name);
        sheet->descriptionField()->setText(u"Used for refusals."_s);
        QTest::mouseClick(sheet->reviewButton(), Qt::LeftButton);
        settle();
        // The sheet is gone with what was typed; the error names the refusal; the parent stays.
        QVERIFY(!screen.host()->createSheet());
        QCOMPARE(state.error(), std::optional(sentence));
        QVERIFY(!state.plan() && !state.working());
        QCOMPARE(SkillLocationList::read(), QStringList {pathText(parent)});
        // Looks for the file and not the folder, because the folder "taken" is there from the
        // set-up.
        QVERIFY(!std::filesystem::exists(parent / name.toStdString() / "SKILL.md"));
    }

    // Leaves both fields filled, so Escape has to throw away a sheet that could have been
    // reviewed.
    void escapeClosesTheCreateSheetWithoutAChange()
    {
        Screen screen(emptyHome->path(), "escape");
        SkillLibraryState& state = screen.state();
        state.setShowCreate(true);
        settle();
        SkillCreateSheet* sheet = screen.host()->createSheet();
        sheet->nameField()->setText(u"kept-nowhere"_s);
        sheet->descriptionField()->setText(u"d"_s);
        QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
        settle();
        QVERIFY(!screen.host()->createSheet());
        QVERIFY(!state.showCreate());
        QVERIFY(!state.plan() && !state.error());
        // The key is absent altogether, not an empty list: the destination is stored on review,
        // and there was none.
        QVERIFY(!QSettings().contains(QString::fromLatin1(SkillLocationList::key)));
        // Opened again, it starts from its defaults.
        state.setShowCreate(true);
        settle();
        // Reopening makes a fresh sheet, so the name typed before Escape is not in it.
        QVERIFY(screen.host()->createSheet()->nameField()->text().isEmpty());
        // The flag works in both directions: clearing it from the state closes the sheet just as
        // Escape clears it from the sheet.
        state.setShowCreate(false);
        settle();
        QVERIFY(!screen.host()->createSheet());
    }

    // Watches the link path while agent, scope and project change, and leaves with Escape so that
    // nothing is planned or remembered.
    void theShareSheetShowsWhereTheLinkGoes()
    {
        Screen screen(emptyHome->path(), "where");
        SkillLibraryState& state = screen.state();
        const SkillRecord skill = state.records().front();
        state.setSharingSkill(skill);
        settle();
        SkillShareSheet* sheet = screen.host()->shareSheet();
        QVERIFY(sheet && sheet->isVisible());
        // The full file-system paths, never abbreviated with "~".
        const auto full
            = [&](const char* relative) { return QString::fromStdString((screen.home / relative).string()); };
        QCOMPARE(sheet->width(), 620);
        QCOMPARE(sheet->windowTitle(), u"Share ship-notes"_s);
        QCOMPARE(sheet->findChild<QWidget*>(u"destinationHeading"_s)->accessibleName(), u"Destination"_s);
        // A new share sheet begins with Codex and the home scope, and with those two it can be
        // reviewed at once.
        QCOMPARE(sheet->agentPicker()->selectedTitle(), u"Codex"_s);
        QCOMPARE(sheet->linkLabel()->fullText(), full(".agents/skills/ship-notes"));
        // isVisibleTo(sheet) asks whether the widget is shown within the sheet, whatever the state
        // of the windows around it.
        QVERIFY(!sheet->devinNoteLabel()->isVisibleTo(sheet));
        QVERIFY(!sheet->projectButton()->isVisibleTo(sheet));
        QVERIFY(sheet->reviewButton()->isEnabled());

        pickAgent(sheet, AgentRuntime::claude);
        QCOMPARE(sheet->agentPicker()->selectedTitle(), u"Claude"_s);
        QCOMPARE(sheet->linkLabel()->fullText(), full(".claude/skills/ship-notes"));
        pickAgent(sheet, AgentRuntime::devin);
        QCOMPARE(sheet->linkLabel()->fullText(), full(".config/devin/skills/ship-notes"));
        QVERIFY(sheet->devinNoteLabel()->isVisibleTo(sheet));
        QCOMPARE(sheet->devinNoteLabel()->text(),
            u"Devin local routes are inventory evidence. Runtime discovery and activation must be verified in Devin."_s);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(sheet, u"skill-share-sheet-devin"_s).isEmpty());

        // A project scope waits for its project, still pointing under the home folder.
        const int homeHeight = sheet->height();
        QTest::mouseClick(sheet->projectOnlyToggle(), Qt::LeftButton);
        QVERIFY(sheet->projectOnly());
        QVERIFY(sheet->projectButton()->isVisibleTo(sheet));
        // The project button adds its row, and the sheet has to grow to make room for it.
        QVERIFY(sheet->height() > homeHeight);
        QCOMPARE(sheet->projectButton()->text(), u"Choose project folder\u2026"_s);
        QVERIFY(!sheet->reviewButton()->isEnabled());
        // The agent is still Devin, but in a project its links go to .agents/skills and not
        // .config/devin/skills. The path changes with the toggle, before a project is known.
        QCOMPARE(sheet->linkLabel()->fullText(), full(".agents/skills/ship-notes"));
        // Return must obey the disabled button, so the sheet stays open.
        QTest::keyClick(sheet, Qt::Key_Return);
        QVERIFY(screen.host()->shareSheet());
        // A cancelled chooser changes nothing.
        QTest::mouseClick(sheet->projectButton(), Qt::LeftButton);
        QVERIFY(!sheet->reviewButton()->isEnabled());
        // This folder is not created: the sheet takes the path as it is chosen.
        screen.answers->push_back(screen.home / "proj");
        QTest::mouseClick(sheet->projectButton(), Qt::LeftButton);
        QCOMPARE(sheet->projectButton()->text(), full("proj"));
        QVERIFY(sheet->reviewButton()->isEnabled());
        QCOMPARE(sheet->linkLabel()->fullText(), full("proj/.agents/skills/ship-notes"));
        // The note belongs to the agent, so a change of scope leaves it in place.
        QVERIFY(sheet->devinNoteLabel()->isVisibleTo(sheet));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(sheet, u"skill-share-sheet-project"_s).isEmpty());

        // Back home: the project stays chosen but is not where the link goes.
        QTest::mouseClick(sheet->projectOnlyToggle(), Qt::LeftButton);
        // Both parts of the path go back: the root to the home folder and the rest to Devin's own
        // .config/devin/skills.
        QCOMPARE(sheet->linkLabel()->fullText(), full(".config/devin/skills/ship-notes"));
        QTest::keyClick(sheet, Qt::Key_Escape);
        settle();
        QVERIFY(!screen.host()->shareSheet());
        QVERIFY(!state.sharingSkill());
        QVERIFY(!state.plan());
        // A chosen project becomes a discovery folder at the review, so leaving with Escape adds
        // none.
        QVERIFY(screen.model->navigation().extraRoots().isEmpty());
    }

    // Shares one skill into one project twice, for two agents, to see that the links are separate
    // while the project is remembered once.
    void aShareIntoAProjectMakesARealLink()
    {
        Screen screen(emptyHome->path(), "link");
        SkillLibraryState& state = screen.state();
        const SkillRecord skill = state.records().front();
        const std::filesystem::path skillFolder = std::filesystem::path(skill.id).parent_path();
        const std::filesystem::path project = screen.home / "link-project";
        // The project has to exist because this test applies its plans.
        std::filesystem::create_directories(project);
        for (const AgentRuntime runtime : {AgentRuntime::claude, AgentRuntime::cursor}) {
            // The review clears the shared skill and closes the sheet, so each round opens a new
            // one. That sheet starts from the home scope again, which is why the toggle and the
            // project are repeated.
            state.setSharingSkill(skill);
            settle();
            SkillShareSheet* sheet = screen.host()->shareSheet();
            pickAgent(sheet, runtime);
            QTest::mouseClick(sheet->projectOnlyToggle(), Qt::LeftButton);
            screen.answers->push_back(project);
            QTest::mouseClick(sheet->projectButton(), Qt::LeftButton);
            QTest::keyClick(sheet, Qt::Key_Return);
            settle();
            QVERIFY(!screen.host()->shareSheet());
            QVERIFY(!state.sharingSkill());
            // A refusal would show up here as a missing plan, so the error is checked first and
            // its text printed.
            QVERIFY2(!state.error(), qPrintable(state.error().value_or(QString())));
            QVERIFY(state.plan());
            QCOMPARE(state.plan()->title, std::string("Share skill by link"));
            QVERIFY(screen.applyPreviewed());
            QVERIFY2(!state.error(), qPrintable(state.error().value_or(QString())));
        }
        // One discovery folder for the project however often it is shared into; each agent's
        // directory is a remembered skill location.
        QCOMPARE(screen.model->navigation().extraRoots(), QStringList {pathText(project)});
        // In the order of the shares, Claude's folder and then Cursor's.
        QCOMPARE(SkillLocationList::read(),
            (QStringList {pathText(project / ".claude/skills"), pathText(project / ".cursor/skills")}));
        for (const char* agentFolder : {".claude/skills/ship-notes", ".cursor/skills/ship-notes"}) {
            const std::filesystem::path link = project / agentFolder;
            QVERIFY(std::filesystem::is_symlink(link));
            // Both sides are made canonical because the fixture's home folder may itself be
            // reached through a link.
            QCOMPARE(std::filesystem::canonical(link), std::filesystem::canonical(skillFolder));
        }
        // Reads through the link, which shows that it leads to the skill's files.
        QCOMPARE(readFile(project / ".claude/skills/ship-notes/SKILL.md"), readFile(skill.id));
    }

    // Two refusals one after the other on the same state: a destination that is taken, then one
    // inside the skill itself.
    void theManagerRefusesUnsafeShares()
    {
        Screen screen(emptyHome->path(), "unsafe");
        SkillLibraryState& state = screen.state();
        const SkillRecord skill = state.records().front();
        const std::filesystem::path skillFolder = std::filesystem::path(skill.id).parent_path();
        // Something is already where Claude's link would go.
        std::filesystem::create_directories(screen.home / ".claude/skills/ship-notes");
        state.setSharingSkill(skill);
        settle();
        pickAgent(screen.host()->shareSheet(), AgentRuntime::claude);
        QTest::mouseClick(screen.host()->shareSheet()->reviewButton(), Qt::LeftButton);
        settle();
        QCOMPARE(state.error(), std::optional(u"The destination already exists. Nothing will be overwritten."_s));
        QVERIFY(!state.plan());
        // The folder that was in the way is still a plain folder: it was neither replaced nor
        // turned into a link.
        QVERIFY(std::filesystem::is_directory(screen.home / ".claude/skills/ship-notes"));
        QVERIFY(!std::filesystem::is_symlink(screen.home / ".claude/skills/ship-notes"));
        // The destination was remembered before the refusal.
        QCOMPARE(SkillLocationList::read(), QStringList {pathText(screen.home / ".claude/skills")});

        // A project inside the skill's own folder.
        state.setSharingSkill(skill);
        settle();
        SkillShareSheet* sheet = screen.host()->shareSheet();
        // The new sheet is back at Codex, though Claude was picked in the last one.
        QCOMPARE(sheet->agentPicker()->selectedTitle(), u"Codex"_s);
        QTest::mouseClick(sheet->projectOnlyToggle(), Qt::LeftButton);
        // The link would be made at inner/.agents/skills/ship-notes below the skill folder, so
        // following it would lead back into itself. The refusal does not need the inner folder to
        // exist.
        screen.answers->push_back(skillFolder / "inner");
        QTest::mouseClick(sheet->projectButton(), Qt::LeftButton);
        QTest::mouseClick(sheet->reviewButton(), Qt::LeftButton);
        settle();
        QCOMPARE(state.error(), std::optional(u"A skill cannot be linked inside itself."_s));
        QVERIFY(!state.plan());
        QVERIFY(!std::filesystem::exists(skillFolder / "inner"));
        // The project already counts among the discovery folders.
        QCOMPARE(screen.model->navigation().extraRoots(), QStringList {pathText(skillFolder / "inner")});
    }

    // Without a catalog the sheet has no coverage to report, and shows just the stored folders.
    void beforeTheFirstScanTheLocationsAreTheAddedFolders()
    {
        // Stored before the screen is built, as if left by an earlier run.
        QSettings().setValue(QString::fromLatin1(SkillLocationList::key), QStringList {u"/added/one"_s});
        Screen screen(emptyHome->path(), "no-catalog", false);
        QVERIFY(!screen.model->context().catalog());
        screen.state().setShowLocations(true);
        settle();
        SkillLocationsSheet* sheet = screen.host()->locationsSheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->size(), QSize(720, 580));
        QVERIFY(sheet->limitReasonTexts().isEmpty());
        // Empty, and not a line of zeros: nothing has been counted yet.
        QVERIFY(sheet->countsText().isEmpty());
        QVERIFY(sheet->scannedRootTexts().isEmpty());
        QVERIFY(sheet->divider() && sheet->addedHeading());
        QCOMPARE(sheet->addedHeading()->accessibleName(), u"Added skill folders"_s);
        // The stored text is listed as it is, although the test creates no such folder.
        QCOMPARE(sheet->addedFolderTexts(), QStringList {u"/added/one"_s});
        QVERIFY(!QuillonUI::Testing::saveSnapshot(sheet, u"skill-locations-sheet-no-catalog"_s).isEmpty());
        // Escape is "done".
        QTest::keyClick(sheet, Qt::Key_Escape);
        settle();
        QVERIFY(!screen.host()->locationsSheet());
        QVERIFY(!screen.state().showLocations());
    }

    // Works through one open sheet, so each press is checked against both the stored list and the
    // rows that the sheet rebuilt from it.
    void theLocationsSheetListsTheScanAndStopsScanningAFolder()
    {
        const std::filesystem::path added = emptyHome->path() / "added";
        const QString a = pathText(added / "a"), b = pathText(added / "b"), c = pathText(added / "c");
        // Folder a is stored twice, to see that it gets one row and that one press removes both
        // entries.
        QSettings().setValue(QString::fromLatin1(SkillLocationList::key), QStringList {a, b, a, c});
        Screen screen(emptyHome->path(), "locations");
        screen.state().setShowLocations(true);
        settle();
        SkillLocationsSheet* sheet = screen.host()->locationsSheet();
        QVERIFY(sheet);
        // The numbers come from the scripted coverage, where one link was skipped, and the wording
        // stays plural for one.
        QCOMPARE(sheet->countsText(), u"0 unreadable locations \u00B7 1 skipped links"_s);
        QCOMPARE(sheet->scannedRootTexts(),
            (QStringList {pathText(screen.home / ".claude"), pathText(screen.home / ".codex")}));
        // The stored a, b, a, c becomes a, b, c: a repeated folder keeps its first place.
        QCOMPARE(sheet->addedFolderTexts(), (QStringList {a, b, c}));
        QCOMPARE(sheet->stopButtons().size(), std::size_t(3));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(sheet, u"skill-locations-sheet"_s).isEmpty());

        // Both copies go with one press; the others keep their order; the library rescans.
        const int scans = screen.discovery.callCount();
        QTest::mouseClick(sheet->stopButtons().front(), Qt::LeftButton);
        settle();
        QCOMPARE(SkillLocationList::read(), (QStringList {b, c}));
        QCOMPARE(sheet->addedFolderTexts(), (QStringList {b, c}));
        QTRY_VERIFY(screen.discovery.callCount() > scans);
        // Lets this rescan end before the next press, so that the scans do not overlap.
        QTRY_VERIFY(!screen.model->context().isLoading());

        // The last folder: the key stays, holding none.
        QTest::mouseClick(sheet->stopButtons().at(1), Qt::LeftButton);
        settle();
        // The buttons are fetched again for each press because the rows change. The press before
        // took c at position 1, which leaves b at position 0.
        QTest::mouseClick(sheet->stopButtons().at(0), Qt::LeftButton);
        settle();
        QVERIFY(sheet->addedFolderTexts().isEmpty());
        QVERIFY(QSettings().contains(QString::fromLatin1(SkillLocationList::key)));
        QVERIFY(SkillLocationList::read().isEmpty());
        // The rescan must be over before the count is taken, or a late call would look like one
        // started by the cancelled chooser.
        QTRY_VERIFY(!screen.model->context().isLoading());

        // "add skill location…": a cancelled chooser rescans nothing; a chosen folder is stored and
        // rescanned, and chosen again it is not stored twice but still rescanned.
        const int before = screen.discovery.callCount();
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
        settle();
        QCOMPARE(screen.messages->back(), u"Choose a skill folder or a directory containing skills"_s);
        QCOMPARE(screen.discovery.callCount(), before);
        // Queued twice, once for each of the next two presses.
        screen.answers->push_back(added / "new");
        screen.answers->push_back(added / "new");
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
        QTRY_VERIFY(!screen.model->context().isLoading());
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
        // One call for each press, so the second is counted although it stored nothing new.
        QTRY_VERIFY(screen.discovery.callCount() >= before + 2);
        QTRY_VERIFY(!screen.model->context().isLoading());
        QCOMPARE(SkillLocationList::read(), QStringList {pathText(added / "new")});
        QCOMPARE(sheet->addedFolderTexts(), QStringList {pathText(added / "new")});

        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        settle();
        QVERIFY(!screen.state().showLocations());
        QVERIFY(!screen.host()->locationsSheet());
    }

    // A scan that ends while the sheet is open must show in that same sheet, without closing it.
    void aNewCatalogUpdatesTheOpenSheet()
    {
        Screen screen(emptyHome->path(), "update");
        screen.state().setShowLocations(true);
        settle();
        SkillLocationsSheet* sheet = screen.host()->locationsSheet();
        QVERIFY(sheet->limitReasonTexts().isEmpty());
        FerrowindDiscovery found;
        found.catalog.coverage.roots = {"/r"};
        found.catalog.coverage.unreadableCount = 3;
        // Two of the coverage's limits are set, and each adds one sentence to the list of reasons.
        found.catalog.coverage.itemLimitReached = true;
        found.catalog.coverage.projectDepthReached = true;
        // Scripts the answer for the next scan; the screen's first one has already been used.
        screen.discovery.succeed(found);
        const QFuture<void> scan = screen.model->refreshSkillLibrary();
        QTRY_VERIFY(scan.isFinished());
        settle();
        // The same object as before, so the sheet was updated in place and not replaced.
        QCOMPARE(screen.host()->locationsSheet(), sheet);
        QCOMPARE(sheet->limitReasonTexts(),
            (QStringList {u"File limit reached"_s,
                u"Some project folders are deeper than the search limit. Add a specific folder to include it."_s}));
        QCOMPARE(sheet->countsText(), u"3 unreadable locations \u00B7 0 skipped links"_s);
        QCOMPARE(sheet->scannedRootTexts(), QStringList {u"/r"_s});
    }
};

// The test class is declared in a source file, so the moc output for it has to be included below.
QTEST_MAIN(SkillLibrarySheetsTests)

#include "SkillLibrarySheetsTests.moc"

// The application over a small fixture home, on the skills section's library: the inspector's
// three tabs, an edit through the editor and the change preview, and its restore from the history
// sheet, each drawn to a snapshot.
#include "app/Cleanup/SkillCleanupHistorySheet.h"
#include "app/Core/FerrowindModel.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellText.h"
#include "app/SkillLibrary/SkillChangePreviewSheet.h"
#include "app/SkillLibrary/SkillContentEditorSheet.h"
#include "app/SkillLibrary/SkillDetailView.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryView.h"
#include "app/Skills/SkillsLedgerView.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTest>

#include <cerrno>
#include <fstream>
#include <memory>
#include <sstream>

using namespace Ferrowind;

namespace {

using Ferrowind::Testing::settle;

// Binary mode keeps line endings as they are on disk, so comparisons are byte for byte. A file
// that cannot be opened gives an empty string, which fails against the texts expected here.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::stringstream buffer;
    buffer << stream.rdbuf();
    return buffer.str();
}

// The baseline for both tests. Each edit appends one line to it, and each restore must bring back
// exactly these bytes.
const std::string original = "---\nname: ship-notes\ndescription: Writes the release notes.\n---\nCollect the merged "
                             "changes.\nGroup them by area.\n";

// How many pixels of `area` are drawn in (nearly) the theme's mint.
int mintPixels(const QImage& image, const QRect& area)
{
    // A pixel counts when its red, green and blue distances from mint add up to less than 40.
    // Being off by 13 in each channel gives 39 and counts; 14 in each gives 42 and does not. The
    // margin lets softened glyph edges count.
    const QColor mint = FerrowindTheme::mint();
    int count = 0;
    // Clipping keeps the pixel reads inside the image. When the area lies wholly outside, the
    // intersection is empty, the loops do not run and the result is 0.
    const QRect inside = area.intersected(image.rect());
    // QRect::bottom() and right() name the last row and column inside the rectangle, hence the
    // inclusive comparisons.
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - mint.red()) + std::abs(c.green() - mint.green()) + std::abs(c.blue() - mint.blue())
                < 40)
                ++count;
        }
    }
    return count;
}

} // namespace

// One application and one home serve all the tests, which run in the order they are declared.
// Files and history carry over: the second test starts from the text the first one restored and
// expects to find its history entry.
class SkillChangesEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    std::unique_ptr<FerrowindApp> app;

    RootView* root() const { return qobject_cast<RootView*>(app->window()->centralWidget()); }
    // Looked up anew at each call, so the tests follow whichever library view is shown at the
    // moment. It may be null before the section appears.
    SkillLibraryView* library() const { return Ferrowind::Testing::shownSkillLibrary(*app); }
    // The path doubles as the record's id, which is how the tests select the skill, and as the
    // destination of the planned change.
    std::filesystem::path skill() const { return home->path() / ".claude/skills/ship-notes/SKILL.md"; }

private slots:
    void initTestCase()
    {
        // Settings, locale and fixture files are all in place before the launch, because the
        // application's first refresh already works on them.
        settings = std::make_unique<Testing::TemporarySettings>();
        // A fixed default locale keeps text formatted through QLocale the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        home->write(".claude/skills/ship-notes/SKILL.md", original);
        home->write(".claude/skills/triage/SKILL.md",
            "---\nname: triage\ndescription: Sorts new issues.\n---\nRead the issue and label it.\n");
        home->mkdir(".codex/skills");
        // The second agent folder holds no copy, only a link to the first skill's folder. This is
        // the one link that the Access tab later offers to remove.
        home->symlink(".codex/skills/ship-notes", home->path() / ".claude/skills/ship-notes");
        app = Testing::launchOver(home->path());
        // The tests begin after the first refresh, so a later wait concerns their own steps and
        // not the start-up scan.
        QVERIFY(Testing::firstRefreshFinished(*app));
        app->window()->resize(1180, 820);
    }

    void cleanupTestCase()
    {
        // The application goes first, since it works on the files below the home that is removed
        // next.
        app.reset();
        home.reset();
    }

    void editApplyAndRestore()
    {
        app->model()->navigation().setSection(AppSection::skills);
        settle();
        QVERIFY(library());
        QTRY_VERIFY(library()->isVisible());
        SkillLibraryState& state = library()->state();
        QTRY_VERIFY(!state.folderLoading());
        // Waits until the library has a selection of its own before replacing it. Setting the id
        // earlier could be overtaken by the choice made when the records arrive.
        QTRY_VERIFY_WITH_TIMEOUT(state.selection(), 30000);
        state.setSelectedID(skill().string());
        settle();
        QCOMPARE(state.selection()->id, skill().string());
        SkillDetailView* inspector = library()->inspector();

        // The three tabs.
        QVERIFY(inspector->tagsField());
        QVERIFY(inspector->findChild<QWidget*>(QStringLiteral("managementActions")));
        QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("skill-changes-overview"), 1180, 820);
        // Wide enough for the inspector's own 360-point column beside the ledger.
        QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("skill-changes-overview-wide"), 1560, 900);
        settle();
        // Checked before the window shrinks again, because the inspector stands beside the ledger
        // only when there is room for both.
        QVERIFY(library()->inspectorBeside());
        app->window()->resize(1180, 820);
        settle();
        state.setTab(QStringLiteral("Content"));
        settle();
        // The Content tab has its own button for reading the file. The document then has to equal
        // the whole file, front matter included.
        inspector->findChild<QAbstractButton*>(QStringLiteral("readSkill"))->click();
        settle();
        QCOMPARE(state.document(), std::optional(QString::fromStdString(original)));
        QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("skill-changes-content"), 1180, 820);
        state.setTab(QStringLiteral("Access"));
        settle();
        const auto removals = inspector->findChildren<QAbstractButton*>(QStringLiteral("removeLink"));
        // The skill is reachable in two places, but only one of them is a link, so exactly one
        // removal is offered.
        QCOMPARE(removals.size(), 1);
        // The whole path, as the agent sees it: no "~".
        QCOMPARE(removals.front()->text(),
            QStringLiteral("Remove link: ") + fromUtf8((home->path() / ".codex/skills/ship-notes/SKILL.md").string()));
        QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("skill-changes-access"), 1180, 820);

        // Edit through the editor and the preview.
        state.setTab(QStringLiteral("Overview"));
        settle();
        inspector->findChild<QAbstractButton*>(QStringLiteral("loadEditor"))->click();
        settle();
        SkillContentEditorSheet* editor = library()->editorSheet();
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        // Only a line is added at the end, so the front matter stays as it was and the skill keeps
        // its name and path.
        const std::string edited = original + "List breaking changes first.\n";
        editor->editor()->setPlainText(QString::fromStdString(edited));
        QuillonUI::Testing::saveSnapshot(editor, QStringLiteral("skill-changes-editor"));
        editor->reviewButton()->click();
        // The preview is prepared in the background after the click, so the test waits for the
        // sheet to exist before using its pointer.
        QTRY_VERIFY_WITH_TIMEOUT(library()->previewSheet(), 30000);
        SkillChangePreviewSheet* preview = library()->previewSheet();
        QTRY_VERIFY(preview->isVisible());
        // The plan must point at the real file under the first agent's folder, not at the path
        // through the link.
        QCOMPARE(preview->plan().destination, skill().string());
        QuillonUI::Testing::saveSnapshot(preview, QStringLiteral("skill-changes-preview"));
        // The sheet can be visible before its button is ready, and a click on a disabled button
        // would do nothing.
        QTRY_VERIFY(preview->applyButton()->isEnabled());
        preview->applyButton()->click();
        // The file and the notice are read only after the work has ended; before that either could
        // still be the old one.
        QTRY_VERIFY_WITH_TIMEOUT(!state.working(), 30000);
        QCOMPARE(state.notice(),
            std::optional(QStringLiteral("Save skill content completed. Recovery is available in History.")));
        QCOMPARE(readFile(skill()), edited);
        settle();
        QVERIFY(!library()->previewSheet());
        // The notice is drawn in mint at every width, also after the window is widened under it.
        for (const int width : {960, 1600, 1180}) {
            app->window()->resize(width, 900);
            settle();
            QLabel* notice = library()->noticeLabel();
            QVERIFY(notice->isVisible());
            // A grab of the window draws only what is scrolled into view, so a notice outside the
            // viewport would have no pixels to count.
            library()->scrollArea()->ensureWidgetVisible(notice);
            settle();
            // The label wraps its text, and a narrower window needs more lines. A height below
            // heightForWidth() would cut some of them off, so this is checked again at each width.
            QVERIFY2(notice->height() >= notice->heightForWidth(notice->width()),
                qPrintable(QStringLiteral("%1: %2").arg(width).arg(notice->height())));
            const QImage shown = app->window()->grab().toImage();
            shown.save(QDir(qEnvironmentVariable("FERROWIND_SNAPSHOT_DIR", QDir::currentPath()))
                           .filePath(QStringLiteral("skill-changes-notice-%1.png").arg(width)));
            // The label's position is translated to window coordinates, because the grabbed image
            // starts at the window's corner.
            const QRect area(notice->mapTo(app->window(), QPoint()), notice->size());
            // More than 20 matching pixels are asked for, so a few stray ones of a similar colour
            // do not pass for a drawn sentence.
            QVERIFY2(mintPixels(shown, area) > 20,
                qPrintable(QStringLiteral("%1 wide: the notice at %2,%3, %4 by %5")
                               .arg(width)
                               .arg(area.x())
                               .arg(area.y())
                               .arg(area.width())
                               .arg(area.height())));
        }

        // The history lists it; restoring brings the old bytes back.
        state.setShowHistory(true);
        settle();
        auto* history = qobject_cast<SkillCleanupHistorySheet*>(library()->historySheet());
        QVERIFY(history);
        // The list is loaded after the sheet opens, so the row count is waited for. This test has
        // made one change, which gives one row.
        QTRY_COMPARE_WITH_TIMEOUT(history->rows().size(), std::size_t(1), 30000);
        // The history shortens the home folder to "~", unlike the link removal on the Access tab,
        // which spells out the whole path.
        QCOMPARE(history->rows().front()->findChild<QLabel*>(QStringLiteral("destination"))->text(),
            QStringLiteral("~/.claude/skills/ship-notes/SKILL.md"));
        QuillonUI::Testing::saveSnapshot(history, QStringLiteral("skill-changes-history"));
        history->restoreButtons().front()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!history->state().busy(), 30000);
        QCOMPARE(readFile(skill()), original);
        // The row is fetched again rather than kept from before, since the list may have been
        // rebuilt after the restore.
        QCOMPARE(
            history->rows().front()->findChild<QLabel*>(QStringLiteral("status"))->text(), QStringLiteral("Restored"));
        QuillonUI::Testing::saveSnapshot(history, QStringLiteral("skill-changes-history-restored"));
        history->doneButton()->click();
        settle();
        QVERIFY(!state.showHistory());
    }

    // The disk does not confirm the edit, then its restore: each is made all the same, so the
    // window shows the sentence over what the rescan found.
    void anEditAndARestoreTheDiskDidNotConfirm()
    {
        app->model()->navigation().setSection(AppSection::skills);
        settle();
        // The null check comes first because library() may have no view yet while the section is
        // being switched to.
        QTRY_VERIFY(library() && library()->isVisible());
        SkillLibraryState& state = library()->state();
        // The restore in the previous test can still be followed by a rescan, so the edit starts
        // only once the library is idle.
        QTRY_VERIFY_WITH_TIMEOUT(!state.working() && !state.folderLoading(), 30000);
        state.setSelectedID(skill().string());
        settle();
        state.setTab(QStringLiteral("Overview"));
        settle();
        library()->inspector()->findChild<QAbstractButton*>(QStringLiteral("loadEditor"))->click();
        settle();
        SkillContentEditorSheet* editor = library()->editorSheet();
        QVERIFY(editor);
        const std::string edited = original + "Name each contributor.\n";
        editor->editor()->setPlainText(QString::fromStdString(edited));
        editor->reviewButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(library()->previewSheet(), 30000);
        SkillChangePreviewSheet* preview = library()->previewSheet();
        QTRY_VERIFY(preview->applyButton()->isEnabled());

        // A lambda without captures can read static variables but not locals, so the prefix is
        // kept in a static. It is assigned in a separate statement so that it always holds the
        // current home's path.
        static std::string skills;
        skills = (home->path() / ".claude/skills").string();
        // Folder syncs at or below .claude/skills report EIO and all others report success. So
        // .claude/skills/ship-notes fails while .codex/skills does not.
        ContextCore::setFolderSyncForTesting(
            [](const std::filesystem::path& folder) { return folder.string().starts_with(skills) ? EIO : 0; });
        // The hook is global to the process and a failing check returns from the test early, so
        // the guard makes sure that it is removed on every way out.
        const auto unhook = qScopeGuard([] { ContextCore::setFolderSyncForTesting(nullptr); });
        preview->applyButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!state.working(), 30000);
        // The new bytes are in place even though the sync failed. The outcome therefore appears as
        // an error text about a change that was made, not as a refusal.
        QCOMPARE(readFile(skill()), edited);
        QCOMPARE(state.error(),
            std::optional(QStringLiteral("The change was made, but the disk did not confirm it was saved.")));
        settle();
        QVERIFY(library()->errorLabel()->isVisible());
        library()->scrollArea()->ensureWidgetVisible(library()->errorLabel());
        settle();
        QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("skill-changes-unconfirmed"), 1180, 820);

        state.setShowHistory(true);
        settle();
        auto* history = qobject_cast<SkillCleanupHistorySheet*>(library()->historySheet());
        QVERIFY(history);
        // One row is left from the previous test and one comes from this edit. The newest is in
        // front: it reads Applied, while the older one was already restored.
        QTRY_COMPARE_WITH_TIMEOUT(history->rows().size(), std::size_t(2), 30000);
        QCOMPARE(
            history->rows().front()->findChild<QLabel*>(QStringLiteral("status"))->text(), QStringLiteral("Applied"));
        // The hook is still active here, so the sync of the restore fails in the same way as that
        // of the edit.
        history->restoreButtons().front()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!history->state().busy(), 30000);
        // Removed before the final checks, once the restore has ended. The guard repeats this at
        // the end, which changes nothing.
        ContextCore::setFolderSyncForTesting(nullptr);
        QCOMPARE(readFile(skill()), original);
        // This sentence sits in the history sheet's state, while the one about the edit was in the
        // library's. The wording differs too: undone here, made there.
        QCOMPARE(history->state().error(),
            std::optional(QStringLiteral("The change was undone, but the disk did not confirm it was saved.")));
        QCOMPARE(
            history->rows().front()->findChild<QLabel*>(QStringLiteral("status"))->text(), QStringLiteral("Restored"));
        QuillonUI::Testing::saveSnapshot(history, QStringLiteral("skill-changes-history-unconfirmed"));
        history->doneButton()->click();
        settle();
    }
};

QTEST_MAIN(SkillChangesEndToEndTests)
#include "SkillChangesEndToEndTests.moc"

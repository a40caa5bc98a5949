// The skill change history sheet over the real change manager and real folders: the list, its
// statuses, restoring one change with the update gate held, refusals, and the busy sheet.
#include "app/Cleanup/SkillCleanupHistorySheet.h"
#include "app/Core/ContextUpdateActivity.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellText.h"
#include "app/tests/TestSupport/SettingsTestCase.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/TestJobs.h"

#include "ContextCore/Changes/SkillLibraryManager.h"
#include "ContextCore/Support/AtomicFile.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>

#include <fstream>
#include <memory>
#include <sstream>

using namespace Ferrowind;
using ContextCore::SkillLibraryManager;
using Testing::settle;
using Testing::TestJobs;

namespace {

// Reads from the disk at each call, so the checks see what a change or a restore really left
// behind.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::stringstream buffer;
    buffer << stream.rdbuf();
    return buffer.str();
}

// A real manager that notes the update gate's count at every file-system step of its changes.
class WatchedManager : public SkillLibraryManager {
public:
    using SkillLibraryManager::SkillLibraryManager;
    // Mutable because the hook that fills it is a const method. It also gathers entries during the
    // edit that prepares a test, so it is cleared before a restore is watched.
    mutable std::vector<std::int64_t> operationsSeen;

protected:
    void didChangeFileSystem() const override { operationsSeen.push_back(ContextUpdateActivity::operations()); }
};

// The two texts share the name and differ in description and body, so a full comparison tells
// which version is on disk.
const std::string oldText = "---\nname: a\ndescription: Old.\n---\nOld body.\n";
const std::string newText = "---\nname: a\ndescription: New.\n---\nNew body.\n";

// Finds the label by object name anywhere below the row. The label has to exist, since the result
// is used unchecked.
QString labelText(QWidget* row, const QString& name)
{
    return row->findChild<QLabel*>(name)->text();
}

} // namespace

// Each test works in its own subfolder of emptyHome, such as restore or busy, with its own
// SkillHistory. The row counts therefore never include another test's changes.
class SkillCleanupHistoryTests : public Testing::SettingsTestCase {
    Q_OBJECT

    // A skill whose SKILL.md was edited through the manager, and the manager.
    struct Edited {
        std::filesystem::path skill;
        std::shared_ptr<WatchedManager> manager;
    };

    // Writes the old text, then replaces it through the manager, so there is one applied change to
    // restore. For "restore" the skill is restore/skills/a/SKILL.md and the history is
    // restore/SkillHistory, next to the skills folder and not inside it.
    Edited edited(const std::string& name) const
    {
        const auto skill = emptyHome->write(name + "/skills/a/SKILL.md", oldText);
        auto manager = std::make_shared<WatchedManager>(emptyHome->path() / name / "SkillHistory");
        const auto plan = manager->prepareEdit(skill, newText);
        // The plan is checked before its id is used. QVERIFY cannot be used here, because it
        // returns without a value and this function has to return one, so a failed set-up ends the
        // run.
        if (!plan || !manager->apply(plan->id))
            qFatal("the edit could not be applied");
        return {skill, manager};
    }

private slots:
    void anEmptyHistory()
    {
        auto manager = std::make_shared<SkillLibraryManager>(emptyHome->path() / "none/SkillHistory");
        // With this mode the jobs run inside the call that starts them, so there is no background
        // thread to wait for.
        TestJobs jobs(BackgroundJobs::Execution::callingThread);
        SkillCleanupHistorySheet sheet(jobs.jobs, manager, {});
        // The sheet is never shown in this test, so the list is loaded by hand. In the test of a
        // running restore, showing the sheet is enough.
        sheet.state().load();
        settle();
        QVERIFY(sheet.rows().empty());
        QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("empty"))->text(), QStringLiteral("No changes recorded yet."));
        QVERIFY(!sheet.errorLabel()->isVisible());
        // Looking at an empty history must leave no trace: neither the storage folder nor its
        // parent may be created by loading.
        QVERIFY(!std::filesystem::exists(emptyHome->path() / "none"));
    }

    void restoringBringsTheOldBytesBack()
    {
        const Edited change = edited("restore");
        // Confirms the starting point; otherwise a restore that did nothing could pass for one
        // that worked.
        QCOMPARE(readFile(change.skill), newText);
        int completed = 0;
        TestJobs jobs(BackgroundJobs::Execution::callingThread);
        SkillCleanupHistorySheet sheet(jobs.jobs, change.manager, [&completed] { ++completed; });
        sheet.state().load();
        settle();
        QCOMPARE(sheet.rows().size(), std::size_t(1));
        QWidget* row = sheet.rows().front();
        QCOMPARE(labelText(row, QStringLiteral("title")), QStringLiteral("Save skill content"));
        QCOMPARE(labelText(row, QStringLiteral("destination")), QStringLiteral("~/restore/skills/a/SKILL.md"));
        QCOMPARE(labelText(row, QStringLiteral("status")), QStringLiteral("Applied"));
        // The receipt is stored as <UUID>.json and completed.
        const auto receipt = change.manager->history()->receipts.front();
        const std::string stored = readFile(change.manager->storage() / receipt.fileName());
        // The search is on the raw text, so it also fixes the stored form, without a space after
        // the colon.
        QVERIFY(stored.find("\"completed\":true") != std::string::npos);

        // Drops whatever was noted during the edit, which ran without a sheet and so outside the
        // restore being measured.
        change.manager->operationsSeen.clear();
        sheet.restoreButtons().front()->click();
        QCOMPARE(readFile(change.skill), oldText);
        // Checked first because the loop below would pass on an empty list without having tested
        // anything.
        QVERIFY(!change.manager->operationsSeen.empty());
        // The gate must be up once at each file step: 0 would mean that updates could run in
        // between, and 2 that it was raised twice.
        for (const std::int64_t seen : change.manager->operationsSeen)
            QCOMPARE(seen, std::int64_t(1));
        settle();
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
        QCOMPARE(completed, 1);
        QVERIFY(!sheet.state().busy());
        // The rows are asked for again, since the pointer taken before the restore may belong to a
        // row that has been replaced.
        QCOMPARE(labelText(sheet.rows().front(), QStringLiteral("status")), QStringLiteral("Restored"));
        // The list keeps one entry for each row, and the entry is null when the row offers no
        // restore. Row and button positions therefore stay matched.
        QVERIFY(!sheet.restoreButtons().front());
    }

    void anIncompleteChangeOffersNoRestore()
    {
        auto manager = std::make_shared<SkillLibraryManager>(emptyHome->path() / "journal/SkillHistory");
        // No change has been made through this manager, so the folder for the receipt is created
        // by hand before saving.
        std::filesystem::create_directories(manager->storage());
        ContextCore::SkillChangeReceipt journal;
        journal.id = ContextCore::UUID::random();
        journal.title = "Archive skill";
        journal.kind = "archive";
        journal.destination = (emptyHome->path() / "journal/skills/b").string();
        // Neither completed nor restored is set on the receipt, so it looks like a change that was
        // recorded but never finished.
        QVERIFY(manager->save(journal));
        TestJobs jobs(BackgroundJobs::Execution::callingThread);
        SkillCleanupHistorySheet sheet(jobs.jobs, manager, {});
        sheet.state().load();
        settle();
        QCOMPARE(sheet.rows().size(), std::size_t(1));
        QCOMPARE(labelText(sheet.rows().front(), QStringLiteral("status")),
            QStringLiteral("Incomplete · inspect recovery location"));
        QVERIFY(!sheet.restoreButtons().front());
        // Restored wins over completed, whatever completed holds.
        journal.restored = true;
        // The rules are static functions of a receipt, so they can be asked directly. Only the
        // copy in memory was altered; the saved file and the sheet stay as they were.
        QCOMPARE(SkillCleanupHistoryState::status(journal), QStringLiteral("Restored"));
        QVERIFY(!SkillCleanupHistoryState::restorable(journal));
    }

    void aRefusedRestoreShowsItsSentence()
    {
        const Edited change = edited("refused");
        // Something newer touched the file: restoring would lose it.
        std::ofstream(change.skill, std::ios::binary) << "---\nname: a\ndescription: Newer.\n---\n";
        int completed = 0;
        TestJobs jobs(BackgroundJobs::Execution::callingThread);
        SkillCleanupHistorySheet sheet(jobs.jobs, change.manager, [&completed] { ++completed; });
        sheet.state().load();
        settle();
        // The button is still offered because the loaded receipt says the change was applied. The
        // conflict with the newer text comes out only when the restore is tried.
        sheet.restoreButtons().front()->click();
        settle();
        QVERIFY(sheet.state().error());
        // isHidden() asks whether the label itself was hidden. isVisible() would be false in any
        // case, as the sheet is not shown.
        QVERIFY(!sheet.errorLabel()->isHidden());
        QCOMPARE(sheet.errorLabel()->text(), *sheet.state().error());
        QCOMPARE(sheet.errorLabel()->palette().color(QPalette::WindowText), FerrowindTheme::coral());
        // A refusal has to lower the gate as well, or context updates would stay held back after
        // it.
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
        // The callback reports restores that took place. Nothing changed on disk here, so it must
        // not run.
        QCOMPARE(completed, 0);
        QVERIFY(!sheet.state().busy());
        QCOMPARE(labelText(sheet.rows().front(), QStringLiteral("status")), QStringLiteral("Applied"));
        // The change stays restorable, so the user can try again after dealing with the newer
        // file.
        QVERIFY(sheet.restoreButtons().front() && sheet.restoreButtons().front()->isEnabled());
        QCOMPARE(readFile(change.skill), std::string("---\nname: a\ndescription: Newer.\n---\n"));
    }

    // The skill's folder sync fails after the old file is back: the change is undone, so the sheet
    // shows the sentence, reloads the history and reports the restore as after a success.
    void aRestoreTheDiskDidNotConfirmStillReloads()
    {
        const Edited change = edited("unconfirmed");
        int completed = 0;
        TestJobs jobs(BackgroundJobs::Execution::callingThread);
        SkillCleanupHistorySheet sheet(jobs.jobs, change.manager, [&completed] { ++completed; });
        sheet.state().load();
        settle();
        static std::string skills;
        skills = (emptyHome->path() / "unconfirmed/skills").string();
        // The prefix ends in unconfirmed/skills, so the skill's folder fails. The history in
        // unconfirmed/SkillHistory does not match it, and its syncs still succeed.
        ContextCore::setFolderSyncForTesting(
            [](const std::filesystem::path& folder) { return folder.string().starts_with(skills) ? EIO : 0; });
        const auto unhook = qScopeGuard([] { ContextCore::setFolderSyncForTesting(nullptr); });
        sheet.restoreButtons().front()->click();
        settle();
        ContextCore::setFolderSyncForTesting(nullptr);

        QCOMPARE(readFile(change.skill), oldText);
        const QString sentence = QStringLiteral("The change was undone, but the disk did not confirm it was saved.");
        QCOMPARE(sheet.state().error(), std::optional(sentence));
        QCOMPARE(sheet.errorLabel()->text(), sentence);
        QVERIFY(!sheet.errorLabel()->isHidden());
        // Unlike a refusal, this counts as a restore: the error is shown, but the callback runs
        // and the row turns to Restored.
        QCOMPARE(completed, 1);
        QVERIFY(!sheet.state().busy());
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
        QCOMPARE(labelText(sheet.rows().front(), QStringLiteral("status")), QStringLiteral("Restored"));
        QVERIFY(!sheet.restoreButtons().front());
    }

    void aRunningRestoreHoldsTheSheet()
    {
        const Edited first = edited("busy");
        int completed = 0;
        // Without an argument the jobs run in the background, which makes it possible to look at
        // the sheet while a restore is under way.
        TestJobs jobs;
        auto sheet
            = std::make_unique<SkillCleanupHistorySheet>(jobs.jobs, first.manager, [&completed] { ++completed; });
        sheet->show();
        QTRY_COMPARE(sheet->rows().size(), std::size_t(1));
        sheet->restoreButtons().front()->click();
        // These checks come straight after the click without letting the event loop run, so the
        // restore cannot yet have been reported as finished.
        QVERIFY(sheet->state().busy());
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(1));
        QVERIFY(!sheet->doneButton()->isEnabled());
        QVERIFY(!sheet->restoreButtons().front()->isEnabled());
        // The disabled buttons are not the only guard: calling restore() directly while busy is
        // refused too.
        QVERIFY(!sheet->state().restore(sheet->state().receipts().front()));
        // Both ways of dismissing the sheet are tried, since close() and reject() take different
        // paths, and neither may hide it during a restore.
        sheet->close();
        sheet->reject();
        QVERIFY(sheet->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->state().busy(), 30000);
        QCOMPARE(completed, 1);
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
        QVERIFY(sheet->doneButton()->isEnabled());

        // A sheet that goes mid-restore still lowers the gate and reports the restore.
        const Edited second = edited("gone");
        // The new sheet is built before the assignment destroys the first one, which is no longer
        // busy. The callback refers to the same counter, so it should go from 1 to 2.
        sheet = std::make_unique<SkillCleanupHistorySheet>(jobs.jobs, second.manager, [&completed] { ++completed; });
        sheet->state().load();
        QTRY_COMPARE(sheet->rows().size(), std::size_t(1));
        sheet->restoreButtons().front()->click();
        // The restore is still running when its sheet is destroyed, so lowering the gate and
        // calling the callback cannot depend on the sheet being alive.
        sheet.reset();
        QTRY_COMPARE_WITH_TIMEOUT(ContextUpdateActivity::operations(), std::int64_t(0), 30000);
        // The counter is waited for separately, as the gate reaching 0 does not by itself show
        // that the callback has run.
        QTRY_COMPARE_WITH_TIMEOUT(completed, 2, 30000);
        QCOMPARE(readFile(second.skill), oldText);
    }
};

QTEST_MAIN(SkillCleanupHistoryTests)
#include "SkillCleanupHistoryTests.moc"

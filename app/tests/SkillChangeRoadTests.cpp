// The skill library's single-skill change road over the real change manager and real folders:
// prepare, preview, cancel, apply with the update gate held, refresh, expired plans, one change at
// a time, a screen that goes mid-change, and the organization request.
#include "app/Core/ContextUpdateActivity.h"
#include "app/Core/FerrowindModel.h"
#include "app/Shell/ShellText.h"
#include "app/SkillLibrary/SkillChangePreviewSheet.h"
#include "app/SkillLibrary/SkillContentEditorSheet.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/Gate.h"
#include "app/tests/TestSupport/SettingsTestCase.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/SkillRecordBuilder.h"

#include "ContextCore/Changes/SkillLibraryManager.h"
#include "ContextCore/Support/AtomicFile.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>

#include <fstream>
#include <memory>
#include <sstream>

using namespace Ferrowind;
using ContextCore::SkillLibraryManager;
using ContextCore::SkillRecord;
using Testing::FakeDiscovery;
using Testing::Gate;
using Testing::settle;
using Testing::SkillRecordBuilder;

namespace {

std::string skillText(const std::string& name, const std::string& body)
{
    return "---\nname: " + name + "\ndescription: Use it for " + name + ".\n---\n" + body + "\n";
}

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
    mutable std::vector<std::int64_t> operationsSeen;

protected:
    void didChangeFileSystem() const override { operationsSeen.push_back(ContextUpdateActivity::operations()); }
};

// Nine local skills in real folders below `root` (skill-00 … skill-08, so two pages), a model whose
// catalog holds them, and a library state over it that has appeared. A synchronous library runs the
// manager's calls on the test's thread; their results land at the next settle().
struct Library {
    std::filesystem::path root;
    std::vector<SkillRecord> records;
    FakeDiscovery discovery;
    std::unique_ptr<FerrowindModel> model;
    std::unique_ptr<SkillLibraryState> state;
    std::shared_ptr<WatchedManager> manager;

    Library(const std::filesystem::path& home, const std::string& name, bool synchronous = true)
        : root(home / name / ".claude/skills")
    {
        for (int index = 0; index < 9; ++index) {
            const std::string skill = QStringLiteral("skill-%1").arg(index, 2, 10, QLatin1Char('0')).toStdString();
            const auto folder = root / skill;
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "SKILL.md", std::ios::binary) << skillText(skill, "Old body.");
            const std::string id = (folder / "SKILL.md").string();
            records.push_back(SkillRecordBuilder(id, skill).route(id));
        }
        FerrowindDiscovery found;
        found.catalog.records = records;
        discovery.succeed(found);
        model = std::make_unique<FerrowindModel>(discovery.function());
        const QFuture<void> scanned = model->refreshSkillLibrary();
        while (!scanned.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        state = std::make_unique<SkillLibraryState>(*model, home / name / "SkillHistory");
        manager = std::make_shared<WatchedManager>(home / name / "SkillHistory");
        state->setManager(manager);
        if (synchronous)
            state->jobs().setExecution(BackgroundJobs::Execution::callingThread);
        state->appeared();
    }

    std::filesystem::path skill(int index) const
    {
        return root / QStringLiteral("skill-%1/SKILL.md").arg(index, 2, 10, QLatin1Char('0')).toStdString();
    }

    SkillLibraryState::Preparation edit(int index, std::string text) const
    {
        return [path = skill(index), text = std::move(text)](
                   SkillLibraryManager& manager) { return manager.prepareEdit(path, text); };
    }
};

#define WAIT_UNTIL_IDLE(state) QTRY_VERIFY_WITH_TIMEOUT(!(state).working(), 30000)

} // namespace

class SkillChangeRoadTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    void aRefusalShowsItsSentenceAndNoPreview()
    {
        Library library(emptyHome->path(), "refusal");
        SkillLibraryState& state = *library.state;
        state.setNotice(QStringLiteral("Earlier change completed."));
        QSignalSpy sheets(&state, &SkillLibraryState::sheetsChanged);

        // A document without front matter is refused by the manager.
        QVERIFY(state.perform(library.edit(0, "no front matter\n")));
        QVERIFY(state.working());
        settle();
        QVERIFY(!state.working());
        QVERIFY(!state.plan());
        QCOMPARE(state.error(), std::optional(QStringLiteral("SKILL.md needs a closed YAML frontmatter block.")));
        QVERIFY(!state.notice());
        QCOMPARE(sheets.count(), 0);
        QCOMPARE(readFile(library.skill(0)), skillText("skill-00", "Old body."));

        // The next preparation clears the earlier error.
        QVERIFY(state.perform(library.edit(0, skillText("skill-00", "New body."))));
        QVERIFY(!state.error());
        settle();
        QVERIFY(state.plan());
    }

    void cancellingThePreviewChangesNothing()
    {
        Library library(emptyHome->path(), "cancel");
        SkillLibraryState& state = *library.state;
        state.setDocument(QStringLiteral("loaded text"));
        QVERIFY(state.perform(library.edit(1, skillText("skill-01", "Proposed body."))));
        settle();
        QVERIFY(state.plan());
        QCOMPARE(state.plan()->destination, library.skill(1).string());
        QCOMPARE(state.plan()->title, std::string("Save skill content"));

        state.cancelPlan();
        QVERIFY(!state.plan());
        QVERIFY(!state.notice() && !state.error() && !state.working());
        QCOMPARE(state.document(), std::optional(QStringLiteral("loaded text")));
        QCOMPARE(readFile(library.skill(1)), skillText("skill-01", "Old body."));
        QVERIFY(!std::filesystem::exists(library.root.parent_path().parent_path() / "SkillHistory"));
        // Nothing to apply once cancelled.
        QVERIFY(!state.applyPlan());
    }

    void applyingWritesTheDraftNotifiesAndRefreshes()
    {
        Library library(emptyHome->path(), "apply");
        SkillLibraryState& state = *library.state;
        state.setPage(1);
        state.setSelectedID(library.skill(8).string());
        state.setDocument(QStringLiteral("loaded text"));
        const int scansBefore = library.discovery.callCount();

        const std::string draft = skillText("skill-08", "Exactly this body.");
        // The rescan finds the edited file changed.
        FerrowindDiscovery found;
        found.catalog.records = library.records;
        found.catalog.records[8].contentFingerprint = "edited";
        library.discovery.succeed(found);
        QVERIFY(state.perform(library.edit(8, draft)));
        settle();
        QVERIFY(state.plan());
        QVERIFY(state.applyPlan());
        // The plan left the screen at once; the change ran with the gate raised, which is down once
        // its result has landed.
        QVERIFY(!state.plan());
        QVERIFY(!library.manager->operationsSeen.empty());
        for (const std::int64_t seen : library.manager->operationsSeen)
            QCOMPARE(seen, std::int64_t(1));
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(1));
        settle();
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
        QCOMPARE(readFile(library.skill(8)), draft);
        QCOMPARE(state.notice(),
            std::optional(QStringLiteral("Save skill content completed. Recovery is available in History.")));
        QVERIFY(!state.error());
        QVERIFY(!state.document());

        // Working lasts until the rescan has ended, which brings the ledger back to its first page.
        WAIT_UNTIL_IDLE(state);
        QVERIFY(library.discovery.callCount() > scansBefore);
        QCOMPARE(state.page(), 0);
        QVERIFY(!state.selectedID());

        const auto history = library.manager->history();
        QVERIFY(history && history->receipts.size() == 1);
        QVERIFY(history->receipts.front().completed);
    }

    // The skill's folder sync fails after the new file is in place: the change is made, so the
    // screen shows the sentence and rescans as after a success.
    void aChangeTheDiskDidNotConfirmStillRescans()
    {
        Library library(emptyHome->path(), "unconfirmed");
        SkillLibraryState& state = *library.state;
        state.setDocument(QStringLiteral("loaded text"));
        const int scansBefore = library.discovery.callCount();
        const std::string draft = skillText("skill-07", "Made, not confirmed.");
        QVERIFY(state.perform(library.edit(7, draft)));
        settle();
        QVERIFY(state.plan());

        static std::string skills;
        skills = library.root.string();
        ContextCore::setFolderSyncForTesting(
            [](const std::filesystem::path& folder) { return folder.string().starts_with(skills) ? EIO : 0; });
        const auto unhook = qScopeGuard([] { ContextCore::setFolderSyncForTesting(nullptr); });
        QVERIFY(state.applyPlan());
        settle();
        ContextCore::setFolderSyncForTesting(nullptr);

        QCOMPARE(readFile(library.skill(7)), draft);
        QCOMPARE(state.error(),
            std::optional(QStringLiteral("The change was made, but the disk did not confirm it was saved.")));
        QVERIFY(!state.document());
        WAIT_UNTIL_IDLE(state);
        QVERIFY(library.discovery.callCount() > scansBefore);
        QCOMPARE(state.error(),
            std::optional(QStringLiteral("The change was made, but the disk did not confirm it was saved.")));
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
    }

    void aPlanAppliedTwiceHasExpired()
    {
        Library library(emptyHome->path(), "expired");
        SkillLibraryState& state = *library.state;
        QVERIFY(state.perform(library.edit(2, skillText("skill-02", "Once."))));
        settle();
        const ContextCore::SkillChangePlan plan = *state.plan();
        QVERIFY(state.applyPlan());
        WAIT_UNTIL_IDLE(state);
        const int scansBefore = library.discovery.callCount();
        library.manager->operationsSeen.clear();

        state.setPlan(plan);
        QVERIFY(state.applyPlan());
        settle();
        QVERIFY(!state.working());
        QCOMPARE(state.error(), std::optional(QStringLiteral("This preview has expired. Prepare it again.")));
        // The earlier notice stays; the failed apply adds none and does not refresh.
        QCOMPARE(state.notice(),
            std::optional(QStringLiteral("Save skill content completed. Recovery is available in History.")));
        QCOMPARE(library.discovery.callCount(), scansBefore);
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
        QVERIFY(library.manager->operationsSeen.empty());
    }

    void oneChangeAtATime()
    {
        Library library(emptyHome->path(), "overlap", false);
        SkillLibraryState& state = *library.state;
        auto gate = std::make_shared<Gate>();
        QVERIFY(state.perform([gate, path = library.skill(3)](SkillLibraryManager& manager) {
            gate->wait({});
            return manager.prepareEdit(path, skillText("skill-03", "First."));
        }));
        QVERIFY(state.working());
        // A second preparation and an apply are refused while the first runs.
        QVERIFY(!state.perform(library.edit(4, skillText("skill-04", "Second."))));
        QTRY_COMPARE(gate->arrivals(), 1);
        gate->open();
        WAIT_UNTIL_IDLE(state);
        QVERIFY(state.plan());
        QCOMPARE(state.plan()->destination, library.skill(3).string());

        QVERIFY(state.applyPlan());
        QVERIFY(state.working());
        QVERIFY(!state.applyPlan());
        QVERIFY(!state.perform(library.edit(4, skillText("skill-04", "Second."))));
        WAIT_UNTIL_IDLE(state);
        QCOMPARE(readFile(library.skill(3)), skillText("skill-03", "First."));
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
    }

    void aScreenThatGoesMidChangeStillLeadsToARescan()
    {
        Library library(emptyHome->path(), "gone", false);
        QVERIFY(library.state->perform(library.edit(5, skillText("skill-05", "Kept."))));
        WAIT_UNTIL_IDLE(*library.state);
        // Counted before the apply: a quick one may already have started its rescan when it returns.
        const int scansBefore = library.discovery.callCount();
        QVERIFY(library.state->applyPlan());
        // Held while the apply runs; a quick apply may already have finished and lowered it.
        QVERIFY(
            ContextUpdateActivity::operations() == 1 || readFile(library.skill(5)) == skillText("skill-05", "Kept."));
        // The screen goes while the manager applies: the call keeps the manager alive.
        library.state.reset();
        QTRY_COMPARE_WITH_TIMEOUT(ContextUpdateActivity::operations(), std::int64_t(0), 30000);
        QCOMPARE(readFile(library.skill(5)), skillText("skill-05", "Kept."));
        QTRY_VERIFY_WITH_TIMEOUT(library.discovery.callCount() > scansBefore, 30000);

        // A preparation whose screen went leaves nothing behind either.
        library.state = std::make_unique<SkillLibraryState>(*library.model, emptyHome->path() / "gone/SkillHistory");
        QVERIFY(library.state->perform(library.edit(6, skillText("skill-06", "Never shown."))));
        library.state.reset();
        QTest::qWait(50);
        QCOMPARE(readFile(library.skill(6)), skillText("skill-06", "Old body."));
    }

    void theEditorKeepsTheFileItWasOpenedOn()
    {
        Library library(emptyHome->path(), "editor");
        SkillLibraryState& state = *library.state;
        // Without a selection nothing opens.
        state.setQuery(QStringLiteral("no such skill"));
        state.openEditor(QStringLiteral("text"));
        QVERIFY(!state.editor() && !state.editingPath());
        QVERIFY(!state.reviewDraft());
        state.setQuery(QString());

        state.setSelectedID(library.skill(0).string());
        const QString draft = QString::fromStdString(skillText("skill-00", "Edited while the library rescanned."));
        state.openEditor(draft);
        QVERIFY(state.editor());
        QCOMPARE(state.draft(), draft);

        // A rescan that no longer finds skill-00 moves the selection to skill-01.
        FerrowindDiscovery found;
        found.catalog.records.assign(library.records.begin() + 1, library.records.end());
        library.discovery.succeed(found);
        const QFuture<void> refreshed = state.refreshLibrary();
        QTRY_VERIFY_WITH_TIMEOUT(refreshed.isFinished(), 30000);
        QCOMPARE(state.selection()->id, library.skill(1).string());

        // Cancel keeps the draft; review prepares the edit of skill-00 and closes the editor.
        state.setEditor(false);
        QCOMPARE(state.draft(), draft);
        state.setEditor(true);
        QVERIFY(state.reviewDraft());
        QVERIFY(!state.editor());
        settle();
        QVERIFY(state.plan());
        QCOMPARE(state.plan()->destination, library.skill(0).string());
        QCOMPARE(state.plan()->after, draft.toStdString());
    }

    void theEditorSheetWritesTheDraftIntoTheRoad()
    {
        Library library(emptyHome->path(), "editorSheet");
        SkillLibraryState& state = *library.state;
        state.setSelectedID(library.skill(2).string());
        state.openEditor(QString::fromStdString(skillText("skill-02", "Old body.")));
        SkillContentEditorSheet sheet(state);
        QCOMPARE(sheet.editor()->toPlainText(), state.draft());
        sheet.editor()->setPlainText(QString::fromStdString(skillText("skill-02", "Typed.")));
        QCOMPARE(state.draft(), QString::fromStdString(skillText("skill-02", "Typed.")));
        // Unchanged text or not, review prepares a plan.
        sheet.reviewButton()->click();
        QVERIFY(!state.editor());
        settle();
        QVERIFY(state.plan());
        QCOMPARE(state.plan()->after, skillText("skill-02", "Typed."));
    }

    void thePreviewShowsThePlanAndApplies()
    {
        Library library(emptyHome->path(), "preview");
        SkillLibraryState& state = *library.state;
        const std::string draft = skillText("skill-07", "Proposed body.");
        QVERIFY(state.perform(library.edit(7, draft)));
        settle();
        SkillChangePreviewSheet sheet(state, *state.plan());
        QCOMPARE(sheet.size(), QSize(760, 570));
        QStringList changes;
        for (const QLabel* label : sheet.findChildren<QLabel*>(QStringLiteral("fileChange")))
            changes << label->text();
        QCOMPARE(changes, QStringList {QStringLiteral("Modified: SKILL.md")});
        const auto sideText = [&sheet](const QString& side) {
            return sheet.findChild<QWidget*>(side)->findChild<QLabel*>(QStringLiteral("text"))->text();
        };
        QCOMPARE(sideText(QStringLiteral("current")), QString::fromStdString(skillText("skill-07", "Old body.")));
        QCOMPARE(sideText(QStringLiteral("proposed")), QString::fromStdString(draft));
        QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("destination"))->text(), fromUtf8(library.skill(7).string()));

        // An empty side reads "No content".
        std::unique_ptr<QWidget> empty(SkillChangePreviewSheet::previewText(QStringLiteral("Proposed"), QString()));
        QCOMPARE(empty->findChild<QLabel*>(QStringLiteral("text"))->text(), QStringLiteral("No content"));

        // Apply waits while the library works; cancel does not.
        state.setWorking(true);
        QVERIFY(!sheet.applyButton()->isEnabled());
        QVERIFY(sheet.cancelButtonWidget()->isEnabled());
        state.setWorking(false);
        QVERIFY(sheet.applyButton()->isEnabled());
        sheet.applyButton()->click();
        QVERIFY(!state.plan());
        QCOMPARE(readFile(library.skill(7)), draft);
        WAIT_UNTIL_IDLE(state);
    }

    void organizationRequests()
    {
        Library library(emptyHome->path(), "organization");
        SkillLibraryState& state = *library.state;

        // A cleanup with nothing ticked looks at every owned skill; a move takes only the ticks.
        state.openOrganization(SkillOrganizationAction::cleanup);
        QCOMPARE(state.organizationRequest()->records.size(), std::size_t(9));
        const QUuid first = state.organizationRequest()->id;
        state.openOrganization(SkillOrganizationAction::cleanup);
        QVERIFY(state.organizationRequest()->id != first);
        state.openOrganization(SkillOrganizationAction::move);
        QVERIFY(state.organizationRequest()->records.empty());

        // A location picked on the map narrows the cleanup; a location with no skills leaves none.
        state.selectMapLocation(QStringLiteral("~/x"), {library.skill(1).string(), library.skill(7).string()});
        state.openOrganization(SkillOrganizationAction::cleanup);
        QCOMPARE(state.organizationRequest()->records.size(), std::size_t(2));
        QCOMPARE(state.organizationRequest()->records[1].id, library.skill(7).string());
        state.selectMapLocation(QStringLiteral("~/y"), {});
        state.openOrganization(SkillOrganizationAction::cleanup);
        QVERIFY(state.organizationRequest()->records.empty());

        // Ticks win over the map.
        state.setChecked({library.skill(4).string()});
        state.openOrganization(SkillOrganizationAction::cleanup);
        QCOMPARE(state.organizationRequest()->records.size(), std::size_t(1));
        QCOMPARE(state.organizationRequest()->records[0].id, library.skill(4).string());
    }
};

QTEST_MAIN(SkillChangeRoadTests)
#include "SkillChangeRoadTests.moc"

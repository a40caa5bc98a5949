// The application over a fake home with two exact copies of one skill: the user ticks both in the
// library's ledger, presses "Compare selected copies…", keeps one, previews and applies; the other
// copy becomes a link to the kept one, the ticks are gone and the library has rescanned. The sheet is
// drawn over the real window at each step (choosing, reviewing, finished).
#include "app/Core/ContextUpdateActivity.h"
#include "app/Core/FerrowindModel.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/SelectableLabel.h"
#include "app/SkillLibrary/OrganizationLedgerView.h"
#include "app/SkillLibrary/SkillChangeTray.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryView.h"
#include "app/Skills/SkillOrganizationSheet.h"
#include "app/Skills/SkillsLedgerView.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <filesystem>
#include <memory>

using namespace Ferrowind;
namespace fs = std::filesystem;

namespace {

// Both copies are written from this one constant, which makes them byte for byte the same. If they
// differed, they would no longer be exact copies and the test would have no group to clean up.
constexpr std::string_view lintSkill
    = "---\nname: lint\ndescription: Runs the linters before a commit.\n---\nRun every linter and fix what fails.\n";

using Ferrowind::Testing::settle;

// The window with the sheet laid over its top centre, as the desktop shows a sheet.
void saveScene(QWidget* window, QWidget* sheet, const QString& name)
{
    // Dims the grabbed window with black at 90 of 255, then draws the sheet centred and 40 pixels
    // from the top. A sheet 800 wide over a window 1280 wide would start at (1280 - 800) / 2 =
    // 240.
    QImage image = window->grab().toImage();
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0, 0, 0, 90));
    const QPixmap drawn = sheet->grab();
    painter.drawPixmap((image.width() - drawn.width()) / 2, 40, drawn);
    painter.end();
    const QString folder = qEnvironmentVariable("FERROWIND_SNAPSHOT_DIR", QDir::currentPath());
    QDir().mkpath(folder);
    // QVERIFY returns only from this helper. A failed save still marks the test as failed, but the
    // calling test goes on.
    QVERIFY(image.save(QDir(folder).filePath(name + QStringLiteral(".png")), "PNG"));
}

} // namespace

// The settings, the home and the application are set up once and shared by the test functions. The
// one test changes the files in the home, so a further test would find the copies already merged.
class SkillOrganizationEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    // Declared after the home, so it is also destroyed before it if cleanup does not run.
    std::unique_ptr<FerrowindApp> app;

    SkillLibraryView* library() const { return Ferrowind::Testing::shownSkillLibrary(*app); }

private slots:
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        // A fixed locale keeps the formatting of numbers and dates the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        // Two identical skills in different folders form the group. The third skill has another
        // name and other text, and must stay out of it.
        home->write(".claude/skills/lint/SKILL.md", lintSkill);
        home->write(".agents/skills/lint/SKILL.md", lintSkill);
        home->write(".claude/skills/release-notes/SKILL.md",
            "---\nname: release-notes\ndescription: Writes the release notes.\n---\nCollect the merged changes.\n");
        app = Testing::launchOver(home->path());
        QVERIFY(Testing::firstRefreshFinished(*app));
        app->window()->resize(1280, 820);
    }

    void cleanupTestCase()
    {
        // The application goes first, as it works on files inside the fake home.
        app.reset();
        home.reset();
    }

    // Walks the whole path in order: tick, compare, choose, preview, apply, close. Each stage
    // needs the state left by the one before, so the steps cannot be reordered.
    void twoExactCopiesBecomeOneSourceAndALink()
    {
        app->model()->navigation().setSection(AppSection::skills);
        settle();
        QVERIFY(library());
        QTRY_VERIFY(library()->isVisible());
        SkillLibraryState& state = library()->state();
        QTRY_VERIFY(!state.folderLoading());
        const fs::path kept = home->path() / ".claude/skills/lint";
        const fs::path other = home->path() / ".agents/skills/lint";

        // Tick both copies in the ledger.
        OrganizationLedgerView* ledger = library()->ledger();
        int ticked = 0;
        // Check box n belongs to entry n of the visible records. Both lists are read again on each
        // pass, because a click may rebuild the ledger and leave older pointers invalid.
        for (int row = 0; row < ledger->checkBoxes().size(); ++row) {
            const ContextCore::SkillRecord* record = state.visible().at(static_cast<std::size_t>(row));
            if (record->name == "lint") {
                ledger->checkBoxes().at(row)->click();
                settle();
                ++ticked;
            }
        }
        // Guards the rest of the test: exactly the two copies are ticked, and release-notes is
        // not.
        QCOMPARE(ticked, 2);
        auto* tray = library()->findChild<SkillChangeTray*>();
        QVERIFY(tray && tray->isVisible());
        QCOMPARE(tray->countLabel()->text(), QStringLiteral("2 selected"));
        // Taken by position as the last bulk button; the text check that follows makes sure it is
        // the right one.
        FerrowindButton* compare = tray->bulkButtons().back();
        QCOMPARE(compare->text(), QStringLiteral("Compare selected copies…"));
        QTest::mouseClick(compare, Qt::LeftButton);
        settle();

        // Choosing: one group of two local copies; keep the Claude one.
        auto* sheet = qobject_cast<SkillOrganizationSheet*>(library()->organizationSheet());
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Clean up duplicates"));
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Clean up duplicates"));
        QCOMPARE(sheet->groupsHeadline()->text(),
            QStringLiteral("1 identical-instruction groups · 0 names with different versions"));
        QCOMPARE(sheet->groupSummaries().front()->text(),
            QStringLiteral("2 local library copies · 0 repository/worktree copies · 0 installer-managed copies"));
        QComboBox* picker = sheet->keepPickers().front();
        const int keep = picker->findText(QStringLiteral("~/.claude/skills/lint/SKILL.md"));
        // findText() gives -1 when the path is missing, and 0 would be the first entry; neither is
        // accepted.
        QVERIFY(keep > 0);
        picker->setCurrentIndex(keep);
        // setCurrentIndex() does not emit activated(), which Qt sends only for a choice by the
        // user, so the test sends it to act as one.
        emit picker->activated(keep);
        settle();
        QCOMPARE(sheet->pagingLabel()->text(), QStringLiteral("1 / 1 · 1 chosen"));
        QVERIFY(sheet->previewButton()->isEnabled());
        saveScene(app->window(), sheet, QStringLiteral("organization-e2e-choosing"));

        // Reviewing: one consolidation plan, approved.
        QTest::mouseClick(sheet->previewButton(), Qt::LeftButton);
        // Waits for both conditions, since the plan has to be there and the work has to be over
        // before the buttons are checked.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->state().reviewed() && !sheet->state().working(), 30000);
        settle();
        // Two copies with one kept leave a single change. Its toggle is already checked, so the
        // test can apply without ticking anything.
        QCOMPARE(sheet->planToggles().size(), 1);
        QCOMPARE(sheet->planToggles().front()->text(), QStringLiteral("Consolidate identical skill folder"));
        QVERIFY(sheet->planToggles().front()->isChecked());
        QCOMPARE(sheet->applyButton()->text(), QStringLiteral("Apply 1 changes"));
        QVERIFY(sheet->problemLabels().isEmpty());
        saveScene(app->window(), sheet, QStringLiteral("organization-e2e-reviewing"));

        // Finished: the other copy is a link to the kept one; the ticks are gone after the rescan.
        QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->state().finished(), 60000);
        settle();
        QCOMPARE(
            sheet->resultLabel()->text(), QStringLiteral("Applied 1 of 1 changes. Recovery is available in History."));
        QCOMPARE(sheet->closeButton()->text(), QStringLiteral("Done"));
        // is_symlink() looks at the entry itself, while canonical() follows it. Together they show
        // that the other folder is now a link and that it leads to the kept one.
        QVERIFY(fs::is_symlink(other));
        QCOMPARE(fs::canonical(other), fs::canonical(kept));
        // is_directory() follows links, so the second check is needed to prove that the kept
        // folder is still a real one.
        QVERIFY(fs::is_directory(kept) && !fs::is_symlink(kept));
        // No update may still be counted as running once the sheet reports that it has finished.
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
        QVERIFY(state.checked().empty());
        QVERIFY(!tray->isVisible());
        QVERIFY(!app->model()->context().isLoading());
        saveScene(app->window(), sheet, QStringLiteral("organization-e2e-finished"));

        QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        settle();
        // Closing must clear the request as well as the sheet. `sheet` is not to be used from here
        // on.
        QVERIFY(!state.organizationRequest());
        QVERIFY(!library()->organizationSheet());
    }
};

QTEST_MAIN(SkillOrganizationEndToEndTests)
#include "SkillOrganizationEndToEndTests.moc"

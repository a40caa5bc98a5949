// The application over a fixture home, on the skill library: a skill created through the create
// sheet, shared with Claude through the share sheet, and a location stopped in the locations sheet,
// each through a previewed plan of the real manager and a real rescan; every sheet is rendered.
#include "app/Core/FerrowindModel.h"
#include "app/Core/SkillLocationList.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/SelectableLabel.h"
#include "app/SkillLibrary/SkillChangePreviewSheet.h"
#include "app/SkillLibrary/SkillCreateSheet.h"
#include "app/SkillLibrary/SkillDetailView.h"
#include "app/SkillLibrary/SkillLibraryHeader.h"
#include "app/SkillLibrary/SkillLibrarySheetHost.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryView.h"
#include "app/SkillLibrary/SkillLocationsSheet.h"
#include "app/SkillLibrary/SkillShareSheet.h"
#include "app/Skills/SkillsLedgerView.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace Ferrowind;
using namespace Qt::StringLiterals;
using ContextCore::AgentRuntime;

namespace {

using Ferrowind::Testing::settle;

// Used both to store the starting locations and to check the listed ones, so both sides spell a
// path the same way.
QString pathText(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

// The tests share one running application and one fixture home, and they run in the order they are
// declared. The last one expects the folders that creating and sharing added to the stored
// locations, so it cannot run alone or earlier.
class SkillLibrarySheetsEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    // Members are destroyed in reverse order, so the application goes before the home it reads,
    // and the settings go last.
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    std::unique_ptr<FerrowindApp> app;

    SkillLibraryView* library() const { return Ferrowind::Testing::shownSkillLibrary(*app); }

    // Waits for the preparation, applies the previewed plan and waits for the rescan after it.
    bool applyPreviewed(SkillLibraryState& state)
    {
        if (!QTest::qWaitFor([&] { return !state.working(); }, 30000))
            return false;
        settle();
        // A preparation that failed leaves no preview sheet, and the caller then sees false
        // instead of a click on nothing.
        SkillChangePreviewSheet* preview = library()->previewSheet();
        if (!preview)
            return false;
        QTest::mouseClick(preview->applyButton(), Qt::LeftButton);
        // Both conditions are needed: the plan must be applied, and the model must have finished
        // the rescan, or the caller would look at the old catalog.
        if (!QTest::qWaitFor([&] { return !state.working() && !app->model()->context().isLoading(); }, 60000))
            return false;
        settle();
        return !state.error();
    }

    QAction* entry(const QString& title) const
    {
        // Matches the exact title, including the single ellipsis character, and gives null when no
        // entry has it.
        for (QAction* action : library()->header()->moreMenu()->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    std::optional<ContextCore::SkillRecord> record(const std::string& name)
    {
        // Returns a copy of the first record with that name, so it stays usable after a rescan
        // replaces the records.
        for (const ContextCore::SkillRecord& record : library()->state().records())
            if (record.name == name)
                return record;
        return std::nullopt;
    }

private slots:
    void initTestCase()
    {
        // Comes first because both the locations stored below and the application read the
        // settings.
        settings = std::make_unique<Testing::TemporarySettings>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        // Two starting skills: one in Codex's own folder, and one in a library folder that the
        // scan reaches only through the stored location.
        home->write(".codex/skills/ship-notes/SKILL.md",
            "---\nname: ship-notes\ndescription: Writes the release notes.\n---\nCollect the merged changes.\n");
        home->write("library/extra/team-style/SKILL.md",
            "---\nname: team-style\ndescription: The team's writing style.\n---\nShort sentences.\n");
        // Stored before the launch so that the first scan includes them. The folder library/gone
        // is never created: a missing folder must stay in the list without stopping the scan.
        QSettings().setValue(QString::fromLatin1(SkillLocationList::key),
            QStringList {pathText(home->path() / "library/extra"), pathText(home->path() / "library/gone")});
        app = Testing::launchOver(home->path());
        QVERIFY(Testing::firstRefreshFinished(*app));
        app->window()->resize(1180, 740);
        app->model()->navigation().setSection(AppSection::skills);
        settle();
        QVERIFY(library());
        QTRY_VERIFY(library()->isVisible());
        // The checks wait for the folder to finish loading, so the tests start from a settled
        // screen.
        QTRY_VERIFY(!library()->state().folderLoading());
        // The folder panels stand in for the desktop's.
        library()->state().setFolderChooser(
            [this](const QString&) { return std::optional(home->path() / "work/skills"); });
        // The stored location was scanned.
        QVERIFY(record("team-style"));
    }

    void cleanupTestCase()
    {
        // The application is released before the fixture home is removed from under it.
        app.reset();
        home.reset();
    }

    void aSkillIsCreatedThroughTheSheet()
    {
        SkillLibraryState& state = library()->state();
        // Through the header's "More" menu.
        QAction* create = entry(u"create skill\u2026"_s);
        QVERIFY(create);
        // The action is triggered directly, so the menu itself need not open.
        create->trigger();
        settle();
        QVERIFY(state.showCreate());
        SkillCreateSheet* sheet = library()->sheetHost()->createSheet();
        QVERIFY(sheet);
        // The click runs the chooser set in initTestCase, which answers at once with work/skills,
        // so no system dialog appears.
        QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
        QTest::keyClicks(sheet->nameField(), u"draft-review"_s);
        QTest::keyClicks(sheet->descriptionField(), u"Use when a draft needs a \"second\" look/review."_s);
        sheet->bodyEditor()->setPlainText(u"# Instructions\n\nRead the draft twice.\n"_s);
        settle();
        QVERIFY(!QuillonUI::Testing::saveSnapshot(sheet, u"skill-create-sheet"_s).isEmpty());
        // Return in the description field submits the sheet just as its button would, which starts
        // the preparation that applyPreviewed waits for.
        QTest::keyClick(sheet->descriptionField(), Qt::Key_Return);
        QVERIFY(applyPreviewed(state));
        QCOMPARE(ContextCore::Testing::readFile(home->path() / "work/skills/draft-review/SKILL.md"),
            std::string(
                "---\nname: draft-review\ndescription: \"Use when a draft needs a \\\"second\\\" look\\/review.\"\n"
                "---\n\n# Instructions\n\nRead the draft twice.\n"));
        // Remembered as a location, so the rescan after the apply found it.
        QVERIFY(SkillLocationList::read().contains(pathText(home->path() / "work/skills")));
        QTRY_VERIFY_WITH_TIMEOUT(record("draft-review"), 30000);
        // The catalog's front-matter reader only strips the quotes of a scalar and keeps its escapes,
        // so only the start of the description is compared here.
        QVERIFY(record("draft-review")->description.starts_with("Use when a draft needs a "));
    }

    void aSkillIsSharedWithClaude()
    {
        SkillLibraryState& state = library()->state();
        const auto skill = record("ship-notes");
        QVERIFY(skill);
        // Through the inspector's Access tab.
        state.setQuery(u"ship-notes"_s);
        // The search and the selection come first, since the inspector shows the selected skill
        // and its share button belongs to that skill.
        state.setSelectedID(skill->id);
        state.setTab(u"Access"_s);
        settle();
        auto* share = library()->inspector()->findChild<QAbstractButton*>(u"share"_s);
        QVERIFY(share);
        QTest::mouseClick(share, Qt::LeftButton);
        settle();
        QCOMPARE(state.sharingSkill()->id, skill->id);
        SkillShareSheet* sheet = library()->sheetHost()->shareSheet();
        QVERIFY(sheet);
        // The enum's value is used as the position in the menu, so the entries must stand in the
        // order of AgentRuntime.
        sheet->agentPicker()->menu()->actions().at(static_cast<qsizetype>(AgentRuntime::claude))->trigger();
        QCOMPARE(sheet->linkLabel()->fullText(),
            QString::fromStdString((home->path() / ".claude/skills/ship-notes").string()));
        settle();
        QVERIFY(!QuillonUI::Testing::saveSnapshot(sheet, u"skill-share-sheet"_s).isEmpty());
        QTest::mouseClick(sheet->reviewButton(), Qt::LeftButton);
        QVERIFY(applyPreviewed(state));
        // The state is shared with the next test, so the search is cleared here.
        state.setQuery(QString());
        const std::filesystem::path link = home->path() / ".claude/skills/ship-notes";
        // is_symlink looks at the link itself and does not follow it, so a copied folder would
        // fail here.
        QVERIFY(std::filesystem::is_symlink(link));
        QCOMPARE(std::filesystem::read_symlink(link).filename(), std::filesystem::path("ship-notes"));
        // The rescan sees Claude reach the same definition.
        QTRY_VERIFY_WITH_TIMEOUT(record("ship-notes") && record("ship-notes")->policy(AgentRuntime::claude)
                && record("ship-notes")->policy(AgentRuntime::claude)->isExposed,
            30000);
    }

    void aLocationIsStoppedInTheSheet()
    {
        SkillLibraryState& state = library()->state();
        QAction* locations = entry(u"search locations\u2026"_s);
        QVERIFY(locations);
        locations->trigger();
        settle();
        SkillLocationsSheet* sheet = library()->sheetHost()->locationsSheet();
        QVERIFY(sheet);
        QVERIFY(!sheet->scannedRootTexts().isEmpty());
        // The stored library folder must be among the scanned roots, so the sheet shows what the
        // scan really visited and not just the list in the settings.
        QVERIFY(sheet->scannedRootTexts().contains(pathText(home->path() / "library/extra")));
        QVERIFY(sheet->countsText().endsWith(u" skipped links"_s));
        // The two stored at the start, then the create's parent and the share's destination.
        const QStringList added = sheet->addedFolderTexts();
        QCOMPARE(added,
            (QStringList {pathText(home->path() / "library/extra"), pathText(home->path() / "library/gone"),
                pathText(home->path() / "work/skills"), pathText(home->path() / ".claude/skills")}));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(sheet, u"skill-locations-sheet-app"_s).isEmpty());
        // Scrolled down to the added folders.
        auto* area = sheet->findChild<QScrollArea*>(u"locations"_s);
        QVERIFY(area);
        // The added folders lie below the visible part, so the second picture is taken from the
        // bottom.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QVERIFY(!QuillonUI::Testing::saveSnapshot(sheet, u"skill-locations-sheet-app-added"_s).isEmpty());

        // Stop scanning the extra library: its skill leaves the library after the rescan.
        QTest::mouseClick(sheet->stopButtons().front(), Qt::LeftButton);
        // Stopping a location starts a rescan without a preview, so this waits on the model
        // directly.
        QTRY_VERIFY_WITH_TIMEOUT(!app->model()->context().isLoading(), 60000);
        settle();
        // The first stop button belongs to the first folder, library/extra. Taking it away leaves
        // the other three in their order.
        QCOMPARE(sheet->addedFolderTexts(), added.mid(1));
        QTRY_VERIFY_WITH_TIMEOUT(!record("team-style"), 30000);
        // Stopping only removes the folder from the list; the files on disk stay.
        QVERIFY(std::filesystem::exists(home->path() / "library/extra/team-style/SKILL.md"));
        // Escape must both clear the flag in the state and remove the sheet, so the two are
        // checked separately.
        QTest::keyClick(sheet, Qt::Key_Escape);
        settle();
        QVERIFY(!state.showLocations());
        QVERIFY(!library()->sheetHost()->locationsSheet());
    }
};

QTEST_MAIN(SkillLibrarySheetsEndToEndTests)

#include "SkillLibrarySheetsEndToEndTests.moc"

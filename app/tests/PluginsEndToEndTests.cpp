// The real application over a fixture home: a user opens the plugins mode of the skills section in
// the main window through its mode picker, disables a plugin through Claude's own command-line tool (the pinned Claude
// Code, which changes the plugin settings offline), sees the verified result, the receipt on disk
// and the recheck that follows, and reads the action history; disables it again, which Claude Code
// answers as already done; then uninstalls a Codex plugin through the pinned Codex.
#include "app/Core/ContextUpdateActivity.h"
#include "app/Core/FerrowindModel.h"
#include "app/Plugins/PluginActionSheet.h"
#include "app/Plugins/PluginHistorySheet.h"
#include "app/Plugins/PluginInspector.h"
#include "app/Plugins/PluginInventoryView.h"
#include "app/Plugins/PluginLedgerView.h"
#include "app/Shell/ContentUnavailableView.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/ContextModeToggle.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/Sidebar.h"
#include "app/Skills/SkillsModePicker.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QDir>
#include <QLabel>
#include <QTest>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <memory>

using namespace Ferrowind;
namespace fs = std::filesystem;

// Qt Test runs the slots in the order they are declared, and they share one running application
// and one fixture home, so the order matters. The first test leaves fmt disabled on disk, the
// second starts from that setting, and the last one removes lint, which changes the counts the
// first test expects. The first three tests leave the plugins mode at their end, so the test after
// them opens a new view.
class PluginsEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    // Members are destroyed in reverse order, so the application declared below goes before this
    // home even when cleanupTestCase has not reset them.
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    std::unique_ptr<FerrowindApp> app;
    QString homePath;

    // The skills section from the sidebar, then its plugins mode from the mode picker.
    PluginInventoryView* openPluginsMode(RootView* root)
    {
        // A wait that runs out gives the caller a null pointer, since the QVERIFY macros return
        // without a value and cannot be used in a function that returns one. Callers must check
        // the result before they use it.
        QTest::mouseClick(root->sidebar()->row(AppSection::skills), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return app->model()->navigation().section() == AppSection::skills; }))
            return nullptr;
        SkillsModePicker* picker = nullptr;
        // The lookup runs again on every poll, so picker ends up as the instance that was visible
        // when the wait succeeded, not one found earlier.
        if (!QTest::qWaitFor([&] {
                picker = root->detail()->findChild<SkillsModePicker*>();
                return picker && picker->isVisible();
            }))
            return nullptr;
        // The picker shows either its segmented control, at index 0, or its menu, and the path
        // taken depends on which one is current. For the menu the signal is emitted directly, so
        // no popup has to be opened and clicked. Both casts are unchecked and must match the
        // widget types the picker really holds.
        if (picker->currentIndex() == 0) {
            auto* toggle = static_cast<ContextModeToggleView*>(picker->segmented());
            QTest::mouseClick(toggle->segment(static_cast<int>(SkillsMode::plugins)), Qt::LeftButton);
        } else {
            emit static_cast<ContextChoiceMenuView*>(picker->menu())
                ->entryPicked(static_cast<int>(SkillsMode::plugins));
        }
        PluginInventoryView* view = nullptr;
        // Finding the view says nothing about its data. It may still be loading when it is
        // returned, which is why the tests go on to wait for a snapshot.
        const bool shown
            = QTest::qWaitFor([&] { return (view = root->detail()->findChild<PluginInventoryView*>()) != nullptr; });
        return shown ? view : nullptr;
    }

private slots:
    void initTestCase()
    {
        // With the variable unset the path becomes the relative .bin/claude, looked up from the
        // working directory. A skip in initTestCase skips the test slots of the whole class, and
        // cleanupTestCase then resets pointers that may still be null, which does no harm.
        const fs::path claude = fs::path(qEnvironmentVariable("FERROWIND_TOOLS_DIR").toStdString()) / ".bin/claude";
        if (!fs::exists(claude) || !fs::exists(claude.parent_path() / "codex"))
            QSKIP("The pinned Claude Code and Codex are not installed (FERROWIND_TOOLS_DIR).");
        settings = std::make_unique<Testing::TemporarySettings>();
        // Number and date formatting follow the default locale, so it is fixed here and the text
        // comparisons do not depend on the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        homePath = QString::fromStdString(home->path().string());

        // One Claude plugin with a skill, registered for the user and enabled in the user settings.
        const fs::path version = home->mkdir(".claude/plugins/cache/tools/fmt/1.0");
        // The description, the version and the folder names must agree with the registry entry
        // below: the marketplace folder tools and the plugin folder fmt together give the key
        // fmt@tools.
        home->write(".claude/plugins/cache/tools/fmt/1.0/.claude-plugin/plugin.json",
            R"({"name":"fmt","version":"1.0","description":"Formats code before review."})");
        home->write(
            ".claude/plugins/cache/tools/fmt/1.0/skills/fmt/SKILL.md", "---\nname: fmt\ndescription: Format\n---\nx\n");
        // Doubled braces come out of fmt::format as single ones, so the lone pair is the one place
        // filled in, with the path of the version folder made above.
        home->write(".claude/plugins/installed_plugins.json",
            fmt::format(
                R"({{"version":2,"plugins":{{"fmt@tools":[{{"installPath":"{}","scope":"user","version":"1.0"}}]}}}})",
                version.string()));
        // The setting starts as true, so the word false found in this file after the first test
        // can only come from the disable action.
        home->write(".claude/settings.json", R"({"enabledPlugins":{"fmt@tools":true}})");
        // A second, Codex plugin, so the ledger lists more than one owner.
        home->write(".codex/plugins/cache/openai/lint/2.0/.codex-plugin/plugin.json", R"({"description":"Lints."})");
        // The configuration names the plugin lint@openai, while the ledger identifies it as
        // Codex:openai:lint, with the owner in front and the other two parts swapped.
        home->write(".codex/config.toml", "[plugins.\"lint@openai\"]\nenabled = true\n");
        // The owners' tools where the plugin manager looks for them: the real, pinned Claude Code and
        // Codex, which change plugin settings and caches offline.
        home->symlink(".local/bin/claude", claude);
        home->symlink(".local/bin/codex", claude.parent_path() / "codex");

        // The environment has to be in place before the launch: QDir::homePath reads HOME, and
        // child processes inherit these values by default.
        qputenv("HOME", QFile::encodeName(homePath));
        qputenv("XDG_DATA_HOME", QFile::encodeName(homePath + QStringLiteral("/.local/share-fixture")));
        // Values left over from the developer's shell would point the tools at configuration
        // folders outside the fixture home, so both are removed.
        qunsetenv("CLAUDE_CONFIG_DIR");
        qunsetenv("CODEX_HOME");
        // Claude Code talks to nobody for a local settings change.
        qputenv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
        qputenv("DISABLE_AUTOUPDATER", "1");
        // A mismatch returns from this function before the launch, so the application is not
        // started over some other home.
        QCOMPARE(QDir::homePath(), homePath);

        app = Testing::launchOver(home->path());
        QVERIFY(Testing::firstRefreshFinished(*app));
    }

    void cleanupTestCase()
    {
        // The application is destroyed first, while the home it was launched over still exists.
        app.reset();
        home.reset();
    }

    void aUserDisablesAPluginAndSeesItVerified()
    {
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        QVERIFY(root);
        PluginInventoryView* view = openPluginsMode(root);
        QVERIFY(view);
        QTRY_VERIFY(view->isVisible());
        // Both conditions are needed, because a view that is not loading may also be one that has
        // no snapshot yet. The limit is a minute instead of the default five seconds, as this
        // covers the loading of the real screen.
        QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading() && view->snapshot().has_value(), 60000);
        // One cached version each, fmt 1.0 and lint 2.0, gives two plugins and two versions.
        QCOMPARE(view->summaryLabel()->text(), QStringLiteral("2 plugins found · 2 cached versions"));
        QCOMPARE(view->ledgerView()->rows().size(), 2);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("plugins-e2e-window"), 1180, 760)
                     .isEmpty());

        // Inspect fmt and manage it.
        PluginLedgerRow* fmtRow = nullptr;
        // The row is found by its entry ID and not by its position, so the order of the ledger
        // does not matter. If no row matches, the pointer stays null and the check below stops the
        // test before the click.
        for (PluginLedgerRow* row : view->ledgerView()->rows())
            if (row->entryID() == "Claude:tools:fmt")
                fmtRow = row;
        QVERIFY(fmtRow);
        QTest::mouseClick(fmtRow, Qt::LeftButton);
        QCOMPARE(view->selection()->id(), std::string("Claude:tools:fmt"));
        QTest::mouseClick(view->inspector()->manageButton(), Qt::LeftButton);
        QTRY_VERIFY(view->actionSheet());
        // This plain pointer is used up to the click on Done and not after it, because the view
        // then lets go of the sheet and actionSheet() becomes null.
        PluginActionSheet* sheet = view->actionSheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QVERIFY(sheet->previewButton()->isEnabled());
        QTest::mouseClick(sheet->previewButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->plan().has_value(), 30000);
        const QString command = sheet->findChild<QLabel*>(QStringLiteral("command"))->text();
        // The tail of the command is compared, with its leading space, so the test does not depend
        // on how the tool itself is written at the front. The whole command is printed if the
        // check fails.
        QVERIFY2(
            command.endsWith(QStringLiteral(" plugin disable fmt@tools --scope user --json")), qPrintable(command));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(sheet, QStringLiteral("plugins-e2e-plan"), 650, 520).isEmpty());

        QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
        // There is no wait here on purpose: the click handler must mark the sheet busy before it
        // returns. Moving that into a later event would break this line and the count below it.
        QVERIFY(sheet->isBusy());
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(1));
        // Waiting for either outcome lets a failure end the wait at once instead of using up the
        // 90 seconds. The next line then prints the failure text, where value_or covers the case
        // that there is none.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->result().has_value() || sheet->failure().has_value(), 90000);
        QVERIFY2(!sheet->failure(), qPrintable(sheet->failure().value_or(QString())));
        QCOMPARE(*sheet->result(),
            QStringLiteral("Owner command completed · rescan required\nVerified: the requested local state is present "
                           "after rescan."));
        // The count is compared without a wait, so the operation must be closed by the time the
        // result can be read.
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(sheet, QStringLiteral("plugins-e2e-result"), 650, 520).isEmpty());

        // Claude Code itself wrote the setting, and the receipt on disk carries the verdict.
        QVERIFY(QString::fromStdString(ContextCore::Testing::readFile(*home / ".claude/settings.json"))
                    .contains(QStringLiteral("false")));
        // The path starts with the XDG_DATA_HOME value set in initTestCase, so finding the receipt
        // here also shows that the application followed that variable.
        const fs::path history = *home / ".local/share-fixture/Ferrowind/PluginHistory";
        std::vector<fs::path> receipts;
        // The iterator throws if the folder does not exist, so the loop needs the history folder
        // to have been created by the apply.
        for (const auto& item : fs::directory_iterator(history))
            receipts.push_back(item.path());
        // One action has run in a fresh home, so exactly one file is expected. The count covers
        // everything in the folder, so a leftover helper file beside the receipt would fail it
        // too.
        QCOMPARE(receipts.size(), std::size_t(1));
        QCOMPARE(receipts[0].extension().string(), std::string(".json"));
        const std::string receipt = ContextCore::Testing::readFile(receipts[0]);
        // This is a plain text search, so it expects compact JSON with no space after the colon.
        QVERIFY2(receipt.find(R"("action":"Disable")") != std::string::npos, receipt.c_str());
        QVERIFY2(receipt.find("requested local state verified") != std::string::npos, receipt.c_str());

        // The screen rechecked after the apply and shows the changed setting.
        QTRY_VERIFY_WITH_TIMEOUT(view->notice().has_value() && !view->isLoading(), 30000);
        QCOMPARE(*view->notice(),
            QStringLiteral("Rechecked. Plugin evidence changed; the list now shows the current snapshot."));
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->actionSheet());
        // The selection stays on fmt across the recheck, but its label now comes from the new
        // snapshot.
        QCOMPARE(view->selection()->settingLabel(), std::string("Disabled in checked settings"));
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("plugins-e2e-after"), 1180, 760).isEmpty());

        // The history lists the action.
        QTest::mouseClick(view->historyButton(), Qt::LeftButton);
        // The null check comes first because the sheet may not exist yet on the early polls.
        QTRY_VERIFY(view->historySheet() && view->historySheet()->isLoaded());
        const QStringList texts = view->historySheet()->texts();
        // The single history entry gives five texts. The size is checked before the indexing
        // below, so an entry with fewer texts fails with its contents printed and does not read
        // past the end.
        QVERIFY2(texts.size() == 5, qPrintable(texts.join(QStringLiteral(" | "))));
        QCOMPARE(texts[0], QStringLiteral("Disable fmt@tools"));
        QVERIFY(texts[1].startsWith(QStringLiteral("Claude · user · ")));
        QVERIFY(texts[3].endsWith(QStringLiteral(" · requested local state verified")));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(view->historySheet(), QStringLiteral("plugins-e2e-history"), 650, 500)
                     .isEmpty());
        QTest::mouseClick(view->historySheet()->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->historySheet());

        // "Local skills" leaves the mode: the section shows the library and the screen goes.
        QPointer<PluginInventoryView> shown = view;
        QTest::mouseClick(view->localSkillsButton(), Qt::LeftButton);
        QCOMPARE(app->model()->navigation().skillsMode(), SkillsMode::library);
        QTRY_VERIFY(!shown);
        // The picker has to be back, because openPluginsMode in the next test starts from it.
        QVERIFY(root->detail()->findChild<SkillsModePicker*>());
    }

    void disablingItAgainIsACompletedCommandThatChangedNothing()
    {
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        PluginInventoryView* view = openPluginsMode(root);
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading() && view->snapshot().has_value(), 60000);
        PluginLedgerRow* fmtRow = nullptr;
        for (PluginLedgerRow* row : view->ledgerView()->rows())
            if (row->entryID() == "Claude:tools:fmt")
                fmtRow = row;
        QVERIFY(fmtRow);
        QTest::mouseClick(fmtRow, Qt::LeftButton);
        // This confirms the starting point left by the previous test. Without it, the apply below
        // could make a real change and would not reach the answer tested here.
        QCOMPARE(view->selection()->settingLabel(), std::string("Disabled in checked settings"));
        QTest::mouseClick(view->inspector()->manageButton(), Qt::LeftButton);
        QTRY_VERIFY(view->actionSheet());
        PluginActionSheet* sheet = view->actionSheet();
        QTest::mouseClick(sheet->previewButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->plan().has_value() || sheet->failure().has_value(), 30000);
        QVERIFY2(!sheet->failure(), qPrintable(sheet->failure().value_or(QString())));
        QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->result().has_value() || sheet->failure().has_value(), 90000);
        QVERIFY2(!sheet->failure(), qPrintable(sheet->failure().value_or(QString())));
        // Claude Code answers that the plugin already is disabled there (and exits 1): nothing failed.
        QCOMPARE(*sheet->result(),
            QStringLiteral("Owner command completed · rescan required · no change: Plugin \"fmt@tools\" is already "
                           "disabled at user scope\nVerified: the requested local state is present after rescan."));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(sheet, QStringLiteral("plugins-e2e-no-change"), 650, 520).isEmpty());
        // Having a result is not taken as proof that the sheet is idle, so Done is clicked after
        // the busy state has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isBusy(), 30000);
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->actionSheet());
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
        QPointer<PluginInventoryView> shown = view;
        QTest::mouseClick(view->localSkillsButton(), Qt::LeftButton);
        QTRY_VERIFY(!shown);
    }

    // A Claude Code session starts and ends in the cached version (its markers come and go, the
    // folder's date moves): the window's recheck finds no evidence change.
    void sessionsComingAndGoingLeaveTheRecheckQuiet()
    {
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        PluginInventoryView* view = openPluginsMode(root);
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading() && view->snapshot().has_value(), 60000);
        const fs::path version = *home / ".claude/plugins/cache/tools/fmt/1.0";
        // The marker is written inside the cached version while the view is open, so the recheck
        // compares a folder whose contents really differ from those in its snapshot.
        home->write(".claude/plugins/cache/tools/fmt/1.0/.in_use/4242", R"({"pid":4242,"procStart":"8812"})");
        home->write(".claude/plugins/cache/tools/fmt/1.0/.orphaned_at", "1797659230992");
        // Two days ahead cannot be mistaken for the folder's earlier date. The later step uses
        // three days, so the date moves again when the markers go.
        fs::last_write_time(version, fs::file_time_type::clock::now() + std::chrono::days(2));
        QTest::mouseClick(view->recheckButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading() && view->notice().has_value(), 30000);
        QCOMPARE(*view->notice(), QStringLiteral("Rechecked. No changes detected in the inspected plugin evidence."));
        // The .in_use entry is a folder with a file in it and needs remove_all, while .orphaned_at
        // is a single file.
        fs::remove_all(version / ".in_use");
        fs::remove(version / ".orphaned_at");
        fs::last_write_time(version, fs::file_time_type::clock::now() + std::chrono::days(3));
        QTest::mouseClick(view->recheckButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading(), 30000);
        QCOMPARE(*view->notice(), QStringLiteral("Rechecked. No changes detected in the inspected plugin evidence."));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("plugins-e2e-sessions"), 1180, 760)
                     .isEmpty());
        QPointer<PluginInventoryView> shown = view;
        QTest::mouseClick(view->localSkillsButton(), Qt::LeftButton);
        QTRY_VERIFY(!shown);
    }

    void aUserUninstallsACodexPluginThroughCodex()
    {
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        PluginInventoryView* view = openPluginsMode(root);
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading() && view->snapshot().has_value(), 60000);
        // Filtering by owner leaves one of the two rows, and the selection moves to it without a
        // click, as the next two checks show.
        view->setOwner(ContextCore::AgentRuntime::codex);
        QCOMPARE(view->ledgerView()->rows().size(), 1);
        QCOMPARE(view->selection()->id(), std::string("Codex:openai:lint"));
        QTest::mouseClick(view->inspector()->manageButton(), Qt::LeftButton);
        QTRY_VERIFY(view->actionSheet());
        PluginActionSheet* sheet = view->actionSheet();
        // The Disable action used for the Claude plugin is not offered here; uninstalling is the
        // one choice for this Codex plugin, so the preview needs no selection first.
        QCOMPARE(sheet->actionChoices(), QStringList {QStringLiteral("Uninstall")});
        QTest::mouseClick(sheet->previewButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->plan().has_value() || sheet->failure().has_value(), 30000);
        QVERIFY2(!sheet->failure(), qPrintable(sheet->failure().value_or(QString())));
        QVERIFY(sheet->findChild<QLabel*>(QStringLiteral("command"))
                    ->text()
                    .endsWith(QStringLiteral(" plugin remove lint@openai --json")));
        QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->result().has_value() || sheet->failure().has_value(), 90000);
        QVERIFY2(!sheet->failure(), qPrintable(sheet->failure().value_or(QString())));
        QCOMPARE(*sheet->result(),
            QStringLiteral("Owner command completed · rescan required\nVerified: the requested local state is present "
                           "after rescan."));
        // Codex removed its own cache; the screen's recheck no longer lists the plugin.
        QVERIFY(!fs::exists(*home / ".codex/plugins/cache/openai/lint"));
        // With the Codex filter still on, no entry is left, and the view then has no ledger at all
        // and shows a placeholder. Code that calls ledgerView() must therefore expect null.
        QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading() && view->ledgerView() == nullptr, 30000);
        QCOMPARE(view->placeholder()->title(), QStringLiteral("No plugins found for this view"));
        // The summary ignores the owner filter: two plugins less the removed lint leaves fmt,
        // although the list itself is empty.
        QCOMPARE(view->summaryLabel()->text(), QStringLiteral("1 plugin found · 1 cached version"));
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->actionSheet());
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
    }
};

// The macro supplies main with the Qt application object and runs the slots. The .moc include
// after it is needed because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(PluginsEndToEndTests)
#include "PluginsEndToEndTests.moc"

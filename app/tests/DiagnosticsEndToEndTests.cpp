// The application over a fixture home: a user opens the Sources hub's Diagnostics tab, picks Claude
// and a project, checks the managed setup (a stand-in agent-config run by the real node) and copies
// all of Claude's configuration issues; the clipboard and the screen's texts are checked, and the
// window is rendered in its states.
#include "app/Core/FerrowindModel.h"
#include "app/Diagnostics/AgentDiagnosticsView.h"
#include "app/Diagnostics/ConfigurationHealthView.h"
#include "app/Diagnostics/ManagedSkillHealthView.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/Audits/IssueBriefFormatter.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace Ferrowind;
using ContextCore::AgentRuntime;

namespace {

constexpr int windowWidth = 1180;
constexpr int windowHeight = 740;

// Reports two skills: "deploy" is fine and must give no line, "review" has a missing source and,
// for its claude target, a stale link. The exit status of 1 goes with a report that contains
// problems; the panel must still read the output and not treat the run as failed.
const char* agentConfigScript = R"(const report = {
  schemaVersion: 1, generatedAt: "2026-12-18T01:00:00Z", scope: "all registered targets", repositoryDirty: false,
  summary: {entryCount: 2, problemCount: 1, unmanagedCount: 0},
  skills: [
    {name: "deploy", type: "github", physicalPath: "/s/deploy", status: "ok",
     targets: [{name: "claude", path: "/x", status: "ok"}]},
    {name: "review", type: "github", physicalPath: "/s/review", status: "missing source",
     targets: [{name: "claude", path: "/y", status: "stale link"}]}],
  maintenance: {status: "healthy", scope: "hourly"}};
process.stdout.write(JSON.stringify(report));
process.exitCode = 1;
)";

} // namespace

// One user journey in a single slot over an app launched once. The steps build on each other: the
// agent picked first decides whose issues are copied later, and the project chosen is what the
// unreadable folder replaces at the end.
class DiagnosticsEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    // Declared after home, so that it is destroyed before it even if cleanupTestCase did not run.
    std::unique_ptr<FerrowindApp> app;
    std::filesystem::path project;

    // Searches afresh at each call and answers null while the detail pane holds no diagnostics
    // view, which is what the test polls on after switching the tab.
    AgentDiagnosticsView* diagnostics() const
    {
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        return root && root->detail() ? root->detail()->findChild<AgentDiagnosticsView*>() : nullptr;
    }

    QString shoot(const QString& name, QWidget* visible = nullptr)
    {
        if (visible)
            if (auto* area = diagnostics() ? diagnostics()->parentWidget() : nullptr) {
                // The view does not scroll itself, so the walk goes up through its ancestors to
                // the nearest scroll area and brings the wanted widget into view there, with 40
                // pixels to spare vertically. Without a scroll area the picture is taken as the
                // window stands.
                for (QWidget* w = area; w; w = w->parentWidget())
                    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                        scroll->ensureWidgetVisible(visible, 0, 40);
                        break;
                    }
            }
        // Runs the event loop for a moment, so that pending layout and scrolling are done before
        // the picture is taken.
        QTest::qWait(50);
        return QuillonUI::Testing::saveSnapshot(app->window(), name, windowWidth, windowHeight);
    }

private slots:
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        // Text formatted through the default locale must not vary with the machine's own settings.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        // Claude: settings that are not an object; Codex: a launcher that is not installed.
        home->write(".claude/settings.json", "[1]");
        // Gives Codex an issue of its own, so that copying Claude's issues has something to leave
        // out.
        home->write(".codex/config.toml", "[mcp_servers.docs]\ncommand = \"no-such-launcher\"\n");
        project = home->mkdir("Projects/ledger");
        home->write("Projects/ledger/CLAUDE.md", "# Ledger\nRun the tests.\n");
        home->write("Projects/ledger/.claude/skills/release-notes/SKILL.md",
            "---\nname: release-notes\ndescription: Write release notes from the changelog.\n---\nSteps.\n");
        // The same skill text as in the project, so that Claude meets two identical copies.
        home->write(".claude/skills/release-notes/SKILL.md",
            "---\nname: release-notes\ndescription: Write release notes from the changelog.\n---\nSteps.\n");
        home->write(".agent-config/bin/agent-config", agentConfigScript);
        home->write(".agent-config/skills.lock.json", "{}");
        qputenv("HOME", QFile::encodeName(QString::fromStdString(home->path().string())));
        qputenv("XDG_DATA_HOME", QFile::encodeName(QString::fromStdString((*home / ".local/share").string())));
        // QDir::homePath() follows HOME on Unix. A failure in initTestCase keeps Qt Test from
        // running the slots, so the app is not launched over the user's real home folder.
        QCOMPARE(QDir::homePath(), QString::fromStdString(home->path().string()));
        app = Testing::launchOver(home->path());
        app->window()->resize(windowWidth, windowHeight);
        QVERIFY(Testing::firstRefreshFinished(*app));
    }

    void cleanupTestCase()
    {
        // The app was launched over home's path and must be gone before that object is.
        app.reset();
        home.reset();
    }

    void diagnosticsForClaudeInAProject()
    {
        auto& navigation = app->model()->navigation();
        navigation.setSourcesMode(SourcesMode::diagnostics);
        navigation.setEvidenceOpen(true);
        QTRY_VERIFY(diagnostics());
        AgentDiagnosticsView* view = diagnostics();
        QTRY_VERIFY(view->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(view->folderTask().isFinished(), 30000);
        QCOMPARE(view->folderLabel()->text(), QStringLiteral("Global configuration · all discovered skills"));
        QCOMPARE(view->managedSkillHealth()->statusTexts(),
            QStringList {QStringLiteral("Managed setup has not been checked.")});
        QVERIFY(!shoot(QStringLiteral("diagnostics-window-global")).isEmpty());

        // Claude, through the agent menu.
        auto* menu = qobject_cast<ContextChoiceMenuView*>(view->agentMenu());
        QVERIFY(menu);
        // Emitting the signal stands in for a click on the menu entry; the next check shows that
        // index 1 is Claude.
        emit menu->entryPicked(1);
        QVERIFY(navigation.selectedTelemetryRuntime() == AgentRuntime::claude);
        QCOMPARE(view->skillSectionTexts().value(0), QStringLiteral("Claude skill access & overlap"));

        // The project, through the folder menu.
        QAction* projectEntry = nullptr;
        // Matches name and path together, since the path is what tells apart two projects of one
        // name. The pointer stays null when the menu lacks the project.
        for (QAction* action : view->folderMenu()->actions())
            if (action->text() == QStringLiteral("ledger · ") + QString::fromStdString(project.string()))
                projectEntry = action;
        QVERIFY(projectEntry);
        projectEntry->trigger();
        QCOMPARE(QSettings().value(QStringLiteral("skillWorkingFolder")).toString(),
            QString::fromStdString(project.string()));
        // Task, stored context and screen text are awaited one after the other, because the end of
        // the task does not promise that its result has reached the model or the labels.
        QTRY_VERIFY_WITH_TIMEOUT(view->folderTask().isFinished(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(app->model()->skills().skillFolderContext().has_value(), 30000);
        QTRY_COMPARE(view->skillSectionTexts().value(1), QStringLiteral("Skill scope: ") + view->folderLabel()->text());
        QVERIFY(view->skillSectionTexts().value(2).endsWith(QStringLiteral(" overlap findings")));

        // The managed setup check runs the stand-in through node.
        QTest::mouseClick(view->managedSkillHealth()->checkButton(), Qt::LeftButton);
        // The button is disabled while the check runs, so its return to enabled marks the point
        // from which the texts can be read.
        QTRY_VERIFY_WITH_TIMEOUT(view->managedSkillHealth()->checkButton()->isEnabled(), 30000);
        const QStringList managed = view->managedSkillHealth()->statusTexts();
        QCOMPARE(managed.value(0), QStringLiteral("Managed setup needs review"));
        QCOMPARE(managed.value(1), QStringLiteral("2 entries · 1 installation problems · 0 unmanaged"));
        QCOMPARE(managed.value(3), QStringLiteral("review: missing source"));
        // A faulty target gets a line of its own after its skill's line. Index 2, skipped here, is
        // the maintenance line.
        QCOMPARE(managed.value(4), QStringLiteral("review · claude: stale link"));
        QVERIFY(!shoot(QStringLiteral("diagnostics-window-managed"), view->managedSkillHealth()).isEmpty());

        // Copy all of Claude's configuration issues.
        ConfigurationHealthView* health = view->configurationHealth();
        QTRY_VERIFY_WITH_TIMEOUT(health->copyAllButton(), 30000);
        const auto claudeIssues
            = app->model()->configurationHealth().configurationHealth().forAgent(AgentRuntime::claude);
        QVERIFY(!claudeIssues.issues.empty());
        QCOMPARE(health->copyAllButton()->text(), ConfigurationHealthView::copyAllTitle(claudeIssues.issues.size()));
        QVERIFY(health->captionLabel()->text().startsWith(QStringLiteral("Claude configuration · ")));
        QTest::mouseClick(health->copyAllButton(), Qt::LeftButton);
        // Comparing with the formatter's output for Claude's issues alone also proves that the
        // Codex launcher issue stayed out of the copy.
        QCOMPARE(QGuiApplication::clipboard()->text(),
            QString::fromStdString(ContextCore::IssueBriefFormatter::configuration(claudeIssues.issues)));
        // Copying also records the issues as the baseline that a later verification compares
        // against.
        QCOMPARE(app->model()->configurationHealth().configurationIssueBaseline()->issues, claudeIssues.issues);
        QTRY_VERIFY(health->verificationText());
        QCOMPARE(health->verificationText()->text(), ConfigurationHealthView::copiedText());
        // Home paths read with "~".
        bool tilde = false;
        // One matching label is enough. The prefix ends in a colon because the line number follows
        // it, and that number is left open.
        for (QLabel* label : health->findChildren<QLabel*>(QStringLiteral("issueLocation")))
            tilde = tilde || label->text().startsWith(QStringLiteral("~/.claude/settings.json:"));
        QVERIFY(tilde);
        QVERIFY(!shoot(QStringLiteral("diagnostics-window-configuration"), health).isEmpty());
        QVERIFY(!shoot(QStringLiteral("diagnostics-window-activity"), view->activityButton()).isEmpty());

        // A folder that cannot be read: the coral sentence and the not-ready body, over all folders.
        view->setWorkingFolder(QString::fromStdString((*home / "missing-folder").string()));
        QTRY_VERIFY_WITH_TIMEOUT(view->folderTask().isFinished(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(view->folderErrorLabel()->isVisible(), 30000);
        QVERIFY(view->folderErrorLabel()->text().startsWith(QStringLiteral("Could not inspect the selected folder. ")));
        QCOMPARE(view->skillSectionTexts().value(1), QStringLiteral("Skill scope: all discovered folders"));
        QCOMPARE(view->skillSectionTexts().value(2),
            QStringLiteral("Folder results are not ready. Review is available after a successful scan."));
        QVERIFY(!shoot(QStringLiteral("diagnostics-window-failed-folder"), view->folderErrorLabel()).isEmpty());
    }
};

QTEST_MAIN(DiagnosticsEndToEndTests)
#include "DiagnosticsEndToEndTests.moc"

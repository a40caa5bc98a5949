// The real application over a fixture home, opened on the skill library: the source audit runs the
// real audit with fake asm and npx inventories first on PATH, real git over a real repository and a
// fake agent-config run by real node; the activity read goes through the model over real Claude
// transcripts. Both panels are rendered in the real window.
#include "app/Core/FerrowindModel.h"
#include "app/Shell/FerrowindButton.h"
#include "app/SkillLibrary/RecordedActivityPanel.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryView.h"
#include "app/SkillLibrary/SourceAuditPanel.h"
#include "app/Skills/SkillsLedgerView.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/Support/Process.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/SystemTool.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>

using namespace Ferrowind;
using Json = nlohmann::ordered_json;

namespace {

using Ferrowind::Testing::settle;

// Quotes text as one word for the shell. Inside single quotes only the quote itself is special, so
// it closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (const char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Builds one transcript line. `call` makes the session and tool ids distinct; the skill's name
// goes in unescaped, so it may not contain quotes or backslashes.
std::string claudeSkillCall(const std::string& skill, const QDate& day, int call)
{
    // Noon UTC falls on the same calendar day in zones from UTC-12 to UTC+11.
    return R"({"type":"assistant","sessionId":"s)" + std::to_string(call) + R"(","cwd":"/w","timestamp":")"
        + day.toString(Qt::ISODate).toStdString() + R"(T12:00:00Z","message":{"content":[{"type":"tool_use",)"
        + R"("name":"Skill","id":"t)" + std::to_string(call) + R"(","input":{"skill":")" + skill + R"("}}]}})" + "\n";
}

} // namespace

// One application serves all the slots, which QTest runs in the order declared. A slot that
// changes a filter therefore sets it back before it ends.
class SkillLibraryPanelsEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    // Declared before the application, so that it is destroyed after it: the application works on
    // these files.
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    std::unique_ptr<FerrowindApp> app;
    QByteArray path;

    RootView* root() const { return qobject_cast<RootView*>(app->window()->centralWidget()); }
    // Looked up anew on each call, because switching the skills mode replaces the view. A pointer
    // kept across a switch would dangle.
    SkillLibraryView* library() const { return Ferrowind::Testing::shownSkillLibrary(*app); }

    void writeSkill(const std::string& name) const
    {
        home->write(".claude/skills/" + name + "/SKILL.md",
            "---\nname: " + name + "\ndescription: The " + name + " skill.\n---\nSteps.\n");
    }

    void git(std::vector<std::string> arguments) const
    {
        // HOME points at the fake home, so git looks for per-user configuration there and not in
        // the developer's own.
        ContextCore::ProcessRequest request {ContextCore::Testing::systemTool("git"), std::move(arguments),
            *home / ".claude/skills", {{"HOME", home->path().string()}, {"PATH", "/usr/bin:/bin"}}};
        const auto result = ContextCore::runProcess(request);
        QVERIFY(result.has_value() && result->exitStatus == 0);
    }

private slots:
    void initTestCase()
    {
        // The temporary settings are in place before the application starts.
        settings = std::make_unique<Testing::TemporarySettings>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        // Each name stands for one outcome of the audit: known to agent-config, recorded by the
        // skills tool, tracked by git, and two that nothing accounts for.
        for (const char* name : {"managed", "recorded", "tracked", "local-one", "local-two"})
            writeSkill(name);
        // One skill tracked in a repository with a GitHub origin.
        git({"init", "-q"});
        // This only writes the address into the repository's configuration; nothing is fetched.
        git({"remote", "add", "origin", "https://github.com/acme/skills.git"});
        // Being in git's index is enough to be tracked, so no commit is needed. The other skills
        // lie in the same work tree but stay untracked, and only one skill counts as being in a
        // repository.
        git({"add", "tracked/SKILL.md"});
        // The inventories: asm knows nothing, the skills tool recorded one, agent-config manages one.
        home->writeScript("tools/asm", "[ \"$*\" = 'list --json' ] || exit 7\nprintf '[]'");
        // The paths are known only at run time, so the inventory is built as JSON and then quoted
        // for the script.
        const std::string global = Json::array({{{"path", (*home / ".claude/skills/recorded").string()},
                                                   {"sourceUrl", "https://github.com/acme/recorded"}}})
                                       .dump();
        // The script answers exactly two command lines and exits with 7 on any other, so a changed
        // call shows up as a failure. Printing through '%s' keeps percent signs in the data from
        // being read as formats.
        home->writeScript("tools/npx",
            "case \"$*\" in\n  '--yes skills@1.7.0 list -g --json') printf '%s' " + quoted(global)
                + " ;;\n  '--yes skills@1.7.0 list --json') printf '[]' ;;\n  *) exit 7 ;;\nesac");
        const Json report {{"schemaVersion", 1}, {"generatedAt", "now"}, {"scope", "all registered targets"},
            {"repositoryDirty", false}, {"summary", {{"entryCount", 1}, {"problemCount", 0}, {"unmanagedCount", 0}}},
            {"skills",
                Json::array({{{"name", "managed"}, {"type", "github"},
                    {"physicalPath", (*home / ".claude/skills/managed").string()}, {"status", "ok"},
                    {"targets", Json::array()}}})},
            {"maintenance", {{"status", "healthy"}, {"scope", "hourly"}}}};
        // The report is encoded twice: the inner dump gives JSON text, the outer one turns that
        // text into a quoted string literal that JavaScript can read as it stands.
        home->write(".agent-config/bin/agent-config", "process.stdout.write(" + Json(report.dump()).dump() + ");\n");
        home->write(".agent-config/skills.lock.json", "{}");
        // Two Claude transcripts, last written on 1 and 30 March, with recent skill calls.
        const QDate today = QDate::currentDate();
        // The calls are dated relative to today so that they stay recent whenever the test runs.
        const auto first
            = home->write(".claude/projects/-w/first.jsonl", claudeSkillCall("local-one", today.addDays(-3), 1));
        const auto second
            = home->write(".claude/projects/-w/second.jsonl", claudeSkillCall("tracked", today.addDays(-1), 2));
        // The file times are set after the writing, which would otherwise replace them. They are
        // fixed, unlike the calls' own dates, so the range shown in the panel can be compared
        // literally.
        for (const auto& [file, day] : {std::pair {first, QDate(2026, 3, 1)}, std::pair {second, QDate(2026, 3, 30)}}) {
            QFile handle(QString::fromStdString(file.string()));
            // setFileTime() needs an open file. ReadWrite keeps the content, where WriteOnly alone
            // would empty it.
            QVERIFY(handle.open(QIODevice::ReadWrite));
            QVERIFY(handle.setFileTime(QDateTime(day, QTime(12, 0)), QFileDevice::FileModificationTime));
        }

        path = qgetenv("PATH");
        // The fake tools go in front and the old PATH stays behind them, so node and the scripts'
        // shell are still found. This has to happen before the launch.
        qputenv("PATH", QByteArray::fromStdString((*home / "tools").string()) + ":" + path);
        app = Testing::launchOver(home->path());
        QVERIFY(Testing::firstRefreshFinished(*app));
        app->window()->resize(1180, 900);
        app->model()->navigation().setSection(AppSection::skills);
        settle();
        // Later lines dereference the view, so its presence is checked first.
        QVERIFY(library());
        QTRY_VERIFY(library()->isVisible());
        QTRY_VERIFY(!library()->state().folderLoading());
    }

    void cleanupTestCase()
    {
        // The application goes before the home it reads from, and PATH is restored in between.
        app.reset();
        qputenv("PATH", path);
        home.reset();
    }

    void theAuditExplainsWhereTheSkillsCameFrom()
    {
        SourceAuditPanel* panel = library()->sourceAudit();
        QVERIFY(panel->isVisible());
        QVERIFY(panel->auditButton()->isEnabled());
        library()->scrollArea()->ensureWidgetVisible(panel, 0, 0);
        QTest::mouseClick(panel->auditButton(), Qt::LeftButton);
        QCOMPARE(panel->auditButton()->text(), QStringLiteral("Checking\u2026"));
        // The audit starts real processes, hence the long limit; the wait ends as soon as loading
        // does.
        QTRY_VERIFY_WITH_TIMEOUT(!library()->state().sourceAuditLoading(), 60000);
        settle();
        // The five skills add up: managed, recorded and tracked give one each, and local-one and
        // local-two are the 2 unresolved.
        QCOMPARE(panel->countsLabel()->text(),
            QStringLiteral("1 managed by agent-config \u00B7 1 recorded by Vercel skills \u00B7 0 verified GitHub "
                           "sources \u00B7 0 tool owned \u00B7 1 in Git repositories \u00B7 2 source unresolved"));
        // asm's empty list counts as an answer, not as a missing inventory.
        QVERIFY(!panel->unavailableLabel()->isVisible());
        QCOMPARE(panel->reviewButton()->text(), QStringLiteral("Review unresolved sources"));
        library()->scrollArea()->ensureWidgetVisible(panel, 0, 0);
        settle();
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("skill-sources-window"), 1180, 900)
                     .isEmpty());
        QTest::mouseClick(panel->reviewButton(), Qt::LeftButton);
        settle();
        // Only local-one and local-two remain while the review filter is on.
        QCOMPARE(library()->state().indexedRecords().size(), std::size_t(2));
        // The same button takes the filter off again, since the next slots use this window too.
        QTest::mouseClick(panel->reviewButton(), Qt::LeftButton);
        settle();
    }

    void theActivityReadCountsTheSkillsInUse()
    {
        RecordedActivityPanel* panel = library()->activityPanel();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->readButton()->text(), QStringLiteral("Read local history"));
        QTest::mouseClick(panel->readButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!app->model()->skillAnalysis().isSkillActivityLoading(), 60000);
        settle();
        // Each transcript names one skill, local-one and tracked, which makes 2.
        QCOMPARE(panel->countLabel()->text(),
            QStringLiteral("2 skill names have recorded activity in this view. Select one to see its agents, dates, "
                           "and evidence."));
        // The range comes from the files' modification times, not from the calls' timestamps,
        // which are only days old. On failure the message prints the whole label.
        QVERIFY2(panel->scanLabel()->text().contains(QStringLiteral("Claude: 2 files (2026-03-01 to 2026-03-30)")),
            qPrintable(panel->scanLabel()->text()));
        // The signal is emitted directly, which spares the test from opening a popup menu. Entry 2
        // is the choice that brings up the note about missing evidence.
        emit panel->filterMenu()->entryPicked(2);
        settle();
        QVERIFY(panel->noEvidenceNote()->isVisible());
        library()->scrollArea()->ensureWidgetVisible(panel, 0, 0);
        settle();
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("skill-activity-window"), 1180, 900)
                     .isEmpty());
        // Goes back to the first entry, so the filter does not carry over into the next slot.
        emit panel->filterMenu()->entryPicked(0);
        settle();
    }

    void aModeSwitchDuringAnAuditLeavesNoTrace()
    {
        SourceAuditPanel* panel = library()->sourceAudit();
        // The real audit, which tells when it has returned.
        auto returned = std::make_shared<std::atomic<bool>>(false);
        // The flag is shared by value with the function, which may still be running after the
        // panel that started it is gone. It is atomic because the audit may finish on another
        // thread.
        panel->setAuditFunction(
            [audit = SourceAuditPanel::defaultAudit(), returned](
                const std::vector<std::string>& paths, const std::filesystem::path& folder, std::stop_token stop) {
                // The stop token is passed on, so a cancelled audit reaches the real one just as
                // it would without the wrapper.
                ContextCore::ExternalSkillSourceAudit result = audit(paths, folder, std::move(stop));
                *returned = true;
                return result;
            });
        panel->auditSources();
        QVERIFY(library()->state().sourceAuditLoading());
        // The skills section's other mode and back: a new screen, whose state knows of no audit.
        QPointer<SkillLibraryView> before = library();
        app->model()->navigation().setSkillsMode(SkillsMode::ledger);
        settle();
        // The QPointer turns null when the view is destroyed, which proves that the old screen is
        // really gone and not just hidden.
        QTRY_VERIFY(!before);
        app->model()->navigation().setSkillsMode(SkillsMode::library);
        settle();
        // The view is looked up on every try and may not be there yet, hence the null check first.
        QTRY_VERIFY(library() && library()->isVisible());
        QVERIFY(!library()->state().sourceAuditLoading());
        // The audit of the screen that went is over: whatever it found had its chance to land.
        QTRY_VERIFY_WITH_TIMEOUT(returned->load(), 60000);
        // The flag is set just before the function returns its result, so pending events get a
        // turn before the state is checked.
        settle();
        QVERIFY(!library()->state().sourceAudit());
        QVERIFY(library()->state().externalSources().empty());
        // A narrower window for the last snapshot, which records how the panels fit into 900
        // pixels.
        app->window()->resize(900, 900);
        settle();
        library()->scrollArea()->ensureWidgetVisible(library()->activityPanel(), 0, 0);
        settle();
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("skill-panels-window-narrow"), 900, 900)
                     .isEmpty());
    }
};

// Real widgets are shown and rendered, so this test needs a full QApplication.
QTEST_MAIN(SkillLibraryPanelsEndToEndTests)
#include "SkillLibraryPanelsEndToEndTests.moc"

// The real window over a hostile home: a project folder whose name holds a line break, an escape
// sequence, a right-to-left override, a tag and a byte that is not UTF-8, and a CLAUDE.md that
// imports a /proc file and a FIFO; skills, a plugin, a saved memory and a session whose names hold
// control, bidirectional and Unicode tag characters. Nothing outside may reach the screen or
// assistive technology raw, on any screen, and the imports that are no regular files show as
// unreadable, in the row and in the preview.
#include "app/Cleanup/SkillCleanupDecisionSheet.h"
#include "app/Cleanup/SkillCleanupWorkbench.h"
#include "app/Core/FerrowindModel.h"
#include "app/Memory/MemoryEditorSheet.h"
#include "app/Memory/MemoryLibraryView.h"
#include "app/Plugins/PluginInventoryView.h"
#include "app/SessionTime/SessionTimeView.h"
#include "app/Shell/ContextDocumentPreviewSheet.h"
#include "app/Shell/ContextFileRow.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/HeaderButton.h"
#include "app/Shell/SearchField.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/Sidebar.h"
#include "app/SkillLibrary/OrganizationLedgerView.h"
#include "app/SkillLibrary/SkillLibraryView.h"
#include "app/Sources/ProjectDetail.h"
#include "app/Sources/ProjectRow.h"
#include "app/Sources/ProjectsContextView.h"
#include "app/Sources/SourceInventoryView.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

#include <sys/stat.h>

using namespace Ferrowind;

namespace {

// Unicode tag characters: invisible, and able to carry hidden text. A language tag and "A".
const std::string tags = "\xF3\xA0\x80\x81\xF3\xA0\x81\x81";
// A line break, an escape sequence, a tag, a right-to-left override and an invalid byte.
const std::string hostileName = "evil\nline\x1B[31m<img src=x>\xE2\x80\xAEtxt.exe\xFF";
const std::string hostileSkill = "skill\r\xE2\x80\xAE\x07<b>bold" + tags;
// A skill's own name (one line of front matter), a plugin's and a saved memory's.
const std::string hostileSkillName = "hostile\x1B[31m\xE2\x80\xAE<b>name" + tags;
const std::string hostilePlugin = "plug\x1B[2J\xE2\x80\xAEin<i>" + tags;
const std::string hostileMemory = "mem\x1B]0;title\x07\xE2\x81\xA6ory<u>" + tags;

// What must never reach the screen or assistive technology from outside text: control characters
// and bidirectional controls.
bool holdsRawControls(const QString& text)
{
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E
            || c == 0x200F || (c >= 0x202A && c <= 0x202E) || c == 0x2066 || c == 0x2067
            || (c >= 0xE0000 && c <= 0xE007F))
            return true;
    }
    return false;
}

// Every text a window shows or speaks: labels, buttons, accessible names, menu entries.
QStringList shownTexts(QWidget* top)
{
    QStringList texts;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.push_back(top);
    for (QWidget* widget : widgets) {
        texts << widget->accessibleName() << widget->toolTip();
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
    }
    for (QAction* action : top->findChildren<QAction*>())
        texts << action->text();
    return texts;
}

// Whether the window shows `fragment` somewhere (so a check of its texts is no empty pass).
bool shows(QWidget* top, const QString& fragment)
{
    for (const QString& text : shownTexts(top)) {
        if (text.contains(fragment))
            return true;
    }
    return false;
}

// Every text a widget shows or speaks, checked for raw controls; labels showing a tag are plain.
void checkOutsideTextIsShownSafely(QWidget* top)
{
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.push_back(top);
    for (QWidget* widget : widgets) {
        const QString where
            = QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" ") + widget->objectName();
        QVERIFY2(!holdsRawControls(widget->accessibleName()), qPrintable(where + widget->accessibleName()));
        // Read as shown, without the break opportunities a wrapping path carries.
        QVERIFY2(!widget->accessibleName().contains(QChar(0x200B)), qPrintable(where + widget->accessibleName()));
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->accessibleName().isEmpty())
            QVERIFY2(!label->text().contains(QChar(0x200B)), qPrintable(where + label->text()));
        QVERIFY2(!holdsRawControls(widget->accessibleDescription()), qPrintable(where));
        QVERIFY2(!holdsRawControls(widget->toolTip()), qPrintable(where + widget->toolTip()));
        QVERIFY2(!holdsRawControls(widget->windowTitle()), qPrintable(where));
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A document keeps its lines; nothing else may pass raw.
            QString shown = label->text();
            if (label->objectName() == QLatin1String("document"))
                shown.remove(QLatin1Char('\n')).remove(QLatin1Char('\t'));
            QVERIFY2(!holdsRawControls(shown), qPrintable(where + label->text()));
            // A link's own markup holds an address that went through the link helper.
            if (label->text().contains(u'<') && !label->property("ferrowindAccessibleLink").isValid())
                QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(where + label->text()));
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QVERIFY2(!holdsRawControls(button->text()), qPrintable(where + button->text()));
    }
    // Menu entries, as drawn and as announced.
    for (QMenu* menu : top->findChildren<QMenu*>()) {
        for (QAction* action : menu->actions()) {
            QVERIFY2(!holdsRawControls(action->text()), qPrintable(action->text()));
            QVERIFY2(!holdsRawControls(action->toolTip()), qPrintable(action->toolTip()));
        }
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu)) {
            for (int index = 0; index < face->childCount(); ++index) {
                if (QAccessibleInterface* entry = face->child(index))
                    QVERIFY2(
                        !holdsRawControls(entry->text(QAccessible::Name)), qPrintable(entry->text(QAccessible::Name)));
            }
        }
    }
}

// A Claude Code session in `cwd`: a prompt, a call of the skill named `skill`, the reply.
std::string claudeSession(const std::string& cwd, const std::string& skill)
{
    using Json = nlohmann::ordered_json;
    const QString day = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    const auto record = [&](std::string_view type, std::string_view time, std::string uuid) {
        return Json {{"type", type}, {"entrypoint", "cli"}, {"cwd", cwd}, {"sessionId", "hostile-1"},
            {"uuid", std::move(uuid)}, {"timestamp", day.toStdString() + "T" + std::string(time) + "Z"}};
    };
    Json prompt = record("user", "10:00:00.000", "u1");
    prompt["message"] = {{"role", "user"}, {"content", "do the thing"}};
    Json call = record("assistant", "10:00:05.000", "u2");
    call["message"] = {{"role", "assistant"},
        {"content",
            Json::array({{{"type", "tool_use"}, {"id", "t1"}, {"name", "Skill"}, {"input", {{"skill", skill}}}}})}};
    Json reply = record("assistant", "10:05:00.000", "u3");
    reply["message"] = {{"role", "assistant"}, {"stop_reason", "end_turn"},
        {"content", Json::array({{{"type", "text"}, {"text", "Done."}}})}};
    // The folder's invalid byte cannot go into JSON: it reads as U+FFFD there.
    const auto line
        = [](const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"; };
    return line(prompt) + line(call) + line(reply);
}

} // namespace

class HostileHomeWindowTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    std::unique_ptr<FerrowindApp> app;

    // The screen of type T that the window shows, if any.
    template <typename T> T* shown() const
    {
        for (T* screen : app->window()->findChildren<T*>()) {
            if (screen->isVisible())
                return screen;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        const std::string project = "Projects/" + hostileName;
        home->write(project + "/.git/HEAD", "ref");
        home->write(project + "/CLAUDE.md", "# Rules\n@environ.md @pipe.md @notes.md\n");
        home->symlink(project + "/environ.md", "/proc/self/environ");
        QCOMPARE(::mkfifo((home->path() / project / "pipe.md").c_str(), 0600), 0);
        home->write(project + "/notes.md", "notes");
        home->write(project + "/.claude/skills/" + hostileSkill + "/SKILL.md",
            "---\nname: hostile\ndescription: A skill with a hostile folder name.\n---\nBody\n");
        // Two identical copies of a skill with a hostile name and folder: a cleanup candidate.
        const std::string copy
            = "---\nname: " + hostileSkillName + "\ndescription: A hostile name, twice.\n---\nSame body\n";
        home->write(".claude/skills/" + hostileSkill + "/SKILL.md", copy);
        home->write(".agents/skills/" + hostileSkill + "/SKILL.md", copy);
        // A Claude plugin whose name and folder are hostile, registered and enabled.
        const std::string pluginKey = hostilePlugin + "@tools";
        const std::string version = ".claude/plugins/cache/tools/" + hostilePlugin + "/1.0";
        home->write(version + "/.claude-plugin/plugin.json",
            nlohmann::json {{"name", hostilePlugin}, {"version", "1.0"}, {"description", "Hostile\x1B[31m" + tags}}
                .dump());
        home->write(version + "/skills/" + hostileSkill + "/SKILL.md", copy);
        home->write(".claude/plugins/installed_plugins.json",
            nlohmann::json {{"version", 2},
                {"plugins",
                    {{pluginKey,
                        nlohmann::json::array({{{"installPath", (home->path() / version).string()}, {"scope", "user"},
                            {"version", "1.0"}}})}}}}
                .dump());
        home->write(".claude/settings.json", nlohmann::json {{"enabledPlugins", {{pluginKey, true}}}}.dump());
        // A saved memory with a hostile name.
        home->write(".codex/memories/" + hostileMemory + ".md", "Remember the build steps.\n");
        // A session in the hostile project that calls the hostile skill.
        home->write(".claude/projects/-hostile/hostile-1.jsonl",
            claudeSession((home->path() / project).string(), hostileSkillName));
        app = Testing::launchOver(home->path());
        QVERIFY(Testing::firstRefreshFinished(*app));
    }

    void cleanupTestCase()
    {
        app.reset();
        home.reset();
    }

    void unreadableImportsShowAsSuchAndNothingOutsideIsShownRaw()
    {
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        QVERIFY(root);
        QTest::mouseClick(root->sidebar()->projectsLink(), Qt::LeftButton);
        auto* projects = qobject_cast<ProjectsContextView*>(root->detail());
        QVERIFY(projects);
        QTRY_VERIFY(projects->isVisible());
        // Rows are built afresh when one unfolds: found by path each time.
        const auto hostileRow = [&]() -> ProjectRow* {
            for (ProjectRow* row : projects->rows()) {
                if (row->project().path.ends_with(hostileName))
                    return row;
            }
            return nullptr;
        };
        QVERIFY(hostileRow());
        QTest::mouseClick(hostileRow()->header(), Qt::LeftButton);
        QTRY_VERIFY(hostileRow() && hostileRow()->isExpanded() && hostileRow()->detail());
        ProjectRow* hostile = hostileRow();
        for (const auto& location : hostile->project().locations) {
            if (location.path == hostile->project().path)
                hostile->detail()->toggleLocation(location.id);
        }

        // The imports that are no regular files say so instead of a size; the real one has its size.
        QMap<QString, ContextFileRow*> rows;
        QTRY_VERIFY(!hostile->detail()->findChildren<ContextFileRow*>().isEmpty());
        for (ContextFileRow* row : hostile->detail()->findChildren<ContextFileRow*>())
            rows.insert(QString::fromStdString(row->item().name), row);
        for (const QString& name : {QStringLiteral("environ.md"), QStringLiteral("pipe.md")}) {
            QVERIFY2(rows.contains(name), qPrintable(name));
            QVERIFY(rows[name]->item().unreadable);
            auto* word = rows[name]->findChild<QLabel*>(QStringLiteral("unreadable"));
            QVERIFY2(word, qPrintable(name));
            QCOMPARE(word->text(), ContextFileRow::unreadableWord());
        }
        QVERIFY(rows.contains(QStringLiteral("notes.md")));
        QVERIFY(!rows[QStringLiteral("notes.md")]->item().unreadable);
        QVERIFY(!rows[QStringLiteral("notes.md")]->findChild<QLabel*>(QStringLiteral("unreadable")));
        app->window()->resize(1180, 740);
        QTest::qWait(200);
        for (QWidget* parent = rows[QStringLiteral("pipe.md")]; parent; parent = parent->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
                scroll->ensureWidgetVisible(rows[QStringLiteral("pipe.md")], 0, 120);
                break;
            }
        }
        QTest::qWait(300);
        // The long hostile paths put the rows in their taller compact form: each gets that height.
        for (ContextFileRow* row : rows) {
            QCOMPARE(row->layoutIndex(), 1);
            QVERIFY2(row->height() >= row->heightForWidth(row->width()), qPrintable(QString::number(row->height())));
        }
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("hostile-home-project"), 1180, 740)
                     .isEmpty());
        checkOutsideTextIsShownSafely(app->window());
        // The byte that is no UTF-8 shows as itself in the name and the path, not as U+FFFD.
        QCOMPARE(hostile->findChild<QLabel*>(QStringLiteral("projectName"))->text(),
            QStringLiteral("evil\\nline\\u{1B}[31m<img src=x>\\u{202E}txt.exe\\x{FF}"));
        QVERIFY(hostile->findChild<QLabel*>(QStringLiteral("projectPath"))
                    ->toolTip()
                    .contains(QStringLiteral("txt.exe\\x{FF}")));

        // The preview of /proc/self/environ never reads it: this process's environment stays unseen.
        auto* preview = rows[QStringLiteral("environ.md")]->findChild<QAbstractButton*>(QStringLiteral("preview"));
        QVERIFY(preview);
        QTest::mouseClick(preview, Qt::LeftButton);
        ContextDocumentPreviewSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = app->window()->findChild<ContextDocumentPreviewSheet*>()) != nullptr);
        QTRY_VERIFY(std::holds_alternative<ContextDocumentPreviewSheet::Failed>(sheet->state()));
        QCOMPARE(std::get<ContextDocumentPreviewSheet::Failed>(sheet->state()).sentence,
            ContextFileRow::unreadableSentence());
        QTest::qWait(50);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(sheet, QStringLiteral("hostile-home-preview"), 720, 520).isEmpty());
        checkOutsideTextIsShownSafely(sheet);
        sheet->reject();
    }

    void theInventoryShowsTheHostileSkillSafely()
    {
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        app->model()->navigation().setSourcesMode(SourcesMode::inventory);
        app->model()->navigation().setEvidenceOpen(true);
        SourceInventoryView* inventory = nullptr;
        QTRY_VERIFY((inventory = root->detail()->findChild<SourceInventoryView*>()) != nullptr);
        QTRY_VERIFY(inventory->isVisible());
        // One group is unfolded at a time: the project skills', where the hostile skill is.
        const auto projectSkills = [&]() -> QAbstractButton* {
            for (auto* header : inventory->findChildren<QAbstractButton*>(QStringLiteral("groupHeader"))) {
                auto* title = header->findChild<QLabel*>(QStringLiteral("groupSource"));
                if (title && title->text().endsWith(QStringLiteral("Project skills")))
                    return header;
            }
            return nullptr;
        };
        QTRY_VERIFY(projectSkills());
        if (ShellAccessibility::value(projectSkills()) != QStringLiteral("Expanded"))
            QTest::mouseClick(projectSkills(), Qt::LeftButton);
        QTRY_VERIFY(projectSkills() && ShellAccessibility::value(projectSkills()) == QStringLiteral("Expanded"));
        QTest::qWait(50);
        bool skillShown = false;
        for (ContextFileRow* row : inventory->findChildren<ContextFileRow*>())
            skillShown = skillShown || row->item().path.find(hostileSkill) != std::string::npos;
        QVERIFY(skillShown);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("hostile-home-inventory"), 1180, 740)
                     .isEmpty());
        checkOutsideTextIsShownSafely(app->window());
    }

    // The escaped forms the newer screens must show: a name's escape sequence and its tags.
    void theUsageAndTelemetryScreensShowHostileNamesSafely()
    {
        app->window()->resize(1180, 740);
        app->model()->navigation().setEvidenceOpen(false);
        app->model()->navigation().setSection(AppSection::overview);
        QTest::qWait(100);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("hostile-home-usage"), 1180, 740)
                     .isEmpty());
        checkOutsideTextIsShownSafely(app->window());

        app->model()->navigation().setSection(AppSection::telemetry);
        SessionTimeView* sessions = nullptr;
        QTRY_VERIFY((sessions = shown<SessionTimeView>()) != nullptr);
        QTRY_VERIFY(sessions->readButton() && sessions->readButton()->isEnabled());
        QTest::mouseClick(sessions->readButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(sessions->hasRead(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!app->model()->sessionTime().isSessionTimeLoading(), 60000);
        QTest::qWait(100);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("hostile-home-telemetry"), 1180, 740)
                     .isEmpty());
        checkOutsideTextIsShownSafely(app->window());
    }

    void theMemoryScreenShowsHostileNamesSafely()
    {
        app->model()->navigation().setSection(AppSection::memory);
        MemoryLibraryView* memory = nullptr;
        QTRY_VERIFY((memory = shown<MemoryLibraryView>()) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(memory->state().snapshot() && !memory->state().loading(), 60000);
        std::optional<ContextCore::MemoryEntry> hostile;
        for (const ContextCore::MemoryEntry& entry : memory->state().snapshot()->entries) {
            if (entry.path.find(hostileMemory) != std::string::npos)
                hostile = entry;
        }
        QVERIFY(hostile);
        memory->select(*hostile);
        QTRY_VERIFY(shows(app->window(), QStringLiteral("\\u{E0041}")));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("hostile-home-memory"), 1180, 740)
                     .isEmpty());
        checkOutsideTextIsShownSafely(app->window());
        // The editor sheet names the document in its title, heading and path.
        memory->openEditor(*hostile);
        MemoryEditorSheet* editor = nullptr;
        QTRY_VERIFY((editor = app->window()->findChild<MemoryEditorSheet*>()) != nullptr);
        QTRY_VERIFY(shows(editor, QStringLiteral("\\u{E0041}")));
        checkOutsideTextIsShownSafely(editor);
        const QPointer<MemoryEditorSheet> closing = editor;
        editor->reject();
        QTRY_VERIFY(!closing || !closing->isVisible());
    }

    void thePluginScreenShowsHostileNamesSafely()
    {
        app->model()->navigation().setSkillsMode(SkillsMode::plugins);
        app->model()->navigation().setSection(AppSection::skills);
        PluginInventoryView* plugins = nullptr;
        QTRY_VERIFY((plugins = shown<PluginInventoryView>()) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(plugins->snapshot() && !plugins->isLoading(), 60000);
        std::optional<std::string> id;
        for (const auto& entry : plugins->snapshot()->entries) {
            if (entry.name == hostilePlugin)
                id = entry.id();
        }
        QVERIFY(id);
        plugins->select(*id);
        QTRY_VERIFY(shows(app->window(), QStringLiteral("plug\\u{1B}")));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("hostile-home-plugins"), 1180, 740)
                     .isEmpty());
        checkOutsideTextIsShownSafely(app->window());
    }

    // The library's ledger: a path's hover text reads as its cell does, never reordered or split.
    void theSkillLibraryShowsHostilePathsSafely()
    {
        app->model()->navigation().setSkillsMode(SkillsMode::library);
        app->model()->navigation().setSection(AppSection::skills);
        SkillLibraryView* library = nullptr;
        QTRY_VERIFY((library = Testing::shownSkillLibrary(*app)) != nullptr && library->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!library->ledger()->rows().isEmpty(), 60000);
        QVERIFY(Testing::settleWork(app->model()->jobs()));
        Testing::settle();
        QStringList hovers;
        for (QLabel* label : library->ledger()->findChildren<QLabel*>()) {
            if (!label->toolTip().isEmpty())
                hovers << label->toolTip();
        }
        QVERIFY(!hovers.filter(QStringLiteral("skill\\r\\u{202E}\\u{7}&lt;b&gt;bold\\u{E0001}")).isEmpty());
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("hostile-home-library"), 1180, 740)
                     .isEmpty());
        checkOutsideTextIsShownSafely(app->window());
    }

    void theCleanupScreenShowsHostileNamesSafely()
    {
        app->model()->navigation().setSkillsMode(SkillsMode::cleanup);
        app->model()->navigation().setSection(AppSection::skills);
        SkillCleanupWorkbench* cleanup = nullptr;
        QTRY_VERIFY((cleanup = shown<SkillCleanupWorkbench>()) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(cleanup->state().assessment().has_value(), 60000);
        QTest::qWait(100);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("hostile-home-cleanup"), 1180, 740)
                     .isEmpty());
        checkOutsideTextIsShownSafely(app->window());
        // The folder search offers the hostile project, its path in the hover text too.
        cleanup->searchField()->setText(QStringLiteral("evil"));
        QTRY_VERIFY(!cleanup->matches()->findChildren<QAbstractButton*>().isEmpty());
        for (QAbstractButton* match : cleanup->matches()->findChildren<QAbstractButton*>()) {
            // The button's two lines: the name and the folder.
            for (const QString& line : match->text().split(QLatin1Char('\n')))
                QVERIFY2(!holdsRawControls(line), qPrintable(line));
            QVERIFY2(!holdsRawControls(match->toolTip()), qPrintable(match->toolTip()));
            QVERIFY2(!holdsRawControls(match->accessibleDescription()), qPrintable(match->accessibleDescription()));
            QVERIFY(match->toolTip().contains(QStringLiteral("\\u{202E}txt.exe")));
        }
        cleanup->searchField()->clear();
        // Each recommendation's sheet, titled and headed by the recommendation.
        const auto recommendations = cleanup->state().pageRecommendations();
        QVERIFY(!recommendations.empty());
        for (const auto& recommendation : recommendations) {
            cleanup->openDecision(recommendation);
            QTRY_VERIFY(cleanup->decisionSheet());
            // With a source chosen and its instructions read.
            cleanup->decisionSheet()->choose(recommendation.records.front().id);
            cleanup->decisionSheet()->readSelected();
            QTRY_VERIFY(cleanup->decisionSheet()->document().has_value());
            QTest::qWait(50);
            checkOutsideTextIsShownSafely(cleanup->decisionSheet());
            const QPointer<QWidget> closing = cleanup->decisionSheet();
            cleanup->decisionSheet()->close();
            QTRY_VERIFY(!closing || !closing->isVisible());
        }
    }
};

QTEST_MAIN(HostileHomeWindowTests)
#include "HostileHomeWindowTests.moc"

// The real window at 960 points over a home whose project, skill, plugin and memory names run to
// hundreds of characters: every screen keeps to the window's width, the long names elide, and
// the controls beside them stay in view.
#include "app/Cleanup/SkillCleanupWorkbench.h"
#include "app/Core/FerrowindModel.h"
#include "app/Memory/MemoryLibraryView.h"
#include "app/Plugins/PluginInventoryView.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/LineLimitedLabel.h"
#include "app/SkillLibrary/OrganizationLedgerView.h"
#include "app/SkillLibrary/SkillDetailView.h"
#include "app/SkillLibrary/SkillFolderControl.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryView.h"
#include "app/Sources/ProjectRow.h"
#include "app/Sources/ProjectsContextView.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Ferrowind;

namespace {

// A name of `length` characters with no place to break it, far too long for any row.
std::string longName(const std::string& start, std::size_t length)
{
    // The filler letter follows from the current length, so the same arguments give the same name
    // in each run: "longproject" has 11 characters, so the first one added is 'a' + 11, an 'l',
    // and after 'z' the letters start again at 'a'.
    std::string name = start;
    while (name.size() < length)
        name += static_cast<char>('a' + name.size() % 26);
    // Trims a start that is already longer than `length`; otherwise the loop has stopped at
    // exactly that size.
    return name.substr(0, length);
}

// The project and memory names become a folder and a file on disk, so they stay at 240 characters,
// below the usual limit of 255 bytes for one path component, even with ".md" added.
const std::string longProject = longName("longproject", 240);
// The skill and plugin names are written inside front matter and JSON, not used as path
// components, so they can go past what a file system accepts.
const std::string longSkill = longName("longskill", 300);
const std::string longPlugin = longName("longplugin", 300);
const std::string longMemory = longName("longmemory", 240);

// What sticks out past the window's right edge, shown: "class name 'text' at x". Only the
// innermost such widgets are named: their parents stick out because of them.
QStringList pastTheEdge(QWidget* window)
{
    // Collected in full before anything is reported, because telling the innermost widgets apart
    // needs the whole set.
    QList<QWidget*> wide;
    QStringList found;
    // The search is recursive and also returns widgets on hidden pages, which keep old geometry;
    // those and zero-width ones are skipped because they put nothing on screen.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->width() == 0)
            continue;
        // Inside a view that shows its horizontal scroll bar, a wide child is fine.
        bool scrolls = false;
        // The walk goes through all ancestors below the window, so a widget nested deep in a
        // scrolling view is excused as well as its direct content.
        for (QWidget* parent = widget->parentWidget(); parent && parent != window; parent = parent->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(parent))
                scrolls = scrolls || area->horizontalScrollBar()->isVisible();
        }
        if (scrolls)
            continue;
        // This is the x just after the widget's last pixel, in window coordinates. One pixel of
        // tolerance is left: in a window 960 wide, 961 passes and 962 is reported.
        const int right = widget->mapTo(window, QPoint(widget->width(), 0)).x();
        if (right <= window->width() + 1)
            continue;
        wide << widget;
    }
    // The ones asking for more than the window are named first: they widen the rest.
    std::ranges::stable_sort(wide, std::greater {},
        [window](QWidget* widget) { return widget->minimumSizeHint().width() > window->width(); });
    // A widget that contains another wide one is left out of the report. With a row, its layout
    // box and a label all too wide, the label alone is named.
    for (QWidget* widget : wide) {
        if (std::ranges::any_of(
                wide, [widget](QWidget* other) { return other != widget && widget->isAncestorOf(other); }))
            continue;
        const int right = widget->mapTo(window, QPoint(widget->width(), 0)).x();
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text().left(40);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text().left(40);
        // The three texts go in with one call, so a percent marker inside one of them is not
        // filled by another; the two numbers then take the places that remain.
        found << QStringLiteral("%1 %2 '%3' to x = %4 (at least %5)")
                     .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text)
                     .arg(right)
                     .arg(widget->minimumSizeHint().width());
    }
    return found;
}

} // namespace

// The slots run in declared order over one application and one home, built once in initTestCase.
// Window size, modes and selections carry over from slot to slot, so each slot sets the section,
// and the mode where one matters, before it measures.
class LongNamesWindowTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    // Declared before `app`, so even without the explicit resets the application would be
    // destroyed first and the home after it.
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    std::unique_ptr<FerrowindApp> app;

    // Finds a screen by its type. It returns null while no such screen is visible, which is why
    // callers poll it inside QTRY_VERIFY after changing the section.
    template <typename T> T* shown() const
    {
        for (T* screen : app->window()->findChildren<T*>()) {
            if (screen->isVisible())
                return screen;
        }
        return nullptr;
    }

    // The model's work over and every posted layout landed, so what is measured is what stays.
    void settled()
    {
        // Jobs are waited for first and the layout second, since results that arrive late can
        // change the layout again.
        QVERIFY(Testing::settleWork(app->model()->jobs()));
        Testing::settle();
    }

    // The window at `width`: nothing past its edge, and a snapshot to look at.
    void keepsToTheWindow(const QString& name, int width = 960)
    {
        // The resize comes before settling, so the layout work it causes is part of what is waited
        // for.
        app->window()->resize(width, 740);
        settled();
        // Measured before the snapshot but judged after it, so a width that fails still leaves a
        // picture to look at. The width is part of the picture's name, as in
        // "long-names-memory-1600", so two widths of one screen do not overwrite each other.
        const QStringList wide = pastTheEdge(app->window());
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), name + QStringLiteral("-%1").arg(width), width, 740)
                     .isEmpty());
        QVERIFY2(wide.isEmpty(), qPrintable(name + QStringLiteral(": ") + wide.join(QStringLiteral("; "))));
    }

private slots:
    void initTestCase()
    {
        // The temporary settings are in place before the application is launched, and they outlive
        // it: cleanupTestCase resets the app and the home but leaves these to the destructor.
        settings = std::make_unique<Testing::TemporarySettings>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        // Enough projects for two pages; the long one sorts last by name.
        for (int index = 0; index < 14; ++index) {
            // Counting from 10 keeps the names two digits long, p10 to p23, so sorting them as
            // text gives the same order as sorting them by number.
            const std::string project = "Projects/p" + std::to_string(10 + index);
            home->write(project + "/.git/HEAD", "ref");
            home->write(project + "/AGENTS.md", "# Rules\n");
        }
        home->write("Projects/" + longProject + "/.git/HEAD", "ref");
        home->write("Projects/" + longProject + "/AGENTS.md", "# Rules\n");
        // Two identical copies of a skill with a long name: a cleanup candidate.
        const std::string copy = "---\nname: " + longSkill + "\ndescription: A long name, twice.\n---\nSame body\n";
        // The folder is called "long" while the front matter carries the 300 characters. Both
        // files get the same bytes, which is what makes them identical copies.
        home->write(".claude/skills/long/SKILL.md", copy);
        home->write(".agents/skills/long/SKILL.md", copy);
        // A Claude plugin with a long name, registered and enabled.
        const std::string pluginKey = longPlugin + "@tools";
        // The "tools" in this path is the part after the '@' in the plugin key. The registry
        // entry, the enabled list and this folder have to agree on it.
        const std::string version = ".claude/plugins/cache/tools/long/1.0";
        home->write(version + "/.claude-plugin/plugin.json",
            nlohmann::json {{"name", longPlugin}, {"version", "1.0"}, {"description", "Long."}}.dump());
        home->write(version + "/skills/helper/SKILL.md", "---\nname: helper\ndescription: d\n---\nBody\n");
        // json::array is spelled out because bare braces become an object or a list depending on
        // their shape, and the install records have to be a list. The install path is absolute and
        // points inside the fixture home.
        home->write(".claude/plugins/installed_plugins.json",
            nlohmann::json {{"version", 2},
                {"plugins",
                    {{pluginKey,
                        nlohmann::json::array({{{"installPath", (home->path() / version).string()}, {"scope", "user"},
                            {"version", "1.0"}}})}}}}
                .dump());
        home->write(".claude/settings.json", nlohmann::json {{"enabledPlugins", {{pluginKey, true}}}}.dump());
        home->write(".codex/memories/" + longMemory + ".md", "Remember the build steps.\n");
        // A skill Claude reaches through a link: its Access tab offers to remove that link.
        home->write("library/audit-4489/SKILL.md", "---\nname: audit-4489\ndescription: d\n---\nBody\n");
        home->mkdir(".claude/skills");
        // The target lies outside the skill folders, so the skill's logical path under
        // .claude/skills differs from its resolved path under library. The Access tab test finds
        // the skill by that difference.
        home->symlink(".claude/skills/audit-4489", home->path() / "library/audit-4489");
        // Launched after the whole fixture is written, so the first refresh already meets all of
        // it.
        app = Testing::launchOver(home->path());
        QVERIFY(Testing::firstRefreshFinished(*app));
    }

    void cleanupTestCase()
    {
        // The application goes before the home it was launched over, so it is not left running
        // over a folder that is being taken away.
        app.reset();
        home.reset();
    }

    void theProjectsPagesKeepToTheWindow()
    {
        app->model()->navigation().setSection(AppSection::projects);
        ProjectsContextView* projects = nullptr;
        QTRY_VERIFY((projects = shown<ProjectsContextView>()) != nullptr);
        QTRY_VERIFY(!projects->rows().isEmpty());
        // The long name on whichever page, and the pagination of both in reach.
        bool longShown = false;
        // Both pages are visited and the long name is looked for on each, so the test does not
        // depend on which page the sorting puts it on.
        for (int page : {0, 1}) {
            projects->setPage(page);
            // The page is confirmed before its rows are read; otherwise the rows of the page
            // before could be counted.
            QTRY_VERIFY(projects->state().page() == page);
            for (ProjectRow* row : projects->rows())
                longShown = longShown || row->project().name == longProject;
            keepsToTheWindow(QStringLiteral("long-names-projects-page-%1").arg(page + 1));
            keepsToTheWindow(QStringLiteral("long-names-projects-page-%1").arg(page + 1), 1600);
        }
        // Without this the width checks could pass simply because the long project was not listed.
        QVERIFY(longShown);
    }

    void thePluginsScreenKeepsToTheWindow()
    {
        // The mode is set before the section, so the Skills section opens straight on the plugins
        // screen.
        app->model()->navigation().setSkillsMode(SkillsMode::plugins);
        app->model()->navigation().setSection(AppSection::skills);
        PluginInventoryView* plugins = nullptr;
        QTRY_VERIFY((plugins = shown<PluginInventoryView>()) != nullptr);
        // A snapshot alone is not enough, because one can be present while another load is
        // running. A minute is allowed instead of the default five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(plugins->snapshot() && !plugins->isLoading(), 60000);
        std::optional<std::string> id;
        for (const auto& entry : plugins->snapshot()->entries) {
            if (entry.name == longPlugin)
                id = entry.id();
        }
        // Fails here if the plugin was not discovered, before the empty optional would be
        // dereferenced.
        QVERIFY(id);
        // Selected before measuring, so the width is checked with the long-named plugin as the
        // current one.
        plugins->select(*id);
        keepsToTheWindow(QStringLiteral("long-names-plugins"));
        keepsToTheWindow(QStringLiteral("long-names-plugins"), 1600);
    }

    void theMemoryScreenKeepsToTheWindow()
    {
        app->model()->navigation().setSection(AppSection::memory);
        MemoryLibraryView* memory = nullptr;
        QTRY_VERIFY((memory = shown<MemoryLibraryView>()) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(memory->state().snapshot() && !memory->state().loading(), 60000);
        // Holds a copy of the entry, not a pointer into the snapshot, so it stays valid if the
        // snapshot is replaced.
        std::optional<ContextCore::MemoryEntry> entry;
        for (const ContextCore::MemoryEntry& candidate : memory->state().snapshot()->entries) {
            // Matched by a part of the path, since the file name has ".md" after the long name and
            // folders before it.
            if (candidate.path.find(longMemory) != std::string::npos)
                entry = candidate;
        }
        QVERIFY(entry);
        memory->select(*entry);
        keepsToTheWindow(QStringLiteral("long-names-memory"));
        keepsToTheWindow(QStringLiteral("long-names-memory"), 1600);
    }

    void theSkillLibraryKeepsToTheWindow()
    {
        app->model()->navigation().setSkillsMode(SkillsMode::library);
        app->model()->navigation().setSection(AppSection::skills);
        // The helper's result is tested for null before it is used, because the library may not be
        // built in the first polls.
        QTRY_VERIFY(Testing::shownSkillLibrary(*app) && Testing::shownSkillLibrary(*app)->isVisible());
        SkillLibraryView* library = Testing::shownSkillLibrary(*app);
        QTRY_VERIFY_WITH_TIMEOUT(!library->ledger()->rows().isEmpty(), 60000);
        keepsToTheWindow(QStringLiteral("long-names-library"));
        // The Folder menu lists the long project without growing as wide as the window.
        QMenu* folders = library->folderControl()->folderMenu();
        // Emitted by hand to run what is connected to the signal without opening a popup. The
        // count and the size hint below are read after that.
        emit folders->aboutToShow();
        QVERIFY(folders->actions().size() > 2);
        QVERIFY2(folders->sizeHint().width() < 700, qPrintable(QString::number(folders->sizeHint().width())));
        // The long name's row in view: its name and path end in "…", the whole name in the hover.
        library->scrollArea()->ensureWidgetVisible(library->ledger()->rows().front(), 0, 200);
        for (const int width : {960, 1600}) {
            keepsToTheWindow(QStringLiteral("long-names-library-table"), width);
            bool cut = false;
            for (auto* label : library->ledger()->findChildren<LineLimitedLabel*>()) {
                // text() still gives the whole name when the label is cut, so an exact comparison
                // finds it; shownLines() holds what is actually drawn.
                if (label->text() != QString::fromStdString(longSkill))
                    continue;
                QVERIFY(label->isCut());
                QVERIFY(label->shownLines().last().endsWith(QStringLiteral("…")));
                QVERIFY(label->toolTip().contains(QString::fromStdString(longSkill)));
                // The layout must give the label exactly the height its width calls for, with no
                // line clipped and no empty band below.
                QCOMPARE(label->height(), label->heightForWidth(label->width()));
                cut = true;
            }
            // Starts as false for each width, so a run in which no label carried the long name
            // fails instead of passing unchecked.
            QVERIFY(cut);
        }
    }

    // The Access tab's link button keeps inside the inspector on two lines, at both widths.
    void theAccessTabKeepsItsLinkButtonInside()
    {
        app->model()->navigation().setSkillsMode(SkillsMode::library);
        app->model()->navigation().setSection(AppSection::skills);
        SkillLibraryView* library = nullptr;
        QTRY_VERIFY((library = Testing::shownSkillLibrary(*app)) != nullptr && library->isVisible());
        std::optional<std::string> linked;
        // The lambda is called in place and QTRY evaluates it again at each poll, so the records
        // are searched afresh until a linked exposure turns up.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto& record : library->state().records()) {
                    for (const auto& exposure : record.exposures) {
                        if (exposure.logicalPath != exposure.resolvedPath)
                            linked = record.id;
                    }
                }
                return linked.has_value();
            }(),
            60000);
        library->state().setSelectedID(*linked);
        library->state().setTab(QStringLiteral("Access"));
        for (const int width : {960, 1600}) {
            app->window()->resize(width, 740);
            settled();
            // Looked up again for each width, after the resize has settled, so no pointer from the
            // earlier layout is used.
            auto* remove = library->inspector()->findChild<FerrowindButton*>(QStringLiteral("removeLink"));
            QVERIFY(remove);
            library->scrollArea()->ensureWidgetVisible(remove, 0, 100);
            settled();
            keepsToTheWindow(QStringLiteral("long-names-access-tab"), width);
            // Both rectangles are mapped to window coordinates; in their own coordinates each
            // would start at 0, 0 and the comparison would mean nothing.
            const QRect inside(
                remove->parentWidget()->mapTo(app->window(), QPoint(0, 0)), remove->parentWidget()->size());
            const QRect button(remove->mapTo(app->window(), QPoint(0, 0)), remove->size());
            QVERIFY2(inside.contains(button), qPrintable(QStringLiteral("%1 px").arg(width)));
            QVERIFY(remove->shownLines().size() <= 2);
            // Each line must leave 22 pixels of the button's width free: a button 200 wide allows
            // text of up to 178.
            for (const QString& line : remove->shownLines())
                QVERIFY(remove->fontMetrics().horizontalAdvance(line) <= remove->width() - 22);
        }
    }

    void theCleanupScreenKeepsToTheWindow()
    {
        app->model()->navigation().setSkillsMode(SkillsMode::cleanup);
        app->model()->navigation().setSection(AppSection::skills);
        SkillCleanupWorkbench* cleanup = nullptr;
        QTRY_VERIFY((cleanup = shown<SkillCleanupWorkbench>()) != nullptr);
        // The screen is visible before its assessment exists, so measuring at once could check a
        // page without the long names.
        QTRY_VERIFY_WITH_TIMEOUT(cleanup->state().assessment().has_value(), 60000);
        settled();
        keepsToTheWindow(QStringLiteral("long-names-cleanup"));
        keepsToTheWindow(QStringLiteral("long-names-cleanup"), 1600);
    }

    void theDiagnosticsKeepToTheWindow()
    {
        // The mode and the open evidence are set before the section. No particular widget is
        // looked up here, so settled() is what makes sure the page is up before it is measured.
        app->model()->navigation().setSourcesMode(SourcesMode::diagnostics);
        app->model()->navigation().setEvidenceOpen(true);
        app->model()->navigation().setSection(AppSection::projects);
        settled();
        keepsToTheWindow(QStringLiteral("long-names-diagnostics"));
        keepsToTheWindow(QStringLiteral("long-names-diagnostics"), 1600);
    }
};

// Creates the QApplication and runs the private slots. The .moc include after it is needed because
// a class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(LongNamesWindowTests)
#include "LongNamesWindowTests.moc"

/*
 * Checks the state behind the project list without any widgets: filtering, sorting, paging and
 * which project is expanded. The tests pass made-up projects to rows(), which returns the matching
 * ones in order, and visibleRows() then cuts out the current page. The state learns the counts
 * through projectsChanged(), so the paging tests call it before they move between pages. A last
 * test uses a temporary home with real folders to check how a chosen folder is resolved through a
 * symbolic link.
 */
#include "app/Sources/ChosenProjectFolder.h"
#include "app/Sources/ProjectsContextState.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"

#include "ContextCore/Support/LocalizedOrder.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace Ferrowind;
using ContextCore::AIContextItem;
using ContextCore::AIContextProject;
using ContextCore::AIContextProjectLocation;
using ContextCore::AIContextProjectLocationScope;
using ContextCore::AIContextProvider;

namespace {

// File count and size are plain totals, independent of fileNames, so a test can ask for seven
// files without listing them. The single location is added even when it holds no files.
AIContextProject project(const std::string& path, std::int64_t files, std::int64_t bytes = 0,
    std::vector<AIContextProvider> providers = {AIContextProvider::claude}, std::vector<std::string> fileNames = {})
{
    AIContextProject result;
    result.id = path;
    result.path = path;
    result.name = path.substr(path.rfind('/') + 1);
    result.projectItemCount = files;
    result.projectLogicalBytes = bytes;
    result.providers = std::move(providers);
    AIContextProjectLocation location;
    location.path = path;
    location.scope = AIContextProjectLocationScope::project;
    location.id = "Project:" + path;
    for (const std::string& name : fileNames) {
        AIContextItem item;
        item.id = item.path = path + "/" + name;
        item.name = name;
        location.items.push_back(item);
    }
    result.locations.push_back(location);
    return result;
}

// The parameter is a template, so the result of rows() can be passed in whatever container it
// uses, as long as it yields projects.
std::vector<std::string> paths(const auto& rows)
{
    std::vector<std::string> result;
    for (const AIContextProject& row : rows)
        result.push_back(row.path);
    return result;
}

std::vector<AIContextProject> numbered(int count)
{
    std::vector<AIContextProject> projects;
    // Numbering starts at 100 so that all names have three digits and sort the same as text and as
    // numbers. Twenty-five projects run from p100 to p124, and since each has one file, the path
    // decides their order.
    for (int i = 0; i < count; ++i)
        projects.push_back(project("/w/p" + std::to_string(100 + i), 1));
    return projects;
}

} // namespace

class ProjectsContextStateTests : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Two settings are needed: the Qt locale formats numbers, and this one governs the order
        // of names.
        ContextCore::LocalizedOrder::setLocale("en_US");
    }

    void firstDisplaySortsByFilesDescending()
    {
        ProjectsContextState state;
        QVERIFY(state.sort() == ProjectSort::files);
        QVERIFY(!state.ascending());
        QCOMPARE(state.provider(), QStringLiteral("All agents"));
        // The input is deliberately unsorted: counts of 1, 7 and 3 must come out as 7, 3, 1.
        const std::vector<AIContextProject> projects = {project("/w/b", 1), project("/w/a", 7), project("/w/c", 3)};
        QCOMPARE(paths(state.rows(projects)), (std::vector<std::string> {"/w/a", "/w/c", "/w/b"}));
    }

    void equalKeysOrderByPathInBothDirections()
    {
        const std::vector<AIContextProject> projects
            = {project("/w/z", 2, 10), project("/w/m", 5, 10), project("/w/a", 2, 10)};
        ProjectsContextState state;
        QCOMPARE(paths(state.rows(projects)), (std::vector<std::string> {"/w/m", "/w/a", "/w/z"}));
        // The direction turns the key but not the tie-break. /w/a and /w/z both have two files and
        // stay in that order while /w/m moves to the end. Sorting one way and reversing the list
        // would swap them.
        state.setAscending(true);
        QCOMPARE(paths(state.rows(projects)), (std::vector<std::string> {"/w/a", "/w/z", "/w/m"}));
        // All three sizes are 10, so the path alone decides, and both directions give the same
        // list.
        state.setSort(ProjectSort::size);
        QCOMPARE(paths(state.rows(projects)), (std::vector<std::string> {"/w/a", "/w/m", "/w/z"}));
        state.setAscending(false);
        QCOMPARE(paths(state.rows(projects)), (std::vector<std::string> {"/w/a", "/w/m", "/w/z"}));
    }

    void tiesOrderByTheCanonicalPath()
    {
        // "é" written decomposed sorts by its composed form, after "f", as the same name typed
        // composed would.
        const std::string decomposed = "/w/e\xCC\x81";
        // Compared byte by byte, the decomposed name starts with a plain e and would come before
        // f. Its composed form starts with byte C3, which is above f, and so it must come second.
        const std::vector<AIContextProject> projects = {project(decomposed, 2), project("/w/f", 2)};
        ProjectsContextState state;
        QCOMPARE(paths(state.rows(projects)), (std::vector<std::string> {"/w/f", decomposed}));
        // Two spellings of one path keep their order.
        const std::vector<AIContextProject> same = {project(decomposed, 2), project("/w/\xC3\xA9", 2)};
        // The two spellings compare as equal, so a stable sort is needed to keep them in the order
        // given.
        QCOMPARE(paths(state.rows(same)), (std::vector<std::string> {decomposed, "/w/\xC3\xA9"}));
    }

    void namesSortNaturally()
    {
        const std::vector<AIContextProject> projects
            = {project("/w/app10", 1), project("/w/Beta", 1), project("/w/app9", 1), project("/w/alpha", 1)};
        ProjectsContextState state;
        state.setSort(ProjectSort::name);
        state.setAscending(true);
        // Digits compare as numbers, which puts app9 before app10, and case does not split the
        // list: in byte order the capital in Beta would come first.
        QCOMPARE(
            paths(state.rows(projects)), (std::vector<std::string> {"/w/alpha", "/w/app9", "/w/app10", "/w/Beta"}));
        state.setAscending(false);
        QCOMPARE(
            paths(state.rows(projects)), (std::vector<std::string> {"/w/Beta", "/w/app10", "/w/app9", "/w/alpha"}));
    }

    void searchAndAgentFilter()
    {
        const std::vector<AIContextProject> projects = {
            project("/w/web", 1, 0, {AIContextProvider::claude, AIContextProvider::codex}),
            project("/w/api", 1, 0, {AIContextProvider::cursor}, {"style.mdc"}),
            project("/w/tool", 1, 0, {AIContextProvider::gemini}),
        };
        ProjectsContextState state;
        // A search of nothing but spaces counts as no search, so all three projects stay.
        state.setSearch(QStringLiteral("   "));
        QCOMPARE(state.rows(projects).size(), std::size_t {3});
        // No path or file name here contains this word, so the match must come from the project's
        // agents.
        state.setSearch(QStringLiteral("codex"));
        QCOMPARE(paths(state.rows(projects)), (std::vector<std::string> {"/w/web"}));
        // The text matches the file name style.mdc inside a location, regardless of case.
        state.setSearch(QStringLiteral("STYLE"));
        QCOMPARE(paths(state.rows(projects)), (std::vector<std::string> {"/w/api"}));
        // The search is cleared first so that the agent filter is tested alone. /w/web also has
        // Claude, which shows that one matching agent is enough.
        state.setSearch({});
        state.setProvider(QStringLiteral("Codex"));
        QCOMPARE(paths(state.rows(projects)), (std::vector<std::string> {"/w/web"}));
        QCOMPARE(ProjectsContextState::agentChoices(),
            (QStringList {u"All agents"_s, u"Codex"_s, u"Claude"_s, u"Agents"_s, u"Cursor"_s, u"Devin"_s, u"Grok"_s,
                u"Gemini"_s}));
    }

    void twentyFiveProjectsPageTwelveTwelveOne()
    {
        ProjectsContextState state;
        const auto rows = state.rows(numbered(25));
        // The first number is the total of projects and the second how many pass the filter. The
        // second sets the last page: 25 rows at 12 a page give pages 0 to 2.
        state.projectsChanged(25, static_cast<int>(rows.size()));
        QCOMPARE(ProjectsContextState::countCaption(static_cast<std::int64_t>(rows.size())),
            QStringLiteral("25 matching projects"));
        QCOMPARE(state.visibleRows(rows).size(), std::size_t {12});
        state.setPage(1);
        QCOMPARE(state.visibleRows(rows).size(), std::size_t {12});
        state.setPage(2);
        QCOMPARE(state.visibleRows(rows).size(), std::size_t {1});
        QCOMPARE(state.visibleRows(rows).front().path, std::string("/w/p124"));
        QCOMPARE(ProjectsContextState::countCaption(1234), QStringLiteral("1,234 matching projects"));
    }

    void changesCollapseAndReturnToTheFirstPage()
    {
        ProjectsContextState state;
        state.projectsChanged(30, 30);
        // Each change starts from page 1 with a project expanded, so a missing reset shows up. The
        // page is set before the toggle because setPage() itself collapses the expanded project. A
        // failed check returns from the lambda alone, so the remaining changes still run.
        const auto check = [&](auto change) {
            state.setPage(1);
            state.toggle("/w/x");
            change();
            QCOMPARE(state.page(), 0);
            QVERIFY(!state.selectedProjectID().has_value());
        };
        check([&] { state.setSearch(QStringLiteral("a")); });
        check([&] { state.setProvider(QStringLiteral("Codex")); });
        check([&] { state.setSort(ProjectSort::name); });
        check([&] { state.setAscending(true); });
        // Going from 30 to 31 projects counts as a change, while the repeated 31 below does not.
        check([&] { state.projectsChanged(31, 31); });

        // The same number of projects keeps the page and the expanded project.
        state.setPage(1);
        state.toggle("/w/x");
        state.projectsChanged(31, 31);
        QCOMPARE(state.page(), 1);
        QCOMPARE(state.selectedProjectID(), std::optional<std::string>("/w/x"));
        state.setPage(2);
        QVERIFY(!state.selectedProjectID().has_value());
    }

    void aPagePastTheEndIsClamped()
    {
        ProjectsContextState state;
        state.projectsChanged(30, 30);
        state.setPage(2);
        // A refresh with as many projects, of which fewer pass the filter.
        const auto rows = state.rows(numbered(13));
        // The total stays at 30, so there is no return to the first page. Thirteen rows fill pages
        // 0 and 1, so page 2 is pulled back to 1, which holds the one row left after the first
        // twelve.
        state.projectsChanged(30, static_cast<int>(rows.size()));
        QCOMPARE(state.page(), 1);
        QCOMPARE(state.visibleRows(rows).size(), std::size_t {1});
        // Even when told nothing, the list never shows an empty page past the end.
        state.setPage(7);
        // No projectsChanged() follows the jump to page 7, so visibleRows() has to limit the page
        // by the rows it is given.
        QCOMPARE(state.visibleRows(rows).size(), std::size_t {1});
    }

    void expandingOneCollapsesTheOther()
    {
        ProjectsContextState state;
        state.toggle("/a");
        state.toggle("/b");
        QCOMPARE(state.selectedProjectID(), std::optional<std::string>("/b"));
        // Toggling the expanded project again collapses it and leaves nothing selected.
        state.toggle("/b");
        QVERIFY(!state.selectedProjectID().has_value());
    }

    void projectSortRawValues()
    {
        QCOMPARE(toString(ProjectSort::size), QStringLiteral("Context size"));
        QVERIFY(projectSortFromString(QStringLiteral("Files")) == ProjectSort::files);
        // The lookup is case-sensitive and gives an empty optional for an unknown word, so callers
        // have to handle that case.
        QVERIFY(!projectSortFromString(QStringLiteral("files")).has_value());
    }

    void aLinkedFolderIsAddedByItsResolvedPathOnly()
    {
        ContextCore::Testing::FakeHome home;
        const auto real = home.mkdir("Projects/real");
        const auto link = home.symlink("Projects/linked", real);
        const ChosenProjectFolder chosen = ChosenProjectFolder::from(link);
        QCOMPARE(chosen.resolvedPath, real.string());
        // There is one root, the real folder. Listing the link as well would enter the same folder
        // under two paths.
        QCOMPARE(chosen.roots, (std::vector<std::filesystem::path> {real}));
        // A path ending in a slash has an empty last component in std::filesystem, so this form is
        // checked separately and must give the same root.
        const ChosenProjectFolder trailing = ChosenProjectFolder::from(link.string() + "/");
        QCOMPARE(trailing.roots, (std::vector<std::filesystem::path> {real}));

        const ChosenProjectFolder plain = ChosenProjectFolder::from(real);
        QCOMPARE(plain.resolvedPath, real.string());
        QCOMPARE(plain.roots, (std::vector<std::filesystem::path> {real}));
    }
};

QTEST_MAIN(ProjectsContextStateTests)
#include "ProjectsContextStateTests.moc"

/*
 * Checks how a list of context items is filtered, grouped by source label and paged eight groups
 * at a time. The tests pass hand-made items through filteredItems, groups and pageGroups in that
 * order, with filters, sort, page number and the one open group held in a SourceInventoryState.
 * The state does not hold the groups: the caller passes them in, and reports their number through
 * groupCountChanged so that the page can be clamped. Each test builds its own state, while the
 * locale set in initTestCase is shared by the whole run.
 */
#include "app/Sources/SourceInventoryState.h"

#include "ContextCore/Support/LocalizedOrder.h"

#include <QTest>

using namespace Ferrowind;
using ContextCore::AIContextFileSort;
using ContextCore::AIContextItem;
using ContextCore::AIContextKind;
using ContextCore::AIContextProvider;
using ContextCore::AIContextScope;

namespace {

// The path doubles as the id, so items need distinct paths to be told apart. The name is what
// follows the last slash: "/h/.codex/AGENTS.md" gives "AGENTS.md". For a path with no slash, rfind
// returns npos, and adding 1 wraps to 0, so the whole path becomes the name.
AIContextItem item(const std::string& path, const std::string& source,
    AIContextProvider provider = AIContextProvider::codex, AIContextKind kind = AIContextKind::instruction,
    AIContextScope scope = AIContextScope::global, std::int64_t bytes = 100,
    std::optional<std::string> resolved = std::nullopt)
{
    AIContextItem result;
    result.id = path;
    result.path = path;
    result.resolvedPath = std::move(resolved);
    result.name = path.substr(path.rfind('/') + 1);
    result.scope = scope;
    result.kind = kind;
    result.provider = provider;
    result.source = source;
    result.logicalBytes = bytes;
    return result;
}

// Gives each item a label of its own, so the number of groups equals count: 17 yields "Group 0" to
// "Group 16" with one item in each.
std::vector<AIContextItem> manyGroups(int count)
{
    std::vector<AIContextItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back(item("/h/f" + std::to_string(i), "Codex · Group " + std::to_string(i)));
    return items;
}

// Reduces groups to their labels in the order given, so that one comparison checks both the
// grouping and the order.
std::vector<std::string> sources(const std::vector<SourceGroup>& groups)
{
    std::vector<std::string> result;
    for (const SourceGroup& group : groups)
        result.push_back(group.source);
    return result;
}

} // namespace

class SourceInventoryStateTests : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The Qt default locale and the LocalizedOrder locale are separate settings. Both are
        // fixed here so that digit grouping and label order do not depend on the machine running
        // the tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ContextCore::LocalizedOrder::setLocale("en_US");
    }

    void emptyReportCountsZero()
    {
        SourceInventoryState state;
        const auto filtered = state.filteredItems({});
        const auto groups = state.groups(filtered);
        QCOMPARE(SourceInventoryState::countsLine(static_cast<std::int64_t>(filtered.size()),
                     SourceInventoryState::uniquePhysicalDocuments(filtered), static_cast<std::int64_t>(groups.size())),
            QStringLiteral("0 exposures · 0 physical files · 0 source groups"));
    }

    // The locale is passed explicitly, so the German case works although the default is English.
    // Only the digit separator changes, from 1,234 to 1.234; the words stay English, and a count
    // of 1 keeps the plural noun.
    void countsLineGroupsDigitsInTheLocale()
    {
        QCOMPARE(SourceInventoryState::countsLine(1234, 56, 7, QLocale(QLocale::English, QLocale::UnitedStates)),
            QStringLiteral("1,234 exposures · 56 physical files · 7 source groups"));
        QCOMPARE(SourceInventoryState::countsLine(1234, 1, 2, QLocale(QLocale::German, QLocale::Germany)),
            QStringLiteral("1.234 exposures · 1 physical files · 2 source groups"));
    }

    void physicalFilesCollapseExposuresAndLinks()
    {
        // The first item has no resolved path, so its own path identifies the document. The other
        // two resolve to that same path, which makes three exposures of one physical file.
        const std::vector<AIContextItem> items = {
            item("/h/.agents/skills/a/SKILL.md", "Agents · Shared skills", AIContextProvider::agents),
            item("/h/.codex/skills/a/SKILL.md", "Codex · Personal skills", AIContextProvider::codex,
                AIContextKind::skill, AIContextScope::global, 100, "/h/.agents/skills/a/SKILL.md"),
            item("/h/.claude/skills/a/SKILL.md", "Claude · Personal skills", AIContextProvider::claude,
                AIContextKind::skill, AIContextScope::global, 100, "/h/.agents/skills/a/SKILL.md"),
        };
        QCOMPARE(items.size(), std::size_t {3});
        QCOMPARE(SourceInventoryState::uniquePhysicalDocuments(items), std::int64_t {1});
    }

    void filtersAndSearch()
    {
        // The items are chosen so that each filter below keeps exactly one. The second has project
        // scope but the Claude provider, and the third has the project provider but global scope.
        const std::vector<AIContextItem> items = {
            item("/h/.codex/AGENTS.md", "Codex · Global instructions"),
            item("/h/p/CLAUDE.md", "Claude · Project instructions", AIContextProvider::claude,
                AIContextKind::instruction, AIContextScope::project),
            item("/h/lib/x/SKILL.md", "Project · Added skills", AIContextProvider::project, AIContextKind::skill,
                AIContextScope::global),
            item("/h/.claude/rules/r.md", "Claude · Rules", AIContextProvider::claude, AIContextKind::rule,
                AIContextScope::global, 1, "/h/codex/elsewhere.md"),
        };
        // One state carries through all the steps, so a filter stays in force until it is reset.
        SourceInventoryState state;
        QCOMPARE(state.filteredItems(items).size(), std::size_t {4});

        // Spaces and newlines only: no filter.
        state.setSearch(QStringLiteral("  \n "));
        QCOMPARE(state.filteredItems(items).size(), std::size_t {4});

        // Lower-case codex matches the label's provider name; the resolved path is not searched.
        state.setSearch(QStringLiteral("codex"));
        auto kept = state.filteredItems(items);
        QCOMPARE(kept.size(), std::size_t {1});
        QCOMPARE(kept.front().path, std::string("/h/.codex/AGENTS.md"));

        // "Project" as agent and as scope are independent filters.
        state.setSearch({});
        state.setProvider(QStringLiteral("Project"));
        kept = state.filteredItems(items);
        QCOMPARE(kept.size(), std::size_t {1});
        QCOMPARE(kept.front().path, std::string("/h/lib/x/SKILL.md"));
        // Without this reset the provider filter would still apply alongside the scope filter, and
        // no item here has both the project provider and project scope.
        state.setProvider(SourceInventoryState::allChoice());
        state.setScope(QStringLiteral("Project"));
        kept = state.filteredItems(items);
        QCOMPARE(kept.size(), std::size_t {1});
        QCOMPARE(kept.front().path, std::string("/h/p/CLAUDE.md"));

        state.setScope(SourceInventoryState::allChoice());
        state.setKind(QStringLiteral("Rule"));
        QCOMPARE(state.filteredItems(items).size(), std::size_t {1});
    }

    void groupsFollowLabelsInNaturalOrderWhateverTheFileSort()
    {
        // Four items make three groups, because b and d share a label. The mixed case of "project"
        // and the numbers 2 and 10 tell natural order from plain byte order, which would put app10
        // before app2.
        const std::vector<AIContextItem> items = {
            item("/h/b", "Project · app10", AIContextProvider::project, AIContextKind::instruction,
                AIContextScope::project, 5),
            item("/h/a", "project · app2", AIContextProvider::project, AIContextKind::instruction,
                AIContextScope::project, 50),
            item("/h/c", "Codex · Global instructions", AIContextProvider::codex, AIContextKind::instruction,
                AIContextScope::global, 1),
            item("/h/d", "Project · app10", AIContextProvider::project, AIContextKind::instruction,
                AIContextScope::project, 500),
        };
        SourceInventoryState state;
        const std::vector<std::string> expected = {"Codex · Global instructions", "project · app2", "Project · app10"};
        auto groups = state.groups(items);
        QCOMPARE(sources(groups), expected);
        QCOMPARE(groups[2].items[0].path, std::string("/h/b"));

        // Largest first now puts d (500 bytes) ahead of b (5 bytes) inside their group. The group
        // order must stay as it was, so neither the sort key nor the direction may reach the
        // labels.
        state.setSort(AIContextFileSort::size);
        state.setAscending(false);
        groups = state.groups(items);
        QCOMPARE(sources(groups), expected);
        QCOMPARE(groups[2].items[0].path, std::string("/h/d"));
        QCOMPARE(groups[2].items[1].path, std::string("/h/b"));
    }

    void changesReturnToTheFirstPageAndCloseTheGroup()
    {
        SourceInventoryState state;
        // The page is set before the group is opened, because turning the page closes an open
        // group. A failed check returns from this lambda only, so the later calls still run.
        const auto check = [&](auto change) {
            state.setPage(2);
            state.toggle("Codex · A");
            QVERIFY(state.expandedSource().has_value());
            change();
            QCOMPARE(state.page(), 0);
            QVERIFY(!state.expandedSource().has_value());
        };
        check([&] { state.setSearch(QStringLiteral("x")); });
        check([&] { state.setProvider(QStringLiteral("Codex")); });
        check([&] { state.setKind(QStringLiteral("Skill")); });
        check([&] { state.setScope(QStringLiteral("Global")); });
        check([&] { state.setSort(AIContextFileSort::kind); });
        check([&] { state.setAscending(false); });

        // Turning the page closes the open group; the same page keeps it.
        state.setPage(1);
        state.toggle("Codex · A");
        // setPage returns false when the page is already the current one, and then leaves the open
        // group alone.
        QVERIFY(!state.setPage(1));
        QVERIFY(state.expandedSource().has_value());
        state.setPage(2);
        QVERIFY(!state.expandedSource().has_value());
    }

    void oneGroupOpensAtATime()
    {
        SourceInventoryState state;
        // Toggling another label replaces the open one, and toggling the open label closes it.
        state.toggle("A");
        state.toggle("B");
        QCOMPARE(state.expandedSource(), std::optional<std::string>("B"));
        state.toggle("B");
        QVERIFY(!state.expandedSource().has_value());
    }

    void pageClampsWhenGroupsShrink()
    {
        SourceInventoryState state;
        // Forty groups fill pages 0 to 4, so page 3 is valid at first. Seventeen fill only pages 0
        // to 2, so the page drops to 2, which holds the single group left after 16.
        state.groupCountChanged(40);
        state.setPage(3);
        const auto groups = state.groups(manyGroups(17));
        state.groupCountChanged(static_cast<int>(groups.size()));
        QCOMPARE(state.page(), 2);
        QCOMPARE(state.pageGroups(groups).size(), std::size_t {1});

        // With no groups the page must settle at 0, not at a negative last page.
        state.groupCountChanged(0);
        QCOMPARE(state.page(), 0);
        QVERIFY(state.pageGroups({}).empty());
    }

    void pagesHoldEightGroups()
    {
        SourceInventoryState state;
        const auto groups = state.groups(manyGroups(17));
        QCOMPARE(state.pageGroups(groups).size(), std::size_t {8});
        state.setPage(1);
        QCOMPARE(state.pageGroups(groups).front().source, groups[8].source);
        // setPage does not clamp by itself; that happens in groupCountChanged. Page 5 would start
        // at group 40, past the 17 present, so pageGroups has to return an empty list.
        state.setPage(5);
        QVERIFY(state.pageGroups(groups).empty());
    }
};

QTEST_MAIN(SourceInventoryStateTests)
#include "SourceInventoryStateTests.moc"

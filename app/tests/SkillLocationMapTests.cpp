// The skill location map: its grouping, copy test and paging as plain code, then the widget with
// its paging row, route limits, copy warnings and the two hand-backs.
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/HeaderButton.h"
#include "app/Skills/SkillLocationMap.h"
#include "app/Skills/SkillLocationMapView.h"
#include "app/tests/TestSupport/SkillRecordBuilder.h"

#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"
#include "app/Shell/ShellStyle.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace Ferrowind;
using ContextCore::AgentRuntime;
using ContextCore::InvocationMode;
using ContextCore::SkillRecord;
using Testing::SkillRecordBuilder;

namespace {

// Turns a brace list of literals into a QStringList, decoding each one as UTF-8, so that a whole
// column of label texts can be compared in one QCOMPARE.
QStringList strings(std::initializer_list<const char*> texts)
{
    QStringList result;
    for (const char* text : texts)
        result.push_back(QString::fromUtf8(text));
    return result;
}

// One record per location: /home/dev/p<i>/skills/s<i>/SKILL.md.
std::vector<SkillRecord> spreadOver(int locations)
{
    // The folder below skills is the same `s` in every path; the `p<index>` part and the record's
    // name vary. Index 3 therefore lands in the location /home/dev/p3/skills, and no two records
    // share one.
    std::vector<SkillRecord> records;
    for (int index = 0; index < locations; ++index) {
        const std::string path = "/home/dev/p" + std::to_string(index) + "/skills/s/SKILL.md";
        records.push_back(SkillRecordBuilder(path, "s" + std::to_string(index)).route(path));
    }
    return records;
}

// `count` records in one folder.
std::vector<SkillRecord> inOneFolder(int count)
{
    std::vector<SkillRecord> records;
    for (int index = 0; index < count; ++index) {
        // Starting at 100 keeps the numbers three digits wide, so the order of the names as text
        // is also their order as numbers: s100, s101 and so on to s119 for 20 records.
        const std::string path = "/home/dev/.codex/skills/s" + std::to_string(100 + index) + "/SKILL.md";
        records.push_back(SkillRecordBuilder(path, "s" + std::to_string(100 + index)).route(path));
    }
    return records;
}

template <typename T> T* visibleChild(const QWidget* parent, const QString& name)
{
    for (T* child : parent->findChildren<T*>(name)) {
        if (child->isVisibleTo(parent->window()))
            return child;
    }
    return nullptr;
}

// Finds a row by its `locationID` property. The map holds rows for the current page alone, so an
// id on another page gives null, and callers check the result before using it. Look the row up
// again after a change that may rebuild the rows.
QWidget* rowFor(const SkillLocationMapView& map, const QString& id)
{
    for (QWidget* row : map.locationRows()) {
        if (row->property("locationID").toString() == id)
            return row;
    }
    return nullptr;
}

// The search goes through all levels below `parent` and takes hidden labels too. The result
// follows the order of the child objects, so comparing it with a full list checks the count and
// the order of the rows as well as their wording.
QStringList texts(const QWidget* parent, const QString& name)
{
    QStringList result;
    for (QLabel* label : parent->findChildren<QLabel*>(name))
        result.push_back(label->text());
    return result;
}

void settle()
{
    // processEvents() does not carry out deferred deletions by itself, so they are sent explicitly
    // first. Without this, rows replaced by a rebuild could still be found by findChildren and be
    // counted next to the new ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Writes `content` as the window shows it: on the themed canvas with the shell's style sheet.
QString saveThemed(QWidget* content, const QString& name, int width)
{
    // `page` lives on the stack and becomes the parent of `content` once the layout takes it. The
    // content is therefore destroyed when this function returns, so callers must pass a widget
    // made with new and must not use it afterwards.
    QWidget page;
    QuillonUI::qnTheme(&page, FerrowindTheme::palette());
    page.setStyleSheet(shellStyleSheet());
    QuillonUI::Testing::snapshotColumn(&page, 20, 12)->addWidget(content);
    // As high as the content needs at that width: wrapped and stacked parts are taller than their hints.
    page.ensurePolished();
    // The page is polished before this, because fonts and padding from the style sheet change the
    // measured height. The height is 0 when the layout does not depend on the width.
    const int height = page.layout()->hasHeightForWidth() ? page.layout()->totalHeightForWidth(width) : 0;
    return QuillonUI::Testing::saveSnapshot(&page, name, width, height);
}

} // namespace

// Qt Test runs each private slot as a test of its own, except that a slot ending in `_data` fills
// the table for the slot it is named after. The class has no members: each test builds its own
// records and view, so the tests do not depend on their order.
class SkillLocationMapTests : public QObject {
    Q_OBJECT
private slots:
    // Pins the rule for a location's id: the path up to and including the first whole component
    // spelled `skills`, or, when there is none, the folder two levels above the path.
    void locationIDs()
    {
        struct Case {
            const char* path;
            const char* id;
        };
        // In /a/skills/b/skills/c the first match wins, not the deepest. Without a match, /a/b/c/d
        // loses d and c and gives /a/b, and /a/b runs out at the root. A trailing slash adds no
        // level: /a/b/c/ is cut like /a/b/c and gives /a.
        const Case cases[] = {
            {"/a/b/skills/c/d", "/a/b/skills"},
            {"/a/skills/b/skills/c", "/a/skills"},
            {"/a/b/c/d", "/a/b"},
            // Only the lower-case spelling counts; the capital S falls back to two levels up.
            {"/a/b/Skills/c/SKILL.md", "/a/b/Skills"},
            {"/skills/c/SKILL.md", "/skills"},
            {"/a/b", "/"},
            // A 'k' elsewhere, and a "skills" that is not a whole component.
            {"/work/kits/skills/a/SKILL.md", "/work/kits/skills"},
            {"/a/my-skills/b/c/SKILL.md", "/a/my-skills/b"},
            {"/a/skillsets/b/SKILL.md", "/a/skillsets"},
            {"/a/b/c/", "/a"},
        };
        for (const Case& c : cases)
            QCOMPARE(QString::fromStdString(SkillLocationMap::locationID(c.path)), QString::fromUtf8(c.id));
    }

    // Feeds the records in a scrambled order, so that a correct result can come only from sorting:
    // by id for the locations, by name for the routes inside one, with ties left in their input
    // order.
    void locationsAreSortedByIdThenStablyByName()
    {
        // The last record has no route. It adds no location although it has a path, which is why
        // six records give only two locations.
        const std::vector<SkillRecord> records {
            SkillRecordBuilder("/x/skills/b/SKILL.md", "beta").route("/x/skills/b/SKILL.md"),
            SkillRecordBuilder("/a/skills/z/SKILL.md", "zeta").route("/a/skills/z/SKILL.md"),
            // Two routes of one name in one folder keep the records' and the exposures' order.
            SkillRecordBuilder("/a/skills/s1/SKILL.md", "same")
                .route("/a/skills/s1/SKILL.md")
                .route("/a/skills/s1-link/SKILL.md", "/a/skills/s1/SKILL.md"),
            SkillRecordBuilder("/a/skills/s2/SKILL.md", "same").route("/a/skills/s2/SKILL.md"),
            // Upper case before lower case (code-point order).
            SkillRecordBuilder("/a/skills/u/SKILL.md", "Upper").route("/a/skills/u/SKILL.md"),
            SkillRecordBuilder("/n/SKILL.md", "none"),
        };
        const auto locations = SkillLocationMap::locations(records);
        QCOMPARE(locations.size(), std::size_t(2));
        QCOMPARE(locations[0].id, std::string("/a/skills"));
        QCOMPARE(locations[1].id, std::string("/x/skills"));
        QStringList order;
        // A route is resolved against the records, so routeID() must get the same vector that the
        // locations were built from.
        for (const auto& route : locations[0].routes)
            order.push_back(QString::fromStdString(SkillLocationMap::routeID(route, records)));
        // Each expected id is the record's path followed directly by the route's path, with no
        // separator. The two routes of s1 share the first half and differ in the second, so the
        // linked one stays distinct from the direct one.
        QCOMPARE(order,
            strings({"/a/skills/u/SKILL.md/a/skills/u/SKILL.md", "/a/skills/s1/SKILL.md/a/skills/s1/SKILL.md",
                "/a/skills/s1/SKILL.md/a/skills/s1-link/SKILL.md", "/a/skills/s2/SKILL.md/a/skills/s2/SKILL.md",
                "/a/skills/z/SKILL.md/a/skills/z/SKILL.md"}));
        // Five routes, four sources, one of them reached through a link.
        QCOMPARE(SkillLocationMap::sourceIDs(locations[0], records).size(), std::size_t(4));
        // Only the s1-link route counts here, since its path differs from the target it was given;
        // the other four routes lead to themselves.
        QCOMPARE(SkillLocationMap::redirected(locations[0], records), 1);
        QVERIFY(SkillLocationMap::locations({}).empty());
    }

    // Three records share f1 across two folders, f2 occurs once, and two records have no
    // fingerprint at all. The last two must not be matched with each other just because both lack
    // one.
    void duplicatesNeedAFingerprintSharedByTwoIds()
    {
        const std::vector<SkillRecord> records {
            SkillRecordBuilder("/a/skills/1/SKILL.md").fingerprint("f1"),
            SkillRecordBuilder("/a/skills/2/SKILL.md").fingerprint("f1"),
            SkillRecordBuilder("/b/skills/3/SKILL.md").fingerprint("f1"),
            SkillRecordBuilder("/a/skills/4/SKILL.md").fingerprint("f2"),
            SkillRecordBuilder("/a/skills/5/SKILL.md"),
            SkillRecordBuilder("/a/skills/6/SKILL.md"),
        };
        // The copies may lie in the same folder or in different ones: 1 and 2 share /a/skills,
        // while 3 is in /b/skills, and all three are reported.
        QCOMPARE(SkillLocationMap::duplicateIDs(records),
            (std::set<std::string> {"/a/skills/1/SKILL.md", "/a/skills/2/SKILL.md", "/b/skills/3/SKILL.md"}));
        // The same record twice is one id, not a copy.
        const std::vector<SkillRecord> twice {records[3], records[3]};
        // `records[3]` is the one with f2. Its fingerprint now occurs twice, but under a single
        // id, so counting records instead of distinct ids would fail here.
        QVERIFY(SkillLocationMap::duplicateIDs(twice).empty());
    }

    // Checks the arithmetic that the widget relies on, without a widget: five locations to a page,
    // and eight more routes with each request.
    void pagingAndRouteLimits()
    {
        struct Case {
            std::size_t locations;
            int pages;
        };
        // The count is rounded up and is at least 1. Six locations need 2 pages and eleven need 3,
        // while an empty map still has one page.
        for (const Case c : {Case {0, 1}, Case {5, 1}, Case {6, 2}, Case {10, 2}, Case {11, 3}})
            QCOMPARE(SkillLocationMap::pageCount(c.locations), c.pages);
        // Pages count from 0. Page 2 of 11 locations starts at 2 * 5 = 10, and its end is cut from
        // 15 to 11, leaving one location.
        QCOMPARE(SkillLocationMap::pageStart(2, 11), std::size_t(10));
        QCOMPARE(SkillLocationMap::pageEnd(2, 11), std::size_t(11));
        // Page 4 would start at 20, past the end, so the start is cut to 11. A page number that
        // has become too large gives an empty range rather than one outside the list.
        QCOMPARE(SkillLocationMap::pageStart(4, 11), std::size_t(11));
        QVERIFY(!SkillLocationMap::hasNextPage(0, 5));
        QVERIFY(SkillLocationMap::hasNextPage(0, 6));
        QVERIFY(!SkillLocationMap::hasNextPage(2, 11));

        // Both ends hold: previous() on the first page stays at 0, and with 11 locations the third
        // next() stays on page 2, the last one.
        SkillLocationMap::Paging paging;
        paging.previous();
        QCOMPARE(paging.page(), 0);
        paging.next(11);
        paging.next(11);
        paging.next(11);
        QCOMPARE(paging.page(), 2);
        // A location that has never been expanded has a limit of 8. Two calls for /a raise it to 8
        // + 8 + 8 = 24 and leave /b alone, because limits are kept by location id.
        QCOMPARE(paging.routeLimit("/a"), 8);
        paging.showMore("/a");
        paging.showMore("/a");
        QCOMPARE(paging.routeLimit("/a"), 24);
        QCOMPARE(paging.routeLimit("/b"), 8);
        paging.reset();
        // Comparing with a fresh object shows that the page and the raised limits are both gone,
        // not just the page.
        QCOMPARE(paging, SkillLocationMap::Paging());
    }

    // Tests both sides of the page size. The views are shown offscreen before the checks, because
    // isVisible() is false for a child whose window has not been shown.
    void fiveLocationsShowNoPagingRowSixDo()
    {
        SkillLocationMapView five(spreadOver(5), {}, {});
        QuillonUI::Testing::showOffscreen(&five, 700, 900);
        QCOMPARE(five.locationRows().size(), 5);
        QVERIFY(!five.pagingRow()->isVisible());
        QVERIFY(!five.emptyLabel()->isVisible());

        SkillLocationMapView six(spreadOver(6), {}, {});
        QuillonUI::Testing::showOffscreen(&six, 700, 900);
        QVERIFY(six.pagingRow()->isVisible());
        QCOMPARE(six.pageLabel()->text(), QStringLiteral("1 / 2"));
        QVERIFY(!six.previousButton()->isEnabled());
        QVERIFY(six.nextButton()->isEnabled());
        // The sixth location waits on the second page, so the number of rows stays at five.
        QCOMPARE(six.locationRows().size(), 5);
    }

    // Eleven locations split into 5, 5 and 1. Two presses reach the last page, where only the way
    // back is enabled.
    void theLastOfThreePagesShowsOneLocation()
    {
        SkillLocationMapView map(spreadOver(11), {}, {});
        QuillonUI::Testing::showOffscreen(&map, 700, 900);
        QTest::mouseClick(map.nextButton(), Qt::LeftButton);
        QTest::mouseClick(map.nextButton(), Qt::LeftButton);
        settle();
        QCOMPARE(map.pageLabel()->text(), QStringLiteral("3 / 3"));
        QCOMPARE(map.locationRows().size(), 1);
        QVERIFY(!map.nextButton()->isEnabled());
        QVERIFY(map.previousButton()->isEnabled());
        QTest::mouseClick(map.previousButton(), Qt::LeftButton);
        settle();
        QCOMPARE(map.pageLabel()->text(), QStringLiteral("2 / 3"));
    }

    // `shownPerPress` lists the visible routes before each press and after the last one, so it is
    // one entry longer than `buttons`. For 20 routes the steps are 8, 16 and 20, and the buttons
    // announce 20 - 8 = 12 and then 20 - 16 = 4 remaining. Exactly 8 routes need no button.
    void routesShowEightAtATime_data()
    {
        QTest::addColumn<int>("routes");
        QTest::addColumn<QList<int>>("shownPerPress");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("8") << 8 << QList<int> {8} << QStringList {};
        QTest::newRow("9") << 9 << QList<int> {8, 9} << strings({"Show more entries (1 remaining)"});
        QTest::newRow("20") << 20 << QList<int> {8, 16, 20}
                            << strings({"Show more entries (12 remaining)", "Show more entries (4 remaining)"});
    }

    // Opens the single location and presses its button until all routes are shown, checking the
    // number of rows and the button's text at each step.
    void routesShowEightAtATime()
    {
        QFETCH(int, routes);
        QFETCH(QList<int>, shownPerPress);
        QFETCH(QStringList, buttons);
        SkillLocationMapView map(inOneFolder(routes), {}, {});
        QuillonUI::Testing::showOffscreen(&map, 700, 900);
        const std::string id = "/home/dev/.codex/skills";
        map.setLocationOpen(id, true);
        settle();
        for (int press = 0; press < shownPerPress.size(); ++press) {
            // The row is looked up afresh on each pass, since a press may replace it and a pointer
            // kept from the previous pass could be dangling after settle().
            QWidget* row = rowFor(map, QString::fromStdString(id));
            QVERIFY(row);
            QCOMPARE(row->findChildren<QWidget*>(QStringLiteral("routeRow")).size(), shownPerPress[press]);
            auto* more = row->findChild<FerrowindButton*>(QStringLiteral("showMore"));
            // On the last step everything is shown, so the button must be gone. Leaving here also
            // keeps `buttons[press]` within range, as that list has one entry fewer.
            if (press == shownPerPress.size() - 1) {
                QVERIFY(!more);
                break;
            }
            QVERIFY(more);
            QCOMPARE(more->text(), buttons[press]);
            QTest::mouseClick(more, Qt::LeftButton);
            settle();
        }
    }

    // Page and limits are kept while the records stay equal, and dropped together as soon as any
    // part of a record differs.
    void anyRecordChangeResetsPageAndRouteLimits()
    {
        std::vector<SkillRecord> records = spreadOver(11);
        const std::vector<SkillRecord> crowded = inOneFolder(20);
        // The crowded folder is one more location, which makes 12 in total and therefore three
        // pages.
        records.insert(records.end(), crowded.begin(), crowded.end());
        SkillLocationMapView map(records, {}, {});
        QuillonUI::Testing::showOffscreen(&map, 700, 900);
        // These call the view directly instead of pressing buttons. The route limit is addressed
        // by location id, so it can be raised without finding that location's row.
        map.nextPage();
        map.showMoreRoutes("/home/dev/.codex/skills");
        QCOMPARE(map.paging().page(), 1);
        QCOMPARE(map.paging().routeLimit("/home/dev/.codex/skills"), 16);

        // The same records change nothing.
        map.setRecords(records);
        QCOMPARE(map.paging().page(), 1);

        // One policy of one record is a change.
        records.front().policies.front().mode = InvocationMode::manualOnly;
        // The number of records, their paths and their names are all as before, so a comparison of
        // those alone would miss this change and keep the old page.
        map.setRecords(records);
        settle();
        QCOMPARE(map.paging().page(), 0);
        QCOMPARE(map.paging().routeLimit("/home/dev/.codex/skills"), 8);
        QCOMPARE(map.pageLabel()->text(), QStringLiteral("1 / 3"));
    }

    // One record with two routes: one leads to its own path, the other is a link to it. The counts
    // must tell routes from sources.
    void aLinkedRouteCountsAsARedirectedPathOfOneSource()
    {
        const std::vector<SkillRecord> records {
            SkillRecordBuilder("/home/dev/.agents/skills/fmt/SKILL.md", "fmt")
                .route("/home/dev/.agents/skills/fmt/SKILL.md")
                .route("/home/dev/.agents/skills/fmt-link/SKILL.md", "/home/dev/.agents/skills/fmt/SKILL.md")};
        SkillLocationMapView map(records, {}, {});
        QuillonUI::Testing::showOffscreen(&map, 700, 900);
        QWidget* row = rowFor(map, QStringLiteral("/home/dev/.agents/skills"));
        QVERIFY(row);
        // Two routes share one source, and only fmt-link differs from its target, which gives 2, 1
        // and 1. The wording is fixed, so the plural stays even for a count of one. The text is
        // already there before the location is opened.
        QCOMPARE(texts(row, QStringLiteral("locationCounts")),
            QStringList {QStringLiteral("2 routes → 1 physical sources · 1 redirected paths")});
        map.setLocationOpen("/home/dev/.agents/skills", true);
        settle();
        // Opening may rebuild the rows, so the earlier pointer is not reused.
        row = rowFor(map, QStringLiteral("/home/dev/.agents/skills"));
        QCOMPARE(row->findChildren<QWidget*>(QStringLiteral("routeRow")).size(), 2);
        // Only the linked route traces its target, in blue.
        const QList<QLabel*> targets = row->findChildren<QLabel*>(QStringLiteral("routeTarget"));
        QCOMPARE(targets.size(), 1);
        QCOMPARE(targets.front()->text(), QStringLiteral("/home/dev/.agents/skills/fmt/SKILL.md"));
        QCOMPARE(targets.front()->palette().color(QPalette::WindowText), FerrowindTheme::blue());
        // Both routes carry the record's name; the linked one is not named after its folder
        // fmt-link.
        QCOMPARE(texts(row, QStringLiteral("routeName")), strings({"fmt", "fmt"}));
        // The record has no fingerprint, so two routes to one source bring up neither the warning
        // nor the compare button.
        QVERIFY(!row->findChild<FerrowindButton*>(QStringLiteral("compareCopies")));
        QVERIFY(!row->findChild<QLabel*>(QStringLiteral("matchingElsewhere")));
    }

    // Follows one group of three copies over two locations, and a third location whose records
    // have no fingerprints. The two callbacks must get different sets: the whole group for
    // comparing, only the location's own sources for showing.
    void matchingCopiesWarnAndHandTheWholeGroupBack()
    {
        const std::vector<SkillRecord> records {
            SkillRecordBuilder("/h/here/skills/one/SKILL.md", "one")
                .route("/h/here/skills/one/SKILL.md")
                .fingerprint("f"),
            SkillRecordBuilder("/h/here/skills/two/SKILL.md", "two")
                .route("/h/here/skills/two/SKILL.md")
                .fingerprint("f"),
            SkillRecordBuilder("/h/there/skills/three/SKILL.md", "three")
                .route("/h/there/skills/three/SKILL.md")
                .fingerprint("f"),
            // Same content, no fingerprint: never a copy.
            SkillRecordBuilder("/h/blind/skills/a/SKILL.md", "a").route("/h/blind/skills/a/SKILL.md"),
            SkillRecordBuilder("/h/blind/skills/b/SKILL.md", "b").route("/h/blind/skills/b/SKILL.md"),
        };
        // The optionals tell a callback that was never called from one called with an empty set.
        // They are declared before the map, whose callbacks hold references to them, so they
        // outlive it.
        std::optional<std::set<std::string>> reviewed;
        std::optional<std::pair<QString, std::set<std::string>>> selected;
        SkillLocationMapView map(
            records,
            [&](const QString& id, const std::set<std::string>& ids) {
                selected = {id, ids};
            },
            [&](const std::set<std::string>& ids) { reviewed = ids; });
        QuillonUI::Testing::showOffscreen(&map, 700, 900);
        for (const char* id : {"/h/blind/skills", "/h/here/skills", "/h/there/skills"})
            map.setLocationOpen(id, true);
        settle();

        QWidget* here = rowFor(map, QStringLiteral("/h/here/skills"));
        QWidget* there = rowFor(map, QStringLiteral("/h/there/skills"));
        QWidget* blind = rowFor(map, QStringLiteral("/h/blind/skills"));
        QVERIFY(here && there && blind);
        auto* warning = here->findChild<QLabel*>(QStringLiteral("matchingElsewhere"));
        QVERIFY(warning);
        // The number counts this location's own sources that have a match in another location: one
        // and two here, only three in the other row.
        QCOMPARE(warning->text(), QStringLiteral("Matching instructions elsewhere: 2 sources · review before merging"));
        QCOMPARE(warning->palette().color(QPalette::WindowText), FerrowindTheme::amber());
        QCOMPARE(there->findChild<QLabel*>(QStringLiteral("matchingElsewhere"))->text(),
            QStringLiteral("Matching instructions elsewhere: 1 sources · review before merging"));
        QVERIFY(!blind->findChild<QLabel*>(QStringLiteral("matchingElsewhere")));
        QVERIFY(!blind->findChild<FerrowindButton*>(QStringLiteral("compareCopies")));

        // All sources with fingerprint f, whichever location they are in. Both rows must offer
        // this same group, hence 3 on each button although the locations hold 2 and 1.
        const std::set<std::string> group {
            "/h/here/skills/one/SKILL.md", "/h/here/skills/two/SKILL.md", "/h/there/skills/three/SKILL.md"};
        for (QWidget* row : {here, there}) {
            auto* compare = row->findChild<FerrowindButton*>(QStringLiteral("compareCopies"));
            QVERIFY(compare);
            QCOMPARE(compare->text(), QStringLiteral("Compare matching copies across locations (3 sources)"));
        }
        // Pressed in the location that holds one copy, so getting all three ids back shows that
        // the set is not limited to the row's own sources.
        QTest::mouseClick(there->findChild<FerrowindButton*>(QStringLiteral("compareCopies")), Qt::LeftButton);
        QVERIFY(reviewed);
        QCOMPARE(*reviewed, group);

        // No settle() has run since `here` was looked up, so the pointer is still good after the
        // first press.
        auto* show = here->findChild<FerrowindButton*>(QStringLiteral("showSources"));
        QCOMPARE(show->text(), QStringLiteral("Show these 2 sources in the library"));
        QTest::mouseClick(show, Qt::LeftButton);
        QVERIFY(selected);
        QCOMPARE(selected->first, QStringLiteral("/h/here/skills"));
        QCOMPARE(
            selected->second, (std::set<std::string> {"/h/here/skills/one/SKILL.md", "/h/here/skills/two/SKILL.md"}));
    }

    // Covers the text parts of a route row, with one record that a single agent can use and one
    // that none can.
    void routeRowsNameScopeOwnerAndAgents()
    {
        // The source of lint lies in the plugin cache, but its route is in the work folder.
        // Locations follow the route, so both records meet in /home/dev/work/.claude/skills.
        const std::vector<SkillRecord> records {
            SkillRecordBuilder("/home/dev/.claude/plugins/cache/m/p/skills/lint/SKILL.md", "lint")
                .route("/home/dev/work/.claude/skills/lint/SKILL.md",
                    "/home/dev/.claude/plugins/cache/m/p/skills/lint/SKILL.md", ContextCore::AIContextScope::project,
                    ContextCore::AIContextProvider::claude)
                .runtimePolicy(AgentRuntime::codex, InvocationMode::unsupported, false)
                .runtimePolicy(AgentRuntime::cursor, InvocationMode::unsupported, false)
                .runtimePolicy(AgentRuntime::devin, InvocationMode::unsupported, false)
                .runtimePolicy(AgentRuntime::grok, InvocationMode::unsupported, false),
            SkillRecordBuilder("/home/dev/work/.claude/skills/hidden/SKILL.md", "hidden")
                .route("/home/dev/work/.claude/skills/hidden/SKILL.md")
                .runtimePolicy(AgentRuntime::codex, InvocationMode::unsupported, false)
                .runtimePolicy(AgentRuntime::claude, InvocationMode::unsupported, false)
                .runtimePolicy(AgentRuntime::cursor, InvocationMode::unsupported, false)
                .runtimePolicy(AgentRuntime::devin, InvocationMode::unsupported, false)
                .runtimePolicy(AgentRuntime::grok, InvocationMode::unsupported, false),
        };
        SkillLocationMapView map(records, {}, {});
        QuillonUI::Testing::showOffscreen(&map, 700, 900);
        map.setLocationOpen("/home/dev/work/.claude/skills", true);
        settle();
        QWidget* row = rowFor(map, QStringLiteral("/home/dev/work/.claude/skills"));
        QVERIFY(row);
        QCOMPARE(texts(row, QStringLiteral("routeName")), strings({"hidden", "lint"}));
        // Scope and provider come from the arguments of route(), not from the folder. The hidden
        // record passes none and gets Global and Codex although it lies below .claude, while lint
        // passes project and claude.
        QCOMPARE(texts(row, QStringLiteral("routeOrigin")),
            strings({"Global · Codex · Local", "Project · Claude · Plugin managed"}));
        // Four agents are switched off for lint, which leaves Claude. All five are off for hidden,
        // so the fallback wording takes the place of an empty list.
        QCOMPARE(texts(row, QStringLiteral("routeAgents")),
            strings({"Available to: no known agent", "Available to: Claude"}));
    }

    // Checks the empty state twice: with no records at all, and after setRecords() brings in one
    // that has no route.
    void noRecordsShowOnlyTheEmptyText()
    {
        SkillLocationMapView map({}, {}, {});
        QuillonUI::Testing::showOffscreen(&map, 700, 600);
        QVERIFY(map.emptyLabel()->isVisible());
        QCOMPARE(map.emptyLabel()->text(),
            QStringLiteral("No skill locations found in this scan. Add a search location from More."));
        QVERIFY(map.locationRows().isEmpty());
        QVERIFY(!map.pagingRow()->isVisible());
        // Records without exposures place nothing either.
        map.setRecords({SkillRecordBuilder("/n/skills/x/SKILL.md")});
        settle();
        QVERIFY(map.emptyLabel()->isVisible());
    }

    void snapshot()
    {
        // Six locations keep the paging row in the picture. The two records added below go into
        // the existing p0 and p1 folders, so there are still six; they bring a redirected route
        // and a pair of matching copies.
        std::vector<SkillRecord> records = spreadOver(6);
        records.push_back(SkillRecordBuilder("/home/dev/p0/skills/t/SKILL.md", "linked")
                              .route("/home/dev/p0/skills/t/SKILL.md", "/home/dev/shared/t/SKILL.md")
                              .fingerprint("f"));
        records.push_back(SkillRecordBuilder("/home/dev/p1/skills/t/SKILL.md", "copy")
                              .route("/home/dev/p1/skills/t/SKILL.md")
                              .fingerprint("f"));
        // Made with new because saveThemed() hands it to a page that destroys it.
        auto* map = new SkillLocationMapView(records, {}, {});
        map->setLocationOpen("/home/dev/p0/skills", true);
        // An empty string from saving counts as a failure.
        QVERIFY(!saveThemed(map, QStringLiteral("skill-location-map"), 720).isEmpty());
    }
};

// The test class is declared in this source file, so its moc output has to be included below for
// Q_OBJECT to link.
QTEST_MAIN(SkillLocationMapTests)
#include "SkillLocationMapTests.moc"

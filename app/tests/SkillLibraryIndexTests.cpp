// The skill library's index over plain records, without a model: what each filter keeps, the sort
// order, the page of eight, and the rules that keep page, selection and ticks consistent when the
// filters or the records change.
#include "app/SkillLibrary/SkillLibraryIndex.h"
#include "app/tests/TestSupport/SkillRecordBuilder.h"

#include <QTest>

#include <functional>
#include <memory>

using namespace Ferrowind;
using ContextCore::AgentRuntime;
using ContextCore::InvocationMode;
using ContextCore::SkillOwnership;
using ContextCore::SkillRecord;
using ContextCore::SkillSortField;
using Testing::SkillRecordBuilder;

namespace {

using Ids = std::vector<std::string>;

// The test's own list, which outlives the index: shared without an owner.
SkillLibraryIndex::Records held(const std::vector<SkillRecord>& records)
{
    // This is the aliasing constructor: an empty owner plus the vector's address. The pointer
    // reads normally but keeps nothing alive, so the vector must be declared before the index and
    // stay in place while the index uses it.
    return {SkillLibraryIndex::Records(), &records};
}

// Sets filters and marks on the index and may hand an activity probe over.
using Setup = std::function<void(SkillLibraryIndex&, SkillLibraryIndex::ActivityProbe&)>;

// The path is also the record's id in these tests: selection, ticks, tags, favourites and map
// locations name skills by it.
std::string path(const std::string& name)
{
    return "/home/u/skills/" + name + "/SKILL.md";
}

const std::string archivedPath = "/home/u/archives/epsilon/SKILL.md";
const std::string pluginPath = "/home/u/.claude/plugins/cache/p/skills/zeta/SKILL.md";

// Four local skills (beta and gamma are copies; beta is hidden from Claude and listed under
// "Project skills"), an archived one and a plugin's.
std::vector<SkillRecord> fixture()
{
    // The records are built out of name order, so an expected list in name order shows that the
    // index sorted them.
    SkillRecordBuilder alpha(path("alpha"), "alpha");
    alpha.route(path("alpha"));
    alpha.record.description = "Drafts the release notes.";
    SkillRecordBuilder beta(path("beta"), "beta");
    // beta and gamma share this 64-character fingerprint, which makes each count as 2 copies.
    // alpha and delta are given none.
    beta.route(path("beta")).fingerprint(std::string(64, 'b'));
    // back() needs a non-empty list of exposures, so this comes after route().
    beta.record.exposures.back().source = "Project skills";
    // Two rows rest on this policy: beta drops out of what Claude reaches, yet is the one record
    // found as unverified.
    beta.runtimePolicy(AgentRuntime::claude, InvocationMode::unverified, false);
    SkillRecordBuilder gamma(path("gamma"), "gamma");
    gamma.route(path("gamma")).fingerprint(std::string(64, 'b'));
    SkillRecordBuilder delta(path("delta"), "delta");
    // This policy concerns Codex alone, so delta still appears among the skills Claude reaches.
    delta.route(path("delta")).runtimePolicy(AgentRuntime::codex, InvocationMode::manualOnly, true);
    // The positions matter: gamma is at index 4, where aNewRecordListResetsWhatDependsOnIt()
    // erases it.
    return {alpha, SkillRecordBuilder(archivedPath, "epsilon").route(archivedPath), beta, delta, gamma,
        SkillRecordBuilder(pluginPath, "zeta").route(pluginPath)};
}

// `count` local skills named skill-00 ….
std::vector<SkillRecord> numbered(int count)
{
    std::vector<SkillRecord> made;
    for (int index = 0; index < count; ++index) {
        // Padding to two digits makes text order equal number order: skill-09 comes before
        // skill-10, while an unpadded skill-9 would come after it. This holds for up to 100
        // records.
        const std::string name = QStringLiteral("skill-%1").arg(index, 2, 10, QLatin1Char('0')).toStdString();
        made.push_back(SkillRecordBuilder(path(name), name).route(path(name)));
    }
    return made;
}

// Keeps the order of the pointers it is given, so comparing the result checks sorting as well as
// filtering.
Ids names(const std::vector<const SkillRecord*>& records)
{
    Ids result;
    for (const SkillRecord* record : records)
        result.push_back(record->name);
    return result;
}

SkillLibraryIndex::ActivityProbe observing(std::set<std::string> names)
{
    // The lambda owns the set, so the probe can be kept and called after observing() has returned.
    // It matches by name, not by path.
    return [names = std::move(names)](const SkillRecord& record) { return names.contains(record.name); };
}

ContextCore::ExternalSkillSourceEvidence evidence(ContextCore::ExternalSkillSourceEvidence::Kind kind)
{
    // Only the kind is filled in; the other fields keep their defaults.
    ContextCore::ExternalSkillSourceEvidence result;
    result.kind = kind;
    return result;
}

} // namespace

// QTest stores the cells of a data table by meta type, so both column types are declared to it
// here, outside any namespace as the macro requires.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Ids)

class SkillLibraryIndexTests : public QObject {
    Q_OBJECT

private slots:
    void filtersAndSort_data()
    {
        // Each row carries a function instead of filter values. filtersAndSort() runs it between
        // resetRecords() and rebuild().
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Ids>("expected");
        using F = SkillLibraryIndex::Filters;
        // Turns a change of filters alone into a full Setup and ignores the probe. `change` is
        // captured by value because the row runs after this function has returned.
        const auto with = [](std::function<void(F&)> change) {
            return Setup([change](SkillLibraryIndex& index, auto&) { change(index.filters()); });
        };

        // With nothing changed the row pins the defaults: local skills only, by name, ascending.
        QTest::newRow("local skills by name, archived ones left out")
            << with([](F&) {}) << Ids {"alpha", "beta", "delta", "gamma"};
        // An ownership without a value means no restriction, so the archived epsilon and the
        // plugin's zeta join the four local skills.
        QTest::newRow("every owner") << with([](F& f) { f.ownership.reset(); })
                                     << Ids {"alpha", "beta", "delta", "epsilon", "gamma", "zeta"};
        QTest::newRow("plugins") << with([](F& f) { f.ownership = SkillOwnership::plugin; }) << Ids {"zeta"};
        QTest::newRow("descending") << with([](F& f) { f.ascending = false; })
                                    << Ids {"gamma", "delta", "beta", "alpha"};
        // Equal keys go by id also when descending.
        QTest::newRow("most copies first, equal counts by id") << with([](F& f) {
            // beta and gamma have 2 copies and come first; alpha and delta have no twin. Within
            // each pair the smaller path leads, although the sort is descending.
            f.sortField = SkillSortField::copies;
            f.ascending = false;
        }) << Ids {"beta", "gamma", "alpha", "delta"};
        // Both words occur in alpha's description, "Drafts the release notes.", in the other order
        // and in other letter case.
        QTest::newRow("every word, in any order")
            << with([](F& f) { f.query = QStringLiteral("NOTES drafts"); }) << Ids {"alpha"};
        // alpha holds "drafts" but not "deploy", and one word out of two is not enough.
        QTest::newRow("a word no record holds")
            << with([](F& f) { f.query = QStringLiteral("drafts deploy"); }) << Ids {};
        QTest::newRow("the whole query in a tag") << Setup([](SkillLibraryIndex& index, auto&) {
            index.setTags({{path("delta"), QStringLiteral("Weekly Ops")}});
            index.filters().query = QStringLiteral("weekly ops");
        }) << Ids {"delta"};
        // Both words are in the tag, but not in this order. Unlike the record's own text, a tag is
        // not searched word by word.
        QTest::newRow("a tag only as typed") << Setup([](SkillLibraryIndex& index, auto&) {
            index.setTags({{path("delta"), QStringLiteral("Weekly Ops")}});
            index.filters().query = QStringLiteral("ops weekly");
        }) << Ids {};
        QTest::newRow("favourites") << Setup([](SkillLibraryIndex& index, auto&) {
            // The plugin's skill is a favourite too, but ownership is still local: the filters
            // narrow each other.
            index.setFavorites({path("gamma"), pluginPath});
            index.filters().favoriteOnly = true;
        }) << Ids {"gamma"};
        QTest::newRow("unresolved sources") << Setup([](SkillLibraryIndex& index, auto&) {
            using Kind = ContextCore::ExternalSkillSourceEvidence::Kind;
            // Only an entry of the unresolved kind counts. alpha has a source, and delta and
            // gamma, which have no entry at all, are left out too.
            index.setExternalSources(
                {{path("beta"), evidence(Kind::unresolved)}, {path("alpha"), evidence(Kind::github)}});
            index.filters().unresolvedSourcesOnly = true;
        }) << Ids {"beta"};
        // A set that is present but empty differs from no set: the first keeps nothing, the second
        // does not filter.
        QTest::newRow("an empty map location keeps nothing")
            << with([](F& f) { f.mapSkillIDs = std::set<std::string> {}; }) << Ids {};
        // The archived skill belongs to the location but is still dropped by the default ownership
        // filter.
        QTest::newRow("the map location's skills") << with([](F& f) {
            f.mapSkillIDs = std::set<std::string> {path("alpha"), archivedPath};
        }) << Ids {"alpha"};
        QTest::newRow("an exposure source") << with([](F& f) { f.location = "Project skills"; }) << Ids {"beta"};
        // beta is missing because its policy for Claude is switched off.
        QTest::newRow("what the agent reaches")
            << with([](F& f) { f.agent = AgentRuntime::claude; }) << Ids {"alpha", "delta", "gamma"};
        // beta is not reached by Claude, so applying the reach here as well would hide the very
        // record to review.
        QTest::newRow("needs review with an agent ignores its reach") << with([](F& f) {
            f.agent = AgentRuntime::claude;
            f.invocation = InvocationMode::unverified;
        }) << Ids {"beta"};
        QTest::newRow("an invocation mode")
            << with([](F& f) { f.invocation = InvocationMode::manualOnly; }) << Ids {"delta"};
        // The probe arrives by reference and is empty until a row replaces it; filtersAndSort()
        // then hands it to rebuild().
        QTest::newRow("observed activity") << Setup([](SkillLibraryIndex& index, auto& probe) {
            index.filters().activity = SkillActivityFilter::observed;
            probe = observing({"alpha", "gamma"});
        }) << Ids {"alpha", "gamma"};
        // The complement of the row above within the local skills; epsilon and zeta are unobserved
        // too but not local.
        QTest::newRow("no evidence of activity") << Setup([](SkillLibraryIndex& index, auto& probe) {
            index.filters().activity = SkillActivityFilter::noEvidence;
            probe = observing({"alpha", "gamma"});
        }) << Ids {"beta", "delta"};
        // The probe stays empty here. The index then leaves the filter out, where calling an empty
        // std::function would throw.
        QTest::newRow("the activity filter without a snapshot")
            << with([](F& f) { f.activity = SkillActivityFilter::observed; })
            << Ids {"alpha", "beta", "delta", "gamma"};
    }

    void filtersAndSort()
    {
        QFETCH(Setup, setup);
        QFETCH(Ids, expected);
        const std::vector<SkillRecord> records = fixture();
        SkillLibraryIndex index;
        // The reset comes before the row's setup because it clears external sources and the
        // filters that depend on the list. In the other order those rows would lose their
        // settings.
        index.resetRecords(held(records), {});
        SkillLibraryIndex::ActivityProbe probe;
        setup(index, probe);
        // filters() hands out a reference to change in place; the rebuild applies what the setup
        // left there.
        index.rebuild(held(records), probe);
        QCOMPARE(names(index.indexed()), expected);
    }

    void pages_data()
    {
        // Pages count from 0. `page` is the one asked for, `shownPage` the one displayed after
        // limiting it to 0 through `lastPage`.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("lastPage");
        QTest::addColumn<int>("shownPage");
        QTest::addColumn<Ids>("visible");

        // Even an empty list has one page, so lastPage is 0 and pageCount is 1.
        QTest::newRow("no records") << 0 << 0 << 0 << 0 << Ids {};
        QTest::newRow("one page, full") << 8 << 0 << 0 << 0
                                        << Ids {"skill-00", "skill-01", "skill-02", "skill-03", "skill-04", "skill-05",
                                               "skill-06", "skill-07"};
        // With eight to a page the last page is (9 - 1) / 8 = 1, and it starts at record 8.
        QTest::newRow("a ninth record opens a second page") << 9 << 1 << 1 << 1 << Ids {"skill-08"};
        // The boundary case: (16 - 1) / 8 = 1, whereas 16 / 8 would announce an empty third page.
        QTest::newRow("sixteen make two pages")
            << 16 << 1 << 1 << 1
            << Ids {"skill-08", "skill-09", "skill-10", "skill-11", "skill-12", "skill-13", "skill-14", "skill-15"};
        // Here (17 - 1) / 8 = 2, so a request for page 5 shows page 2 with its single record.
        QTest::newRow("beyond the end shows the last page") << 17 << 5 << 2 << 2 << Ids {"skill-16"};
        QTest::newRow("before the start shows the first page")
            << 9 << -1 << 1 << 0
            << Ids {"skill-00", "skill-01", "skill-02", "skill-03", "skill-04", "skill-05", "skill-06", "skill-07"};
    }

    void pages()
    {
        QFETCH(int, count);
        QFETCH(int, page);
        QFETCH(int, lastPage);
        QFETCH(int, shownPage);
        QFETCH(Ids, visible);
        const std::vector<SkillRecord> records = numbered(count);
        SkillLibraryIndex index;
        index.resetRecords(held(records), {});
        index.setPage(page);
        // The index keeps the requested number as it is, even 5 or -1; only shownPage() limits it.
        QCOMPARE(index.page(), page);
        QCOMPARE(index.lastPage(), lastPage);
        QCOMPARE(index.pageCount(), lastPage + 1);
        QCOMPARE(index.shownPage(), shownPage);
        QCOMPARE(names(index.visible()), visible);
        // Without a chosen record the page's first is the selection.
        if (visible.empty())
            QVERIFY(!index.selection());
        else
            QCOMPARE(index.selection()->name, visible.front());
    }

    void theSelectionFollowsTheIndex()
    {
        const std::vector<SkillRecord> records = numbered(12);
        SkillLibraryIndex index;
        index.resetRecords(held(records), {});

        // A chosen record on another page stays the selection.
        index.setSelectedID(path("skill-10"));
        // skill-10 is on page 1 while page 0 is shown, so the selection need not be visible.
        QCOMPARE(index.selectionID(), std::optional(path("skill-10")));
        // Filtered out, it gives way to the shown page's first record.
        index.filters().query = QStringLiteral("skill-0");
        // "skill-0" matches skill-00 to skill-09 and drops skill-10 and skill-11.
        index.rebuild(held(records), {});
        // selectedID() still remembers the choice, while selectionID() reports what is in effect
        // now.
        QCOMPARE(index.selectedID(), std::optional(path("skill-10")));
        QCOMPARE(index.selectionID(), std::optional(path("skill-00")));
        // Nothing indexed, nothing selected.
        index.filters().query = QStringLiteral("nothing");
        index.rebuild(held(records), {});
        QVERIFY(!index.selection());

        // A view reset returns to the first page and forgets the chosen record.
        index.filters().query.clear();
        index.setPage(1);
        // No rebuild() follows the cleared query, so the 12 records below show that resetView()
        // refilled the index, which was empty until then.
        index.resetView(held(records), {});
        QCOMPARE(index.page(), 0);
        QVERIFY(!index.selectedID());
        QCOMPARE(index.indexed().size(), std::size_t(12));
    }

    void aNewRecordListResetsWhatDependsOnIt()
    {
        std::vector<SkillRecord> records = fixture();
        SkillLibraryIndex index;
        index.resetRecords(held(records), {});
        // Records without a fingerprint have no entry. The extra parentheses keep the commas
        // inside the braces from splitting the macro's arguments.
        QCOMPARE(index.duplicateCounts(), (std::map<std::string, int> {{path("beta"), 2}, {path("gamma"), 2}}));

        // From here to the selection, each piece of state is set to something the reset must
        // change, except the query, which must survive.
        index.setChecked({path("alpha"), path("gamma")});
        index.setExternalSources({{path("beta"), {}}});
        index.filters().unresolvedSourcesOnly = true;
        index.filters().mapSkillIDs = std::set<std::string> {path("beta")};
        index.filters().mapLocation = QStringLiteral("Project skills");
        index.filters().query = QStringLiteral("drafts");
        index.setPage(3);
        index.setSelectedID(path("beta"));

        // gamma goes and beta loses its copy.
        records.erase(records.begin() + 4);
        // The erase shifted the vector's elements under the index's pointers, so the index is not
        // read until this reset. It returns true because gamma's tick was dropped.
        QVERIFY(index.resetRecords(held(records), {}));
        QCOMPARE(index.checked(), std::set<std::string> {path("alpha")});
        // beta keeps an entry with count 1, since it still has a fingerprint.
        QCOMPARE(index.duplicateCounts(), (std::map<std::string, int> {{path("beta"), 1}}));
        QVERIFY(index.externalSources().empty());
        QVERIFY(!index.filters().unresolvedSourcesOnly);
        QVERIFY(!index.filters().mapSkillIDs);
        QVERIFY(!index.filters().mapLocation);
        QCOMPARE(index.page(), 0);
        QVERIFY(!index.selectedID());
        // The query stays.
        QCOMPARE(names(index.indexed()), Ids {"alpha"});
        // Ticks that all remain are no change.
        QVERIFY(!index.resetRecords(held(records), {}));
    }

    void aNewListOfTheSameLengthIsSearchedAfresh()
    {
        std::vector<SkillRecord> records = numbered(3);
        SkillLibraryIndex index;
        // The query is set before there are records, and the first reset already applies it.
        index.filters().query = QStringLiteral("renamed");
        index.resetRecords(held(records), {});
        QVERIFY(index.indexed().empty());
        // The change is made in place: neither the vector's address nor its length tells the index
        // of it, so the reset may not reuse what it searched before.
        records[1].name = "renamed";
        index.resetRecords(held(records), {});
        QCOMPARE(names(index.indexed()), Ids {"renamed"});
        // A list of another length is searched afresh by a plain rebuild too.
        records.push_back(SkillRecordBuilder(path("late"), "renamed-late").route(path("late")));
        // The push may have moved the vector's elements; the rebuild takes fresh pointers from the
        // list it is given.
        index.rebuild(held(records), {});
        QCOMPARE(names(index.indexed()), (Ids {"renamed", "renamed-late"}));
    }

    // What the index hands out stays readable after the list's owner let go of it, until the
    // index is given another list.
    void theIndexHoldsTheRecordsItPointsInto()
    {
        // Here the pointer is a real owner, unlike the one from held(), so the index can share in
        // keeping the list alive.
        auto records = std::make_shared<const std::vector<SkillRecord>>(numbered(12));
        // A weak pointer observes the list without prolonging its life.
        const std::weak_ptr<const std::vector<SkillRecord>> watched = records;
        SkillLibraryIndex index;
        index.resetRecords(records, {});
        index.setSelectedID(path("skill-10"));
        // The test gives up its own share, so from here only the index can keep the list alive.
        records.reset();
        QVERIFY(!watched.expired());
        QCOMPARE(index.selection()->name, std::string("skill-10"));
        QCOMPARE(names(index.visible()),
            (Ids {"skill-00", "skill-01", "skill-02", "skill-03", "skill-04", "skill-05", "skill-06", "skill-07"}));
        // A rebuild and a view reset keep the list they are given.
        index.filters().query = QStringLiteral("skill-1");
        // The index is handed its own list back and must not let go of it on the way. "skill-1"
        // matches skill-10 and skill-11 but not skill-01.
        index.rebuild(index.records(), {});
        QCOMPARE(names(index.indexed()), (Ids {"skill-10", "skill-11"}));
        index.resetView(index.records(), {});
        QVERIFY(!watched.expired());

        // The new list replaces the last share in the old one, which is freed at once.
        index.resetRecords(std::make_shared<const std::vector<SkillRecord>>(numbered(1)), {});
        QVERIFY(watched.expired());
        QCOMPARE(index.records()->size(), std::size_t(1));
    }

    void ownedTickedAndPageTicks()
    {
        const std::vector<SkillRecord> records = fixture();
        SkillLibraryIndex index;
        index.resetRecords(held(records), {});
        // owned() looks at ownership alone and reads the filter when called: after the reset below
        // it returns all six without a rebuild.
        QCOMPARE(names(index.owned(records)), (Ids {"alpha", "beta", "delta", "gamma"}));
        index.filters().ownership.reset();
        QCOMPARE(index.owned(records).size(), records.size());

        // Ticks may name hidden records; they come back in the records' order.
        index.filters().ownership = SkillOwnership::local;
        index.filters().query = QStringLiteral("gamma");
        // Only gamma is indexed now, so the other ticked records below are hidden ones.
        index.rebuild(held(records), {});
        index.setChecked({path("gamma"), archivedPath, path("alpha")});
        // The records' order puts alpha before epsilon. The order of the ticked paths would be the
        // reverse, since "archives" sorts before "skills".
        QCOMPARE(names(index.ticked(records)), (Ids {"alpha", "epsilon", "gamma"}));
        index.setChecked({path("beta")});
        // The result joins the existing ticks with the shown page: beta was ticked though hidden,
        // and gamma is the page's one record.
        QCOMPARE(index.tickedWithPage(), (std::set<std::string> {path("beta"), path("gamma")}));
    }
};

// No widget is involved, so the test runs on a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(SkillLibraryIndexTests)

#include "SkillLibraryIndexTests.moc"

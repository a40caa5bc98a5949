// The skill library's state over a real model: the index and its page, the update rules, the
// hand-off, the working-folder task, the stored settings, the width rules and the texts.
#include "app/Core/FerrowindModel.h"
#include "app/SkillLibrary/SkillLibraryLayout.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryText.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/Gate.h"
#include "app/tests/TestSupport/SettingsTestCase.h"
#include "app/tests/TestSupport/SkillRecordBuilder.h"

#include "ContextCore/Skills/SkillLibraryIndex.h"
#include "ContextCore/Skills/SkillOrganizationIndex.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace Ferrowind;
using ContextCore::AgentRuntime;
using ContextCore::InvocationMode;
using ContextCore::SkillRecord;
using ContextCore::SkillSortField;
using Testing::FakeDiscovery;
using Testing::Gate;
using Testing::SkillRecordBuilder;

namespace {

// Waits up to 30 seconds where plain QTRY_VERIFY gives up after five. On failure the macro returns
// from the function it stands in, so it fits only functions that return nothing.
#define WAIT_FOR(future) QTRY_VERIFY_WITH_TIMEOUT((future).isFinished(), 30000)

// Wraps records in an otherwise default discovery result, so coverage counts are zero and no limit
// is set.
FerrowindDiscovery discoveryOf(std::vector<SkillRecord> records)
{
    FerrowindDiscovery discovery;
    discovery.catalog.records = std::move(records);
    return discovery;
}

// `count` local skills named skill-00 … with one global route each.
std::vector<SkillRecord> numbered(int count, const std::string& prefix = "/home/u/.codex/skills/")
{
    std::vector<SkillRecord> made;
    for (int index = 0; index < count; ++index) {
        // Padding to two digits keeps the order by name the same as the order by number: without
        // it skill-10 would come before skill-2.
        const std::string name = QStringLiteral("skill-%1").arg(index, 2, 10, QLatin1Char('0')).toStdString();
        // The path serves as both id and route, so a test can work out an id from its number.
        made.push_back(SkillRecordBuilder(prefix + name + "/SKILL.md", name).route(prefix + name + "/SKILL.md"));
    }
    return made;
}

// Keeps the order of the records, so a comparison of ids checks the sorting as well as the
// filtering.
std::vector<std::string> ids(const std::vector<const SkillRecord*>& records)
{
    std::vector<std::string> result;
    for (const SkillRecord* record : records)
        result.push_back(record->id);
    return result;
}

// A model whose catalog holds `records`, and a library state over it that has appeared.
struct Library {
    // The state holds a reference to the model, so the model is declared first and destroyed last.
    std::unique_ptr<FerrowindModel> model;
    std::unique_ptr<SkillLibraryState> state;

    explicit Library(std::vector<SkillRecord> records, const std::filesystem::path& history)
    {
        // The fake itself is a temporary: just its function stays behind in the model.
        model = std::make_unique<FerrowindModel>(FakeDiscovery::answering(discoveryOf(std::move(records))).function());
        const QFuture<void> scanned = model->refreshSkillLibrary();
        // Keeps processing events while it waits, up to 20 ms at a time, and goes on once the scan
        // has ended.
        while (!scanned.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The constructor already reads the stored settings. appeared() then takes over what other
        // screens have left pending, so it belongs after the catalog is in place.
        state = std::make_unique<SkillLibraryState>(*model, history);
        state->appeared();
    }
};

} // namespace

// The tests share the settings keys of the real library, and those that care about stored values
// seed them before they build a state.
class SkillLibraryStateTests : public Testing::SettingsTestCase {
    Q_OBJECT

    std::filesystem::path history() const { return emptyHome->path() / "SkillHistory"; }

private slots:
    // Index, page and selection.

    void seventeenRecordsMakeThreePages()
    {
        // At eight records a page, 17 make pages of 8, 8 and 1.
        Library library(numbered(17), history());
        SkillLibraryState& state = *library.state;
        QCOMPARE(SkillLibraryText::matchingDefinitions(state.indexedRecords().size()),
            QStringLiteral("17 matching definitions"));
        // Pages count from zero inside the state and from one in the text, so the last page is 2
        // and the indicator ends at 3.
        QCOMPARE(state.lastPage(), 2);
        QCOMPARE(SkillLibraryText::pageIndicator(state.shownPage(), state.pageCount()), QStringLiteral("1 / 3"));
        QCOMPARE(state.visible().size(), std::size_t(8));
        // The selection falls back to the page's first record.
        QCOMPARE(state.selection()->name, std::string("skill-00"));

        // A page beyond the end shows the last page, which holds record 17 alone.
        state.setPage(5);
        // page() keeps the number that was asked for, while shownPage() is limited to the last
        // page. The records and the indicator follow the second.
        QCOMPARE(state.page(), 5);
        QCOMPARE(state.shownPage(), 2);
        QCOMPARE(state.visible().size(), std::size_t(1));
        QCOMPARE(state.visible().front()->name, std::string("skill-16"));
        QCOMPARE(SkillLibraryText::pageIndicator(state.shownPage(), state.pageCount()), QStringLiteral("3 / 3"));
        // At or beyond the end nextPage() does nothing. previousPage() steps back from the stored
        // number, from 5 to 4, which is still beyond the last page.
        state.nextPage();
        QCOMPARE(state.page(), 5);
        state.previousPage();
        QCOMPARE(state.page(), 4);

        // A full last page does not open another one: 16 records end at page 1.
        Library sixteen(numbered(16), history());
        QCOMPARE(sixteen.state->lastPage(), 1);
        Library none({}, history());
        // With no records the last page is 0 and not -1, so the page number stays valid.
        QCOMPARE(none.state->lastPage(), 0);
        QVERIFY(none.state->visible().empty());
        QVERIFY(!none.state->selection());
    }

    // Each filter is switched on alone and off again, so a leftover from the one before cannot
    // hide or explain a result.
    void narrowingFiltersCanEmptyTheIndex()
    {
        Library library(numbered(5), history());
        SkillLibraryState& state = *library.state;
        QCOMPARE(state.indexedRecords().size(), std::size_t(5));

        // Nothing is marked yet, so a filter for favourites leaves nothing.
        state.setFavoriteOnly(true);
        QVERIFY(state.indexedRecords().empty());
        // Marking a record while the filter is on has to rebuild the index at once.
        state.setFavorites({state.records()[3].id});
        QCOMPARE(ids(state.indexedRecords()), std::vector {state.records()[3].id});
        state.setFavoriteOnly(false);

        // Before a source audit there is no unresolved evidence at all.
        state.setUnresolvedSourcesOnly(true);
        QVERIFY(state.indexedRecords().empty());
        // Evidence left at its defaults counts as unresolved, so this entry alone gives the record
        // something to be found by.
        ContextCore::ExternalSkillSourceEvidence unresolved;
        state.setExternalSources({{state.records()[1].id, unresolved}});
        QCOMPARE(ids(state.indexedRecords()), std::vector {state.records()[1].id});
        state.setUnresolvedSourcesOnly(false);

        // An empty map location keeps nothing; "show all locations" brings everything back.
        state.selectMapLocation(QStringLiteral("/home/u/.codex/skills"), {});
        // The empty set is a filter that matches nothing. It is not the same as having no set,
        // which is what showAllLocations() restores.
        QVERIFY(state.indexedRecords().empty());
        QCOMPARE(state.mapLocation(), std::optional(QStringLiteral("/home/u/.codex/skills")));
        state.showAllLocations();
        QCOMPARE(state.indexedRecords().size(), std::size_t(5));
        QVERIFY(!state.mapLocation());

        // Without an activity snapshot the activity filter changes nothing.
        QVERIFY(!state.hasActivitySnapshot());
        state.setActivityFilter(SkillActivityFilter::observed);
        QCOMPARE(state.indexedRecords().size(), std::size_t(5));
        state.setActivityFilter(SkillActivityFilter::noEvidence);
        QCOMPARE(state.indexedRecords().size(), std::size_t(5));
    }

    // Four records that differ in where the two words stand: in the description, or in a tag with
    // different order, case or spacing.
    void aQueryNeedsEveryWordOrTheWholeQueryInATag()
    {
        SkillRecord apart = SkillRecordBuilder("/home/u/.codex/skills/apart/SKILL.md", "apart")
                                .route("/home/u/.codex/skills/apart/SKILL.md");
        // Has both words, but apart and in the opposite order to the first query.
        apart.description = "Drafts the release notes, then lets you deploy.";
        SkillRecord tagged = SkillRecordBuilder("/home/u/.codex/skills/tagged/SKILL.md", "tagged")
                                 .route("/home/u/.codex/skills/tagged/SKILL.md");
        SkillRecord reversed = SkillRecordBuilder("/home/u/.codex/skills/reversed/SKILL.md", "reversed")
                                   .route("/home/u/.codex/skills/reversed/SKILL.md");
        SkillRecord spaced = SkillRecordBuilder("/home/u/.codex/skills/spaced/SKILL.md", "spaced")
                                 .route("/home/u/.codex/skills/spaced/SKILL.md");
        Library library({apart, tagged, reversed, spaced}, history());
        SkillLibraryState& state = *library.state;
        // The first tag text contains "deploy release" apart from its case. The second has the
        // words reversed with a comma between them, and the third has two spaces where the query
        // has one.
        state.setTags({{tagged.id, QStringLiteral("Ops, DEPLOY Release")},
            {reversed.id, QStringLiteral("release, deploy")}, {spaced.id, QStringLiteral("deploy  release")}});

        // Both words anywhere in the searchable text, in any order; the tag only as typed.
        state.setQuery(QStringLiteral("Deploy release"));
        // The first record matches word by word and the tagged one by the whole query, ignoring
        // case. The other two fail because tags are not split into words.
        QCOMPARE(ids(state.indexedRecords()), (std::vector {apart.id, tagged.id}));
        state.setQuery(QStringLiteral("release deploy"));
        // The words of the description match in either order. The tag "release, deploy" still
        // fails, since the comma breaks the typed phrase.
        QCOMPARE(ids(state.indexedRecords()), std::vector {apart.id});
        state.setQuery(QStringLiteral("ops"));
        // A query of one word can match part of a longer tag text.
        QCOMPARE(ids(state.indexedRecords()), std::vector {tagged.id});
    }

    // Builds three skills that Codex does not reach, each with a different reason to matter to
    // someone looking at Codex.
    void needsReviewWithAnAgentIgnoresItsReach()
    {
        // The last argument of runtimePolicy is the exposure, false here, so an ordinary filter by
        // Codex leaves the record out.
        SkillRecord unverified = SkillRecordBuilder("/home/u/.claude/skills/a/SKILL.md", "a")
                                     .route("/home/u/.claude/skills/a/SKILL.md")
                                     .runtimePolicy(AgentRuntime::codex, InvocationMode::unverified, false);
        SkillRecord drifted = SkillRecordBuilder("/home/u/.claude/skills/b/SKILL.md", "b")
                                  .route("/home/u/.claude/skills/b/SKILL.md")
                                  .runtimePolicy(AgentRuntime::codex, InvocationMode::disabled, false);
        // Drift means that the desired mode differs from the one in force: the policy is disabled
        // while automatic is wanted. It is set on the policy directly, and for Codex alone.
        for (auto& policy : drifted.policies) {
            if (policy.runtime == AgentRuntime::codex)
                policy.desiredMode = InvocationMode::automatic;
        }
        SkillRecord hidden = SkillRecordBuilder("/home/u/.claude/skills/c/SKILL.md", "c")
                                 .route("/home/u/.claude/skills/c/SKILL.md")
                                 .runtimePolicy(AgentRuntime::codex, InvocationMode::unsupported, false);
        Library library({unverified, drifted, hidden}, history());
        SkillLibraryState& state = *library.state;
        state.setAgent(AgentRuntime::codex);
        // Codex reaches none of them.
        QVERIFY(state.indexedRecords().empty());
        // This filter stands for everything that needs review, so it brings back the drifted
        // record along with the unverified one.
        state.setInvocationFilter(InvocationMode::unverified);
        QCOMPARE(ids(state.indexedRecords()), (std::vector {unverified.id, drifted.id}));
        // Unsupported policies are also found without exposure, and the records in need of review
        // are not among them.
        state.setInvocationFilter(InvocationMode::unsupported);
        QCOMPARE(ids(state.indexedRecords()), std::vector {hidden.id});
    }

    // Sorting must give one fixed order even when names are equal, or rows could change places
    // between rebuilds.
    void equalKeysGoByIdInBothDirections()
    {
        std::vector<SkillRecord> records;
        // Added as c, a, b, so an order that merely kept the input would show up.
        for (const char* id : {"/home/u/c/SKILL.md", "/home/u/a/SKILL.md", "/home/u/b/SKILL.md"})
            records.push_back(SkillRecordBuilder(id, "same").route(id));
        // The first name on the last path, which tells sorting by name apart from sorting by id.
        records.push_back(SkillRecordBuilder("/home/u/z/SKILL.md", "alpha").route("/home/u/z/SKILL.md"));
        Library library(records, history());
        SkillLibraryState& state = *library.state;
        const std::vector<std::string> ascending {
            "/home/u/z/SKILL.md", "/home/u/a/SKILL.md", "/home/u/b/SKILL.md", "/home/u/c/SKILL.md"};
        QCOMPARE(ids(state.indexedRecords()), ascending);
        state.setAscending(false);
        // Just the comparison of names is turned round: alpha moves to the end, while the three
        // equal names stay a, b, c.
        QCOMPARE(ids(state.indexedRecords()),
            (std::vector<std::string> {
                "/home/u/a/SKILL.md", "/home/u/b/SKILL.md", "/home/u/c/SKILL.md", "/home/u/z/SKILL.md"}));
    }

    // The index is the core's two queries composed, in their order, for every filter combination.
    void theIndexMatchesTheCoreQueries()
    {
        // The remainders by 3, 4, 5, 6, 7 and 11 spread the properties over 40 records, so that
        // they overlap in many combinations without a random source.
        std::vector<SkillRecord> records;
        const std::array sources {"Codex · Personal skills", "Claude · Personal skills", "Project skills"};
        for (int index = 0; index < 40; ++index) {
            const bool plugin = index % 7 == 0;
            const std::string folder = plugin ? "/home/u/.claude/plugins/cache/p/skills/" : "/home/u/skills/";
            // Names repeat while ids do not: records 1 and 12 are both tidy-1. This makes ties
            // that have to be settled the same way on both sides.
            const std::string name = (index % 5 == 0 ? "Deploy-" : "tidy-") + std::to_string(index % 11);
            const std::string id = folder + std::to_string(index) + "/SKILL.md";
            SkillRecordBuilder builder(id, name);
            builder.route(id, std::nullopt,
                index % 3 == 0 ? ContextCore::AIContextScope::project : ContextCore::AIContextScope::global);
            // Changes the exposure that route() has just added, so it has to follow that call.
            builder.record.exposures.back().source = sources[static_cast<std::size_t>(index % 3)];
            builder.runtimePolicy(AgentRuntime::claude,
                index % 4 == 0 ? InvocationMode::manualOnly : InvocationMode::automatic, index % 6 != 0);
            // Even numbers get a fingerprint of all a or all c, ten records each, and odd numbers
            // get none. Sorting by copies therefore meets both large groups and records without a
            // count.
            if (index % 2 == 0)
                builder.fingerprint(std::string(64, static_cast<char>('a' + index % 4)));
            records.push_back(builder);
        }
        Library library(records, history());
        SkillLibraryState& state = *library.state;

        // One combination of filters and sorting; an empty optional means that the filter is off.
        struct Case {
            QString query;
            std::optional<ContextCore::SkillOwnership> owner;
            std::optional<AgentRuntime> agent;
            std::optional<std::string> location;
            std::optional<InvocationMode> invocation;
            std::optional<ContextCore::AIContextScope> scope;
            SkillSortField sort;
            bool ascending;
        };
        using ContextCore::SkillOwnership;
        const std::vector<Case> cases {
            {{}, SkillOwnership::local, {}, {}, {}, {}, SkillSortField::name, true},
            {QStringLiteral("deploy"), {}, AgentRuntime::claude, {}, {}, {}, SkillSortField::copies, false},
            {QStringLiteral("tidy 1"), {}, {}, "Project skills", {}, {}, SkillSortField::location, true},
            {{}, {}, AgentRuntime::claude, {}, InvocationMode::manualOnly, {}, SkillSortField::agents, false},
            {{}, SkillOwnership::plugin, {}, {}, {}, ContextCore::AIContextScope::global, SkillSortField::invocation,
                true},
            {QStringLiteral("claude"), {}, {}, {}, InvocationMode::automatic, {}, SkillSortField::copies, true},
        };
        for (const Case& test : cases) {
            // Clears what the previous case set. The query and the direction survive a reset, but
            // each case sets them itself.
            state.resetFilters();
            state.setQuery(test.query);
            state.setOwnership(test.owner);
            state.setAgent(test.agent);
            state.setLocation(test.location);
            state.setInvocationFilter(test.invocation);
            state.setScopeFilter(test.scope);
            state.setSortField(test.sort);
            state.setAscending(test.ascending);

            // The state hands out pointers while the core queries take records, so they are copied
            // first.
            std::vector<SkillRecord> owned;
            for (const SkillRecord* record : state.ownedRecords())
                owned.push_back(*record);
            // The first pass filters by owner, agent and location with an empty query.
            const auto reached
                = ContextCore::SkillLibraryIndex::matching(owned, "", test.owner, test.agent, test.location);
            // The second pass searches the text of what is left, with no other filter.
            const auto searched
                = ContextCore::SkillLibraryIndex::matching(reached, test.query.toStdString(), {}, {}, {});
            // The last pass applies invocation and scope and sorts. It gets the state's own
            // duplicate counts, because a sort by copies depends on them.
            const auto expected = ContextCore::SkillOrganizationIndex::matching(
                searched, test.agent, test.invocation, test.scope, test.sort, test.ascending, state.duplicateCounts());
            std::vector<std::string> expectedIDs;
            for (const SkillRecord& record : expected)
                expectedIDs.push_back(record.id);
            // Comparing the lists in order also covers the direction and the settling of ties.
            QCOMPARE(ids(state.indexedRecords()), expectedIDs);
        }
    }

    // The window counts the current day as its first, so the cutoff lies one day less than the
    // window's length in the past.
    void theActivityWindowStartsOnTheRightDay()
    {
        const QDateTime now(QDate(2026, 3, 31), QTime(9, 30));
        // 30 days ending on 31 March begin on the 2nd, since 31 minus 29 is 2.
        QCOMPARE(SkillLibraryState::activityCutoff(now, 30), std::optional<std::string>("2026-03-02"));
        // January, February and March 2026 have 31, 28 and 31 days, 90 together, so this window
        // begins on 1 January.
        QCOMPARE(SkillLibraryState::activityCutoff(now, 90), std::optional<std::string>("2026-01-01"));
        QCOMPARE(SkillLibraryState::activityCutoff(now, 1), std::optional<std::string>("2026-03-31"));
        // Zero and negative lengths mean no window at all, so there is no cutoff to compare with.
        QVERIFY(!SkillLibraryState::activityCutoff(now, 0));
        QVERIFY(!SkillLibraryState::activityCutoff(now, -5));
        // The day is the system zone's (the tests pin it to UTC): an instant in another zone counts there.
        const QDateTime auckland(QDate(2026, 3, 31), QTime(9, 30), QTimeZone("Pacific/Auckland"));
        // 09:30 in Auckland is 13 hours ahead of UTC at that date, so the instant is 20:30 on 30
        // March.
        QCOMPARE(SkillLibraryState::activityCutoff(auckland, 1), std::optional<std::string>("2026-03-30"));

        Library library({}, history());
        // A fixed clock makes the result independent of the day the test runs. The expected date
        // also shows that the window starts out at 30 days.
        library.state->setClock([now] { return now; });
        QCOMPARE(library.state->activityCutoff(), std::optional<std::string>("2026-03-02"));
    }

    // Update rules.

    void aSortChangeResetsTheViewAndMarksKeepIt()
    {
        // 20 records fill two pages and half of a third, so page 1 is a full page in the middle.
        Library library(numbered(20), history());
        SkillLibraryState& state = *library.state;
        // The page is set before the record is chosen from it: its third record is skill-10.
        state.setPage(1);
        state.setSelectedID(state.visible()[2]->id);
        // A copy, because the id is compared again after changes that may move the selection.
        const std::string chosen = *state.selectedID();
        state.setDocument(QStringLiteral("---\nname: x\n---\n"));

        // A favourite keeps the page, the selection and the document.
        state.setFavorites({chosen});
        QCOMPARE(state.page(), 1);
        QCOMPARE(state.selectedID(), std::optional(chosen));
        QCOMPARE(state.selection()->id, chosen);
        QVERIFY(state.document());
        state.setTags({{chosen, QStringLiteral("ops")}});
        QCOMPARE(state.page(), 1);
        QCOMPARE(state.selectedID(), std::optional(chosen));

        // A sort change returns to the first page without a selection.
        QSignalSpy selection(&state, &SkillLibraryState::selectionChanged);
        // A click on a new column sorts by it in ascending order; a second click on the same
        // column turns the direction round.
        state.clickHeading(SkillSortField::copies);
        QVERIFY(state.sortField() == SkillSortField::copies);
        QVERIFY(state.ascending());
        QCOMPARE(state.page(), 0);
        QVERIFY(!state.selectedID());
        QVERIFY(!state.document());
        QCOMPARE(state.tab(), QStringLiteral("Overview"));
        // Page, selection, document and tab are all reset, yet listeners hear of the selection
        // once.
        QCOMPARE(selection.count(), 1);
        state.clickHeading(SkillSortField::copies);
        QVERIFY(!state.ascending());
        QCOMPARE(SkillLibraryText::headingTitle(SkillSortField::copies, state.sortField(), state.ascending()),
            QStringLiteral("Copies \u2193"));

        // The inspected record's id moving empties the document and returns to the first tab.
        state.setTab(QStringLiteral("Access"));
        state.setDocument(QStringLiteral("text"));
        // With no id chosen the inspector was on the page's first record. Choosing the second
        // therefore moves it, and the text of the old record must not stay.
        state.setSelectedID(state.visible()[1]->id);
        QVERIFY(!state.document());
        QCOMPARE(state.tab(), QStringLiteral("Overview"));
    }

    // Another screen leaves its wishes in the navigation model, and the library takes them over
    // the next time it appears. Everything is set to something else beforehand, so that each value
    // can be seen to change or to stay.
    void aHandOffSetsTheFiltersAndEmptiesThePendingFields()
    {
        // Stored before the library is built, because the state reads the folder on construction.
        QSettings().setValue(QStringLiteral("skillWorkingFolder"), QStringLiteral("/home/u/project"));
        Library library(numbered(3), history());
        SkillLibraryState& state = *library.state;
        FerrowindModel& model = *library.model;
        QCOMPARE(state.workingFolder(), QStringLiteral("/home/u/project"));
        state.setQuery(QStringLiteral("skill"));
        state.setLocation("Codex · Global instructions");
        state.setScopeFilter(ContextCore::AIContextScope::global);
        state.setFavoriteOnly(true);
        state.setOwnership(std::nullopt);
        state.setSortField(SkillSortField::location);
        state.setAscending(false);
        state.setActivityWindow(90);
        state.selectMapLocation(QStringLiteral("/home/u"), {"x"});

        NavigationModel& navigation = model.navigation();
        // The agent is the field that starts a hand-off; the invocation mode and the wish for all
        // folders come along with it.
        navigation.setPendingSkillRuntime(AgentRuntime::claude);
        navigation.setPendingSkillInvocation(InvocationMode::manualOnly);
        navigation.setPendingSkillAllFolders(true);
        // The library has appeared once already, so it has to go and come back for the pending
        // fields to be read.
        state.disappeared();
        state.appeared();

        QVERIFY(state.agent() == std::optional(AgentRuntime::claude));
        QVERIFY(state.invocationFilter() == std::optional(InvocationMode::manualOnly));
        // The owner filter was off and is now set to local: a hand-off chooses it and does not
        // merely clear it.
        QVERIFY(state.ownership() == std::optional(ContextCore::SkillOwnership::local));
        QVERIFY(state.query().isEmpty());
        QVERIFY(!state.location() && !state.scopeFilter() && !state.favoriteOnly());
        QVERIFY(!state.mapSkillIDs() && !state.mapLocation());
        QVERIFY(state.filtersOpen());
        // Sort, direction and the activity window are not the hand-off's.
        QVERIFY(state.sortField() == SkillSortField::location);
        QVERIFY(!state.ascending());
        QCOMPARE(state.activityWindow(), 90);
        // Asking for all folders gives up the working folder, and the stored value has to follow
        // or it would return at the next start.
        QVERIFY(state.workingFolder().isEmpty());
        QCOMPARE(QSettings().value(QStringLiteral("skillWorkingFolder")).toString(), QString());
        QCOMPARE(QSettings().value(QStringLiteral("skillLibrarySearch")).toString(), QString());
        // The fields are used up by being read, so a later appearance does not apply them again.
        QVERIFY(!navigation.pendingSkillRuntime());
        QVERIFY(!navigation.pendingSkillInvocation());
        QVERIFY(!navigation.pendingSkillAllFolders());
        QVERIFY(!model.skills().skillFolderContext());
        // Setting the agent filter also tells the navigation model, so other screens see the same
        // agent.
        QVERIFY(navigation.selectedTelemetryRuntime() == AgentRuntime::claude);
        // The whole catalog again, as Claude sees it with manual-only invocation (none here).
        QCOMPARE(state.records().size(), std::size_t(3));
        // All three records are there, but none has the manual-only mode, so the filter leaves an
        // empty list.
        QVERIFY(state.indexedRecords().empty());

        // Without a pending agent an appearance changes no filter.
        state.setInvocationFilter(std::nullopt);
        state.disappeared();
        state.appeared();
        // The filters are as they were left: with nothing pending, an appearance is not a reset.
        QVERIFY(state.agent() == std::optional(AgentRuntime::claude));
        QVERIFY(state.filtersOpen());
        QCOMPARE(state.indexedRecords().size(), std::size_t(3));
    }

    // The filter passes an agent on to the navigation model, but clearing it does not clear the
    // agent there.
    void theAgentFilterTellsTheModelOnlyOfAnAgent()
    {
        Library library(numbered(1), history());
        NavigationModel& navigation = library.model->navigation();
        navigation.setSelectedTelemetryRuntime(AgentRuntime::grok);
        QSignalSpy changed(&navigation, &NavigationModel::selectedTelemetryRuntimeChanged);
        // The same agent as before, so the navigation model has no change to announce.
        library.state->setAgent(AgentRuntime::grok);
        QCOMPARE(changed.count(), 0);
        library.state->setAgent(AgentRuntime::devin);
        QVERIFY(navigation.selectedTelemetryRuntime() == AgentRuntime::devin);
        library.state->setAgent(std::nullopt);
        QVERIFY(navigation.selectedTelemetryRuntime() == AgentRuntime::devin);
        // One signal for three calls: the repeated agent and the cleared filter add none.
        QCOMPARE(changed.count(), 1);
    }

    // Gives the state marks, filters and ticks that refer to the first catalog, then replaces that
    // catalog with a smaller one.
    void aRecordsResetCountsCopiesAndUnticksVanishedRecords()
    {
        std::vector<SkillRecord> first = numbered(4);
        // Two records share a fingerprint, one has its own and the fourth has none.
        first[0].contentFingerprint = std::string(64, 'a');
        first[1].contentFingerprint = std::string(64, 'a');
        first[2].contentFingerprint = std::string(64, 'b');
        // The second catalog keeps the first two records, so one of the ticked records survives
        // and the other vanishes.
        std::vector<SkillRecord> second(first.begin(), first.begin() + 2);
        FakeDiscovery fake;
        // The answers are given in this order, the first to the scan below and the second to
        // refreshLibrary().
        fake.succeed(discoveryOf(first));
        fake.succeed(discoveryOf(second));
        FerrowindModel model(fake.function());
        const QFuture<void> scanned = model.refreshSkillLibrary();
        WAIT_FOR(scanned);
        SkillLibraryState state(model, history());
        state.appeared();

        // Counts are per record: both members of a pair get 2 and a single fingerprint 1. The
        // record without a fingerprint is absent from the map.
        QCOMPARE(state.duplicateCounts(),
            (std::map<std::string, int> {{first[0].id, 2}, {first[1].id, 2}, {first[2].id, 1}}));
        state.setChecked({first[1].id, first[3].id});
        state.setExternalSources({{first[0].id, {}}});
        state.setUnresolvedSourcesOnly(true);
        state.selectMapLocation(QStringLiteral("/home/u"), {first[0].id});

        const QFuture<void> refreshed = state.refreshLibrary();
        // The revision goes up as soon as the refresh is asked for, not when it ends.
        QCOMPARE(state.folderRevision(), 1);
        WAIT_FOR(refreshed);
        QCOMPARE(state.records().size(), std::size_t(2));
        // The tick of the vanished record is gone, so a bulk action cannot refer to a record the
        // catalog no longer has.
        QCOMPARE(state.checked(), std::set<std::string> {first[1].id});
        // The results of the source audit belonged to the old catalog. The filter goes with them,
        // since without evidence it would leave an empty list.
        QVERIFY(state.externalSources().empty() && !state.unresolvedSourcesOnly());
        QVERIFY(!state.mapSkillIDs() && !state.mapLocation());
        QCOMPARE(state.indexedRecords().size(), std::size_t(2));
        // Ticked records hidden by a filter stay selected.
        state.setQuery(QStringLiteral("nothing matches this"));
        // The query hides every row, but the ticks are kept apart from what is shown.
        QCOMPARE(state.selectedRecords().size(), std::size_t(1));
    }

    // A rescan asked for in the middle of a full refresh has to wait for that refresh's discovery,
    // and must not be answered with its older result.
    void aRescanAskedDuringARefreshRunsAfterIt()
    {
        FakeDiscovery fake;
        auto gate = std::make_shared<Gate>();
        // The gate holds the first discovery open until the test lets it go. The two answers
        // differ in size, so the records tell which of them was used last.
        fake.succeed(discoveryOf(numbered(1)), gate);
        fake.succeed(discoveryOf(numbered(6)));
        FerrowindModel model(fake.function());
        SkillLibraryState state(model, history());
        state.appeared();
        const QFuture<void> refresh = model.refresh();
        // Waits until the first discovery is really running, so that the rescan is asked for
        // during it and not before it.
        QTRY_COMPARE(fake.callCount(), 1);
        const QFuture<void> asked = state.refreshLibrary();
        // Its future stays open while it waits its turn, so a caller can tell that the new catalog
        // is not there yet.
        QVERIFY(!asked.isFinished());
        gate->open();
        // The refresh ends after its discovery half, perhaps after the rescan that half let start.
        WAIT_FOR(asked);
        WAIT_FOR(refresh);
        QCOMPARE(fake.callCount(), 2);
        // Started only once the refresh's discovery had ended: it did not supersede and stop it.
        QCOMPARE(fake.stoppedCount(), 0);
        // The rescan's catalog, not the one read before the change.
        QCOMPARE(state.records().size(), std::size_t(6));
        QCOMPARE(state.indexedRecords().size(), std::size_t(6));
    }

    // A listener that hears of a new folder context before the state does reads the state's index,
    // whose records the model has by then handed to a worker to free.
    void aListenerBeforeTheStateReadsTheOldFolderRecords()
    {
        FerrowindModel model(FakeDiscovery().function());
        SkillsModel& skills = model.skills();
        // Replaces the disk scan with one that returns three records at once, whatever the folder.
        skills.setFolderScan([](const std::filesystem::path& folder,
                                 std::stop_token) -> std::expected<ContextCore::SkillFolderContext, QString> {
            ContextCore::SkillFolderContext context;
            context.path = folder.string();
            context.records = numbered(3, "/work/a/.codex/skills/");
            return context;
        });
        // Declared before the connection is made but built after it, so the listener has to allow
        // for a null pointer.
        std::unique_ptr<SkillLibraryState> state;
        std::vector<std::string> seen;
        // Qt calls slots in the order they were connected. Connecting before the state exists puts
        // this listener ahead of the state's own, and that is the situation under test.
        QObject::connect(&skills, &SkillsModel::skillFolderContextChanged, &model, [&] {
            if (!state || state->folderLoading())
                return;
            // Once the pool has run what it was given, the replaced context is freed unless held.
            QVERIFY(model.jobs().pool()->waitForDone(30000));
            // Reads ids and a name through the pointers in the index and the selection, which
            // still lead into the old context at this moment.
            seen = ids(state->indexedRecords());
            if (const SkillRecord* shown = state->selection())
                seen.push_back(shown->name);
        });
        state = std::make_unique<SkillLibraryState>(model, history());
        state->appeared();
        state->setWorkingFolder(QStringLiteral("/work/a"));
        // From here on the listener no longer returns early, so the next change of context is the
        // one it records.
        QTRY_VERIFY(!state->folderLoading());
        QCOMPARE(state->indexedRecords().size(), std::size_t(3));

        ContextCore::SkillFolderContext replaced;
        replaced.path = "/work/a";
        replaced.records = numbered(1, "/work/a/.claude/skills/");
        // Swaps the context without a scan. The signal goes out from inside this call, so `seen`
        // is filled when it returns.
        skills.storeSkillFolderContext(std::move(replaced));
        const std::vector<std::string> expected {"/work/a/.codex/skills/skill-00/SKILL.md",
            "/work/a/.codex/skills/skill-01/SKILL.md", "/work/a/.codex/skills/skill-02/SKILL.md", "skill-00"};
        // The three old ids, then the name of the old selection: the state keeps the old records
        // alive until it has handled the signal itself.
        QCOMPARE(seen, expected);
        // Then the state takes the new context in.
        QCOMPARE(ids(state->indexedRecords()), std::vector<std::string> {"/work/a/.claude/skills/skill-00/SKILL.md"});
    }

    // Choosing a second folder while the first is still being read makes the first task stale. Its
    // end must change neither the loading flag nor the error.
    void onlyTheNewestFolderTaskEndsLoading()
    {
        Library library(numbered(2), history());
        SkillLibraryState& state = *library.state;
        SkillsModel& skills = library.model->skills();
        // One gate for each folder, so the test decides which scan ends first.
        std::map<std::string, std::shared_ptr<Gate>> gates {
            {"/work/a", std::make_shared<Gate>()}, {"/work/b", std::make_shared<Gate>()}};
        skills.setFolderScan([gates](const std::filesystem::path& folder,
                                 std::stop_token stop) -> std::expected<ContextCore::SkillFolderContext, QString> {
            // The wait is given the stop token, so a cancelled scan need not stay behind its gate.
            gates.at(folder.string())->wait(stop);
            // The two folders end differently, one with an error and one with records, so the
            // outcome shows which task was heeded.
            if (folder == "/work/b")
                return std::unexpected(QStringLiteral("The folder is gone."));
            ContextCore::SkillFolderContext context;
            context.path = folder.string();
            context.records = numbered(3, "/work/a/.codex/skills/");
            return context;
        });

        state.setWorkingFolder(QStringLiteral("/work/a"));
        QVERIFY(state.folderLoading());
        // A working folder without its context yet has no records.
        QVERIFY(state.records().empty());
        // The two records of the catalog must not be shown in the meantime as if they belonged to
        // the folder.
        QVERIFY(state.indexedRecords().empty());
        state.setWorkingFolder(QStringLiteral("/work/b"));
        // The identity joins the folder and a number. Another folder changes the text while the
        // number stays 0.
        QCOMPARE(state.folderTaskIdentity(), QStringLiteral("/work/b#0"));
        // The first task ends (cancelled) while the second still reads: still loading.
        gates.at("/work/a")->open();
        // Gives the stale task time to report its end, so that the check after it means something.
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QVERIFY(state.folderLoading());
        gates.at("/work/b")->open();
        QTRY_VERIFY(!state.folderLoading());
        // The message comes from the second folder's failure; the cancelled first task leaves no
        // error of its own.
        QCOMPARE(
            state.error(), std::optional(QStringLiteral("Could not inspect the selected folder. The folder is gone.")));
        // The choice is stored even though the folder could not be read.
        QCOMPARE(QSettings().value(QStringLiteral("skillWorkingFolder")).toString(), QStringLiteral("/work/b"));

        // Another screen choosing the shared folder moves the library too; an empty folder returns
        // to the catalog at once.
        library.model->workingFolder().setSkillWorkingFolder(QStringLiteral("/work/a"));
        QCOMPARE(state.workingFolder(), QStringLiteral("/work/a"));
        QCOMPARE(state.folderTaskIdentity(), QStringLiteral("/work/a#0"));
        // The catalog is already there, so leaving the folder needs no task: loading ends and the
        // records return within this call.
        state.setWorkingFolder(QString());
        QCOMPARE(library.model->workingFolder().skillWorkingFolder(), QString());
        QVERIFY(!state.folderLoading());
        QCOMPARE(state.records().size(), std::size_t(2));
        QCOMPARE(state.indexedRecords().size(), std::size_t(2));
    }

    // The map, the answers and the copies each lead to the ledger by setting several filters
    // together, and each has its own rule for what it clears.
    void theMapAndTheAnswersNarrowTheLedger()
    {
        Library library(numbered(4), history());
        SkillLibraryState& state = *library.state;
        QSignalSpy scrolled(&state, &SkillLibraryState::scrollRequested);
        state.setQuery(QStringLiteral("skill"));
        // The owner is set to plugin and the records are local, so the test looks at the filters
        // here and not at the list.
        state.setOwnership(ContextCore::SkillOwnership::plugin);
        state.setAgent(AgentRuntime::codex);
        state.selectMapLocation(QStringLiteral("/home/u/.codex/skills"), {state.records()[2].id});
        // The query and the agent could hide the records the map points to, so choosing a location
        // clears them.
        QVERIFY(state.query().isEmpty());
        QVERIFY(!state.agent());
        // The owner filter is the map's to keep.
        QCOMPARE(state.ownership(), std::optional(ContextCore::SkillOwnership::plugin));
        QCOMPARE(scrolled.count(), 1);
        // The request names the search field, so that the ledger and not the map is in view
        // afterwards.
        QCOMPARE(scrolled.front().front().toString(), QStringLiteral("skill-search"));

        // Asking for an agent's skills leaves the map, goes back to local skills and opens the
        // filters, so that the narrowing can be seen.
        state.showAgentSkills(AgentRuntime::claude);
        QVERIFY(state.agent() == std::optional(AgentRuntime::claude));
        QVERIFY(state.ownership() == std::optional(ContextCore::SkillOwnership::local));
        QVERIFY(!state.mapLocation() && state.filtersOpen());
        // The records lie in Codex's folder, but by default the builder exposes a skill to Claude
        // as well.
        QCOMPARE(state.indexedRecords().size(), std::size_t(4));

        // Loosens the owner and narrows the query, so that both have something to undo.
        state.setOwnership(std::nullopt);
        state.setQuery(QStringLiteral("02"));
        state.backToLocalSkills();
        QVERIFY(state.ownership() == std::optional(ContextCore::SkillOwnership::local));
        QVERIFY(state.query().isEmpty());

        // Copies to review become the ticks of a cleanup request.
        state.reviewCopies({state.records()[0].id, state.records()[1].id});
        QCOMPARE(state.checked().size(), std::size_t(2));
        // The request carries the records themselves along with the action, and nothing is removed
        // before it is handled.
        QVERIFY(state.organizationRequest());
        QVERIFY(state.organizationRequest()->action == SkillOrganizationAction::cleanup);
        QCOMPARE(state.organizationRequest()->records.size(), std::size_t(2));

        state.managePlugins();
        QVERIFY(library.model->navigation().skillsMode() == SkillsMode::plugins);
    }

    // Sets what a reset clears along with what it leaves alone: the query, the direction, the
    // activity filter and the open filter panel.
    void resetKeepsTheQueryAndTheDirection()
    {
        Library library(numbered(3), history());
        SkillLibraryState& state = *library.state;
        state.setQuery(QStringLiteral("skill"));
        state.setAscending(false);
        state.setActivityFilter(SkillActivityFilter::observed);
        state.setFiltersOpen(true);
        state.setUnresolvedSourcesOnly(true);
        state.selectMapLocation(QStringLiteral("/home/u"), {});
        // Typed again because choosing the map location has just emptied it.
        state.setQuery(QStringLiteral("skill"));
        state.resetFilters();
        QCOMPARE(state.query(), QStringLiteral("skill"));
        QVERIFY(!state.ascending());
        QVERIFY(state.activityFilter() == SkillActivityFilter::observed);
        QVERIFY(state.filtersOpen());
        // A reset turns the owner filter off, where a hand-off sets it to local.
        QVERIFY(!state.mapLocation() && !state.unresolvedSourcesOnly() && !state.ownership());
        // All three names contain "skill", so the query that was kept hides none of them.
        QCOMPARE(state.indexedRecords().size(), std::size_t(3));
    }

    // Stored settings.

    void marksAndSearchSurviveInTheSettingsFile()
    {
        {
            // The inner block ends the first library before the second is built, so the values can
            // come from the settings alone.
            Library library(numbered(2), history());
            library.state->setQuery(QStringLiteral("skill-01"));
            library.state->setFavorites({"/home/u/.codex/skills/skill-01/SKILL.md"});
            library.state->setTags({{"/home/u/.codex/skills/skill-01/SKILL.md", QStringLiteral("ops, release")}});
        }
        // Writes the pending values out to the file.
        QSettings().sync();
        Library again(numbered(2), history());
        QCOMPARE(again.state->query(), QStringLiteral("skill-01"));
        QCOMPARE(again.state->favorites(), std::set<std::string> {"/home/u/.codex/skills/skill-01/SKILL.md"});
        QCOMPARE(again.state->tags().at("/home/u/.codex/skills/skill-01/SKILL.md"), QStringLiteral("ops, release"));
        // The stored query takes part in the first index, without being typed again.
        QCOMPARE(again.state->indexedRecords().size(), std::size_t(1));
    }

    // What another process reads back from an INI file: a one-entry list comes back as a plain
    // string, an empty one as nothing; a tags value of the wrong type reads as no tags.
    void theSettingsAreReadForgivingly()
    {
        // Writes the odd values straight into the settings, past the state's own setters.
        QSettings settings;
        settings.setValue(QStringLiteral("skillLibraryFavorites"), QStringLiteral("/home/u/a/SKILL.md"));
        settings.setValue(QStringLiteral("skillLibraryTags"), QStringLiteral("not a map"));
        settings.sync();
        // No scan is needed: marks and tags are read on construction, whether or not their records
        // are known.
        FerrowindModel model(FakeDiscovery().function());
        SkillLibraryState state(model, history());
        QCOMPARE(state.favorites(), std::set<std::string> {"/home/u/a/SKILL.md"});
        QVERIFY(state.tags().empty());
        // The next change overwrites the odd value, ids with "/" inside one map value.
        state.setTags({{"/home/u/a/SKILL.md", QStringLiteral("x")}});
        // A "/" in a settings key would open a group. As a key inside one map value the path stays
        // whole and can be read back unchanged.
        QCOMPARE(
            QSettings().value(QStringLiteral("skillLibraryTags")).toMap().value(QStringLiteral("/home/u/a/SKILL.md")),
            QVariant(QStringLiteral("x")));

        // Now the favourites are missing altogether, and the tags are a map whose one entry is a
        // list and not a text.
        settings.remove(QStringLiteral("skillLibraryFavorites"));
        settings.setValue(QStringLiteral("skillLibraryTags"), QVariantMap {{QStringLiteral("/a"), QStringList {}}});
        // A second state over the same model, because the settings are read on construction.
        SkillLibraryState empty(model, history());
        QVERIFY(empty.favorites().empty());
        QVERIFY(empty.tags().empty());
    }

    // Widths and texts.

    void widthsDecideTheArrangement()
    {
        using namespace SkillLibraryLayout;
        // The space around the workspace takes 44 and the open guide another 300: 1180 minus 344
        // is 836.
        QCOMPARE(workspaceWidth(1180, true), 836);
        QVERIFY(guideBeside(1180, true));
        // One pixel less and the guide no longer fits beside, so the workspace gets its width
        // back: 1179 minus 44 is 1135.
        QCOMPARE(workspaceWidth(1179, true), 1135);
        QVERIFY(!guideBeside(1179, true));
        QCOMPARE(workspaceWidth(1180, false), 1136);
        // 10 minus 44 would be negative, so the width stops at zero.
        QCOMPARE(workspaceWidth(10, false), 0);
        QVERIFY(inspectorBeside(1000));
        // The inspector and its gap take 378 of the 1000, which leaves 622 for the ledger.
        QCOMPARE(ledgerWidth(1000), 622);
        QVERIFY(!inspectorBeside(999));
        // Below the limit the inspector moves out of the way and the ledger has the full width, so
        // it is wider at 999 than at 1000.
        QCOMPARE(ledgerWidth(999), 999);
        QVERIFY(!ledgerColumns(819));
        QVERIFY(ledgerColumns(820));
        // Links the two limits: 1197 minus 378 is 819, one short of the columns, and 1198 gives
        // exactly 820.
        QVERIFY(!ledgerColumns(ledgerWidth(1197)));
        QVERIFY(ledgerColumns(ledgerWidth(1198)));
    }

    // When the inspector is not beside the ledger, choosing a record would change something out of
    // sight, so the state asks the view to scroll there.
    void selectingOnANarrowScreenScrollsToTheInspector()
    {
        Library library(numbered(3), history());
        SkillLibraryState& state = *library.state;
        QSignalSpy scrolled(&state, &SkillLibraryState::scrollRequested);
        state.setGuideOpen(true);
        // The smallest width at which the inspector still fits beside.
        state.setUsableWidth(1000);
        state.setSelectedID(state.records()[1].id);
        QCOMPARE(scrolled.count(), 0);
        // The guide is open but does not move on here, since no scrolling was asked for.
        QCOMPARE(state.guideStep(), 0);
        state.setUsableWidth(999);
        state.setSelectedID(state.records()[2].id);
        QCOMPARE(scrolled.count(), 1);
        QCOMPARE(scrolled.front().front().toString(), QStringLiteral("skill-inspector"));
        // On the narrow screen the guide moves on together with the scroll.
        QCOMPARE(state.guideStep(), 1);
    }

    void theLedgerTexts()
    {
        using namespace SkillLibraryText;
        // A column that is not sorted by shows the double arrow, whatever the direction of the
        // current sort.
        QCOMPARE(headingTitle(SkillSortField::copies, SkillSortField::name, true), QStringLiteral("Copies \u2195"));
        QCOMPARE(headingTitle(SkillSortField::copies, SkillSortField::copies, true), QStringLiteral("Copies \u2191"));
        QCOMPARE(headingTitle(SkillSortField::copies, SkillSortField::copies, false), QStringLiteral("Copies \u2193"));
        QCOMPARE(directionTitle(true), QStringLiteral("Ascending \u2191"));
        QCOMPARE(directionTitle(false), QStringLiteral("Descending \u2193"));

        SkillRecord plugin = SkillRecordBuilder("/home/u/.claude/plugins/cache/p/skills/x/SKILL.md");
        SkillRecord local = SkillRecordBuilder("/home/u/.claude/skills/x/SKILL.md");
        // With no agent exposed, the label depends on where the file lies: in a plugin cache it
        // may still be activated, elsewhere there is no route.
        for (SkillRecord* record : {&plugin, &local}) {
            for (auto& policy : record->policies)
                policy.isExposed = false;
        }
        QCOMPARE(agentLabel(plugin), QStringLiteral("Cached \u00B7 activation unverified"));
        QCOMPARE(agentLabel(local), QStringLiteral("No known agent route"));
        // One policy differs from the others, so without an agent there is no single mode to name;
        // with Claude chosen its own mode is shown.
        SkillRecord mixed = SkillRecordBuilder("/home/u/.claude/skills/m/SKILL.md")
                                .runtimePolicy(AgentRuntime::claude, InvocationMode::manualOnly, true);
        QCOMPARE(invocationLabel(mixed, std::nullopt), QStringLiteral("Mixed \u00B7 per agent"));
        QVERIFY(invocationLabel(mixed, AgentRuntime::claude) == QStringLiteral("Manual only"));
        // All five agents are exposed by the builder's defaults, so this also fixes the order in
        // which they are listed.
        QCOMPARE(agentLabel(mixed), QStringLiteral("Codex, Claude, Cursor, Devin, Grok"));
        QCOMPARE(copiesLine(1, local), QStringLiteral("1 matching instruction copies \u00B7 Local"));

        ContextCore::SkillActivitySummary summary;
        // Without observations there is no label, rather than one that says zero calls.
        QVERIFY(!activityLabel(summary));
        // The latest day stands in the middle, so neither the first nor the last entry would give
        // the right answer.
        for (const char* day : {"2025-04-30", "2025-05-02", "2025-05-01"}) {
            ContextCore::SkillActivityObservation observation;
            observation.day = day;
            observation.session = day;
            summary.observations.push_back(observation);
        }
        QCOMPARE(activityLabel(summary), std::optional(QStringLiteral("3 skill calls \u00B7 last 2025-05-02")));

        QCOMPARE(
            displayedPath("/home/u/.claude/skills/x", QStringLiteral("/home/u")), QStringLiteral("~/.claude/skills/x"));
        // The home folder must match as a whole folder name: /home/uu begins with the same letters
        // but lies elsewhere.
        QCOMPARE(displayedPath("/home/uu/x", QStringLiteral("/home/u")), QStringLiteral("/home/uu/x"));

        QCOMPARE(emptyTitle(true), QStringLiteral("Scanning skill locations\u2026"));
        QCOMPARE(emptyTitle(false), QStringLiteral("No matching skills"));
        // True means that there is nothing to search at all, so the advice is to add a folder;
        // false means that the filters are too narrow.
        QCOMPARE(emptyDescription(true), QStringLiteral("Add a skill folder or search location to begin."));
        QCOMPARE(emptyDescription(false), QStringLiteral("Try another search, agent, or ownership filter."));
        QCOMPARE(locationMenuTitle(std::nullopt), QStringLiteral("All locations"));
        QCOMPARE(sourcesFrom(QStringLiteral("/home/u/.codex/skills"), QStringLiteral("/home/u")),
            QStringLiteral("Sources from: ~/.codex/skills"));
    }

    // Uses three local skills and three in a plugin cache, so that a text which mixes the two
    // groups would show six.
    void theAnswersTexts()
    {
        std::vector<SkillRecord> records = numbered(3);
        // Two equal fingerprints make one matching copy: the first of a group is not counted as a
        // copy.
        records[0].contentFingerprint = std::string(64, 'a');
        records[1].contentFingerprint = std::string(64, 'a');
        for (int index = 0; index < 3; ++index) {
            const std::string id = "/home/u/.claude/plugins/cache/p/skills/" + std::to_string(index) + "/SKILL.md";
            records.push_back(SkillRecordBuilder(id).route(id));
        }
        const ContextCore::SkillInventoryAnswers answers(records);
        // The plugin skills are left out of the local definitions, and a single copy gets the
        // singular.
        QCOMPARE(SkillLibraryText::countsLine(answers),
            QStringLiteral("3 local definitions \u00B7 3 unique names \u00B7 1 matching instruction copy"));
        // The third record joins the group, so three equal texts count as two copies.
        records[2].contentFingerprint = std::string(64, 'a');
        QCOMPARE(SkillLibraryText::countsLine(ContextCore::SkillInventoryAnswers(records)),
            QStringLiteral("3 local definitions \u00B7 3 unique names \u00B7 2 matching instruction copies"));
        // Zero takes the plural in all three places.
        QCOMPARE(SkillLibraryText::countsLine(ContextCore::SkillInventoryAnswers(std::vector<SkillRecord> {})),
            QStringLiteral("0 local definitions \u00B7 0 unique names \u00B7 0 matching instruction copies"));
        QCOMPARE(SkillLibraryText::reachLine(answers),
            QStringLiteral("3 available globally \u00B7 0 project-only \u00B7 0 with no known agent route"));
        // The plugin files have a count of their own, which feeds the title of the manage button.
        QCOMPARE(answers.pluginCount, 3);
        QCOMPARE(SkillLibraryText::managePluginsTitle(answers.pluginCount),
            QStringLiteral("Manage plugins \u00B7 3 skill files"));
        // The button counts the local skills that reach the agent; the plugin files do not add to
        // it.
        QCOMPARE(SkillLibraryText::agentButtonTitle(answers, AgentRuntime::claude), QStringLiteral("Claude: 3"));
    }
};

// The test class is declared in this source file, so its moc output is included on the next line.
QTEST_MAIN(SkillLibraryStateTests)
#include "SkillLibraryStateTests.moc"

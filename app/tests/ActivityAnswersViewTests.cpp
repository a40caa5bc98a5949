/*
 * Checks the activity answers at two levels: first the plain content computed from a usage report,
 * then the widget that shows that content and hands the user on to other sections. Small builders
 * turn a few literals into sessions and a report, and a pinned clock and locale make the expected
 * sentences exact. The content tests pass a report straight to the computation and compare its
 * strings and flags. The widget tests build a model first and a view on it, drive the view by
 * clicks or direct calls, and read the outcome from the labels, the model's navigation state and
 * the stored working folder. Because a redraw replaces child widgets, they are looked up by object
 * name again after a change.
 */
#include "app/Core/FerrowindModel.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Usage/ActivityAnswersContent.h"
#include "app/Usage/ActivityAnswersView.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/QueuedUsageReads.h"
#include "app/tests/TestSupport/SettingsTestCase.h"

#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <limits>
#include <set>

using namespace Ferrowind;
using ContextCore::AgentRuntime;
using ContextCore::LocalUsageReport;
using ContextCore::UsageSession;

namespace {

// The fixed present for all date windows here. With 7 days, sessions from 11 to 14 June 2025 count
// and one from 1 January does not, whatever day the tests run.
const ContextCore::Instant now = *ContextCore::parseISO8601("2025-06-15T12:00:00Z");

// Derives the token parts from the total with fixed ratios: 100 gives 50 input, 300 cache reads, 7
// cache creation and 25 output. The parts don't add up to the total, so a sum taken from the wrong
// field gives a visibly different number. Divisions round down, so totals divisible by 4 keep the
// expected sums simple.
UsageSession session(std::string id, std::optional<std::string> lastActivity, std::optional<std::string> project,
    std::string agent = "codex", std::uint64_t total = 100, std::vector<std::string> models = {"gpt-5"})
{
    UsageSession value;
    value.sessionID = std::move(id);
    value.agent = std::move(agent);
    value.lastActivity = std::move(lastActivity);
    value.project = std::move(project);
    value.totals.inputTokens = total / 2;
    value.totals.cacheReadTokens = total * 3;
    value.totals.cacheCreationTokens = 7;
    value.totals.outputTokens = total / 4;
    value.totals.totalTokens = total;
    // Passing {} for the models replaces the gpt-5 default with an empty list, which is how a
    // session without models is made. The vector is a by-value parameter, so moving the names out
    // of it leaves the caller's data alone.
    for (auto& name : models)
        value.models.push_back({std::move(name), {}, false, true});
    return value;
}

LocalUsageReport report(std::vector<UsageSession> sessions)
{
    LocalUsageReport value;
    value.status = "ready";
    value.sessions = std::move(sessions);
    return value;
}

// Runs the content computation with the pinned clock and US English, which fixes the comma as
// thousands separator. The report goes in by address, so callers keep it in a named variable;
// nullptr means there is no report at all. A value of 0 for days lifts the date limit.
ActivityAnswersContent make(const LocalUsageReport* usage, AgentRuntime runtime = AgentRuntime::codex,
    const QString& folder = {}, int days = 7, bool loading = false, std::optional<QString> error = std::nullopt)
{
    ActivityAnswersContent::Input input;
    input.report = usage;
    input.usageLoading = loading;
    input.usageError = std::move(error);
    input.runtime = runtime;
    input.folder = folder;
    input.days = days;
    input.now = now;
    return ActivityAnswersContent::make(input, QLocale(QLocale::English, QLocale::UnitedStates));
}

// Finds a descendant by object name and type, and gives nullptr when there is none, which the
// tests use to prove that a part is not shown. The pointer holds only until the next redraw, so
// fetch it again after any action that changes the view.
template <typename T> T* current(QWidget* view, const QString& name)
{
    // A redraw leaves the widgets it replaced to be deleted later; let them go first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return view->findChild<T*>(name);
}

// Reads the setting itself and not the view's state, so it shows what a hand-off really stored. An
// absent key and an empty value both come back as an empty string, so comparing with QString()
// accepts either.
QString storedWorkingFolder()
{
    return QSettings().value(QLatin1String(WorkingFolderModel::skillWorkingFolderKey)).toString();
}

} // namespace

// Qt Test runs each private slot as a test of its own. A failing QVERIFY or QCOMPARE returns from
// the slot at once, so the later steps of a long scenario are not reached after a failure.
class ActivityAnswersViewTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    void countLineNamesTheAgentAndItsMatches()
    {
        std::vector<UsageSession> sessions;
        for (int index = 0; index < 12; ++index)
            sessions.push_back(session("s" + std::to_string(index), "2025-06-14T10:00:00Z", "/work/app"));
        // Right agent but outside the 7-day window: it separates the count of 12 from the count of
        // 13 without a date limit. The claude session after it must stay out of both.
        sessions.push_back(session("old", "2025-01-01T10:00:00Z", "/work/app"));
        sessions.push_back(session("claude", "2025-06-14T10:00:00Z", "/work/app", "claude"));
        const auto usage = report(sessions);

        QCOMPARE(make(&usage).countLine, u"12 indexed Codex sessions match"_qs);
        QVERIFY(make(&usage, AgentRuntime::codex, {}, 0).countLine == u"13 indexed Codex sessions match"_qs);
        // The agent has sessions, none in this folder: a count of zero, and the hint.
        const auto elsewhere = make(&usage, AgentRuntime::codex, u"/work/other"_qs);
        QCOMPARE(elsewhere.countLine, u"0 indexed Codex sessions match"_qs);
        QVERIFY(elsewhere.showsHint);
        QVERIFY(!elsewhere.showsSessions);
        // No session of the agent, no session list, no report: the index is unavailable.
        QVERIFY(make(&usage, AgentRuntime::cursor).countLine == u"Cursor session index unavailable"_qs);
        LocalUsageReport withoutSessions;
        QVERIFY(make(&withoutSessions, AgentRuntime::grok).countLine == u"Grok session index unavailable"_qs);
        const auto none = make(nullptr, AgentRuntime::devin);
        QCOMPARE(none.countLine, u"Devin session index unavailable"_qs);
        QVERIFY(none.showsHint);
        QVERIFY(!none.missingNote);
        // While a read runs, the count waits for it.
        const auto loading = make(&usage, AgentRuntime::codex, {}, 7, true);
        // The same report yields 12 matches when nothing is loading, so this shows that the
        // loading state takes precedence over a count that is already available.
        QCOMPARE(loading.countLine, u"Reading local history…"_qs);
        QCOMPARE(loading.refreshTitle, u"Refreshing…"_qs);
        QVERIFY(!loading.refreshEnabled);
        QCOMPARE(make(&usage).refreshTitle, u"Refresh history"_qs);
        QVERIFY(make(&usage).refreshEnabled);
    }

    void filterMissingAndErrorSentences()
    {
        // The note counts problems within the agent, not whole sessions. For codex, "no-date" and
        // "bare-date" make 2 without usable dates, since a date without a time doesn't qualify,
        // and "bare-date" is also the 1 without a project. Counting the claude session as well
        // would give 3 and 2.
        const auto usage = report({
            session("a", "2025-06-14T10:00:00Z", "/work/app"),
            session("no-date", std::nullopt, "/work/app"),
            session("bare-date", "2025-06-14", std::nullopt),
            session("other-agent", std::nullopt, std::nullopt, "claude"),
        });
        const auto all = make(&usage);
        QCOMPARE(all.filterStatement,
            u"Filtered by last activity; all recorded projects. Counts do not prove task completion."_qs);
        QCOMPARE(all.missingNote,
            std::optional(u"Agent index has 2 sessions without usable dates and 1 without project attribution. "
                          "Relevant filters exclude these records."_qs));
        QVERIFY(!all.errorLine);
        const auto folder = make(&usage, AgentRuntime::codex, u"/work/app"_qs, 7, false, u"ccusage timed out."_qs);
        QCOMPARE(folder.filterStatement,
            u"Filtered by last activity; this folder and descendants. Counts do not prove task completion."_qs);
        // The reader's message is appended as it stands, including its own full stop, so the
        // sentence adds none.
        QCOMPARE(folder.errorLine, std::optional(u"History refresh did not complete: ccusage timed out."_qs));
        QCOMPARE(folder.folderMenuTitle, u"Change folder"_qs);
        QCOMPARE(folder.folderPath, std::optional(u"/work/app"_qs));
        QCOMPARE(all.folderMenuTitle, u"All recorded folders"_qs);
        QVERIFY(!all.folderPath);
    }

    // The four totals add up to 4,006,000. Half of that is 2,003,000 input, three times is
    // 12,018,000 cache reads and a quarter is 1,001,500 output, so the sums cover all matching
    // sessions and not just the three listed.
    void sessionsPanelSumsAndLargestSessions()
    {
        const auto usage = report({
            session("small", "2025-06-14T11:00:00Z", "/work/app", "codex", 1'000),
            session("big", "2025-06-13T10:00:00Z", "/work/app/sub", "codex", 4'000'000, {"gpt-5", "o3"}),
            session("slug", "2025-06-12T10:00:00Z", "-work-app", "codex", 2'000, {}),
            session("unplaced", "2025-06-11T10:00:00Z", std::nullopt, "codex", 3'000),
        });
        const auto content = make(&usage);
        QVERIFY(content.showsSessions);
        QVERIFY(!content.showsHint);
        // Input is half, cache reads three times, output a quarter of each total.
        QCOMPARE(content.sums, u"2,003,000 input · 12,018,000 cache reads · 1,001,500 output"_qs);
        // The list is cut to three and ordered by total tokens: big with 4,000,000, unplaced with
        // 3,000, slug with 2,000. The session "small" is the most recent but has only 1,000, so it
        // drops out.
        QCOMPARE(content.largest.size(), std::size_t {3});
        const auto& big = content.largest[0];
        // The id joins agent and session id with a colon.
        QCOMPARE(big.id, u"codex:big"_qs);
        QCOMPARE(big.project, u"/work/app/sub"_qs);
        QCOMPARE(big.detail, u"4,000,000 total tokens · 2025-06-13T10:00:00Z"_qs);
        QCOMPARE(big.evidence,
            u"Session: big\nModels: gpt-5, o3\nNo task outcome or file-by-file token attribution is supplied by this index."_qs);
        QCOMPARE(big.reviewFolder, std::optional(u"/work/app/sub"_qs));
        QCOMPARE(content.largest[1].project, u"Project not recorded"_qs);
        QVERIFY(!content.largest[1].reviewFolder);
        // An encoded project name is shown but offers no review buttons; no models leaves the line bare.
        QCOMPARE(content.largest[2].project, u"-work-app"_qs);
        QVERIFY(!content.largest[2].reviewFolder);
        QVERIFY(content.largest[2].evidence.contains(u"Models: \n"_qs));

        // The largest unsigned 64-bit total must be printed in full; passing through a signed type
        // would turn it into -1. The tripled cache reads wrap around in the builder, which doesn't
        // matter because only the detail line is compared.
        const auto saturated
            = report({session("x", "2025-06-14T10:00:00Z", "/w", "codex", std::numeric_limits<std::uint64_t>::max())});
        QCOMPARE(
            make(&saturated).largest[0].detail, u"18,446,744,073,709,551,615 total tokens · 2025-06-14T10:00:00Z"_qs);
    }

    // Nine sessions leave four folders: the second /work/zeta, the relative path, the encoded
    // name, the session without a project and the claude one fall away. "CODEX" still counts as
    // codex, so the agent match ignores case.
    void recordedFoldersAreTheAgentsAbsoluteProjectsOnce()
    {
        const auto usage = report({
            session("a", "2025-06-14T10:00:00Z", "/work/zeta"),
            session("b", "2025-06-14T10:00:00Z", "/work/app"),
            session("c", "2025-06-14T10:00:00Z", "/work/zeta"),
            session("d", "2025-06-14T10:00:00Z", "relative/app"),
            session("e", "2025-06-14T10:00:00Z", "-Users-me-app"),
            session("f", "2025-06-14T10:00:00Z", std::nullopt),
            session("g", "2025-06-14T10:00:00Z", "/work/Beta"),
            session("h", "2025-06-14T10:00:00Z", "/work/claude-only", "claude"),
            session("i", "2025-06-14T10:00:00Z", "/work/upper", "CODEX"),
        });
        // The order is case-sensitive: capital B sorts before lower-case a, which puts /work/Beta
        // ahead of /work/app.
        QCOMPARE(ActivityAnswersContent::foldersRecordedFor(&usage, AgentRuntime::codex),
            (QStringList {u"/work/Beta"_qs, u"/work/app"_qs, u"/work/upper"_qs, u"/work/zeta"_qs}));
        QCOMPARE(make(&usage).recordedFolders.size(), 4);
        QVERIFY(ActivityAnswersContent::foldersRecordedFor(nullptr, AgentRuntime::codex).isEmpty());
    }

    void handOffsSetTheModelAndTheWorkingFolder()
    {
        // The view keeps working with the model it is given by pointer, so the model is declared
        // first and destroyed last.
        FerrowindModel model(Testing::FakeDiscovery().function());
        ActivityAnswersView view(&model, AgentRuntime::cursor);
        auto& navigation = model.navigation();
        // Starts in a section that none of the hand-offs leads to, so the later section checks
        // can't pass by accident.
        navigation.setSection(AppSection::telemetry);

        // "Inspect skill access" without a folder: all folders, and the working folder is left alone.
        QSettings().setValue(QLatin1String(WorkingFolderModel::skillWorkingFolderKey), u"/kept"_qs);
        current<FerrowindButton>(&view, u"inspectSkillAccess"_qs)->click();
        QVERIFY(navigation.pendingSkillRuntime() == std::optional(AgentRuntime::cursor));
        QVERIFY(navigation.pendingSkillAllFolders());
        QCOMPARE(storedWorkingFolder(), u"/kept"_qs);
        QVERIFY(navigation.section() == std::optional(AppSection::skills));

        // "Check agent setup" opens the hub on diagnostics and leaves the section as it was.
        navigation.setEvidenceOpen(false);
        // Evidence closed and the mode on inventory are the opposite of what the click must
        // produce, so both checks below prove a change.
        navigation.setSourcesMode(SourcesMode::inventory);
        current<FerrowindButton>(&view, u"checkAgentSetup"_qs)->click();
        QVERIFY(navigation.evidenceOpen());
        QVERIFY(navigation.sourcesMode() == SourcesMode::diagnostics);
        QVERIFY(navigation.selectedTelemetryRuntime() == AgentRuntime::cursor);
        QVERIFY(navigation.section() == std::optional(AppSection::skills));
        // Unlike "Inspect skill access", this hand-off without a folder clears the stored working
        // folder, so the "/kept" written above is gone. That is why it is written again before the
        // next step.
        QCOMPARE(storedWorkingFolder(), QString());

        // With a folder chosen, the hand-offs carry it.
        QSettings().setValue(QLatin1String(WorkingFolderModel::skillWorkingFolderKey), u"/kept"_qs);
        view.setFolder(u"/work/app"_qs);
        current<FerrowindButton>(&view, u"inspectSkillAccess"_qs)->click();
        QVERIFY(!navigation.pendingSkillAllFolders());
        QCOMPARE(storedWorkingFolder(), u"/work/app"_qs);
        // Opened on purpose, because going to memory must close it again.
        navigation.setEvidenceOpen(true);
        view.setFolder({});
        QCOMPARE(view.content().folderMenuTitle, u"All recorded folders"_qs);
        current<FerrowindButton>(&view, u"inspectMemory"_qs)->click();
        QVERIFY(navigation.section() == std::optional(AppSection::memory));
        QVERIFY(!navigation.evidenceOpen());
        // Memory behaves like the setup check here: with no folder chosen, the /work/app stored by
        // the previous step is cleared.
        QCOMPARE(storedWorkingFolder(), QString());

        // The review calls take their folder from the argument. The view's own folder is empty at
        // this point, yet the given path is stored and the skills are not set to all folders.
        view.reviewSkills(u"/work/app/sub"_qs);
        QCOMPARE(storedWorkingFolder(), u"/work/app/sub"_qs);
        QVERIFY(navigation.section() == std::optional(AppSection::skills));
        QVERIFY(!navigation.pendingSkillAllFolders());
        view.reviewMemory(u"/work/elsewhere"_qs);
        QCOMPARE(storedWorkingFolder(), u"/work/elsewhere"_qs);
        QVERIFY(navigation.section() == std::optional(AppSection::memory));

        // "Open agent usage" shows the usage desk.
        view.openAgentUsage();
        QVERIFY(navigation.section() == std::optional(AppSection::overview));
    }

    void folderAndRangePickers()
    {
        FerrowindModel model(Testing::FakeDiscovery().function());
        ActivityAnswersView view(&model, AgentRuntime::codex);
        QCOMPARE(view.days(), 7);
        QVERIFY(view.folder().isEmpty());

        int asked = 0;
        // The injected chooser takes the place of a folder dialog. An empty optional means the
        // user cancelled, and the folder must then stay as it was; the counter proves that the
        // chooser was really asked.
        view.setFolderChooser([&asked](QWidget*) {
            ++asked;
            return std::optional<QString>();
        });
        view.chooseFolder();
        QCOMPARE(asked, 1);
        QVERIFY(view.folder().isEmpty());
        view.setFolderChooser([](QWidget*) { return std::optional(u"/picked/folder"_qs); });
        // Through the menu item, as the user would.
        auto* menu = current<FerrowindButton>(&view, u"folderPicker"_qs)->findChild<QMenu*>(u"folderMenu"_qs);
        QVERIFY(menu);
        const auto actions = menu->actions();
        // This model has no usage report, so only the two fixed entries appear. Recorded folders
        // would follow from index 2 on.
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), u"All recorded folders"_qs);
        QCOMPARE(actions[1]->text(), u"Choose folder…"_qs);
        actions[1]->trigger();
        QCOMPARE(view.folder(), u"/picked/folder"_qs);
        // Fetched after the trigger, because picking a folder changes the content and the earlier
        // widgets may have been replaced.
        QVERIFY(current<QLabel>(&view, u"chosenFolder"_qs));
        QCOMPARE(current<QLabel>(&view, u"chosenFolder"_qs)->text(), u"/picked/folder"_qs);
        QCOMPARE(current<FerrowindButton>(&view, u"folderPicker"_qs)->text(), u"Change folder"_qs);

        view.setDays(0);
        QCOMPARE(view.days(), 0);
        // Another agent keeps the chosen folder and window.
        view.setRuntime(AgentRuntime::grok);
        QCOMPARE(view.folder(), u"/picked/folder"_qs);
        QCOMPARE(view.days(), 0);
        QCOMPARE(view.content().countLine, u"Grok session index unavailable"_qs);
    }

    void answersFollowTheModelsUsage()
    {
        Testing::QueuedUsageReads reads(now);
        // Queued before anything asks for a read. The result is held back until refreshed->open(),
        // which gives the test time to look at the loading state.
        const auto refreshed = reads.add(report({session("fresh", "2025-06-15T11:00:00Z", "/work/app")}), true);
        FerrowindModel model(Testing::FakeDiscovery().function(), std::nullopt, {}, reads.setup());
        std::vector<UsageSession> sessions;
        // Totals run from 100 for s0 to 111 for s11, so s11 must head the largest sessions. The
        // undated session added below is left out of the 12 and shows up in the missing note
        // instead.
        for (int index = 0; index < 12; ++index)
            sessions.push_back(session("s" + std::to_string(index), "2025-06-14T10:00:00Z", "/work/app", "codex",
                static_cast<std::uint64_t>(100 + index)));
        sessions.push_back(session("undated", std::nullopt, "/work/app"));
        model.usage().setUsageReport(report(sessions));
        ActivityAnswersView view(&model, AgentRuntime::codex);
        QCOMPARE(current<QLabel>(&view, u"countLine"_qs)->text(), u"12 indexed Codex sessions match"_qs);
        QVERIFY(current<QWidget>(&view, u"sessionsPanel"_qs));
        QCOMPARE(view.findChildren<QWidget*>(u"largestSession"_qs).size(), 3);
        QCOMPARE(view.findChildren<QWidget*>(u"largestSession"_qs).front()->property("sessionID").toString(),
            u"codex:s11"_qs);
        QVERIFY(current<QLabel>(&view, u"missingNote"_qs)->text().startsWith(u"Agent index has 1 sessions"_qs));
        // The usage button belongs to the state without answers; the test for a cursor view
        // without sessions finds it and clicks it.
        QVERIFY(!current<FerrowindButton>(&view, u"openAgentUsage"_qs));
        // The folder menu offers the agent's recorded folder.
        auto* menu = current<FerrowindButton>(&view, u"folderPicker"_qs)->findChild<QMenu*>(u"folderMenu"_qs);
        // Two fixed entries plus one folder, although 13 sessions recorded that same path.
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(menu->actions()[2]->text(), u"/work/app"_qs);

        // "Refresh history" asks for a read; while it runs the count waits and the button is off.
        current<FerrowindButton>(&view, u"refreshHistory"_qs)->click();
        // The QTRY macros run the event loop and evaluate the expression again on each attempt, so
        // the label is looked up afresh and a redraw in between does no harm.
        QTRY_COMPARE(current<QLabel>(&view, u"countLine"_qs)->text(), u"Reading local history…"_qs);
        // One pointer is enough for the next two checks, since no events are processed between
        // them.
        auto* refreshing = current<FerrowindButton>(&view, u"refreshHistory"_qs);
        QCOMPARE(refreshing->text(), u"Refreshing…"_qs);
        QVERIFY(!refreshing->isEnabled());
        QTRY_COMPARE(reads.calls(), 1);
        QVERIFY(reads.lastForced());
        refreshed->open();
        // The new report replaces the old one and is not merged into it: 12 matches become 1, and
        // with the undated session gone the missing note disappears too.
        QTRY_COMPARE(current<QLabel>(&view, u"countLine"_qs)->text(), u"1 indexed Codex sessions match"_qs);
        QVERIFY(current<FerrowindButton>(&view, u"refreshHistory"_qs)->isEnabled());
        QVERIFY(!current<QLabel>(&view, u"missingNote"_qs));

        // A failed read keeps the answers on screen and says why.
        reads.add(std::unexpected(std::string("ccusage could not be started.")));
        view.refreshHistory();
        QTRY_VERIFY(current<QLabel>(&view, u"usageError"_qs));
        QCOMPARE(current<QLabel>(&view, u"usageError"_qs)->text(),
            u"History refresh did not complete: ccusage could not be started."_qs);
        // The count returns to the last good report's 1 once loading ends, next to the error line.
        QTRY_COMPARE(current<QLabel>(&view, u"countLine"_qs)->text(), u"1 indexed Codex sessions match"_qs);
    }

    void openAgentUsageNarrowsTheHistoryToTheAgent()
    {
        Testing::QueuedUsageReads reads(now);
        FerrowindModel model(Testing::FakeDiscovery().function(), std::nullopt, {}, reads.setup());
        // The report has a codex session but none for cursor, so the view reports the index as
        // unavailable even though a report exists.
        model.usage().setUsageReport(report({session("codex", "2025-06-14T10:00:00Z", "/work/app")}));
        model.usage().setUsageHistoryAgents({"codex", "claude"});
        model.navigation().setSection(AppSection::telemetry);
        ActivityAnswersView view(&model, AgentRuntime::cursor);
        QCOMPARE(current<QLabel>(&view, u"countLine"_qs)->text(), u"Cursor session index unavailable"_qs);
        QVERIFY(!current<QWidget>(&view, u"sessionsPanel"_qs));
        current<FerrowindButton>(&view, u"openAgentUsage"_qs)->click();
        // The selection is replaced, not extended: codex and claude, set above, are both gone.
        QVERIFY(model.usage().usageHistoryAgents() == std::set<std::string> {"cursor"});
        QVERIFY(model.navigation().section() == std::optional(AppSection::overview));
    }

    // Saves pictures of the view at a wide and a narrow width, before and after a report arrives.
    // The checks only require that saving returned a non-empty result; no picture is compared
    // here.
    void snapshots()
    {
        FerrowindModel model(Testing::FakeDiscovery().function());
        QWidget page;
        QuillonUI::qnTheme(&page, FerrowindTheme::palette());
        // Adding the view to the page's layout makes the page its parent, so the page deletes it.
        // The page is declared after the model and therefore goes first.
        auto* view = new ActivityAnswersView(&model, AgentRuntime::codex);
        QuillonUI::Testing::snapshotColumn(&page, 20, 12)->addWidget(view);
        view->setFolder(u"/home/dev/Projects/web-shop"_qs);
        for (const int width : {760, 380}) {
            QVERIFY(!QuillonUI::Testing::saveSnapshot(
                &page, u"activity-answers-unavailable-%1"_qs.arg(width), width, page.heightForWidth(width))
                         .isEmpty());
        }
        // The chosen folder matches the first session directly and the second as a descendant. The
        // third has neither date nor project, so it gives the missing note something to report.
        model.usage().setUsageReport(report({
            session("a1b2c3", "2025-06-14T10:00:00Z", "/home/dev/Projects/web-shop", "codex", 1'234'567,
                {"gpt-5", "gpt-5-mini"}),
            session("d4e5f6", "2025-06-13T09:00:00Z", "/home/dev/Projects/web-shop/api", "codex", 98'765),
            session("g7h8", std::nullopt, std::nullopt),
        }));
        // Lifts the date limit, so these sessions from June 2025 stay in the picture however late
        // the test runs.
        view->setDays(0);
        // Looked up after setDays(), since a redraw would replace the widget and lose its unfolded
        // state. Several sessions are listed, and the lookup returns one of them, so a single
        // evidence block is opened.
        current<Disclosure>(view, u"sessionEvidence"_qs)->setExpanded(true);
        QCoreApplication::processEvents(); // the unfolded evidence's layout settles
        for (const int width : {760, 380}) {
            QVERIFY(!QuillonUI::Testing::saveSnapshot(
                &page, u"activity-answers-sessions-%1"_qs.arg(width), width, page.heightForWidth(width))
                         .isEmpty());
        }
    }
};

// Provides main() with the application object that widgets need. The class with Q_OBJECT is
// defined in a .cpp file, so its moc output has to be included after it for the meta-object code
// to be built.
QTEST_MAIN(ActivityAnswersViewTests)
#include "ActivityAnswersViewTests.moc"

/*
 * Checks the recorded-activity view in two layers. The content tests pass a usage report and a
 * file snapshot to a pure function and compare the resulting texts and rows, with no widget
 * involved. The widget tests run the view over a model with scripted scans, whose gates hold a
 * scan open until the test has looked at the state in between. That makes the order of refresh,
 * agent change and scan result repeatable. Widgets are looked up again after each change, because
 * a redraw replaces them.
 */
#include "app/Core/FerrowindModel.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Usage/ActivityAnswersView.h"
#include "app/Usage/AgentRecordedActivityView.h"
#include "app/Usage/RecordedActivityContent.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/Gate.h"
#include "app/tests/TestSupport/QueuedUsageReads.h"
#include "app/tests/TestSupport/SettingsTestCase.h"

#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <limits>
#include <mutex>
#include <set>

using namespace Ferrowind;
using ContextCore::AgentActivityFile;
using ContextCore::AgentActivityFiles;
using ContextCore::AgentRuntime;
using ContextCore::LocalUsageReport;
using ContextCore::UsageSession;

namespace {

// Input, cache creation and output each get the same count, and cache reads get 5. The view's
// "generated tokens" leave the cache reads out, so the default of 100 shows as 300 while the total
// is 305. With the largest 64-bit value the total wraps around to 2, so a row that shows the
// maximum cannot have taken it from there.
UsageSession session(std::string id, std::optional<std::string> lastActivity, std::optional<std::string> project,
    std::string agent = "codex", std::uint64_t each = 100)
{
    UsageSession value;
    value.sessionID = std::move(id);
    value.agent = std::move(agent);
    value.lastActivity = std::move(lastActivity);
    value.project = std::move(project);
    value.totals.inputTokens = each;
    value.totals.cacheCreationTokens = each;
    value.totals.outputTokens = each;
    value.totals.cacheReadTokens = 5;
    value.totals.totalTokens = 3 * each + 5;
    return value;
}

ContextCore::DevinUsageDay devinDay(std::string period, std::int64_t sessions, std::int64_t generated)
{
    ContextCore::DevinUsageDay day;
    day.period = std::move(period);
    day.sessions = sessions;
    day.generatedTokens = generated;
    return day;
}

// Files come newest first: index 0 is dated 20 June, index 1 19 June, and so on. Ask for at most
// 20, since index 20 would give day 0, which is no date, and the parse result is dereferenced
// unchecked.
AgentActivityFiles snapshot(AgentRuntime runtime, int files, std::string status = "Local activity files found",
    bool partial = false, std::string root = "/home/dev/.codex/sessions")
{
    AgentActivityFiles value;
    value.runtime = runtime;
    value.root = std::move(root);
    value.status = std::move(status);
    value.partial = partial;
    for (int index = 0; index < files; ++index)
        value.files.push_back({fmt::format("{}/2025/06/rollout-{}.jsonl", value.root, index),
            *ContextCore::parseISO8601(fmt::format("2025-06-{:02}T13:05:00Z", 20 - index))});
    return value;
}

// Builds the content from plain values. A null report means that no usage was read, and a null
// snapshot that no scan has ended. Home and locale are fixed, so the texts are the same on each
// machine.
RecordedActivityContent make(const LocalUsageReport* usage, AgentRuntime runtime = AgentRuntime::codex,
    const AgentActivityFiles* files = nullptr, bool expanded = false, bool usageLoading = false)
{
    RecordedActivityContent::Input input;
    input.report = usage;
    input.usageLoading = usageLoading;
    input.runtime = runtime;
    input.snapshot = files;
    input.expanded = expanded;
    input.home = u"/home/dev"_qs;
    // Only paths that begin with "/exists" count as present, which lets a test decide by name
    // whether a row offers its inspect button, without touching the disk.
    input.exists = [](const QString& path) { return path.startsWith(u"/exists"_qs); };
    return RecordedActivityContent::make(input, QLocale(QLocale::English, QLocale::UnitedStates));
}

template <typename T> T* current(QWidget* view, const QString& name)
{
    // A redraw leaves the widgets it replaced to be deleted later; let them go first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return view->findChild<T*>(name);
}

// Scans that each wait at their own gate (when one is queued for them) and then report as many
// files as queued for them; a scan asked to stop at its gate reports "stopped".
struct ScriptedScans {
    // The default step has no gate and no files, so a scan beyond the scripted ones ends at once
    // with an empty list.
    struct Step {
        std::shared_ptr<Testing::Gate> gate;
        int files = 0;
    };
    // Guards the call list and the finished count, which the scans change while the test reads the
    // count from its own thread.
    std::mutex mutex;
    // Filled before the view is shown; the first scan takes the first step, the second the next.
    std::vector<Step> steps;
    std::vector<AgentRuntime> runtimes;
    int finished = 0;

    // The returned function holds a shared pointer to the script, so a scan that outlives the
    // test's own pointer still has valid steps, gates and counters.
    AgentRecordedActivityView::Scanner scanner(const std::shared_ptr<ScriptedScans>& self)
    {
        return [self](AgentRuntime runtime, const std::filesystem::path&, std::stop_token stop) {
            Step step;
            {
                std::lock_guard lock(self->mutex);
                // The number of calls so far is this scan's index into the steps, so it has to be
                // read before the runtime is added.
                const std::size_t call = self->runtimes.size();
                self->runtimes.push_back(runtime);
                if (call < self->steps.size())
                    step = self->steps[call];
            }
            // The lock is released by now. Waiting at the gate while holding it would block the
            // next scan and finishedCount(). The wait gives false when the scan is asked to stop
            // before its gate opens.
            const bool opened = !step.gate || step.gate->wait(stop);
            auto result = snapshot(runtime, opened ? step.files : 0, opened ? "Local activity files found" : "stopped");
            std::lock_guard lock(self->mutex);
            // Stopped scans are counted as well, which is how a test can see that a replaced scan
            // really ended.
            ++self->finished;
            return result;
        };
    }
    int finishedCount()
    {
        std::lock_guard lock(mutex);
        return finished;
    }
};

} // namespace

// Most widget cases build their own model, scans and view, so no scan or revision number carries
// over from one case to the next.
class AgentRecordedActivityViewTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    void indexedSessionsNewestFirstWithRows()
    {
        // The list is out of order on purpose. Sorted by time it reads newest, tie-1, tie-2, huge,
        // sixth, undated. The Claude session is left out, while "Codex" with a capital letter
        // still counts, so six sessions match.
        std::vector<UsageSession> sessions {
            session("undated", std::nullopt, "/exists/a"),
            session("tie-1", "2025-06-10T10:00:00Z", "/exists/b"),
            session("newest", "2025-06-12T10:00:00+02:00", "relative/app"),
            session("tie-2", "2025-06-10T10:00:00Z", "/gone/c"),
            session("claude", "2025-06-13T10:00:00Z", "/exists/d", "claude"),
            session("huge", "2025-06-01T00:00:00Z", std::nullopt, "Codex", std::numeric_limits<std::uint64_t>::max()),
            session("sixth", "2025-05-01T00:00:00Z", "/exists/e"),
        };
        LocalUsageReport usage;
        usage.sessions = sessions;
        const auto content = make(&usage);
        QCOMPARE(content.title, u"Codex recorded activity"_qs);
        QVERIFY(content.indexed == RecordedActivityContent::Indexed::sessions);
        // The count covers all six matching sessions, though only five rows are shown below it.
        QCOMPARE(content.sessionCount, u"6 indexed sessions · local usage history, separate from live telemetry"_qs);
        QCOMPARE(content.sessions.size(), std::size_t {5});
        QCOMPARE(content.sessions[0].project, u"relative/app"_qs);
        QCOMPARE(content.sessions[0].detail, u"2025-06-12T10:00:00+02:00 · 300 generated tokens"_qs);
        QVERIFY(!content.sessions[0].inspectFolder); // relative
        QCOMPARE(content.sessions[1].project, u"/exists/b"_qs); // equal times keep the report's order
        QCOMPARE(content.sessions[1].inspectFolder, std::optional(u"/exists/b"_qs));
        QCOMPARE(content.sessions[2].project, u"/gone/c"_qs);
        QVERIFY(!content.sessions[2].inspectFolder); // no longer on disk
        QCOMPARE(content.sessions[3].project, u"Project not recorded"_qs);
        // Three times the largest value does not fit in 64 bits; the sum has to stop at the
        // maximum instead of wrapping to a small number.
        QCOMPARE(content.sessions[3].detail, u"2025-06-01T00:00:00Z · 18,446,744,073,709,551,615 generated tokens"_qs);
        QVERIFY(!content.sessions[3].inspectFolder);
        QCOMPARE(content.sessions[4].project, u"/exists/e"_qs); // the undated session is sixth, not shown
        QVERIFY(!content.showsCursorDashboard);
    }

    void devinDaysOnlyWhenReadyAndWithoutSessions()
    {
        LocalUsageReport usage;
        // The session list is present but empty. Only then do Devin's days appear; with a Devin
        // session in it they give way, as checked further down.
        usage.sessions = std::vector<UsageSession> {};
        ContextCore::DevinUsage devin;
        devin.status = "ready";
        // Six days in mixed order against a limit of five: the days must come out newest first,
        // and 2025-05-01 falls off the end.
        devin.daily = std::vector {devinDay("2025-06-01", 2, 1200), devinDay("2025-06-09", 1, 50),
            devinDay("2025-06-03", 3, 1'234'567), devinDay("2025-05-01", 1, 1), devinDay("2025-06-05", 1, 2),
            devinDay("2025-06-07", 4, 3)};
        usage.devin = devin;
        const auto days = make(&usage, AgentRuntime::devin);
        QVERIFY(days.indexed == RecordedActivityContent::Indexed::devinDays);
        QCOMPARE(days.devinDays,
            (std::vector<QString> {u"2025-06-09 · 1 indexed sessions · 50 generated tokens"_qs,
                u"2025-06-07 · 4 indexed sessions · 3 generated tokens"_qs,
                u"2025-06-05 · 1 indexed sessions · 2 generated tokens"_qs,
                u"2025-06-03 · 3 indexed sessions · 1,234,567 generated tokens"_qs,
                u"2025-06-01 · 2 indexed sessions · 1,200 generated tokens"_qs}));
        QCOMPARE(days.indexedNote,
            u"Devin's indexed daily totals; a session can occur on several days. These are not live traces."_qs);
        // Another agent never shows Devin's days.
        QVERIFY(make(&usage, AgentRuntime::codex).indexed == RecordedActivityContent::Indexed::nothing);

        // Sessions of Devin win over its days.
        auto withSessions = usage;
        // The report still holds its six ready days here, so the result shows which of the two
        // sources takes precedence.
        withSessions.sessions = std::vector {session("d1", "2025-06-09T10:00:00Z", "/exists/x", "devin")};
        QVERIFY(make(&withSessions, AgentRuntime::devin).indexed == RecordedActivityContent::Indexed::sessions);

        // A Devin part that is not ready: the no-usage sentence, or the reading one while usage loads.
        usage.devin->status = "empty";
        const auto notReady = make(&usage, AgentRuntime::devin);
        QVERIFY(notReady.indexed == RecordedActivityContent::Indexed::nothing);
        QCOMPARE(notReady.indexedNote,
            u"No indexed usage available for this agent. File activity below can still show where its local "
            "history lives."_qs);
        // The report is the same as just above; only the loading flag differs, and it alone
        // changes the sentence.
        QVERIFY(make(&usage, AgentRuntime::devin, nullptr, false, true).indexedNote == u"Reading indexed usage…"_qs);
        QVERIFY(make(nullptr, AgentRuntime::devin).indexed == RecordedActivityContent::Indexed::nothing);
    }

    void filesGroupShowsFiveThenAll()
    {
        // Five files are exactly the limit, so they all show and no button is offered. The sixth
        // file below brings in the button.
        const auto five = snapshot(AgentRuntime::codex, 5);
        const auto fiveShown = make(nullptr, AgentRuntime::codex, &five);
        QVERIFY(fiveShown.showsFiles);
        QCOMPARE(fiveShown.filesTitle, u"Local activity files · 5 retained"_qs);
        QCOMPARE(fiveShown.files.size(), std::size_t {5});
        QVERIFY(!fiveShown.showAllTitle);
        QCOMPARE(fiveShown.root, u"~/.codex/sessions"_qs);
        QCOMPARE(fiveShown.files[0].path, u"/home/dev/.codex/sessions/2025/06/rollout-0.jsonl"_qs);
        // The full path is kept beside the shortened one, because revealing a file needs the real
        // path and not the tilde.
        QCOMPARE(fiveShown.files[0].shownPath, u"~/.codex/sessions/2025/06/rollout-0.jsonl"_qs);
        QCOMPARE(fiveShown.files[0].updated, u"Updated Jun 20, 2025, 1:05 PM"_qs);
        QCOMPARE(fiveShown.status, u"Local activity files found"_qs);
        QVERIFY(!fiveShown.statusPartial);

        const auto six = snapshot(AgentRuntime::codex, 6, "Partial local activity scan", true);
        const auto folded = make(nullptr, AgentRuntime::codex, &six);
        QCOMPARE(folded.files.size(), std::size_t {5});
        QCOMPARE(folded.showAllTitle, std::optional(u"Show all 6 files"_qs));
        QVERIFY(folded.statusPartial);
        const auto unfolded = make(nullptr, AgentRuntime::codex, &six, true);
        // Unfolding changes only the expanded flag passed in; the content keeps no state of its
        // own.
        QCOMPARE(unfolded.files.size(), std::size_t {6});
        QCOMPARE(unfolded.showAllTitle, std::optional(u"Show fewer files"_qs));

        // A scan of another agent is not shown for this one.
        QVERIFY(!make(nullptr, AgentRuntime::claude, &six).showsFiles);
        QVERIFY(!make(nullptr, AgentRuntime::codex).showsFiles);
    }

    void cursorAloneOffersItsDashboard()
    {
        for (const auto runtime : ContextCore::allAgentRuntimes)
            QCOMPARE(make(nullptr, runtime).showsCursorDashboard, runtime == AgentRuntime::cursor);

        FerrowindModel model(Testing::FakeDiscovery().function());
        auto scans = std::make_shared<ScriptedScans>();
        AgentRecordedActivityView view(&model, AgentRuntime::cursor, nullptr, scans->scanner(scans));
        QList<QUrl> opened;
        view.setLinkOpener([&opened](const QUrl& url) { opened.append(url); });
        auto* link = current<QLabel>(&view, u"cursorDashboard"_qs);
        QVERIFY(link);
        // Emitting the signal by hand stands for a click on the link. The opener set above catches
        // the address, so no browser starts during the test.
        emit link->linkActivated(link->text());
        QCOMPARE(opened, QList<QUrl> {AgentRecordedActivityView::cursorDashboard});
        QCOMPARE(opened.front().scheme(), u"https"_qs);
        view.setRuntime(AgentRuntime::codex);
        QVERIFY(!current<QLabel>(&view, u"cursorDashboard"_qs));
    }

    void aRefreshDuringAScanKeepsOnlyTheNewResultAndFoldsTheList()
    {
        FerrowindModel model(Testing::FakeDiscovery().function());
        auto scans = std::make_shared<ScriptedScans>();
        auto first = std::make_shared<Testing::Gate>();
        auto second = std::make_shared<Testing::Gate>();
        auto third = std::make_shared<Testing::Gate>();
        // Each scan reports a different number of files, so the count alone tells whose result the
        // view holds: 7 from the first, 9 from the second, 6 from the third.
        scans->steps = {{first, 7}, {second, 9}, {third, 6}};
        AgentRecordedActivityView view(&model, AgentRuntime::codex, nullptr, scans->scanner(scans));
        QCOMPARE(scans->finishedCount(), 0);
        QuillonUI::Testing::showOffscreen(&view, 700, 600); // the scan starts when the view is first shown
        // Once the scan has arrived at its gate it is surely running and cannot end, which makes
        // the checks of the scanning state below repeatable.
        QTRY_COMPARE(first->arrivals(), 1);
        QVERIFY(view.isScanning());
        QVERIFY(current<QWidget>(&view, u"findingFiles"_qs));
        auto* refresh = current<FerrowindButton>(&view, u"refreshHistory"_qs);
        QCOMPARE(refresh->text(), u"Reading…"_qs);
        QVERIFY(!refresh->isEnabled());

        first->open();
        QTRY_VERIFY(!view.isScanning());
        QCOMPARE(view.snapshot()->files.size(), std::size_t {7});
        QCOMPARE(current<FerrowindButton>(&view, u"refreshHistory"_qs)->text(), u"Refresh history"_qs);
        current<FerrowindButton>(&view, u"showAllFiles"_qs)->click();
        QVERIFY(view.isExpanded());
        QCOMPARE(view.content().files.size(), std::size_t {7});

        // A refresh starts the second scan; a third replaces it while it still runs.
        current<FerrowindButton>(&view, u"refreshHistory"_qs)->click();
        // The revision goes up by one with each refresh asked for, while the first scan on showing
        // the view leaves it at zero.
        QCOMPARE(view.revision(), 1);
        QVERIFY(!view.isExpanded());
        QTRY_COMPARE(second->arrivals(), 1);
        // Meanwhile the earlier snapshot stays on screen.
        QCOMPARE(view.content().filesTitle, u"Local activity files · 7 retained"_qs);
        // Called directly because the button is disabled while a scan runs, as checked above.
        view.refreshHistory();
        QCOMPARE(view.revision(), 2);
        QTRY_COMPARE(third->arrivals(), 1);
        // The replaced scan was asked to stop and ended without waiting for its gate.
        QTRY_COMPARE(scans->finishedCount(), 2);
        // The stopped scan has already returned an empty result. The wait gives it time to reach
        // the view, and the checks below prove that it neither replaced the seven files nor ended
        // the scanning state.
        QTest::qWait(50);
        QCOMPARE(view.snapshot()->files.size(), std::size_t {7});
        QVERIFY(view.isScanning());
        third->open();
        QTRY_VERIFY(!view.isScanning());
        QCOMPARE(view.snapshot()->files.size(), std::size_t {6});
        QCOMPARE(view.snapshot()->status, std::string("Local activity files found"));
        second->open(); // nothing waits there any more
        QVERIFY(!view.isExpanded());
        // The list was unfolded before the refresh. That it offers to show all six files means
        // that it is folded again.
        QCOMPARE(view.content().showAllTitle, std::optional(u"Show all 6 files"_qs));
    }

    void anotherAgentShowsFindingUntilItsScanEnds()
    {
        FerrowindModel model(Testing::FakeDiscovery().function());
        auto scans = std::make_shared<ScriptedScans>();
        auto claudeGate = std::make_shared<Testing::Gate>();
        // The Codex scan has no gate and ends by itself; the Claude scan is held, so the moment
        // between the two agents can be examined.
        scans->steps = {{nullptr, 3}, {claudeGate, 2}};
        AgentRecordedActivityView view(&model, AgentRuntime::codex, nullptr, scans->scanner(scans));
        QuillonUI::Testing::showOffscreen(&view, 700, 600);
        QTRY_VERIFY(view.snapshot().has_value());
        QTRY_VERIFY(!view.isScanning());
        QVERIFY(view.content().showsFiles);

        view.setRuntime(AgentRuntime::claude);
        QTRY_COMPARE(claudeGate->arrivals(), 1);
        // The view still holds the old agent's snapshot, but the content must not show it under
        // the new agent's title. It shows the finding line instead until the new scan ends.
        QVERIFY(view.snapshot()->runtime == AgentRuntime::codex);
        QVERIFY(!view.content().showsFiles);
        QVERIFY(current<QWidget>(&view, u"findingFiles"_qs));
        QCOMPARE(view.content().title, u"Claude recorded activity"_qs);
        claudeGate->open();
        QTRY_VERIFY(!view.isScanning());
        QVERIFY(view.snapshot()->runtime == AgentRuntime::claude);
        QCOMPARE(view.content().filesTitle, u"Local activity files · 2 retained"_qs);
        // One scan for each agent and no more: changing the agent must not scan the old one again.
        QVERIFY(scans->runtimes == (std::vector {AgentRuntime::codex, AgentRuntime::claude}));
    }

    void revealAndHandOffs()
    {
        FerrowindModel model(Testing::FakeDiscovery().function());
        auto scans = std::make_shared<ScriptedScans>();
        scans->steps = {{nullptr, 2}};
        AgentRecordedActivityView view(&model, AgentRuntime::grok, nullptr, scans->scanner(scans));
        QStringList revealed;
        view.setRevealer([&revealed](const QString& path) { revealed.append(path); });
        QuillonUI::Testing::showOffscreen(&view, 700, 600);
        QTRY_VERIFY(view.snapshot().has_value());
        // Holding a snapshot does not yet mean that the rows are drawn, so the button is waited
        // for separately.
        QTRY_VERIFY(current<FerrowindButton>(&view, u"reveal"_qs));
        auto* reveal = current<FerrowindButton>(&view, u"reveal"_qs);
        QCOMPARE(reveal->text(), u"reveal"_qs);
        QCOMPARE(reveal->accessibleName(), u"Reveal"_qs);
        reveal->click();
        // The first row belongs to the first file of the snapshot, and the revealer gets its full
        // path as the scan gave it.
        QCOMPARE(revealed, QStringList {QString::fromStdString(view.snapshot()->files.front().path)});

        auto& navigation = model.navigation();
        // Three things must happen together: the folder is stored as the skills working folder,
        // the agent is left for the skills screen to pick up with all-folders off, and the section
        // changes to skills.
        view.inspectFolder(u"/work/app"_qs);
        QCOMPARE(
            QSettings().value(QLatin1String(WorkingFolderModel::skillWorkingFolderKey)).toString(), u"/work/app"_qs);
        QVERIFY(navigation.pendingSkillRuntime() == std::optional(AgentRuntime::grok));
        QVERIFY(!navigation.pendingSkillAllFolders());
        QVERIFY(navigation.section() == std::optional(AppSection::skills));

        auto* history = current<FerrowindButton>(&view, u"openUsageHistory"_qs);
        QCOMPARE(history->text(), u"open this agent’s usage history"_qs);
        QCOMPARE(history->accessibleName(), u"Open this agent’s usage history"_qs);
        history->click();
        QVERIFY(navigation.section() == std::optional(AppSection::overview));
    }

    void sessionsAndRefreshFollowTheModel()
    {
        const auto now = *ContextCore::parseISO8601("2025-06-15T12:00:00Z");
        const std::string existing = emptyHome->path().string();
        Testing::QueuedUsageReads reads(now);
        LocalUsageReport reread;
        // The newer session names a folder that is not created, while the older one names the
        // existing home. After the reread there are two rows but one inspect button.
        reread.sessions = std::vector {session("g2", "2025-06-14T10:00:00Z", existing + "/gone", "grok"),
            session("g1", "2025-06-13T10:00:00Z", existing, "grok")};
        // The reread report is queued before the model exists, so it is ready whenever the press
        // on refresh asks for it.
        reads.add(reread);
        FerrowindModel model(Testing::FakeDiscovery().function(), std::nullopt, {}, reads.setup());
        LocalUsageReport first;
        first.sessions = std::vector {session("g1", "2025-06-13T10:00:00Z", existing, "grok")};
        // The first report is set directly rather than read, so the reader's call count stays at
        // zero until the refresh.
        model.usage().setUsageReport(first);
        // The filter starts on another agent, so the check at the end proves that
        // openUsageHistory() replaces it rather than adding to it.
        model.usage().setUsageHistoryAgents({"codex"});

        auto scans = std::make_shared<ScriptedScans>();
        scans->steps = {{nullptr, 1}, {nullptr, 2}};
        AgentRecordedActivityView view(&model, AgentRuntime::grok, nullptr, scans->scanner(scans));
        QuillonUI::Testing::showOffscreen(&view, 700, 600);
        QTRY_VERIFY(!view.isScanning());
        QCOMPARE(current<QLabel>(&view, u"indexedSummary"_qs)->text(),
            u"1 indexed sessions · local usage history, separate from live telemetry"_qs);
        QCOMPARE(view.findChildren<QWidget*>(u"sessionRow"_qs).size(), 1);
        QVERIFY(current<FerrowindButton>(&view, u"inspectFolder"_qs));

        // One press rereads the usage history and rescans the files.
        current<FerrowindButton>(&view, u"refreshHistory"_qs)->click();
        // The usage read and the file scan end independently of each other, so each gets its own
        // wait before the results are compared.
        QTRY_COMPARE(current<QLabel>(&view, u"indexedSummary"_qs)->text(),
            u"2 indexed sessions · local usage history, separate from live telemetry"_qs);
        QTRY_VERIFY(!view.isScanning());
        QCOMPARE(reads.calls(), 1);
        // The press must force the read, so that an earlier result is not simply used again.
        QVERIFY(reads.lastForced());
        QCOMPARE(view.snapshot()->files.size(), std::size_t {2});
        // The newer session lies in a folder that is gone: no inspect button for it.
        QCOMPARE(view.findChildren<QWidget*>(u"sessionRow"_qs).size(), 2);
        QCOMPARE(view.findChildren<FerrowindButton*>(u"inspectFolder"_qs).size(), 1);

        view.openUsageHistory();
        QVERIFY(model.usage().usageHistoryAgents() == std::set<std::string> {"grok"});
        QVERIFY(model.navigation().section() == std::optional(AppSection::overview));
    }

    void snapshots()
    {
        FerrowindModel model(Testing::FakeDiscovery().function());
        auto scans = std::make_shared<ScriptedScans>();
        // Eight files are more than the five shown at first, so the picture includes the button
        // for the rest. Cursor is the agent because it alone has the dashboard link as well.
        scans->steps = {{nullptr, 8}};
        QWidget page;
        QuillonUI::qnTheme(&page, FerrowindTheme::palette());
        // The layout hands the view to the page, which deletes it; the model and the page live on
        // the stack until the case ends.
        auto* view = new AgentRecordedActivityView(&model, AgentRuntime::cursor, nullptr, scans->scanner(scans));
        QuillonUI::Testing::snapshotColumn(&page, 20, 12)->addWidget(view);
        QuillonUI::Testing::showOffscreen(&page, 700, 600);
        QTRY_VERIFY(!view->isScanning());
        current<Disclosure>(view, u"activityFiles"_qs)->header()->click();
        // A wide and a narrow picture. The height is asked for at each width, because wrapped text
        // needs more room in the narrow one.
        for (const int width : {700, 360}) {
            QVERIFY(!QuillonUI::Testing::saveSnapshot(
                &page, u"recorded-activity-files-%1"_qs.arg(width), width, page.heightForWidth(width))
                         .isEmpty());
        }
    }
};

QTEST_MAIN(AgentRecordedActivityViewTests)
#include "AgentRecordedActivityViewTests.moc"

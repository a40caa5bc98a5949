/*
 * Checks how the session-time part of a FerrowindModel gets from transcripts on disk to a report.
 * Transcripts are written into a fake home and the model's sources pointed at it; a refresh scans
 * them into a snapshot, and the end of the scan starts a build that turns the snapshot and the
 * current filter into a report. Progress and results arrive through the event loop, so the tests
 * keep it running while they wait. Each test makes its own model, and the filter test needs no
 * scan because it passes in a fixed time.
 */
#include "app/Core/FerrowindModel.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/SettingsTestCase.h"

#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Support/TimeZones.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

using namespace Ferrowind;
using ContextCore::SessionTimeAgent;
using ContextCore::SessionTimeScale;
using Testing::FakeDiscovery;

namespace {

std::string iso(std::chrono::system_clock::time_point at)
{
    return ContextCore::formatISO8601(std::chrono::time_point_cast<std::chrono::microseconds>(at));
}

// One prompt an hour ago and its reply: a transcript the scan turns into one timeline.
void writeTranscript(const ContextCore::Testing::FakeHome& home, const std::string& session)
{
    using Json = nlohmann::ordered_json;
    // Taken from the current time because the model's default range is the last thirty days; a
    // fixed date would in time drop out of the report and the prompt count would fall to 0.
    const auto start = std::chrono::system_clock::now() - std::chrono::hours(1);
    std::string text;
    for (const auto& [type, offset] : {std::pair {"user", 0}, std::pair {"assistant", 30}}) {
        Json line = {{"type", type}, {"entrypoint", "cli"}, {"cwd", "/home/me/app"}, {"sessionId", session},
            {"uuid", session + type}, {"timestamp", iso(start + std::chrono::seconds(offset))}};
        // type is a const char*, so a plain == would compare addresses; the string_view compares
        // the text.
        line["message"] = std::string_view(type) == "user"
            ? Json {{"role", "user"}, {"content", "do the thing"}}
            : Json {{"role", "assistant"}, {"stop_reason", "end_turn"},
                {"content", Json::array({{{"type", "text"}, {"text", "Done."}}})}};
        text += line.dump() + "\n";
    }
    home.write(".claude/projects/-p/" + session + ".jsonl", text);
}

void useHome(FerrowindModel& model, const ContextCore::Testing::FakeHome& home)
{
    // Has to come before refreshSessionTime so that the scan reads the fake home.
    model.sessionTime().setSources({home.path(), home / "support", {}});
}

} // namespace

// Runs the event loop while waiting, which lets queued results arrive on this thread. It is a
// macro because a failed check returns from the enclosing function: inside a helper it would leave
// only the helper and the test would run on.
#define WAIT_FOR(future) QTRY_VERIFY_WITH_TIMEOUT((future).isFinished(), 10000)

class SessionTimeModelTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    void startValues()
    {
        FerrowindModel model(FakeDiscovery().function());
        const auto& part = model.sessionTime();
        QVERIFY(!part.sessionTimeSnapshot() && !part.sessionTimeReport() && !part.isSessionTimeLoading());
        QCOMPARE(part.sessionTimeFilesRead(), 0);
        QCOMPARE(part.sessionTimeFilesTotal(), 0);
        QVERIFY(part.sessionTimeAgent() == SessionTimeAgentChoice::all);
        QVERIFY(part.sessionTimeRange() == SessionTimeRange::month);
        QVERIFY(part.sessionTimeScale() == SessionTimeScale::week);
        QVERIFY(part.sessionTimeWorkspace().isEmpty());
    }

    void progressIsThrottled()
    {
        FerrowindModel model(FakeDiscovery().function());
        auto& part = model.sessionTime();
        // Progress is shown at 0, 20 and 40 files of 40. The steps at 7 and 33 leave the earlier
        // figures in place, so before the first shown step even the total stays 0.
        const std::pair<std::int64_t, std::int64_t> steps[] = {{7, 40}, {0, 40}, {20, 40}, {33, 40}, {40, 40}};
        const std::pair<std::int64_t, std::int64_t> seen[] = {{0, 0}, {0, 40}, {20, 40}, {20, 40}, {40, 40}};
        for (std::size_t index = 0; index < std::size(steps); ++index) {
            part.relayProgress(steps[index].first, steps[index].second);
            // Each step reaches the fields only through the event loop.
            QCoreApplication::processEvents();
            QCOMPARE(part.sessionTimeFilesRead(), seen[index].first);
            QCOMPARE(part.sessionTimeFilesTotal(), seen[index].second);
        }
    }

    void refreshScansOnceAndBuildsTheReport()
    {
        ContextCore::Testing::FakeHome home;
        writeTranscript(home, "s1");
        writeTranscript(home, "s2");
        FerrowindModel model(FakeDiscovery().function());
        useHome(model, home);
        auto& part = model.sessionTime();
        QSignalSpy snapshots(&part, &SessionTimeModel::sessionTimeSnapshotChanged);

        const QFuture<void> first = part.refreshSessionTime();
        QVERIFY(part.isSessionTimeLoading());
        QCOMPARE(
            model.activeWorkDescription().value_or(QString()), QStringLiteral("Session time is still being read."));
        // A second call while the scan runs starts nothing.
        const QFuture<void> second = part.refreshSessionTime();
        QVERIFY(second.isFinished());
        // The event loop has not run since the first call, so no snapshot is expected yet, however
        // fast the scan is.
        QVERIFY(!part.sessionTimeSnapshot());

        WAIT_FOR(first);
        QVERIFY(!part.isSessionTimeLoading());
        QCOMPARE(snapshots.count(), 1);
        QCOMPARE(part.sessionTimeSnapshot()->timelines.size(), std::size_t {2});
        QCOMPARE(part.sessionTimeFilesRead(), 2);
        QCOMPARE(part.sessionTimeFilesTotal(), 2);
        // The end of the scan starts the build by itself. Its presence is checked first because
        // the next line dereferences it.
        QVERIFY(part.sessionTimeBuild());
        WAIT_FOR(*part.sessionTimeBuild());
        QVERIFY(part.sessionTimeReport());
        QCOMPARE(part.sessionTimeReport()->prompts, 2);
        // The filter's start is cut to midnight, so two filters made moments apart on one day are
        // equal.
        QVERIFY(part.sessionTimeReport()->filter == part.sessionTimeFilter());
    }

    void rebuildBeforeAnyScanDoesNothing()
    {
        FerrowindModel model(FakeDiscovery().function());
        model.sessionTime().rebuildSessionTimeReport();
        model.sessionTime().setSessionTimeRange(SessionTimeRange::week);
        // Without a snapshot there is nothing to build from: neither the direct call nor a changed
        // choice leaves a build behind.
        QVERIFY(!model.sessionTime().sessionTimeBuild());
        QVERIFY(!model.sessionTime().sessionTimeReport());
    }

    void everyChoiceRebuildsAndOnlyTheNewestBuildIsKept()
    {
        ContextCore::Testing::FakeHome home;
        writeTranscript(home, "s1");
        FerrowindModel model(FakeDiscovery().function());
        useHome(model, home);
        auto& part = model.sessionTime();
        const QFuture<void> scan = part.refreshSessionTime();
        WAIT_FOR(scan);
        // The build started by the scan must be over too, or the loop below could mistake it for
        // one started by a choice.
        WAIT_FOR(*part.sessionTimeBuild());

        // The same value again still starts a build, for every choice and the zone.
        const std::function<void()> assignments[] = {
            [&] { part.setSessionTimeRange(part.sessionTimeRange()); },
            [&] { part.setSessionTimeScale(part.sessionTimeScale()); },
            [&] { part.setSessionTimeAgent(part.sessionTimeAgent()); },
            [&] { part.setSessionTimeWorkspace(part.sessionTimeWorkspace()); },
            [&] { model.navigation().setSessionTimeZoneID(model.navigation().sessionTimeZoneID()); },
        };
        for (std::size_t index = 0; index < std::size(assignments); ++index) {
            assignments[index]();
            // The previous build was waited for, so an unfinished one here must be new. The index
            // in the message tells which assignment failed.
            QVERIFY2(!part.sessionTimeBuild()->isFinished(), std::to_string(index).c_str());
            WAIT_FOR(*part.sessionTimeBuild());
        }

        QSignalSpy reports(&part, &SessionTimeModel::sessionTimeReportChanged);
        // Copies the first build's future at once, because the next choice replaces the one the
        // model holds.
        const QFuture<void> firstBuild = [&] {
            part.setSessionTimeScale(SessionTimeScale::day);
            return *part.sessionTimeBuild();
        }();
        part.setSessionTimeRange(SessionTimeRange::week);
        WAIT_FOR(firstBuild);
        WAIT_FOR(*part.sessionTimeBuild());
        // The overtaken build still finishes but announces no report, so two builds give one
        // signal.
        QCOMPARE(reports.count(), 1);
        QVERIFY(part.sessionTimeReport()->filter == part.sessionTimeFilter());
        // The day scale came with the first choice, yet the second build has it as well, since a
        // filter gathers all the current choices.
        QVERIFY(part.sessionTimeReport()->filter.scale == SessionTimeScale::day);
    }

    void filterFollowsTheChoices()
    {
        FerrowindModel model(FakeDiscovery().function());
        auto& part = model.sessionTime();
        // 2025-03-10T12:00Z, a Monday.
        const std::chrono::system_clock::time_point now {std::chrono::seconds {1'741'608'000}};

        // Passing now in keeps the expected dates fixed. The midnight expected below is written in
        // UTC, so the system zone must have no offset on that date.
        auto filter = part.sessionTimeFilter(now);
        QVERIFY(filter.timeZone == ContextCore::systemTimeZone());
        QVERIFY((filter.agents == std::set {SessionTimeAgent::claude, SessionTimeAgent::codex}));
        QVERIFY(!filter.workspace && !filter.end);
        // Thirty days: today and the 29 before, from midnight in the zone.
        QCOMPARE(ContextCore::formatISO8601(*filter.start), std::string("2025-02-09T00:00:00Z"));

        for (const auto* unknown : {"Not/AZone", ""}) {
            model.navigation().setSessionTimeZoneID(QString::fromUtf8(unknown));
            QVERIFY(part.sessionTimeFilter(now).timeZone == ContextCore::systemTimeZone());
        }
        model.navigation().setSessionTimeZoneID(QStringLiteral("America/Sao_Paulo"));
        part.setSessionTimeRange(SessionTimeRange::week);
        part.setSessionTimeAgent(SessionTimeAgentChoice::claude);
        part.setSessionTimeWorkspace(QStringLiteral("~/code/app"));
        filter = part.sessionTimeFilter(now);
        QCOMPARE(filter.timeZone.name(), std::string("America/Sao_Paulo"));
        // Seven days include today: March 10 back to March 4, whose midnight in Sao Paulo, at
        // UTC-3, is 03:00Z.
        QCOMPARE(ContextCore::formatISO8601(*filter.start), std::string("2025-03-04T03:00:00Z"));
        QVERIFY((filter.agents == std::set {SessionTimeAgent::claude}));
        QCOMPARE(filter.workspace.value_or(""), std::string("~/code/app"));

        part.setSessionTimeRange(SessionTimeRange::all);
        part.setSessionTimeAgent(SessionTimeAgentChoice::codex);
        filter = part.sessionTimeFilter(now);
        QVERIFY(!filter.start);
        QVERIFY((filter.agents == std::set {SessionTimeAgent::codex}));
    }
};

QTEST_MAIN(SessionTimeModelTests)
#include "SessionTimeModelTests.moc"

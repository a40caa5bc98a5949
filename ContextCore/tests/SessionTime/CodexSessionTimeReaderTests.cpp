/*
 * Feeds small Codex session logs to the reader and compares the resulting intervals, prompts and
 * signals with expected values. Most tests chain calls on a log builder that appends JSON records
 * in call order, then pass its text to a helper that writes it into a fake home folder and runs
 * the reader there. Times are given as seconds after one fixed start, which is added both to the
 * records and to the expected values. A log without a session record gives no timeline, so
 * builders add that record before the turns.
 */
#include "ContextCore/SessionTime/CodexSessionTimeReader.h"
#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/tests/SessionTime/EarlierAgentFiles.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

using namespace ContextCore;
using Testing::FakeHome;
using A = SessionTimeActivity;
using Json = nlohmann::ordered_json;

namespace {

constexpr double base = 1'740'824'430; // 2025-03-01T10:20:30Z

// Gives the log timestamp for an offset in seconds. Rounding to whole microseconds removes the
// binary error of the floating-point sum; the text then keeps milliseconds, so 0.25 survives but a
// finer offset would not.
std::string iso(double offset)
{
    const auto micros = static_cast<std::int64_t>(std::llround((base + offset) * 1e6));
    return formatISO8601(Instant {std::chrono::microseconds {micros}}, FractionalSeconds::milliseconds);
}

// Builds a log record by record. Records stay in call order, not time order, so a test can place
// an early timestamp after a later one. Each method returns the builder itself to allow chaining.
struct Rollout {
    std::vector<Json> lines;

    Rollout& line(std::string_view type, double at, Json payload)
    {
        lines.push_back({{"timestamp", iso(at)}, {"type", type}, {"payload", std::move(payload)}});
        return *this;
    }

    // The defaults describe a terminal session that the reader accepts. A null source or an empty
    // id leaves the key out of the record altogether, which is how the tests produce logs lacking
    // them.
    Rollout& meta(Json source = "cli", std::string originator = "codex-tui", std::optional<std::string> id = "c-1")
    {
        Json payload = {{"timestamp", iso(0)}, {"cwd", "/home/me/app"}, {"originator", originator}};
        if (id)
            payload["id"] = *id;
        if (!source.is_null())
            payload["source"] = source;
        return line("session_meta", 0, payload);
    }

    // With byPerson false the attribution key is missing; no other trigger is named. What that
    // means depends on the other starts in the log: beside a start that has the key the turn is
    // not the person's, but if no start has it every turn is.
    Rollout& started(std::string turn, double at, bool byPerson = true)
    {
        Json payload = {{"type", "task_started"}, {"turn_id", turn}};
        if (byPerson)
            payload["turn_attribution"] = {{"turn_trigger", "user"}};
        return line("event_msg", at, payload);
    }

    Rollout& complete(std::string turn, double at)
    {
        return line("event_msg", at, {{"type", "task_complete"}, {"turn_id", turn}});
    }

    // The arguments are a JSON object dumped to a string, so the command is encoded twice: once
    // inside the arguments and again when the whole record is written.
    Rollout& call(std::string id, double at, std::string name, std::string command)
    {
        return line("response_item", at,
            {{"type", "function_call"}, {"name", name}, {"arguments", Json({{"cmd", command}}).dump()},
                {"call_id", id}});
    }

    // The call id ties the output to its call, and the output's time ends the run. The text may be
    // any JSON value, which lets a test pass an array in place of a string.
    Rollout& output(std::string id, double at, Json text = "ok")
    {
        return line("response_item", at, {{"type", "function_call_output"}, {"call_id", id}, {"output", text}});
    }

    std::string text() const
    {
        std::string all;
        for (const auto& entry : lines)
            all += entry.dump() + "\n";
        return all;
    }
};

// The fake home lives only for this call, so the read has to finish before returning. The file's
// stem, rollout-x, matters too: it becomes the timeline's id when the session record has none.
std::expected<SessionTimeReadResult, SessionTimeReadError> readText(
    const std::string& text, std::int64_t maximumLineBytes = 64'000'000)
{
    FakeHome home;
    const auto path = home.write(".codex/sessions/2025/03/01/rollout-x.jsonl", text);
    CodexSessionTimeReader reader {path, {}};
    // The limit has to be set before the read. Tests lower it to make an oversized line without
    // writing megabytes.
    reader.limits.maximumLineBytes = maximumLineBytes;
    return reader.read();
}

// Moves expected intervals from offsets to absolute seconds. The fractions used here, .25 and .5,
// are exact in binary, so adding the base loses nothing.
std::vector<SessionTimeInterval> shifted(std::vector<SessionTimeInterval> intervals)
{
    for (auto& interval : intervals) {
        interval.start += base;
        interval.end += base;
    }
    return intervals;
}

std::vector<double> at(std::vector<double> offsets)
{
    for (auto& offset : offsets)
        offset += base;
    return offsets;
}

// Turn A runs from 0 to 70 with one test run from 5 to 65. Turn B only starts and never completes,
// so with nothing logged after it, it adds no interval of its own but still closes the gap that
// began at 70.
Rollout twoTurns(double secondAt, bool secondByPerson)
{
    Rollout r;
    r.meta().started("A", 0).call("c1", 5, "exec", "npm test").output("c1", 65).complete("A", 70);
    r.started("B", secondAt, secondByPerson);
    return r;
}

} // namespace

TEST(CodexSessionTimeReader, TurnsSplitIntoRunsModelAndReplies)
{
    const auto result = readText(twoTurns(300, true).text());
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->timeline.has_value());
    const auto& timeline = *result->timeline;
    EXPECT_EQ(timeline.id, "c-1");
    EXPECT_EQ(timeline.agent, SessionTimeAgent::codex);
    EXPECT_EQ(timeline.folder, "/home/me/app");
    EXPECT_FALSE(timeline.isSubagent);
    // The run at 5 to 65 splits turn A into model time on both sides. The gap from 70 to 300 is
    // 230 seconds before a turn the person started, so it counts as a reply.
    EXPECT_EQ(timeline.intervals,
        shifted({{0, 5, A::model, false}, {5, 65, A::unitTests, false}, {65, 70, A::model, false},
            {70, 300, A::replyFewMinutes, false}}));
    EXPECT_EQ(timeline.prompts, at({0, 300}));
    EXPECT_TRUE(timeline.signals.empty());
}

TEST(CodexSessionTimeReader, GapsBeforeTurnsThePersonDidNotStart)
{
    // Turn A names the user as trigger and B has no attribution, so B is not the person's. The
    // same 230 seconds become background coordination, and 300 is missing from the prompts.
    const auto background = readText(twoTurns(300, false).text());
    ASSERT_TRUE(background && background->timeline);
    EXPECT_EQ(background->timeline->intervals.back(),
        (SessionTimeInterval {base + 70, base + 300, A::agentCoordination, true}));
    EXPECT_EQ(background->timeline->prompts, at({0}));

    // Here the gap is 7300 seconds, from 70 to 7370. That is too long for a reply, so it yields no
    // interval and the last one is still the model time that ended turn A.
    const auto away = readText(twoTurns(70 + 7300, true).text());
    ASSERT_TRUE(away && away->timeline);
    EXPECT_EQ(away->timeline->intervals.back(), (SessionTimeInterval {base + 65, base + 70, A::model, false}));
}

TEST(CodexSessionTimeReader, OnlyTerminalSessionsCount)
{
    struct Case {
        std::string_view name;
        Json source;
        std::string originator;
        bool timeline;
        bool subagent;
    };
    // Originator and source are judged together: either one alone can exclude a session. A null
    // source makes the builder omit the key, and an object source is accepted only if it has a
    // subagent entry and comes from the current terminal client.
    const Case cases[] = {
        {"terminal", "cli", "codex-tui", true, false},
        {"exec", "cli", "codex_exec", false, false},
        {"terminal exec source", "exec", "codex-tui", false, false},
        {"vscode subagent", {{"subagent", {{"thread_spawn", Json::object()}}}}, "codex_vscode", false, false},
        {"terminal subagent", {{"subagent", "review"}}, "codex-tui", true, true},
        // The terminal client's earlier name counts with the command-line source only.
        {"earlier terminal", "cli", "codex_cli_rs", true, false},
        {"earlier terminal exec source", "exec", "codex_cli_rs", false, false},
        {"earlier terminal subagent", {{"subagent", "review"}}, "codex_cli_rs", false, false},
        {"no source", nullptr, "codex-tui", false, false},
        {"object without subagent", {{"other", 1}}, "codex-tui", false, false},
    };
    for (const auto& c : cases) {
        Rollout r;
        r.meta(c.source, c.originator).started("A", 0).complete("A", 10);
        // An oversized line after an excluded session's record is never read, so never counted.
        const std::string text = r.text() + std::string(2000, 'x') + "\n";
        // The limit of 1000 bytes lies above the builder's short records and below the 2000 filler
        // characters. The skipped count therefore shows whether the reader went on past the
        // session record: 1 for accepted sessions, 0 for excluded ones.
        const auto result = readText(text, 1000);
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(result->timeline.has_value(), c.timeline) << c.name;
        EXPECT_EQ(result->skipped, c.timeline ? 1 : 0) << c.name;
        if (result->timeline) {
            EXPECT_EQ(result->timeline->isSubagent, c.subagent) << c.name;
        }
    }

    Rollout noMeta;
    noMeta.started("A", 0).complete("A", 10);
    EXPECT_FALSE(readText(noMeta.text())->timeline.has_value());

    // Without an id the timeline takes the file name without its extension. A session with no
    // turns still gives a timeline, only with no intervals, unlike an excluded session, which
    // gives none.
    Rollout noId;
    noId.meta("cli", "codex-tui", std::nullopt);
    const auto anonymous = readText(noId.text());
    ASSERT_TRUE(anonymous && anonymous->timeline);
    EXPECT_EQ(anonymous->timeline->id, "rollout-x");
    EXPECT_TRUE(anonymous->timeline->intervals.empty());
}

TEST(CodexSessionTimeReader, RolloutsOfEarlierVersionsGiveTheirTurns)
{
    struct Case {
        std::string name;
        std::string text;
        std::string id;
    };
    // The two logs differ in version and id but have to yield the same folder, prompts and
    // intervals, so one set of expected values serves both.
    const std::vector<Case> cases {
        {"0.77", Testing::codex077Rollout(), "019b-77"},
        {"0.135", Testing::codex0135Rollout(), "019e-135"},
    };
    for (const auto& c : cases) {
        const auto result = readText(c.text);
        ASSERT_TRUE(result.has_value()) << c.name;
        ASSERT_TRUE(result->timeline.has_value()) << c.name;
        const auto& timeline = *result->timeline;
        EXPECT_EQ(timeline.id, c.id);
        EXPECT_EQ(timeline.folder, "/home/me/app") << c.name;
        // No turn start names its trigger, so every turn is the person's.
        EXPECT_EQ(timeline.prompts, at({1, 300})) << c.name;
        // The second turn starts at 300 and ends at 310, with a git run from 305 to 307 splitting
        // its model time in the same way as the test run splits the first turn.
        EXPECT_EQ(timeline.intervals,
            shifted({{1, 5, A::model, false}, {5, 65, A::unitTests, false}, {65, 70, A::model, false},
                {70, 300, A::replyFewMinutes, false}, {300, 305, A::model, false}, {305, 307, A::git, false},
                {307, 310, A::model, false}}))
            << c.name;
    }
}

TEST(CodexSessionTimeReader, RolloutsWithoutTurnStartsTakeTurnsFromThePersonsMessages)
{
    const std::string rollout = std::string(Testing::codex077Meta) + std::string(Testing::codex077WithoutTurnStarts);
    // Without the "user_message" events the user messages of the response items start the turns.
    std::string itemsOnly;
    // Copies the log line by line without the user_message events. Every line has to end in a
    // newline: otherwise find returns npos, adding 1 wraps to 0, and the loop starts again from
    // the beginning without end.
    for (std::size_t from = 0; from < rollout.size();) {
        const auto end = rollout.find('\n', from) + 1;
        const auto line = rollout.substr(from, end - from);
        if (line.find("\"user_message\"") == std::string::npos)
            itemsOnly += line;
        from = end;
    }
    // Makes sure the filter removed something; if not, both passes below would read the same text
    // and the fallback to response items would go untested.
    ASSERT_LT(itemsOnly.size(), rollout.size());
    for (const auto& text : {rollout, itemsOnly}) {
        const auto result = readText(text);
        ASSERT_TRUE(result.has_value());
        ASSERT_TRUE(result->timeline.has_value());
        EXPECT_EQ(result->timeline->prompts, at({12}));
        EXPECT_EQ(result->timeline->intervals,
            shifted({{12, 15, A::model, false}, {15, 25.25, A::buildCodegen, false}, {25.25, 27, A::model, false},
                {27, 30.5, A::git, false}, {30.5, 34, A::model, false}}));
    }
    // Two prompts: the first turn lasts until the second starts.
    Rollout twice;
    // No turn start is logged, so the messages at 10 and 100 open the turns. The first turn fills
    // the time up to 100, leaving no reply gap, and the token_count record at 130 only supplies
    // the latest time, where the second turn ends.
    twice.meta().line("event_msg", 10, {{"type", "user_message"}, {"message", "a"}});
    twice.call("c1", 12, "exec", "ls").output("c1", 14);
    twice.line("event_msg", 100, {{"type", "user_message"}, {"message", "b"}});
    twice.line("event_msg", 130, {{"type", "token_count"}});
    const auto result = readText(twice.text());
    ASSERT_TRUE(result.has_value() && result->timeline.has_value());
    EXPECT_EQ(result->timeline->prompts, at({10, 100}));
    EXPECT_EQ(result->timeline->intervals,
        shifted({{10, 12, A::model, false}, {12, 14, A::shellRead, false}, {14, 100, A::model, false},
            {100, 130, A::model, false}}));
    // A rollout with turn starts keeps to them: its user messages start nothing.
    Rollout started;
    // The message at 5 comes before the turn start at 10. It adds no prompt, and the five seconds
    // between them are not counted.
    started.meta()
        .line("event_msg", 5, {{"type", "user_message"}, {"message", "a"}})
        .started("A", 10)
        .complete("A", 20);
    const auto kept = readText(started.text());
    ASSERT_TRUE(kept.has_value() && kept->timeline.has_value());
    EXPECT_EQ(kept->timeline->prompts, at({10}));
    EXPECT_EQ(kept->timeline->intervals, shifted({{10, 20, A::model, false}}));
}

TEST(CodexSessionTimeReader, TurnsAreThePersonsOnlyWhenNoStartNamesATrigger)
{
    struct Case {
        std::string name;
        std::vector<std::optional<Json>> attributions; // of turns A and B; none: no key
        std::vector<double> prompts;
    };
    const Json user = {{"turn_trigger", "user"}};
    const Json other = {{"turn_trigger", "agent"}};
    // The mere presence of the attribution key on one start is enough to stop the assumption that
    // all turns are the person's. An empty object or a plain string does so even though neither
    // names a usable trigger, and both prompts are then gone.
    const std::vector<Case> cases {
        {"no start names one", {std::nullopt, std::nullopt}, {0, 300}},
        {"the person's and one without", {user, std::nullopt}, {0}},
        {"another trigger on both", {other, other}, {}},
        {"an attribution without a trigger", {Json::object(), std::nullopt}, {}},
        {"an attribution that is no object", {Json("user"), std::nullopt}, {}},
    };
    for (const auto& c : cases) {
        Rollout r;
        r.meta();
        const std::vector<std::pair<std::string, double>> turns {{"A", 0}, {"B", 300}};
        for (std::size_t index = 0; index < turns.size(); ++index) {
            // The record is put together by hand because the builder's own turn start can write
            // only the user trigger or no key.
            Json payload = {{"type", "task_started"}, {"turn_id", turns[index].first}};
            if (c.attributions[index])
                payload["turn_attribution"] = *c.attributions[index];
            r.line("event_msg", turns[index].second, payload);
            r.complete(turns[index].first, turns[index].second + 70);
        }
        const auto result = readText(r.text());
        ASSERT_TRUE(result && result->timeline) << c.name;
        EXPECT_EQ(result->timeline->prompts, at(c.prompts)) << c.name;
        // Turn A covers 0 to 70 and B 300 to 370 with no runs inside, so index 1 is the gap
        // between them. Two expected prompts occur only where B is the person's turn, which makes
        // the gap a reply; in the other cases it is coordination.
        const auto& gap = result->timeline->intervals.at(1);
        EXPECT_EQ(gap.activity, c.prompts.size() == 2 ? A::replyFewMinutes : A::agentCoordination) << c.name;
    }
}

TEST(CodexSessionTimeReader, TrimmedTokenCountLogsGiveNoTimeline)
{
    // The shape of public trimmed token-count logs: a non-terminal originator and token_count events.
    const std::string text
        = R"({"timestamp":"2025-09-11T18:25:30.000Z","type":"session_meta","payload":{"id":"s","timestamp":"2025-09-11T18:25:30.000Z","cwd":"/w","originator":"codex_vscode","source":{"subagent":{"review":{}}}}})"
          "\n"
          R"({"timestamp":"2025-09-11T18:25:40.000Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":1200}}}})"
          "\n";
    const auto result = readText(text);
    // An excluded session is a successful read with an empty timeline, not an error, so callers
    // have to check both.
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->timeline.has_value());
}

TEST(CodexSessionTimeReader, TurnEdges)
{
    struct Case {
        std::string_view name;
        Rollout rollout;
        std::vector<SessionTimeInterval> intervals;
    };
    // Starts each case with an accepted session record, so the cases list only the records that
    // matter to them.
    const auto make = [](auto build) {
        Rollout r;
        r.meta();
        build(r);
        return r;
    };
    const Case cases[] = {
        {"unfinished last turn runs to the latest time", make([](Rollout& r) {
             // No completion follows, so the turn ends at 40, the latest time in the log, even
             // though that record is only a message.
             r.started("A", 0).line("event_msg", 40, {{"type", "agent_message"}});
         }),
            {{0, 40, A::model, false}}},
        {"completion after the next start is cut there",
            make([](Rollout& r) { r.started("A", 0).started("B", 30, false).complete("A", 50).complete("B", 60); }),
            {{0, 30, A::model, false}, {30, 60, A::model, false}}},
        {"overlapping runs do not overlap", make([](Rollout& r) {
             // The second run starts at 20 while the first lasts until 40. Its interval begins at
             // 40, so the shared 20 seconds are counted once, for the run that started first.
             r.started("A", 0).call("a", 10, "exec", "ls").call("b", 20, "exec", "npm test");
             r.output("a", 40).output("b", 60).complete("A", 100);
         }),
            {{0, 10, A::model, false}, {10, 40, A::shellRead, false}, {40, 60, A::unitTests, false},
                {60, 100, A::model, false}}},
        {"a run outside every turn adds nothing",
            make([](Rollout& r) { r.call("a", 1, "exec", "ls").output("a", 5).started("A", 10).complete("A", 20); }),
            {{10, 20, A::model, false}}},
        {"subagents run in the background", make([](Rollout& r) {
             // The true flag marks the 600 seconds of the subagent run as background; the model
             // time before and after it stays in the foreground.
             r.started("A", 0).call("s", 10, "spawn_agent", "x").output("s", 610).complete("A", 620);
         }),
            {{0, 10, A::model, false}, {10, 610, A::subagents, true}, {610, 620, A::model, false}}},
        {"a repeated start record covers no time the first time",
            make([](Rollout& r) { r.started("A", 0).started("A", 10).complete("A", 20); }),
            {{10, 20, A::model, false}}},
    };
    for (const auto& c : cases) {
        const auto result = readText(c.rollout.text());
        ASSERT_TRUE(result && result->timeline) << c.name;
        EXPECT_EQ(result->timeline->intervals, shifted(c.intervals)) << c.name;
    }
}

TEST(CodexSessionTimeReader, CIFixCycle)
{
    Rollout r;
    // The failing check's output arrives at 100 and the push ends at 1000. The signal is dated at
    // the end of the push and lasts 1000 - 100 = 900 seconds, not counting the time the check
    // itself ran.
    r.meta().started("A", 0).call("c", 50, "exec", "gh pr checks 3").output("c", 100, "build\tfail\t1m");
    r.call("g", 900, "exec", "git push origin main").output("g", 1000).complete("A", 1100);
    const auto result = readText(r.text());
    ASSERT_TRUE(result && result->timeline);
    EXPECT_EQ(result->timeline->signals,
        (std::vector<SessionTimeSignal> {{base + 1000, SessionTimeSignalKind::ciFixCycle, 900}}));

    // A turn the person started in between closes the cycle.
    Rollout broken;
    broken.meta()
        .started("A", 0)
        .call("c", 50, "exec", "gh pr checks 3")
        .output("c", 100, "1 failing")
        .complete("A", 110);
    broken.started("B", 200).call("g", 900, "exec", "git push").output("g", 1000).complete("B", 1100);
    const auto closed = readText(broken.text());
    ASSERT_TRUE(closed && closed->timeline);
    EXPECT_TRUE(closed->timeline->signals.empty());
}

TEST(CodexSessionTimeReader, LocalShellActionsAreClassifiedByTheirWords)
{
    Rollout r;
    r.meta().started("A", 0);
    // This call holds its command as an array of words, with the git command wrapped in a shell
    // call. It is still classified as git, and the output closes the run by its call id although
    // its record type belongs to another kind of call.
    r.line("response_item", 10,
        {{"type", "local_shell_call"}, {"call_id", "l"},
            {"action", {{"type", "exec"}, {"command", Json::array({"bash", "-lc", "git push origin main"})}}}});
    r.line("response_item", 20, {{"type", "custom_tool_call_output"}, {"call_id", "l"}, {"output", "done"}});
    r.complete("A", 30);
    const auto result = readText(r.text());
    ASSERT_TRUE(result && result->timeline);
    EXPECT_EQ(result->timeline->intervals,
        shifted({{0, 10, A::model, false}, {10, 20, A::git, false}, {20, 30, A::model, false}}));
}

TEST(CodexSessionTimeReader, ToolTable)
{
    struct Case {
        std::string_view name;
        std::string_view command;
        A activity;
    };
    // For shell-like tools, and for an empty name, the command decides, either as plain text or
    // inside a JSON object. Other tools are decided by name alone. Names are case-sensitive:
    // "Exec" is an unknown tool even though its command is a test run.
    const Case cases[] = {
        {"exec", "npm test", A::unitTests},
        {"shell", "ls", A::shellRead},
        {"exec_command", "{\"cmd\":\"gh run watch 1\"}", A::ciWait},
        {"", "git status", A::git},
        {"js", "", A::browser},
        {"wait_agent", "", A::subagents},
        {"interrupt_agent", "", A::subagents},
        {"sleep", "", A::sleepPoll},
        {"wait", "", A::longExec},
        {"apply_patch", "", A::fileOps},
        {"request_user_input_v2", "", A::answeringQuestion},
        {"Exec", "npm test", A::otherTool},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodexSessionTimeReader::activity(c.name, c.command), c.activity) << c.name;
}

TEST(CodexSessionTimeReader, LinesBeforeTheSessionStartOrWithoutTimesAreIgnored)
{
    Rollout r;
    r.meta().started("A", 0);
    // Pushed directly because the builder always writes a timestamp. If this completion or the one
    // at -50 were used, turn A would not last until 20.
    r.lines.push_back({{"type", "event_msg"}, {"payload", {{"type", "task_complete"}, {"turn_id", "A"}}}});
    r.line("event_msg", -50, {{"type", "task_complete"}, {"turn_id", "A"}});
    r.lines.push_back({{"timestamp", "9999-01-01T00:00:00Z"}, {"type", "event_msg"}, {"payload", {{"type", "x"}}}});
    r.complete("A", 20);
    // The unreadable first line also shows that the session record need not be the first line of
    // the file.
    const auto result = readText("garbage\n" + r.text());
    ASSERT_TRUE(result && result->timeline);
    EXPECT_EQ(result->timeline->intervals, shifted({{0, 20, A::model, false}}));
}

TEST(CodexSessionTimeReader, TruncatedAndMistypedRecordsNeverBreakTheRead)
{
    Rollout r;
    r.meta().started("A", 0).call("c1", 5, "exec", "gh run watch 1").output("c1", 65, Json::array({{{"text", "X"}}}));
    r.complete("A", 70).started("B", 300);
    std::string text;
    // Skips the session record at index 0, which is put in front whole. Each other record is cut
    // after 1, 4, 7 and so on characters, always short of its full length, so its closing brace is
    // missing and no piece is valid JSON.
    for (std::size_t index = 1; index < r.lines.size(); ++index) {
        const std::string whole = r.lines[index].dump();
        for (std::size_t cut = 1; cut < whole.size(); cut += 3)
            text += whole.substr(0, cut) + "\n";
    }
    text
        += R"({"type":"event_msg","timestamp":"2025-03-01T10:20:31Z","payload":{"type":"task_started","turn_id":5,"turn_attribution":"user"}})"
           "\n"
           R"({"type":"response_item","timestamp":"2025-03-01T10:20:31Z","payload":[1,2]})"
           "\n";
    // The broken lines sit between an intact session record and the complete log, which repeats
    // that record. The mistyped turn start lies one second into turn A, yet the prompts have to
    // remain 0 and 300.
    const auto result = readText(r.lines.front().dump() + "\n" + text + r.text());
    ASSERT_TRUE(result && result->timeline);
    EXPECT_EQ(result->timeline->prompts, at({0, 300}));
}

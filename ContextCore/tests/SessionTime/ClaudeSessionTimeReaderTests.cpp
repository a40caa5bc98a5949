/*
 * Checks how a session transcript is turned into a timeline of intervals, prompts and signals.
 * Transcript builds the JSON records at offsets in seconds, readText writes them to a file and
 * runs the reader on it, and shifted and at move the expected offsets onto the same base time.
 * Three questions run through the tests: whether the session counts as interactive, which activity
 * each gap between two events belongs to, and what happens to lines that are damaged, repeated or
 * out of order. The tool table and the walk over the events are also tested directly, without a
 * file.
 */
#include "ContextCore/SessionTime/ClaudeSessionTimeReader.h"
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
using Kind = ClaudeSessionEvent::Kind;

namespace {

// Whole seconds added to this stay exact in a double, so expected times can be compared with plain
// equality.
constexpr double base = 1'740'824'430; // 2025-03-01T10:20:30Z

// Rounds to whole microseconds before formatting, so that a double just below a second does not
// lose a millisecond. iso(10) names the time 10:20:40.
std::string iso(double offset)
{
    const auto micros = static_cast<std::int64_t>(std::llround((base + offset) * 1e6));
    return formatISO8601(Instant {std::chrono::microseconds {micros}}, FractionalSeconds::milliseconds);
}

// A transcript written line by line; every record carries the interactive entry point unless told
// otherwise.
struct Transcript {
    // Records stay JSON values until text() is called, so a test can reorder, copy or change them
    // before they are written.
    std::vector<Json> lines;
    // Copied into a record when it is built. A change halfway affects the records built
    // afterwards, which is how a transcript with mixed entry points is made.
    std::string entrypoint = "cli";
    std::string sessionId = "sess-1";
    // Counts up with each record built, starting at "u1". The reader drops a record whose uuid it
    // has seen, so two records share one only where a test copies a line.
    int uuid = 0;

    // Only builds the record and uses up a uuid; the caller fills in the message and appends it to
    // lines.
    Json record(std::string_view type, double at)
    {
        Json line = Json::object();
        line["type"] = type;
        line["entrypoint"] = entrypoint;
        line["cwd"] = "/home/me/app";
        line["sessionId"] = sessionId;
        line["uuid"] = "u" + std::to_string(++uuid);
        line["timestamp"] = iso(at);
        return line;
    }

    // The content may be a string or an array of blocks. The name describes the record type, not
    // the meaning: some tests pass a task notification here, which the reader does not count as a
    // prompt.
    Transcript& human(double at, const Json& content = "do the thing")
    {
        Json line = record("user", at);
        line["message"] = {{"role", "user"}, {"content", content}};
        lines.push_back(line);
        return *this;
    }

    // Empty text adds no text block, and without a stop reason the key is left out entirely rather
    // than written as null. The content is therefore an empty array when neither text nor tool
    // uses are given.
    Transcript& assistant(double at, std::vector<Json> toolUses = {}, std::string text = "",
        std::optional<std::string> stopReason = std::nullopt)
    {
        Json line = record("assistant", at);
        Json content = Json::array();
        if (!text.empty())
            content.push_back({{"type", "text"}, {"text", text}});
        for (auto& use : toolUses)
            content.push_back(use);
        line["message"] = {{"role", "assistant"}, {"content", content}};
        if (stopReason)
            line["message"]["stop_reason"] = *stopReason;
        lines.push_back(line);
        return *this;
    }

    // Marks the turn as finished, so the gap up to the next user line belongs to the person:
    // ended(75) followed by human(200) is a reply after 125 s.
    Transcript& ended(double at, std::string text = "Done.") { return assistant(at, {}, std::move(text), "end_turn"); }

    // A tool result travels in a user record and is tied to its call by the id alone, so the id
    // must equal the one given to bash or toolUse.
    Transcript& result(double at, std::string id, Json output = "ok", bool isError = false, bool timedOut = false)
    {
        Json line = record("user", at);
        line["message"] = {{"role", "user"},
            {"content",
                Json::array(
                    {{{"type", "tool_result"}, {"tool_use_id", id}, {"content", output}, {"is_error", isError}}})}};
        // The timeout mark sits beside the message, not inside the result block, so it applies to
        // the record as a whole.
        if (timedOut)
            line["toolUseResult"] = {{"timedOutAfterMs", 120000}};
        lines.push_back(line);
        return *this;
    }

    // Writes one record per line in the order of lines, which need not be the order of time.
    std::string text() const
    {
        std::string all;
        for (const auto& line : lines)
            all += line.dump() + "\n";
        return all;
    }
};

// The background key is present only when true, so a foreground call also covers the case of a
// missing key.
Json bash(std::string id, std::string command, bool background = false)
{
    Json input = {{"command", command}};
    if (background)
        input["run_in_background"] = true;
    return {{"type", "tool_use"}, {"id", id}, {"name", "Bash"}, {"input", input}};
}

Json toolUse(std::string id, std::string name, Json input = Json::object())
{
    return {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}};
}

// Holds the outcome of the read together with the scripted session the reader had noted once it
// was done.
struct Read {
    std::expected<SessionTimeReadResult, SessionTimeReadError> result;
    std::optional<std::string> scripted;

    // Dereferences both the result and the timeline unchecked, so a test must first assert that
    // both are present.
    const SessionTimeline& timeline() const { return *result->timeline; }
};

// The name matters: its stem is the fallback for a missing session id and forms the second half of
// a subagent's id.
Read readText(const std::string& text, bool isSubagent = false, std::string_view name = "sess-1.jsonl")
{
    FakeHome home;
    const auto path
        = home.write(isSubagent ? "p/sess-1/subagents/" + std::string(name) : "p/" + std::string(name), text);
    ClaudeSessionTimeReader reader {path, isSubagent, {}, std::nullopt};
    // The read may set scriptedSession on the reader, so it has to finish before that member is
    // copied into the returned value.
    auto result = reader.read();
    return {std::move(result), reader.scriptedSession};
}

// Lets a test write {10, 70} for the interval from base + 10 to base + 70. Signals are not
// covered, so their times add base by hand.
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

// The 2.0.55 transcript with the entry point `entry` (JSON text) on every record, or on the last one.
std::string withEntrypoint(std::string_view entry, bool lastOnly = false)
{
    std::string text(Testing::claudeCode2055);
    // The new field goes directly behind this marker, which leaves the marker itself in the text.
    const std::string marker = R"("userType":"external",)";
    std::size_t position = lastOnly ? text.rfind(marker) : text.find(marker);
    while (position != std::string::npos) {
        text.insert(position + marker.size(), R"("entrypoint":)" + std::string(entry) + ",");
        // The search goes on behind the marker just handled; starting again at the same position
        // would find it forever. With lastOnly one insertion ends the loop.
        position = lastOnly ? std::string::npos : text.find(marker, position + marker.size());
    }
    return text;
}

} // namespace

TEST(ClaudeSessionTimeReader, AttributesModelToolsAndReplies)
{
    Transcript t;
    // The prompt starts the model's time up to the call at 10, the test run lasts until its result
    // at 70, the model writes until 75, and the 125 s until the next prompt are the person's
    // reply.
    t.human(0).assistant(10, {bash("t1", "npm test")}).result(70, "t1").ended(75).human(200);
    const auto read = readText(t.text());
    ASSERT_TRUE(read.result.has_value());
    ASSERT_TRUE(read.result->timeline.has_value());
    const auto& timeline = read.timeline();
    EXPECT_EQ(timeline.id, "sess-1");
    EXPECT_EQ(timeline.agent, SessionTimeAgent::claude);
    EXPECT_EQ(timeline.folder, "/home/me/app");
    EXPECT_FALSE(timeline.isSubagent);
    EXPECT_EQ(timeline.intervals,
        shifted({{0, 10, A::model, false}, {10, 70, A::unitTests, false}, {70, 75, A::model, false},
            {75, 200, A::replyFewMinutes, false}}));
    EXPECT_EQ(timeline.prompts, at({0, 200}));
    EXPECT_TRUE(timeline.signals.empty());
    EXPECT_EQ(read.result->skipped, 0);
    EXPECT_EQ(read.scripted, std::nullopt);
}

TEST(ClaudeSessionTimeReader, AwayGapsAreNotAttributedButPromptsStay)
{
    Transcript t;
    // The gap of 7300 s after the ended turn exceeds the limit of 7200 s, so the person counts as
    // away. The fourth interval is missing, but the prompt at 75 + 7300 = 7375 is still listed.
    t.human(0).assistant(10, {bash("t1", "npm test")}).result(70, "t1").ended(75).human(75 + 7300);
    const auto read = readText(t.text());
    ASSERT_TRUE(read.result && read.result->timeline);
    EXPECT_EQ(read.timeline().intervals.size(), 3u);
    EXPECT_EQ(read.timeline().prompts, at({0, 7375}));
}

TEST(ClaudeSessionTimeReader, CIFixCycleRunsFromAFailingCheckToTheNextGitResult)
{
    struct Case {
        double gitAt;
        std::optional<double> promptBetween;
        std::vector<SessionTimeSignal> signals;
    };
    // The failing check is reported at 100 and the push finishes at 1000, which gives a cycle of
    // 900 s. A push finishing at 10900 comes 10800 s after the failure and is too late to count,
    // and a prompt at 500 breaks the cycle.
    const Case cases[] = {
        {1000, std::nullopt, {{base + 1000, SessionTimeSignalKind::ciFixCycle, 900}}},
        {10900, std::nullopt, {}},
        {1000, 500, {}},
    };
    for (const auto& c : cases) {
        Transcript t;
        t.human(0).assistant(50, {bash("c1", "gh pr checks 3")});
        t.result(100, "c1", "build\tfail\t2m\n1 failing, 2 successful");
        if (c.promptBetween)
            t.human(*c.promptBetween);
        // With a prompt at 500 the push is issued at 510, so the order prompt, call, result holds
        // in that case too.
        t.assistant(c.promptBetween ? *c.promptBetween + 10 : 150, {bash("g1", "git push origin main")});
        t.result(c.gitAt, "g1");
        const auto read = readText(t.text());
        ASSERT_TRUE(read.result && read.result->timeline);
        EXPECT_EQ(read.timeline().signals, c.signals) << c.gitAt;
    }
}

TEST(ClaudeSessionTimeReader, AGreenCheckSummaryOpensNoCycle)
{
    Transcript t;
    t.human(0).assistant(50, {bash("c1", "gh pr checks 3")});
    // The summary contains the word "failing", but with a count of 0. Matching the bare word would
    // open a cycle here.
    t.result(100, "c1", "All checks were successful\n0 failing, 2 successful, and 0 pending checks");
    t.assistant(150, {bash("g1", "git push origin main")}).result(1000, "g1");
    const auto read = readText(t.text());
    ASSERT_TRUE(read.result && read.result->timeline);
    EXPECT_TRUE(read.timeline().signals.empty());
}

TEST(ClaudeSessionTimeReader, FailureIsTestedOnlyForCIToolsAndInEveryContentForm)
{
    struct Case {
        Json call;
        Json output;
        bool opensCycle;
    };
    // The failure is recognised in a plain string, in an array of text blocks and in a JSON
    // conclusion. The same "X build" line read from a file opens nothing, nor does a failing local
    // test, because neither call is a CI tool.
    const Case cases[] = {
        {bash("x", "gh run watch 5"), "ok\nX build\n", true},
        {bash("x", "gh run watch 5"), Json::array({{{"type", "text"}, {"text", "X build"}}}), true},
        {bash("x", "gh run view 5 --json conclusion"), R"({"conclusion": "failure"})", true},
        {toolUse("x", "Read", {{"file_path", "/a"}}), "ok\nX build\n", false},
        {bash("x", "npm test"), "1 failing", false},
    };
    for (const auto& c : cases) {
        Transcript t;
        t.human(0).assistant(10, {c.call}).result(20, "x", c.output);
        // A commit closes an open cycle just as a push does, so the presence of a signal shows
        // whether the earlier output was taken as a failure.
        t.assistant(30, {bash("g", "git commit -m fix")}).result(40, "g");
        const auto read = readText(t.text());
        ASSERT_TRUE(read.result && read.result->timeline);
        EXPECT_EQ(read.timeline().signals.size(), c.opensCycle ? 1u : 0u) << c.call.dump();
    }
}

TEST(ClaudeSessionTimeReader, ScriptedSessionsGiveNoTimeline)
{
    Transcript scripted;
    scripted.entrypoint = "script";
    scripted.human(0).ended(10);
    // A scripted session is a successful read without a timeline, so callers have to check both
    // levels. The session id is reported through the reader instead.
    const auto read = readText(scripted.text());
    ASSERT_TRUE(read.result.has_value());
    EXPECT_FALSE(read.result->timeline.has_value());
    EXPECT_EQ(read.scripted, "sess-1");

    // The first entry point wins.
    Transcript mixed;
    // The prompt is built while the entry point is still "cli"; the reply that follows carries
    // "sdk-ts" and no longer changes the decision.
    mixed.human(0);
    mixed.entrypoint = "sdk-ts";
    mixed.ended(10);
    EXPECT_TRUE(readText(mixed.text()).result->timeline.has_value());

    // Only system lines without compaction: no events, so scripted.
    const std::string systemOnly
        = R"({"type":"system","entrypoint":"cli","sessionId":"s9","timestamp":"2025-03-01T10:20:30Z"})"
          "\n";
    const auto quiet = readText(systemOnly);
    EXPECT_FALSE(quiet.result->timeline.has_value());
    EXPECT_EQ(quiet.scripted, "s9");

    // A subagent's transcript never reports a scripted session.
    const auto subagent = readText(scripted.text(), true, "agent-7.jsonl");
    EXPECT_FALSE(subagent.result->timeline.has_value());
    EXPECT_EQ(subagent.scripted, std::nullopt);
}

TEST(ClaudeSessionTimeReader, TranscriptsWrittenBeforeTheEntryPointAreInteractive)
{
    struct Case {
        std::string name;
        std::string text;
        bool isSubagent;
        bool interactive;
        std::optional<std::string> scripted;
    };
    // In the cases that mark only the last record, that record holds the first entry point found
    // in the file, so it decides for the whole session. A null there counts as present but not
    // interactive, unlike a field that is missing. The last case has no events at all, which makes
    // it scripted even without an entry point.
    const std::vector<Case> cases {
        {"no entry point on any record", std::string(Testing::claudeCode2055), false, true, std::nullopt},
        {"subagent without an entry point", std::string(Testing::claudeCode2055), true, true, std::nullopt},
        {"every record from the command line", withEntrypoint(R"("cli")"), false, true, std::nullopt},
        {"every record scripted", withEntrypoint(R"("sdk-cli")"), false, false, "5b1c"},
        {"one record marks it scripted", withEntrypoint(R"("sdk-ts")", true), false, false, "5b1c"},
        {"an entry point that is no text", withEntrypoint("null", true), false, false, "5b1c"},
        {"no entry point and no events",
            R"({"type":"system","sessionId":"s9","timestamp":"2025-03-01T10:20:30Z"})"
            "\n",
            false, false, "s9"},
    };
    for (const auto& c : cases) {
        const auto read = readText(c.text, c.isSubagent, "5b1c.jsonl");
        ASSERT_TRUE(read.result.has_value()) << c.name;
        EXPECT_EQ(read.result->timeline.has_value(), c.interactive) << c.name;
        EXPECT_EQ(read.scripted, c.scripted) << c.name;
    }

    // The file is named sess-1.jsonl here, so the id 5b1c checked below can only come from the
    // records.
    const auto read = readText(std::string(Testing::claudeCode2055));
    ASSERT_TRUE(read.result && read.result->timeline);
    const auto& timeline = read.timeline();
    EXPECT_EQ(timeline.id, "5b1c");
    EXPECT_EQ(timeline.folder, "/home/me/app");
    // The command lines count as the person's; the three calls as what they ran.
    EXPECT_EQ(timeline.prompts, at({0, 20, 40}));
    EXPECT_EQ(timeline.intervals,
        shifted({{0, 20, A::otherTool, false}, {20, 40, A::replyUnderMinute, false}, {40, 45, A::model, false},
            {45, 105, A::unitTests, false}, {105, 110, A::model, false}, {110, 112, A::git, false},
            {112, 115, A::model, false}, {115, 116, A::shellRead, false}, {116, 130, A::model, false}}));
}

TEST(ClaudeSessionTimeReader, SubagentIdsSidechainsAndRepeatedRecords)
{
    Transcript t;
    t.sessionId = "abc";
    t.human(0).ended(10);
    // record() gives this line a uuid of its own, so it is left out of the main session for being
    // a sidechain and not for being a repeat.
    Json sidechain = t.record("assistant", 5);
    sidechain["isSidechain"] = true;
    sidechain["message"] = {{"content", Json::array({{{"type", "text"}, {"text", "side"}}})}};
    t.lines.insert(t.lines.begin() + 1, sidechain);
    t.lines.push_back(t.lines.back()); // the same record (same uuid) written twice

    const auto main = readText(t.text());
    ASSERT_TRUE(main.result && main.result->timeline);
    EXPECT_EQ(main.timeline().id, "abc");
    // Had the sidechain line at 5 been used, the interval would be split there, as it is for the
    // subagent below.
    EXPECT_EQ(main.timeline().intervals, shifted({{0, 10, A::model, false}}));

    const auto subagent = readText(t.text(), true, "agent-7.jsonl");
    ASSERT_TRUE(subagent.result && subagent.result->timeline);
    // The session id alone would clash with the main session's, so the file stem is appended to
    // it.
    EXPECT_EQ(subagent.timeline().id, "abc/agent-7");
    EXPECT_TRUE(subagent.timeline().isSubagent);
    EXPECT_EQ(subagent.timeline().intervals, shifted({{0, 5, A::model, false}, {5, 10, A::model, false}}));

    // Without a session id the file name stands in.
    const auto anonymous
        = readText(R"({"type":"user","entrypoint":"cli","timestamp":"2025-03-01T10:20:30Z","message":{"content":"hi"}})"
                   "\n",
            false, "file-9.jsonl");
    ASSERT_TRUE(anonymous.result && anonymous.result->timeline);
    EXPECT_EQ(anonymous.timeline().id, "file-9");
    EXPECT_EQ(anonymous.timeline().folder, std::nullopt);
}

TEST(ClaudeSessionTimeReader, UserLinesBecomeTheirEvents)
{
    // After an ended turn each kind of user line adds its own interval over the gap of 30 s, or a
    // signal; a prompt is recorded only for a human line.
    struct Case {
        Json content;
        Json extra;
        std::vector<SessionTimeInterval> intervals;
        std::vector<SessionTimeSignalKind> signals;
        std::size_t prompts;
    };
    // The prompt count includes the opening one at 0, so 2 means the line was taken as a prompt
    // and 1 that it was not. The flag in the intervals is true where the gap after an ended turn
    // is closed by another agent's message or a task notification. An unknown tool id leaves the
    // notification at otherTool.
    const Case cases[] = {
        {"hello", Json::object(), {{10, 40, A::replyUnderMinute, false}}, {}, 2},
        {"hello", {{"isMeta", true}}, {{10, 40, A::replyUnderMinute, false}}, {}, 1},
        {"Caveat: local output", Json::object(), {{10, 40, A::replyUnderMinute, false}}, {}, 1},
        {"<system-reminder>x</system-reminder>", Json::object(), {{10, 40, A::replyUnderMinute, false}}, {}, 1},
        {"[Request interrupted by user]", Json::object(), {{10, 40, A::interrupting, false}},
            {SessionTimeSignalKind::interrupt}, 1},
        {"This session is being continued from a previous one", Json::object(), {{10, 40, A::replyUnderMinute, false}},
            {}, 1},
        {"summary", {{"isCompactSummary", true}}, {{10, 40, A::replyUnderMinute, false}}, {}, 1},
        {"<agent-message from=\"x\">hi</agent-message>", Json::object(), {{10, 40, A::agentCoordination, true}}, {}, 1},
        {"Another Claude session says hi", Json::object(), {{10, 40, A::agentCoordination, true}}, {}, 1},
        {"<task-notification><tool-use-id>unknown</tool-use-id></task-notification>", Json::object(),
            {{10, 40, A::otherTool, true}}, {}, 1},
        {Json::array({{{"type", "image"}}}), Json::object(), {{10, 40, A::replyUnderMinute, false}}, {}, 2},
    };
    for (const auto& c : cases) {
        Transcript t;
        t.human(0).ended(10);
        Json line = t.record("user", 40);
        line["message"] = {{"content", c.content}};
        // Merges the extra fields into the top level of the record, beside the message, where
        // isMeta and isCompactSummary are expected.
        line.update(c.extra);
        t.lines.push_back(line);
        const auto read = readText(t.text());
        ASSERT_TRUE(read.result && read.result->timeline) << c.content.dump();
        std::vector<SessionTimeInterval> expected = {{0, 10, A::model, false}};
        expected.insert(expected.end(), c.intervals.begin(), c.intervals.end());
        EXPECT_EQ(read.timeline().intervals, shifted(expected)) << c.content.dump();
        std::vector<SessionTimeSignalKind> kinds;
        for (const auto& signal : read.timeline().signals)
            kinds.push_back(signal.kind);
        EXPECT_EQ(kinds, c.signals) << c.content.dump();
        EXPECT_EQ(read.timeline().prompts.size(), c.prompts) << c.content.dump();
    }
}

TEST(ClaudeSessionTimeReader, BackgroundRunsMonitorsAndNotifications)
{
    Transcript t;
    // The result at 11 only confirms the launch, so 10 to 11 is otherTool. What the command runs
    // is credited later, when its notification arrives.
    t.human(0).assistant(10, {bash("bg", "docker compose up", true)}).result(11, "bg");
    // Monitor counts as a background call without asking for it, so its quick result at 21 is
    // treated in the same way.
    t.assistant(20, {toolUse("m", "Monitor", {{"command", "gh run watch 9"}})}).result(21, "m");
    t.ended(50);
    // This notification names the call "bg", so the 600 s before it become localStack. The one at
    // 700 names no call and is credited to the Monitor's command, a CI watch. Neither adds a
    // prompt, although both are written through human().
    t.human(650, "<task-notification><tool-use-id>bg</tool-use-id>done</task-notification>");
    t.human(700, "<task-notification>no id</task-notification>");
    const auto read = readText(t.text());
    ASSERT_TRUE(read.result && read.result->timeline);
    EXPECT_EQ(read.timeline().intervals,
        shifted({{0, 10, A::model, false}, {10, 11, A::otherTool, false}, {11, 20, A::model, false},
            {20, 21, A::otherTool, false}, {21, 50, A::model, false}, {50, 650, A::localStack, true},
            {650, 700, A::ciWait, true}}));
    EXPECT_EQ(read.timeline().prompts, at({0}));
}

TEST(ClaudeSessionTimeReader, TwoResultsInOneRecordAndTheirSignals)
{
    Transcript t;
    t.human(0).assistant(10, {bash("a", "ls"), bash("b", "cat x")});
    Json line = t.record("user", 40);
    line["message"] = {{"content",
        Json::array({{{"type", "tool_result"}, {"tool_use_id", "a"}, {"content", "x"}},
            {{"type", "tool_result"}, {"tool_use_id", "b"}, {"content", "y"}, {"is_error", true}}})}};
    // The key is present with a null value, and that is enough to mark both results as timed out.
    line["toolUseResult"] = {{"timedOutAfterMs", nullptr}};
    t.lines.push_back(line);
    const auto read = readText(t.text());
    ASSERT_TRUE(read.result && read.result->timeline);
    EXPECT_EQ(read.timeline().intervals, shifted({{0, 10, A::model, false}, {10, 40, A::shellRead, false}}));
    // The first result covers the 30 s since the calls at 10. The second has the same time, so
    // nothing is left for it: it adds no interval, and its timeout and error signals have length
    // 0.
    EXPECT_EQ(read.timeline().signals,
        (std::vector<SessionTimeSignal> {{base + 40, SessionTimeSignalKind::commandTimeout, 30},
            {base + 40, SessionTimeSignalKind::commandTimeout, 0}, {base + 40, SessionTimeSignalKind::toolError, 0}}));
    EXPECT_EQ(read.timeline().prompts, at({0}));
}

TEST(ClaudeSessionTimeReader, CIHandBackAndCompaction)
{
    Transcript t;
    // The closing text says the CI is being waited for, so the prompt at 410 also gives a
    // hand-back signal of 400 s. The gap still counts as an ordinary reply.
    t.human(0).ended(10, "Pushed. I'll wait for the CI checks to finish.").human(410);
    const auto read = readText(t.text());
    ASSERT_TRUE(read.result && read.result->timeline);
    EXPECT_EQ(read.timeline().signals,
        (std::vector<SessionTimeSignal> {{base + 410, SessionTimeSignalKind::ciHandBack, 400}}));
    EXPECT_EQ(read.timeline().intervals.back(), (SessionTimeInterval {base + 10, base + 410, A::replyHalfHour, false}));

    Transcript c;
    c.human(0).ended(10);
    c.lines.push_back(
        {{"type", "system"}, {"subtype", "compact_boundary"}, {"timestamp", iso(40)}, {"entrypoint", "cli"}});
    // The stop reason "tool_use" leaves the turn open, so the next gap is not the person's.
    c.assistant(50, {bash("x", "ls")}, "", "tool_use");
    c.lines.push_back({{"type", "system"}, {"subtype", "compact_boundary"}, {"timestamp", iso(60)}});
    const auto compacted = readText(c.text());
    ASSERT_TRUE(compacted.result && compacted.result->timeline);
    // The same boundary record is credited differently depending on the turn before it. After the
    // ended turn the gap from 10 to 40 stays a reply, while in the open turn the gap from 50 to 60
    // is compaction. A signal of length 0 is recorded in both cases.
    EXPECT_EQ(compacted.timeline().intervals,
        shifted({{0, 10, A::model, false}, {10, 40, A::replyUnderMinute, false}, {40, 50, A::model, false},
            {50, 60, A::compaction, false}}));
    EXPECT_EQ(compacted.timeline().signals,
        (std::vector<SessionTimeSignal> {
            {base + 40, SessionTimeSignalKind::compaction, 0}, {base + 60, SessionTimeSignalKind::compaction, 0}}));
}

TEST(ClaudeSessionTimeReader, EqualTimesKeepFileOrderAndOutOfOrderLinesAreSorted)
{
    Transcript t;
    // The call and its result share the time 10, so only file order keeps the call in front. The
    // gap between them is zero and adds no interval, and the line for 5 moves ahead of both
    // although it is written last.
    t.human(0).assistant(10, {bash("a", "ls")}, "", "tool_use").result(10, "a").ended(5);
    const auto read = readText(t.text());
    ASSERT_TRUE(read.result && read.result->timeline);
    // Sorted: human 0, A(ended) 5, A 10, result 10.
    EXPECT_EQ(read.timeline().intervals, shifted({{0, 5, A::model, false}, {5, 10, A::model, false}}));
}

TEST(ClaudeSessionTimeReader, BadLinesAreIgnoredAndImplausibleTimesAreUnparsable)
{
    Transcript t;
    t.human(0).ended(10);
    // Text that is not JSON, JSON that is not an object and an empty line stand before the real
    // records and must not stop the reader from getting to them.
    std::string text = "not json\n[1,2]\n\n" + t.text();
    Json future = t.record("user", 0);
    future["timestamp"] = "9999-01-01T00:00:00Z";
    future["message"] = {{"content", "later"}};
    Json ancient = future;
    // A uuid of its own keeps this line from being dropped as a repeat of the future one, so its
    // date is what gets tested.
    ancient["uuid"] = "old";
    ancient["timestamp"] = "0001-01-01T00:00:00Z";
    // The last record breaks off in the middle. It is dated one second after the base, so using it
    // would split the interval from 0 to 10.
    text += future.dump() + "\n" + ancient.dump() + "\n"
        + R"({"type":"assistant","timestamp":"2025-03-01T10:20:31Z","message":{"content":[{"type":"text","text":)"
        + "\n";
    const auto read = readText(text);
    ASSERT_TRUE(read.result && read.result->timeline);
    EXPECT_EQ(read.timeline().intervals, shifted({{0, 10, A::model, false}}));
    EXPECT_EQ(read.timeline().prompts, at({0}));
}

TEST(ClaudeSessionTimeReader, OversizedLinesAreCountedAndErrorsReported)
{
    FakeHome home;
    Transcript t;
    t.human(0).ended(10, std::string(5000, 'z'));
    const auto path = home.write("p/s.jsonl", t.text());
    ClaudeSessionTimeReader reader {path, false, {}, std::nullopt};
    // Set after construction and before the read. The reply with its 5000 characters is over the
    // limit, while the prompt fits.
    reader.limits.maximumLineBytes = 1000;
    const auto result = reader.read();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->skipped, 1);
    ASSERT_TRUE(result->timeline.has_value());
    // Only the prompt is left, and a single event has no gap to credit. The timeline still exists,
    // since an interactive event was read.
    EXPECT_TRUE(result->timeline->intervals.empty());

    // The preset value shows whether a read that fails halfway touches the member.
    ClaudeSessionTimeReader late {path, false, {}, "kept"};
    late.limits.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const auto stopped = late.read();
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().kind, SessionTimeReadError::Kind::deadline);
    EXPECT_EQ(late.scriptedSession, "kept"); // a failed read leaves it as it was

    ClaudeSessionTimeReader missing {home / "p/none.jsonl", false, {}, std::nullopt};
    EXPECT_EQ(missing.read().error().kind, SessionTimeReadError::Kind::unreadable);
}

TEST(ClaudeSessionTimeReader, ToolTable)
{
    struct Case {
        std::string_view name;
        std::string_view command;
        bool runInBackground;
        ClaudeSessionTool tool;
    };
    // A request to run in the background is honoured for Bash, Task and the mcp__ tool, but
    // ignored for Edit and SendMessage. Monitor is in the background in any case and is the one
    // tool here with the last flag set. Names are matched with their case, so "bash" is an unknown
    // tool even with a test command.
    const Case cases[] = {
        {"Bash", "npm test", false, {A::unitTests, false, false}},
        {"Bash", "npm test", true, {A::unitTests, true, false}},
        {"Monitor", "gh run watch 1", false, {A::ciWait, true, true}},
        {"Edit", "", true, {A::fileOps, false, false}},
        {"MultiEdit", "", false, {A::fileOps, false, false}},
        {"Task", "", true, {A::subagents, true, false}},
        {"ExitPlanMode", "", false, {A::answeringQuestion, false, false}},
        {"WebSearch", "", false, {A::web, false, false}},
        {"SendMessage", "", true, {A::agentCoordination, false, false}},
        {"mcp__github__list", "", true, {A::mcp, true, false}},
        {"bash", "npm test", false, {A::otherTool, false, false}},
        {"", "", false, {A::otherTool, false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClaudeSessionTimeReader::tool(c.name, c.command, c.runInBackground), c.tool) << c.name;
}

TEST(ClaudeSessionAttribution, EdgesOfTheWalk)
{
    // Sets nothing but kind and time, so these events name no tool and leave ended at its default.
    const auto event = [](Kind kind, double time) { return ClaudeSessionEvent {.kind = kind, .time = time}; };
    ClaudeSessionEvent endedAt0 = event(Kind::assistant, 0);
    endedAt0.ended = true;
    ClaudeSessionEvent running = event(Kind::assistant, 0); // issued a tool use: not ended
    ClaudeSessionToolTable tools {{"t", {A::shellRead, false, false}}};

    struct Case {
        std::string_view name;
        std::vector<ClaudeSessionEvent> events;
        std::vector<SessionTimeInterval> intervals;
    };
    // The limit of 7200 s applies after an ended turn and is inclusive: 7200 is kept, 7300 is
    // dropped. During an open turn there is no such cut, so 9000 and 10800 s are credited in full.
    // A meta line within the limit stays replyUnderMinute even after 7000 s, since its length does
    // not choose the activity.
    const Case cases[] = {
        {"meta within reach", {endedAt0, event(Kind::meta, 7000)}, {{0, 7000, A::replyUnderMinute, false}}},
        {"meta away", {endedAt0, event(Kind::meta, 7300)}, {}},
        {"reply at exactly the away limit", {endedAt0, event(Kind::human, 7200)}, {{0, 7200, A::replyLong, false}}},
        {"prompt during a turn", {running, event(Kind::human, 9000)}, {{0, 9000, A::midTurnInput, false}}},
        {"two prompts", {event(Kind::human, 0), event(Kind::human, 20)}, {{0, 20, A::replyUnderMinute, false}}},
        {"interrupt after hours", {running, event(Kind::interrupt, 10800)}, {{0, 10800, A::interrupting, false}}},
        {"notification during a turn", {running, event(Kind::notification, 30)}, {{0, 30, A::otherTool, false}}},
        {"equal times add nothing", {endedAt0, event(Kind::human, 0)}, {}},
    };
    for (const auto& c : cases) {
        const auto timeline = ClaudeSessionAttribution::attribute(c.events, tools, "id", std::nullopt, false);
        EXPECT_EQ(timeline.intervals, c.intervals) << c.name;
    }
    // No events are valid input and give an empty timeline.
    EXPECT_TRUE(ClaudeSessionAttribution::attribute({}, tools, "id", std::nullopt, false).prompts.empty());
}

TEST(ClaudeSessionTimeReader, TruncatedAndMistypedRecordsNeverBreakTheRead)
{
    Transcript t;
    // The result block has text but no type, and the notification at 40 lacks its closing tags.
    // Both are complete JSON records, so the reader has to cope with their content.
    t.human(0).assistant(10, {bash("c", "gh pr checks 3")}).result(20, "c", Json::array({{{"text", "X fail"}}}));
    t.ended(30, "wait for CI").human(40, "<task-notification><tool-use-id>c");
    // Every prefix of every record is a malformed line the reader must pass over.
    std::string text;
    for (const auto& line : t.lines) {
        const std::string whole = line.dump();
        // Cuts fall at 1, 4, 7 and so on and stay below the full length, so no complete record
        // slips in among the prefixes.
        for (std::size_t cut = 1; cut < whole.size(); cut += 3)
            text += whole.substr(0, cut) + "\n";
    }
    // Fields of unexpected types read as absent.
    text
        += R"({"type":"assistant","entrypoint":7,"timestamp":"2025-03-01T10:20:35Z","uuid":5,"message":{"content":[{"type":"tool_use","id":1,"name":[],"input":"x"},{"type":"text","text":null}],"stop_reason":3}})"
           "\n"
           R"({"type":"user","timestamp":"2025-03-01T10:20:36Z","isMeta":"yes","message":"text","toolUseResult":[1]})"
           "\n";
    // The damaged lines come first, so the valid records must survive them. The entry point 7 does
    // not make the session scripted, since "cli" follows. The user line at 36 seconds is offset 6
    // and counts as a prompt: "yes" is not the boolean true, so it is no meta line.
    const auto read = readText(text + t.text());
    ASSERT_TRUE(read.result.has_value());
    ASSERT_TRUE(read.result->timeline.has_value());
    EXPECT_EQ(read.timeline().prompts, at({0, 6})); // the line at 40 is a notification
}

TEST(ClaudeSessionTimeReader, FilesTheWalkCannotTakeInOneStreamReadAsWholeFilesDo)
{
    // Each transcript is read as the walk over all of its events sorted, with the tool table of the
    // whole file, would read it.
    const auto expected = shifted({{0, 10, A::model, false}, {10, 70, A::unitTests, false}, {70, 75, A::model, false},
        {75, 200, A::replyFewMinutes, false}});
    Transcript inOrder;
    inOrder.human(0).assistant(10, {bash("t1", "npm test")}).result(70, "t1").ended(75).human(200);
    // Lines out of time order: the reply at 75 written first.
    Transcript shuffled = inOrder;
    // The file order becomes 0, 75, 70, 10, so both the call and its result come after the line
    // that ends the turn.
    std::swap(shuffled.lines[1], shuffled.lines[3]);
    // The result written before the call it answers, at its own later time: out of order too.
    Transcript resultFirst = inOrder;
    // The result at 70 is now read before the call that says what "t1" ran. Its activity can only
    // be settled once the later line is known.
    std::swap(resultFirst.lines[1], resultFirst.lines[2]);
    for (const auto* transcript : {&inOrder, &shuffled, &resultFirst}) {
        const auto read = readText(transcript->text());
        ASSERT_TRUE(read.result.has_value());
        EXPECT_EQ(read.timeline().intervals, expected);
        EXPECT_EQ(read.timeline().prompts, at({0, 200}));
    }

    // A tool-use id called again later with another command: its earlier result counts as the
    // later call's, as the table holds it at the end.
    Transcript again;
    // The table holds one entry per id and the last call wins, so the 60 s first spent on npm test
    // come out as git.
    again.human(0).assistant(10, {bash("t1", "npm test")}).result(70, "t1");
    again.assistant(80, {bash("t1", "git status")}).result(90, "t1").ended(95);
    const auto read = readText(again.text());
    ASSERT_TRUE(read.result.has_value());
    EXPECT_EQ(read.timeline().intervals,
        shifted({{0, 10, A::model, false}, {10, 70, A::git, false}, {70, 80, A::model, false}, {80, 90, A::git, false},
            {90, 95, A::model, false}}));

    // A notification naming a background call made only after it, in time order: the call's
    // activity, as the whole file's table says.
    Transcript later;
    // Here the lines are in time order and the missing piece is the table entry: the notification
    // at 100 names "bg", which is called at 110. Crediting it on sight would give otherTool, as
    // for an unknown id.
    later.human(0).ended(10);
    Json notification = later.record("user", 100);
    notification["message"]
        = {{"role", "user"}, {"content", "<task-notification><tool-use-id>bg</tool-use-id></task-notification>"}};
    later.lines.push_back(notification);
    later.assistant(110, {bash("bg", "docker compose up", true)}).result(111, "bg").ended(120);
    const auto notified = readText(later.text());
    ASSERT_TRUE(notified.result.has_value());
    // The launch from 110 to 111 remains otherTool, as for other background calls, although the
    // notification before it is already credited to localStack.
    EXPECT_EQ(notified.timeline().intervals,
        shifted({{0, 10, A::model, false}, {10, 100, A::localStack, true}, {100, 110, A::model, false},
            {110, 111, A::otherTool, false}, {111, 120, A::model, false}}));
}

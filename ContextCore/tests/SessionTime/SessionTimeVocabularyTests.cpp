#include "ContextCore/SessionTime/SessionTimeSnapshot.h"
#include "ContextCore/SessionTime/SessionTimeVocabulary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ContextCore;
using A = SessionTimeActivity;

namespace {

StrictJson::Json parsed(std::string_view text)
{
    auto json = StrictJson::parse(text);
    EXPECT_TRUE(json.has_value()) << text;
    return json.value_or(StrictJson::Json());
}

} // namespace

TEST(SessionTimeVocabulary, ActivitiesHaveTheirTitlesGroupsAndOrder)
{
    const auto all = allCases<SessionTimeActivity>();
    ASSERT_EQ(all.size(), 34u);
    EXPECT_EQ(all.front(), A::model);
    EXPECT_EQ(all.back(), A::otherTool);

    struct Case {
        A activity;
        std::string_view title;
        SessionTimeGroup group;
    };
    const Case cases[] = {
        {A::model, "Model generating", SessionTimeGroup::model},
        {A::compaction, "Context compaction", SessionTimeGroup::model},
        {A::replyFewMinutes, "Replied in 1\u20135 min", SessionTimeGroup::you},
        {A::replyHalfHour, "Replied in 5\u201330 min", SessionTimeGroup::you},
        {A::replyLong, "Replied after 30 min \u2013 2 h", SessionTimeGroup::you},
        {A::midTurnInput, "Typing during a turn", SessionTimeGroup::you},
        {A::deployCheck, "Deploy checks", SessionTimeGroup::ciCD},
        {A::database, "Database", SessionTimeGroup::localRuns},
        {A::git, "git", SessionTimeGroup::otherTools},
        {A::github, "GitHub (other)", SessionTimeGroup::otherTools},
        {A::mcp, "MCP tools", SessionTimeGroup::otherTools},
        {A::subagents, "Subagents", SessionTimeGroup::subagents},
        {A::agentCoordination, "Agent messages and wake-ups", SessionTimeGroup::subagents},
        {A::otherTool, "Other tools", SessionTimeGroup::otherTools},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(title(c.activity), c.title) << toString(c.activity);
        EXPECT_EQ(group(c.activity), c.group) << toString(c.activity);
    }
    for (A activity : all)
        EXPECT_EQ(fromString<SessionTimeActivity>(toString(activity)), activity);

    // Two titles are shared across types.
    EXPECT_EQ(title(SessionTimeGroup::otherTools), title(A::otherTool));
    EXPECT_EQ(title(SessionTimeGroup::you), title(SessionTimeState::waitingOnYou));
    EXPECT_EQ(allCases<SessionTimeGroup>().front(), SessionTimeGroup::localRuns);
    EXPECT_EQ(allCases<SessionTimeGroup>().back(), SessionTimeGroup::you);
    EXPECT_EQ(allCases<SessionTimeState>().front(), SessionTimeState::working);
    EXPECT_EQ(allCases<SessionTimeState>().back(), SessionTimeState::backgroundOnly);
    for (SessionTimeGroup g : allCases<SessionTimeGroup>())
        EXPECT_EQ(isBlockingRun(g), g == SessionTimeGroup::localRuns || g == SessionTimeGroup::ciCD);
}

TEST(SessionTimeVocabulary, IntervalDurationAndState)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        SessionTimeInterval interval;
        double duration;
        SessionTimeState state;
    };
    const Case cases[] = {
        {{10, 70, A::unitTests, false}, 60, SessionTimeState::working},
        {{10, 70, A::unitTests, true}, 60, SessionTimeState::backgroundOnly},
        {{70, 10, A::model, false}, 0, SessionTimeState::working},
        {{5, 5, A::model, false}, 0, SessionTimeState::working},
        {{nan, 5, A::model, false}, 0, SessionTimeState::working},
        {{0, 1, A::replyLong, true}, 1, SessionTimeState::waitingOnYou},
        {{0, 1, A::deployCheck, true}, 1, SessionTimeState::ciOnly},
        {{0, 1, A::ciWait, false}, 1, SessionTimeState::ciOnly},
        {{0, 1, A::subagents, true}, 1, SessionTimeState::backgroundOnly},
        {{0, 1, A::subagents, false}, 1, SessionTimeState::working},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.interval.duration(), c.duration) << toString(c.interval.activity);
        EXPECT_EQ(c.interval.state(), c.state) << toString(c.interval.activity);
    }
}

TEST(SessionTimeVocabulary, IntervalJsonForm)
{
    EXPECT_EQ(toJson(SessionTimeInterval {0, 60, A::shellRead, false}).dump(), R"([0.0,60.0,"shellRead",false])");

    struct Case {
        std::string_view text;
        std::optional<SessionTimeInterval> expected;
    };
    const Case cases[] = {
        {R"([0,60,"model",true])", SessionTimeInterval {0, 60, A::model, true}},
        {R"([0,60,"model",false,"extra"])", SessionTimeInterval {0, 60, A::model, false}},
        {R"([0.5,60,"ciWait",false])", SessionTimeInterval {0.5, 60, A::ciWait, false}},
        {R"([0,60,"model"])", std::nullopt},
        {R"([0,60,"thinking",false])", std::nullopt},
        {R"([0,"60","model",false])", std::nullopt},
        {R"([0,60,"model",1])", std::nullopt},
        {R"({"start":0})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto json = parsed(c.text);
        const auto decoded = decodeSessionTimeInterval(StrictJson(json));
        if (c.expected)
            EXPECT_EQ(decoded, *c.expected) << c.text;
        else
            EXPECT_FALSE(decoded.has_value()) << c.text;
    }
}

TEST(SessionTimeVocabulary, TimelineJsonRoundTripsAndLeavesOutAnAbsentFolder)
{
    const SessionTimeline timeline {"s1", SessionTimeAgent::codex, std::nullopt, true,
        {{0, 5, A::model, false}, {5, 65, A::unitTests, false}}, {0, 300.25},
        {{1000, SessionTimeSignalKind::ciFixCycle, 900}}};
    const auto json = toJson(timeline);
    EXPECT_FALSE(json.contains("folder"));
    const auto text = StrictJson::dump(json);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(decodeSessionTimeline(StrictJson(parsed(*text))), timeline);

    SessionTimeline withFolder = timeline;
    withFolder.folder = "/home/me/app";
    EXPECT_EQ(decodeSessionTimeline(StrictJson(toJson(withFolder))), withFolder);

    // A null folder reads as absent; unknown keys are ignored; "claude" is no agent.
    auto nullFolder = toJson(timeline);
    nullFolder["folder"] = nullptr;
    nullFolder["later"] = 1;
    EXPECT_EQ(decodeSessionTimeline(StrictJson(nullFolder)), timeline);
    auto lowerAgent = toJson(timeline);
    lowerAgent["agent"] = "claude";
    EXPECT_FALSE(decodeSessionTimeline(StrictJson(lowerAgent)).has_value());
    auto noSignals = toJson(timeline);
    noSignals.erase("signals");
    EXPECT_FALSE(decodeSessionTimeline(StrictJson(noSignals)).has_value());

    // A value that is not finite cannot be written.
    SessionTimeline broken = timeline;
    broken.prompts.push_back(std::numeric_limits<double>::infinity());
    EXPECT_FALSE(StrictJson::dump(toJson(broken)).has_value());
}

TEST(SessionTimeVocabulary, SignalAndHistoryPromptJsonForms)
{
    EXPECT_EQ(decodeSessionTimeSignal(StrictJson(parsed(R"({"time":3,"kind":"interrupt","seconds":0})"))),
        (SessionTimeSignal {3, SessionTimeSignalKind::interrupt, 0}));
    EXPECT_FALSE(decodeSessionTimeSignal(StrictJson(parsed(R"({"time":3,"kind":"interrupt"})"))).has_value());
    const SessionTimeHistoryPrompt prompt {1740824430.123, "/home/me/app", "abc"};
    EXPECT_EQ(decodeSessionTimeHistoryPrompt(StrictJson(toJson(prompt))), prompt);
    EXPECT_FALSE(decodeSessionTimeHistoryPrompt(StrictJson(parsed(R"({"time":1,"folder":"/a"})"))).has_value());
}

TEST(SessionTimeCoverage, NotesSayWhatWasAndWasNotRead)
{
    struct Case {
        std::int64_t files, cached, skippedFiles, skippedRecords, leftOut;
        bool overLimit;
        std::string_view note;
        bool partial;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, false, "No local session files", true},
        {5, 2, 0, 0, 0, false, "5 files read, 2 from cache", false},
        {5, 0, 1, 0, 0, false, "1 files not read", true},
        {5, 0, 3, 0, 0, true, "3 files not read, scan limit reached", true},
        {5, 5, 0, 2, 0, false, "2 oversized records skipped", true},
        {5, 0, 1, 4, 0, true, "1 files not read, 4 oversized records skipped, scan limit reached", true},
        {2, 0, 0, 0, 2, false, "2 files read, 0 from cache, 2 left out as scripted or not from the terminal", false},
        {5, 2, 0, 0, 1, false, "5 files read, 2 from cache, 1 left out as scripted or not from the terminal", false},
        {5, 0, 1, 0, 3, false, "1 files not read, 3 left out as scripted or not from the terminal", true},
    };
    for (const auto& c : cases) {
        const auto row = SessionTimeCoverage::make(
            SessionTimeAgent::claude, c.files, c.cached, c.skippedFiles, c.skippedRecords, c.leftOut, c.overLimit);
        EXPECT_EQ(row.note, c.note);
        EXPECT_EQ(row.partial, c.partial) << c.note;
        EXPECT_EQ(row.cachedFiles, c.cached);
        EXPECT_EQ(row.skippedRecords, c.skippedRecords);
        EXPECT_EQ(row.leftOutFiles, c.leftOut);
        EXPECT_EQ(decodeSessionTimeCoverage(StrictJson(toJson(row))), row);
    }
}

TEST(SessionTimeSnapshot, EmptyAndJsonRoundTrip)
{
    EXPECT_EQ(SessionTimeSnapshot::empty(), SessionTimeSnapshot::empty());
    SessionTimeSnapshot real = SessionTimeSnapshot::empty();
    real.generatedAt = Instant {std::chrono::microseconds {1'740'824'430'123'456}};
    EXPECT_NE(real, SessionTimeSnapshot::empty());

    real.timelines.push_back({"s", SessionTimeAgent::claude, "/p", false, {{0, 1, A::model, false}}, {0}, {}});
    real.history.push_back({1, "/p", "s"});
    real.coverage.push_back(SessionTimeCoverage::make(SessionTimeAgent::claude, 2, 0, 0, 0, 1, false));
    real.coverage.push_back(SessionTimeCoverage::make(SessionTimeAgent::codex, 0, 0, 0, 0, 0, false));
    for (const auto& snapshot : {real, SessionTimeSnapshot::empty()}) {
        const auto text = StrictJson::dump(toJson(snapshot));
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(decodeSessionTimeSnapshot(StrictJson(parsed(*text))), snapshot) << *text;
    }
}

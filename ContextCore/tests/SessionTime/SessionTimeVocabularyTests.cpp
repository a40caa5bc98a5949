/*
 * Pins down with GoogleTest how session time data is named, classified, written as JSON and packed
 * into bytes. Most JSON checks build a value, turn it into JSON, in places dump it to text and
 * parse it again, then decode it and compare with ==. Input that doesn't fit makes a decoder
 * return an empty optional rather than a partly filled value. The later tests push instants one at
 * a time into packed lists, check which form the list settles on, and rebuild it from its form and
 * bytes. The tests share no state, so they can run in any order.
 */
#include "ContextCore/SessionTime/SessionTimeLines.h"
#include "ContextCore/SessionTime/SessionTimeSnapshot.h"
#include "ContextCore/SessionTime/SessionTimeVocabulary.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace ContextCore;
using A = SessionTimeActivity;

namespace {

// Text that fails to parse is reported with EXPECT, because the fatal ASSERT macros return without
// a value and can't be used in a function that returns one. The caller then goes on with a default
// Json, and the test is already marked as failed.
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
    // The count is relied on further down too: the packed list test picks activities modulo 34,
    // and the byte test takes 33 as the last valid activity byte. A new activity means changing
    // all of them together.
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
    // Goes through every activity, not just the table above, so one whose text is missing or
    // shared with another is caught here.
    for (A activity : all)
        EXPECT_EQ(fromString<SessionTimeActivity>(toString(activity)), activity);

    // Two titles are shared across types.
    EXPECT_EQ(title(SessionTimeGroup::otherTools), title(A::otherTool));
    EXPECT_EQ(title(SessionTimeGroup::you), title(SessionTimeState::waitingOnYou));
    EXPECT_EQ(allCases<SessionTimeGroup>().front(), SessionTimeGroup::localRuns);
    EXPECT_EQ(allCases<SessionTimeGroup>().back(), SessionTimeGroup::you);
    EXPECT_EQ(allCases<SessionTimeState>().front(), SessionTimeState::working);
    EXPECT_EQ(allCases<SessionTimeState>().back(), SessionTimeState::backgroundOnly);
    // Compares against the full condition instead of listing the two blocking groups, so a group
    // that wrongly counts as blocking fails as well.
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
    // An end before the start, or a start that is NaN, gives a duration of 0, never a negative or
    // NaN one. For the state the activity is looked at before the background flag: replyLong stays
    // waitingOnYou and deployCheck stays ciOnly although both are flagged, while unitTests and
    // subagents change from working to backgroundOnly.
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
    // An interval is an array read by position: start, end, activity, background flag. Whole
    // seconds are still written as 0.0 and 60.0, so the exact text depends on the numbers being
    // stored as doubles.
    EXPECT_EQ(toJson(SessionTimeInterval {0, 60, A::shellRead, false}).dump(), R"([0.0,60.0,"shellRead",false])");

    struct Case {
        std::string_view text;
        std::optional<SessionTimeInterval> expected;
    };
    // Reading is lenient about length and strict about types. A fifth element is ignored and the
    // integer 60 is taken as a double, but three elements, an unknown activity, the string "60" or
    // a 1 in place of a boolean refuse the whole interval.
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
    // With no folder the key is left out altogether, not written as null, though the reader
    // accepts both.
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
    // The C++ enumerator is spelled claude, yet that word is refused in JSON, so the agent's
    // stored text can't be taken from the enumerator's name.
    auto lowerAgent = toJson(timeline);
    lowerAgent["agent"] = "claude";
    EXPECT_FALSE(decodeSessionTimeline(StrictJson(lowerAgent)).has_value());
    // Unlike the folder, the signals key is required: leaving it out refuses the timeline instead
    // of giving an empty list.
    auto noSignals = toJson(timeline);
    noSignals.erase("signals");
    EXPECT_FALSE(decodeSessionTimeline(StrictJson(noSignals)).has_value());

    // A value that is not finite cannot be written.
    SessionTimeline broken = timeline;
    // JSON has no notation for infinity. Building the Json value still works; the failure appears
    // in dump, which returns an empty optional, so callers must check its result before using the
    // text.
    broken.prompts.push_back(std::numeric_limits<double>::infinity());
    EXPECT_FALSE(StrictJson::dump(toJson(broken)).has_value());
}

TEST(SessionTimeVocabulary, SignalAndHistoryPromptJsonForms)
{
    // A signal must carry its seconds even when they are 0. The next check drops just that key and
    // the signal is refused.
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
    // Once something was skipped or the limit was reached, the note lists those gaps and no longer
    // says how many files were read. Files left out are added to either kind of note but don't
    // make the row partial: 2 files with 2 left out is complete, while 0 files is partial. The
    // wording has no singular, hence "1 files".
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
        // Five counts of the same type follow one another, so swapped arguments would still
        // compile. The field checks below and the differing numbers in the table are what reveal a
        // mix-up.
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
    // Two separate calls must be equal, so empty() can't take its time from the clock: generatedAt
    // is part of the comparison, as the inequality below shows.
    EXPECT_EQ(SessionTimeSnapshot::empty(), SessionTimeSnapshot::empty());
    SessionTimeSnapshot real = SessionTimeSnapshot::empty();
    // The instant has digits down to the single microsecond, and the round trip below must keep
    // all of them.
    real.generatedAt = Instant {std::chrono::microseconds {1'740'824'430'123'456}};
    EXPECT_NE(real, SessionTimeSnapshot::empty());

    real.timelines.push_back({"s", SessionTimeAgent::claude, "/p", false, {{0, 1, A::model, false}}, {0}, {}});
    real.history.push_back({1, "/p", "s"});
    real.coverage.push_back(SessionTimeCoverage::make(SessionTimeAgent::claude, 2, 0, 0, 0, 1, false));
    // The first coverage row is complete and this one, with no files, is partial, so both values
    // of the flag pass through the JSON text.
    real.coverage.push_back(SessionTimeCoverage::make(SessionTimeAgent::codex, 0, 0, 0, 0, 0, false));
    for (const auto& snapshot : {real, SessionTimeSnapshot::empty()}) {
        const auto text = StrictJson::dump(toJson(snapshot));
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(decodeSessionTimeSnapshot(StrictJson(parsed(*text))), snapshot) << *text;
    }
}

TEST(SessionTimeVocabulary, IntervalsAndPromptsReadBackBitForBit)
{
    using Form = SessionTimeSeriesBytes::Form;
    // Instants come from the timestamp reader, not from literals, so the lists are tried with the
    // very doubles that reader produces. The one with offset +05:30 is 04:50:30.001 in UTC, hours
    // before start, which makes a step backwards.
    const auto parsedAt = [](std::string_view text) { return *SessionTimeLines::timestamp(text); };
    const double start = parsedAt("2025-03-01T10:20:30.123Z");
    // (values, the form they are held in)
    const std::vector<std::pair<std::vector<double>, Form>> cases = {
        {{start, parsedAt("2025-03-01T10:20:31.999Z"), parsedAt("2025-03-01T10:20:31.5Z"),
             parsedAt("2025-03-01T10:20:30.001+05:30")},
            Form::milliseconds},
        // Out of order and repeated, and whole seconds from before 1970.
        {{start, start - 7200, start, -5, 0, 60}, Form::milliseconds},
        // More than 49 days, and centuries, between two instants: nothing wraps.
        {{start, start + 60 * 86'400.0, start + 4e9, start}, Form::milliseconds},
        // Instants that are no whole milliseconds turn the whole list into doubles.
        {{start, parsedAt("2025-03-01T10:20:30.1234Z"), start + 1}, Form::doubles},
        {{start, start + 1e-4}, Form::doubles},
        {{0, -0.0}, Form::doubles},
        {{start, 1e13}, Form::doubles},
        {{start, std::numeric_limits<double>::infinity()}, Form::doubles},
    };
    for (const auto& [values, form] : cases) {
        SessionTimePrompts prompts;
        SessionTimeIntervals intervals;
        std::vector<SessionTimeInterval> expected;
        for (std::size_t index = 0; index < values.size(); ++index) {
            prompts.push_back(values[index]);
            // Each interval ends at the next value and the last one wraps round to the first, so
            // many run backwards or have no length. The step of 7 spreads the activities, giving
            // positions 0, 7, 14 and 21, and odd positions are background.
            const SessionTimeInterval interval {
                values[index], values[(index + 1) % values.size()], allCases<A>()[index * 7 % 34], index % 2 == 1};
            intervals.push_back(interval);
            expected.push_back(interval);
        }
        EXPECT_EQ(prompts.form(), form) << values.front();
        EXPECT_EQ(intervals.form(), form) << values.front();
        const auto read = prompts.values();
        ASSERT_EQ(read.size(), values.size());
        for (std::size_t index = 0; index < values.size(); ++index) {
            // Compares bits because == treats 0 and -0.0 as equal and would miss a lost sign.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(read[index]), std::bit_cast<std::uint64_t>(values[index]))
                << index << " of " << values.front();
        }
        EXPECT_EQ(intervals, expected);
        EXPECT_EQ(intervals.size(), values.size());
        EXPECT_EQ(intervals.back(), expected.back());
        // The same bytes give the same lists again.
        EXPECT_EQ(SessionTimePrompts::fromBytes(prompts.form(), prompts.bytes()), prompts);
        EXPECT_EQ(SessionTimeIntervals::fromBytes(intervals.form(), intervals.bytes()), intervals);
    }
    // Whole milliseconds take a few bytes each: an interval of a minute after the one before it
    // ended takes five.
    SessionTimeIntervals minute {{start, start + 60, A::model, false}};
    // Subtracting the size with one interval leaves just what the second adds. That one starts
    // exactly where the first ended; a gap between them could take more bytes.
    const auto first = minute.bytes().size();
    minute.push_back({start + 60, start + 120, A::unitTests, true});
    EXPECT_EQ(minute.bytes().size() - first, 5u);
    EXPECT_EQ(minute.at(1), (SessionTimeInterval {start + 60, start + 120, A::unitTests, true}));
    // Reading past the end throws instead of returning some default interval; with two intervals,
    // 2 is the first bad index.
    EXPECT_THROW((void)minute.at(2), std::out_of_range);
}

TEST(SessionTimeVocabulary, ListBytesThatAreNoListAreRefused)
{
    using Form = SessionTimeSeriesBytes::Form;
    const std::vector<std::vector<std::uint8_t>> intervals = {
        {0xD0, 0x0F, 0xD0}, // cut inside
        {0xD0, 0x0F, 0xD0, 0x0F}, // no activity byte
        {0xD0, 0x0F, 0xD0, 0x0F, 34}, // no such activity
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00}, // too long a number
        {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00}, // beyond the instants' range
    };
    for (const auto& bytes : intervals)
        EXPECT_FALSE(SessionTimeIntervals::fromBytes(Form::milliseconds, bytes)) << bytes.size();
    // Differs from the third refused list only in its last byte, 33 instead of 34, which shows
    // that list is refused for its activity and not for its instants.
    EXPECT_TRUE(
        SessionTimeIntervals::fromBytes(Form::milliseconds, std::vector<std::uint8_t> {0xD0, 0x0F, 0xD0, 0x0F, 33}));
    // In doubles form an interval takes 17 bytes: two instants of eight bytes each and one more
    // byte. Sixteen bytes hold the instants but lack the last byte, so they are refused.
    EXPECT_FALSE(SessionTimeIntervals::fromBytes(Form::doubles, std::vector<std::uint8_t>(16, 0)));
    EXPECT_TRUE(SessionTimeIntervals::fromBytes(Form::doubles, std::vector<std::uint8_t>(17, 0)));
    EXPECT_FALSE(SessionTimePrompts::fromBytes(Form::doubles, std::vector<std::uint8_t>(7, 0)));
    EXPECT_FALSE(SessionTimePrompts::fromBytes(Form::milliseconds, std::vector<std::uint8_t> {0x80}));
    // An empty list has no bytes that could be wrong, so this refusal can come only from the form,
    // which is checked even when there is nothing to read.
    EXPECT_FALSE(SessionTimePrompts::fromBytes(static_cast<Form>(2), std::vector<std::uint8_t> {}));
}

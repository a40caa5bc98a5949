/*
 * Runs the skill activity scanner on made-up home folders and checks what it reports for Codex,
 * Claude, Cursor, Devin and Grok. A test writes session files in the layout of an agent, scans,
 * and then reads two sides of the snapshot: the coverage entry, which tells how the scan of that
 * agent went, and the observations, which tell which skills were seen. Limits, clock and stop
 * token are passed in, so budgets, deadline and cancellation can be tested without waiting. A few
 * tests skip the files and call the static text helpers for paths, names, mentions and days
 * directly.
 */
#include "ContextCore/Analysis/SkillActivityHistory.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>

using namespace ContextCore;
using ContextCore::Testing::FakeHome;
using Evidence = SkillActivityEvidence;
using R = AgentRuntime;

namespace {

// Returns a reference into the snapshot, so the snapshot must outlive it; do not pass the result
// of scan() directly. If the runtime has no entry, the test is marked as failed but goes on with a
// static empty entry, which keeps the reference valid.
const SkillActivityCoverage& coverageOf(const SkillActivitySnapshot& snapshot, AgentRuntime runtime)
{
    for (const auto& entry : snapshot.coverage)
        if (entry.runtime == runtime)
            return entry;
    static const SkillActivityCoverage none;
    ADD_FAILURE() << "no coverage";
    return none;
}

// The pointers lead into the snapshot and are valid as long as it lives. The order of the
// observations is kept, and tests that look at the first item rely on it.
std::vector<const SkillActivityObservation*> of(const SkillActivitySnapshot& snapshot, AgentRuntime runtime)
{
    std::vector<const SkillActivityObservation*> result;
    for (const auto& item : snapshot.observations)
        if (item.runtime == runtime)
            result.push_back(&item);
    return result;
}

// One complete JSONL record, line break included. The arguments are pasted in without escaping, so
// a quote or backslash in them would change the JSON. The time is 07:30 on March 2 in UTC, which
// lets the tests tell the day as written, March 1, from the converted one.
std::string codexCall(std::string_view arguments, std::string_view type = "function_call")
{
    return R"({"timestamp":"2025-03-01T23:30:00-08:00","type":"response_item","payload":{"type":")" + std::string(type)
        + R"(","arguments":")" + std::string(arguments) + "\"}}\n";
}

// Pastes the text in unescaped as well. The input_text shape and the user role are what makes it a
// message typed by the user.
std::string codexUser(std::string_view text)
{
    return R"({"timestamp":"2025-03-02T10:00:00Z","type":"response_item","payload":{"type":"message","role":"user",)"
           R"("content":[{"type":"input_text","text":")"
        + std::string(text) + "\"}]}}\n";
}

} // namespace

TEST(SkillActivityHistory, EmptyHomeGivesFiveMissingFolders)
{
    FakeHome home;
    auto snapshot = SkillActivityHistory(home.path()).scan();
    EXPECT_TRUE(snapshot.observations.empty());
    ASSERT_EQ(snapshot.coverage.size(), 5u);
    // Coverage has one entry per agent in this order, even when nothing was found.
    const R order[] = {R::codex, R::claude, R::cursor, R::devin, R::grok};
    for (std::size_t index = 0; index < 5; ++index) {
        // A missing folder counts as partial coverage, in contrast to a folder that exists but
        // holds no matching file, which the next test expects to be complete.
        EXPECT_EQ(snapshot.coverage[index],
            (SkillActivityCoverage {
                order[index], 0, true, "No local history folder", 0, 0, std::nullopt, std::nullopt}));
    }
}

TEST(SkillActivityHistory, FoldersThatAreLinkedEmptyOrHoldNothingAccepted)
{
    FakeHome home;
    // A valid record that would give an observation if the linked sessions folder were followed.
    // The empty list of observations below shows that it is not.
    auto real = home.write("elsewhere/r.jsonl", codexCall("cat /u/.codex/skills/pdf/SKILL.md"));
    home.mkdir(".codex");
    home.symlink(".codex/sessions", real.parent_path());
    home.mkdir(".claude/projects");
    // A prompt history file does not count as a Grok session, and a Cursor file counts only below
    // agent-transcripts, so both files are passed over.
    home.write(".grok/sessions/prompt_history.jsonl", "{}\n");
    home.write(".cursor/projects/p/notes.jsonl", "{}\n");
    // The Devin folder holds a subfolder, a linked file and a linked folder. None of them is read,
    // and none is reported as unreadable.
    home.mkdir(".local/share/devin/cli/transcripts/sub");
    home.symlink(".local/share/devin/cli/transcripts/linked.json", home / "elsewhere/r.jsonl");
    home.symlink(".local/share/devin/cli/transcripts/linkedFolder", home / "elsewhere");

    auto snapshot = SkillActivityHistory(home.path()).scan();
    EXPECT_TRUE(snapshot.observations.empty());
    EXPECT_EQ(coverageOf(snapshot, R::codex).note, "History folder is linked or unreadable");
    EXPECT_TRUE(coverageOf(snapshot, R::codex).partial);
    for (auto runtime : {R::claude, R::cursor, R::devin, R::grok}) {
        EXPECT_EQ(coverageOf(snapshot, runtime),
            (SkillActivityCoverage {
                runtime, 0, false, "No matching local session files", 0, 0, std::nullopt, std::nullopt}));
    }
}

TEST(SkillActivityHistory, LineLimitCountsTheNewline)
{
    FakeHome home;
    const std::string line = codexCall("cat /u/.codex/skills/pdf/SKILL.md");
    SkillActivityLimits limits;
    // The size includes the line break that codexCall adds, so the record in a.jsonl has exactly
    // the allowed length.
    limits.maximumLineBytes = static_cast<std::int64_t>(line.size());
    home.write(".codex/sessions/a.jsonl", line);
    // One byte longer than the limit, because a space is put in before the line break.
    const std::string bump = std::string(line.substr(0, line.size() - 1)) + " \n";
    // Three lines, all too long. With N as the limit, the first two have N + 1 bytes, and the
    // third has N bytes of record, 2N of filler and a line break, 3N + 1 in all. The third is far
    // over the limit, so the reader has to skip to its end without taking the rest for a new line.
    home.write(".codex/sessions/b.jsonl",
        bump + bump + bump.substr(0, bump.size() - 1) + std::string(2 * line.size(), 'x') + "\n");
    home.write(".local/share/devin/cli/transcripts/s.json", R"({"session_id":"d"})");
    auto snapshot = SkillActivityHistory(home.path(), limits).scan();

    auto codex = of(snapshot, R::codex);
    ASSERT_EQ(codex.size(), 1u) << "the line of exactly the limit is parsed";
    EXPECT_EQ(codex[0]->name, "pdf");
    EXPECT_EQ(codex[0]->evidence, Evidence::pathReference);
    // The day is the one written in the timestamp, not the day in UTC.
    EXPECT_EQ(codex[0]->day, "2025-03-01");
    EXPECT_EQ(codex[0]->skillPath, "/u/.codex/skills/pdf/SKILL.md");
    const auto& coverage = coverageOf(snapshot, R::codex);
    EXPECT_EQ(coverage.files, 2);
    EXPECT_EQ(coverage.skippedRecords, 3);
    EXPECT_TRUE(coverage.partial);
    EXPECT_EQ(coverage.note, "3 oversized records skipped");
    EXPECT_TRUE(coverage.firstDay.has_value());

    const auto& devin = coverageOf(snapshot, R::devin);
    EXPECT_EQ(devin.note, "1 files unreadable") << "a Devin document without steps";
    EXPECT_EQ(devin.unreadableFiles, 1);
    // A file that was opened but could not be used still counts among the files, besides being
    // counted as unreadable.
    EXPECT_EQ(devin.files, 1);
}

TEST(SkillActivityHistory, LineLimitCountsTheLineBreakAsWritten)
{
    // One Codex line naming a skill file, padded inside its arguments to `bytes` in all, the given
    // line break included.
    const auto line = [](std::size_t bytes, std::string_view lineBreak) {
        // Without its line break the text ends in a quote and two braces, so the padding goes in
        // three characters before the end, inside the arguments string, and the JSON stays valid.
        // The record has 147 bytes, so 200 bytes with "\n" need 200 - 1 - 147 = 52 spaces. The
        // subtraction is unsigned: asking for fewer bytes than the record and its line break would
        // wrap around.
        std::string text = codexCall("cat /u/.codex/skills/pdf/SKILL.md");
        text.pop_back();
        text.insert(text.size() - 3, bytes - lineBreak.size() - text.size(), ' ');
        return text + std::string(lineBreak);
    };
    struct Case {
        std::string label;
        std::string file;
        bool parsed;
    };
    // A carriage return counts towards the limit like the newline does, and a last line without a
    // break is measured by its own bytes. The labels must start with the size, because the check
    // in the loop reads it from there.
    const std::vector<Case> cases {
        {"200 bytes with \\n", line(200, "\n"), true},
        {"201 bytes with \\n", line(201, "\n"), false},
        {"200 bytes with \\r\\n", line(200, "\r\n"), true},
        {"201 bytes with \\r\\n", line(201, "\r\n"), false},
        {"200 bytes, the last line without a break", line(200, ""), true},
        {"201 bytes, the last line without a break", line(201, ""), false},
    };
    SkillActivityLimits limits;
    limits.maximumLineBytes = 200;
    for (const auto& item : cases) {
        // Checks the fixture itself, so that a mistake in the padding is not blamed on the
        // scanner.
        ASSERT_EQ(item.file.size(), item.label.starts_with("200") ? 200u : 201u) << item.label;
        FakeHome home;
        home.write(".codex/sessions/a.jsonl", item.file);
        const auto snapshot = SkillActivityHistory(home.path(), limits).scan();
        EXPECT_EQ(of(snapshot, R::codex).size(), item.parsed ? 1u : 0u) << item.label;
        // A line that is too long must show up as skipped and not vanish silently.
        EXPECT_EQ(coverageOf(snapshot, R::codex).skippedRecords, item.parsed ? 0 : 1) << item.label;
    }
}

TEST(SkillActivityHistory, FileAndByteBudgets)
{
    FakeHome home;
    // With its line break this file has 101 bytes, twice the byte budget used below, while the
    // Claude file has 3.
    home.write(".codex/sessions/a.jsonl", std::string(100, ' ') + "\n");
    home.write(".claude/projects/p/s.jsonl", "{}\n");
    SkillActivityLimits limits;
    // With no files allowed, the agents that have a file report the limit. Grok has no folder and
    // still says so, since that is noticed without spending any budget.
    limits.maximumFiles = 0;
    auto none = SkillActivityHistory(home.path(), limits).scan();
    EXPECT_EQ(
        coverageOf(none, R::codex), (SkillActivityCoverage {R::codex, 0, true, "scan limit reached", 0, 0, {}, {}}));
    EXPECT_EQ(coverageOf(none, R::claude).note, "scan limit reached");
    EXPECT_EQ(coverageOf(none, R::grok).note, "No local history folder");

    limits = {};
    limits.maximumBytes = 50;
    auto bytes = SkillActivityHistory(home.path(), limits).scan();
    // Codex comes first and its file does not fit into 50 bytes. The file is neither counted nor
    // charged, so the 3 bytes of the Claude file still fit, and that agent is scanned completely.
    EXPECT_EQ(coverageOf(bytes, R::codex).note, "scan limit reached");
    EXPECT_EQ(coverageOf(bytes, R::codex).files, 0);
    EXPECT_EQ(coverageOf(bytes, R::claude).note, "Local session files scanned");
    EXPECT_EQ(coverageOf(bytes, R::claude).files, 1);
}

TEST(SkillActivityHistory, DeadlineInsideAFile)
{
    FakeHome home;
    // A mebibyte of spaces per line makes the files span several read chunks, so the deadline can
    // pass in the middle of one.
    const std::string filler(1 << 20, ' ');
    const auto first = codexCall("cat /u/.codex/skills/pdf/SKILL.md");
    // Both files have the same content, so the expected result does not depend on which of them is
    // read first.
    home.write(".codex/sessions/2025/a.jsonl", first + filler + "\n" + filler + "\n");
    home.write(".codex/sessions/2026/b.jsonl", first + filler + "\n" + filler + "\n");
    home.write(".claude/projects/p/s.jsonl", "{}\n");
    // Calls: the start, the folder entry, the file entry, the first chunk; from then on it is late.
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The clock hands out this one instant until it jumps ahead by an hour, so the speed of the
    // machine has no influence. The counter is shared, because copies of the closure must count
    // together. If the scanner asks for the time more or less often before the first chunk, the 4
    // has to change too.
    const auto start = std::chrono::steady_clock::now();
    SkillActivityHistory history(
        home.path(), {}, [calls, start] { return ++*calls <= 4 ? start : start + std::chrono::hours(1); });
    auto snapshot = history.scan();
    const auto& codex = coverageOf(snapshot, R::codex);
    // The interrupted file counts as read and as unreadable, and the second file is not started.
    EXPECT_EQ(codex.note, "1 files unreadable, scan limit reached");
    EXPECT_EQ(codex.files, 1);
    EXPECT_EQ(of(snapshot, R::codex).size(), 1u) << "what was found before the deadline stays";
    // The deadline holds for the whole scan, so the agents after Codex do not get fresh time.
    EXPECT_EQ(coverageOf(snapshot, R::claude),
        (SkillActivityCoverage {R::claude, 0, true, "scan limit reached", 0, 0, {}, {}}));
}

TEST(SkillActivityHistory, CancelledScanStillReturnsFiveEntries)
{
    FakeHome home;
    home.write(".codex/sessions/a.jsonl", "{}\n");
    std::stop_source source;
    // Stop is requested before the scan starts, so it is already cancelled at its first check. The
    // note is the same as for a spent budget.
    source.request_stop();
    auto snapshot = SkillActivityHistory(home.path()).scan(source.get_token());
    ASSERT_EQ(snapshot.coverage.size(), 5u);
    EXPECT_EQ(coverageOf(snapshot, R::codex).note, "scan limit reached");
}

TEST(SkillActivityHistory, CodexReader)
{
    FakeHome home;
    // The working directory in this record becomes the project of the observations in the same
    // file.
    const std::string meta = R"({"type":"session_meta","payload":{"cwd":"/work/app"}})"
                             "\n";
    // Names the same skill file twice in one call, which must give one observation.
    const auto twice = codexCall("cat /Users/a/.codex/skills/pdf/SKILL.md && cat /Users/a/.codex/skills/pdf/SKILL.md");
    // Only two kinds of lines may leave a trace here: the call and the first user message. The
    // output of a call is not a use of skill x, names like $HOME, $1 and $Upper are no mentions,
    // and the message that starts with environment_context is ignored, although it contains $pdf.
    home.write(".codex/sessions/one.jsonl",
        meta + twice + codexCall("/Users/a/.codex/skills/x/SKILL.md", "function_call_output")
            + codexUser("please use $pdf-tools and $docs:review, then $pdf-tools again")
            + codexUser("$HOME $1 cost$x $Upper") + codexUser("<environment_context> $pdf"));
    // Four empty records push the session record down to the fifth line.
    home.write(".codex/sessions/two.jsonl", "{}\n{}\n{}\n{}\n" + meta + twice);

    auto snapshot = SkillActivityHistory(home.path()).scan();
    auto codex = of(snapshot, R::codex);
    std::vector<std::tuple<std::string, Evidence, std::optional<std::string>>> seen;
    for (auto* item : codex)
        seen.emplace_back(item->name, item->evidence, item->project);
    // Sorted, so the test does not depend on the order of the files. An empty project sorts before
    // a set one.
    std::sort(seen.begin(), seen.end());
    // The fifth-line session record leaves two.jsonl without a project; each file counts its path once.
    const decltype(seen) expected {
        {"pdf", Evidence::pathReference, std::nullopt},
        {"pdf", Evidence::pathReference, "/work/app"},
        {"pdf-tools", Evidence::explicitMention, "/work/app"},
        {"review", Evidence::explicitMention, "/work/app"},
    };
    EXPECT_EQ(seen, expected);
}

TEST(SkillActivityHistory, ClaudeReader)
{
    FakeHome home;
    // The first line calls two skills, and the second has one command in each of two text
    // elements. The last two must give nothing: a command quoted by the assistant, and a call that
    // sits next to the message instead of inside it.
    home.write(".claude/projects/p/a.jsonl",
        R"({"type":"assistant","sessionId":"s1","cwd":"/w","timestamp":"2025-03-03T01:00:00Z","message":{"content":[)"
        R"({"type":"tool_use","name":"Skill","id":"t1","input":{"skill":"writing:outline"}},)"
        R"({"type":"tool_use","name":"Skill","id":"t2","input":{"skill":"plain"}}]}})"
        "\n"
        R"({"type":"user","sessionId":"s1","uuid":"u1","message":{"content":[)"
        R"({"type":"text","text":"<command-name>/review</command-name>"},{"type":"text","text":"<command-name>/review</command-name>"}]}})"
        "\n"
        R"({"type":"assistant","message":{"content":"<command-name>/ignored</command-name>"}})"
        "\n"
        R"({"type":"assistant","message":"Skill","content":[{"type":"tool_use","name":"Skill","id":"t9","input":{"skill":"no"}}]})"
        "\n");
    // Holds the results for calls made in a.jsonl, so failure has to be matched by call id across
    // files. It also repeats the call t1, as a continued session might.
    home.write(".claude/projects/p/b.jsonl",
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","is_error":true},)"
        R"({"type":"tool_result","tool_use_id":"t2","is_error":false}]}})"
        "\n"
        R"({"type":"assistant","sessionId":"s1","message":{"content":[{"type":"tool_use","name":"Skill","id":"t1","input":{"skill":"writing:outline"}}]}})"
        "\n");
    auto snapshot = SkillActivityHistory(home.path()).scan();
    auto claude = of(snapshot, R::claude);
    int commands = 0;
    int outline = 0;
    for (auto* item : claude) {
        if (item->evidence == Evidence::slashCommand) {
            ++commands;
            EXPECT_EQ(item->name, "review");
            EXPECT_EQ(item->session, "s1");
        } else if (item->name == "outline") {
            ++outline;
            // The error result for t1 is in the other file and still marks the call as failed.
            EXPECT_TRUE(item->failed);
        } else {
            EXPECT_EQ(item->name, "plain");
            EXPECT_FALSE(item->failed);
        }
    }
    EXPECT_EQ(commands, 2) << "one per text element";
    EXPECT_EQ(outline, 1) << "the same call in two files counts once";
    // Two commands, outline once and plain once.
    EXPECT_EQ(claude.size(), 4u);
}

TEST(SkillActivityHistory, ClaudeRecordsSpelledWithEscapesOrOddShapes)
{
    // Lines that hold a marker only somewhere else, keys and values written with escapes, a second
    // "message" after one that is no object, and a line that is not JSON: read as a JSON parser reads them.
    FakeHome home;
    home.write(".claude/projects/p/a.jsonl",
        R"({"type":"assistant","sessionId":"s","message":{"content":[{"type":"tool_use","name":"\u0053kill","id":"e1","input":{"skill":"esc"}}]},"x":"tool_use_id"})"
        "\n"
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"e1","is_\u0065rror":true}]}})"
        "\n"
        R"({"type":"user","sessionId":"s","uuid":"c1","message":{"content":"\u003ccommand-name>/esc-cmd</command-name>"},"tool_use_id":1})"
        "\n"
        R"({"type":"assistant","message":1,"message":{"content":[{"type":"tool_use","name":"Skill","id":"e2","input":{"skill":"no"}}]}})"
        "\n"
        R"({"type":"assistant","sessionId":"s","message":{"content":[{"type":"tool_use","name":"Skill","id":"e3","input":{"skill":"ok"}}]}})"
        "\n"
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"e3","is_error":true}]})"
        "\n");
    auto snapshot = SkillActivityHistory(home.path()).scan();
    std::vector<std::tuple<std::string, Evidence, bool>> seen;
    for (auto* item : of(snapshot, R::claude))
        seen.emplace_back(item->name, item->evidence, item->failed);
    std::sort(seen.begin(), seen.end());
    const decltype(seen) expected {
        {"esc", Evidence::toolCall, true},
        {"esc-cmd", Evidence::slashCommand, false},
        {"ok", Evidence::toolCall, false},
    };
    EXPECT_EQ(seen, expected);
}

TEST(SkillActivityHistory, CursorGrokAndDevinReaders)
{
    FakeHome home;
    auto cursor = home.write(".cursor/projects/p/agent-transcripts/t.jsonl",
        R"({"message":{"content":[{"type":"tool_use","name":"Read","input":{"n":1,"path":"/p/.cursor/skills/lint/SKILL.md"}}]}})"
        "\n");
    // The same kind of record outside agent-transcripts, so skill "no" must not appear.
    home.write(".cursor/projects/p/other/t.jsonl",
        R"({"message":{"content":[{"type":"tool_use","name":"Read","input":{"path":"/p/.cursor/skills/no/SKILL.md"}}]}})"
        "\n");
    // The start and the rest are separate, so that the call id can be put between them or left
    // out.
    const std::string grokUpdate = R"({"timestamp":"2025-03-04T08:00:00Z","params":{"sessionId":"g1","update":{)";
    const std::string grokRest
        = R"("_meta":{"x.ai/tool":{"name":"read_file"}},"rawInput":{"a":"/g/skills/one/SKILL.md /g/skills/two/SKILL.md"}}}})"
          "\n";
    // Each of the two updates names two skill files. With an id the whole call gives one
    // observation, without one each path gives its own, which makes three.
    home.write(".grok/sessions/s.jsonl", grokUpdate + R"("toolCallId":"c7",)" + grokRest + grokUpdate + grokRest);
    // The timestamp is a number of seconds here, and 0 is a real time, not a missing one. The
    // second name has 121 characters, one more than skillName accepts, so its call is dropped.
    home.write(".local/share/devin/cli/transcripts/d.json",
        R"({"session_id":"d1","steps":[{"step_id":"1","timestamp":0,"tool_calls":[)"
        R"({"function_name":"skill","arguments":{"skill":"team:deploy"}},)"
        R"({"function_name":"skill","arguments":{"skill":")"
            + std::string(121, 'a') + R"("}}]}]})");

    auto snapshot = SkillActivityHistory(home.path()).scan();
    auto cursorItems = of(snapshot, R::cursor);
    ASSERT_EQ(cursorItems.size(), 1u);
    EXPECT_EQ(cursorItems[0]->name, "lint");
    EXPECT_EQ(cursorItems[0]->evidence, Evidence::fileRead);
    // The record has no time of its own, so the test cannot name the day and compares it with the
    // coverage. The "?" makes the check fail if the coverage has no day either.
    EXPECT_EQ(cursorItems[0]->day, coverageOf(snapshot, R::cursor).lastDay.value_or("?"));
    // Without a session id in the record, the path of the transcript serves as the session.
    EXPECT_EQ(cursorItems[0]->session, cursor.native());

    auto grok = of(snapshot, R::grok);
    ASSERT_EQ(grok.size(), 3u) << "one for the call with an id, two without";
    EXPECT_EQ(grok[0]->name, "one");
    EXPECT_EQ(grok[0]->session, "g1");
    EXPECT_EQ(grok[0]->day, "2025-03-04");

    auto devin = of(snapshot, R::devin);
    ASSERT_EQ(devin.size(), 1u);
    EXPECT_EQ(devin[0]->name, "deploy");
    EXPECT_EQ(devin[0]->day, "1970-01-01");
    EXPECT_EQ(devin[0]->session, "d1");
}

TEST(SkillActivityHistory, DevinFileTooLargeIsRefusedUnread)
{
    FakeHome home;
    auto path = home.write(".local/share/devin/cli/transcripts/big.json", "{}");
    // Grows the file without writing the data, so the test stays quick and takes hardly any disk
    // space on file systems with sparse files.
    std::filesystem::resize_file(path, 32'000'001);
    ::mkfifo((home / ".local/share/devin/cli/transcripts/fifo.json").c_str(), 0600);
    // Nobody writes to the FIFO, so a plain open for reading would block and hang the test. It is
    // not counted either: the one unreadable file is the large one.
    auto snapshot = SkillActivityHistory(home.path()).scan();
    EXPECT_EQ(coverageOf(snapshot, R::devin).note, "1 files unreadable");
}

TEST(SkillActivityHistory, SkillPaths)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Each pair holds the path as written and the name of the folder around SKILL.md.
    EXPECT_EQ(SkillActivityHistory::skillPaths("run /Users/a/.codex/skills/pdf-tools/SKILL.md now"),
        (Pairs {{"/Users/a/.codex/skills/pdf-tools/SKILL.md", "pdf-tools"}}));
    // A relative path is not accepted, only one that starts with a slash.
    EXPECT_EQ(SkillActivityHistory::skillPaths("skills/pdf-tools/SKILL.md"), Pairs {});
    // The fixed parts match in any case, while path and name are returned in their original
    // spelling.
    EXPECT_EQ(SkillActivityHistory::skillPaths("/x/SKILLS/Foo/skill.md"), (Pairs {{"/x/SKILLS/Foo/skill.md", "Foo"}}));
    EXPECT_EQ(SkillActivityHistory::skillPaths("cat /x/skills/a/SKILL.md /y/skills/b/SKILL.md"),
        (Pairs {{"/x/skills/a/SKILL.md", "a"}, {"/y/skills/b/SKILL.md", "b"}}));
    // The first path must not run on across the space into the second one, although spaces are
    // allowed inside a path, as the next check shows.
    EXPECT_EQ(SkillActivityHistory::skillPaths("sed -n 1,80p /tmp/notes.txt /home/u/.codex/skills/pdf/SKILL.md"),
        (Pairs {{"/home/u/.codex/skills/pdf/SKILL.md", "pdf"}}));
    EXPECT_EQ(SkillActivityHistory::skillPaths("\"/home/John Doe/.claude/skills/été/SKILL.md\""),
        (Pairs {{"/home/John Doe/.claude/skills/été/SKILL.md", "été"}}));
    EXPECT_EQ(SkillActivityHistory::skillPaths("/a" + std::string(4100, 'b') + "/skills/x/SKILL.md"), Pairs {});

    // Hostile: long runs of components end quickly.
    std::string hostile;
    // Gives 40,000 bytes that look like the start of a path but have no skills folder. Trying
    // every slash as a start and reading to the end each time would take quadratic time.
    for (int index = 0; index < 20'000; ++index)
        hostile += "/a";
    EXPECT_EQ(SkillActivityHistory::skillPaths(hostile + "/SKILL.md"), Pairs {});
    std::string many;
    for (int index = 0; index < 200'000; ++index)
        many += "/h/skills/x/SKILL.md ";
    EXPECT_EQ(SkillActivityHistory::skillPaths(many).size(), 200'000u);
    std::string joined;
    // Without spaces between them, the 18-byte pieces form a single path of 3.6 million bytes. Its
    // last piece alone would be a valid path, but it must not be cut out and reported.
    for (int index = 0; index < 200'000; ++index)
        joined += "/skills/x/SKILL.md";
    EXPECT_EQ(SkillActivityHistory::skillPaths(joined), Pairs {}) << "one path far longer than 4096 bytes";
}

TEST(SkillActivityHistory, SkillPathsNearTheLengthLimit)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // A path of exactly `bytes` bytes made of many short components.
    const auto path = [](std::size_t bytes) {
        const std::string tail = "/skills/x/SKILL.md";
        // The tail has 18 bytes and each "/c" adds 2, so an odd remainder needs one component of 3
        // bytes. For 4097 bytes the remainder is 4079: "/cc" and 2038 times "/c".
        std::string head = (bytes - tail.size()) % 2 == 0 ? "" : "/cc";
        while (head.size() + tail.size() < bytes)
            head += "/c";
        return head + tail;
    };
    struct Case {
        std::string label;
        std::string text;
        Pairs expected;
    };
    // 4096 bytes is the longest path accepted, counted from its first slash. Word characters
    // directly in front do not count, even 5000 of them, and a path that is too long does not take
    // an earlier, valid one with it.
    const std::vector<Case> cases {
        {"4096 bytes", "cat " + path(4096), {{path(4096), "x"}}},
        {"4097 bytes", "cat " + path(4097), {}},
        {"far longer", "cat " + path(9000), {}},
        {"4097 bytes after a kept path", "cat /a/skills/p/SKILL.md " + path(4097), {{"/a/skills/p/SKILL.md", "p"}}},
        {"4096 bytes after a run of word characters", std::string(100, 'w') + path(4096), {{path(4096), "x"}}},
        {"a short path after a long run of word characters", std::string(5000, 'w') + "/b/skills/n/SKILL.md",
            {{"/b/skills/n/SKILL.md", "n"}}},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(SkillActivityHistory::skillPaths(item.text), item.expected) << item.label;
    }
}

TEST(SkillActivityHistory, NamesMentionsCommandsAndDays)
{
    // The part after the last colon is the name, so "::" leaves nothing. The limit is 120
    // characters, with 121 refused rather than cut.
    EXPECT_EQ(SkillActivityHistory::skillName("docs:review"), "review");
    EXPECT_EQ(SkillActivityHistory::skillName("::"), std::nullopt);
    EXPECT_EQ(SkillActivityHistory::skillName(std::nullopt), std::nullopt);
    EXPECT_EQ(SkillActivityHistory::skillName(std::string(121, 'a')), std::nullopt);
    EXPECT_EQ(SkillActivityHistory::skillName(std::string(120, 'a')), std::string(120, 'a'));

    // Mentions are listed once each, in the order of their first use, whereas slashCommands below
    // keeps repeats.
    EXPECT_EQ(SkillActivityHistory::dollarMentions("please use $pdf-tools and $docs:review, then $pdf-tools again"),
        (std::vector<std::string> {"pdf-tools", "review"}));
    // A mention needs more than one letter and a clear start and end. "$abé" is dropped as a whole
    // instead of being read as "ab".
    EXPECT_EQ(SkillActivityHistory::dollarMentions("$HOME $1 cost$x $$ab $a $abé"), std::vector<std::string> {});
    EXPECT_EQ(SkillActivityHistory::slashCommands("<command-name>/a:b</command-name><command-name>b</command-name>"),
        (std::vector<std::string> {"b", "b"}));

    // The date is taken as written; in UTC it would be March 2. Text without a complete date gives
    // an empty day.
    EXPECT_EQ(SkillActivityHistory::dayFromText("2025-03-01T23:30:00-08:00"), "2025-03-01");
    EXPECT_EQ(SkillActivityHistory::dayFromText("March 1st"), "");
    EXPECT_EQ(SkillActivityHistory::dayFromText("2025-03-0"), "");
    EXPECT_EQ(SkillActivityHistory::dayFromSeconds(0), "1970-01-01");
    // Seconds are read as UTC, and the fraction does not matter: this is 11:06:40 on that day.
    EXPECT_EQ(SkillActivityHistory::dayFromSeconds(1'741'000'000.5), "2025-03-03");
    // Far outside the range of a 64-bit integer, where a plain cast would be undefined behaviour,
    // so the result must be empty.
    EXPECT_EQ(SkillActivityHistory::dayFromSeconds(1e300), "");
}

TEST(SkillActivityHistory, ObservationsAreCapped)
{
    FakeHome home;
    std::string text = "use";
    // All 30 names differ, so the count of 10 below comes from the cap and not from the removal of
    // duplicates.
    for (int index = 0; index < 30; ++index)
        text += " $skill" + std::to_string(index) + "x";
    home.write(".codex/sessions/a.jsonl", codexUser(text));
    SkillActivityLimits limits;
    limits.maximumObservations = 10;
    auto snapshot = SkillActivityHistory(home.path(), limits).scan();
    EXPECT_EQ(snapshot.observations.size(), 10u);
    EXPECT_EQ(coverageOf(snapshot, R::codex).note, "scan limit reached");
}

TEST(SkillActivityHistory, FileNamesThatAreNotUTF8BecomeReplacementCharacters)
{
    FakeHome home;
    // The byte 0xFF cannot occur in valid UTF-8. The session is taken from the file path, which is
    // how the byte gets into the result.
    home.write(".codex/sessions/bad\xff.jsonl", codexCall("cat /u/.codex/skills/pdf/SKILL.md"));
    auto snapshot = SkillActivityHistory(home.path()).scan();
    ASSERT_EQ(snapshot.observations.size(), 1u);
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character. The rest of the name has to
    // stay as it was.
    EXPECT_NE(snapshot.observations[0].session.find("bad\xEF\xBF\xBD.jsonl"), std::string::npos);
}

TEST(SkillActivityHistory, OneGigabyteLineIsSkippedInBoundedMemory)
{
    FakeHome home;
    // Sparse, so the fixture costs no memory of its own: a gigabyte of zero bytes without a newline.
    auto path = home.write(".codex/sessions/huge.jsonl", "{\"type\":\"SKILL.md\"");
    std::filesystem::resize_file(path, std::uintmax_t {1} << 30);
    struct rusage before { };
    ::getrusage(RUSAGE_SELF, &before);
    auto snapshot = SkillActivityHistory(home.path()).scan();
    // On Linux ru_maxrss is in KiB and is the peak of the whole process, which never goes down.
    // The bound of 64 * 1024 KiB, or 64 MiB, therefore includes what earlier tests in the same
    // process used, so a new test with a large fixture can make this one fail.
    struct rusage after { };
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(coverageOf(snapshot, R::codex).note, "1 oversized records skipped");
    EXPECT_EQ(coverageOf(snapshot, R::codex).skippedRecords, 1);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's shadow memory and quarantine alone exceed the bound; the reader is the same.
#else
    EXPECT_LT(after.ru_maxrss, 64 * 1024) << "peak resident memory in KiB";
#endif
}

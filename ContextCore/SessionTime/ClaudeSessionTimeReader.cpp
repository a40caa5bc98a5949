/*
 * Turns a transcript of JSON lines into one session timeline. readPass parses each line into a
 * Record of string views; ReadState::take notes the session's own fields, drops lines that do not
 * count, and passes user and assistant lines to the methods of those names. These copy what must
 * outlive the line into events and the tool table, and add sends an event straight to the walk or,
 * when not streaming, holds it. read() runs further passes when the file proves to be a subagent's
 * or its order breaks the stream, and the last pass alone supplies the result.
 */
#include "ContextCore/SessionTime/ClaudeSessionTimeReader.h"

#include "ContextCore/SessionTime/SessionCommandClassifier.h"
#include "ContextCore/Support/GraphemeText.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace ContextCore {

namespace {

namespace ondemand = simdjson::ondemand;
using JSONLineScan::isTrue;
using JSONLineScan::stringOf;
using SessionTimeLines::is;
using A = SessionTimeActivity;
using Kind = ClaudeSessionEvent::Kind;

// Counted in characters as a reader sees them, not in bytes; replyTail uses it as a byte count
// just where the two agree.
constexpr std::size_t replyTailLength = 300;

// One content block, with only the fields the reader uses.
struct Block {
    std::optional<std::string_view> type;
    std::optional<std::string_view> id;
    std::string_view name;
    std::string_view command;
    bool runInBackground = false;
    std::optional<std::string_view> text;
    std::optional<std::string_view> toolUseId;
    bool isError = false;
    std::optional<std::string_view> content; // raw JSON, parsed only for a CI tool's result
};

// One transcript line's fields. The views point into the line or the parser's string buffer and
// live until the next line is parsed.
struct Record {
    bool hasEntrypoint = false; // the key, whatever its value
    std::optional<std::string_view> entrypoint;
    std::optional<std::string_view> cwd;
    std::optional<std::string_view> sessionId;
    std::optional<std::string_view> type;
    std::optional<std::string_view> subtype;
    std::optional<std::string_view> timestamp;
    std::optional<std::string_view> uuid;
    std::optional<std::string_view> agentId;
    bool isSidechain = false;
    bool isCompactSummary = false;
    bool isMeta = false;
    // Set by the mere presence of "timedOutAfterMs" in "toolUseResult", whatever its value.
    bool timedOut = false;
    std::optional<std::string_view> stopReason;
    // A missing, null or otherwise typed content stays `none`, which contentText reads as empty
    // text.
    enum class Content { none, string, array } content = Content::none;
    std::string_view contentString;
    // False once an array element is not an object. The object elements are still kept in
    // `blocks`, but contentText then gives no text for the line.
    bool allObjects = true;
    std::vector<Block> blocks;

    // Passes the emptied vector through a fresh Record, so each other field returns to its default
    // while the blocks' storage is reused for the next line.
    void reset()
    {
        blocks.clear();
        *this = Record {.blocks = std::move(blocks)};
    }
};

simdjson::error_code readInput(ondemand::value value, Block& block)
{
    ondemand::object input;
    // Ends without an error because an error here would travel up through readBlock and readRecord
    // and cost the whole line.
    if (value.get_object().get(input))
        return simdjson::SUCCESS; // not an object: an empty input
    return SessionTimeLines::forEachField(
        input, [&](std::string_view key, ondemand::field& field) -> simdjson::error_code {
            if (is(key, "command"))
                block.command = stringOf(field.value()).value_or("");
            else if (is(key, "run_in_background"))
                block.runInBackground = isTrue(field.value());
            return simdjson::SUCCESS;
        });
}

simdjson::error_code readBlock(ondemand::object object, Block& block)
{
    return SessionTimeLines::forEachField(
        object, [&](std::string_view key, ondemand::field& field) -> simdjson::error_code {
            // The on-demand parser moves forward through the line, so a value has to be read or
            // captured while its field is current; it cannot be fetched later.
            ondemand::value value = field.value();
            if (is(key, "type")) {
                block.type = stringOf(value);
            } else if (is(key, "id")) {
                block.id = stringOf(value);
            } else if (is(key, "name")) {
                block.name = stringOf(value).value_or("");
            } else if (is(key, "input")) {
                if (auto error = readInput(value, block))
                    return error;
            } else if (is(key, "text")) {
                block.text = stringOf(value);
            } else if (is(key, "tool_use_id")) {
                block.toolUseId = stringOf(value);
            } else if (is(key, "is_error")) {
                block.isError = isTrue(value);
            } else if (is(key, "content")) {
                std::string_view raw;
                if (auto error = SessionTimeLines::rawJSON(value, raw))
                    return error;
                block.content = raw;
            }
            return simdjson::SUCCESS;
        });
}

simdjson::error_code readMessage(ondemand::value value, Record& record)
{
    ondemand::object message;
    if (value.get_object().get(message))
        return simdjson::SUCCESS; // not an object: read as an empty one
    return SessionTimeLines::forEachField(
        message, [&](std::string_view key, ondemand::field& field) -> simdjson::error_code {
            if (is(key, "stop_reason")) {
                record.stopReason = stringOf(field.value());
                return simdjson::SUCCESS;
            }
            if (!is(key, "content"))
                return simdjson::SUCCESS;
            ondemand::value content = field.value();
            ondemand::json_type type;
            // Asking for the type does not consume the value, so the matching getter can still be
            // called below.
            if (auto error = content.type().get(type))
                return error;
            if (type == ondemand::json_type::string) {
                if (auto error = content.get_string().get(record.contentString))
                    return error;
                record.content = Record::Content::string;
            } else if (type == ondemand::json_type::array) {
                record.content = Record::Content::array;
                ondemand::array elements;
                if (auto error = content.get_array().get(elements))
                    return error;
                for (auto element : elements) {
                    ondemand::value item;
                    if (auto error = element.get(item))
                        return error;
                    ondemand::object object;
                    // A string, number or nested array among the blocks is noted and passed over,
                    // and the elements after it are still read.
                    if (item.get_object().get(object)) {
                        record.allObjects = false;
                        continue;
                    }
                    // The block is filled in place. The reference stays good because nothing else
                    // is appended to the vector until readBlock returns.
                    Block& block = record.blocks.emplace_back();
                    if (auto error = readBlock(object, block))
                        return error;
                }
            }
            return simdjson::SUCCESS;
        });
}

simdjson::error_code readRecord(ondemand::document& document, Record& record)
{
    ondemand::object object;
    // A line whose root is not an object fails here and is ignored by readPass, unlike a "message"
    // of the wrong type, which just reads as empty.
    if (auto error = document.get_object().get(object))
        return error;
    return SessionTimeLines::forEachField(
        object, [&](std::string_view key, ondemand::field& field) -> simdjson::error_code {
            ondemand::value value = field.value();
            if (is(key, "type"))
                record.type = stringOf(value);
            else if (is(key, "timestamp"))
                record.timestamp = stringOf(value);
            else if (is(key, "message")) {
                if (auto error = readMessage(value, record))
                    return error;
            } else if (is(key, "entrypoint")) {
                record.hasEntrypoint = true;
                record.entrypoint = stringOf(value);
            } else if (is(key, "cwd"))
                record.cwd = stringOf(value);
            else if (is(key, "sessionId"))
                record.sessionId = stringOf(value);
            else if (is(key, "subtype"))
                record.subtype = stringOf(value);
            else if (is(key, "uuid"))
                record.uuid = stringOf(value);
            else if (is(key, "agentId"))
                record.agentId = stringOf(value);
            else if (is(key, "isSidechain"))
                record.isSidechain = isTrue(value);
            else if (is(key, "isCompactSummary"))
                record.isCompactSummary = isTrue(value);
            else if (is(key, "isMeta"))
                record.isMeta = isTrue(value);
            else if (is(key, "toolUseResult")) {
                ondemand::object result;
                // A result that is a string or a list has no member to look for, so the line
                // counts as not timed out.
                if (value.get_object().get(result))
                    return simdjson::SUCCESS;
                for (auto memberResult : result) {
                    simdjson::ondemand::field member;
                    if (auto error = std::move(memberResult).get(member))
                        return error;
                    std::string_view name;
                    if (auto error = member.unescaped_key().get(name))
                        return error;
                    if (is(name, "timedOutAfterMs"))
                        record.timedOut = true;
                }
            }
            return simdjson::SUCCESS;
        });
}

// The plain text of the line's message content: the string itself, or the blocks' texts joined
// in `joined`.
std::string_view contentText(const Record& record, std::string& joined)
{
    if (record.content == Record::Content::string)
        return record.contentString;
    // Cleared before the early return below, since the caller's buffer may still hold an earlier
    // line's text. The returned view may point into this buffer and ends with its next change.
    joined.clear();
    if (record.content != Record::Content::array || !record.allObjects)
        return joined;
    bool first = true;
    for (const Block& block : record.blocks) {
        // A block without a text string adds neither text nor a line break: "a", an image and "b"
        // give "a\nb".
        if (!block.text)
            continue;
        if (!first)
            joined.push_back('\n');
        joined.append(*block.text);
        first = false;
    }
    return joined;
}

// The last 300 characters of a reply. When the last 301 bytes are ASCII other than a carriage
// return, each of the last 300 is a character of its own, and the grapheme walk is not needed.
std::string_view replyTail(std::string_view reply)
{
    if (reply.size() > replyTailLength) {
        // Starts one byte before the tail, because a carriage return there would form one
        // character with a line feed after the cut, and some non-ASCII marks also join what
        // follows. For a 500-byte reply the window starts at byte 199 and the tail at byte 200.
        // The size test above keeps the subtraction from wrapping.
        const auto window = reply.substr(reply.size() - replyTailLength - 1);
        if (std::ranges::all_of(window, [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; }))
            return reply.substr(reply.size() - replyTailLength);
    }
    // Replies of 300 bytes or fewer come here too, as do those with a non-ASCII byte or a carriage
    // return in the window.
    return GraphemeText::trailing(reply, replyTailLength);
}

// The one event of a user line that holds no tool result.
ClaudeSessionEvent userEvent(const Record& record, double time, std::string& scratch)
{
    // The tests below run in order and the first match wins, so a line flagged isMeta that holds a
    // task notification is still a notification. A line that matches none, even one without text,
    // stays human.
    const std::string_view view = contentText(record, scratch);
    ClaudeSessionEvent event {.kind = Kind::human, .time = time};
    if (view.find("<task-notification>") != std::string_view::npos) {
        event.kind = Kind::notification;
        constexpr std::string_view open = "<tool-use-id>";
        constexpr std::string_view close = "</tool-use-id>";
        if (const auto start = view.find(open); start != std::string_view::npos) {
            // In "<tool-use-id>t1</tool-use-id>" the opening tag is 13 bytes long, so the id runs
            // from 13 to 15 and is "t1". Without a closing tag the event keeps no id.
            const auto from = start + open.size();
            if (const auto end = view.find(close, from); end != std::string_view::npos)
                event.toolUse = std::string(view.substr(from, end - from));
        }
    } else if (view.starts_with("This session is being continued") || record.isCompactSummary) {
        event.kind = Kind::compactSummary;
    } else if (view.starts_with("[Request interrupted")) {
        event.kind = Kind::interrupt;
    } else if (record.isMeta || view.starts_with("<local-command") || view.starts_with("<system-reminder")
        || view.starts_with("Caveat:")) {
        // Comes after the interrupt test and before the agent message test, so a line flagged
        // isMeta that begins as an interrupt is an interrupt, while a flagged agent message is
        // meta.
        event.kind = Kind::meta;
    } else if (view.find("<agent-message") != std::string_view::npos || view.starts_with("Another Claude session")
        || view.find("<teammate-message") != std::string_view::npos) {
        event.kind = Kind::agentMessage;
    }
    return event;
}

// Decides which results have their output parsed for a failure; the output of other tools is left
// unread.
bool isCI(A activity)
{
    return activity == A::ciWait || activity == A::ciLogs;
}

// What one pass gathers from the lines. Record's views end with the next line, so whatever is kept
// from them is copied into owned strings, events and tables.
struct ReadState {
    bool isSubagent = false;
    double readStart = 0;
    std::string_view line; // the line being read, followed in memory by simdjson's padding
    std::optional<std::string> entrypoint;
    bool anyEntrypoint = false; // some record has the key
    std::optional<std::string> folder;
    std::optional<std::string> sessionId;
    SessionTimeIdTable<char> seen; // message uuids
    // Calls by their id, filled by assistant and consulted by user and the walk when a result or
    // notification names the id.
    ClaudeSessionToolTable tools;
    std::vector<ClaudeSessionEvent> events;
    // Kept apart from the parser of the line, because the Record's views may point into that
    // parser's string buffer while take is running.
    ondemand::parser contentParser;
    std::string scratch;
    std::string reply;
    // Keyed by toolKey, which has to hold each input that tool() depends on, or two different
    // calls would share one classification.
    SessionTimeLines::Memo<ClaudeSessionTool> toolMemo;
    std::string toolKey;
    // Events in time order go straight into the walk and are not held: a transcript has tens of
    // thousands. One out of order, or a tool table entry made or changed after the walk looked its
    // id up, breaks the stream: the file is then read again holding every event.
    bool streaming = false;
    // Stays true once set. The pass still runs to the end of the file, but add no longer feeds the
    // walk.
    bool streamBroken = false;
    ClaudeSessionWalk walk;
    std::size_t eventCount = 0;
    // Meaningful only once eventCount is above zero; add checks that before comparing.
    double lastTime = 0;
    SessionTimeIdTable<char> missed; // ids the walk looked up and did not find
    bool anyTyped = false; // some record has a type
    // Also true for a file without a single typed record, which is why read() tests anyTyped with
    // it.
    bool sidechainOnly = true; // every record with a type is a subagent's sidechain record

    // Judges each timestamp against the moment the pass began, so that one fixed time applies to
    // the whole file.
    std::optional<double> time(std::optional<std::string_view> text) const
    {
        return SessionTimeLines::plausibleTime(text, readStart);
    }

    // `raw` has to be a part of the current line, because `line` is passed along to show what
    // memory lies behind it.
    bool reportsFailure(std::string_view raw)
    {
        return SessionTimeLines::resultReportsFailure(contentParser, line, raw, scratch);
    }

    void take(const Record& record)
    {
        // Session fields are taken before the filters below, so a record without a type or time
        // can still supply them. The first string value wins. An "entrypoint" of null sets just
        // the flag, which is enough to keep the session from being taken as one of the versions
        // without entry points.
        anyEntrypoint = anyEntrypoint || record.hasEntrypoint;
        if (!entrypoint && record.entrypoint)
            entrypoint = std::string(*record.entrypoint);
        if (!folder && record.cwd)
            folder = std::string(*record.cwd);
        if (!sessionId && record.sessionId)
            sessionId = std::string(*record.sessionId);
        if (!record.type)
            return;
        anyTyped = true;
        // One typed record that lacks either mark settles this as false for the rest of the pass,
        // even if the record yields no event.
        sidechainOnly = sidechainOnly && record.isSidechain && record.agentId;
        const std::string_view type = *record.type;
        if (is(type, "system")) {
            if (is(record.subtype, "compact_boundary"))
                if (const auto at = time(record.timestamp))
                    add({.kind = Kind::compact, .time = *at});
            return;
        }
        if (!is(type, "user") && !is(type, "assistant"))
            return;
        const auto at = time(record.timestamp);
        if (!at)
            return;
        // In a main session these lines are a subagent's work and are left out; in a subagent's
        // own transcript they are the content. This is why read() needs a second pass after
        // finding out which one it has.
        if (!isSubagent && record.isSidechain)
            return;
        // The first record with a uuid wins and repeats are dropped; records without one cannot be
        // compared and are kept. Tested last, so a record rejected for its time does not claim the
        // uuid from a later, usable copy.
        if (record.uuid && !seen.emplace(*record.uuid).second)
            return;
        if (is(type, "user"))
            user(record, *at);
        else
            assistant(record, *at);
    }

    // Remembers an id that was unknown when the walk asked for it. If assistant adds that id
    // later, the walk has already gone on without it and the stream is broken.
    void lookedUp(const std::string& id)
    {
        if (tools.find(id) == nullptr)
            missed.emplace(id);
    }

    void add(ClaudeSessionEvent event)
    {
        if (!streaming) {
            events.push_back(std::move(event));
            return;
        }
        // Only a strictly earlier time breaks the stream: 10, 12, 12 passes, and a following 11
        // breaks it.
        streamBroken = streamBroken || (eventCount > 0 && event.time < lastTime);
        lastTime = event.time;
        eventCount += 1;
        // The walk's result will be thrown away, so the event is counted and dropped.
        if (streamBroken)
            return;
        // The ids are checked before the event is moved into the walk, which leaves its strings
        // unusable here.
        if (event.kind == Kind::result)
            lookedUp(event.id);
        else if (event.kind == Kind::notification && event.toolUse)
            lookedUp(*event.toolUse);
        walk.add(std::move(event), tools);
    }

    void user(const Record& record, double at)
    {
        const bool hasResult = record.content == Record::Content::array
            && std::ranges::any_of(record.blocks, [](const Block& block) { return is(block.type, "tool_result"); });
        // Text that stands beside a tool result in the same line makes no event of its own.
        if (!hasResult) {
            add(userEvent(record, at, scratch));
            return;
        }
        for (const Block& block : record.blocks) {
            if (!is(block.type, "tool_result") || !block.toolUseId)
                continue;
            ClaudeSessionEvent event {.kind = Kind::result, .time = at};
            event.id = std::string(*block.toolUseId);
            event.isError = block.isError;
            event.timedOut = record.timedOut;
            // Looks up the calls read so far, in a holding pass as well: a result that comes
            // before its call in the file is not checked for a failure.
            const ClaudeSessionTool* called = tools.find(event.id);
            event.failure
                = called != nullptr && isCI(called->activity) && block.content && reportsFailure(*block.content);
            add(std::move(event));
        }
    }

    // Makes one event per line and enters the line's tool calls in the table before adding that
    // event, so the walk already finds them.
    void assistant(const Record& record, double at)
    {
        ClaudeSessionEvent event {.kind = Kind::assistant, .time = at};
        bool usesTools = false;
        reply.clear();
        if (record.content == Record::Content::array) {
            for (const Block& block : record.blocks) {
                if (is(block.type, "tool_use") && block.id) {
                    // The name's length first, so no name and command run into another pair.
                    toolKey.clear();
                    // Name "Bash", command "ls" and no background give the key "4:Bashls0".
                    SessionTimeLines::appendDecimal(toolKey, block.name.size());
                    toolKey.push_back(':');
                    toolKey.append(block.name);
                    toolKey.append(block.command);
                    toolKey.push_back(block.runInBackground ? '1' : '0');
                    const ClaudeSessionTool tool = toolMemo.get(toolKey, [&] {
                        return ClaudeSessionTimeReader::tool(block.name, block.command, block.runInBackground);
                    });
                    const auto [entry, added] = tools.emplace(*block.id);
                    // A new id matters only if the walk has already missed it: a result for t1
                    // followed by the call t1 breaks the stream. For a known id, a repeat with the
                    // same classification is harmless and a different one breaks it. This must be
                    // tested before the entry is overwritten.
                    if (streaming && (added ? missed.find(*block.id) != nullptr : *entry != tool))
                        streamBroken = true;
                    *entry = tool;
                    usesTools = true;
                } else if (is(block.type, "text")) {
                    // Text blocks are joined without a separator here, unlike in contentText.
                    reply.append(block.text.value_or(""));
                }
            }
        }
        // A text reply with "end_turn" or without a stop reason ends the turn. One with
        // "max_tokens" does not, nor does any reply with a tool call, since a result is still to
        // come.
        event.ended = !usesTools
            && (!record.stopReason || is(record.stopReason, "end_turn") || is(record.stopReason, "stop_sequence"));
        event.replyTail = std::string(replyTail(reply));
        add(std::move(event));
    }
};

} // namespace

// Depends on its arguments alone, which lets assistant keep the results by key. The command counts
// just for Bash and Monitor, and the file, question, web and coordination tools ignore the
// background flag.
ClaudeSessionTool ClaudeSessionTimeReader::tool(std::string_view name, std::string_view command, bool runInBackground)
{
    static constexpr std::array<std::string_view, 7> fileTools {
        "Read", "Edit", "Write", "Grep", "Glob", "NotebookEdit", "MultiEdit"};
    static constexpr std::array<std::string_view, 5> coordinationTools {
        "ScheduleWakeup", "SendMessage", "TaskStop", "TaskOutput", "ListAgents"};
    if (is(name, "Bash"))
        return {SessionCommandClassifier::classify(command), runInBackground, false};
    // Marked as running in the background whatever the call's own flag says.
    if (is(name, "Monitor"))
        return {SessionCommandClassifier::classify(command), true, true};
    if (std::ranges::find(fileTools, name) != fileTools.end())
        return {A::fileOps, false, false};
    if (is(name, "Agent") || is(name, "Task"))
        return {A::subagents, runInBackground, false};
    if (is(name, "AskUserQuestion") || is(name, "ExitPlanMode"))
        return {A::answeringQuestion, false, false};
    if (is(name, "WebFetch") || is(name, "WebSearch"))
        return {A::web, false, false};
    if (std::ranges::find(coordinationTools, name) != coordinationTools.end())
        return {A::agentCoordination, false, false};
    // These tools' names are open-ended, so they are known by their prefix; the names above must
    // match in full.
    if (name.starts_with("mcp__"))
        return {A::mcp, runInBackground, false};
    return {A::otherTool, runInBackground, false};
}

namespace {

// Handed on by move, since the parser inside the state cannot be copied.
struct Pass {
    ReadState state;
    std::int64_t skipped = 0;
};

std::expected<Pass, SessionTimeReadError> readPass(
    const std::filesystem::path& url, bool isSubagent, const SessionTimeReadLimits& limits, bool streaming)
{
    // Each pass starts from an empty state; what an earlier pass learned arrives only through the
    // arguments.
    Pass pass;
    ReadState& state = pass.state;
    state.isSubagent = isSubagent;
    state.streaming = streaming;
    state.readStart = SessionTimeLines::now();
    // Parser and record live outside the callback so that their buffers serve line after line.
    ondemand::parser parser;
    Record record;

    const auto skipped = SessionTimeLines::read(url, limits, [&](std::string_view line) {
        ondemand::document document;
        // The capacity argument promises simdjson that padding bytes behind the line are readable.
        // A line that fails to parse is passed over with the same `true` as a good one, so the
        // skipped count does not include it.
        if (parser.iterate(line.data(), line.size(), line.size() + simdjson::SIMDJSON_PADDING).get(document))
            return true;
        record.reset();
        // An error may leave the record half filled, so it is not taken.
        if (readRecord(document, record))
            return true;
        // Has to be set before take, which may parse a result's output out of this line.
        state.line = line;
        state.take(record);
        return true;
    });
    if (!skipped)
        return std::unexpected(skipped.error());
    pass.skipped = *skipped;
    return pass;
}

} // namespace

std::expected<SessionTimeReadResult, SessionTimeReadError> ClaudeSessionTimeReader::read()
{
    auto pass = readPass(url, isSubagent, limits, true);
    if (!pass)
        return std::unexpected(pass.error());
    // Claude Code 2.0 kept a subagent's transcript beside its session's, as agent-<id>.jsonl: a
    // file of nothing but sidechain records of an agent is a subagent's, whatever its name, and
    // read as one. Its session is then no scripted one.
    bool subagent = isSubagent;
    if (!subagent && pass->state.anyTyped && pass->state.sidechainOnly) {
        subagent = true;
        // The first pass left out the sidechain lines, so the file has to be read again with the
        // subagent rule from the start.
        pass = readPass(url, true, limits, true);
        if (!pass)
            return std::unexpected(pass.error());
    }
    // Checked after the subagent question is settled, so that the flag belongs to the newest pass
    // and the holding pass reads with the right role. A holding pass cannot set the flag itself.
    if (pass->state.streamBroken) {
        pass = readPass(url, subagent, limits, false);
        if (!pass)
            return std::unexpected(pass.error());
    }
    ReadState& state = pass->state;
    // A streamed pass leaves `events` empty, so its count has to answer instead.
    const bool anyEvent = state.streaming ? state.eventCount > 0 : !state.events.empty();

    SessionTimeReadResult result {std::nullopt, pass->skipped};
    // Earlier Claude Code versions wrote no entry point at all: such a transcript is taken as the
    // command line's. A record that has the key decides as always.
    const bool interactive = is(state.entrypoint, "cli") || !state.anyEntrypoint;
    if (interactive && anyEvent) {
        const std::string stem = url.stem().string();
        // With session "s1" and file agent-7.jsonl, a subagent gets "s1/agent-7" and a main
        // session "s1"; without a session id either one gets "agent-7".
        std::string id = !state.sessionId ? stem : subagent ? *state.sessionId + "/" + stem : *state.sessionId;
        if (state.streaming) {
            result.timeline = std::move(state.walk).timeline(std::move(id), std::move(state.folder), subagent);
        } else {
            // Out of order: sorted, equal times keeping their file order.
            std::ranges::stable_sort(state.events, {}, &ClaudeSessionEvent::time);
            // The tool table now covers the whole file, so a call is known here even if its result
            // came first.
            result.timeline = ClaudeSessionAttribution::attribute(
                state.events, state.tools, std::move(id), std::move(state.folder), subagent);
        }
    } else {
        scriptedSession = subagent ? std::nullopt : std::move(state.sessionId);
    }
    return result;
}

} // namespace ContextCore

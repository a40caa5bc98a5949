/*
 * Reads a session of JSON lines in one pass and builds its timeline at the end. Each line becomes
 * a Record of views, and ReadState::take lets the first "session_meta" decide whether the session
 * counts, stopping the read if it does not. Later lines add turn starts and ends, and pair each
 * tool call with its output into a Run. Once the file is read, timeline() sorts turns and runs and
 * fills each turn with tool time and model time, then labels the gaps between turns.
 */
#include "ContextCore/SessionTime/CodexSessionTimeReader.h"

#include "ContextCore/SessionTime/ClaudeSessionAttribution.h"
#include "ContextCore/SessionTime/SessionCommandClassifier.h"
#include "ContextCore/SessionTime/SessionTimeIdTable.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace ContextCore {

namespace {

namespace ondemand = simdjson::ondemand;
using SessionTimeLines::is;
using A = SessionTimeActivity;

// A value of another type, null included, reads as absent and does not fail the line.
std::optional<std::string_view> stringOf(ondemand::value value)
{
    std::string_view text;
    if (value.get_string().get(text))
        return std::nullopt;
    return text;
}

// The payload fields the reader uses, whatever the record's type. Views live until the next line.
struct Payload {
    std::optional<std::string_view> type;
    std::optional<std::string_view> timestamp;
    std::optional<std::string_view> cwd;
    std::optional<std::string_view> id;
    std::optional<std::string_view> originator;
    // `other` covers null, numbers, lists and objects without a "subagent" key; decide treats it
    // just as `absent`.
    enum class Source { absent, string, subagent, other } source = Source::absent;
    std::string_view sourceText;
    std::optional<std::string_view> turnId;
    bool hasAttribution = false; // the key, whatever its value
    bool triggeredByUser = false;
    std::optional<std::string_view> callId;
    std::string_view name;
    // The command of a call may be in this field, in `arguments` or in `action`; take uses the
    // first one present, in that order.
    std::optional<std::string_view> input;
    std::optional<std::string_view> arguments;
    std::optional<std::string_view> action; // raw JSON
    std::optional<std::string_view> output; // raw JSON
    std::optional<std::string_view> role;
    std::optional<std::string_view> content; // raw JSON
};

struct Record {
    // The type selects the branch in take; the payload's own type then tells events and items
    // apart.
    std::optional<std::string_view> type;
    std::optional<std::string_view> timestamp;
    Payload payload;
};

// Looks at the key alone, so {"subagent": null} counts as found too.
simdjson::error_code hasKey(ondemand::object object, std::string_view wanted, bool& found)
{
    found = false;
    return SessionTimeLines::forEachField(object, [&](std::string_view key, ondemand::field&) -> simdjson::error_code {
        if (key == wanted)
            found = true;
        return simdjson::SUCCESS;
    });
}

simdjson::error_code readPayload(ondemand::value value, Payload& payload)
{
    ondemand::object object;
    // The record's own type and time are still used, so such a line goes on to take.
    if (value.get_object().get(object))
        return simdjson::SUCCESS; // not an object: an empty payload
    return SessionTimeLines::forEachField(
        object, [&](std::string_view key, ondemand::field& field) -> simdjson::error_code {
            ondemand::value member = field.value();
            if (is(key, "type")) {
                payload.type = stringOf(member);
            } else if (is(key, "timestamp")) {
                payload.timestamp = stringOf(member);
            } else if (is(key, "cwd")) {
                payload.cwd = stringOf(member);
            } else if (is(key, "id")) {
                payload.id = stringOf(member);
            } else if (is(key, "originator")) {
                payload.originator = stringOf(member);
            } else if (is(key, "source")) {
                ondemand::json_type type;
                // Looks at the type without consuming the value, which is then read as a string or
                // an object.
                if (auto error = member.type().get(type))
                    return error;
                if (type == ondemand::json_type::string) {
                    payload.source = Payload::Source::string;
                    payload.sourceText = stringOf(member).value_or("");
                } else if (type == ondemand::json_type::object) {
                    bool found = false;
                    ondemand::object sourceObject;
                    if (auto error = member.get_object().get(sourceObject))
                        return error;
                    if (auto error = hasKey(sourceObject, "subagent", found))
                        return error;
                    payload.source = found ? Payload::Source::subagent : Payload::Source::other;
                } else {
                    payload.source = Payload::Source::other;
                }
            } else if (is(key, "turn_id")) {
                payload.turnId = stringOf(member);
            } else if (is(key, "turn_attribution")) {
                // Set before the value is looked at, so a null attribution still shows that the
                // file names its triggers.
                payload.hasAttribution = true;
                ondemand::object attribution;
                if (member.get_object().get(attribution))
                    return simdjson::SUCCESS;
                for (auto innerResult : attribution) {
                    simdjson::ondemand::field inner;
                    if (auto error = std::move(innerResult).get(inner))
                        return error;
                    std::string_view name;
                    if (auto error = inner.unescaped_key().get(name))
                        return error;
                    // Any trigger but the string "user" leaves the turn as one not started by the
                    // person.
                    if (is(name, "turn_trigger"))
                        payload.triggeredByUser = is(stringOf(inner.value()), "user");
                }
            } else if (is(key, "call_id")) {
                payload.callId = stringOf(member);
            } else if (is(key, "name")) {
                payload.name = stringOf(member).value_or("");
            } else if (is(key, "input")) {
                payload.input = stringOf(member);
            } else if (is(key, "arguments")) {
                payload.arguments = stringOf(member);
            } else if (is(key, "role")) {
                payload.role = stringOf(member);
            } else if (is(key, "action") || is(key, "output") || is(key, "content")) {
                // Kept as raw text because these values are needed in few cases: an output for a
                // CI call, a content for a user message. An action is classified as the raw text
                // itself.
                std::string_view raw;
                if (auto error = SessionTimeLines::rawJSON(member, raw))
                    return error;
                (is(key, "action") ? payload.action : is(key, "output") ? payload.output : payload.content) = raw;
            }
            return simdjson::SUCCESS;
        });
}

simdjson::error_code readRecord(ondemand::document& document, Record& record)
{
    ondemand::object object;
    if (auto error = document.get_object().get(object))
        return error;
    return SessionTimeLines::forEachField(
        object, [&](std::string_view key, ondemand::field& field) -> simdjson::error_code {
            if (is(key, "type")) {
                record.type = stringOf(field.value());
            } else if (is(key, "timestamp")) {
                record.timestamp = stringOf(field.value());
            } else if (is(key, "payload")) {
                if (auto error = readPayload(field.value(), record.payload))
                    return error;
            }
            return simdjson::SUCCESS;
        });
}

struct Turn {
    double start = 0;
    // Stays empty for a turn that was neither completed nor aborted; timeline() then lets it last
    // until the next turn or the last line read.
    std::optional<double> end;
    bool fromPerson = false;
};

// A finished call, from the time of its call line to that of its output line.
struct Run {
    double start = 0;
    double end = 0;
    A activity = A::otherTool;
    bool failure = false;
};

struct PendingCall {
    double start = 0;
    A activity = A::otherTool;
    bool open = false; // false once its output came, as if it had been removed
};

// Limits the search for failures, and so the start of a fix cycle, to these two activities.
bool isCI(A activity)
{
    return activity == A::ciWait || activity == A::ciLogs;
}

// Starts undecided and is settled by the first "session_meta"; a file without one stays undecided
// and gives no timeline.
enum class Inclusion { undecided, included, excluded };

struct ReadState {
    double readStart = 0;
    std::string_view line;
    Inclusion inclusion = Inclusion::undecided;
    bool isSubagent = false;
    // Zero until decide has run; from then on, take ignores lines with an earlier time.
    double sessionStart = 0;
    // The latest time among the accepted lines, which closes a last turn that has no end of its
    // own.
    double latest = 0;
    std::optional<std::string> folder;
    std::optional<std::string> sessionId;
    SessionTimeIdTable<Turn> turns;
    std::vector<std::size_t> turnOrder; // positions in `turns`, once per start
    // One start with the key is enough: starts without it then count as not the person's. If no
    // start has it, each turn counts as the person's.
    bool attributed = false; // some turn's start says who started it
    SessionTimeIdTable<PendingCall> pending;
    std::vector<Run> runs;
    // Separate from the parser of the line, whose string buffer the payload's views may still
    // point into.
    ondemand::parser outputParser;
    std::string scratch;
    SessionTimeLines::Memo<A> activityMemo;
    std::string activityKey;
    // Codex 0.77 wrote no turn starts at all: its turns begin where the person's messages do.
    bool anyTaskStarted = false;
    std::vector<double> userMessages; // "user_message" events
    // Used just when there are no "user_message" events, so a message recorded both ways does not
    // start two turns.
    std::vector<double> userItems; // user messages among the response items, instructions left out

    A activityOf(std::string_view name, std::string_view command)
    {
        // The name's length first, so no name and command run into another pair.
        activityKey.clear();
        // Name "exec" with command "ls" gives the key "4:execls".
        SessionTimeLines::appendDecimal(activityKey, name.size());
        activityKey.push_back(':');
        activityKey.append(name);
        activityKey.append(command);
        return activityMemo.get(activityKey, [&] { return CodexSessionTimeReader::activity(name, command); });
    }

    std::optional<double> time(std::optional<std::string_view> text) const
    {
        return SessionTimeLines::plausibleTime(text, readStart);
    }

    bool reportsFailure(std::string_view raw)
    {
        return SessionTimeLines::resultReportsFailure(outputParser, line, raw, scratch);
    }

    // Whether a user message's content is one of the blocks Codex itself writes on the person's
    // side: the instructions it was given and the environment it runs in.
    bool isInstructionBlock(std::optional<std::string_view> raw)
    {
        // Content that is missing, or fails to parse below, is not recognised as instructions, so
        // the message counts as the person's.
        if (!raw)
            return false;
        // The bytes from the start of `raw` to the end of the line, to which the line's padding is
        // added. In a 1000-byte line with `raw` at offset 400 that is 600 plus the padding. `raw`
        // must therefore point into `line`.
        const auto available = static_cast<std::size_t>(line.data() + line.size() - raw->data());
        ondemand::document document;
        if (outputParser.iterate(raw->data(), raw->size(), available + simdjson::SIMDJSON_PADDING).get(document))
            return false;
        if (SessionTimeLines::text(document, scratch))
            return false;
        std::string_view text = scratch;
        // For blank text the search returns npos, which is far beyond the end; the minimum turns
        // that into removing everything, since remove_prefix may not exceed the size.
        text.remove_prefix(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
        return text.starts_with("<user_instructions>") || text.starts_with("<environment_context>")
            || text.starts_with("# AGENTS.md instructions");
    }

    // False once the session is known not to count, which ends the read.
    bool take(const Record& record)
    {
        const Payload& payload = record.payload;
        if (is(record.type, "session_meta")) {
            // A later "session_meta" changes neither the decision nor the id, folder and start
            // time.
            if (inclusion == Inclusion::undecided)
                decide(record);
            return inclusion != Inclusion::excluded;
        }
        const auto at = time(record.timestamp);
        // Such a line is passed over before it can move `latest` or add anything.
        if (!at || *at < sessionStart)
            return true;
        const double t = *at;
        latest = std::max(latest, t);

        if (is(record.type, "event_msg")) {
            // Noted before the turn id is required: a start without an id adds no turn, yet still
            // shows that the file records starts and so rules out the fallback to messages.
            if (is(payload.type, "task_started"))
                anyTaskStarted = true;
            else if (is(payload.type, "user_message"))
                userMessages.push_back(t);
            if (!payload.turnId)
                return true;
            if (is(payload.type, "task_started")) {
                // An id seen before gives back its old entry, which the new turn replaces,
                // clearing the earlier end.
                Turn* turn = turns.emplace(*payload.turnId).first;
                *turn = Turn {t, std::nullopt, payload.triggeredByUser};
                turnOrder.push_back(turns.indexOf(turn));
                attributed = attributed || payload.hasAttribution;
            } else if (is(payload.type, "task_complete") || is(payload.type, "turn_aborted")) {
                // An end without a known start is ignored, and a second end replaces the first.
                if (Turn* found = turns.find(*payload.turnId))
                    found->end = t;
            }
        } else if (is(record.type, "response_item")) {
            if (is(payload.type, "message") && is(payload.role, "user") && !isInstructionBlock(payload.content))
                userItems.push_back(t);
            if (!payload.callId)
                return true;
            if (is(payload.type, "function_call") || is(payload.type, "custom_tool_call")
                || is(payload.type, "local_shell_call")) {
                // A call with both input and arguments uses the input. With none of the three
                // fields the command is empty.
                const std::string_view command = payload.input ? *payload.input
                    : payload.arguments                        ? *payload.arguments
                                                               : payload.action.value_or("");
                const A activity = activityOf(payload.name, command);
                *pending.emplace(*payload.callId).first = PendingCall {t, activity, true};
            } else if (is(payload.type, "function_call_output") || is(payload.type, "custom_tool_call_output")) {
                PendingCall* found = pending.find(*payload.callId);
                // An output without a known call, or a second output for the same call, adds no
                // run.
                if (found == nullptr || !found->open)
                    return true;
                const PendingCall call = *found;
                found->open = false;
                // The output is parsed only if the call was a CI one, as the tests run from left
                // to right.
                const bool failure = isCI(call.activity) && payload.output && reportsFailure(*payload.output);
                // Calls enter here only with their output. One that never got an output leaves no
                // run, and its time counts as the model's unless another run covers it.
                runs.push_back(Run {call.start, t, call.activity, failure});
            }
        }
        return true;
    }

    void decide(const Record& record)
    {
        const Payload& payload = record.payload;
        // Prefers the line's own time, then the payload's. With neither, zero leaves no start to
        // filter the later lines by.
        sessionStart = time(record.timestamp).value_or(time(payload.timestamp).value_or(0));
        if (payload.cwd)
            folder = std::string(*payload.cwd);
        if (payload.id)
            sessionId = std::string(*payload.id);
        const bool terminal = is(payload.originator, "codex-tui");
        // The terminal client's earlier name, taken with the command-line source only.
        const bool earlierTerminal = is(payload.originator, "codex_cli_rs");
        // A string source has to be "cli" and may come from either client name; a subagent source
        // is accepted from "codex-tui" alone. So "codex_cli_rs" with a subagent object is
        // excluded.
        switch (payload.source) {
        case Payload::Source::string:
            inclusion = (terminal || earlierTerminal) && is(payload.sourceText, "cli") ? Inclusion::included
                                                                                       : Inclusion::excluded;
            break;
        case Payload::Source::subagent:
            isSubagent = true;
            inclusion = terminal ? Inclusion::included : Inclusion::excluded;
            break;
        case Payload::Source::absent:
        case Payload::Source::other:
            inclusion = Inclusion::excluded;
            break;
        }
    }

    // To be called once, after the last line: it moves the folder out and sorts the runs in place.
    SessionTimeline timeline(std::string id)
    {
        SessionTimeline result {std::move(id), SessionTimeAgent::codex, std::move(folder), isSubagent, {}, {}, {}};
        std::vector<Turn> ordered;
        ordered.reserve(turnOrder.size());
        for (const auto position : turnOrder)
            ordered.push_back(turns.at(position));
        // Without turn starts, each of the person's messages starts a turn that lasts until the next.
        if (!anyTaskStarted)
            for (const double start : userMessages.empty() ? userItems : userMessages)
                ordered.push_back(Turn {start, std::nullopt, true});
        // Rollouts written before turn starts named their trigger: every turn is the person's.
        if (!attributed)
            for (Turn& turn : ordered)
                turn.fromPerson = true;
        // The interval logic below relies on both orders. Runs were stored as their outputs came,
        // so a long call started early may stand behind a short one started later.
        std::ranges::stable_sort(ordered, {}, &Turn::start);
        std::ranges::stable_sort(runs, {}, &Run::start);

        const auto add = [&](double from, double to, A activity, bool background) {
            result.intervals.push_back({from, to, activity, background});
        };
        std::size_t cursor = 0;
        bool cycleOpen = false;
        double cycleStart = 0;
        for (std::size_t k = 0; k < ordered.size(); ++k) {
            const double s = ordered[k].start;
            // The last turn has no successor, so the last time seen stands in for it.
            const double next = k + 1 < ordered.size() ? ordered[k + 1].start : latest;
            // A turn ends at its recorded end but not past the next start. From 100 with the next
            // turn at 150, a recorded end of 130 gives 130, one of 160 gives 150, and none gives
            // 150.
            const double e = std::min(ordered[k].end.value_or(next), std::max(s, next));
            // Drops runs that were over when this turn began; turns come in order of start, so no
            // later turn needs them either. It stops at the first run that reaches into the turn.
            while (cursor < runs.size() && runs[cursor].end <= s)
                ++cursor;
            // Marks how far the turn is already covered, which keeps overlapping runs from being
            // counted twice. In a turn from 0 to 100 with runs 10 to 40 and 30 to 50, the model
            // gets 0 to 10, the first run 10 to 40, the second 40 to 50, and the model 50 to 100.
            double c = s;
            for (std::size_t index = cursor; index < runs.size(); ++index) {
                const Run& run = runs[index];
                if (run.start >= e)
                    break;
                // Still needed after the cursor: a short run may be over although an earlier,
                // longer one is not.
                if (run.end <= s)
                    continue;
                const double rs = std::max(run.start, s);
                const double re = std::min(run.end, e);
                if (c < rs)
                    add(c, rs, A::model, false);
                const double from = std::max(c, rs);
                // A run that lies wholly within covered time adds no interval, but is still looked
                // at for the fix cycle below.
                if (from < re)
                    add(from, re, run.activity, run.activity == A::subagents);
                // Further failures keep the first one's end as the start of the cycle, so the
                // measure covers the whole repair.
                if (!cycleOpen && run.failure) {
                    cycleOpen = true;
                    cycleStart = run.end;
                }
                // Takes the maximum because a short run inside a longer one must not move the
                // covered point back.
                c = std::max(c, re);
                // The first git run after a failure closes the cycle. A failure that ended at 100
                // and a git run that ended at 400 give 300 seconds, signalled if below the cap. A
                // longer cycle is closed without a signal.
                if (run.activity == A::git && cycleOpen) {
                    const double seconds = run.end - cycleStart;
                    cycleOpen = false;
                    cycleStart = 0;
                    if (seconds < ClaudeSessionAttribution::ciFixCycleCap)
                        result.signals.push_back({run.end, SessionTimeSignalKind::ciFixCycle, seconds});
                }
            }
            if (c < e)
                add(c, e, A::model, false);
            if (k + 1 < ordered.size()) {
                const Turn& following = ordered[k + 1];
                // A prompt from the person ends an open cycle, so a signal never spans one. Turns
                // started otherwise let it run on.
                if (following.fromPerson) {
                    cycleOpen = false;
                    cycleStart = 0;
                }
                const double gap = following.start - e;
                // There is no gap when the turn lasted until the next start. A gap longer than the
                // limit is left without an interval.
                if (gap > 0 && gap <= SessionTimeRules::awayAfter) {
                    // Before the person's turn the gap is the time taken to reply, and its length
                    // picks the activity. Before any other turn it is background coordination.
                    if (following.fromPerson)
                        add(e, following.start, ClaudeSessionAttribution::replyBand(gap), false);
                    else
                        add(e, following.start, A::agentCoordination, true);
                }
            }
        }
        for (const Turn& turn : ordered)
            if (turn.fromPerson)
                result.prompts.push_back(turn.start);
        return result;
    }
};

} // namespace

// Exact names are tested first, so "wait" and "wait_agent" stay apart. An empty name is taken as a
// shell call, because a missing "name" is read as empty and the command can still be classified.
SessionTimeActivity CodexSessionTimeReader::activity(std::string_view name, std::string_view command)
{
    static constexpr std::array<std::string_view, 6> agentTools {
        "wait_agent", "send_message", "spawn_agent", "followup_task", "list_agents", "interrupt_agent"};
    if (is(name, "exec") || is(name, "shell") || is(name, "exec_command") || name.empty())
        return SessionCommandClassifier::classify(command);
    if (is(name, "js"))
        return A::browser;
    if (std::ranges::find(agentTools, name) != agentTools.end())
        return A::subagents;
    if (is(name, "sleep"))
        return A::sleepPoll;
    if (is(name, "wait"))
        return A::longExec;
    if (is(name, "apply_patch"))
        return A::fileOps;
    // Matched by its beginning, so longer names that start this way count as well.
    if (name.starts_with("request_user_input"))
        return A::answeringQuestion;
    return A::otherTool;
}

std::expected<SessionTimeReadResult, SessionTimeReadError> CodexSessionTimeReader::read() const
{
    ReadState state;
    state.readStart = SessionTimeLines::now();
    ondemand::parser parser;

    const auto skipped = SessionTimeLines::read(url, limits, [&](std::string_view line) {
        ondemand::document document;
        if (parser.iterate(line.data(), line.size(), line.size() + simdjson::SIMDJSON_PADDING).get(document))
            return true;
        // Made anew for each line, so no field of an earlier line can remain.
        Record record;
        if (readRecord(document, record))
            return true;
        state.line = line;
        // Passes on take's answer, so an excluded session is not read any further.
        return state.take(record);
    });
    if (!skipped)
        return std::unexpected(skipped.error());

    SessionTimeReadResult result {std::nullopt, *skipped};
    // An excluded or undecided session is no error: the result then has no timeline, but still
    // carries the skipped count.
    if (state.inclusion == Inclusion::included) {
        // Falls back to the file's name without its extension if the deciding record gave no id.
        std::string id = state.sessionId ? *state.sessionId : url.stem().string();
        result.timeline = state.timeline(std::move(id));
    }
    return result;
}

} // namespace ContextCore

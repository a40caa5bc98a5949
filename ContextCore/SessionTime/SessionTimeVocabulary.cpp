/*
 * Gives session activities, groups and states their display titles, sorts activities into groups,
 * and converts timelines and their parts to and from JSON. An activity leads to its row in one
 * constant table, the row to a group, and the group together with the background flag to an
 * interval's state. Encoders and decoders nest in the same way: a timeline handles its own fields
 * and hands intervals and signals to their own functions. Decoders return the first fault they
 * meet. Titles are for display only; stored documents hold the raw value strings, so a title can
 * be reworded without affecting them.
 */
#include "ContextCore/SessionTime/SessionTimeVocabulary.h"

namespace ContextCore {

namespace {

// Holds what is fixed for one activity. A row written without a group would get localRuns, the
// enumerator with value zero, so every row names its group.
struct ActivityFacts {
    std::string_view title;
    SessionTimeGroup group;
};

// Indexed by the activity's declaration order.
constexpr std::array<ActivityFacts, 34> activityFacts {{
    {"Model generating", SessionTimeGroup::model},
    {"Context compaction", SessionTimeGroup::model},
    {"Replied within a minute", SessionTimeGroup::you},
    {"Replied in 1\u20135 min", SessionTimeGroup::you},
    {"Replied in 5\u201330 min", SessionTimeGroup::you},
    {"Replied after 30 min \u2013 2 h", SessionTimeGroup::you},
    {"Answering a question or plan", SessionTimeGroup::you},
    {"Interrupting", SessionTimeGroup::you},
    {"Typing during a turn", SessionTimeGroup::you},
    {"Waiting on CI checks", SessionTimeGroup::ciCD},
    {"Reading CI status and logs", SessionTimeGroup::ciCD},
    {"Rerunning CI", SessionTimeGroup::ciCD},
    {"Deploy checks", SessionTimeGroup::ciCD},
    {"Unit tests", SessionTimeGroup::localRuns},
    {"E2E and device runs", SessionTimeGroup::localRuns},
    {"Lint, typecheck, format", SessionTimeGroup::localRuns},
    {"Build and codegen", SessionTimeGroup::localRuns},
    {"Installs", SessionTimeGroup::localRuns},
    {"Local stack and servers", SessionTimeGroup::localRuns},
    {"Database", SessionTimeGroup::localRuns},
    {"git", SessionTimeGroup::otherTools},
    {"GitHub (other)", SessionTimeGroup::otherTools},
    {"Browser", SessionTimeGroup::otherTools},
    {"Scripts", SessionTimeGroup::otherTools},
    {"Shell reads and searches", SessionTimeGroup::otherTools},
    {"Other shell", SessionTimeGroup::otherTools},
    {"Sleeping and polling", SessionTimeGroup::otherTools},
    {"Long-running commands", SessionTimeGroup::otherTools},
    {"File reads and edits", SessionTimeGroup::otherTools},
    {"Web", SessionTimeGroup::otherTools},
    {"MCP tools", SessionTimeGroup::otherTools},
    {"Subagents", SessionTimeGroup::subagents},
    {"Agent messages and wake-ups", SessionTimeGroup::subagents},
    {"Other tools", SessionTimeGroup::otherTools},
}};

// Ties the table's size to the list of raw values, so an activity added there without enlarging
// this table stops the build. It compares sizes only: the order of the rows has to be kept in step
// with the enumeration by hand.
static_assert(activityFacts.size() == RawValueTable<SessionTimeActivity>::entries.size());

const ActivityFacts& facts(SessionTimeActivity activity)
{
    // The enumerators have no explicit values, so they count up from zero: ciWait is 9 and selects
    // the tenth row, "Waiting on CI checks". The index is not range-checked, so the argument must
    // be a declared activity.
    return activityFacts[static_cast<std::size_t>(activity)];
}

using Json = StrictJson::Json;

// Moves an error into a result of another type, so a failed field read can end the decoder of the
// value around it.
template <class T> std::expected<T, JsonDecodingError> failWith(const JsonDecodingError& error)
{
    return std::unexpected(error);
}

} // namespace

std::string_view title(SessionTimeGroup group)
{
    // There is no default case, which lets compilers warn when a new group has no title.
    switch (group) {
    case SessionTimeGroup::localRuns:
        return "Local tests, builds, stack";
    case SessionTimeGroup::ciCD:
        return "CI/CD";
    case SessionTimeGroup::model:
        return "Model thinking and writing";
    case SessionTimeGroup::subagents:
        return "Waiting on subagents";
    case SessionTimeGroup::otherTools:
        return "Other tools";
    case SessionTimeGroup::you:
        return "Waiting on you";
    }
    // Reached only by a value that is no declared enumerator, which gets an empty title.
    return {};
}

// Waiting on subagents or on the person does not count here, though the session stands still then
// too.
bool isBlockingRun(SessionTimeGroup group)
{
    return group == SessionTimeGroup::localRuns || group == SessionTimeGroup::ciCD;
}

std::string_view title(SessionTimeState state)
{
    // As with groups, a missing default lets the compiler point out a state without a title.
    switch (state) {
    case SessionTimeState::working:
        return "Claude or Codex working";
    case SessionTimeState::waitingOnYou:
        return "Waiting on you";
    case SessionTimeState::ciOnly:
        return "Waiting on CI/CD only";
    case SessionTimeState::backgroundOnly:
        return "Waiting on background agents only";
    }
    return {};
}

std::string_view title(SessionTimeActivity activity)
{
    return facts(activity).title;
}

// Groups are not runs of neighbouring enumerators: otherTool is declared after the subagent
// activities yet belongs to otherTools. Ask this function instead of comparing enumerator ranges.
SessionTimeGroup group(SessionTimeActivity activity)
{
    return facts(activity).group;
}

// From 100 to 160 this gives 60; from 100 to 90 the difference is -10 and the result 0, so sums of
// durations never shrink because of a reversed interval.
double SessionTimeInterval::duration() const
{
    const double difference = end - start;
    // A NaN bound makes the difference NaN, which is not >= 0 either.
    return difference >= 0 ? difference : 0;
}

// The group is looked at before the background flag, so the flag matters only outside the person's
// and CI groups. A background ciWait is still ciOnly, while a background unitTests is
// backgroundOnly and a foreground one is working.
SessionTimeState SessionTimeInterval::state() const
{
    switch (group(activity)) {
    case SessionTimeGroup::you:
        return SessionTimeState::waitingOnYou;
    case SessionTimeGroup::ciCD:
        return SessionTimeState::ciOnly;
    // Covers localRuns, model, subagents and otherTools. A newly added group would land here
    // without a compiler warning.
    default:
        return background ? SessionTimeState::backgroundOnly : SessionTimeState::working;
    }
}

// Position carries the meaning, so the order must match the indexes in
// decodeSessionTimeInterval(). The activity is stored by name, not by number, so reordering the
// enumeration leaves stored intervals readable.
Json toJson(const SessionTimeInterval& interval)
{
    return Json::array({interval.start, interval.end, toString(interval.activity), interval.background});
}

Json toJson(const SessionTimeSignal& signal)
{
    Json json = Json::object();
    json["time"] = signal.time;
    json["kind"] = toString(signal.kind);
    // Written even when it is 0, because the decoder reads it as a required number.
    json["seconds"] = signal.seconds;
    return json;
}

Json toJson(const SessionTimeline& timeline)
{
    Json json = Json::object();
    json["id"] = timeline.id;
    json["agent"] = toString(timeline.agent);
    // A timeline without a folder gets no such key at all, not a null or an empty string, which
    // keeps it distinct from one whose folder is empty text.
    if (timeline.folder)
        json["folder"] = *timeline.folder;
    json["isSubagent"] = timeline.isSubagent;
    Json intervals = Json::array();
    // The list holds packed bytes and unpacks each interval as the loop reaches it, so the JSON
    // carries plain seconds and nothing of the packed form.
    for (const auto& interval : timeline.intervals)
        intervals.push_back(toJson(interval));
    json["intervals"] = std::move(intervals);
    Json prompts = Json::array();
    for (double prompt : timeline.prompts)
        prompts.push_back(prompt);
    json["prompts"] = std::move(prompts);
    Json signals = Json::array();
    for (const auto& signal : timeline.signals)
        signals.push_back(toJson(signal));
    json["signals"] = std::move(signals);
    return json;
}

// Unlike a timeline's folder, this one is always written, and the decoder requires it.
Json toJson(const SessionTimeHistoryPrompt& prompt)
{
    Json json = Json::object();
    json["time"] = prompt.time;
    json["folder"] = prompt.folder;
    json["session"] = prompt.session;
    return json;
}

std::expected<SessionTimeAgent, JsonDecodingError> decodeSessionTimeAgent(const StrictJson& json)
{
    return decodeRawValue<SessionTimeAgent>(json);
}

// An activity name that is not in the raw value table is an error, not otherTool. The error passes
// up through the interval, so a single unknown name fails the whole timeline.
std::expected<SessionTimeActivity, JsonDecodingError> decodeSessionTimeActivity(const StrictJson& json)
{
    return decodeRawValue<SessionTimeActivity>(json);
}

std::expected<SessionTimeSignalKind, JsonDecodingError> decodeSessionTimeSignalKind(const StrictJson& json)
{
    return decodeRawValue<SessionTimeSignalKind>(json);
}

std::expected<SessionTimeInterval, JsonDecodingError> decodeSessionTimeInterval(const StrictJson& json)
{
    // Elements after the fourth are ignored, so a later writer may append some.
    auto elements = json.array();
    // The elements themselves are not used: this only makes sure the value is an array before it
    // is read by index. The length is not checked here, so too short an array is left to the
    // indexed reads below.
    if (!elements)
        return failWith<SessionTimeInterval>(elements.error());
    auto start = json[0].number();
    if (!start)
        return failWith<SessionTimeInterval>(start.error());
    auto end = json[1].number();
    if (!end)
        return failWith<SessionTimeInterval>(end.error());
    auto activity = decodeSessionTimeActivity(json[2]);
    if (!activity)
        return failWith<SessionTimeInterval>(activity.error());
    auto background = json[3].boolean();
    if (!background)
        return failWith<SessionTimeInterval>(background.error());
    // The array [100, 160, "unitTests", false] becomes an interval lasting 60 seconds in the
    // working state. An end before the start is accepted, since duration() turns it into 0.
    return SessionTimeInterval {*start, *end, *activity, *background};
}

std::expected<SessionTimeSignal, JsonDecodingError> decodeSessionTimeSignal(const StrictJson& json)
{
    auto time = json["time"].number();
    if (!time)
        return failWith<SessionTimeSignal>(time.error());
    auto kind = decodeSessionTimeSignalKind(json["kind"]);
    if (!kind)
        return failWith<SessionTimeSignal>(kind.error());
    auto seconds = json["seconds"].number();
    if (!seconds)
        return failWith<SessionTimeSignal>(seconds.error());
    return SessionTimeSignal {*time, *kind, *seconds};
}

// Fills a local timeline field by field and returns it only once every part has been read, so no
// half-filled timeline gets out.
std::expected<SessionTimeline, JsonDecodingError> decodeSessionTimeline(const StrictJson& json)
{
    SessionTimeline timeline;
    auto id = json["id"].string();
    if (!id)
        return failWith<SessionTimeline>(id.error());
    timeline.id = std::move(*id);
    auto agent = decodeSessionTimeAgent(json["agent"]);
    if (!agent)
        return failWith<SessionTimeline>(agent.error());
    timeline.agent = *agent;
    // Two layers are at work: the outer result says whether the read failed, the inner optional
    // whether there is a folder. The check below tests only the outer one, so a missing folder is
    // not an error.
    auto folder = json["folder"].optionalString();
    if (!folder)
        return failWith<SessionTimeline>(folder.error());
    timeline.folder = std::move(*folder);
    auto isSubagent = json["isSubagent"].boolean();
    if (!isSubagent)
        return failWith<SessionTimeline>(isSubagent.error());
    timeline.isSubagent = *isSubagent;

    auto intervals = json["intervals"].array();
    if (!intervals)
        return failWith<SessionTimeline>(intervals.error());
    // For the packed list this reserves bytes, about 5 for each interval: 100 intervals reserve
    // 500 bytes. It is only an estimate, and the list still grows if its values need more.
    timeline.intervals.reserve(intervals->size());
    for (const auto& element : *intervals) {
        auto interval = decodeSessionTimeInterval(element);
        if (!interval)
            return failWith<SessionTimeline>(interval.error());
        // Appending packs the interval again. The JSON does not say which form the list had, and
        // need not, because the form follows from the values alone. Document order is kept, which
        // equality of timelines depends on.
        timeline.intervals.push_back(*interval);
    }
    auto prompts = json["prompts"].array();
    if (!prompts)
        return failWith<SessionTimeline>(prompts.error());
    // Prompts have no activity byte, so the estimate is 4 bytes each.
    timeline.prompts.reserve(prompts->size());
    for (const auto& element : *prompts) {
        auto prompt = element.number();
        if (!prompt)
            return failWith<SessionTimeline>(prompt.error());
        timeline.prompts.push_back(*prompt);
    }
    auto signals = json["signals"].array();
    if (!signals)
        return failWith<SessionTimeline>(signals.error());
    // Signals are kept in an ordinary vector, so here the reservation is an exact element count.
    timeline.signals.reserve(signals->size());
    for (const auto& element : *signals) {
        auto signal = decodeSessionTimeSignal(element);
        if (!signal)
            return failWith<SessionTimeline>(signal.error());
        timeline.signals.push_back(*signal);
    }
    return timeline;
}

std::expected<SessionTimeHistoryPrompt, JsonDecodingError> decodeSessionTimeHistoryPrompt(const StrictJson& json)
{
    auto time = json["time"].number();
    if (!time)
        return failWith<SessionTimeHistoryPrompt>(time.error());
    auto folder = json["folder"].string();
    if (!folder)
        return failWith<SessionTimeHistoryPrompt>(folder.error());
    auto session = json["session"].string();
    if (!session)
        return failWith<SessionTimeHistoryPrompt>(session.error());
    // The strings are moved out only after all three reads have succeeded.
    return SessionTimeHistoryPrompt {*time, std::move(*folder), std::move(*session)};
}

} // namespace ContextCore

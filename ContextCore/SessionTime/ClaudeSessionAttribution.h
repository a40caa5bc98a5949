#pragma once

#include "ContextCore/SessionTime/SessionTimeIdTable.h"
#include "ContextCore/SessionTime/SessionTimeVocabulary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ContextCore {

// What one tool call of the assistant was for.
struct ClaudeSessionTool {
    SessionTimeActivity activity = SessionTimeActivity::otherTool;
    bool background = false;
    // Once answered, notifications that name no known tool use are attributed to its activity.
    bool isMonitor = false;

    friend bool operator==(const ClaudeSessionTool&, const ClaudeSessionTool&) = default;
};

// The tool calls of one transcript by their tool-use id.
using ClaudeSessionToolTable = SessionTimeIdTable<ClaudeSessionTool>;

// One dated record of a Claude Code transcript, as the attribution walk needs it. A transcript
// has tens of thousands, held until it is read to the end: the fields are few and packed.
struct ClaudeSessionEvent {
    enum class Kind : std::uint8_t {
        assistant, // ended, replyTail
        result, // id, isError, timedOut, failure
        notification, // toolUse
        compact, // a compaction boundary
        compactSummary, // the summary that opens a compacted session
        interrupt,
        meta, // written by the tool on the person's side
        agentMessage, // from another agent or session
        human, // a prompt the person typed
    };

    Kind kind = Kind::human;
    bool ended = false; // no tool use, and a stop reason that ends the turn
    bool isError = false;
    bool timedOut = false;
    bool failure = false; // a CI tool's output reports a failure
    double time = 0;
    std::string replyTail; // the last 300 characters of the reply
    std::string id;
    std::optional<std::string> toolUse;

    friend bool operator==(const ClaudeSessionEvent&, const ClaudeSessionEvent&) = default;
};

// The attribution walk one event at a time, in time order (equal times in file order): a reader
// that meets a transcript's events in order need not hold them. The tool table is the one at each
// event; the reader makes sure it is the table of the whole file for every id it looks up.
class ClaudeSessionWalk {
public:
    struct Lists {
        SessionTimeIntervals intervals;
        SessionTimePrompts prompts;
        std::vector<SessionTimeSignal> signals;
    };
    struct State {
        bool lastEnded = false; // of the most recent assistant event
        SessionTimeActivity monitorActivity = SessionTimeActivity::otherTool;
        bool cycleOpen = false;
        double cycleStart = 0;
    };

    void add(ClaudeSessionEvent event, const ClaudeSessionToolTable& tools);
    bool empty() const { return !previous_; }
    SessionTimeline timeline(std::string id, std::optional<std::string> folder, bool isSubagent) &&;

private:
    std::optional<ClaudeSessionEvent> previous_;
    Lists lists_;
    State state_;
};

// The second stage of the Claude reader: the time between two consecutive events belongs to what
// the later one reveals (model output, a tool's run, the person thinking or away), with the friction
// signals found on the way.
namespace ClaudeSessionAttribution {

// The CI fix cycle is recorded only when the git result comes within this long of the failure.
inline constexpr double ciFixCycleCap = 10'800;

// `events` ordered by time, equal times in file order.
SessionTimeline attribute(const std::vector<ClaudeSessionEvent>& events, const ClaudeSessionToolTable& tools,
    std::string id, std::optional<std::string> folder, bool isSubagent);

// The reply band of a gap the person took: under a minute, 1–5 min, 5–30 min, longer.
SessionTimeActivity replyBand(double gap);

} // namespace ClaudeSessionAttribution

} // namespace ContextCore

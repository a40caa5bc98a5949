/*
 * Turns time-ordered transcript events into activity intervals, prompt times and friction signals.
 * ClaudeSessionWalk remembers the previous event, and each further add lets a short-lived Walk
 * label the gap between the two by the kind of the later one. The shared state carries what such a
 * pair cannot show: whether the last assistant event ended its turn, which activity a monitor had,
 * and whether a failure awaits its git result. timeline moves the lists out, so it must be the
 * last call; attribute runs this same walk over a whole vector.
 */
#include "ContextCore/SessionTime/ClaudeSessionAttribution.h"

#include "ContextCore/SessionTime/SessionCommandClassifier.h"

namespace ContextCore::ClaudeSessionAttribution {

namespace {

using Kind = ClaudeSessionEvent::Kind;
using A = SessionTimeActivity;

// After one of these events a prompt counts as a reply even in an unfinished turn, for example
// when the person interrupts and then types.
bool isPersonSide(Kind kind)
{
    return kind == Kind::compactSummary || kind == Kind::interrupt || kind == Kind::meta || kind == Kind::human;
}

// Holds references only, so it must not outlive the call that builds it.
struct Walk {
    const ClaudeSessionToolTable& tools;
    ClaudeSessionWalk::Lists& lists;
    ClaudeSessionWalk::State& state;

    const ClaudeSessionTool* tool(const std::string& id) const { return tools.find(id); }

    void add(double a, double b, A activity, bool background = false)
    {
        // Events with equal or reversed times leave no interval, though their signals and prompts
        // are still recorded.
        if (a < b)
            lists.intervals.push_back({a, b, activity, background});
    }

    void signal(double time, SessionTimeSignalKind kind, double seconds = 0)
    {
        lists.signals.push_back({time, kind, seconds});
    }

    void closeCycle()
    {
        state.cycleOpen = false;
        state.cycleStart = 0;
    }

    void step(const ClaudeSessionEvent& previous, const ClaudeSessionEvent& next)
    {
        // Only assistant events change the flag, so it survives the results and notifications that
        // follow. It is taken from the previous event, because an assistant event's own ending
        // matters for the gap after it, not the one before.
        if (previous.kind == Kind::assistant)
            state.lastEnded = previous.ended;
        const bool lastEnded = state.lastEnded;
        const double a = previous.time;
        const double b = next.time;
        const double gap = b - a > 0 ? b - a : 0;
        // Limits gaps after an ended turn: a longer one gets no interval in the branches that test
        // this. While the turn is still running, a gap of any length is attributed.
        const bool withinReach = gap <= SessionTimeRules::awayAfter;

        switch (next.kind) {
        case Kind::assistant:
            add(a, b, A::model);
            break;
        case Kind::result:
            result(next, a, b, gap);
            break;
        case Kind::notification:
            if (!lastEnded) {
                add(a, b, A::otherTool);
            } else if (withinReach) {
                // A notification without a known tool use falls back to the activity of the last
                // answered monitor.
                const ClaudeSessionTool* notified = next.toolUse ? tool(*next.toolUse) : nullptr;
                add(a, b, notified ? notified->activity : state.monitorActivity, true);
            }
            break;
        case Kind::compact:
            signal(b, SessionTimeSignalKind::compaction);
            [[fallthrough]];
        case Kind::compactSummary:
            if (!lastEnded)
                add(a, b, A::compaction);
            else if (withinReach)
                add(a, b, replyBand(gap));
            break;
        case Kind::interrupt:
            add(a, b, A::interrupting);
            signal(b, SessionTimeSignalKind::interrupt);
            break;
        case Kind::meta:
            if (!lastEnded)
                add(a, b, A::otherTool);
            else if (withinReach)
                add(a, b, A::replyUnderMinute);
            break;
        case Kind::agentMessage:
            if (!lastEnded)
                add(a, b, A::otherTool);
            else if (withinReach)
                add(a, b, A::agentCoordination, true);
            break;
        case Kind::human: {
            bool replyBranch = false;
            if (!lastEnded && !isPersonSide(previous.kind)) {
                add(a, b, A::midTurnInput);
            } else if (withinReach) {
                add(a, b, replyBand(gap));
                replyBranch = true;
            }
            // Recorded whichever branch ran, even when the gap was too long for an interval.
            lists.prompts.push_back(b);
            // The reply tail is the previous event's own: only an assistant event's counts here.
            if (replyBranch && previous.kind == Kind::assistant && gap > 0
                && SessionCommandClassifier::mentionsPendingCI(previous.replyTail))
                signal(b, SessionTimeSignalKind::ciHandBack, gap);
            // A prompt ends an open failure cycle, so only fixes reached without a new prompt are
            // measured.
            closeCycle();
            break;
        }
        }
    }

    void result(const ClaudeSessionEvent& next, double a, double b, double gap)
    {
        const ClaudeSessionTool* called = tool(next.id);
        if (!called) {
            add(a, b, A::otherTool);
        } else if (!called->background) {
            add(a, b, called->activity);
        } else {
            // The result of a background call does not stand for its run, so the wait is not
            // charged to the tool's own activity. A monitor's activity is kept for later
            // notifications.
            add(a, b, A::otherTool);
            if (called->isMonitor)
                state.monitorActivity = called->activity;
        }
        if (next.timedOut)
            signal(b, SessionTimeSignalKind::commandTimeout, gap);
        if (next.isError)
            signal(b, SessionTimeSignalKind::toolError);
        // Later failures do not move the start: failures at 1,000 and 1,500 with a git result at
        // 4,000 give a cycle of 3,000 seconds.
        if (!state.cycleOpen && next.failure) {
            state.cycleOpen = true;
            state.cycleStart = b;
        }
        if (called && called->activity == A::git) {
            // The cap is exclusive, so exactly 10,800 seconds records nothing. The cycle closes
            // either way.
            if (state.cycleOpen && b - state.cycleStart < ciFixCycleCap)
                signal(b, SessionTimeSignalKind::ciFixCycle, b - state.cycleStart);
            closeCycle();
        }
    }
};

} // namespace

SessionTimeActivity replyBand(double gap)
{
    // Each upper bound belongs to the next band: 59 is under a minute, 60 a few minutes, 300 half
    // an hour and 1,800 long.
    if (gap < 60)
        return A::replyUnderMinute;
    if (gap < 300)
        return A::replyFewMinutes;
    if (gap < 1800)
        return A::replyHalfHour;
    return A::replyLong;
}

SessionTimeline attribute(const std::vector<ClaudeSessionEvent>& events, const ClaudeSessionToolTable& tools,
    std::string id, std::optional<std::string> folder, bool isSubagent)
{
    ClaudeSessionWalk walk;
    for (const auto& event : events)
        walk.add(event, tools);
    return std::move(walk).timeline(std::move(id), std::move(folder), isSubagent);
}

} // namespace ContextCore::ClaudeSessionAttribution

namespace ContextCore {

void ClaudeSessionWalk::add(ClaudeSessionEvent event, const ClaudeSessionToolTable& tools)
{
    using namespace ClaudeSessionAttribution;
    // The first event has no gap before it, so it leaves a trace only if it is a prompt.
    if (!previous_) {
        if (event.kind == ClaudeSessionEvent::Kind::human)
            lists_.prompts.push_back(event.time);
    } else {
        Walk {tools, lists_, state_}.step(*previous_, event);
    }
    // Must follow step, which still reads both events.
    previous_ = std::move(event);
}

SessionTimeline ClaudeSessionWalk::timeline(std::string id, std::optional<std::string> folder, bool isSubagent) &&
{
    return {std::move(id), SessionTimeAgent::claude, std::move(folder), isSubagent, std::move(lists_.intervals),
        std::move(lists_.prompts), std::move(lists_.signals)};
}

} // namespace ContextCore

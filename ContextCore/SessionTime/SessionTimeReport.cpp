/*
 * Turns a snapshot of session timelines and typed history prompts into one report for a filter.
 * build narrows the snapshot to the chosen agents, workspace and dates, clips and deduplicates the
 * intervals, and lays calendar periods over what is left. It then adds up time by group, activity,
 * period and folder, where parallel sessions each count, and runs sweep and historySweep over
 * start and end events for the figures on a shared clock. The periods must exist before the sums,
 * which address them by their index in the boundaries.
 */
#include "ContextCore/SessionTime/SessionTimeReport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <unordered_map>

namespace ContextCore {

namespace {

using Span = SessionTimeReport::Span;
// Stands for a missing start or end in the filter, so range tests and clipping need no case of
// their own.
constexpr double infinity = std::numeric_limits<double>::infinity();

// Equal intervals must hash alike, or IntervalSet would miss duplicates, so a field may be mixed
// in only when interval equality compares it.
struct IntervalHash {
    std::size_t operator()(const SessionTimeInterval& interval) const
    {
        std::size_t hash = std::hash<double> {}(interval.start);
        const auto mix
            = [&hash](std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
        mix(std::hash<double> {}(interval.end));
        mix(static_cast<std::size_t>(interval.activity));
        mix(interval.background ? 1U : 0U);
        return hash;
    }
};

// The intervals kept so far, as an open-addressing table of their positions: a node-based set
// costs an allocation and a cache miss per interval, and a large home has millions.
class IntervalSet {
public:
    // A power of two lets a mask replace the modulo, and at least twice `expected` guarantees a
    // free slot to end every probe. 8 expected intervals get 16 slots, 10 get 32. The table does
    // not grow, so `expected` must be no less than the number of intervals inserted.
    explicit IntervalSet(std::size_t expected)
    {
        std::size_t capacity = 16;
        while (capacity < 2 * expected) {
            capacity *= 2;
        }
        slots_.assign(capacity, empty);
    }

    // True when no interval equal to `interval` is in `kept` yet; it is then recorded as the
    // position kept.size(), where the caller appends it.
    bool insert(const SessionTimeInterval& interval, const std::vector<SessionTimeInterval>& kept)
    {
        // Probes one slot after another from the hash, wrapping at the end, until it meets an
        // equal interval or a free slot. Slots hold positions only, so each call must pass the
        // same `kept`, and its elements must not be reordered or removed.
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = IntervalHash {}(interval)&mask;; slot = (slot + 1) & mask) {
            if (slots_[slot] == empty) {
                slots_[slot] = kept.size();
                return true;
            }
            if (kept[slots_[slot]] == interval) {
                return false;
            }
        }
    }

private:
    // The largest size_t marks a free slot, since it cannot be a position in `kept`.
    static constexpr std::size_t empty = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> slots_;
};

// The average count weighted by time: 30 seconds at 1 and 10 seconds at 3 give 60 / 40 = 1.5.
// Without any time it returns NaN, which mean turns into none.
double histogramMean(const std::map<std::int64_t, double>& histogram)
{
    double seconds = 0;
    double weighted = 0;
    for (const auto& [count, value] : histogram) {
        seconds += value;
        weighted += static_cast<double>(count) * value;
    }
    return seconds > 0 ? weighted / seconds : std::numeric_limits<double>::quiet_NaN();
}

std::optional<double> mean(const std::map<std::int64_t, double>& histogram)
{
    const auto value = histogramMean(histogram);
    return std::isnan(value) ? std::nullopt : std::optional(value);
}

double groupEntry(const std::map<SessionTimeGroup, double>& seconds, SessionTimeGroup group)
{
    const auto found = seconds.find(group);
    return found == seconds.end() ? 0 : found->second;
}

// The value indexes arrays of four in sweep, so the states must keep the values 0 to 3.
std::size_t stateIndex(SessionTimeState state)
{
    return static_cast<std::size_t>(state);
}

// Per-period sums kept in flat arrays while the report is built, and turned into the periods'
// maps at the end; a key is written only where something was added, as the maps would have it.
template <std::size_t Keys> struct FlatSums {
    // One row per period, holding every key's sum side by side.
    std::vector<std::array<double, Keys>> values;
    std::vector<std::uint8_t> touched; // one bit per key

    explicit FlatSums(std::size_t periods)
        : values(periods, std::array<double, Keys> {})
        , touched(periods, 0)
    {
    }

    // `key` must be below Keys, and Keys at most 8, because a period's marks share one byte. The
    // mark is set whatever the amount, so a key that was added to appears in the map even if its
    // sum is 0.
    void add(std::size_t period, std::size_t key, double seconds)
    {
        values[period][key] += seconds;
        touched[period] = static_cast<std::uint8_t>(touched[period] | (1U << key));
    }

    template <class Key> void into(std::size_t period, std::map<Key, double>& map) const
    {
        for (std::size_t key = 0; key < Keys; ++key) {
            if ((touched[period] >> key) & 1U) {
                map[static_cast<Key>(key)] = values[period][key];
            }
        }
    }
};

// SessionTimeReport::split without a std::function per call: the sweeps call it millions of times.
template <class Body> void splitInto(const std::vector<double>& boundaries, double a, double b, Body&& body)
{
    // With boundaries 0, 100, 200 the span 80 to 130 gives period 0 its 20 seconds, moves to 100,
    // gives period 1 its 30 and ends at 200. A start outside the boundaries ends the walk, so time
    // past the last one reaches no period.
    while (a < b) {
        const auto index = SessionTimeReport::periodIndex(boundaries, a);
        if (!index) {
            return;
        }
        const double next = boundaries[*index + 1];
        body(*index, std::min(next, b) - a);
        a = next;
    }
}

// A histogram keyed by small counts, as a vector while it is filled.
struct CountHistogram {
    std::vector<double> seconds;
    std::vector<bool> touched;

    // `count` must not be negative, as it becomes an index. The vectors grow to the largest count
    // met, which stays small because it is a number of sessions live at once.
    void add(std::int64_t count, double value)
    {
        const auto index = static_cast<std::size_t>(count);
        if (index >= seconds.size()) {
            seconds.resize(index + 1, 0);
            touched.resize(index + 1, false);
        }
        seconds[index] += value;
        touched[index] = true;
    }

    // Count 0 is written when it was added to: active time with nothing working belongs in
    // workingWhileActive and lowers its mean.
    void into(std::map<std::int64_t, double>& map) const
    {
        for (std::size_t index = 0; index < seconds.size(); ++index) {
            if (touched[index]) {
                map[static_cast<std::int64_t>(index)] = seconds[index];
            }
        }
    }
};

// The shared clock: each stretch in which something is live goes to one state, in the order
// working, waiting on the user, CI only, background only.
void sweep(const std::vector<SessionTimeInterval>& intervals, const std::vector<Span>& active,
    const std::vector<double>& boundaries, SessionTimeReport& report)
{
    // Working from 0 to 100, CI only from 50 to 150 and the user active from 0 to 60 give 100
    // seconds of working and 50 of CI only. While active, 50 seconds have one live and 10 have
    // two, so the weighted sum is 50 + 20 = 70 over 60 active seconds.
    struct Event {
        double time = 0;
        int delta = 0;
        int mark = 0; // a state's index, or activeMark
    };
    // Lies just past the state indices 0 to 3, so an active event cannot be taken for a position
    // in `live`.
    constexpr int activeMark = 4;
    std::vector<Event> events;
    events.reserve(2 * (intervals.size() + active.size()));
    for (const auto& interval : intervals) {
        const auto mark = static_cast<int>(interval.state());
        events.push_back({interval.start, 1, mark});
        events.push_back({interval.end, -1, mark});
    }
    for (const auto& [start, end] : active) {
        events.push_back({start, 1, activeMark});
        events.push_back({end, -1, activeMark});
    }
    // At equal times ends come before starts, so a span that ends where another begins is closed
    // before the next opens.
    std::sort(events.begin(), events.end(), [](const Event& left, const Event& right) {
        return left.time < right.time || (left.time == right.time && left.delta < right.delta);
    });

    const std::size_t periods = report.periods.size();
    FlatSums<4> periodStates(periods);
    // Totals for the whole report are added from uncut stretches and kept apart from the
    // per-period pieces. Should periodStarts stop at its limit, time past the last boundary still
    // counts here but in no period.
    std::array<double, 4> states {};
    std::uint8_t statesTouched = 0;
    CountHistogram liveWhileActive;
    CountHistogram workingWhileActive;
    std::array<std::int64_t, 4> live {};
    std::int64_t openActive = 0;
    std::optional<double> previous;
    for (const auto& event : events) {
        // `live` and `openActive` describe the stretch that ends at this event, so it is booked
        // before the event changes them. Events at the same moment leave no stretch between them
        // and are all applied before the next one is measured.
        if (previous && *previous < event.time) {
            const double seconds = event.time - *previous;
            const std::int64_t total = live[0] + live[1] + live[2] + live[3];
            // Active time in which nothing is live is left out, so activeSeconds and both
            // histograms cover only moments with at least one live interval.
            if (total >= 1) {
                // The order of the tests is the priority: one working interval outweighs any
                // number of waiting ones. Background only is what remains when the other three
                // counts are 0.
                auto state = SessionTimeState::backgroundOnly;
                if (live[stateIndex(SessionTimeState::working)] > 0) {
                    state = SessionTimeState::working;
                } else if (live[stateIndex(SessionTimeState::waitingOnYou)] > 0) {
                    state = SessionTimeState::waitingOnYou;
                } else if (live[stateIndex(SessionTimeState::ciOnly)] > 0) {
                    state = SessionTimeState::ciOnly;
                }
                const auto stateKey = stateIndex(state);
                const bool isActive = openActive > 0;
                states[stateKey] += seconds;
                statesTouched = static_cast<std::uint8_t>(statesTouched | (1U << stateKey));
                if (isActive) {
                    liveWhileActive.add(total, seconds);
                    workingWhileActive.add(live[stateIndex(SessionTimeState::working)], seconds);
                }
                // A stretch over a boundary is cut so that each period gets its own part; the
                // state and live count hold for the whole stretch and apply to every piece.
                splitInto(boundaries, *previous, event.time, [&](std::size_t index, double piece) {
                    auto& period = report.periods[index];
                    periodStates.add(index, stateKey, piece);
                    // The peak is taken whether or not the user is active, unlike the two active
                    // sums below.
                    period.peakLive = std::max(period.peakLive, total);
                    if (isActive) {
                        period.activeSeconds += piece;
                        period.activeLiveWeighted += piece * static_cast<double>(total);
                    }
                });
            }
        }
        if (event.mark == activeMark) {
            openActive += event.delta;
        } else {
            live[static_cast<std::size_t>(event.mark)] += event.delta;
        }
        previous = event.time;
    }
    for (std::size_t key = 0; key < states.size(); ++key) {
        if ((statesTouched >> key) & 1U) {
            report.stateSeconds[static_cast<SessionTimeState>(key)] = states[key];
        }
    }
    liveWhileActive.into(report.liveWhileActive);
    workingWhileActive.into(report.workingWhileActive);
    for (std::size_t index = 0; index < periods; ++index) {
        periodStates.into(index, report.periods[index].stateSeconds);
    }
}

// How many history sessions are live while the user is active; writes the periods only.
void historySweep(const std::vector<Span>& windows, const std::vector<Span>& active,
    const std::vector<double>& boundaries, SessionTimeReport& report)
{
    // Each event changes just one of the two counts, which lets the comparison add both deltas and
    // put ends before starts at equal times.
    struct Event {
        double time = 0;
        int live = 0;
        int active = 0;
    };
    std::vector<Event> events;
    events.reserve(2 * (windows.size() + active.size()));
    for (const auto& [start, end] : windows) {
        events.push_back({start, 1, 0});
        events.push_back({end, -1, 0});
    }
    for (const auto& [start, end] : active) {
        events.push_back({start, 0, 1});
        events.push_back({end, 0, -1});
    }
    std::sort(events.begin(), events.end(), [](const Event& left, const Event& right) {
        return left.time < right.time
            || (left.time == right.time && left.live + left.active < right.live + right.active);
    });
    std::int64_t live = 0;
    std::int64_t openActive = 0;
    std::optional<double> previous;
    for (const auto& event : events) {
        // Stretches without a live history session are skipped, so historyActiveSeconds covers
        // only active time with at least one of them live.
        if (previous && *previous < event.time && live >= 1) {
            splitInto(boundaries, *previous, event.time, [&](std::size_t index, double piece) {
                auto& period = report.periods[index];
                // The peak also counts windows that run on after the user's active time; the two
                // sums below need both.
                period.historyPeakLive = std::max(period.historyPeakLive, live);
                if (openActive >= 1) {
                    period.historyActiveSeconds += piece;
                    period.historyLiveWeighted += piece * static_cast<double>(live);
                }
            });
        }
        live += event.live;
        openActive += event.active;
        previous = event.time;
    }
}

struct FolderAccumulator {
    // Positions in `mains`; as a set, a timeline counts once however many intervals it has.
    std::set<std::size_t> sessions;
    std::int64_t prompts = 0;
    std::map<SessionTimeGroup, double> seconds;
};

} // namespace

// Time in which the user is the one acting is left out. Two sessions running side by side for an
// hour make two hours here.
double SessionTimeReport::sessionSeconds() const
{
    double total = 0;
    for (const auto& [group, seconds] : groupSeconds) {
        if (group != SessionTimeGroup::you) {
            total += seconds;
        }
    }
    return total;
}

double SessionTimeReport::blockingSeconds() const
{
    return groupEntry(groupSeconds, SessionTimeGroup::localRuns) + groupEntry(groupSeconds, SessionTimeGroup::ciCD);
}

// With 600 seconds of local runs, 300 of CI and 900 of other session time the share is 900 / 1800
// = 0.5. The test keeps an empty report from dividing by zero.
std::optional<double> SessionTimeReport::blockingShare() const
{
    const auto total = sessionSeconds();
    return total > 0 ? std::optional(blockingSeconds() / total) : std::nullopt;
}

// The states share one clock, so this is elapsed time with something live, and parallel sessions
// do not raise it as they do sessionSeconds.
double SessionTimeReport::liveSeconds() const
{
    double total = 0;
    for (const auto& [state, seconds] : stateSeconds) {
        total += seconds;
    }
    return total;
}

std::optional<double> SessionTimeReport::averageLiveWhileActive() const
{
    return mean(liveWhileActive);
}

std::optional<double> SessionTimeReport::averageWorkingWhileActive() const
{
    return mean(workingWhileActive);
}

std::vector<double> SessionTimeReport::periodStarts(
    double from, double to, SessionTimeScale scale, const TimeZone& timeZone)
{
    // A time that no Instant holds gives no boundaries at all, and so no periods.
    const auto first = instantFromSecondsSince1970(from);
    const auto last = instantFromSecondsSince1970(to);
    if (!first || !last) {
        return {};
    }
    auto day = localDate(*first, timeZone);
    // Steps back to the Monday on or before the day: the weekday difference is 0 to 6, so
    // Wednesday goes back 2 days and Sunday 6.
    if (scale == SessionTimeScale::week) {
        const date::sys_days days(day);
        day = date::year_month_day(days - (date::weekday(days) - date::Monday));
    }
    const date::days step(scale == SessionTimeScale::week ? 7 : 1);
    // Each boundary is the zone's start of a calendar day, computed anew: never 86,400 s added.
    auto boundary = startOfDay(day, timeZone);
    std::vector<double> boundaries;
    // Runs while a boundary is not past `to`, so the one added after the loop is later than `to`
    // and closes the last period. By day, from Monday 10:00 to Tuesday 00:00 gives Monday, Tuesday
    // and Wednesday. The size test leaves room for that closing boundary, and a range cut off by
    // it ends before `to`.
    while (boundary <= *last && boundaries.size() + 1 < maximumBoundaries) {
        boundaries.push_back(secondsSince1970(boundary));
        day = date::year_month_day(date::sys_days(day) + step);
        boundary = startOfDay(day, timeZone);
    }
    boundaries.push_back(secondsSince1970(boundary));
    return boundaries;
}

std::optional<std::size_t> SessionTimeReport::periodIndex(const std::vector<double>& boundaries, double t)
{
    // The negated comparisons also turn away NaN, which fails every comparison. The last boundary
    // only ends a period, so a time equal to it belongs to none.
    if (boundaries.size() < 2 || !(t >= boundaries.front()) || !(t < boundaries.back())) {
        return std::nullopt;
    }
    std::size_t low = 0;
    std::size_t high = boundaries.size() - 2;
    // Finds the last boundary not after `t`. Rounding the middle up makes `low = middle` always
    // advance; rounding down would loop forever once two candidates are left. With 0, 100, 200,
    // 300 and t = 100, middle 1 sets low to 1, middle 2 sets high to 1, and the answer is 1.
    while (low < high) {
        const auto middle = (low + high + 1) / 2;
        if (boundaries[middle] <= t) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

// The same walk as splitInto, for callers that pass a std::function. A change to how spans are cut
// must be made in both.
void SessionTimeReport::split(
    const std::vector<double>& boundaries, double a, double b, const std::function<void(std::size_t, double)>& body)
{
    while (a < b) {
        const auto index = periodIndex(boundaries, a);
        if (!index) {
            return;
        }
        const double next = boundaries[*index + 1];
        body(*index, std::min(next, b) - a);
        a = next;
    }
}

// Joins overlapping and touching spans: [0, 10) and [10, 20) become [0, 20). Sorting by start
// means that only the last result can reach the next span.
std::vector<Span> SessionTimeReport::merged(std::vector<Span> spans)
{
    std::stable_sort(
        spans.begin(), spans.end(), [](const Span& left, const Span& right) { return left.first < right.first; });
    std::vector<Span> result;
    for (const auto& [start, end] : spans) {
        // Drops empty and reversed spans, such as an activity window that clipping left without
        // length.
        if (!(start < end)) {
            continue;
        }
        if (!result.empty() && start <= result.back().second) {
            // The larger end is kept because a span can lie inside the one before: [0, 50)
            // followed by [10, 20) stays [0, 50).
            result.back().second = std::max(result.back().second, end);
        } else {
            result.emplace_back(start, end);
        }
    }
    return result;
}

SessionTimeReport SessionTimeReport::build(
    const SessionTimeSnapshot& snapshot, const SessionTimeFilter& filter, std::string_view home)
{
    return build(snapshot, filter, home, SessionTimeWorkspace::currentTemporaryFolder());
}

// The temporary folder comes in as an argument, so the result does not depend on the process's
// environment; the shorter overload looks it up and passes it on.
SessionTimeReport SessionTimeReport::build(const SessionTimeSnapshot& snapshot, const SessionTimeFilter& filter,
    std::string_view home, const std::optional<std::string>& temporaryFolder)
{
    SessionTimeReport report {.filter = filter};
    // Both ends become plain seconds, and a time equal to `upper` is already out of range.
    const double lower = filter.start ? secondsSince1970(*filter.start) : -infinity;
    const double upper = filter.end ? secondsSince1970(*filter.end) : infinity;
    const auto inRange = [&](double t) { return lower <= t && t < upper; };
    const bool claudeSelected = filter.agents.contains(SessionTimeAgent::claude);
    const auto keyOf = [&](const std::optional<std::string>& folder) {
        return SessionTimeWorkspace::key(folder, home, temporaryFolder);
    };
    const auto inWorkspace = [&](const std::optional<std::string>& folder) {
        return !filter.workspace || keyOf(folder) == *filter.workspace;
    };

    // The picker's list ignores the chosen workspace and dates.
    std::map<std::string, std::int64_t> transcriptCounts;
    for (const auto& timeline : snapshot.timelines) {
        if (!timeline.isSubagent && filter.agents.contains(timeline.agent)) {
            transcriptCounts[keyOf(timeline.folder)] += static_cast<std::int64_t>(timeline.prompts.size());
        }
    }
    if (claudeSelected) {
        std::map<std::string, std::int64_t> historyCounts;
        for (const auto& prompt : snapshot.history) {
            historyCounts[keyOf(prompt.folder)] += 1;
        }
        // Takes the larger count instead of the sum, because a prompt can be in both a transcript
        // and the history: 40 in transcripts and 55 in history give 55. A folder known only from
        // history gains an entry here.
        for (const auto& [key, count] : historyCounts) {
            auto& kept = transcriptCounts[key];
            kept = std::max(kept, count);
        }
    }
    for (const auto& [key, count] : transcriptCounts) {
        report.workspaces.push_back({key, count});
    }
    // Most prompts first; a stable sort leaves equal counts in the key order of the map they came
    // from.
    std::stable_sort(report.workspaces.begin(), report.workspaces.end(),
        [](const SessionTimeWorkspaceCount& left, const SessionTimeWorkspaceCount& right) {
            return left.prompts > right.prompts;
        });

    // Pointers into the snapshot, so it must stay unchanged while the report is built. Main
    // timelines and subagents are parted here because subagent time goes to its own totals and
    // never into periods or folders.
    std::vector<const SessionTimeline*> mains;
    std::vector<const SessionTimeline*> subagents;
    for (const auto& timeline : snapshot.timelines) {
        if (filter.agents.contains(timeline.agent) && inWorkspace(timeline.folder)) {
            (timeline.isSubagent ? subagents : mains).push_back(&timeline);
        }
    }
    std::vector<const SessionTimeHistoryPrompt*> history;
    if (claudeSelected) {
        for (const auto& prompt : snapshot.history) {
            if (inRange(prompt.time) && inWorkspace(prompt.folder)) {
                history.push_back(&prompt);
            }
        }
    }

    // Looks at whole timelines before any clipping, so this date can lie before the filter's
    // start. Taking the front element relies on intervals and prompts being in time order.
    std::optional<double> earliest;
    for (const auto* timeline : mains) {
        std::optional<double> first;
        if (!timeline->intervals.empty()) {
            first = timeline->intervals.front().start;
        } else if (!timeline->prompts.empty()) {
            first = timeline->prompts.front();
        }
        if (first && (!earliest || *first < *earliest)) {
            earliest = first;
        }
    }
    if (earliest) {
        report.earliestTranscript = instantFromSecondsSince1970(*earliest);
    }
    if (!history.empty()) {
        // Relies on the snapshot's history being in time order, which the filtering above keeps.
        report.earliestHistory = instantFromSecondsSince1970(history.front()->time);
    }

    // Clip to the range and count an interval found in several main timelines once.
    std::vector<SessionTimeInterval> kept;
    std::vector<std::size_t> keptOwner;
    std::size_t intervalCount = 0;
    for (const auto* timeline : mains) {
        intervalCount += timeline->intervals.size();
    }
    IntervalSet seen(intervalCount);
    kept.reserve(intervalCount);
    keptOwner.reserve(intervalCount);
    for (std::size_t index = 0; index < mains.size(); ++index) {
        for (const auto& interval : mains[index]->intervals) {
            // With a lower bound of 100, an interval from 50 to 130 becomes 100 to 130, and one
            // from 20 to 90 becomes 100 to 90 and is dropped below.
            SessionTimeInterval clipped = interval;
            clipped.start = std::max(interval.start, lower);
            clipped.end = std::min(interval.end, upper);
            // The length test comes first so that an empty interval never enters the set. After a
            // successful insert the interval must be appended at once, since the set has recorded
            // the position it will take.
            if (!(clipped.start < clipped.end) || !seen.insert(clipped, kept)) {
                continue;
            }
            kept.push_back(clipped);
            // Runs parallel to `kept`. An interval shared by several timelines belongs to the
            // first that has it, and its time goes to that timeline's folder.
            keptOwner.push_back(index);
        }
    }
    std::vector<std::pair<double, std::size_t>> promptEvents;
    for (std::size_t index = 0; index < mains.size(); ++index) {
        for (const double prompt : mains[index]->prompts) {
            if (inRange(prompt)) {
                promptEvents.emplace_back(prompt, index);
            }
        }
    }

    std::optional<double> earliestTime;
    std::optional<double> latestTime;
    // Widens the span that the periods must cover; both ends stay unset until something in range
    // is seen.
    const auto see = [&](double time) {
        earliestTime = earliestTime ? std::min(*earliestTime, time) : time;
        latestTime = latestTime ? std::max(*latestTime, time) : time;
    };
    for (const auto& interval : kept) {
        see(interval.start);
    }
    for (const auto& [time, owner] : promptEvents) {
        see(time);
    }
    for (const auto* prompt : history) {
        see(prompt->time);
    }
    // With nothing in range the report carries only the filter, the workspace list and the
    // earliest dates; the rest keeps its defaults.
    if (!earliestTime) {
        return report;
    }
    double to = *latestTime;
    // Only starts were seen above, so the ends are added here; without them a long last interval
    // would run past the final period.
    for (const auto& interval : kept) {
        to = std::max(to, interval.end);
    }
    const auto boundaries = periodStarts(*earliestTime, to, filter.scale, filter.timeZone);
    for (std::size_t index = 0; index + 1 < boundaries.size(); ++index) {
        SessionTimePeriod period;
        period.start = instantFromSecondsSince1970(boundaries[index]).value_or(Instant {});
        period.end = instantFromSecondsSince1970(boundaries[index + 1]).value_or(Instant {});
        // Sets the history counts to 0, so that a period without history prompts differs from a
        // report in which Claude was not chosen.
        if (claudeSelected) {
            period.historyPrompts = 0;
            period.historySessions = 0;
        }
        report.periods.push_back(std::move(period));
    }

    report.sessions = static_cast<std::int64_t>(mains.size());
    std::map<std::string, FolderAccumulator> folders;
    // Creates the folder's entry on first use. References into a std::map survive later
    // insertions, which is why ownerFolders below can keep pointers to them.
    const auto folderOf = [&](const SessionTimeline& timeline) -> FolderAccumulator& {
        return folders[timeline.folder ? *timeline.folder : std::string(SessionTimeWorkspace::unknown)];
    };
    // Sums in flat arrays, each added to in the same order as before, so every total is the same
    // to the last bit.
    constexpr std::size_t activityCount = RawValueTable<SessionTimeActivity>::entries.size();
    // activitiesTouched has one bit per activity, so more than 64 would not fit.
    static_assert(activityCount <= 64);
    FlatSums<6> periodGroups(report.periods.size());
    std::array<double, 6> groupTotals {};
    std::uint8_t groupsTouched = 0;
    std::array<double, activityCount> activityTotals {};
    std::uint64_t activitiesTouched = 0;
    // Remembers each timeline's folder, so the map is searched, and the timeline counted in it,
    // only at its first interval.
    std::vector<FolderAccumulator*> ownerFolders(mains.size(), nullptr);
    for (std::size_t position = 0; position < kept.size(); ++position) {
        const auto& interval = kept[position];
        const auto group = ContextCore::group(interval.activity);
        const auto groupKey = static_cast<std::size_t>(group);
        const auto activityKey = static_cast<std::size_t>(interval.activity);
        // The duration of the clipped interval goes whole to the group, activity and folder
        // totals; only the period sums need it cut at the boundaries.
        const auto seconds = interval.duration();
        groupTotals[groupKey] += seconds;
        groupsTouched = static_cast<std::uint8_t>(groupsTouched | (1U << groupKey));
        activityTotals[activityKey] += seconds;
        activitiesTouched |= std::uint64_t {1} << activityKey;
        splitInto(boundaries, interval.start, interval.end,
            [&](std::size_t index, double piece) { periodGroups.add(index, groupKey, piece); });
        auto*& folder = ownerFolders[keptOwner[position]];
        if (!folder) {
            folder = &folderOf(*mains[keptOwner[position]]);
            folder->sessions.insert(keptOwner[position]);
        }
        folder->seconds[group] += seconds;
    }
    for (std::size_t key = 0; key < groupTotals.size(); ++key) {
        if ((groupsTouched >> key) & 1U) {
            report.groupSeconds[static_cast<SessionTimeGroup>(key)] = groupTotals[key];
        }
    }
    for (std::size_t key = 0; key < activityCount; ++key) {
        if ((activitiesTouched >> key) & 1U) {
            report.activitySeconds[static_cast<SessionTimeActivity>(key)] = activityTotals[key];
        }
    }
    for (std::size_t index = 0; index < report.periods.size(); ++index) {
        periodGroups.into(index, report.periods[index].groupSeconds);
    }

    // These intervals are clipped like the main ones but not deduplicated. A subagent counts as a
    // session only when some of its time lies in range.
    for (const auto* timeline : subagents) {
        bool counted = false;
        for (const auto& interval : timeline->intervals) {
            const double seconds = std::min(interval.end, upper) - std::max(interval.start, lower);
            if (seconds > 0) {
                report.subagentGroupSeconds[ContextCore::group(interval.activity)] += seconds;
                counted = true;
            }
        }
        report.subagentSessions += counted ? 1 : 0;
    }

    report.prompts = static_cast<std::int64_t>(promptEvents.size());
    std::vector<std::set<std::string>> periodSessions(report.periods.size());
    for (const auto& [time, owner] : promptEvents) {
        // Can be none when the number of boundaries hit its limit; such a prompt is in the
        // report's total but in no period or folder.
        const auto index = periodIndex(boundaries, time);
        if (!index) {
            continue;
        }
        const auto& timeline = *mains[owner];
        auto& period = report.periods[*index];
        period.prompts += 1;
        if (timeline.agent == SessionTimeAgent::claude) {
            period.claudePrompts += 1;
        }
        // The agent's name in front keeps equal ids of two agents apart, while several prompts of
        // one session count it once per period.
        periodSessions[*index].insert(std::string(toString(timeline.agent)) + timeline.id);
        folderOf(timeline).prompts += 1;
    }
    for (std::size_t index = 0; index < report.periods.size(); ++index) {
        report.periods[index].sessions = static_cast<std::int64_t>(periodSessions[index].size());
    }

    // The seconds are moved out, as the accumulators are not used after this loop.
    for (auto& [name, folder] : folders) {
        report.folders.push_back(
            {name, static_cast<std::int64_t>(folder.sessions.size()), folder.prompts, std::move(folder.seconds)});
    }
    // Equal session time keeps the folders' name order.
    std::stable_sort(report.folders.begin(), report.folders.end(),
        [](const SessionTimeFolderRow& left, const SessionTimeFolderRow& right) {
            return left.sessionSeconds() > right.sessionSeconds();
        });

    for (const auto* timeline : mains) {
        for (const auto& signal : timeline->signals) {
            // A signal counts by its moment alone: its seconds are added whole even if they reach
            // past the end of the range.
            if (inRange(signal.time)) {
                auto& total = report.signals[signal.kind];
                total.count += 1;
                total.seconds += signal.seconds;
            }
        }
    }

    // Each prompt makes the user active for a fixed window, cut at the filter's end. Merging joins
    // the windows of prompts in quick succession, so no more than one is open at a time in the
    // sweep.
    std::vector<Span> active;
    active.reserve(promptEvents.size());
    for (const auto& [time, owner] : promptEvents) {
        active.emplace_back(time, std::min(upper, time + SessionTimeRules::activeWindow));
    }
    sweep(kept, merged(std::move(active)), boundaries, report);

    if (claudeSelected && !history.empty()) {
        std::vector<std::set<std::string>> historySessions(report.periods.size());
        // Windows are gathered by session so they can be merged within one session only: its [0,
        // 100) and [50, 150) become [0, 150) and count as one live session between 50 and 100,
        // while those of another session stay separate and raise the count.
        std::map<std::string, std::vector<Span>> liveBySession;
        std::vector<Span> historyActive;
        for (const auto* prompt : history) {
            liveBySession[prompt->session].emplace_back(
                prompt->time, prompt->time + SessionTimeRules::historyLiveWindow);
            historyActive.emplace_back(prompt->time, prompt->time + SessionTimeRules::activeWindow);
            // A prompt without a period still adds its windows above, but splitInto drops whatever
            // lies past the last boundary.
            const auto index = periodIndex(boundaries, prompt->time);
            if (!index) {
                continue;
            }
            *report.periods[*index].historyPrompts += 1;
            historySessions[*index].insert(prompt->session);
        }
        // Writes every period, so those without a history prompt get 0 sessions.
        for (std::size_t index = 0; index < report.periods.size(); ++index) {
            report.periods[index].historySessions = static_cast<std::int64_t>(historySessions[index].size());
        }
        std::vector<Span> windows;
        // The merged windows of all sessions go into one list; historySweep needs no session
        // names, since each open window stands for a different session.
        for (auto& [session, spans] : liveBySession) {
            const auto joined = merged(std::move(spans));
            windows.insert(windows.end(), joined.begin(), joined.end());
        }
        historySweep(windows, merged(std::move(historyActive)), boundaries, report);
    }
    return report;
}

} // namespace ContextCore

/*
 * Narrows a report's sessions to one agent, then orders, filters, sums and ranks them. Both the
 * plain newest-first list and build start from the same candidates, which pair a pointer into the
 * caller's vector with the parsed activity instant. build counts the gaps first, then applies the
 * time window and folder, sorts, sums the tokens and ranks what is left by size. Sessions are
 * copied only into the results, so the caller's vector must outlive the candidates.
 */
#include "ContextCore/Usage/ActivityAnswers.h"

#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/UnicodeText.h"
#include "ContextCore/Usage/UsageTotals.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace ContextCore {

namespace {

struct Candidate {
    const UsageSession* session;
    std::optional<Instant> activity;
};

// Newest instant first; sessions without one after all others. Used with a stable sort, so equal
// instants keep the order they came in.
bool newerThan(const Candidate& left, const Candidate& right)
{
    // Two sessions without an instant compare false both ways, so they count as equal, as a sort's
    // ordering requires.
    if (!left.activity || !right.activity)
        return left.activity.has_value() && !right.activity.has_value();
    return *left.activity > *right.activity;
}

std::vector<Candidate> runtimeCandidates(const std::vector<UsageSession>& sessions, AgentRuntime runtime)
{
    std::vector<Candidate> candidates;
    for (const auto& session : sessions) {
        if (ActivityAnswers::belongsTo(session, runtime))
            candidates.push_back({&session, ActivityAnswers::activityInstant(session)});
    }
    return candidates;
}

// The earliest instant a day window admits. Day counts beyond any real history are clamped so the
// arithmetic cannot overflow; they admit everything up to now all the same.
Instant windowStart(Instant now, std::int64_t days)
{
    constexpr std::int64_t largestDays = 100'000'000; // about 270,000 years
    const auto clamped = std::clamp(days, -largestDays, largestDays);
    // For 7 days this is now minus 604,800 seconds. A negative count puts the start after now, and
    // build then matches nothing. At the clamp the product is 8.64e12 seconds, or 8.64e18
    // microseconds, still below the 9.22e18 a signed 64-bit count holds.
    return now - std::chrono::seconds(clamped * ActivityAnswers::secondsPerDay);
}

} // namespace

bool ActivityAnswers::belongsTo(const UsageSession& session, AgentRuntime runtime)
{
    return UnicodeText::lowercased(session.agent) == UnicodeText::lowercased(toString(runtime));
}

std::optional<Instant> ActivityAnswers::activityInstant(const UsageSession& session)
{
    if (!session.lastActivity)
        return std::nullopt;
    auto parsed = parseISO8601(*session.lastActivity);
    if (!parsed)
        return std::nullopt;
    return *parsed;
}

std::vector<UsageSession> ActivityAnswers::runtimeSessionsNewestFirst(
    const std::vector<UsageSession>& sessions, AgentRuntime runtime)
{
    auto candidates = runtimeCandidates(sessions, runtime);
    std::ranges::stable_sort(candidates, newerThan);
    std::vector<UsageSession> ordered;
    ordered.reserve(candidates.size());
    for (const auto& candidate : candidates)
        ordered.push_back(*candidate.session);
    return ordered;
}

ActivityAnswers ActivityAnswers::build(const std::vector<UsageSession>& sessions, AgentRuntime runtime,
    std::string_view folder, std::optional<std::int64_t> days, Instant now)
{
    ActivityAnswers answers;
    const auto candidates = runtimeCandidates(sessions, runtime);
    // Counted before the window and folder filters, so both figures cover the runtime's whole
    // history whatever was asked for.
    for (const auto& candidate : candidates) {
        if (!candidate.activity)
            ++answers.missingDates;
        if (!candidate.session->project)
            ++answers.missingProjects;
    }

    const std::optional<Instant> start = days ? std::optional(windowStart(now, *days)) : std::nullopt;
    const std::string folderPath = folder.empty() ? std::string() : standardizedPath(folder);
    std::vector<Candidate> matching;
    for (const auto& candidate : candidates) {
        // Both ends of the window are inclusive. Without a day count there is no start, so undated
        // sessions and ones dated after now pass too.
        if (start && (!candidate.activity || *candidate.activity < *start || *candidate.activity > now))
            continue;
        if (!folder.empty()) {
            const auto& project = candidate.session->project;
            if (!project || !project->starts_with('/') || !isSameOrBelow(standardizedPath(*project), folderPath))
                continue;
        }
        matching.push_back(candidate);
    }
    std::ranges::stable_sort(matching, newerThan);

    answers.sessions.reserve(matching.size());
    for (const auto& candidate : matching) {
        const auto& totals = candidate.session->totals;
        answers.input = saturatingAdd(answers.input, totals.inputTokens);
        answers.cached = saturatingAdd(answers.cached, totals.cacheReadTokens);
        answers.output = saturatingAdd(answers.output, totals.outputTokens);
        answers.sessions.push_back(*candidate.session);
    }

    std::vector<const UsageSession*> bySize;
    bySize.reserve(answers.sessions.size());
    for (const auto& session : answers.sessions)
        bySize.push_back(&session);
    // The input is already newest first and the sort is stable, so the newer session wins a tie:
    // totals of 500, 900, 500 and 100 give 900, the newer 500, then the older 500. The pointers
    // refer to answers.sessions, which must not grow from here on.
    std::ranges::stable_sort(bySize, [](const UsageSession* left, const UsageSession* right) {
        return left->totals.totalTokens > right->totals.totalTokens;
    });
    for (std::size_t index = 0; index < std::min(bySize.size(), largestLimit); ++index)
        answers.largest.push_back(*bySize[index]);
    return answers;
}

} // namespace ContextCore

#pragma once

// Plain answers about one agent's recorded sessions: which ran in a folder within the last days, what
// they used, the largest three, and how many cannot be placed in time or in a folder. Computed in one
// call from the report's sessions; holds no state.

#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Usage/LocalUsageReport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ContextCore {

struct ActivityAnswers {
    static constexpr std::size_t largestLimit = 3;
    static constexpr std::int64_t secondsPerDay = 86'400;

    std::vector<UsageSession> sessions; // the matching sessions, newest first
    std::int64_t missingDates = 0; // the runtime's sessions without a readable last activity
    std::int64_t missingProjects = 0; // the runtime's sessions without a project
    std::uint64_t input = 0;
    std::uint64_t cached = 0; // cache reads; cache creation is summed nowhere
    std::uint64_t output = 0;
    std::vector<UsageSession> largest; // at most three, most total tokens first

    // An empty `folder` means every folder; no `days` means all time. Folder matching is by
    // standardised path at a component boundary, so "/work/app" takes "/work/app/sub" but not
    // "/work/app2", and an encoded project name (not starting with "/") never matches a folder.
    static ActivityAnswers build(const std::vector<UsageSession>& sessions, AgentRuntime runtime,
        std::string_view folder, std::optional<std::int64_t> days, Instant now);

    // The runtime's sessions (agent text equal to its display name, case ignored), newest first by the
    // instant of their last activity: sessions without a readable one come last, and equal instants
    // keep the report's order. The instant, not the text, so "11:00+02:00" sorts below "10:00Z".
    static std::vector<UsageSession> runtimeSessionsNewestFirst(
        const std::vector<UsageSession>& sessions, AgentRuntime runtime);

    // The instant of a session's last activity: an internet date-time with or without fractional
    // seconds; none when absent or unreadable (a bare date has no time of day).
    static std::optional<Instant> activityInstant(const UsageSession& session);

    // Whether the session's agent text names the runtime, case ignored ("CLAUDE" does, "claude-code" does not).
    static bool belongsTo(const UsageSession& session, AgentRuntime runtime);

    friend bool operator==(const ActivityAnswers&, const ActivityAnswers&) = default;
};

} // namespace ContextCore

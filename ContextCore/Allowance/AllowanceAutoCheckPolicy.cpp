/*
 * Decides whether a check may start or a reading is too old; both answers end in one age test,
 * isDue, and a reading's text goes through checkDate first.
 */
#include "ContextCore/Allowance/AllowanceAutoCheckPolicy.h"

namespace ContextCore::AllowanceAutoCheckPolicy {

namespace {

// With the 900-second interval, an age of 899 seconds is not due, 900 is, and so is -1.
bool isDue(Instant since, Instant now)
{
    const auto elapsed = now - since;
    return elapsed < Instant::duration::zero() || elapsed >= minimumInterval;
}

} // namespace

bool shouldCheck(bool enabled, std::optional<Instant> lastAttempt, Instant now, bool isVisible, bool isActive)
{
    if (!enabled || !isVisible || !isActive)
        return false;
    return !lastAttempt || isDue(*lastAttempt, now);
}

bool isStale(std::string_view checkedAt, Instant now)
{
    const auto date = checkDate(checkedAt);
    return !date || isDue(*date, now);
}

std::optional<Instant> checkDate(std::string_view text)
{
    const auto date = parseISO8601(text, ZoneRequirement::required);
    if (!date)
        return std::nullopt;
    return *date;
}

} // namespace ContextCore::AllowanceAutoCheckPolicy

/*
 * Reduces a session's folder to a short grouping key and derives sums, shares and averages from
 * totals already gathered. A key is settled in order: no folder, a temporary place, the home, then
 * any other path, with the last two cut to at most two components. The two-argument form reads the
 * temporary folder from the environment on each call. Ratios give none when there is nothing to
 * divide by, so callers can tell "no data" from zero.
 */
#include "ContextCore/SessionTime/SessionTimeFilter.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace ContextCore {

namespace {

// Empty pieces are dropped, so "/a//b/" gives "a" and "b". The views point into the caller's text,
// which must outlive them.
std::vector<std::string_view> pieces(std::string_view text)
{
    std::vector<std::string_view> result;
    std::size_t from = 0;
    while (from <= text.size()) {
        const auto slash = text.find('/', from);
        const auto to = slash == std::string_view::npos ? text.size() : slash;
        if (to > from) {
            result.push_back(text.substr(from, to - from));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        from = slash + 1;
    }
    return result;
}

// With prefix "~/", "src/app/lib" becomes "~/src/app"; without any pieces the prefix alone is the
// key.
std::string firstTwo(std::string_view rest, std::string_view prefix)
{
    const auto parts = pieces(rest);
    std::string key(prefix);
    for (std::size_t index = 0; index < parts.size() && index < 2; ++index) {
        if (index > 0) {
            key += '/';
        }
        key += parts[index];
    }
    return key;
}

double sumWithout(const std::map<SessionTimeGroup, double>& seconds, SessionTimeGroup left)
{
    double total = 0;
    for (const auto& [group, value] : seconds) {
        if (group != left) {
            total += value;
        }
    }
    return total;
}

// A group without an entry counts as zero, and the lookup adds nothing to the map.
double entry(const std::map<SessionTimeGroup, double>& seconds, SessionTimeGroup group)
{
    const auto found = seconds.find(group);
    return found == seconds.end() ? 0 : found->second;
}

} // namespace

namespace SessionTimeWorkspace {

std::string key(
    const std::optional<std::string>& folder, std::string_view home, const std::optional<std::string>& temporaryFolder)
{
    if (!folder || folder->empty()) {
        return std::string(unknown);
    }
    const std::string_view path = *folder;
    // Tested before the home, so a folder that lies under both counts as temporary.
    for (const std::string_view prefix : {"/private/tmp", "/tmp", "/private/var", "/var/folders", "/var/tmp"}) {
        if (path.starts_with(prefix)) {
            return std::string(temporary);
        }
    }
    if (temporaryFolder && !temporaryFolder->empty() && path.starts_with(*temporaryFolder)) {
        return std::string(temporary);
    }
    std::string_view base = home;
    if (base.ends_with('/')) {
        base.remove_suffix(1);
    }
    if (path == base) {
        return "~";
    }
    // The slash test keeps siblings apart: with home "/home/me", "/home/me/src/app/lib" gives
    // "~/src/app", but "/home/me2/x" gives "/home/me2/x".
    if (path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/') {
        return firstTwo(path.substr(base.size() + 1), "~/");
    }
    return firstTwo(path, "/");
}

std::string key(const std::optional<std::string>& folder, std::string_view home)
{
    return key(folder, home, currentTemporaryFolder());
}

std::optional<std::string> currentTemporaryFolder()
{
    const char* value = std::getenv("TMPDIR");
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    std::string folder = value;
    // One slash is kept, so "//" ends as "/" and is caught below.
    while (folder.size() > 1 && folder.ends_with('/')) {
        folder.pop_back();
    }
    // "/" would make every folder temporary.
    return folder == "/" ? std::nullopt : std::optional(folder);
}

} // namespace SessionTimeWorkspace

double SessionTimePeriod::sessionSeconds() const
{
    return sumWithout(groupSeconds, SessionTimeGroup::you);
}

std::optional<double> SessionTimePeriod::blockingShare() const
{
    const auto total = sessionSeconds();
    // Written as a negation so that a NaN total gives none too.
    if (!(total > 0)) {
        return std::nullopt;
    }
    return (entry(groupSeconds, SessionTimeGroup::localRuns) + entry(groupSeconds, SessionTimeGroup::ciCD)) / total;
}

std::optional<double> SessionTimePeriod::averageLiveWhileActive() const
{
    return activeSeconds > 0 ? std::optional(activeLiveWeighted / activeSeconds) : std::nullopt;
}

std::optional<double> SessionTimePeriod::historyAverageLive() const
{
    return historyActiveSeconds > 0 ? std::optional(historyLiveWeighted / historyActiveSeconds) : std::nullopt;
}

std::optional<double> SessionTimePeriod::coverage() const
{
    if (!historyPrompts || *historyPrompts <= 0) {
        return std::nullopt;
    }
    // The cast comes before the division, so 3 of 4 gives 0.75, not 0; 12 of 10 is capped at 1.
    return std::min(1.0, static_cast<double>(claudePrompts) / static_cast<double>(*historyPrompts));
}

double SessionTimeFolderRow::sessionSeconds() const
{
    return sumWithout(groupSeconds, SessionTimeGroup::you);
}

double secondsSince1970(Instant instant)
{
    return static_cast<double>(instant.time_since_epoch().count()) / 1e6;
}

std::optional<Instant> instantFromSecondsSince1970(double seconds)
{
    // Far inside what 64-bit microseconds hold (about ±292,000 years).
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9e12) {
        return std::nullopt;
    }
    // At the limit the product is 9e18, below the 64-bit maximum of about 9.22e18. Rounding, not
    // truncating, absorbs the small error of a fraction held as a double.
    return Instant {std::chrono::microseconds {std::llround(seconds * 1e6)}};
}

} // namespace ContextCore

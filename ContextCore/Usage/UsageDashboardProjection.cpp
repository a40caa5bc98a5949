/*
 * Builds the whole dashboard value for one service in one call. The slice comes from the report
 * itself; Devin's rows and count are then copied from the stored window for the range, while other
 * services are summed from daily rows and sessions. The daily pass fills model rows and chart
 * periods; the session pass fills project rows and a candidate list that yields the counts and the
 * newest sessions. Both passes depend on the agent key and on bounds derived from `now` in the
 * report's zone, so these are settled before either loop runs.
 */
#include "ContextCore/Usage/UsageDashboardProjection.h"

#include "ContextCore/Support/TimeZones.h"
#include "ContextCore/Usage/UsageProjectIdentity.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace ContextCore {

namespace {

// The zero padding makes text order equal date order, which the range test and the sorted period
// map in `build` rely on.
std::string dayText(date::year_month_day day)
{
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
        static_cast<unsigned>(day.day()));
}

// "yyyy-MM-dd" exactly, naming a date that exists.
std::optional<date::year_month_day> parseDay(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    // Accepts digits only, so signs and spaces are refused. The length check above keeps each
    // index inside the text, and at most four digits cannot overflow an int.
    const auto number = [&text](std::size_t from, std::size_t length) -> std::optional<int> {
        int result = 0;
        for (std::size_t index = from; index < from + length; ++index) {
            if (text[index] < '0' || text[index] > '9')
                return std::nullopt;
            result = result * 10 + (text[index] - '0');
        }
        return result;
    };
    const auto year = number(0, 4);
    const auto month = number(5, 2);
    const auto day = number(8, 2);
    if (!year || !month || !day)
        return std::nullopt;
    const date::year_month_day result {
        date::year(*year), date::month(static_cast<unsigned>(*month)), date::day(static_cast<unsigned>(*day))};
    // "2023-02-30" passes the digit checks and is rejected here.
    if (!result.ok())
        return std::nullopt;
    return result;
}

// An unknown zone name falls back to the system's zone, so `build` can always work out a today.
TimeZone zoneNamed(std::string_view name)
{
    auto zone = TimeZone::named(name);
    return zone ? *zone : systemTimeZone();
}

std::optional<Instant> parseActivity(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    // A time that does not parse ends up like a missing one, so callers handle a single undated
    // case.
    auto parsed = parseISO8601(*text);
    if (!parsed)
        return std::nullopt;
    return *parsed;
}

// Clamps before the cast, since a plain cast would turn -1 into a huge unsigned count.
std::uint64_t nonNegative(std::int64_t value)
{
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

// Days to go back from today to the first day of the range. Today counts as well, so a week is 6
// back plus today, 7 days in all. -1 means the range has no lower bound.
int stepBack(UsageRange range)
{
    switch (range) {
    case UsageRange::week:
        return 6;
    case UsageRange::month:
        return 29;
    case UsageRange::quarter:
        return 89;
    case UsageRange::all:
        break;
    }
    return -1;
}

// Needs a row with a `name()` method, so it suits project rows; model rows hold `name` as a field
// and are sorted by their own comparators.
template <class Row> void orderByGeneratedThenName(std::vector<Row>& rows)
{
    std::ranges::stable_sort(rows, [](const Row& left, const Row& right) {
        if (left.generatedTokens != right.generatedTokens)
            return left.generatedTokens > right.generatedTokens;
        return left.name() < right.name();
    });
}

// Fills only the model rows and the session count. The trend, projects, recent sessions and
// attributed count keep their defaults, and all of them do when the range has no stored window.
void devinPart(UsageDashboardProjection& projection, const LocalUsageReport& report,
    const std::optional<std::string>& model, UsageRange range)
{
    if (!report.devin)
        return;
    const auto& devin = *report.devin;
    const auto window = std::ranges::find_if(
        devin.windows, [range](const DevinUsageWindow& entry) { return entry.window == toString(range); });
    if (window == devin.windows.end())
        return;

    // One flag covers the whole Devin part, so every row gets the same `priced` value; an absent
    // flag counts as priced.
    const bool priced = devin.costAvailable.value_or(true);
    std::vector<UsageModelSummary> rows;
    for (const auto& entry : window->models) {
        if (model && entry.model != *model)
            continue;
        rows.push_back({.name = entry.model,
            .generatedTokens = nonNegative(entry.generatedTokens),
            .cacheReadTokens = nonNegative(entry.cacheReadTokens),
            .costUSD = entry.costUSD,
            .priced = priced,
            .fallback = false});
    }
    std::ranges::stable_sort(rows, [](const UsageModelSummary& left, const UsageModelSummary& right) {
        if (left.generatedTokens != right.generatedTokens)
            return left.generatedTokens > right.generatedTokens;
        return left.name < right.name;
    });
    projection.models = std::move(rows);

    if (model) {
        // With a model chosen, the count comes from that model's entry instead of the window's
        // total, and is 0 when the window does not list it.
        const auto match = std::ranges::find_if(
            window->models, [&model](const DevinUsageModel& entry) { return entry.model == *model; });
        projection.sessionCount
            = match == window->models.end() ? 0 : static_cast<std::int64_t>(nonNegative(match->sessions));
    } else {
        projection.sessionCount = static_cast<std::int64_t>(nonNegative(window->sessions));
    }
}

} // namespace

double value(UsageChartMetric metric, const UsageTotals& totals)
{
    switch (metric) {
    case UsageChartMetric::generated:
        return static_cast<double>(totals.generatedTokens());
    case UsageChartMetric::cacheRead:
        return static_cast<double>(totals.cacheReadTokens);
    case UsageChartMetric::estimatedCost:
        return totals.costUSD;
    }
    return 0;
}

std::size_t pointLimit(UsageChartScale scale)
{
    switch (scale) {
    case UsageChartScale::day:
        return 60;
    case UsageChartScale::week:
        return 52;
    case UsageChartScale::month:
        return 24;
    }
    return 60;
}

std::string UsageProjectSummary::name() const
{
    return path ? UsageProjectIdentity::name(*path) : std::string("Unattributed");
}

std::string UsageRecentSession::projectName() const
{
    return project ? UsageProjectIdentity::name(*project) : std::string("Unattributed");
}

UsageDashboardProjection UsageDashboardProjection::build(const LocalUsageReport& report, UsageService service,
    const std::optional<std::string>& model, UsageRange range, UsageChartScale scale, UsageChartMetric metric,
    Instant now)
{
    UsageDashboardProjection projection;
    // Taken before the early returns below, so the slice is filled independently of whether the
    // rest can be built.
    projection.slice = report.slice(service, model, range, now);

    if (service == UsageService::devin) {
        devinPart(projection, report, model, range);
        return projection;
    }
    const auto key = agentKey(service);
    if (!key || (report.status != "ready" && report.status != "stale"))
        return projection;

    // Day periods were cut in the report's zone, so today must be found there too: at 23:30Z a
    // Tokyo report is already on the next day.
    const auto zone = zoneNamed(report.provenance.timezone);
    const auto today = date::sys_days(localDate(now, zone));
    const auto todayText = dayText(today);
    std::optional<Instant> start;
    std::optional<std::string> startText;
    if (const auto back = stepBack(range); back >= 0) {
        // The first instant of that day in the zone, even where the zone skips its midnight.
        const auto first = today - date::days(back);
        // The same lower bound is kept twice: as an instant for session times and as text for day
        // periods. Both stay empty for the unbounded range.
        start = startOfDay(first, zone);
        startText = dayText(first);
    }
    // Compares text, inclusive at both ends. Days after today are dropped even when there is no
    // lower bound.
    const auto inRange = [&](std::string_view day) { return day <= todayText && (!startText || day >= *startText); };

    // Daily pass: model rows and the trend.
    std::map<std::string, UsageModelSummary> modelRows;
    std::map<std::string, double> periods;
    for (const auto& day : report.daily) {
        if (!inRange(day.period))
            continue;
        const auto agent
            = std::ranges::find_if(day.agents, [&key](const UsageAgent& entry) { return entry.agent == *key; });
        if (agent == day.agents.end())
            continue;

        for (const auto& entry : agent->models) {
            if (model && entry.model != *model)
                continue;
            // A new row takes only its name and flags; its sums start at zero and are added below,
            // so the first entry is not counted twice.
            auto [row, inserted] = modelRows.try_emplace(entry.model,
                UsageModelSummary {.name = entry.model, .priced = entry.priced, .fallback = entry.fallback});
            if (!inserted) {
                row->second.priced = row->second.priced && entry.priced;
                row->second.fallback = row->second.fallback || entry.fallback;
            }
            row->second.generatedTokens = saturatingAdd(row->second.generatedTokens, entry.totals.generatedTokens());
            row->second.cacheReadTokens = saturatingAdd(row->second.cacheReadTokens, entry.totals.cacheReadTokens);
            row->second.costUSD += entry.totals.costUSD;
        }

        // The chart follows the model filter: it plots that model's totals instead of the agent's,
        // and a day without the model adds no period.
        const UsageTotals* figures = &agent->totals;
        if (model) {
            const auto match = std::ranges::find_if(
                agent->models, [&model](const UsageModel& entry) { return entry.model == *model; });
            if (match == agent->models.end())
                continue;
            figures = &match->totals;
        }
        // A period that is not a real date adds nothing to the chart, although its model rows were
        // already summed above.
        const auto parsed = parseDay(day.period);
        if (!parsed)
            continue;
        std::string period;
        switch (scale) {
        case UsageChartScale::day:
            period = dayText(*parsed);
            break;
        case UsageChartScale::week: {
            // Monday on or before the day.
            const auto days = date::sys_days(*parsed);
            // The weekday difference runs from 0 to 6. Thursday 2024-05-16 goes back 3 days to
            // 2024-05-13, and Sunday 2024-05-19 goes back 6 to the same Monday. The Monday may lie
            // before the start of the range.
            period = dayText(days - (date::weekday(days) - date::Monday));
            break;
        }
        case UsageChartScale::month:
            period
                = fmt::format("{:04}-{:02}", static_cast<int>(parsed->year()), static_cast<unsigned>(parsed->month()));
            break;
        }
        // A period seen for the first time starts at 0. The map keeps its keys sorted, which puts
        // the trend in time order without a separate sort.
        periods[period] += value(metric, *figures);
    }

    for (auto& [name, row] : modelRows)
        projection.models.push_back(std::move(row));
    std::ranges::stable_sort(projection.models, [](const UsageModelSummary& left, const UsageModelSummary& right) {
        if (left.generatedTokens != right.generatedTokens)
            return left.generatedTokens > right.generatedTokens;
        return left.name < right.name;
    });

    const auto limit = pointLimit(scale);
    projection.chartTruncated = periods.size() > limit;
    // Drops from the oldest end. A quarter with data on all 90 days, charted by day, has a limit
    // of 60, so the first 30 periods are skipped. Only periods with data count towards the limit;
    // gaps are not filled.
    auto skip = periods.size() > limit ? periods.size() - limit : 0;
    for (const auto& [period, sum] : periods) {
        if (skip > 0) {
            --skip;
            continue;
        }
        projection.trend.push_back({period, sum});
    }

    // Session pass: project rows, recent sessions and counts. Entries stay references into the report
    // until the twelve newest are known.
    struct Candidate {
        std::optional<Instant> activity;
        const UsageSession* session;
        const UsageTotals* figures;
        // Position before sorting. It is the last tie-break, needed because `partial_sort` does
        // not keep equal entries in their original order.
        std::size_t order;
    };
    std::map<std::string, UsageProjectSummary, std::less<>> projectRows;
    std::vector<Candidate> recent;
    if (report.sessions) {
        for (const auto& session : *report.sessions) {
            if (session.agent != *key)
                continue;
            const auto activity = parseActivity(session.lastActivity);
            // A bounded range needs a parsed time between its start and `now`, both included.
            // Without a lower bound this test is skipped, so undated and later sessions stay in.
            if (start && (!activity || *activity < *start || *activity > now))
                continue;
            const UsageTotals* figures = &session.totals;
            if (model) {
                const auto match = std::ranges::find_if(
                    session.models, [&model](const UsageModel& entry) { return entry.model == *model; });
                if (match == session.models.end())
                    continue;
                figures = &match->totals;
            }
            const std::string_view projectKey = session.project ? std::string_view(*session.project) : "";
            // The map's transparent comparison allows a lookup by view, so a string is built only
            // when a new row is added.
            auto row = projectRows.find(projectKey);
            if (row == projectRows.end()) {
                row = projectRows.emplace(std::string(projectKey), UsageProjectSummary {}).first;
                // An empty key leaves `path` unset, and the row is then named "Unattributed".
                if (!projectKey.empty())
                    row->second.path = std::string(projectKey);
            }
            row->second.generatedTokens = saturatingAdd(row->second.generatedTokens, figures->generatedTokens());
            row->second.cacheReadTokens = saturatingAdd(row->second.cacheReadTokens, figures->cacheReadTokens);
            row->second.costUSD += figures->costUSD;
            row->second.sessions += 1;
            // Every session that passed the filters goes in, not just the newest twelve, because
            // the counts below are taken from this list.
            recent.push_back({activity, &session, figures, recent.size()});
        }
    }

    for (auto& [path, row] : projectRows)
        projection.projects.push_back(std::move(row));
    // Rows arrive in path order and the sort is stable, so two paths with equal tokens and the
    // same display name keep that order.
    orderByGeneratedThenName(projection.projects);

    projection.sessionCount = static_cast<std::int64_t>(recent.size());
    projection.attributedSessionCount = static_cast<std::int64_t>(
        std::ranges::count_if(recent, [](const Candidate& entry) { return entry.session->project.has_value(); }));

    // Newest first by the instant, not the text: "11:00+02:00" is older than "10:00Z". Times that do not
    // parse, or are missing, come last; ties by id (every entry has the same agent, so by session id),
    // then stored order.
    const auto newer = [](const Candidate& left, const Candidate& right) {
        if (left.activity.has_value() != right.activity.has_value())
            return left.activity.has_value();
        // Here either both entries have a time or neither has, so checking the left one also
        // covers reading the right.
        if (left.activity && *left.activity != *right.activity)
            return *left.activity > *right.activity;
        if (left.session->sessionID != right.session->sessionID)
            return left.session->sessionID < right.session->sessionID;
        return left.order < right.order;
    };
    // With fewer than twelve sessions this keeps the middle iterator from passing the end. Only
    // the first `kept` entries are in order afterwards, so the loop must stop there.
    const auto kept = std::min(recent.size(), recentSessionLimit);
    std::partial_sort(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(kept), recent.end(), newer);
    for (std::size_t index = 0; index < kept; ++index) {
        const auto& entry = recent[index];
        // The text is copied out of the report, so the finished projection holds no pointers into
        // it. The figures are the chosen model's when a filter is set.
        projection.recentSessions.push_back({.id = entry.session->id(),
            .project = entry.session->project,
            .lastActivity = entry.session->lastActivity,
            .generatedTokens = entry.figures->generatedTokens(),
            .cacheReadTokens = entry.figures->cacheReadTokens,
            .costUSD = entry.figures->costUSD});
    }
    return projection;
}

} // namespace ContextCore

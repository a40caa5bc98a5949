#include "ContextCore/Usage/UsageHistoryProjection.h"

#include "ContextCore/Support/TimeZones.h"
#include "ContextCore/Usage/ModelProviderClassifier.h"
#include "ContextCore/Usage/UsageProjectIdentity.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace ContextCore {

namespace {

constexpr std::string_view unattributedID = "unattributed";
constexpr std::string_view otherID = "other";
constexpr std::size_t namedVisibleSeries = 4;

// A day text's period: itself, its first seven characters, or the Monday of its week. A week day text
// that is not three numbers joined by "-" is its own period.
std::string periodKey(const std::string& day, UsageChartScale scale)
{
    switch (scale) {
    case UsageChartScale::day:
        return day;
    case UsageChartScale::month:
        return day.substr(0, std::min<std::size_t>(day.size(), 7));
    case UsageChartScale::week:
        break;
    }

    std::vector<int> numbers;
    std::size_t start = 0;
    while (start <= day.size()) {
        const auto end = std::min(day.find('-', start), day.size());
        const std::string_view piece(day.data() + start, end - start);
        if (!piece.empty()) {
            int number = 0;
            const auto [rest, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
            if (error == std::errc() && rest == piece.data() + piece.size())
                numbers.push_back(number);
        }
        start = end + 1;
    }
    if (numbers.size() != 3 || numbers[1] < 1 || numbers[1] > 12 || numbers[2] < 1 || numbers[2] > 31
        || numbers[0] < -32767 || numbers[0] > 32767)
        return day;
    // An out-of-month day counts on into the next month, as the calendar does.
    const auto days = date::sys_days(date::year(numbers[0]) / date::month(static_cast<unsigned>(numbers[1]))
        / date::day(static_cast<unsigned>(numbers[2])));
    const date::year_month_day monday {days - (date::weekday(days) - date::Monday)};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(monday.year()), static_cast<unsigned>(monday.month()),
        static_cast<unsigned>(monday.day()));
}

class Tables {
public:
    Tables() { labels_.emplace(unattributedID, "Unattributed"); }

    void label(const std::string& id, std::string text) { labels_.insert_or_assign(id, std::move(text)); }

    void add(const std::string& period, const std::string& series, double amount)
    {
        buckets_[period][series] += amount;
        totals_[series] += amount;
    }

    void ensureBucket(const std::string& period) { buckets_.try_emplace(period); }

    void finish(UsageHistoryProjection& projection, UsageChartScale scale) const
    {
        for (const auto& [id, amount] : totals_) {
            projection.total += amount;
            const auto label = labels_.find(id);
            projection.series.push_back({id, label == labels_.end() ? id : label->second, amount});
        }
        if (const auto entry = totals_.find(std::string(unattributedID)); entry != totals_.end())
            projection.unattributed = entry->second;
        std::ranges::stable_sort(
            projection.series, [](const UsageHistorySeries& left, const UsageHistorySeries& right) {
                if (left.value != right.value)
                    return left.value > right.value;
                return left.id < right.id;
            });
        projection.buckets = condense(scale);
    }

private:
    // The oldest periods past the scale's limit merge into one "Earlier" bucket, so the limit holds.
    std::vector<UsageHistoryBucket> condense(UsageChartScale scale) const
    {
        std::vector<UsageHistoryBucket> ordered;
        for (const auto& [period, values] : buckets_)
            ordered.push_back({period, values});
        const auto limit = pointLimit(scale);
        if (ordered.size() <= limit)
            return ordered;
        const auto merged = ordered.size() - limit + 1;
        UsageHistoryBucket earlier {"Earlier", {}};
        for (std::size_t index = 0; index < merged; ++index)
            for (const auto& [id, amount] : ordered[index].values)
                earlier.values[id] += amount;
        std::vector<UsageHistoryBucket> result {std::move(earlier)};
        result.insert(result.end(), std::make_move_iterator(ordered.begin() + static_cast<std::ptrdiff_t>(merged)),
            std::make_move_iterator(ordered.end()));
        return result;
    }

    std::map<std::string, std::map<std::string, double>> buckets_;
    std::map<std::string, double> totals_;
    std::map<std::string, std::string> labels_;
};

std::pair<std::string, std::string> modelSeries(const std::string& model, UsageHistoryGrouping grouping)
{
    if (grouping == UsageHistoryGrouping::provider) {
        auto label = ModelProviderClassifier::label(model);
        return {"provider:" + label, label};
    }
    return {"model:" + model, model};
}

// Splits one figure over its parts; what they do not account for is unattributed. Parts that add up
// to more than the whole (beyond the tolerance) are not trusted, and the whole goes unattributed.
void addParts(Tables& tables, const std::string& period, double whole,
    std::vector<std::pair<std::string, double>> parts, double tolerance)
{
    double sum = 0;
    for (const auto& part : parts)
        sum += part.second;
    if (whole + tolerance < sum) {
        parts.clear();
        sum = 0;
    }
    if (whole - sum > 0)
        parts.emplace_back(std::string(unattributedID), whole - sum);
    for (const auto& [series, amount] : parts)
        if (amount > 0)
            tables.add(period, series, amount);
}

double devinFigure(std::int64_t generated, std::int64_t cacheRead, UsageChartMetric metric)
{
    const auto figure = metric == UsageChartMetric::cacheRead ? cacheRead : generated;
    return figure < 0 ? 0.0 : static_cast<double>(figure);
}

bool selected(const std::set<std::string>& agents, const std::string& agent)
{
    return agents.empty() || agents.contains(agent);
}

} // namespace

double UsageHistoryBucket::total() const
{
    double sum = 0;
    for (const auto& [id, amount] : values)
        sum += amount;
    return sum;
}

UsageHistoryProjection UsageHistoryProjection::build(const LocalUsageReport& report,
    const std::set<std::string>& agents, UsageRange range, UsageChartScale scale, UsageHistoryGrouping grouping,
    UsageChartMetric metric, Instant now)
{
    UsageHistoryProjection projection;
    projection.grouping = grouping;
    projection.metric = metric;
    Tables tables;
    const auto& timezone = report.provenance.timezone;
    const auto bounds = dayBounds(range, now, timezone);
    const auto inRange = [&bounds](std::string_view day) { return !bounds || bounds->contains(day); };

    if (grouping == UsageHistoryGrouping::project) {
        auto zone = TimeZone::named(timezone);
        if (!zone)
            zone = systemTimeZone();
        for (const auto& session : report.sessions.value_or(std::vector<UsageSession> {})) {
            if (!selected(agents, session.agent) || !session.lastActivity)
                continue;
            const auto activity = parseISO8601(*session.lastActivity);
            if (!activity || *activity > now)
                continue;
            const auto local = localDate(*activity, *zone);
            const auto day = fmt::format("{:04}-{:02}-{:02}", static_cast<int>(local.year()),
                static_cast<unsigned>(local.month()), static_cast<unsigned>(local.day()));
            if (!inRange(day))
                continue;
            std::string series(unattributedID);
            if (session.project) {
                series = "project:" + *session.project;
                tables.label(series, UsageProjectIdentity::name(*session.project));
            }
            tables.add(periodKey(day, scale), series, ContextCore::value(metric, session.totals));
        }
        tables.finish(projection, scale);
        return projection;
    }

    for (const auto& day : report.daily) {
        if (!inRange(day.period))
            continue;
        const auto period = periodKey(day.period, scale);
        for (const auto& agent : day.agents) {
            if (!selected(agents, agent.agent))
                continue;
            std::vector<std::pair<std::string, double>> parts;
            for (const auto& model : agent.models) {
                auto [series, label] = modelSeries(model.model, grouping);
                tables.label(series, std::move(label));
                const auto amount = ContextCore::value(metric, model.totals);
                const auto existing = std::ranges::find(parts, series, &std::pair<std::string, double>::first);
                if (existing == parts.end())
                    parts.emplace_back(std::move(series), amount);
                else
                    existing->second += amount;
            }
            // Costs are floating-point sums: a millionth of slack keeps models that add up to their agent.
            addParts(tables, period, ContextCore::value(metric, agent.totals), std::move(parts), 0.000001);
            tables.ensureBucket(period);
        }
    }

    const auto& devin = report.devin;
    if (metric != UsageChartMetric::estimatedCost && selected(agents, "devin") && devin
        && (devin->status == "ready" || devin->status == "empty")) {
        std::set<std::string> ownDevinDays;
        for (const auto& day : report.daily)
            if (std::ranges::any_of(day.agents, [](const UsageAgent& agent) { return agent.agent == "devin"; }))
                ownDevinDays.insert(day.period);
        const auto devinBounds = dayBounds(range, now, systemTimeZone().name());
        for (const auto& day : devin->daily.value_or(std::vector<DevinUsageDay> {})) {
            if (devinBounds && !devinBounds->contains(day.period))
                continue;
            if (ownDevinDays.contains(day.period))
                continue;
            const auto period = periodKey(day.period, scale);
            std::vector<std::pair<std::string, double>> parts;
            for (const auto& model : day.models) {
                auto [series, label] = modelSeries(model.model, grouping);
                tables.label(series, std::move(label));
                const auto amount = devinFigure(model.generatedTokens, model.cacheReadTokens, metric);
                const auto existing = std::ranges::find(parts, series, &std::pair<std::string, double>::first);
                if (existing == parts.end())
                    parts.emplace_back(std::move(series), amount);
                else
                    existing->second += amount;
            }
            addParts(
                tables, period, devinFigure(day.generatedTokens, day.cacheReadTokens, metric), std::move(parts), 0);
        }
    }

    tables.finish(projection, scale);
    return projection;
}

UsageHistoryProjection UsageHistoryProjection::build(const DevinUsage& devin, UsageRange range, UsageChartScale scale,
    UsageHistoryGrouping grouping, UsageChartMetric metric, Instant now)
{
    const auto carrier = LocalUsageReport::unavailable("", now, systemTimeZone().name()).withDevin(devin);
    return build(carrier, {"devin"}, range, scale, grouping, metric, now);
}

std::vector<UsageHistorySeries> UsageHistoryProjection::visibleSeries() const
{
    if (series.size() <= namedVisibleSeries + 1)
        return series;
    std::vector<UsageHistorySeries> visible(series.begin(), series.begin() + namedVisibleSeries);
    double rest = 0;
    for (std::size_t index = namedVisibleSeries; index < series.size(); ++index)
        rest += series[index].value;
    visible.push_back({std::string(otherID), fmt::format("Other ({})", series.size() - namedVisibleSeries), rest});
    return visible;
}

double UsageHistoryProjection::value(const UsageHistoryBucket& bucket, std::string_view seriesID) const
{
    if (seriesID != otherID) {
        const auto entry = bucket.values.find(std::string(seriesID));
        return entry == bucket.values.end() ? 0 : entry->second;
    }
    const auto named = std::min(series.size(), namedVisibleSeries);
    double rest = 0;
    for (const auto& [id, amount] : bucket.values)
        if (std::none_of(series.begin(), series.begin() + static_cast<std::ptrdiff_t>(named),
                [&id](const UsageHistorySeries& entry) { return entry.id == id; }))
            rest += amount;
    return rest;
}

} // namespace ContextCore

/*
 * Turns a usage report into the series and period buckets of a history chart. Project grouping
 * places whole sessions on the day of their last activity; the other groupings split daily agent
 * rows by model and may then add Devin's day records. Both paths write into one Tables, whose
 * finish must come last because it totals and sorts the series and merges the oldest buckets.
 * visibleSeries and value rely on that order, as the first four series are the ones shown by name.
 */
#include "ContextCore/Usage/UsageHistoryProjection.h"

#include "ContextCore/Support/TimeZones.h"
#include "ContextCore/Usage/ModelProviderClassifier.h"
#include "ContextCore/Usage/UsageProjectIdentity.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

namespace ContextCore {

namespace {

constexpr std::string_view unattributedID = "unattributed";
constexpr std::string_view otherID = "other";
constexpr std::size_t namedVisibleSeries = 4;

std::string dayText(date::year_month_day day)
{
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
        static_cast<unsigned>(day.day()));
}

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
            // A piece counts only when the whole of it parses, so "1x" is dropped rather than read
            // as 1, and "2024-05-1x" ends with two numbers and stays its own period.
            if (error == std::errc() && rest == piece.data() + piece.size())
                numbers.push_back(number);
        }
        start = end + 1;
    }
    // The limits are checked before the date types are built, as date::year holds only -32767 to
    // 32767. Day 31 passes in a 30-day month: "2024-04-31" counts on to 1 May, whose Monday is
    // 2024-04-29.
    if (numbers.size() != 3 || numbers[1] < 1 || numbers[1] > 12 || numbers[2] < 1 || numbers[2] > 31
        || numbers[0] < -32767 || numbers[0] > 32767)
        return day;
    // An out-of-month day counts on into the next month, as the calendar does.
    const auto days = date::sys_days(date::year(numbers[0]) / date::month(static_cast<unsigned>(numbers[1]))
        / date::day(static_cast<unsigned>(numbers[2])));
    // The difference of two weekdays is 0 to 6 days, never negative, so this is the Monday on or
    // before the day: Wednesday 2024-05-01 goes back 2 and Sunday 2024-05-05 goes back 6, both to
    // 2024-04-29.
    const date::year_month_day monday {days - (date::weekday(days) - date::Monday)};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(monday.year()), static_cast<unsigned>(monday.month()),
        static_cast<unsigned>(monday.day()));
}

// The working tables: series are interned to indices, so a bucket is a row of values (NaN where the
// series has no entry) and only the buckets that survive condensing become maps of ids.
class Tables {
public:
    // The index of a series id, made on first use.
    std::size_t series(const std::string& id)
    {
        // The new index is the size before the append, the slot the id is about to fill. ids_ and
        // totals_ must grow together, since one index is used in both.
        const auto [entry, inserted] = index_.try_emplace(id, ids_.size());
        if (inserted) {
            ids_.push_back(id);
            totals_.push_back(absent());
        }
        return entry->second;
    }

    void add(const std::string& period, std::size_t series, double amount) { add(bucket(period), series, amount); }

    // A bucket's row, which stays where it is while the table grows.
    std::vector<double>& bucket(const std::string& period) { return buckets_[period]; }

    void add(std::vector<double>& row, std::size_t series, double amount)
    {
        // A row grows only when a series past its end is added, and then to the number of ids
        // known by now, so rows can differ in length. The index must come from series().
        if (row.size() <= series)
            row.resize(ids_.size(), absent());
        // NaN plus a number stays NaN, so the first amount replaces the marker instead of being
        // added to it. An amount of 0 replaces it too, which makes the series present with the
        // value 0.
        row[series] = std::isnan(row[series]) ? amount : row[series] + amount;
        totals_[series] = std::isnan(totals_[series]) ? amount : totals_[series] + amount;
    }

    // Gives a period without amounts an empty row, so it still appears as a bucket with no values.
    // An existing row is left as it is.
    void ensureBucket(const std::string& period) { buckets_.try_emplace(period); }

    void finish(UsageHistoryProjection& projection, UsageChartScale scale, UsageHistoryGrouping grouping)
    {
        for (std::size_t series = 0; series < ids_.size(); ++series) {
            // An id can be interned without receiving an amount, for example when its parts were 0
            // or addParts discarded them; such a series is left out.
            if (std::isnan(totals_[series]))
                continue;
            projection.total += totals_[series];
            if (ids_[series] == unattributedID)
                projection.unattributed = totals_[series];
            projection.series.push_back({ids_[series], label(ids_[series], grouping), totals_[series]});
        }
        std::ranges::stable_sort(
            projection.series, [](const UsageHistorySeries& left, const UsageHistorySeries& right) {
                if (left.value != right.value)
                    return left.value > right.value;
                return left.id < right.id;
            });
        projection.buckets = condense(scale);
    }

private:
    static double absent() { return std::numeric_limits<double>::quiet_NaN(); }

    // Every label follows from its id: the model name, the provider label, the project's display name.
    static std::string label(const std::string& id, UsageHistoryGrouping grouping)
    {
        if (id == unattributedID)
            return "Unattributed";
        // The label starts after the first colon, so a later colon in a model name is kept. An id
        // with no colon is returned whole, as npos + 1 wraps to 0.
        const auto colon = id.find(':');
        const auto rest = id.substr(colon + 1);
        // Two paths that end in the same folder name share a label here, while their ids keep them
        // separate series.
        if (grouping == UsageHistoryGrouping::project)
            return UsageProjectIdentity::name(rest);
        return rest;
    }

    UsageHistoryBucket bucket(std::string period, const std::vector<double>& row) const
    {
        UsageHistoryBucket result {std::move(period), {}};
        for (std::size_t series = 0; series < row.size(); ++series)
            if (!std::isnan(row[series]))
                result.values.emplace(ids_[series], row[series]);
        return result;
    }

    // The oldest periods past the scale's limit merge into one "Earlier" bucket, so the limit holds.
    std::vector<UsageHistoryBucket> condense(UsageChartScale scale) const
    {
        const auto limit = pointLimit(scale);
        std::vector<UsageHistoryBucket> result;
        auto entry = buckets_.begin();
        // One more than the excess is merged to make room for the merged bucket itself: with a
        // limit of 12 and 15 periods, the 4 oldest merge and 11 remain, 12 in all. The map's key
        // order puts "yyyy-MM-dd" texts oldest first.
        if (buckets_.size() > limit) {
            std::vector<double> earlier(ids_.size(), absent());
            for (std::size_t merged = 0; merged < buckets_.size() - limit + 1; ++merged, ++entry)
                for (std::size_t series = 0; series < entry->second.size(); ++series)
                    if (!std::isnan(entry->second[series]))
                        earlier[series] = std::isnan(earlier[series]) ? entry->second[series]
                                                                      : earlier[series] + entry->second[series];
            result.push_back(bucket("Earlier", earlier));
        }
        for (; entry != buckets_.end(); ++entry)
            result.push_back(bucket(entry->first, entry->second));
        return result;
    }

    std::unordered_map<std::string, std::size_t> index_;
    std::vector<std::string> ids_;
    std::vector<double> totals_; // NaN: the series was never added to
    std::map<std::string, std::vector<double>> buckets_;
};

// Series of model names, interned by name so that a provider label is worked out once per name.
class ModelSeries {
public:
    ModelSeries(Tables& tables, UsageHistoryGrouping grouping)
        : tables_(tables)
        , grouping_(grouping)
    {
    }

    std::size_t operator()(std::string_view model)
    {
        const auto known = byName_.find(model);
        if (known != byName_.end())
            return known->second;
        const auto id = grouping_ == UsageHistoryGrouping::provider
            ? "provider:" + ModelProviderClassifier::label(model)
            : "model:" + std::string(model);
        const auto series = tables_.series(id);
        byName_.emplace(model, series);
        return series;
    }

private:
    Tables& tables_;
    UsageHistoryGrouping grouping_;
    std::unordered_map<std::string_view, std::size_t> byName_; // views into the report
};

// Splits one figure over its parts; what they do not account for is unattributed. Parts that add up
// to more than the whole (beyond the tolerance) are not trusted, and the whole goes unattributed.
void addParts(Tables& tables, const std::string& period, double whole,
    std::vector<std::pair<std::size_t, double>>& parts, double tolerance)
{
    double sum = 0;
    for (const auto& part : parts)
        sum += part.second;
    // With a whole of 100, a tolerance of 0 and parts of 60 and 50, the sum of 110 is too high:
    // the parts are dropped and the full 100 becomes unattributed below.
    if (whole + tolerance < sum) {
        parts.clear();
        sum = 0;
    }
    // With a whole of 100 and parts of 60 and 30, the missing 10 becomes a part of its own. Parts
    // that exceed the whole within the tolerance give a negative difference, and nothing is added.
    if (whole - sum > 0)
        parts.emplace_back(tables.series(std::string(unattributedID)), whole - sum);
    for (const auto& [series, amount] : parts)
        if (amount > 0)
            tables.add(period, series, amount);
}

// Keeps one entry per series. Under provider grouping two models of one provider share a series,
// so amounts of 30 and 20 become a single part of 50.
void addPart(std::vector<std::pair<std::size_t, double>>& parts, std::size_t series, double amount)
{
    const auto existing = std::ranges::find(parts, series, &std::pair<std::size_t, double>::first);
    if (existing == parts.end())
        parts.emplace_back(series, amount);
    else
        existing->second += amount;
}

// Any metric other than cacheRead gets the generated tokens; build does not come here for
// estimatedCost. A negative count becomes 0, so it cannot lower a sum.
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

    // A session's whole amount lands on its last day, even if it ran over several. This path
    // returns before Devin's records are read, so they never show under project grouping.
    if (grouping == UsageHistoryGrouping::project) {
        // The same choice of zone as in dayBounds, so a session's day and the range's bounds are
        // dates in one zone.
        auto zone = TimeZone::named(timezone);
        if (!zone)
            zone = systemTimeZone();
        std::unordered_map<std::string_view, std::size_t> projectSeries; // views into the report
        std::optional<std::size_t> unattributed;
        // The pointers stay valid while other periods are added, because a std::map does not move
        // its elements. A null pointer records that the day is out of range, so later sessions of
        // that day are skipped without a new test.
        std::unordered_map<std::int64_t, std::vector<double>*> dayBuckets; // local date → its bucket, or none
        static const std::vector<UsageSession> noSessions;
        for (const auto& session : report.sessions ? *report.sessions : noSessions) {
            if (!selected(agents, session.agent) || !session.lastActivity)
                continue;
            const auto activity = parseISO8601(*session.lastActivity);
            // Under `all` there is no last day, so the range test alone would let a session dated
            // after now through.
            if (!activity || *activity > now)
                continue;
            // Many sessions share a day: its range test and bucket are worked out once.
            const auto date = date::sys_days(localDate(*activity, *zone)).time_since_epoch().count();
            auto dayBucket = dayBuckets.find(date);
            if (dayBucket == dayBuckets.end()) {
                const auto day = dayText(date::year_month_day(date::sys_days(date::days(date))));
                dayBucket
                    = dayBuckets.emplace(date, inRange(day) ? &tables.bucket(periodKey(day, scale)) : nullptr).first;
            }
            if (!dayBucket->second)
                continue;
            std::size_t series = 0;
            if (session.project) {
                const auto known = projectSeries.find(*session.project);
                if (known != projectSeries.end())
                    series = known->second;
                else
                    series = projectSeries.emplace(*session.project, tables.series("project:" + *session.project))
                                 .first->second;
            } else {
                if (!unattributed)
                    unattributed = tables.series(std::string(unattributedID));
                series = *unattributed;
            }
            tables.add(*dayBucket->second, series, ContextCore::value(metric, session.totals));
        }
        tables.finish(projection, scale, grouping);
        return projection;
    }

    // Serves both loops below, so a model name found in agent rows and in Devin's records falls
    // into the same series.
    ModelSeries modelSeries(tables, grouping);
    std::vector<std::pair<std::size_t, double>> parts;
    for (const auto& day : report.daily) {
        if (!inRange(day.period))
            continue;
        const auto period = periodKey(day.period, scale);
        for (const auto& agent : day.agents) {
            if (!selected(agents, agent.agent))
                continue;
            parts.clear();
            for (const auto& model : agent.models)
                addPart(parts, modelSeries(model.model), ContextCore::value(metric, model.totals));
            // Costs are floating-point sums: a millionth of slack keeps models that add up to their agent.
            addParts(tables, period, ContextCore::value(metric, agent.totals), parts, 0.000001);
            // addParts adds nothing for an agent whose figure is 0, yet the period should still
            // show. Devin's records below get no such bucket.
            tables.ensureBucket(period);
        }
    }

    const auto& devin = report.devin;
    if (metric != UsageChartMetric::estimatedCost && selected(agents, "devin") && devin
        && (devin->status == "ready" || devin->status == "empty")) {
        // Days, not chart periods, decide which source counts: a month bucket can hold agent rows
        // for one day and Devin's records for another, but no day is counted from both. The days
        // are collected without the range test.
        std::set<std::string> ownDevinDays;
        for (const auto& day : report.daily)
            if (std::ranges::any_of(day.agents, [](const UsageAgent& agent) { return agent.agent == "devin"; }))
                ownDevinDays.insert(day.period);
        // Devin's days are tested against today in the system's zone, while the report's rows use
        // the report's own, so the two ranges can differ by a day.
        const auto devinBounds = dayBounds(range, now, systemTimeZone().name());
        static const std::vector<DevinUsageDay> noDays;
        for (const auto& day : devin->daily ? *devin->daily : noDays) {
            if (devinBounds && !devinBounds->contains(day.period))
                continue;
            if (ownDevinDays.contains(day.period))
                continue;
            const auto period = periodKey(day.period, scale);
            parts.clear();
            for (const auto& model : day.models)
                addPart(
                    parts, modelSeries(model.model), devinFigure(model.generatedTokens, model.cacheReadTokens, metric));
            addParts(tables, period, devinFigure(day.generatedTokens, day.cacheReadTokens, metric), parts, 0);
        }
    }

    tables.finish(projection, scale, grouping);
    return projection;
}

UsageHistoryProjection UsageHistoryProjection::build(const DevinUsage& devin, UsageRange range, UsageChartScale scale,
    UsageHistoryGrouping grouping, UsageChartMetric metric, Instant now)
{
    // The main build reads Devin's records from a report, so they are attached to a placeholder
    // one. The agent set passed with it must hold "devin", the key the main build checks before
    // reading them.
    const auto carrier = LocalUsageReport::unavailable("", now, systemTimeZone().name()).withDevin(devin);
    return build(carrier, {"devin"}, range, scale, grouping, metric, now);
}

std::vector<UsageHistorySeries> UsageHistoryProjection::visibleSeries() const
{
    // Five series are all shown by name, since an "Other (1)" would take up the same place as the
    // fifth.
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
    // The min keeps the end iterator inside the list when there are fewer than four series. The
    // bucket's named values and this rest add up to its total().
    const auto named = std::min(series.size(), namedVisibleSeries);
    double rest = 0;
    for (const auto& [id, amount] : bucket.values)
        if (std::none_of(series.begin(), series.begin() + static_cast<std::ptrdiff_t>(named),
                [&id](const UsageHistorySeries& entry) { return entry.id == id; }))
            rest += amount;
    return rest;
}

} // namespace ContextCore

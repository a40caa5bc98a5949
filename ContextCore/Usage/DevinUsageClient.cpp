/*
 * Scans a local session database and adds up its token counts by time range, by day and by model.
 * An outer query walks the sessions, and a second prepared statement is bound afresh for each one
 * to yield its deduplicated messages. An accepted message goes into its day's Aggregation and into
 * every range that reaches back far enough; the aggregations become report rows only after the
 * scan is complete. One deadline covers opening, preparing and stepping, and a failure in any of
 * these returns an error instead of partial counts.
 */
#include "ContextCore/Usage/DevinUsageClient.h"

#include "ContextCore/Support/HomeFolder.h"
#include "ContextCore/Support/ReadOnlyDatabase.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace ContextCore {

namespace {

constexpr std::string_view sourceLabel = "Devin CLI sessions.db \u00b7 read-only";

// The model read here is handed to messagesQuery as ?2, the name used when no node of a message
// gives one. The order of the sessions does not affect the sums.
constexpr SqlText sessionsQuery = "SELECT id, COALESCE(model, '') FROM sessions ORDER BY last_activity_at DESC";

// One row per assistant message: the nodes of one message id count once, with each metric's largest
// value and the earliest creation. A node without an id is a message of its own (grouping by the id
// alone would fold all of a session's id-less messages into one).
constexpr SqlText messagesQuery
    = "SELECT COALESCE(MAX(json_extract(chat_message, '$.metadata.generation_model')), ?2),\n"
      "       MIN(created_at),\n"
      "       COALESCE(MAX(json_extract(chat_message, '$.metadata.metrics.input_tokens')), 0),\n"
      "       COALESCE(MAX(json_extract(chat_message, '$.metadata.metrics.output_tokens')), 0),\n"
      "       COALESCE(MAX(json_extract(chat_message, '$.metadata.metrics.cache_read_tokens')), 0),\n"
      "       COALESCE(MAX(json_extract(chat_message, '$.metadata.metrics.cache_creation_tokens')), 0)\n"
      "  FROM message_nodes\n"
      " WHERE session_id = ?1\n"
      "   AND json_extract(chat_message, '$.role') = 'assistant'\n"
      "   AND json_extract(chat_message, '$.metadata.metrics.input_tokens') IS NOT NULL\n"
      " GROUP BY json_extract(chat_message, '$.message_id'),\n"
      "          CASE WHEN json_extract(chat_message, '$.message_id') IS NULL THEN rowid END";

// Addition overflows only when both operands have the same sign, so the sign of the right one
// tells which limit to return.
std::int64_t saturatingAdd(std::int64_t left, std::int64_t right)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(left, right, &sum))
        return right < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return sum;
}

// Session ids are kept as a set so that a session with many messages counts once.
struct ModelAggregation {
    std::set<std::string> sessions;
    std::int64_t generated = 0;
    std::int64_t cache = 0;
};

struct Aggregation {
    std::set<std::string> sessions;
    std::int64_t generated = 0;
    std::int64_t cache = 0;
    std::map<std::string, ModelAggregation> models;

    // Adds one message to the overall sums and to its model's. A session that used two models
    // counts once overall but once under each model, so the model rows' session counts can add up
    // to more than the total.
    void add(const std::string& session, const std::string& model, std::int64_t generatedTokens,
        std::int64_t cacheReadTokens)
    {
        sessions.insert(session);
        generated = saturatingAdd(generated, generatedTokens);
        cache = saturatingAdd(cache, cacheReadTokens);
        auto& entry = models[model];
        entry.sessions.insert(session);
        entry.generated = saturatingAdd(entry.generated, generatedTokens);
        entry.cache = saturatingAdd(entry.cache, cacheReadTokens);
    }

    std::vector<DevinUsageModel> modelRows() const
    {
        std::vector<DevinUsageModel> rows;
        rows.reserve(models.size());
        for (const auto& [name, entry] : models)
            rows.push_back({.model = name,
                .sessions = static_cast<std::int64_t>(entry.sessions.size()),
                .generatedTokens = entry.generated,
                .cacheReadTokens = entry.cache,
                .costUSD = 0});
        // Largest generated count first; equal counts fall back to the name, which is unique here
        // because the rows come from map keys.
        std::ranges::stable_sort(rows, [](const DevinUsageModel& left, const DevinUsageModel& right) {
            if (left.generatedTokens != right.generatedTokens)
                return left.generatedTokens > right.generatedTokens;
            return left.model < right.model;
        });
        return rows;
    }
};

// Zero padding makes text order equal date order for four-digit years, which the days map in load
// relies on to list days oldest first.
std::string dayText(date::year_month_day day)
{
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
        static_cast<unsigned>(day.day()));
}

} // namespace

std::string errorDescription(DevinUsageError error)
{
    switch (error) {
    case DevinUsageError::unreadable:
        return "Devin's local session index could not be read.";
    case DevinUsageError::timedOut:
        return "Devin's local session scan exceeded its 30-second limit.";
    }
    return {};
}

std::expected<DevinUsage, DevinUsageError> DevinUsageClient::load(std::stop_token stopToken) const
{
    return load(std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()),
        systemTimeZone(), std::move(stopToken));
}

std::expected<DevinUsage, DevinUsageError> DevinUsageClient::load(
    Instant now, const TimeZone& zone, std::stop_token stopToken) const
{
    const auto location = databaseURL.value_or(
        home.value_or(currentHomeFolder()) / ".local" / "share" / "devin" / "cli" / "sessions.db");
    // Checked before the open so that a missing or unreadable file gives an "unavailable" result;
    // past this point the same trouble is an error.
    if (::access(location.c_str(), R_OK) != 0)
        return DevinUsage {.status = "unavailable",
            .source = std::string(sourceLabel),
            .windows = {},
            .daily = std::vector<DevinUsageDay> {},
            .limitations = {"Devin's local sessions.db is not available."},
            .costAvailable = false};

    const auto limits = DatabaseLimits::within(deadline, stopToken);
    // Whatever ends the scan early, the deadline decides whether it was the time limit.
    const auto failure = [&limits] {
        return std::unexpected(std::chrono::steady_clock::now() >= limits.deadline ? DevinUsageError::timedOut
                                                                                   : DevinUsageError::unreadable);
    };

    auto database = ReadOnlyDatabase::open(location, limits);
    if (!database)
        return failure();
    auto sessions = database->prepare(sessionsQuery);
    if (!sessions)
        return failure();
    auto messages = database->prepare(messagesQuery);
    if (!messages)
        return failure();

    // Range starts: the first instant of today and the 6, 29 and 89 days before, in `zone` (a day whose
    // midnight the zone skips starts when the clocks jump).
    const auto today = date::sys_days(localDate(now, zone));
    // The current day is part of each bounded range, hence 6, 29 and 89: on 2025-03-10, "1w"
    // starts on 2025-03-04 and "30d" on 2025-02-09. "all" has no start and takes everything.
    const std::array<std::pair<std::string_view, std::optional<Instant>>, 4> ranges {
        std::pair {std::string_view("1w"), std::optional(startOfDay(today - date::days(6), zone))},
        std::pair {std::string_view("30d"), std::optional(startOfDay(today - date::days(29), zone))},
        std::pair {std::string_view("90d"), std::optional(startOfDay(today - date::days(89), zone))},
        std::pair {std::string_view("all"), std::optional<Instant>()},
    };
    // Paired with ranges by index, so both arrays must keep the same length and order.
    std::array<Aggregation, 4> windows;
    std::map<std::string, Aggregation> days;
    // Set once a message passes the time check; sessions without such a message still leave the
    // result "empty".
    bool counted = false;
    const auto nowSeconds = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();

    for (;;) {
        const auto sessionStep = sessions->step();
        if (!sessionStep)
            return failure();
        if (*sessionStep == StepResult::done)
            break;
        const auto id = sessions->columnText(0);
        if (!id)
            continue;
        const auto sessionModel = sessions->columnText(1).value_or("");
        // The sessions statement stays on its current row while messages runs, so the two need to
        // be separate statements.
        if (!messages->bind(1, *id) || !messages->bind(2, sessionModel))
            return failure();

        for (;;) {
            const auto messageStep = messages->step();
            if (!messageStep) {
                messages->reset();
                return failure();
            }
            if (*messageStep == StepResult::done)
                break;

            auto model = messages->columnText(0).value_or("");
            // Reached when neither the message nor its session names a model, since sessionsQuery
            // turns a missing model into an empty text.
            if (model.empty())
                model = "Unidentified model";
            const auto created = messages->columnInt64(1);
            // Creation times are whole seconds. Zero, negative and future ones leave the message
            // out of both the days and the ranges.
            if (created < 1 || created > nowSeconds)
                continue;
            const Instant time {std::chrono::seconds(created)};
            // Negative metrics count as zero, so one bad value cannot lower the sums.
            const auto input = std::max<std::int64_t>(messages->columnInt64(2), 0);
            const auto output = std::max<std::int64_t>(messages->columnInt64(3), 0);
            const auto cacheRead = std::max<std::int64_t>(messages->columnInt64(4), 0);
            const auto cacheCreation = std::max<std::int64_t>(messages->columnInt64(5), 0);
            // "Generated" takes in everything but cache reads: input 100, cache creation 20 and
            // output 30 give 150.
            const auto generated = saturatingAdd(saturatingAdd(input, cacheCreation), output);
            counted = true;

            days[dayText(localDate(time, zone))].add(*id, model, generated, cacheRead);
            // The ranges overlap: a message from ten days ago goes into "30d", "90d" and "all",
            // but not "1w".
            for (std::size_t index = 0; index < ranges.size(); ++index)
                if (!ranges[index].second || time >= *ranges[index].second)
                    windows[index].add(*id, model, generated, cacheRead);
        }
        // SQLite refuses new bindings on a stepped statement until it is reset, so the next
        // session's binds depend on this.
        messages->reset();
    }

    DevinUsage usage {.status = counted ? "ready" : "empty",
        .source = std::string(sourceLabel),
        .windows = {},
        .daily = std::vector<DevinUsageDay> {},
        .limitations = {"Devin tokens join local history; provider allowance remains a separate account reading.",
            "Token metrics are deduplicated by message ID. Cost is unavailable without verified provider billing "
            "rates."},
        .costAvailable = false};
    // All four ranges are written, with zeros where nothing was counted.
    for (std::size_t index = 0; index < ranges.size(); ++index)
        usage.windows.push_back({.window = std::string(ranges[index].first),
            .sessions = static_cast<std::int64_t>(windows[index].sessions.size()),
            .generatedTokens = windows[index].generated,
            .cacheReadTokens = windows[index].cache,
            .costUSD = 0,
            .models = windows[index].modelRows()});
    // Days without a counted message have no row; readers must not expect an unbroken run of
    // dates.
    for (const auto& [period, day] : days)
        usage.daily->push_back({.period = period,
            .sessions = static_cast<std::int64_t>(day.sessions.size()),
            .generatedTokens = day.generated,
            .cacheReadTokens = day.cache,
            .models = day.modelRows()});
    return usage;
}

} // namespace ContextCore

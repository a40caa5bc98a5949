/*
 * Decodes a usage report from JSON and answers queries on it: which models a service used in a
 * range, and the totals and daily points for one service or model. Each decode reads its fields
 * through a FieldReader, which keeps the first fault and lets reading go on with fallback values
 * until finish returns either the record or that fault. Queries take most services from the daily
 * rows, matched by agent key and cut to the range in the report's own zone. Devin takes a separate
 * path, where totals come from ready-made windows and only the points come from days.
 */
#include "ContextCore/Usage/LocalUsageReport.h"

#include "ContextCore/Support/TimeZones.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

namespace ContextCore {

namespace {

// Reads the fields of one JSON object, keeping the first fault; `finish` turns the record into the
// decode's result. Required readers refuse absence and null, optional ones take both as absent.
class FieldReader {
public:
    // JSON that is not an object is recorded as the first fault, so whatever the later reads
    // report, finish returns this one.
    explicit FieldReader(const StrictJson& json)
        : object_(json)
    {
        if (auto object = json.object(); !object)
            fault_ = object.error();
    }

    std::string text(std::string_view key) { return take(object_[key].string(), std::string {}); }
    std::uint64_t uint64(std::string_view key) { return take(object_[key].uint64(), std::uint64_t {0}); }
    std::int64_t int64(std::string_view key) { return take(object_[key].int64(), std::int64_t {0}); }
    double number(std::string_view key) { return take(object_[key].number(), 0.0); }
    bool boolean(std::string_view key) { return take(object_[key].boolean(), false); }
    std::optional<std::string> optionalText(std::string_view key)
    {
        return take(object_[key].optionalString(), std::optional<std::string> {});
    }
    std::optional<bool> optionalBoolean(std::string_view key)
    {
        return take(object_[key].optionalBoolean(), std::optional<bool> {});
    }

    // The nested decode uses a FieldReader of its own; its error comes back through take, so a
    // fault deep in the tree fails every record above it.
    template <class T> T record(std::string_view key) { return take(T::decode(object_[key]), T {}); }

    template <class T> std::optional<T> optionalRecord(std::string_view key)
    {
        const auto place = object_[key];
        // Presence is tested first because value() is dereferenced next. A record that is present
        // but malformed is still a fault, not an absence.
        if (!place.isPresent() || place.value()->is_null())
            return std::nullopt;
        return record<T>(key);
    }

    template <class T> std::vector<T> list(std::string_view key) { return elements<T>(object_[key].array()); }

    // Keeps absent and empty apart: a missing or null key gives no list, while [] gives a list
    // without elements.
    template <class T> std::optional<std::vector<T>> optionalList(std::string_view key)
    {
        auto elements = object_[key].optionalArray();
        if (!elements) {
            fault(elements.error());
            return std::nullopt;
        }
        if (!*elements)
            return std::nullopt;
        // The local variable hides the member template of the same name, so this-> is needed to
        // reach it.
        return this->elements<T>(std::move(**elements));
    }

    // Must be the last call of a decode: until then the record may hold fallback values, and this
    // is where they are thrown away in favour of the error.
    template <class T> std::expected<T, JsonDecodingError> finish(T value)
    {
        if (fault_)
            return std::unexpected(*fault_);
        return value;
    }

private:
    template <class T> T decodeElement(const StrictJson& element)
    {
        // A string has no decode function, so the choice has to be made at compile time; an
        // ordinary if would not compile for it.
        if constexpr (std::is_same_v<T, std::string>)
            return take(element.string(), std::string {});
        else
            return take(T::decode(element), T {});
    }

    template <class T> std::vector<T> elements(std::expected<std::vector<StrictJson>, JsonDecodingError> array)
    {
        if (!array) {
            fault(array.error());
            return {};
        }
        return elements<T>(std::move(*array));
    }

    template <class T> std::vector<T> elements(std::vector<StrictJson> array)
    {
        std::vector<T> values;
        values.reserve(array.size());
        for (const auto& element : array) {
            values.push_back(decodeElement<T>(element));
            // Stops at the first bad element. A fault left by an earlier field ends the loop too,
            // after one element, which loses nothing because finish will refuse the record anyway.
            if (fault_)
                return {};
        }
        return values;
    }

    // Returning a fallback instead of stopping is what lets the decode functions read field after
    // field without checking each one.
    template <class T> T take(std::expected<T, JsonDecodingError> value, T fallback)
    {
        if (value)
            return std::move(*value);
        fault(value.error());
        return fallback;
    }

    void fault(const JsonDecodingError& error)
    {
        // The order of reads in a decode decides which error is reported: a UsageModel lacking
        // both "model" and "totals" reports "model".
        if (!fault_)
            fault_ = error;
    }

    StrictJson object_;
    std::optional<JsonDecodingError> fault_;
};

// These two fill the provenance of an unavailable report, which has no decoded report to take them
// from.
const std::string_view engineName = "ccusage";
const std::string_view pinnedVersion = "20.0.24";

// The first agent row of the day with exactly this key.
const UsageAgent* agentRow(const UsageDay& day, std::string_view key)
{
    const auto found = std::ranges::find(day.agents, key, &UsageAgent::agent);
    // The pointer leads into the day's own vector, so it is valid only while that day exists and
    // its agents are not changed.
    return found == day.agents.end() ? nullptr : &*found;
}

// Devin's counts are signed while a slice's are unsigned; without the clamp a count of -1 would
// turn into 18446744073709551615.
std::uint64_t notNegative(std::int64_t value)
{
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

// Takes the totals from the window stored for the range and the points from the daily rows, so the
// two are not checked against each other. Gives nothing when the Devin part is not ready, the
// window is missing, or the wanted model is not in the window.
std::optional<UsageSlice> devinSlice(
    const LocalUsageReport& report, const std::optional<std::string>& model, UsageRange range, Instant now)
{
    if (!report.devin || report.devin->status != "ready")
        return std::nullopt;
    const auto& devin = *report.devin;
    // Windows are matched by text, so a window's label has to equal toString(range) exactly.
    const auto window = std::ranges::find(devin.windows, toString(range), &DevinUsageWindow::window);
    if (window == devin.windows.end())
        return std::nullopt;

    // Devin's days are days of the system's zone, whatever the report's zone is.
    const auto bounds = dayBounds(range, now, systemTimeZone().name());
    // Points into the report's own rows to avoid copying them; without bounds every day is taken.
    std::vector<const DevinUsageDay*> days;
    if (devin.daily)
        for (const auto& day : *devin.daily)
            if (!bounds || bounds->contains(day.period))
                days.push_back(&day);

    UsageSlice slice;
    if (!model) {
        slice.generatedTokens = notNegative(window->generatedTokens);
        slice.cacheReadTokens = notNegative(window->cacheReadTokens);
        slice.observations = std::max<std::int64_t>(window->sessions, 0);
        slice.costUSD = window->costUSD;
        for (const auto* day : days)
            slice.points.push_back({day->period, notNegative(day->generatedTokens)});
    } else {
        const auto found = std::ranges::find(window->models, *model, &DevinUsageModel::model);
        if (found == window->models.end())
            return std::nullopt;
        slice.generatedTokens = notNegative(found->generatedTokens);
        slice.cacheReadTokens = notNegative(found->cacheReadTokens);
        slice.observations = std::max<std::int64_t>(found->sessions, 0);
        slice.costUSD = found->costUSD;
        for (const auto* day : days) {
            // A day on which the model was not used gets no point at all, not a zero one.
            const auto dayModel = std::ranges::find(day->models, *model, &DevinUsageModel::model);
            if (dayModel != day->models.end())
                slice.points.push_back({day->period, notNegative(dayModel->generatedTokens)});
        }
    }
    slice.fallbackPricing = false;
    // Unpriced only if cost is expressly marked unavailable; when the flag is absent the slice
    // does not claim to be unpriced.
    slice.unpriced = devin.costAvailable == false;
    slice.source = devin.source;
    return slice;
}

} // namespace

std::expected<UsageModel, JsonDecodingError> UsageModel::decode(const StrictJson& json)
{
    FieldReader fields(json);
    UsageModel value;
    value.model = fields.text("model");
    value.totals = fields.record<UsageTotals>("totals");
    value.fallback = fields.boolean("fallback");
    value.priced = fields.boolean("priced");
    return fields.finish(std::move(value));
}

std::expected<UsageAgent, JsonDecodingError> UsageAgent::decode(const StrictJson& json)
{
    FieldReader fields(json);
    UsageAgent value;
    value.agent = fields.text("agent");
    value.totals = fields.record<UsageTotals>("totals");
    value.models = fields.list<UsageModel>("models");
    return fields.finish(std::move(value));
}

std::expected<UsageDayProject, JsonDecodingError> UsageDayProject::decode(const StrictJson& json)
{
    FieldReader fields(json);
    UsageDayProject value;
    value.project = fields.text("project");
    value.agent = fields.text("agent");
    value.totals = fields.record<UsageTotals>("totals");
    return fields.finish(std::move(value));
}

std::expected<UsageDay, JsonDecodingError> UsageDay::decode(const StrictJson& json)
{
    FieldReader fields(json);
    UsageDay value;
    value.period = fields.text("period");
    value.agents = fields.list<UsageAgent>("agents");
    // Absence is kept as such, so a day without a project breakdown differs from a day whose
    // breakdown is empty.
    value.projects = fields.optionalList<UsageDayProject>("projects");
    return fields.finish(std::move(value));
}

std::expected<UsageSession, JsonDecodingError> UsageSession::decode(const StrictJson& json)
{
    FieldReader fields(json);
    UsageSession value;
    value.sessionID = fields.text("session_id");
    value.agent = fields.text("agent");
    // Activity and project may be missing from a session, but the reasoning token count below may
    // not: its absence fails the whole decode.
    value.lastActivity = fields.optionalText("last_activity");
    value.project = fields.optionalText("project");
    value.reasoningOutputTokens = fields.uint64("reasoning_output_tokens");
    value.totals = fields.record<UsageTotals>("totals");
    value.models = fields.list<UsageModel>("models");
    return fields.finish(std::move(value));
}

std::expected<UsageProvenance, JsonDecodingError> UsageProvenance::decode(const StrictJson& json)
{
    FieldReader fields(json);
    UsageProvenance value;
    value.engine = fields.text("engine");
    value.version = fields.text("version");
    value.generatedAt = fields.text("generated_at");
    value.timezone = fields.text("timezone");
    value.pricingComplete = fields.boolean("pricing_complete");
    value.fallbackModels = fields.list<std::string>("fallback_models");
    value.unpricedModels = fields.list<std::string>("unpriced_models");
    value.detectedAgents = fields.optionalList<std::string>("detected_agents");
    value.sourceFingerprint = fields.optionalText("source_fingerprint");
    value.window = fields.optionalText("window");
    return fields.finish(std::move(value));
}

std::expected<UsageFailure, JsonDecodingError> UsageFailure::decode(const StrictJson& json)
{
    FieldReader fields(json);
    UsageFailure value;
    value.category = fields.text("category");
    value.message = fields.text("message");
    return fields.finish(std::move(value));
}

std::expected<DevinUsageModel, JsonDecodingError> DevinUsageModel::decode(const StrictJson& json)
{
    FieldReader fields(json);
    DevinUsageModel value;
    value.model = fields.text("model");
    // Read as signed numbers, so negative values get through the decode; devinSlice clamps them
    // when they are used.
    value.sessions = fields.int64("sessions");
    value.generatedTokens = fields.int64("generated_tokens");
    value.cacheReadTokens = fields.int64("cache_read_tokens");
    value.costUSD = fields.number("cost_usd");
    return fields.finish(std::move(value));
}

std::expected<DevinUsageWindow, JsonDecodingError> DevinUsageWindow::decode(const StrictJson& json)
{
    FieldReader fields(json);
    DevinUsageWindow value;
    value.window = fields.text("window");
    value.sessions = fields.int64("sessions");
    value.generatedTokens = fields.int64("generated_tokens");
    value.cacheReadTokens = fields.int64("cache_read_tokens");
    value.costUSD = fields.number("cost_usd");
    value.models = fields.list<DevinUsageModel>("models");
    return fields.finish(std::move(value));
}

std::expected<DevinUsageDay, JsonDecodingError> DevinUsageDay::decode(const StrictJson& json)
{
    FieldReader fields(json);
    DevinUsageDay value;
    value.period = fields.text("period");
    value.sessions = fields.int64("sessions");
    value.generatedTokens = fields.int64("generated_tokens");
    value.cacheReadTokens = fields.int64("cache_read_tokens");
    value.models = fields.list<DevinUsageModel>("models");
    return fields.finish(std::move(value));
}

std::expected<DevinUsage, JsonDecodingError> DevinUsage::decode(const StrictJson& json)
{
    FieldReader fields(json);
    DevinUsage value;
    value.status = fields.text("status");
    value.source = fields.text("source");
    value.windows = fields.list<DevinUsageWindow>("windows");
    value.daily = fields.optionalList<DevinUsageDay>("daily");
    value.limitations = fields.list<std::string>("limitations");
    // Three states survive the decode: true, false and not stated. devinSlice acts on an express
    // false.
    value.costAvailable = fields.optionalBoolean("cost_available");
    return fields.finish(std::move(value));
}

// The windows stay empty, so models finds no names for Devin, and devinSlice already stops at the
// status.
DevinUsage DevinUsage::unavailable(std::string message)
{
    DevinUsage value;
    value.status = "unavailable";
    value.source = "Devin CLI sessions.db \u00B7 read-only";
    value.daily = std::vector<DevinUsageDay> {};
    value.limitations = {std::move(message)};
    value.costAvailable = false;
    return value;
}

std::expected<LocalUsageReport, JsonDecodingError> LocalUsageReport::decode(const StrictJson& json)
{
    FieldReader fields(json);
    LocalUsageReport value;
    // Any text is accepted as a status here; slice decides which ones count as usable.
    value.status = fields.text("status");
    value.stale = fields.boolean("stale");
    value.error = fields.optionalRecord<UsageFailure>("error");
    value.provenance = fields.record<UsageProvenance>("provenance");
    value.daily = fields.list<UsageDay>("daily");
    value.sessions = fields.optionalList<UsageSession>("sessions");
    value.devin = fields.optionalRecord<DevinUsage>("devin");
    return fields.finish(std::move(value));
}

// Text that does not parse as JSON fails here, before any field is looked at.
std::expected<LocalUsageReport, JsonDecodingError> LocalUsageReport::decode(std::string_view jsonText)
{
    const auto document = StrictJson::parse(jsonText);
    if (!document)
        return std::unexpected(document.error());
    return decode(StrictJson(*document));
}

LocalUsageReport LocalUsageReport::unavailable(std::string message)
{
    // The clock may tick finer than the microseconds of Instant, so the narrowing is spelled out.
    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    return unavailable(std::move(message), now, systemTimeZone().name());
}

// Takes the time and zone as arguments so that the same input gives the same report. Sessions and
// detected agents are set to empty lists, not left absent, and the daily list stays empty.
LocalUsageReport LocalUsageReport::unavailable(std::string message, Instant now, std::string timezone)
{
    LocalUsageReport report;
    report.status = "unavailable";
    report.stale = false;
    report.error = UsageFailure {"collection", std::move(message)};
    report.provenance.engine = std::string(engineName);
    report.provenance.version = std::string(pinnedVersion);
    report.provenance.generatedAt = formatISO8601(now);
    report.provenance.timezone = std::move(timezone);
    report.provenance.pricingComplete = false;
    report.provenance.detectedAgents = std::vector<std::string> {};
    report.provenance.window = "all";
    report.sessions = std::vector<UsageSession> {};
    return report;
}

// Works on a copy: this report stays as it was, and any Devin part the copy held is replaced.
LocalUsageReport LocalUsageReport::withDevin(DevinUsage devinPart) const
{
    LocalUsageReport copy = *this;
    copy.devin = std::move(devinPart);
    return copy;
}

// Lists model names in ascending order for a range. Cursor has none, Devin's come from its stored
// window, and other services' are gathered from the days.
std::vector<std::string> LocalUsageReport::models(UsageService service, UsageRange range, Instant now) const
{
    if (service == UsageService::cursor)
        return {};
    if (service == UsageService::devin) {
        if (!devin)
            return {};
        const auto window = std::ranges::find(devin->windows, toString(range), &DevinUsageWindow::window);
        if (window == devin->windows.end())
            return {};
        std::vector<std::string> names;
        for (const auto& model : window->models)
            names.push_back(model.model);
        std::ranges::sort(names);
        return names;
    }

    // Dereferenced without a check, so a service that gets this far must have an agent key; Cursor
    // and Devin have returned by now.
    const auto key = *agentKey(service);
    const auto bounds = dayBounds(range, now, provenance.timezone);
    // The set both sorts the names and merges a model seen on several days into one entry.
    std::set<std::string> names;
    for (const auto& day : daily) {
        if (bounds && !bounds->contains(day.period))
            continue;
        for (const auto& agent : day.agents)
            if (agent.agent == key)
                for (const auto& model : agent.models)
                    names.insert(model.model);
    }
    return {names.begin(), names.end()};
}

// Sums the matching days into one slice. No slice means the service or the report's status offers
// no data; a usable report without a matching day gives a slice with zero observations and no
// points instead.
std::optional<UsageSlice> LocalUsageReport::slice(
    UsageService service, const std::optional<std::string>& model, UsageRange range, Instant now) const
{
    if (service == UsageService::cursor)
        return std::nullopt;
    // Comes before the status check, so Devin's figures remain available when the rest of the
    // report is not.
    if (service == UsageService::devin)
        return devinSlice(*this, model, range, now);
    // A stale report still answers, with the older figures it holds.
    if (status != "ready" && status != "stale")
        return std::nullopt;

    const auto key = *agentKey(service);
    const auto bounds = dayBounds(range, now, provenance.timezone);
    UsageSlice result;
    for (const auto& day : daily) {
        if (bounds && !bounds->contains(day.period))
            continue;
        const auto* agent = agentRow(day, key);
        if (!agent)
            continue;
        const UsageTotals* totals = &agent->totals;
        if (model) {
            const auto found = std::ranges::find(agent->models, *model, &UsageModel::model);
            // Days without the wanted model add neither a point nor an observation.
            if (found == agent->models.end())
                continue;
            totals = &found->totals;
            // The flags only ever switch on: a single fallback-priced or unpriced day marks the
            // whole slice.
            result.fallbackPricing = result.fallbackPricing || found->fallback;
            result.unpriced = result.unpriced || !found->priced;
        } else {
            // The flags look at the row's models even though the figures are the row's own totals.
            for (const auto& each : agent->models) {
                result.fallbackPricing = result.fallbackPricing || each.fallback;
                result.unpriced = result.unpriced || !each.priced;
            }
        }
        const auto generated = totals->generatedTokens();
        result.generatedTokens = saturatingAdd(result.generatedTokens, generated);
        result.cacheReadTokens = saturatingAdd(result.cacheReadTokens, totals->cacheReadTokens);
        result.costUSD += totals->costUSD;
        // Counts days here, whereas devinSlice fills the same field with sessions. Two days with
        // 100 and 50 generated tokens give a total of 150, two observations and two points.
        result.observations += 1;
        result.points.push_back({day.period, generated});
    }
    // The order of the daily rows is not relied on; rows of the same day keep the order they had
    // in the report.
    std::ranges::stable_sort(result.points, {}, &UsagePoint::day);
    result.source = provenance.engine + " " + provenance.version + " \u00B7 local logs";
    return result;
}

} // namespace ContextCore

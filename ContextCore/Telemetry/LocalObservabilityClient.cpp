/*
 * Builds a snapshot of local agent telemetry by querying Prometheus and Tempo through Grafana's
 * data source proxy. load first checks Grafana's health and stops there if it fails; otherwise it
 * runs four groups of queries in parallel, for totals, breakdowns, recent runs and Claude metrics,
 * and merges their results. Answers are decoded strictly into samples or runs, then turned into
 * values that carry a unit, a quality and a note. A failed query becomes text in the snapshot, not
 * a failure of the whole load. The client's own members are only read while the tasks run.
 */
#include "ContextCore/Telemetry/LocalObservabilityClient.h"

#include "ContextCore/Support/StrictJson.h"
#include "ContextCore/Support/UnicodeText.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <future>
#include <locale.h>

namespace ContextCore {
namespace {

using namespace std::chrono_literals;
using Kind = LocalObservabilityError::Kind;

// The stack is on this machine, and no answer we read is anywhere near the body cap. A burst of
// requests can still fill its listen queue, and TCP retries a dropped SYN after one second, then
// again at two or three: the connect time-out outlasts those retries, within the request's own.
constexpr auto connectTimeout = 5s;
constexpr auto requestTimeout = 10s;
constexpr std::size_t bodyCap = 8 * 1024 * 1024;
// Grafana's health answer is a few dozen bytes.
constexpr std::size_t healthBodyCap = 64 * 1024;

// These names open the text of a refused query, as in "Prometheus query returned HTTP 502.
// Response content was omitted."
constexpr std::string_view prometheusSource = "Prometheus query";
constexpr std::string_view tempoSource = "Tempo session search";
constexpr std::string_view notVerified = "No local telemetry was verified.";
constexpr std::string_view tempoPrefix = "Tempo recent sessions unavailable: ";
// What a body that says "error" is reported as: the code of a response that cannot be parsed.
constexpr int unparsableResponseCode = -1017;
// 9999-12-31T23:59:59Z is the last second a start may fall in.
constexpr double latestStartSeconds = 253'402'300'800.0;

// Shown when a query succeeded but gave no samples; a query that failed shows its error text in
// the same place.
constexpr std::string_view noSamplesNote
    = "No range samples returned; missing or one-sample series cannot establish zero activity.";
constexpr std::string_view claudeNoSamples
    = "No Claude Code OTLP samples were returned. Telemetry may not be enabled or routed to this collector.";

// Every byte but the unreserved ones is escaped, so a PromQL expression survives as one value.
std::string percentEncoded(std::string_view text)
{
    std::string result;
    for (const char c : text) {
        // As an unsigned value, a byte above 0x7F prints as two plain hexadecimal digits, so é
        // (bytes C3 A9) becomes %C3%A9. A negative char would be printed with a minus sign.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~')
            result += c;
        else
            result += fmt::format("%{:02X}", byte);
    }
    return result;
}

// A sample value as the C library reads it in the "C" locale, the whole text consumed; text that is
// empty or starts with white space is refused. NaN and infinities are read as such.
std::optional<double> parseNumber(const std::string& text)
{
    // Made once and kept for the life of the process. With the user's locale, a decimal comma
    // would make "12.5" stop at the point and be refused.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale == static_cast<locale_t>(nullptr) || text.empty()
        || UnicodeText::isWhiteSpace(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale);
    // Anything left over refuses the text, so "12abc" gives no value instead of 12. A number too
    // large for a double is read as infinity, which the callers turn down themselves.
    if (end != text.c_str() + text.size())
        return std::nullopt;
    return value;
}

double rounded(double value)
{
    return std::round(value);
}

// Keeps one decimal: 12.34 becomes 123.4, then 123, then 12.3.
double roundedToTenth(double value)
{
    return std::round(value * 10) / 10;
}

// Text order: Unicode scalar values after canonical composition, which is byte order of NFC UTF-8.
bool textLess(const std::string& left, const std::string& right)
{
    // An é stored as one code point and an e followed by a combining accent compare as equal here,
    // so neither sorts before the other.
    return UnicodeText::nfc(left) < UnicodeText::nfc(right);
}

// Runs work on a thread of its own; where no thread can be had, it runs when its result is asked for.
template <class F> auto started(F work)
{
    // If the work has a thread, the future's destructor waits for it, so work that captures `this`
    // does not outlive the function holding the future. Deferred work whose result is never asked
    // for does not run at all.
    return std::async(std::launch::async | std::launch::deferred, std::move(work));
}

LocalObservabilityError rejected(int status, std::string_view source)
{
    return LocalObservabilityError {Kind::queryRejected, status, std::string(source)};
}

// Reads the body in two passes: first the shape of every result, then the numbers. The order
// settles which error is reported: a malformed result comes before a status other than "success",
// and that comes before a bad number.
std::expected<std::vector<PrometheusSample>, LocalObservabilityError> decodePrometheus(std::string_view body)
{
    const auto undecodable = std::unexpected(LocalObservabilityError {Kind::undecodable, 0, {}});
    auto document = StrictJson::parse(body);
    if (!document)
        return undecodable;
    const StrictJson root(*document);
    auto status = root["status"].string();
    auto results = root["data"]["result"].array();
    if (!status || !results)
        return undecodable;
    // Values stay as text in the first pass, so that a number is judged only once the status is
    // known to be good.
    struct Raw {
        std::map<std::string, std::string> metric;
        std::string value;
    };
    std::vector<Raw> raws;
    for (const auto& result : *results) {
        auto members = result["metric"].optionalObject();
        auto pair = result["value"].array();
        // A value is a pair of a time and a text, such as [1000, "12.5"]. The time must be a
        // number but is not kept; further elements are ignored.
        if (!members || !pair || pair->size() < 2 || !(*pair)[0].number())
            return undecodable;
        auto value = (*pair)[1].string();
        if (!value)
            return undecodable;
        Raw raw {{}, std::move(*value)};
        // A result without a metric object is accepted and simply has no labels.
        if (*members) {
            auto labels = (*members)->members();
            if (!labels)
                return undecodable;
            for (const auto& [name, place] : *labels) {
                auto text = place.string();
                if (!text)
                    return undecodable;
                raw.metric.insert_or_assign(name, std::move(*text));
            }
        }
        raws.push_back(std::move(raw));
    }
    if (*status != "success")
        return std::unexpected(LocalObservabilityError {Kind::transportFailed, unparsableResponseCode, {}});
    std::vector<PrometheusSample> samples;
    samples.reserve(raws.size());
    for (auto& raw : raws) {
        // One unreadable, infinite or negative value rejects the whole answer, because leaving the
        // sample out would make a total look complete when it is not.
        const auto value = parseNumber(raw.value);
        // -0 compares equal to 0 and passes; it is stored as 0.
        if (!value || !std::isfinite(*value) || *value < 0)
            return std::unexpected(LocalObservabilityError {Kind::invalidSample, 0, {}});
        samples.push_back(PrometheusSample {std::move(raw.metric), *value == 0 ? 0.0 : *value});
    }
    return samples;
}

// Tempo leaves out what is empty or zero (a duration under a millisecond, an unnamed root), so each
// trace is read on its own: a missing number is 0, a missing name is empty, and a trace without an
// id, without a readable start or with a value of the wrong type is left out.
std::optional<OTelRun> decodeTrace(const StrictJson& trace)
{
    // Each optional read has two layers: the outer one fails on a value of the wrong type, the
    // inner one is empty when the member is absent. Only the id and the start must be present,
    // which is why they are tested twice below.
    auto traceID = trace["traceID"].optionalString();
    auto service = trace["rootServiceName"].optionalString();
    auto operation = trace["rootTraceName"].optionalString();
    auto start = trace["startTimeUnixNano"].optionalString();
    auto duration = trace["durationMs"].optionalNumber();
    auto stats = trace["serviceStats"].optionalObject();
    if (!trace.object() || !traceID || !*traceID || !service || !operation || !start || !*start || !duration || !stats)
        return std::nullopt;
    const auto nanoseconds = parseNumber(**start);
    if (!nanoseconds)
        return std::nullopt;
    // A start that is not a date (NaN, infinite, before 1970 or after 9999) would break the order of
    // the runs and every stored history that holds them.
    const double seconds = *nanoseconds / 1'000'000'000.0;
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= latestStartSeconds)
        return std::nullopt;
    // Adds up the spans of every service in the trace: counts of 3 and 4 give 7, and a service
    // without a count adds 0. An entry of the wrong type or a sum past 64 bits drops the trace.
    std::int64_t spanCount = 0;
    if (*stats) {
        auto members = (*stats)->members();
        if (!members)
            return std::nullopt;
        for (const auto& [name, entry] : *members) {
            auto count = entry["spanCount"].optionalInt64();
            if (!entry.object() || !count || __builtin_add_overflow(spanCount, count->value_or(0), &spanCount))
                return std::nullopt;
        }
    }
    // A double cannot hold present-day nanosecond counts exactly: near 1.7e18 its neighbours lie
    // 256 apart. Rounding to microseconds hides that error; a start of "1500000" becomes 1500
    // microseconds.
    const auto startedAt
        = Instant(std::chrono::round<std::chrono::microseconds>(std::chrono::duration<double>(seconds)));
    return OTelRun {std::move(**traceID), startedAt, duration->value_or(0), service->value_or(""),
        operation->value_or(""), spanCount, EvidenceQuality::measured};
}

// Returns the readable runs, newest first. A trace that cannot be read is skipped without failing
// the rest, and an empty list of traces is a valid answer with no runs.
std::expected<std::vector<OTelRun>, LocalObservabilityError> decodeTempo(std::string_view body)
{
    const auto undecodable = std::unexpected(LocalObservabilityError {Kind::undecodable, 0, {}});
    auto document = StrictJson::parse(body);
    if (!document)
        return undecodable;
    auto traces = StrictJson(*document)["traces"].array();
    if (!traces)
        return undecodable;
    std::vector<OTelRun> runs;
    for (const auto& trace : *traces)
        if (auto run = decodeTrace(trace))
            runs.push_back(std::move(*run));
    // The sort is stable, so runs with the same start keep the order Tempo gave them.
    std::ranges::stable_sort(runs, std::greater<> {}, &OTelRun::startedAt);
    return runs;
}

// Grafana answers its health check with a JSON object naming the state of its database, "ok" when
// it can serve; a web page or anything else on the port is not a Grafana, and a Grafana whose
// database is failing answers no query.
bool isGrafanaHealth(std::string_view body)
{
    auto document = StrictJson::parse(body);
    return document && document->is_object() && StrictJson(*document)["database"].string() == "ok";
}

// Folds a failure into text so that the other queries of a group still count. No samples and no
// error together mean that the query worked and found nothing.
SamplesOutcome outcomeOf(std::expected<std::vector<PrometheusSample>, LocalObservabilityError> result)
{
    if (!result)
        return SamplesOutcome {{}, errorDescription(result.error())};
    return SamplesOutcome {std::move(*result), std::nullopt};
}

// Turns samples into rows, largest first, named by the value of one label. A sample without that
// label or without a positive value gets no row. A label value found in `names` is shown under its
// mapped name, any other as it is.
std::vector<TelemetryBreakdownItem> labelledItems(const std::vector<PrometheusSample>& samples,
    const std::string& label, std::string_view unit, const std::map<std::string, std::string, std::less<>>& names)
{
    std::vector<TelemetryBreakdownItem> items;
    for (const auto& sample : samples) {
        // The filter looks at the unrounded value, so a sample of 0.3 keeps its row and is shown
        // as 0.
        const auto labelValue = sample.metric.find(label);
        if (labelValue == sample.metric.end() || !(sample.value > 0) || !std::isfinite(sample.value))
            continue;
        const auto name = names.find(labelValue->second);
        items.push_back(TelemetryBreakdownItem {name == names.end() ? labelValue->second : name->second,
            rounded(sample.value), std::string(unit), std::nullopt, EvidenceQuality::derived});
    }
    // Sorts by the rounded values; rows that tie stay in the order of the samples.
    std::ranges::stable_sort(items, std::greater<> {}, &TelemetryBreakdownItem::value);
    return items;
}

// The key ties a query to its outcome in loadBreakdowns, and it also appears in the note written
// when the query fails.
struct BreakdownQuery {
    std::string_view key;
    std::string_view promQL;
};

// Each key must be unique and match the one loadBreakdowns looks up: an outcome under an unknown
// key leaves its section empty without an error. The counters kept in milliseconds are divided by
// 1000 here, since their rows are labelled in seconds.
constexpr std::array breakdownQueries {
    BreakdownQuery {"tokens", "sum by (token_type) (increase(codex_turn_token_usage_sum[24h]))"},
    BreakdownQuery {"models", R"(sum by (model) (increase(codex_turn_token_usage_sum{token_type="total"}[24h])))"},
    BreakdownQuery {"tools", "sum by (tool) (increase(codex_tool_call_total[24h]))"},
    BreakdownQuery {"mcp", "sum by (server) (increase(codex_mcp_call_total[24h]))"},
    BreakdownQuery {"skills", "sum by (skill, invoke_type, status) (increase(codex_skill_injected_total[24h]))"},
    BreakdownQuery {"apiErrors", R"(sum(increase(codex_api_request_total{success="false"}[24h])))"},
    BreakdownQuery {"compactions", "sum(increase(codex_task_compact_total[24h]))"},
    BreakdownQuery {"turnTime", "sum(increase(codex_turn_e2e_duration_ms_milliseconds_sum[24h])) / 1000"},
    BreakdownQuery {
        "inferenceTime", "sum(increase(codex_responses_api_inference_time_duration_ms_milliseconds_sum[24h])) / 1000"},
    BreakdownQuery {"shellTime",
        R"(sum(increase(codex_tool_call_duration_ms_milliseconds_sum{tool=~"exec|exec_command|shell"}[24h])) / 1000)"},
    BreakdownQuery {"mcpTime", "sum(increase(codex_mcp_call_duration_ms_milliseconds_sum[24h])) / 1000"},
};

} // namespace

// Builds the text shown to the user from the kind, the code and the fixed source name only;
// nothing from the response body gets into it.
std::string errorDescription(const LocalObservabilityError& error)
{
    switch (error.kind) {
    case Kind::queryRejected:
        return fmt::format("{} returned HTTP {}. Response content was omitted.", error.source, error.code);
    case Kind::invalidSample:
        return "Telemetry returned an invalid numeric sample.";
    case Kind::transportFailed:
        return fmt::format("Telemetry transport failed (code {}).", error.code);
    case Kind::undecodable:
        return "Telemetry response could not be decoded.";
    case Kind::requestFailed:
        break;
    }
    return "Telemetry request failed. Error content was omitted.";
}

// Failures that have a matching code become transport failures, so a time-out reads "Telemetry
// transport failed (code 28)." The two kinds without one give the general request failure, which
// shows no code.
LocalObservabilityError transportError(const HttpError& error)
{
    // libcurl's result codes for the kinds of failure the HTTP client reports.
    const auto transport = [](int code) { return LocalObservabilityError {Kind::transportFailed, code, {}}; };
    switch (error.kind) {
    case HttpError::Kind::invalidAddress:
        return transport(3);
    case HttpError::Kind::insecureAddress:
        return transport(1);
    case HttpError::Kind::connectionFailed:
        return transport(7);
    case HttpError::Kind::tlsFailed:
        return transport(35);
    case HttpError::Kind::timedOut:
        return transport(28);
    case HttpError::Kind::cancelled:
        return transport(42);
    case HttpError::Kind::bodyTooLarge:
        return transport(63);
    case HttpError::Kind::headersTooLarge:
        return transport(23);
    case HttpError::Kind::redirectRefused:
    case HttpError::Kind::tooManyRedirects:
        return transport(47);
    case HttpError::Kind::transferFailed:
        return transport(56);
    case HttpError::Kind::invalidRequest:
    case HttpError::Kind::unavailable:
        break;
    }
    return LocalObservabilityError {Kind::requestFailed, 0, {}};
}

// An empty clock is replaced by the system clock, so clock_ can be called without a check
// everywhere else.
LocalObservabilityClient::LocalObservabilityClient(std::string grafanaBaseURL, HttpClient session, Clock clock)
    : grafanaBaseURL_(std::move(grafanaBaseURL))
    , session_(std::move(session))
    , clock_(clock ? std::move(clock) : systemClock())
{
}

LocalObservabilityClient::Clock LocalObservabilityClient::systemClock()
{
    return [] { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); };
}

std::string LocalObservabilityClient::address(std::string_view path) const
{
    std::string_view base = grafanaBaseURL_;
    // Cuts off a query or fragment and then the trailing slashes, so that exactly one slash joins
    // the two parts: "base/grafana//?x=1" and "api/health" give "base/grafana/api/health". Without
    // either mark, find_first_of returns npos and the whole text is kept.
    base = base.substr(0, base.find_first_of("?#"));
    while (base.ends_with('/'))
        base.remove_suffix(1);
    return std::string(base) + "/" + std::string(path);
}

// Every request of this client goes through here, so they share the same time-outs and do not
// follow redirects; only the body cap differs, being smaller for the health check.
std::expected<HttpResponse, HttpError> LocalObservabilityClient::get(
    const std::string& url, std::size_t cap, std::stop_token stop) const
{
    HttpRequest request;
    request.url = url;
    request.connectTimeout = connectTimeout;
    request.totalTimeout = requestTimeout;
    request.bodyCap = cap;
    request.redirects = HttpRedirectPolicy::none;
    return session_.send(request, std::move(stop));
}

// Runs one PromQL expression as an instant query; the 24-hour window is written in the expression
// itself. The path addresses the data source by its uid, so Grafana needs one whose uid is
// "prometheus". Failures are tested from the outside in: transport, then HTTP status, then body.
std::expected<std::vector<PrometheusSample>, LocalObservabilityError> LocalObservabilityClient::querySamples(
    std::string_view promQL, std::stop_token stop) const
{
    const auto response
        = get(address("api/datasources/proxy/uid/prometheus/api/v1/query") + "?query=" + percentEncoded(promQL),
            bodyCap, std::move(stop));
    if (!response)
        return std::unexpected(transportError(response.error()));
    if (response->statusCode < 200 || response->statusCode > 299)
        return std::unexpected(rejected(response->statusCode, prometheusSource));
    return decodePrometheus(response->body);
}

// Describes a runtime for which no values are at hand: each signal is present but empty, with a
// note that says why. load uses it for the runtimes it has no queries for, and loadClaudeOutcome
// when a Claude query fails.
AgentTelemetry LocalObservabilityClient::adapter(AgentRuntime runtime)
{
    const bool capable
        = runtime == AgentRuntime::codex || runtime == AgentRuntime::claude || runtime == AgentRuntime::grok;
    AgentTelemetry agent {runtime, false, capable ? "OTLP capable · not connected" : "No verified adapter", {}};
    // Filling in every signal means that a reader finds a reason under each one instead of a gap.
    for (const auto signal : allTelemetrySignals)
        agent.signals.emplace(signal,
            TelemetryValue {std::nullopt, signal == TelemetrySignal::contextTokens ? "tokens" : "events",
                capable ? EvidenceQuality::partial : EvidenceQuality::unavailable,
                capable ? "OTLP is supported by this runtime, but metric queries are not yet mapped."
                        : "This runtime does not expose a verified local OTLP adapter."});
    return agent;
}

// Takes the first sample only, which suits its callers, as their expressions are plain sums that
// give one series at most. A sample of 0 is a real value; only an empty list counts as
// unavailable, and then the error, if there is one, replaces the usual note.
TelemetryValue LocalObservabilityClient::metric(
    const SamplesOutcome& outcome, std::string_view unit, std::string_view note)
{
    if (!outcome.samples.empty())
        return TelemetryValue {
            rounded(outcome.samples.front().value), std::string(unit), EvidenceQuality::derived, std::string(note)};
    return TelemetryValue {std::nullopt, std::string(unit), EvidenceQuality::unavailable,
        outcome.error.value_or(std::string(noSamplesNote))};
}

std::map<TelemetrySignal, TelemetryValue> LocalObservabilityClient::loadAggregateSignals(std::stop_token stop) const
{
    // Each task gets its own copy of the stop token but only a view of the expression, so the text
    // passed in must outlive the task. String literals do.
    const auto query = [this, &stop](std::string_view promQL) {
        return started([this, promQL, stop] { return outcomeOf(querySamples(promQL, stop)); });
    };
    auto tokens = query(R"(sum(increase(codex_turn_token_usage_sum{token_type="total"}[24h])))");
    auto tools = query("sum(increase(codex_tool_call_total[24h]))");
    auto api = query("sum(increase(codex_api_request_total[24h]))");
    auto websocket = query("sum(increase(codex_websocket_request_total[24h]))");
    auto proxy = query("sum(increase(codex_turn_network_proxy_total[24h]))");
    // All five queries are under way before the first result is awaited, so the wait is about as
    // long as the slowest one, not the sum of them.
    const auto tokensOutcome = tokens.get();
    const auto toolsOutcome = tools.get();
    const std::array events {api.get(), websocket.get(), proxy.get()};

    std::map<TelemetrySignal, TelemetryValue> signals;
    signals.emplace(TelemetrySignal::contextTokens,
        metric(tokensOutcome, "estimated tokens / 24h",
            "PromQL increase of the total-token counter. Short-lived one-sample series can be missed; components are "
            "shown separately."));
    signals.emplace(TelemetrySignal::toolCalls,
        metric(toolsOutcome, "estimated invocations / 24h",
            "PromQL increase of Codex tool calls. Short-lived series can be missed; MCP calls can overlap."));

    // Starts out as unavailable and is filled in only if all three event queries returned a
    // sample. A sum with one part missing would look like a full total but be too low.
    TelemetryValue network {std::nullopt, "estimated logical events / 24h", EvidenceQuality::unavailable,
        "One or more logical-event series are unavailable; a complete total cannot be established."};
    if (std::ranges::all_of(events, [](const SamplesOutcome& outcome) { return !outcome.samples.empty(); })) {
        network.note = "PromQL increase across API, websocket-request, and proxy events. Categories can overlap.";
        double sum = 0;
        // Adds before rounding: 10.4, 3.4 and 0.4 make 14.2 and are shown as 14, where rounding
        // each one first would give 13.
        for (const auto& outcome : events)
            sum += outcome.samples.front().value;
        // Each sample is finite, but their sum can still overflow to infinity.
        if (std::isfinite(sum)) {
            network.value = rounded(sum);
            network.quality = EvidenceQuality::derived;
        }
    }
    signals.emplace(TelemetrySignal::networkCalls, std::move(network));
    signals.emplace(TelemetrySignal::internetUsage,
        TelemetryValue {std::nullopt, "bytes", EvidenceQuality::unavailable,
            "The current OTLP stream does not measure bytes transferred."});
    return signals;
}

// A missing outcome and a failed query both give an empty list; the failure itself is reported by
// loadBreakdowns.
std::vector<TelemetryBreakdownItem> LocalObservabilityClient::items(const SamplesOutcome* outcome,
    std::string_view label, std::string_view unit, const std::map<std::string, std::string, std::less<>>& names,
    std::size_t limit)
{
    if (!outcome)
        return {};
    auto result = labelledItems(outcome->samples, std::string(label), unit, names);
    // The rows are already sorted, so the cut removes the smallest ones.
    if (result.size() > limit)
        result.resize(limit);
    return result;
}

// Makes one row per series, and the query groups by skill, mode and status. The same skill can
// therefore take several rows, told apart by a detail text such as "unknown mode · unknown
// status", which is used when both labels are missing.
std::vector<TelemetryBreakdownItem> LocalObservabilityClient::skillItems(const SamplesOutcome* outcome)
{
    if (!outcome)
        return {};
    std::vector<TelemetryBreakdownItem> result;
    for (const auto& sample : outcome->samples) {
        const auto skill = sample.metric.find("skill");
        if (skill == sample.metric.end() || !(sample.value > 0))
            continue;
        const auto mode = sample.metric.find("invoke_type");
        const auto status = sample.metric.find("status");
        result.push_back(TelemetryBreakdownItem {skill->second, rounded(sample.value), "injections",
            fmt::format("{} · {}", mode == sample.metric.end() ? "unknown mode" : mode->second,
                status == sample.metric.end() ? "unknown status" : status->second),
            EvidenceQuality::derived});
    }
    // Equal counts are ordered by name, so that the list, and what the cut below leaves out, does
    // not depend on the order of the answer.
    std::ranges::stable_sort(result, [](const TelemetryBreakdownItem& left, const TelemetryBreakdownItem& right) {
        if (left.value != right.value)
            return left.value > right.value;
        return textLess(left.name, right.name);
    });
    if (result.size() > 20)
        result.resize(20);
    return result;
}

// Makes one row for each named total, in the order of `specs` and not by size. A total that is
// missing, failed or zero gets no row.
std::vector<TelemetryBreakdownItem> LocalObservabilityClient::scalarItems(
    const std::map<std::string, SamplesOutcome>& outcomes,
    const std::vector<std::pair<std::string, std::string>>& specs, std::string_view unit)
{
    std::vector<TelemetryBreakdownItem> result;
    for (const auto& [key, name] : specs) {
        const auto outcome = outcomes.find(key);
        if (outcome == outcomes.end() || outcome->second.samples.empty()
            || !(outcome->second.samples.front().value > 0))
            continue;
        const double value = outcome->second.samples.front().value;
        // Events are whole numbers, while any other unit keeps one decimal, so 12.34 seconds is
        // shown as 12.3.
        result.push_back(TelemetryBreakdownItem {name, unit == "events" ? rounded(value) : roundedToTenth(value),
            std::string(unit), std::nullopt, EvidenceQuality::derived});
    }
    return result;
}

// Runs the table of breakdown queries in parallel and arranges the outcomes into sections. The
// seven sections are there whatever happens; a failed query leaves its rows out and adds a line to
// the errors.
BreakdownLoad LocalObservabilityClient::loadBreakdowns(std::stop_token stop) const
{
    std::vector<std::future<SamplesOutcome>> running;
    running.reserve(breakdownQueries.size());
    for (const auto& query : breakdownQueries)
        running.push_back(
            started([this, promQL = query.promQL, stop] { return outcomeOf(querySamples(promQL, stop)); }));
    std::map<std::string, SamplesOutcome> outcomes;
    // Futures and table entries share the same index, so each result gets the key of its own query
    // whichever finishes first.
    for (std::size_t index = 0; index < breakdownQueries.size(); ++index)
        outcomes.emplace(std::string(breakdownQueries[index].key), running[index].get());

    // Returns a pointer into the map, which stays valid because nothing is added or removed after
    // the loop above.
    const auto outcome = [&outcomes](const char* key) -> const SamplesOutcome* {
        const auto found = outcomes.find(key);
        return found == outcomes.end() ? nullptr : &found->second;
    };
    // Gives readable names to the token types known here; a type that is not listed still shows
    // up, under its raw label.
    const std::map<std::string, std::string, std::less<>> tokenNames {{"total", "Total"}, {"input", "Input"},
        {"cached_input", "Cached input"}, {"cache_write_input", "Cache write"}, {"output", "Output"},
        {"reasoning_output", "Reasoning"}};
    const std::map<std::string, std::string, std::less<>> noNames;

    BreakdownLoad load;
    load.sections = {
        {"Token mix · 24h",
            "Input includes cached input. Total is the correct series for the overall range estimate; components are "
            "not additive.",
            items(outcome("tokens"), "token_type", "tokens", tokenNames, 20)},
        {"Models · 24h", "Range-derived total tokens grouped by model.",
            items(outcome("models"), "model", "tokens", noNames, 20)},
        {"Tools · 24h", "Range-derived tool invocations. Fractional Prometheus extrapolation is rounded for display.",
            items(outcome("tools"), "tool", "calls", noNames, 12)},
        {"MCP servers · 24h", "Range-derived MCP calls grouped by server; these may also appear as tool invocations.",
            items(outcome("mcp"), "server", "calls", noNames, 12)},
        {"Skills injected · 24h",
            "Range-derived native injection evidence, not a claim that the skill completed or caused the result.",
            skillItems(outcome("skills"))},
        {"Operation time · 24h", "Range-derived durations can overlap. Never add these to derive wall time.",
            scalarItems(outcomes,
                {{"turnTime", "Turn end-to-end"}, {"inferenceTime", "OpenAI inference"}, {"shellTime", "Shell tools"},
                    {"mcpTime", "MCP"}},
                "seconds")},
        {"Reliability · 24h",
            "Range-derived event deltas. Missing or zero-delta series are not presented as proof of zero activity.",
            scalarItems(outcomes, {{"apiErrors", "API failures"}, {"compactions", "Compactions"}}, "events")},
    };
    for (const auto& [key, result] : outcomes)
        if (result.error)
            load.errors.push_back(fmt::format("Prometheus {} breakdown unavailable: {}", key, *result.error));
    // Sorting the finished texts keeps the notes in the same order from one load to the next.
    std::ranges::sort(load.errors, textLess);
    return load;
}

// Searches Tempo for up to 20 session roots from the last 24 hours. A failure gives an empty list
// and a text that starts with the Tempo prefix, so it can be told from the Prometheus errors among
// the notes.
RunsOutcome LocalObservabilityClient::loadRecentRuns(std::stop_token stop) const
{
    // Whole seconds since 1970, so the address carries plain integers. With 86,400 seconds in a
    // day, a clock at 100,000 searches from 13,600 to 100,000.
    const auto now = std::chrono::floor<std::chrono::seconds>(clock_()).time_since_epoch().count();
    const std::string url
        = fmt::format("{}?q={}&limit=20&start={}&end={}", address("api/datasources/proxy/uid/tempo/api/search"),
            percentEncoded(R"({ name = "session_loop" })"), now - 86'400, now);
    const auto failed = [](const LocalObservabilityError& error) {
        return RunsOutcome {{}, std::string(tempoPrefix) + errorDescription(error)};
    };
    const auto response = get(url, bodyCap, std::move(stop));
    if (!response)
        return failed(transportError(response.error()));
    if (response->statusCode < 200 || response->statusCode > 299)
        return failed(rejected(response->statusCode, tempoSource));
    auto runs = decodeTempo(response->body);
    if (!runs)
        return failed(runs.error());
    return RunsOutcome {std::move(*runs), std::nullopt};
}

// Unlike the other Prometheus groups, this one is all or nothing: if one query fails, the result
// has no sections and a placeholder agent. If all five succeed, claudeLoad does the rest without
// further requests.
ClaudeLoad LocalObservabilityClient::loadClaudeOutcome(std::stop_token stop) const
{
    // The order matters, because the lists are handed to claudeLoad by position: types, models,
    // sessions, costs, presence. In PromQL, `or` adds series from the right side whose labels are
    // not already on the left, so a counter is found under either of its names. The last query
    // counts existing series, even those with no increase to show.
    static constexpr std::array queries {
        "sum by (type) (increase(claude_code_token_usage_tokens_total[24h])) or sum by (type) "
        "(increase(claude_code_token_usage_total[24h]))",
        "sum by (model) (increase(claude_code_token_usage_tokens_total[24h])) or sum by (model) "
        "(increase(claude_code_token_usage_total[24h]))",
        "sum(increase(claude_code_session_count_total[24h]))",
        "sum(increase(claude_code_cost_usage_USD_total[24h])) or sum(increase(claude_code_cost_usage_total[24h]))",
        "count(claude_code_token_usage_tokens_total) or count(claude_code_token_usage_total) or "
        "count(claude_code_session_count_total)",
    };
    // The first failure in query order decides the text, whichever failed first in time.
    std::stop_source ownStop;
    // A stop source of its own lets one failure end the sibling queries without touching the
    // caller's token, while this callback passes the caller's stop request on to them.
    const std::stop_callback forward(stop, [&ownStop] { ownStop.request_stop(); });
    using Result = std::expected<std::vector<PrometheusSample>, LocalObservabilityError>;
    std::vector<std::future<Result>> running;
    running.reserve(queries.size());
    for (const auto* promQL : queries)
        running.push_back(started([this, promQL, token = ownStop.get_token()] { return querySamples(promQL, token); }));
    std::vector<std::vector<PrometheusSample>> lists;
    // Results are read in query order, so a failure further down is noticed only after the queries
    // before it have finished.
    for (auto& future : running) {
        auto result = future.get();
        if (!result) {
            // The other queries end at once and are awaited as their futures go out of scope.
            ownStop.request_stop();
            return ClaudeLoad {adapter(AgentRuntime::claude), {}, errorDescription(result.error())};
        }
        lists.push_back(std::move(*result));
    }
    return claudeLoad(lists[0], lists[1], lists[2], lists[3], lists[4]);
}

// Builds the Claude agent and its sections from finished samples, with no requests and no access
// to the client.
ClaudeLoad LocalObservabilityClient::claudeLoad(const std::vector<PrometheusSample>& types,
    const std::vector<PrometheusSample>& models, const std::vector<PrometheusSample>& sessions,
    const std::vector<PrometheusSample>& costs, const std::vector<PrometheusSample>& presence)
{
    const std::map<std::string, std::string, std::less<>> noNames;
    const auto positive = [](double value) { return value > 0 && std::isfinite(value); };
    // Any sample from the first four queries counts as a connection, even a value of 0. The
    // presence count covers series that exist but are too new to yield an increase; that one must
    // be above zero.
    const bool connected = !types.empty() || !models.empty() || !sessions.empty() || !costs.empty()
        || std::ranges::any_of(presence, [&](const PrometheusSample& sample) { return positive(sample.value); });

    std::map<TelemetrySignal, TelemetryValue> signals;
    // Having samples is the test here, not their size, so types that add up to 0 are reported as 0
    // tokens and not as unavailable.
    if (!types.empty()) {
        double total = 0;
        for (const auto& sample : types)
            total += sample.value;
        signals.emplace(TelemetrySignal::contextTokens,
            TelemetryValue {rounded(total), "tokens / 24h", EvidenceQuality::derived,
                "Prometheus 24-hour increase across Claude token types, including cache reads; this is not the "
                "local-history generated-token total."});
    } else {
        signals.emplace(TelemetrySignal::contextTokens,
            TelemetryValue {std::nullopt, "tokens / 24h", EvidenceQuality::unavailable, std::string(claudeNoSamples)});
    }
    signals.emplace(TelemetrySignal::toolCalls,
        TelemetryValue {std::nullopt, "calls", EvidenceQuality::unavailable,
            "Claude tool events require a logs or trace adapter; token metrics do not count all tools."});
    signals.emplace(TelemetrySignal::networkCalls,
        TelemetryValue {std::nullopt, "calls", EvidenceQuality::unavailable,
            "Claude API request events require a logs or trace adapter; no request counter is mapped."});
    signals.emplace(TelemetrySignal::internetUsage,
        TelemetryValue {std::nullopt, "bytes", EvidenceQuality::unavailable,
            "Claude Code OTLP does not measure transferred bytes."});

    std::vector<TelemetryBreakdownItem> sessionItems;
    if (!sessions.empty() && positive(sessions.front().value))
        sessionItems.push_back(TelemetryBreakdownItem {
            "Started", rounded(sessions.front().value), "sessions", std::nullopt, EvidenceQuality::derived});
    std::vector<TelemetryBreakdownItem> costItems;
    // The cost is kept unrounded, unlike the counts: rounding 0.42 would show it as 0.
    if (!costs.empty() && positive(costs.front().value))
        costItems.push_back(
            TelemetryBreakdownItem {"Estimated", costs.front().value, "USD", std::nullopt, EvidenceQuality::derived});

    ClaudeLoad load;
    load.sections = {
        {"Claude tokens · 24h", "Provider token types are separate from ccusage local history.",
            labelledItems(types, "type", "tokens", noNames)},
        {"Claude models · 24h", "Range-derived token counts grouped by reported model.",
            labelledItems(models, "model", "tokens", noNames)},
        {"Claude sessions · 24h", "Session starts reported by Claude Code.", std::move(sessionItems)},
        {"Claude cost · 24h", "Provider-estimated cost, not subscription spend or official billing.",
            std::move(costItems)},
    };
    load.agent = AgentTelemetry {AgentRuntime::claude, connected,
        connected ? "Claude Code OTLP · Prometheus · 24h" : "Claude Code OTLP · no samples", std::move(signals)};
    // Without a connection the first four lists are empty, so the sections above have no rows. The
    // text lets load add a note that says why.
    if (!connected)
        load.error = std::string(claudeNoSamples);
    return load;
}

// Does not fail outright: a Grafana that cannot be used gives an unavailable snapshot with a
// reason, and later failures turn into notes or into signals without a value.
ObservabilitySnapshot LocalObservabilityClient::load(std::stop_token stop) const
{
    // This check comes first so that a missing stack costs one request instead of a burst of
    // failing ones.
    const auto health = get(address("api/health"), healthBodyCap, stop);
    if (!health) {
        // A body over the cap is no Grafana health answer.
        if (health.error().kind == HttpError::Kind::bodyTooLarge)
            return ObservabilitySnapshot::unavailable(notVerified, clock_());
        return ObservabilitySnapshot::unavailable(
            "Local telemetry error: " + errorDescription(transportError(health.error())), clock_());
    }
    if (health->statusCode < 200 || health->statusCode > 299 || !isGrafanaHealth(health->body))
        return ObservabilitySnapshot::unavailable(notVerified, clock_());

    // The four groups start their own queries in turn, so up to 22 requests can be open at once: 5
    // totals, 11 breakdowns, 1 search and 5 for Claude.
    auto signalsTask = started([this, stop] { return loadAggregateSignals(stop); });
    auto breakdownsTask = started([this, stop] { return loadBreakdowns(stop); });
    auto runsTask = started([this, stop] { return loadRecentRuns(stop); });
    auto claudeTask = started([this, stop] { return loadClaudeOutcome(stop); });
    auto signals = signalsTask.get();
    auto breakdowns = breakdownsTask.get();
    auto runs = runsTask.get();
    auto claude = claudeTask.get();

    ObservabilitySnapshot snapshot;
    snapshot.notes = {
        "Prometheus supplies 24-hour range estimates; Tempo supplies measured recent session roots.",
        "Network calls are logical telemetry events, not measured bytes on the wire.",
        "Operation durations can overlap. Session end-to-end duration is the authoritative wall time.",
        "Skill injection identifies context supplied to a turn; it does not prove the skill completed useful work.",
        "Prompt, response, command, argument, and tool-result bodies are never requested.",
    };
    // The fixed notes come first, then the failures of breakdowns, runs and Claude. A failed total
    // is not listed here, since its signal already carries the error as its note.
    std::ranges::move(breakdowns.errors, std::back_inserter(snapshot.notes));
    if (runs.error)
        snapshot.notes.push_back(*runs.error);
    if (claude.error)
        snapshot.notes.push_back("Claude metrics unavailable: " + *claude.error);

    // Must be worked out before the signals are moved into the agent below. A value of 0 counts as
    // connected, because it shows that a series was found.
    const bool codexConnected
        = std::ranges::any_of(signals, [](const auto& entry) { return entry.second.value.has_value(); });
    snapshot.agents.push_back(
        AgentTelemetry {AgentRuntime::codex, codexConnected, "Local OTEL · Prometheus · Tempo", std::move(signals)});
    snapshot.agents.push_back(std::move(claude.agent));
    for (const auto runtime : {AgentRuntime::cursor, AgentRuntime::devin, AgentRuntime::grok})
        snapshot.agents.push_back(adapter(runtime));

    // Read after all queries are done, so it marks the end of the load and can be later than the
    // time the run search was based on.
    snapshot.generatedAt = clock_();
    // Only says that Grafana passed its health check; it stays true even if every query after that
    // failed.
    snapshot.collectorReachable = true;
    snapshot.recentRuns = std::move(runs.runs);
    snapshot.breakdowns = std::move(breakdowns.sections);
    snapshot.claudeBreakdowns = std::move(claude.sections);
    snapshot.sourceSchema = std::string(sourceSchema);
    return snapshot;
}

} // namespace ContextCore

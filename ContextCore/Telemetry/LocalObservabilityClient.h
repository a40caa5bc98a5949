#pragma once

#include "ContextCore/Support/HttpClient.h"
#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Telemetry/ObservabilitySnapshot.h"

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ContextCore {

// One series of a Prometheus instant query: its labels and a finite value that is not negative.
struct PrometheusSample {
    std::map<std::string, std::string> metric;
    double value = 0;

    friend bool operator==(const PrometheusSample&, const PrometheusSample&) = default;
};

// What one Codex query gave: its samples, or none and the failure's sentence.
struct SamplesOutcome {
    std::vector<PrometheusSample> samples;
    std::optional<std::string> error;

    friend bool operator==(const SamplesOutcome&, const SamplesOutcome&) = default;
};

struct BreakdownLoad {
    std::vector<TelemetryBreakdownSection> sections;
    std::vector<std::string> errors; // sorted

    friend bool operator==(const BreakdownLoad&, const BreakdownLoad&) = default;
};

struct RunsOutcome {
    std::vector<OTelRun> runs;
    std::optional<std::string> error;

    friend bool operator==(const RunsOutcome&, const RunsOutcome&) = default;
};

struct ClaudeLoad {
    AgentTelemetry agent;
    std::vector<TelemetryBreakdownSection> sections;
    std::optional<std::string> error;

    friend bool operator==(const ClaudeLoad&, const ClaudeLoad&) = default;
};

// Why a request to the telemetry stack gave nothing usable. Its sentence never quotes a body, an
// address or a server's message.
struct LocalObservabilityError {
    enum class Kind {
        queryRejected, // the server answered with a status outside 200–299
        invalidSample, // a sample value that is not a finite number at least zero
        transportFailed, // no answer: `code` is libcurl's number for the failure, or -1017 for an error status
        undecodable, // the body is not JSON of the expected shape
        requestFailed, // the request could not be made at all
    };

    Kind kind = Kind::requestFailed;
    int code = 0; // the HTTP status (queryRejected) or the transport code (transportFailed)
    std::string source; // "Prometheus query" or "Tempo session search" (queryRejected)

    friend bool operator==(const LocalObservabilityError&, const LocalObservabilityError&) = default;
};

std::string errorDescription(const LocalObservabilityError& error);

// The transport failure for an HTTP client error, with libcurl's number for that kind of failure
// (7 when nothing listens, 28 for a time-out, 42 for a stop request).
LocalObservabilityError transportError(const HttpError& error);

// The read-only client of the user's local Grafana and, through Grafana's data-source proxy, its
// Prometheus (uid "prometheus") and Tempo (uid "tempo"). Every request is a plain GET without
// credentials; only aggregate counters and trace summaries are asked for. Holds nothing between
// calls and may be used from several threads at once.
class LocalObservabilityClient {
public:
    using Clock = std::function<Instant()>;

    static constexpr std::string_view defaultBaseURL = "http://127.0.0.1:3000";
    static constexpr std::string_view sourceSchema = "codex-native-otel+claude-code-metrics/prometheus-tempo-v1";

    explicit LocalObservabilityClient(std::string grafanaBaseURL,
        HttpClient session = HttpClient::allowingLoopbackHTTP(), Clock clock = systemClock());

    const std::string& grafanaBaseURL() const { return grafanaBaseURL_; }

    static Clock systemClock();

    // The health check, then the Codex headline and breakdown loads, the recent runs and the Claude
    // load side by side, assembled into one snapshot. Never fails: a failure becomes notes, or the
    // unavailable snapshot when the health check does not verify a Grafana. A stop request makes
    // every request in flight end at once; the caller drops that snapshot.
    ObservabilitySnapshot load(std::stop_token stop = {}) const;

    // One Prometheus instant query through the proxy. Fails as a whole on a refused status, an
    // undecodable body, a status other than "success" or any invalid sample.
    std::expected<std::vector<PrometheusSample>, LocalObservabilityError> querySamples(
        std::string_view promQL, std::stop_token stop = {}) const;

    // The record of a runtime without a verified adapter.
    static AgentTelemetry adapter(AgentRuntime runtime);

    // Codex's four headline signals from five queries run at once.
    std::map<TelemetrySignal, TelemetryValue> loadAggregateSignals(std::stop_token stop = {}) const;
    static TelemetryValue metric(const SamplesOutcome& outcome, std::string_view unit, std::string_view note);

    // Codex's seven breakdown sections from eleven queries run at once.
    BreakdownLoad loadBreakdowns(std::stop_token stop = {}) const;
    static std::vector<TelemetryBreakdownItem> items(const SamplesOutcome* outcome, std::string_view label,
        std::string_view unit, const std::map<std::string, std::string, std::less<>>& names, std::size_t limit);
    static std::vector<TelemetryBreakdownItem> skillItems(const SamplesOutcome* outcome);
    static std::vector<TelemetryBreakdownItem> scalarItems(const std::map<std::string, SamplesOutcome>& outcomes,
        const std::vector<std::pair<std::string, std::string>>& specs, std::string_view unit);

    // The traces of the last 24 hours that hold a "session_loop" span, newest first.
    RunsOutcome loadRecentRuns(std::stop_token stop = {}) const;

    // Claude Code's metrics: its record and four sections; the first failing query, in the order
    // types, models, sessions, costs, presence, ends the load with the adapter record.
    ClaudeLoad loadClaudeOutcome(std::stop_token stop = {}) const;
    static ClaudeLoad claudeLoad(const std::vector<PrometheusSample>& types,
        const std::vector<PrometheusSample>& models, const std::vector<PrometheusSample>& sessions,
        const std::vector<PrometheusSample>& costs, const std::vector<PrometheusSample>& presence);

private:
    // The base address without query or fragment and without a trailing slash, then `path`.
    std::string address(std::string_view path) const;
    std::expected<HttpResponse, HttpError> get(const std::string& url, std::size_t bodyCap, std::stop_token stop) const;

    std::string grafanaBaseURL_;
    HttpClient session_;
    Clock clock_;
};

} // namespace ContextCore

/*
 * Exercises LocalObservabilityClient over real loopback HTTP and checks the samples, snapshots,
 * trace runs and error sentences it returns. Most tests set the answers of a StubGrafana, start
 * it, point a client with a fixed clock at it through clientFor, and then compare both the result
 * and the requests the stub recorded. The stub answers on pool threads, so its record and its
 * counters are shared under one mutex, and its answers have to be set before start(). Two tests go
 * further down: one drives a kernel listen queue until it drops connections, and one forwards
 * queries to a real Prometheus shared by its suite. Some cases call claudeLoad, adapter or
 * errorDescription directly, with no server at all.
 */
#include "ContextCore/Telemetry/LocalObservabilityClient.h"

// The packaged library is built with TLS support, which changes its class layouts: match it.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#include <httplib.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "ContextCore/Support/FileDescriptor.h"
#include "ContextCore/tests/TestSupport/LoopbackServing.h"
#include "ContextCore/tests/TestSupport/PrometheusServer.h"

namespace ContextCore {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using Testing::CounterSeries;
using Testing::PrometheusServer;

// Runs during static initialisation, before any test. Clients here drop connections while a server
// may still be writing, as when a stop ends held requests; with the default action, a write to
// such a socket would raise SIGPIPE and end the whole test process instead of returning an error.
const bool sigpipeIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

// The stub registers its handlers under these exact paths and the tests compare recorded paths
// with them, so a client that asks for a different path gets no stubbed answer.
constexpr std::string_view prometheusPath = "/api/datasources/proxy/uid/prometheus/api/v1/query";
constexpr std::string_view tempoPath = "/api/datasources/proxy/uid/tempo/api/search";
constexpr std::string_view grafanaHealth = R"({"commit":"03f502a","database":"ok","version":"10.4.1"})";

// One canned HTTP reply. The defaults describe a successful JSON answer, so a case that wants a
// web page or plain text has to name its content type as well as its body.
struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

// Builds the JSON of a Prometheus instant-vector answer. Each value is written as a string beside
// a numeric timestamp, the way Prometheus sends it, which lets a test pass texts such as "NaN" or
// " 5" that a JSON number could not hold.
std::string sampleBody(const std::vector<std::pair<std::map<std::string, std::string>, std::string>>& samples)
{
    Json result = Json::array();
    for (const auto& [labels, value] : samples)
        result.push_back(Json {{"metric", labels}, {"value", Json::array({1700000000.5, value})}});
    return Json {{"status", "success"}, {"data", {{"resultType", "vector"}, {"result", result}}}}.dump();
}

Answer samples(const std::vector<std::pair<std::map<std::string, std::string>, std::string>>& list)
{
    return Answer {200, sampleBody(list)};
}

// One sample without labels: value("7") gives a result list with a single entry whose metric is
// empty and whose value text is "7".
Answer value(std::string text)
{
    return samples({{{}, std::move(text)}});
}

// A successful answer with no samples, which is different from a sample of 0: the headline test
// expects it to leave a signal without a value.
const Answer empty = samples({});

// Stands in for Grafana on a free loopback port: answers its health check, forwards the Prometheus
// proxy path unchanged to a real Prometheus (or answers it from `prometheus`) and answers Tempo's
// search. Records every request's path and query.
class StubGrafana {
public:
    Answer health {200, std::string(grafanaHealth)};
    // Called on server threads, possibly for several queries at once, so a replacement has to be
    // safe to run concurrently. The tests only read captured data while requests are running.
    std::function<Answer(const std::string& promQL)> prometheus = [](const std::string&) { return empty; };
    // Zero means that `prometheus` answers; any other value is the loopback port that queries are
    // forwarded to.
    int forwardPort = 0;
    Answer tempo {200, R"({"traces":[]})"};
    std::chrono::milliseconds delay {0};
    // Holds every data request until the test ends or the bound runs out.
    std::chrono::milliseconds hold {0};
    // Holds each data request until this many are held at once, for five seconds at most.
    int gather = 0;

    // Keeps the parameters after httplib has decoded them, so tests compare plain text and not
    // percent-encoding.
    struct Request {
        std::string path;
        httplib::Params params;
    };

    StubGrafana()
    {
        // A held request occupies its pool thread for as long as it waits. The concurrency test
        // gathers 22 requests at once, so a pool with fewer threads could never reach that number;
        // 32 leaves some room. httplib takes ownership of the returned pool.
        server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
        // The health check skips pause(), so delay, hold and gather affect data requests only and
        // the client gets past verification before anything is held.
        server_.Get("/api/health", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            reply(health, response);
        });
        server_.Get(std::string(prometheusPath), [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            pause();
            if (forwardPort != 0) {
                httplib::Client client("127.0.0.1", forwardPort);
                const auto forwarded = client.Get(request.path, request.params, httplib::Headers {});
                // A forward that gets no response becomes status 599 with an empty body, so the
                // client reports a refused query instead of the stub dereferencing a missing
                // result.
                reply(forwarded ? Answer {forwarded->status, forwarded->body} : Answer {599, ""}, response);
                return;
            }
            reply(prometheus(request.get_param_value("query")), response);
        });
        server_.Get(std::string(tempoPath), [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            pause();
            reply(tempo, response);
        });
    }
    // Stops before any member is destroyed. The handlers use mutex_ and released_, which are
    // declared after server_ and would therefore be gone before it.
    ~StubGrafana() { stop(); }

    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this function:
    // the test is marked as failed but its next lines still run.
    void start() { ASSERT_TRUE(serving_.start(server_)); }

    // Releases the waiting handlers first, then stops the server, so that shutdown need not sit
    // out a hold of several seconds. stopped_ is set under the mutex so that a handler between its
    // check and its wait cannot miss the notification.
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        released_.notify_all();
        serving_.stop();
    }

    std::string url() const { return fmt::format("http://127.0.0.1:{}", serving_.port()); }

    // Returns a copy made under the lock, because handler threads may still be appending while a
    // test reads.
    std::vector<Request> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // The most data requests held at one time.
    int peakInFlight() const
    {
        std::lock_guard lock(mutex_);
        return peakInFlight_;
    }

private:
    void record(const httplib::Request& request)
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(Request {request.path, request.params});
    }

    // Counts the request in, applies the configured waits, then counts it out. Both waits release
    // the mutex while they block, so other requests can enter and raise the count, and both end
    // early once stop() sets stopped_.
    void pause()
    {
        {
            std::lock_guard lock(mutex_);
            // Counted before any waiting, so the peak already includes this request when the
            // gather check below runs.
            peakInFlight_ = std::max(peakInFlight_, ++inFlight_);
        }
        if (delay > 0ms)
            std::this_thread::sleep_for(delay);
        std::unique_lock lock(mutex_);
        if (hold > 0ms)
            released_.wait_for(lock, hold, [this] { return stopped_; });
        // The request that completes the group wakes those already waiting. The condition tests
        // the peak, which never falls, and not inFlight_: with gather at 22, the first one
        // released lowers inFlight_ to 21, and the others would then wait out their five seconds.
        if (gather > 0) {
            released_.notify_all();
            released_.wait_for(lock, 5s, [this] { return stopped_ || peakInFlight_ >= gather; });
        }
        --inFlight_;
    }

    static void reply(const Answer& answer, httplib::Response& response)
    {
        response.status = answer.status;
        response.set_content(answer.body, answer.contentType.c_str());
    }

    httplib::Server server_;
    Testing::LoopbackServing serving_;
    // Guards stopped_, requests_, inFlight_ and peakInFlight_. The public settings are not covered
    // by it.
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopped_ = false;
    std::vector<Request> requests_;
    int inFlight_ = 0;
    int peakInFlight_ = 0;
};

Instant atUnixSeconds(double seconds)
{
    return Instant(std::chrono::round<std::chrono::microseconds>(std::chrono::duration<double>(seconds)));
}

// The clock is fixed, so generatedAt and the trace search window can be predicted. The default
// ends in .9 to show where the fraction survives and where it is cut: generatedAt keeps it, while
// the search window uses whole seconds.
LocalObservabilityClient clientFor(const StubGrafana& stub, double clockSeconds = 1'700'000'000.9)
{
    return LocalObservabilityClient(
        stub.url(), HttpClient::allowingLoopbackHTTP(), [clockSeconds] { return atUnixSeconds(clockSeconds); });
}

std::string describe(const std::expected<std::vector<PrometheusSample>, LocalObservabilityError>& result)
{
    return result ? fmt::format("{} samples", result->size()) : errorDescription(result.error());
}

// Relies on `agents` being ordered by the numeric value of AgentRuntime; at() throws if the entry
// is missing. The result refers into the snapshot, so the snapshot has to outlive it.
const AgentTelemetry& agent(const ObservabilitySnapshot& snapshot, AgentRuntime runtime)
{
    return snapshot.agents.at(static_cast<std::size_t>(runtime));
}

// Keeps the order of the items, so comparing the result checks the sorting as well as the names
// and rounded values.
std::vector<std::pair<std::string, double>> namesAndValues(const std::vector<TelemetryBreakdownItem>& items)
{
    std::vector<std::pair<std::string, double>> result;
    for (const auto& item : items)
        result.emplace_back(item.name, item.value);
    return result;
}

// Returns the first section with this title, as a reference into `sections`. If there is none, it
// records a test failure and returns a static empty section, so the caller's reference stays valid
// and the test can go on to its other checks.
const TelemetryBreakdownSection& section(const std::vector<TelemetryBreakdownSection>& sections, std::string_view title)
{
    for (const auto& candidate : sections)
        if (candidate.title == title)
            return candidate;
    ADD_FAILURE() << "no section " << title;
    static const TelemetryBreakdownSection none;
    return none;
}

// The opening notes of a reachable snapshot, in order. The tests compare the complete list of
// notes, so a change of wording or order in the client has to be repeated here.
const std::string fiveFixedNotes[] = {
    "Prometheus supplies 24-hour range estimates; Tempo supplies measured recent session roots.",
    "Network calls are logical telemetry events, not measured bytes on the wire.",
    "Operation durations can overlap. Session end-to-end duration is the authoritative wall time.",
    "Skill injection identifies context supplied to a turn; it does not prove the skill completed useful work.",
    "Prompt, response, command, argument, and tool-result bodies are never requested.",
};

TEST(LocalObservabilityClientTests, AQueryFailsAsAWholeOnARefusedStatusABadBodyOrAnyInvalidSample)
{
    // An empty `error` means the query should succeed and return `samples`; otherwise only the
    // error sentence is compared.
    struct Case {
        Answer answer;
        std::string error; // empty: success
        std::vector<PrometheusSample> samples;
    };
    const std::string invalid = "Telemetry returned an invalid numeric sample.";
    // A value has to be a string that is entirely a finite number of at least zero, so "5 " fails
    // and "1e3" gives 1000. A missing or null metric counts as no labels, but a numeric label
    // value or a text timestamp fails decoding. The two error answers differ in shape: without
    // `data` the body cannot be decoded, while with `data` it decodes and its status is then
    // refused with code -1017.
    const std::vector<Case> cases = {
        {{502, "<html>bad gateway</html>", "text/html"},
            "Prometheus query returned HTTP 502. Response content was omitted.", {}},
        {value("NaN"), invalid, {}},
        {value("+Inf"), invalid, {}},
        {value("-Inf"), invalid, {}},
        {value("-1"), invalid, {}},
        {value(" 5"), invalid, {}},
        {value("5 "), invalid, {}},
        {value(""), invalid, {}},
        {value("five"), invalid, {}},
        // One bad sample among good ones fails the whole query.
        {samples({{{{"tool", "a"}}, "3"}, {{{"tool", "b"}}, "NaN"}}), invalid, {}},
        {value("-0"), "", {{{}, 0.0}}},
        {value("1e3"), "", {{{}, 1000.0}}},
        {samples({{{{"type", "input"}}, "2.5"}}), "", {{{{"type", "input"}}, 2.5}}},
        {{200, R"({"status":"success","data":{"result":[{"value":[1,"4"]},{"metric":null,"value":[1,"5"]}]}})"}, "",
            {{{}, 4.0}, {{}, 5.0}}},
        {{200, R"({"status":"error","errorType":"bad_data","error":"parse error at char 3"})"},
            "Telemetry response could not be decoded.", {}},
        {{200, R"({"status":"error","data":{"result":[]}})"}, "Telemetry transport failed (code -1017).", {}},
        {{200, "<html>not json</html>", "text/html"}, "Telemetry response could not be decoded.", {}},
        {{200, R"({"status":"success","data":{"result":[{"metric":{},"value":["1","4"]}]}})"},
            "Telemetry response could not be decoded.", {}},
        {{200, R"({"status":"success","data":{"result":[{"metric":{},"value":[1,4]}]}})"},
            "Telemetry response could not be decoded.", {}},
        {{200, R"({"status":"success","data":{"result":[{"metric":{"a":1},"value":[1,"4"]}]}})"},
            "Telemetry response could not be decoded.", {}},
    };
    StubGrafana stub;
    Answer current;
    // The handler reads `current` by reference. That needs no lock because each querySamples call
    // returns before the loop assigns the next answer.
    stub.prometheus = [&current](const std::string&) { return current; };
    stub.start();
    const auto client = clientFor(stub);
    for (const auto& testCase : cases) {
        current = testCase.answer;
        const auto result = client.querySamples("up");
        if (testCase.error.empty()) {
            ASSERT_TRUE(result.has_value()) << testCase.answer.body << ": " << describe(result);
            EXPECT_EQ(*result, testCase.samples) << testCase.answer.body;
            // Zero and minus zero compare equal, so the check above would accept either; the sign
            // bit has to be tested separately.
            if (!result->empty()) {
                EXPECT_FALSE(std::signbit(result->front().value)) << "-0 is stored as 0";
            }
        } else {
            ASSERT_FALSE(result.has_value()) << testCase.answer.body;
            EXPECT_EQ(errorDescription(result.error()), testCase.error) << testCase.answer.body;
        }
    }
    // The expression travels as one percent-encoded query value, whatever it holds.
    const std::string promQL = R"(sum(increase(x{a="b&c=d"}[24h])) / 1000 + 1)";
    // Only the request that was sent matters here, so the result is dropped: the stub still holds
    // the last failing answer of the loop.
    static_cast<void>(client.querySamples(promQL));
    const auto requests = stub.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().path, prometheusPath);
    // With a bare & in the address, the server would split the expression and see a second
    // parameter named c; a bare + would arrive as a space. One parameter equal to the original
    // text rules out both.
    ASSERT_EQ(requests.back().params.size(), 1U);
    EXPECT_EQ(requests.back().params.begin()->first, "query");
    EXPECT_EQ(requests.back().params.begin()->second, promQL);
}

TEST(LocalObservabilityClientTests, TransportFailuresAndTheOtherErrorsHaveTheirSentences)
{
    using Kind = LocalObservabilityError::Kind;
    // Failures with a known code include it in the sentence; `unavailable` has none and gets the
    // general wording. A rejected query prints its status as given, even -1.
    EXPECT_EQ(errorDescription(transportError(HttpError {HttpError::Kind::connectionFailed})),
        "Telemetry transport failed (code 7).");
    EXPECT_EQ(errorDescription(transportError(HttpError {HttpError::Kind::timedOut})),
        "Telemetry transport failed (code 28).");
    EXPECT_EQ(errorDescription(transportError(HttpError {HttpError::Kind::unavailable})),
        "Telemetry request failed. Error content was omitted.");
    EXPECT_EQ(errorDescription(LocalObservabilityError {Kind::queryRejected, -1, "Tempo session search"}),
        "Tempo session search returned HTTP -1. Response content was omitted.");
}

TEST(LocalObservabilityClientTests, WithoutAVerifiedGrafanaTheSnapshotIsUnavailableAndNothingElseIsAsked)
{
    // Nothing listens on port 1 of the loopback address.
    const auto nothing = LocalObservabilityClient("http://127.0.0.1:1").load();
    EXPECT_FALSE(nothing.collectorReachable);
    ASSERT_FALSE(nothing.notes.empty());
    EXPECT_EQ(nothing.notes.front(), "Local telemetry error: Telemetry transport failed (code 7).");
    // The same sentence is repeated on the signal itself, so an agent's card explains its missing
    // value without the notes.
    EXPECT_EQ(agent(nothing, AgentRuntime::codex).signals.at(TelemetrySignal::contextTokens).note,
        "Local telemetry error: Telemetry transport failed (code 7).");

    struct Case {
        const char* what;
        Answer health;
    };
    // Only the first case fails by its status. The others answer 200, so a reachable port is not
    // enough: the body has to be a JSON object whose `database` is exactly the text "ok", within
    // the size limit. The last case would pass but for its 70,000 bytes of padding, which exceed
    // the 65,536 of 64 KiB.
    const Case cases[] = {
        {"status 503", {503, R"({"database":"failing"})"}},
        {"a web page", {200, "<!doctype html><html><body>dev server</body></html>", "text/html"}},
        {"JSON without a database", {200, R"({"status":"ok"})"}},
        {"a database that is not text", {200, R"({"database":true})"}},
        {"a failing database", {200, R"({"commit":"03f502a","database":"failing","version":"10.4.1"})"}},
        {"a database state in other case", {200, R"({"database":"OK"})"}},
        {"an empty database state", {200, R"({"database":""})"}},
        {"a JSON list", {200, R"(["database"])"}},
        {"a body over 64 KiB", {200, R"({"database":"ok","padding":")" + std::string(70'000, 'x') + "\"}"}},
    };
    for (const auto& testCase : cases) {
        // A new stub for each case starts with an empty record, so the count of one request below
        // belongs to this case alone.
        StubGrafana stub;
        stub.health = testCase.health;
        stub.start();
        const auto snapshot = clientFor(stub).load();
        EXPECT_FALSE(snapshot.collectorReachable) << testCase.what;
        // Compares the complete snapshot but borrows its own generatedAt, so everything except the
        // time is checked. The note differs from the one for a failed connection: an answer that
        // is not Grafana's gets a fixed sentence without a transport code.
        EXPECT_EQ(
            snapshot, ObservabilitySnapshot::unavailable("No local telemetry was verified.", snapshot.generatedAt))
            << testCase.what;
        const auto requests = stub.requests();
        // The health check is the only request: no query goes out to a server that failed
        // verification.
        ASSERT_EQ(requests.size(), 1U) << testCase.what;
        EXPECT_EQ(requests[0].path, "/api/health");
    }
}

TEST(LocalObservabilityClientTests, LoopbackRequestsNeverGoThroughAProxyFromTheEnvironment)
{
    StubGrafana stub;
    stub.start();
    // An address where nothing answers: a request sent there would fail with a transport error.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        ::setenv(name, "http://10.255.255.1:9", 1);
    const auto snapshot = clientFor(stub).load();
    // Cleared straight after the load and before the checks, because the environment belongs to
    // the process and later tests would otherwise inherit the proxy.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
    EXPECT_TRUE(snapshot.collectorReachable);
    // One health check and 22 data requests. The tests here account for them as eleven breakdown
    // queries, five for Claude and one trace search, which leaves five for the headline signals.
    EXPECT_EQ(stub.requests().size(), 23U);
}

TEST(LocalObservabilityClientTests, EveryQueryRefusedLeavesAReachableSnapshotWhoseNotesSaySo)
{
    StubGrafana stub;
    // Only the data paths refuse. The health answer keeps its default, which is why the snapshot
    // still counts as reachable.
    stub.prometheus = [](const std::string&) { return Answer {502, "upstream down", "text/plain"}; };
    stub.tempo = Answer {502, "upstream down", "text/plain"};
    stub.start();
    const auto snapshot = clientFor(stub).load();
    EXPECT_TRUE(snapshot.collectorReachable);

    const std::string refused = "Prometheus query returned HTTP 502. Response content was omitted.";
    // The order is part of the check: the fixed notes, then one note for each failed breakdown
    // with its keys in alphabetical order, then Tempo, then Claude. Since the requests run at the
    // same time, this order cannot depend on which of them finishes first.
    std::vector<std::string> expected(std::begin(fiveFixedNotes), std::end(fiveFixedNotes));
    for (const char* key : {"apiErrors", "compactions", "inferenceTime", "mcp", "mcpTime", "models", "shellTime",
             "skills", "tokens", "tools", "turnTime"})
        expected.push_back(fmt::format("Prometheus {} breakdown unavailable: {}", key, refused));
    expected.push_back(
        "Tempo recent sessions unavailable: Tempo session search returned HTTP 502. Response content was omitted.");
    // Claude contributes a single note although it makes five queries, because one failure makes
    // its whole load fall back to the adapter record.
    expected.push_back("Claude metrics unavailable: " + refused);
    EXPECT_EQ(snapshot.notes, expected);

    const auto& codex = agent(snapshot, AgentRuntime::codex);
    EXPECT_FALSE(codex.connected);
    EXPECT_EQ(codex.source, "Local OTEL · Prometheus · Tempo");
    // The token signal carries the refusal itself, while the network signal below uses a general
    // sentence, since its total depends on several series.
    EXPECT_EQ(codex.signals.at(TelemetrySignal::contextTokens),
        (TelemetryValue {std::nullopt, "estimated tokens / 24h", EvidenceQuality::unavailable, refused}));
    EXPECT_EQ(codex.signals.at(TelemetrySignal::toolCalls).note, refused);
    // The failure texts of the event queries appear nowhere.
    EXPECT_EQ(codex.signals.at(TelemetrySignal::networkCalls).note,
        "One or more logical-event series are unavailable; a complete total cannot be established.");
    EXPECT_EQ(agent(snapshot, AgentRuntime::claude), LocalObservabilityClient::adapter(AgentRuntime::claude));
    for (const auto runtime : {AgentRuntime::cursor, AgentRuntime::devin, AgentRuntime::grok})
        EXPECT_EQ(agent(snapshot, runtime), LocalObservabilityClient::adapter(runtime));
    ASSERT_TRUE(snapshot.breakdowns.has_value());
    // Failed queries leave their sections in place but empty. There are fewer sections than
    // queries because some, such as operation time, combine several.
    EXPECT_EQ(snapshot.breakdowns->size(), 7U);
    for (const auto& each : *snapshot.breakdowns)
        EXPECT_TRUE(each.items.empty()) << each.title;
    // Present but without sections. An optional holding nothing would not compare equal to an
    // empty list, so this also checks that the field is set.
    EXPECT_EQ(snapshot.claudeBreakdowns, std::vector<TelemetryBreakdownSection> {});
    EXPECT_EQ(snapshot.recentRuns, std::vector<OTelRun> {});
    EXPECT_EQ(snapshot.sourceSchema, "codex-native-otel+claude-code-metrics/prometheus-tempo-v1");
    EXPECT_EQ(snapshot.generatedAt, atUnixSeconds(1'700'000'000.9));
}

TEST(LocalObservabilityClientTests, AdaptersOfRuntimesWithoutVerifiedMetrics)
{
    struct Case {
        AgentRuntime runtime;
        std::string source;
        EvidenceQuality quality;
        std::string note;
    };
    // A runtime that can export telemetry is rated `partial` even though nothing is connected; one
    // without an adapter is rated `unavailable`.
    const std::string capable = "OTLP is supported by this runtime, but metric queries are not yet mapped.";
    const std::string none = "This runtime does not expose a verified local OTLP adapter.";
    const Case cases[] = {
        {AgentRuntime::codex, "OTLP capable · not connected", EvidenceQuality::partial, capable},
        {AgentRuntime::claude, "OTLP capable · not connected", EvidenceQuality::partial, capable},
        {AgentRuntime::grok, "OTLP capable · not connected", EvidenceQuality::partial, capable},
        {AgentRuntime::cursor, "No verified adapter", EvidenceQuality::unavailable, none},
        {AgentRuntime::devin, "No verified adapter", EvidenceQuality::unavailable, none},
    };
    for (const auto& testCase : cases) {
        const auto record = LocalObservabilityClient::adapter(testCase.runtime);
        EXPECT_FALSE(record.connected);
        EXPECT_EQ(record.source, testCase.source);
        ASSERT_EQ(record.signals.size(), 4U);
        // The unit is "events" for each signal except contextTokens. That includes internetUsage,
        // which has the unit "bytes" once a real load fills the record.
        for (const auto& [signal, signalValue] : record.signals)
            EXPECT_EQ(signalValue,
                (TelemetryValue {std::nullopt, signal == TelemetrySignal::contextTokens ? "tokens" : "events",
                    testCase.quality, testCase.note}));
    }
}

TEST(LocalObservabilityClientTests, CodexHeadlineSignals)
{
    // A metric that is not listed in `answers` returns no samples, so a case names only the series
    // that matter to it.
    struct Case {
        const char* what;
        std::map<std::string, Answer> answers; // by metric name inside the expression
        std::optional<double> tokens;
        std::optional<double> network;
        std::string networkNote;
    };
    const std::string allThree
        = "PromQL increase across API, websocket-request, and proxy events. Categories can overlap.";
    const std::string missing
        = "One or more logical-event series are unavailable; a complete total cannot be established.";
    // In the second case 1234.5 rounds up to 1235, and the network events are added before
    // rounding: 10.4 + 0.3 + 0.3 gives 11, whereas rounding each one first would give 10. In the
    // third case one refused series removes the total altogether, rather than showing a partial
    // 10.7.
    const std::vector<Case> cases = {
        {"nothing returned", {}, std::nullopt, std::nullopt, missing},
        {"tokens and events",
            {{"codex_turn_token_usage_sum", value("1234.5")}, {"codex_api_request_total", value("10.4")},
                {"codex_websocket_request_total", value("0.3")}, {"codex_turn_network_proxy_total", value("0.3")}},
            1235, 11, allThree},
        {"proxy refused",
            {{"codex_api_request_total", value("10.4")}, {"codex_websocket_request_total", value("0.3")},
                {"codex_turn_network_proxy_total", Answer {500, ""}}},
            std::nullopt, std::nullopt, missing},
    };
    for (const auto& testCase : cases) {
        StubGrafana stub;
        stub.prometheus = [&testCase](const std::string& promQL) {
            // The name has to be followed by a range or a label selector, so a listed metric does
            // not also match a longer name that merely begins with it.
            for (const auto& [name, answer] : testCase.answers)
                if (promQL.find(name + "[") != std::string::npos || promQL.find(name + "{") != std::string::npos)
                    return answer;
            return empty;
        };
        stub.start();
        const auto signals = clientFor(stub).loadAggregateSignals();
        ASSERT_EQ(signals.size(), 4U);
        const auto& tokens = signals.at(TelemetrySignal::contextTokens);
        EXPECT_EQ(tokens.value, testCase.tokens) << testCase.what;
        EXPECT_EQ(tokens.unit, "estimated tokens / 24h");
        // The quality follows the value: a number calculated from a PromQL increase is `derived`,
        // and a missing one is `unavailable`, never zero.
        EXPECT_EQ(tokens.quality, testCase.tokens ? EvidenceQuality::derived : EvidenceQuality::unavailable);
        if (!testCase.tokens) {
            EXPECT_EQ(
                tokens.note, "No range samples returned; missing or one-sample series cannot establish zero activity.");
        }
        const auto& network = signals.at(TelemetrySignal::networkCalls);
        EXPECT_EQ(network.value, testCase.network) << testCase.what;
        EXPECT_EQ(network.note, testCase.networkNote) << testCase.what;
        EXPECT_EQ(network.unit, "estimated logical events / 24h");
        // The same in each case, whatever the queries return, because no series measures bytes.
        EXPECT_EQ(signals.at(TelemetrySignal::internetUsage),
            (TelemetryValue {std::nullopt, "bytes", EvidenceQuality::unavailable,
                "The current OTLP stream does not measure bytes transferred."}));
    }
}

TEST(LocalObservabilityClientTests, CodexBreakdownItems)
{
    using Samples = std::vector<std::pair<std::map<std::string, std::string>, std::string>>;
    // Keyed by a piece of the expression; the first key in sorted order that the query contains
    // decides the answer. The token samples cover a known type, a type with no display name, a
    // value below one half, a zero and a sample without its label.
    std::map<std::string, Answer> answers {
        {"sum by (token_type)",
            samples(Samples {{{{"token_type", "total"}}, "900"}, {{{"token_type", "cached_input"}}, "0.4"},
                {{{"token_type", "output"}}, "0"}, {{{"token_type", "mystery"}}, "7"}, {{}, "50"}})},
        {"sum by (skill, invoke_type, status)",
            samples(Samples {{{{"skill", "beta"}, {"invoke_type", "explicit"}, {"status", "ok"}}, "5"},
                {{{"skill", "alpha"}}, "5"}, {{{"skill", "gamma"}, {"invoke_type", "implicit"}}, "9"}})},
        {"codex_turn_e2e_duration", value("12.34")},
        {"codex_responses_api_inference", value("0")},
        {"codex_tool_call_duration", value("1.25")},
        {"success=\"false\"", value("2.5")},
        {"codex_task_compact_total", value("0")},
    };
    StubGrafana stub;
    stub.prometheus = [&answers](const std::string& promQL) {
        for (const auto& [fragment, answer] : answers)
            if (promQL.find(fragment) != std::string::npos)
                return answer;
        // An empty JSON object lacks the expected fields, so this one query fails to decode while
        // the others succeed. It shows that a failed breakdown is reported without losing the
        // other sections.
        return promQL.find("codex_mcp_call_total") != std::string::npos ? Answer {200, "{}"} : empty;
    };
    stub.start();
    const auto load = clientFor(stub).loadBreakdowns();
    std::vector<std::string> titles;
    for (const auto& each : load.sections)
        titles.push_back(each.title);
    // The titles come in a fixed order, and the MCP section is listed although its query failed.
    EXPECT_EQ(titles,
        (std::vector<std::string> {"Token mix · 24h", "Models · 24h", "Tools · 24h", "MCP servers · 24h",
            "Skills injected · 24h", "Operation time · 24h", "Reliability · 24h"}));
    using Pairs = std::vector<std::pair<std::string, double>>;
    // Sorted by value, largest first. Zeros are removed before rounding: output at 0 disappears,
    // while cached input at 0.4 stays and then shows as 0. An unknown type keeps its raw name, and
    // the 50 without a label is left out.
    EXPECT_EQ(namesAndValues(section(load.sections, "Token mix · 24h").items),
        (Pairs {{"Total", 900}, {"mystery", 7}, {"Cached input", 0}}));
    const auto& skills = section(load.sections, "Skills injected · 24h").items;
    ASSERT_EQ(skills.size(), 3U);
    EXPECT_EQ(skills[0],
        (TelemetryBreakdownItem {"gamma", 9, "injections", "implicit · unknown status", EvidenceQuality::derived}));
    // alpha and beta tie at 5, so the name decides, although beta came first in the answer.
    // Missing labels are replaced by the words "unknown mode" and "unknown status", which also
    // become part of the id.
    EXPECT_EQ(skills[1].id(), "alpha:unknown mode · unknown status");
    EXPECT_EQ(skills[2].id(), "beta:explicit · ok");
    // Durations keep one decimal: 12.34 becomes 12.3 and 1.25 becomes 1.3. The inference time of 0
    // is dropped.
    EXPECT_EQ(namesAndValues(section(load.sections, "Operation time · 24h").items),
        (Pairs {{"Turn end-to-end", 12.3}, {"Shell tools", 1.3}}));
    EXPECT_EQ(section(load.sections, "Operation time · 24h").items[0].unit, "seconds");
    // 2.5 failures round to 3, and the compaction count of 0 produces no item.
    EXPECT_EQ(namesAndValues(section(load.sections, "Reliability · 24h").items), (Pairs {{"API failures", 3}}));
    EXPECT_EQ(load.errors,
        (std::vector<std::string> {"Prometheus mcp breakdown unavailable: Telemetry response could not be decoded."}));
}

TEST(LocalObservabilityClientTests, ClaudeRecordAndSectionsFromItsFiveQueries)
{
    using Samples = std::vector<PrometheusSample>;
    const std::string noSamples
        = "No Claude Code OTLP samples were returned. Telemetry may not be enabled or routed to this collector.";
    // Holds the samples of the five queries as claudeLoad receives them, so these cases need no
    // server.
    struct Case {
        const char* what;
        Samples types, models, sessions, costs, presence;
        bool connected;
        std::optional<double> tokens;
        std::vector<std::pair<std::string, double>> typeItems, sessionItems, costItems;
    };
    // A presence of 0 does not connect the agent, but a presence of 3 does, even without tokens.
    // Token types are summed before rounding: 1000.4 + 5000 + 0 gives 6000. Zero items are left
    // out, sessions are rounded from 2.5 to 3, and the cost of 1.2345 keeps its decimals.
    const std::vector<Case> cases = {
        {"nothing", {}, {}, {}, {}, {}, false, std::nullopt, {}, {}, {}},
        {"presence 3", {}, {}, {}, {}, {{{}, 3}}, true, std::nullopt, {}, {}, {}},
        {"presence 0", {}, {}, {}, {}, {{{}, 0}}, false, std::nullopt, {}, {}, {}},
        {"three types", {{{{"type", "input"}}, 1000.4}, {{{"type", "cacheRead"}}, 5000}, {{{"type", "output"}}, 0}}, {},
            {}, {}, {}, true, 6000, {{"cacheRead", 5000}, {"input", 1000}}, {}, {}},
        {"sessions 0 and a cost", {}, {}, {{{}, 0}}, {{{}, 1.2345}}, {}, true, std::nullopt, {}, {},
            {{"Estimated", 1.2345}}},
        {"sessions 2.5", {}, {}, {{{}, 2.5}}, {}, {}, true, std::nullopt, {}, {{"Started", 3}}, {}},
    };
    for (const auto& testCase : cases) {
        const auto load = LocalObservabilityClient::claudeLoad(
            testCase.types, testCase.models, testCase.sessions, testCase.costs, testCase.presence);
        EXPECT_EQ(load.agent.connected, testCase.connected) << testCase.what;
        EXPECT_EQ(load.agent.source,
            testCase.connected ? "Claude Code OTLP · Prometheus · 24h" : "Claude Code OTLP · no samples");
        // The error is set exactly when the agent is not connected, so a load gives either data or
        // a reason for its absence.
        EXPECT_EQ(load.error, testCase.connected ? std::nullopt : std::optional(noSamples)) << testCase.what;
        const auto& tokens = load.agent.signals.at(TelemetrySignal::contextTokens);
        EXPECT_EQ(tokens.value, testCase.tokens) << testCase.what;
        EXPECT_EQ(tokens.quality, testCase.tokens ? EvidenceQuality::derived : EvidenceQuality::unavailable);
        EXPECT_EQ(tokens.unit, "tokens / 24h");
        EXPECT_EQ(load.agent.signals.at(TelemetrySignal::internetUsage).unit, "bytes");
        // The four sections are present even without samples, which is what makes the fixed
        // indexes below valid.
        ASSERT_EQ(load.sections.size(), 4U);
        EXPECT_EQ(load.sections[0].title, "Claude tokens · 24h");
        EXPECT_EQ(load.sections[3].title, "Claude cost · 24h");
        EXPECT_EQ(namesAndValues(load.sections[0].items), testCase.typeItems) << testCase.what;
        EXPECT_EQ(namesAndValues(load.sections[2].items), testCase.sessionItems) << testCase.what;
        EXPECT_EQ(namesAndValues(load.sections[3].items), testCase.costItems) << testCase.what;
    }

    // A failing query in the order types, models, … falls back to the adapter record.
    StubGrafana stub;
    // Two queries fail in different ways: the model query with status 500 and the count query with
    // an invalid number. The expected sentence is that of the model query, which comes earlier in
    // the fixed order, whichever answer arrives first.
    stub.prometheus = [](const std::string& promQL) {
        if (promQL.starts_with("sum by (model)"))
            return Answer {500, ""};
        if (promQL.starts_with("count("))
            return value("NaN");
        return value("4");
    };
    stub.start();
    const auto failed = clientFor(stub).loadClaudeOutcome();
    EXPECT_EQ(failed.agent, LocalObservabilityClient::adapter(AgentRuntime::claude));
    EXPECT_TRUE(failed.sections.empty());
    EXPECT_EQ(failed.error, "Prometheus query returned HTTP 500. Response content was omitted.");
}

TEST(LocalObservabilityClientTests, RecentRunsFromTheTraceSearch)
{
    // Builds a complete trace entry, then lets `extra` replace single fields, as the null traceID
    // case does. The start time is text holding nanoseconds since 1970, so it can also be made
    // unreadable.
    const auto trace = [](std::string id, std::string start, Json extra = Json::object()) {
        Json json {{"traceID", id}, {"rootServiceName", "codex"}, {"rootTraceName", "session_loop"},
            {"startTimeUnixNano", start}, {"durationMs", 250}, {"serviceStats", {{"codex", {{"spanCount", 12}}}}}};
        json.update(extra);
        return json;
    };
    struct Case {
        const char* what;
        Answer answer;
        std::vector<std::string> ids;
        std::optional<std::string> error;
    };
    const auto traces = [](std::vector<Json> list) { return Answer {200, Json {{"traces", list}}.dump()}; };
    // Runs are sorted by start, latest first, and equal starts keep the order of the answer. A
    // single unusable trace is skipped and the rest are kept, whereas a refused status or a body
    // without `traces` fails the whole search and leaves no runs.
    const std::vector<Case> cases = {
        {"none", traces({}), {}, std::nullopt},
        {"newest first", traces({trace("a", "100000000000"), trace("b", "300000000000"), trace("c", "200000000000")}),
            {"b", "c", "a"}, std::nullopt},
        {"equal starts keep their order", traces({trace("a", "5"), trace("b", "5")}), {"a", "b"}, std::nullopt},
        {"unreadable or impossible starts are left out",
            traces({trace("letters", "12ab"), trace("nan", "NaN"), trace("inf", "inf"), trace("early", "-5"),
                trace("late", "1e30"), trace("kept", "7")}),
            {"kept"}, std::nullopt},
        {"traces without an id are left out",
            traces({trace("x", "1", Json {{"traceID", nullptr}}), trace("kept", "2")}), {"kept"}, std::nullopt},
        {"status 404", Answer {404, "not found", "text/plain"}, {},
            "Tempo recent sessions unavailable: Tempo session search returned HTTP 404. Response content was "
            "omitted."},
        {"no traces key", Answer {200, R"({"metrics":{}})"}, {},
            "Tempo recent sessions unavailable: Telemetry response could not be decoded."},
    };
    for (const auto& testCase : cases) {
        StubGrafana stub;
        stub.tempo = testCase.answer;
        stub.start();
        const auto outcome = clientFor(stub).loadRecentRuns();
        std::vector<std::string> ids;
        for (const auto& run : outcome.runs)
            ids.push_back(run.traceID);
        EXPECT_EQ(ids, testCase.ids) << testCase.what;
        EXPECT_EQ(outcome.error, testCase.error) << testCase.what;
    }

    // Tempo leaves out a duration under a millisecond and an empty root name.
    StubGrafana stub;
    Json sparse = trace("sparse", "1700000000500000000");
    sparse.erase("durationMs");
    sparse.erase("rootTraceName");
    // Three services, one of them without a span count. The missing count adds nothing, so the run
    // should show 12 + 3 = 15 spans.
    sparse["serviceStats"] = {{"codex", {{"spanCount", 12}}}, {"mcp", {{"spanCount", 3}}}, {"idle", Json::object()}};
    stub.tempo = traces({sparse});
    stub.start();
    const auto outcome = clientFor(stub, 1'700'000'000.9).loadRecentRuns();
    ASSERT_EQ(outcome.runs.size(), 1U);
    // The missing duration becomes 0 and the missing root name an empty text, so a sparse trace is
    // kept. Its start of 1700000000500000000 nanoseconds is 1'700'000'000.5 seconds.
    EXPECT_EQ(outcome.runs[0],
        (OTelRun {"sparse", atUnixSeconds(1'700'000'000.5), 0, "codex", "", 15, EvidenceQuality::measured}));
    const auto requests = stub.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].path, tempoPath);
    // The clock reads 1'700'000'000.9, which is cut to 1700000000 for `end`; `start` is 86,400
    // seconds, or 24 hours, earlier.
    const std::multimap<std::string, std::string> expected {
        {"q", R"({ name = "session_loop" })"}, {"limit", "20"}, {"start", "1699913600"}, {"end", "1700000000"}};
    // Copied into a sorted multimap so the check does not depend on the order in which the
    // parameters were sent, yet still notices an extra or repeated one.
    const std::multimap<std::string, std::string> sent(requests[0].params.begin(), requests[0].params.end());
    EXPECT_EQ(sent, expected);
}

TEST(LocalObservabilityClientTests, RunsItsRequestsAtOnceAndAStopEndsThemInFlight)
{
    StubGrafana stub;
    // Each data request is held until 22 are waiting together. A client that sent them one by one
    // would never gather more than one, and each would wait out its five seconds.
    stub.gather = 22;
    stub.start();
    const auto client = clientFor(stub);
    const auto snapshot = client.load();
    EXPECT_TRUE(snapshot.collectorReachable);
    EXPECT_EQ(stub.requests().size(), 23U);
    // The 22 data requests wait side by side, not one after another.
    EXPECT_EQ(stub.peakInFlight(), 22) << "at most " << stub.peakInFlight() << " requests at once";

    StubGrafana held;
    // Longer than the five seconds allowed below, so a load that merely waited for its answers
    // would fail the time check.
    held.hold = 8s;
    held.start();
    std::stop_source stop;
    const auto start = std::chrono::steady_clock::now();
    // Stopped once the data requests are held, however long they take to arrive on a busy machine.
    std::jthread stopper([&stop, &held] {
        // Polls for 30 seconds at most and then requests the stop anyway, so the load is ended
        // even if no data request ever arrives. The thread is declared after `stop` and `held`, so
        // it is joined before either is destroyed.
        for (int wait = 0; wait < 3000 && held.peakInFlight() == 0; ++wait)
            std::this_thread::sleep_for(10ms);
        stop.request_stop();
    });
    const auto stopped = clientFor(held).load(stop.get_token());
    // Without the stop, the held requests would take the client's full 10-second time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // There is no "Local telemetry error:" prefix here, unlike after a failed health check:
    // verification had already succeeded, so this is the failure of the query itself.
    EXPECT_EQ(agent(stopped, AgentRuntime::codex).signals.at(TelemetrySignal::contextTokens).note,
        "Telemetry transport failed (code 42).");
}

// How many connection attempts this network namespace has dropped because a listen queue was full.
std::optional<long long> listenOverflows()
{
    std::ifstream netstat("/proc/net/netstat");
    std::string line;
    std::vector<std::string> names;
    // The file describes each group in two lines with the same prefix, first the names and then
    // the values. The first TcpExt line is kept as the names and the second is read by position;
    // the prefix is a field in both, so the positions agree.
    while (std::getline(netstat, line)) {
        if (!line.starts_with("TcpExt:"))
            continue;
        std::istringstream fields(line);
        std::vector<std::string> row;
        for (std::string field; fields >> field;)
            row.push_back(field);
        if (names.empty()) {
            names = std::move(row);
            continue;
        }
        for (std::size_t index = 0; index < names.size() && index < row.size(); ++index)
            if (names[index] == "ListenOverflows")
                return std::stoll(row[index]);
        return std::nullopt;
    }
    return std::nullopt;
}

// The SYNs the kernel sends for one connection attempt within its first two seconds: the first,
// the retry after the initial one-second time-out, and one more at two seconds where the first
// retries are spaced linearly (Linux 6.5 and later). The next one comes at three seconds either way.
int synsWithinTwoSeconds()
{
    std::ifstream linear("/proc/sys/net/ipv4/tcp_syn_linear_timeouts");
    int retries = 0;
    // If the file does not exist or cannot be read, the extraction fails and the answer is 2. With
    // a setting below 2, the retry after the first is no longer spaced linearly, so it also falls
    // outside the two seconds.
    return linear >> retries && retries >= 2 ? 3 : 2;
}

// Returns an owned, connected socket, or an empty descriptor if either step fails. The connection
// completes in the kernel as soon as there is room in the listen queue; nobody has to accept it.
FileDescriptor connectedTo(int port)
{
    FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (socket.get() < 0 || ::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return FileDescriptor();
    return socket;
}

TEST(LocalObservabilityClientTests, AConnectionOutlastsSynRetriesDroppedByAFullListenQueue)
{
    // A stack whose listen queue is full, as a burst of requests leaves it: the kernel drops the
    // client's SYNs, and the client's retries reach it only once it accepts again.
    httplib::Server server;
    server.Get(std::string(prometheusPath), [](const httplib::Request&, httplib::Response& response) {
        response.set_content(sampleBody({{{}, "7"}}), "application/json");
    });
    int listener = -1;
    // httplib creates the listening socket inside bind_to_any_port and hands it to this callback,
    // so the descriptor is caught here. It is needed to shrink the queue below.
    server.set_socket_options([&listener](int descriptor) { listener = descriptor; });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    // A queue of one, which two finished connections that nobody accepts hold full.
    ASSERT_EQ(::listen(listener, 1), 0);
    // Owns the filler connections and keeps them open until the queue is to be freed. Linux treats
    // a listen queue as full only once it holds more than its limit, which is why a limit of one
    // takes two connections.
    std::vector<FileDescriptor> waiting;
    for (int filler = 0; filler < 2; ++filler) {
        waiting.push_back(connectedTo(port));
        ASSERT_GE(waiting.back().get(), 0);
    }
    // Read after the fillers are in place and before the query starts, so the difference counts
    // attempts dropped from then on.
    const auto dropsBefore = listenOverflows();
    ASSERT_TRUE(dropsBefore.has_value()) << "/proc/net/netstat has no ListenOverflows";

    // Runs on its own thread, because the query blocks in connecting while this thread watches the
    // drop counter and later starts the server.
    auto query = std::async(std::launch::async,
        [port] { return LocalObservabilityClient(fmt::format("http://127.0.0.1:{}", port)).querySamples("up"); });
    // Accepting starts after every SYN of the first two seconds was dropped, so only a retry that
    // comes later finds room; a request that gives up first ends the wait.
    const long long target = *dropsBefore + synsWithinTwoSeconds();
    // Waiting 5 ms on the query also paces the loop. If the counter can no longer be read,
    // value_or(target) ends the loop instead of leaving it to spin.
    while (listenOverflows().value_or(target) < target && query.wait_for(5ms) != std::future_status::ready) { }
    std::thread serving;
    // If the query has already finished, it gave up before there was room, so no server is started
    // and its error is reported below.
    if (query.wait_for(0ms) != std::future_status::ready) {
        serving = std::thread([&server] { server.listen_after_bind(); });
        waiting.clear();
    }
    const auto result = query.get();
    // A stop that arrives before httplib's accept loop is running has no effect, and join() would
    // then wait for a server that never ends; hence the wait of up to ten seconds. Without a
    // serving thread, nothing else closes the listening socket, so the other branch does it.
    if (serving.joinable()) {
        for (int wait = 0; wait < 2000 && !server.is_running(); ++wait)
            std::this_thread::sleep_for(5ms);
        server.stop();
        serving.join();
    } else {
        ::close(listener);
    }
    // Checked only after the thread is joined: a failing ASSERT returns at once, and destroying a
    // thread that is still joinable would terminate the process.
    ASSERT_TRUE(result.has_value()) << describe(result);
    EXPECT_EQ(*result, (std::vector<PrometheusSample> {{{}, 7.0}}));
}

// One real Prometheus for the suite, holding every counter the checks below ask about.
class LocalObservabilityClientPrometheusTests : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The last number of each series is its increase per minute. A day has 1440 minutes, so a
        // rate of 1 gives 1440 over 24 hours and 1000.0 / 1440 gives 1000. The output series never
        // grows and should be missing from the token section.
        std::vector<CounterSeries> series {
            {"codex_turn_token_usage_sum", {{"token_type", "total"}}, 1},
            {"claude_code_token_usage_tokens_total", {{"type", "input"}, {"model", "opus"}}, 1000.0 / 1440},
            {"claude_code_token_usage_tokens_total", {{"type", "cacheRead"}, {"model", "opus"}}, 5000.0 / 1440},
            {"claude_code_token_usage_tokens_total", {{"type", "output"}, {"model", "opus"}}, 0},
        };
        // Thirteen tools with distinct rates: 1 to 13 calls a minute.
        for (int tool = 1; tool <= 13; ++tool)
            series.push_back({"codex_tool_call_total", {{"tool", fmt::format("tool{:02}", tool)}}, double(tool)});
        // Held through a static pointer so the server can be started and stopped with the suite,
        // and not once for each test. TearDownTestSuite owns the deletion.
        prometheus_ = new PrometheusServer(series);
    }
    static void TearDownTestSuite()
    {
        delete prometheus_;
        prometheus_ = nullptr;
    }

    static PrometheusServer* prometheus_;
};

PrometheusServer* LocalObservabilityClientPrometheusTests::prometheus_ = nullptr;

TEST_F(LocalObservabilityClientPrometheusTests, ASnapshotFromARealPrometheus)
{
    ASSERT_TRUE(prometheus_->isReady());
    StubGrafana stub;
    // Set before start(), so queries go to the real server from the first request. Health and the
    // trace search are still answered by the stub.
    stub.forwardPort = prometheus_->port();
    stub.start();
    // Uses the client's default clock instead of clientFor's fixed one, since the data here
    // belongs to the present and not to a moment in 2023.
    const auto snapshot = LocalObservabilityClient(stub.url()).load();
    ASSERT_TRUE(snapshot.collectorReachable);

    const auto& codex = agent(snapshot, AgentRuntime::codex);
    EXPECT_TRUE(codex.connected);
    EXPECT_EQ(codex.signals.at(TelemetrySignal::contextTokens),
        (TelemetryValue {1440.0, "estimated tokens / 24h", EvidenceQuality::derived,
            "PromQL increase of the total-token counter. Short-lived one-sample series can be missed; components are "
            "shown separately."}));
    // 1 + 2 + … + 13 calls a minute for a day.
    EXPECT_EQ(codex.signals.at(TelemetrySignal::toolCalls).value, 91.0 * 1440);

    ASSERT_TRUE(snapshot.breakdowns.has_value());
    const auto& tools = section(*snapshot.breakdowns, "Tools · 24h").items;
    // Thirteen tools exist but twelve are listed, so tool01 with the lowest rate is cut. The
    // headline figure above still counts it: 91 × 1440 = 131,040 calls.
    ASSERT_EQ(tools.size(), 12U);
    EXPECT_EQ(tools.front().name, "tool13");
    EXPECT_EQ(tools.front().value, 13.0 * 1440);
    EXPECT_EQ(tools.back().name, "tool02");
    EXPECT_EQ(namesAndValues(section(*snapshot.breakdowns, "Token mix · 24h").items),
        (std::vector<std::pair<std::string, double>> {{"Total", 1440}}));

    const auto& claude = agent(snapshot, AgentRuntime::claude);
    EXPECT_TRUE(claude.connected);
    // 1000 input + 5000 cacheRead + 0 output. The three series share the model opus, so the model
    // section below adds them up to the same 6000.
    EXPECT_EQ(claude.signals.at(TelemetrySignal::contextTokens).value, 6000.0);
    ASSERT_TRUE(snapshot.claudeBreakdowns.has_value());
    EXPECT_EQ(namesAndValues(section(*snapshot.claudeBreakdowns, "Claude tokens · 24h").items),
        (std::vector<std::pair<std::string, double>> {{"cacheRead", 5000}, {"input", 1000}}));
    EXPECT_EQ(namesAndValues(section(*snapshot.claudeBreakdowns, "Claude models · 24h").items),
        (std::vector<std::pair<std::string, double>> {{"opus", 6000}}));

    // Only the missing Codex series are noted; Claude, Tempo and the tokens answered.
    std::vector<std::string> expected(std::begin(fiveFixedNotes), std::end(fiveFixedNotes));
    EXPECT_EQ(snapshot.notes, expected);
    EXPECT_EQ(snapshot.recentRuns, std::vector<OTelRun> {});

    // A snapshot stored and read back is the same reading.
    const auto encoded = snapshot.encoded();
    ASSERT_TRUE(encoded.has_value());
    // Compares the whole snapshot, so a field that is lost or rounded in the encoded form, the
    // time included, makes this fail.
    EXPECT_EQ(ObservabilitySnapshot::decode(*encoded), snapshot);
}

} // namespace
} // namespace ContextCore

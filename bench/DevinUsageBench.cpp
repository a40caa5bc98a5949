// Devin's session database at scale: 20,000 sessions of 50 nodes each. With an index on
// message_nodes(session_id), one load must cost about what the sqlite3 command-line tool takes for the
// equivalent single aggregate query (goal: at most 1.5 times, warm cache, one run). Without the index
// each session scans the whole table, and the 30-second deadline must end the load as timed out.
#include "bench/ScratchFolder.h"

#include "ContextCore/Support/Process.h"
#include "ContextCore/Usage/DevinUsageClient.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace ContextCore;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int sessionCount = 20'000;
constexpr int nodesPerSession = 50;

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Stops the whole process on an SQL error, since times taken over a half-built database would mean
// nothing.
void exec(sqlite3* database, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(database, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        fmt::print(stderr, "{}: {}\n", sql, message ? message : "?");
        std::abort();
    }
}

// Assistant nodes with metrics, two nodes per message id, a user node now and then; three years of days.
void writeDatabase(const fs::path& path, bool indexed)
{
    sqlite3* database = nullptr;
    if (sqlite3_open(path.c_str(), &database) != SQLITE_OK)
        std::abort();
    exec(database, "PRAGMA journal_mode=WAL");
    exec(database, "CREATE TABLE sessions(id TEXT PRIMARY KEY, model TEXT, last_activity_at INTEGER)");
    exec(database,
        "CREATE TABLE message_nodes(id INTEGER PRIMARY KEY, session_id TEXT, created_at INTEGER, "
        "chat_message TEXT)");
    // The counter starts at 0 and its last row is sessionCount - 1, so it yields exactly 20,000
    // rows, session-0 to session-19999.
    exec(database,
        fmt::format("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
                    "INSERT INTO sessions SELECT 'session-' || i, 'swe-2', 1700000000 + i FROM n",
            sessionCount - 1)
            .c_str());
    // Node i belongs to session i / 50: nodes 0 to 49 to session-0, and the last, 999,999, to
    // session-19999. Every tenth node is a user's. The others take the message id i / 2, so nodes
    // 12 and 13 are both m6 and must be counted once, while 11 stands alone as m5 because 10 is a
    // user node.
    exec(database,
        fmt::format("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
                    "INSERT INTO message_nodes(session_id, created_at, chat_message) "
                    "SELECT 'session-' || (i / {}), 1685000000 + (i % 94000000), "
                    "CASE WHEN i % 10 = 0 THEN json_object('role', 'user', 'message_id', 'u' || i) "
                    "ELSE json_object('role', 'assistant', 'message_id', 'm' || (i / 2), 'metadata', "
                    "json_object('generation_model', CASE WHEN i % 3 = 0 THEN 'swe-2-lite' ELSE 'claude-sonnet-4' END, "
                    "'metrics', json_object('input_tokens', i % 5000, 'output_tokens', i % 700, "
                    "'cache_read_tokens', i % 9000, 'cache_creation_tokens', i % 300))) END FROM n",
            sessionCount * nodesPerSession - 1, nodesPerSession)
            .c_str());
    // Made after the rows are in, so the index is built in one go and not updated for each of a
    // million inserts.
    if (indexed)
        exec(database, "CREATE INDEX message_nodes_session ON message_nodes(session_id)");
    // Moves the write-ahead log into the database file and empties it, so that the readers find
    // all rows in the main file.
    exec(database, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(database);
}

// The same counting as one aggregate query, for the command-line tool.
constexpr const char* aggregateQuery
    = "SELECT COUNT(*), SUM(i), SUM(o), SUM(r), SUM(c) FROM ("
      "SELECT COALESCE(MAX(json_extract(m.chat_message, '$.metadata.generation_model')), s.model) AS model, "
      "MIN(m.created_at) AS created, "
      "COALESCE(MAX(json_extract(m.chat_message, '$.metadata.metrics.input_tokens')), 0) AS i, "
      "COALESCE(MAX(json_extract(m.chat_message, '$.metadata.metrics.output_tokens')), 0) AS o, "
      "COALESCE(MAX(json_extract(m.chat_message, '$.metadata.metrics.cache_read_tokens')), 0) AS r, "
      "COALESCE(MAX(json_extract(m.chat_message, '$.metadata.metrics.cache_creation_tokens')), 0) AS c "
      "FROM sessions s JOIN message_nodes m ON m.session_id = s.id "
      "WHERE json_extract(m.chat_message, '$.role') = 'assistant' "
      "AND json_extract(m.chat_message, '$.metadata.metrics.input_tokens') IS NOT NULL "
      "GROUP BY s.id, json_extract(m.chat_message, '$.message_id'), "
      "CASE WHEN json_extract(m.chat_message, '$.message_id') IS NULL THEN m.rowid END)";

// The time covers the whole call, the start of the process included. A failed run aborts, because
// its time would otherwise become the divisor of the ratio.
Clock::duration runCommandLine(const fs::path& path)
{
    ProcessRequest request;
    request.executable = "/usr/bin/sqlite3";
    request.arguments = {"-readonly", path.string(), aggregateQuery};
    request.environment = {{"PATH", "/usr/bin:/bin"}};
    request.deadline = std::chrono::minutes(5);
    request.outputCap = 1 << 20;
    request.pollInterval = std::chrono::milliseconds(5);
    const auto started = Clock::now();
    if (const auto result = runProcess(request); !result || result->exitStatus != 0)
        std::abort();
    return Clock::now() - started;
}

// Declared first in each benchmark, so the folder outlives the client and every run over the
// database in it.
struct Fixture {
    Ferrowind::Bench::ScratchFolder root {"devin-bench"};
};

// Each reader runs once untimed and then once for the figures, so neither pays for a cold cache
// that the other was spared. The command-line run stays outside the loop and so out of the
// benchmark's own time.
void BM_DevinLoadWithIndex(benchmark::State& state)
{
    const Fixture fixture;
    const auto path = fixture.root / "sessions.db";
    writeDatabase(path, true);
    const DevinUsageClient client {.databaseURL = path};
    runCommandLine(path); // warms the page cache
    (void)client.load();
    const auto commandLine = runCommandLine(path);
    Clock::duration load {};
    for (auto _ : state) {
        const auto started = Clock::now();
        const auto usage = client.load();
        load = Clock::now() - started;
        // A returned value is not enough: it also carries a status, and anything but "ready"
        // counts as a failure.
        if (!usage || usage->status != "ready")
            state.SkipWithError("the load failed");
    }
    state.counters["load_s"] = seconds(load);
    state.counters["sqlite3_cli_s"] = seconds(commandLine);
    // A load of 1.8 s against 1.2 s for the tool gives 1.5, the limit of the goal. The ratio is
    // only reported; a higher one does not fail the run.
    state.counters["ratio"] = seconds(load) / seconds(commandLine);
}
BENCHMARK(BM_DevinLoadWithIndex)->Iterations(1)->Unit(benchmark::kSecond);

// If each of 20,000 sessions scans 1,000,000 nodes, that is 20 billion row visits, far more than
// the deadline allows. No warming run is needed, as the time is not compared with anything.
void BM_DevinLoadWithoutIndexTimesOut(benchmark::State& state)
{
    const Fixture fixture;
    const auto path = fixture.root / "sessions.db";
    writeDatabase(path, false);
    const DevinUsageClient client {.databaseURL = path};
    Clock::duration load {};
    for (auto _ : state) {
        const auto started = Clock::now();
        const auto usage = client.load();
        load = Clock::now() - started;
        // error() may be read only when there is no value, so the value is tested first. A load
        // that succeeds fails this benchmark, as does any error other than the timeout.
        if (usage || usage.error() != DevinUsageError::timedOut)
            state.SkipWithError("the load did not time out");
    }
    // Shows how promptly the deadline took effect: it should read close to 30.
    state.counters["load_s"] = seconds(load);
}
BENCHMARK(BM_DevinLoadWithoutIndexTimesOut)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();

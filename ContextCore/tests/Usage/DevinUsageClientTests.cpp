/*
 * Checks how Devin's local session database is turned into token totals per window, day and model.
 * DevinDatabase writes sessions and JSON message nodes into a real SQLite file, and the fixture
 * loads them with a fixed time and time zone, so day boundaries do not depend on the machine's
 * clock. Most tests close their writer, by ending its scope, before they load. The last ones cover
 * locked, damaged and endless databases, which must end in an error within bounded time.
 */
#include "ContextCore/Usage/DevinUsageClient.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/SqliteTemporaryFolder.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <limits>
#include <string>

namespace ContextCore {

// Lives beside the error type so that GoogleTest can find it and print the description in failure
// messages.
void PrintTo(DevinUsageError error, std::ostream* stream)
{
    *stream << errorDescription(error);
}

} // namespace ContextCore

using namespace ContextCore;
using namespace std::chrono_literals;
using Testing::FakeHome;

namespace {

// The parse result is dereferenced unchecked, so pass only complete ISO 8601 literals that are
// known to parse.
Instant at(std::string_view text)
{
    return *parseISO8601(text);
}

// Gives whole seconds since the Unix epoch, the form in which the tests fill created_at.
std::int64_t unixSeconds(std::string_view text)
{
    return std::chrono::floor<std::chrono::seconds>(at(text)).time_since_epoch().count();
}

// Devin's own read-write connection to its session database.
class DevinDatabase {
public:
    explicit DevinDatabase(const std::filesystem::path& path)
    {
        std::filesystem::create_directories(path.parent_path());
        if (sqlite3_open_v2(path.c_str(), &handle_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot create " << path;
        exec("CREATE TABLE IF NOT EXISTS sessions(id TEXT, model TEXT, last_activity_at INTEGER)");
        exec("CREATE TABLE IF NOT EXISTS message_nodes(session_id TEXT, created_at INTEGER, chat_message TEXT)");
    }
    ~DevinDatabase() { sqlite3_close_v2(handle_); }
    // The handle has one owner; a copy would close it twice.
    DevinDatabase(const DevinDatabase&) = delete;
    DevinDatabase& operator=(const DevinDatabase&) = delete;

    void exec(const std::string& sql) const
    {
        char* message = nullptr;
        if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            ADD_FAILURE() << sql << ": " << (message ? message : "?");
        sqlite3_free(message);
    }

    // The id and model may be absent so that tests can store NULL in either column.
    void session(const std::optional<std::string>& id, const std::optional<std::string>& model, std::int64_t last = 0)
    {
        run("INSERT INTO sessions(id, model, last_activity_at) VALUES (?1, ?2, ?3)", id, model, last, {});
    }

    // The message is stored as JSON text, so a test can leave out or vary any field of it.
    void node(const std::string& session, std::int64_t created, const nlohmann::json& message)
    {
        run("INSERT INTO message_nodes(session_id, created_at, chat_message) VALUES (?1, ?2, ?3)", session,
            std::nullopt, created, message.dump());
    }

    // An assistant node with token metrics.
    void assistant(const std::string& session, std::int64_t created, std::optional<std::string> messageID,
        std::int64_t input, std::int64_t output = 0, std::int64_t cacheRead = 0, std::int64_t cacheCreation = 0,
        std::optional<std::string> model = std::nullopt)
    {
        // nlohmann::json turns a braced list of pairs that each start with a string into an
        // object, so this nests as metadata.metrics.input_tokens and so on.
        nlohmann::json message {{"role", "assistant"},
            {"metadata",
                {{"metrics",
                    {{"input_tokens", input}, {"output_tokens", output}, {"cache_read_tokens", cacheRead},
                        {"cache_creation_tokens", cacheCreation}}}}}};
        // Without an id the key is missing altogether, not present with a null value.
        if (messageID)
            message["message_id"] = *messageID;
        if (model)
            message["metadata"]["generation_model"] = *model;
        node(session, created, message);
    }

private:
    // Shared by both inserts, whose number sits in a different column. A session uses first,
    // second and number; a node uses first, number and third, and ignores second.
    void run(const char* sql, const std::optional<std::string>& first, const std::optional<std::string>& second,
        std::int64_t number, const std::optional<std::string>& third)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(handle_, sql, -1, &statement, nullptr);
        // Empty optionals are skipped, and SQLite treats an unbound parameter as NULL.
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
        const auto bindText = [&](int index, const std::optional<std::string>& text) {
            if (text)
                sqlite3_bind_text(statement, index, text->c_str(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        };
        bindText(1, first);
        // The start of the SQL text picks the parameter layout, so a new statement with another
        // column order needs its own branch here.
        if (std::string_view(sql).starts_with("INSERT INTO sessions")) {
            bindText(2, second);
            sqlite3_bind_int64(statement, 3, number);
        } else {
            sqlite3_bind_int64(statement, 2, number);
            bindText(3, third);
        }
        if (sqlite3_step(statement) != SQLITE_DONE)
            ADD_FAILURE() << "insert failed";
        sqlite3_finalize(statement);
    }

    sqlite3* handle_ = nullptr;
};

class DevinUsageClientTest : public ::testing::Test {
protected:
    FakeHome home_;
    // Built from home_, so it must stay declared after it: members are initialised in declaration
    // order.
    std::filesystem::path path_ = home_ / ".local/share/devin/cli/sessions.db";
    Instant now_ = at("2025-06-15T12:00:00Z");
    // Paris is two hours ahead of UTC in June, so now_ is 14:00 local time on 2025-06-15.
    TimeZone paris_ = *TimeZone::named("Europe/Paris");

    // Leaves the database path unset so that the client derives it from the home folder; path_ has
    // to name that same default place.
    std::expected<DevinUsage, DevinUsageError> load() const
    {
        return DevinUsageClient {.databaseURL = std::nullopt, .home = home_.path()}.load(now_, paris_);
    }

    // Returns a reference into usage, which must outlive it. A missing window records a failure
    // and yields a static empty one, so the caller can go on without a dangling reference.
    static const DevinUsageWindow& window(const DevinUsage& usage, std::string_view name)
    {
        for (const auto& entry : usage.windows)
            if (entry.window == name)
                return entry;
        static const DevinUsageWindow none;
        ADD_FAILURE() << "no window " << name;
        return none;
    }
};

} // namespace

TEST_F(DevinUsageClientTest, MissingDatabaseIsUnavailableNotAFailure)
{
    const auto usage = load();
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->status, "unavailable");
    EXPECT_EQ(usage->source, "Devin CLI sessions.db \u00b7 read-only");
    EXPECT_TRUE(usage->windows.empty());
    // The daily list has to be present but empty, which is a different result from having no list.
    ASSERT_TRUE(usage->daily);
    EXPECT_TRUE(usage->daily->empty());
    EXPECT_EQ(usage->limitations, std::vector<std::string> {"Devin's local sessions.db is not available."});
    // Wrapping false in an optional requires the value to be present; a missing flag would not
    // compare equal.
    EXPECT_EQ(usage->costAvailable, std::optional(false));
}

TEST_F(DevinUsageClientTest, NoCountableMessageIsEmptyWithFourZeroWindows)
{
    {
        DevinDatabase database(path_);
        database.session("s1", "swe-2");
        database.node("s1", unixSeconds("2025-06-15T08:00:00Z"), {{"role", "user"}, {"message_id", "u"}});
        // The role and id are right, but the empty metrics object leaves nothing to count.
        database.node("s1", unixSeconds("2025-06-15T08:00:00Z"),
            {{"role", "assistant"}, {"message_id", "a"}, {"metadata", {{"metrics", nlohmann::json::object()}}}});
        // Created at 0, and an hour ahead of now: counted nowhere.
        database.assistant("s1", 0, "early", 50);
        // now_ is 12:00 UTC, so this node lies in the future and must not reach even the "all"
        // window.
        database.assistant("s1", unixSeconds("2025-06-15T13:00:00Z"), "ahead", 50);
    }
    const auto usage = load();
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->status, "empty");
    ASSERT_EQ(usage->windows.size(), 4u);
    const std::vector<std::string> names {"1w", "30d", "90d", "all"};
    // Only the name is set in the expected value, so every other field must still have its
    // default. The order of the windows is checked too.
    for (std::size_t index = 0; index < 4; ++index)
        EXPECT_EQ(usage->windows[index], (DevinUsageWindow {.window = names[index]}));
    ASSERT_TRUE(usage->daily);
    EXPECT_TRUE(usage->daily->empty());
    EXPECT_EQ(usage->limitations,
        (std::vector<std::string> {
            "Devin tokens join local history; provider allowance remains a separate account reading.",
            "Token metrics are deduplicated by message ID. Cost is unavailable without verified provider billing "
            "rates."}));
    EXPECT_EQ(usage->costAvailable, std::optional(false));
}

TEST_F(DevinUsageClientTest, CountsEachMessageOnceByIdAndEveryIdlessNode)
{
    const auto morning = unixSeconds("2025-06-15T08:00:00Z");
    {
        DevinDatabase database(path_);
        database.session("s1", "swe-2");
        // Two nodes of one message: the largest of each metric, once.
        database.assistant("s1", morning, "m1", 100, 5, 7);
        // The largest values come from different nodes: input max(100, 120) = 120, output max(5,
        // 3) = 5 and cache reads max(7, 2) = 7.
        database.assistant("s1", morning + 60, "m1", 120, 3, 2);
        // Two messages without an id are two messages.
        database.assistant("s1", morning, std::nullopt, 10);
        database.assistant("s1", morning, std::nullopt, 10);
    }
    const auto usage = load();
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->status, "ready");
    const auto& all = window(*usage, "all");
    // Message m1 gives 120 + 5 and the two nodes without an id give 10 each, 145 in total. Cache
    // reads are reported separately and are not part of it.
    EXPECT_EQ(all.generatedTokens, 120 + 5 + 20);
    EXPECT_EQ(all.cacheReadTokens, 7);
    EXPECT_EQ(all.sessions, 1);
    EXPECT_EQ(all.costUSD, 0);
    ASSERT_EQ(all.models.size(), 1u);
    EXPECT_EQ(all.models[0],
        (DevinUsageModel {.model = "swe-2", .sessions = 1, .generatedTokens = 145, .cacheReadTokens = 7}));
    ASSERT_EQ(usage->daily->size(), 1u);
    // 08:00 UTC is 10:00 in Paris, so all nodes fall on the same local day.
    EXPECT_EQ(usage->daily->front().period, "2025-06-15");
    EXPECT_EQ(usage->daily->front().generatedTokens, 145);
}

TEST_F(DevinUsageClientTest, GeneratedTokensIgnoreNegativeCacheCreationAndSaturate)
{
    const auto morning = unixSeconds("2025-06-15T08:00:00Z");
    {
        DevinDatabase database(path_);
        database.session("small", "a-model");
        // Input and output give 10 + 20 = 30. The cache creation of -5 must not lower that, and
        // the cache read of -3 counts as 0.
        database.assistant("small", morning, "m", 10, 20, -3, -5);
        database.session("huge", "b-model");
        // One output token on top of the largest 64-bit value would overflow, so the sum has to
        // stay at the maximum. The id "m" is also used in the other session and both are counted,
        // so ids are matched within a session only.
        database.assistant("huge", morning, "m", std::numeric_limits<std::int64_t>::max(), 1);
    }
    const auto usage = load();
    ASSERT_TRUE(usage);
    const auto& all = window(*usage, "all");
    // Adding the other session's 30 tokens must not wrap the total either.
    EXPECT_EQ(all.generatedTokens, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(all.cacheReadTokens, 0);
    ASSERT_EQ(all.models.size(), 2u);
    // The larger total comes first, although "a-model" would lead by name.
    EXPECT_EQ(all.models[0].model, "b-model");
    EXPECT_EQ(all.models[0].generatedTokens, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(all.models[1].model, "a-model");
    EXPECT_EQ(all.models[1].generatedTokens, 30);
}

TEST_F(DevinUsageClientTest, WindowsStartAtLocalDayStarts)
{
    {
        DevinDatabase database(path_);
        database.session("late", "m");
        // Yesterday 23:59 in Paris.
        database.assistant("late", unixSeconds("2025-06-14T23:59:00+02:00"), "a", 1);
        database.session("old", "m");
        // The first instant of the day seven days ago.
        database.assistant("old", unixSeconds("2025-06-08T00:00:00+02:00"), "b", 10);
        database.session("older", "m");
        database.assistant("older", unixSeconds("2025-04-01T12:00:00+02:00"), "c", 100);
    }
    const auto usage = load();
    ASSERT_TRUE(usage);
    // The week is today and the six days before it, so it starts on 2025-06-09 at 00:00 in Paris.
    // The node from the first instant of 2025-06-08 is just outside, leaving 1 token.
    EXPECT_EQ(window(*usage, "1w").generatedTokens, 1);
    EXPECT_EQ(window(*usage, "1w").sessions, 1);
    // The 30 days add the 10 tokens of 8 June. 1 April is 75 days back, so its 100 tokens count
    // from the 90-day window on.
    EXPECT_EQ(window(*usage, "30d").generatedTokens, 11);
    EXPECT_EQ(window(*usage, "90d").generatedTokens, 111);
    EXPECT_EQ(window(*usage, "all").generatedTokens, 111);
    EXPECT_EQ(window(*usage, "all").sessions, 3);
    std::vector<std::string> periods;
    for (const auto& day : *usage->daily)
        periods.push_back(day.period);
    // Days run from oldest to newest, and days without usage, such as today, get no entry.
    EXPECT_EQ(periods, (std::vector<std::string> {"2025-04-01", "2025-06-08", "2025-06-14"}));
}

TEST_F(DevinUsageClientTest, WeekStartsWhenTheClocksJumpOverMidnight)
{
    // São Paulo skipped 2018-11-04 00:00 → 01:00; a week ending 2018-11-10 starts at 01:00 that day.
    now_ = at("2018-11-10T12:00:00-02:00");
    // load() passes this member on, so replacing it moves the whole calculation to the other zone
    // despite its name.
    paris_ = *TimeZone::named("America/Sao_Paulo");
    {
        DevinDatabase database(path_);
        database.session("s", "m");
        // This node is 30 minutes after the day's first instant, 01:00 at -02:00, which is 03:00
        // UTC. The next one is at 02:30 UTC, 30 minutes before it, so only the first belongs to
        // the week.
        database.assistant("s", unixSeconds("2018-11-04T01:30:00-02:00"), "in", 1);
        database.assistant("s", unixSeconds("2018-11-03T23:30:00-03:00"), "out", 10);
    }
    const auto usage = load();
    ASSERT_TRUE(usage);
    EXPECT_EQ(window(*usage, "1w").generatedTokens, 1);
    EXPECT_EQ(window(*usage, "30d").generatedTokens, 11);
}

TEST_F(DevinUsageClientTest, ModelsComeFromMessagesThenSessionThenAFallbackName)
{
    const auto morning = unixSeconds("2025-06-15T08:00:00Z");
    {
        DevinDatabase database(path_);
        // The session's own model name is empty, so the name has to come from the message's
        // generation_model.
        database.session("named", "");
        database.assistant("named", morning, "a", 5, 0, 0, 0, "gen-model");
        database.session("unnamed", std::nullopt);
        database.assistant("unnamed", morning, "b", 5);
        database.session("session-model", "zeta");
        database.assistant("session-model", morning, "c", 5);
        // A session without an id is passed over and must not end the scan: the one stored after
        // it still has to appear.
        database.session(std::nullopt, "skipped");
        database.session("after-null", "alpha");
        database.assistant("after-null", morning, "d", 5);
    }
    const auto usage = load();
    ASSERT_TRUE(usage);
    std::vector<std::string> names;
    for (const auto& model : window(*usage, "all").models)
        names.push_back(model.model);
    // Equal figures: names ascending.
    EXPECT_EQ(names, (std::vector<std::string> {"Unidentified model", "alpha", "gen-model", "zeta"}));
    // The session with the NULL id is not counted.
    EXPECT_EQ(window(*usage, "all").sessions, 4);
}

TEST_F(DevinUsageClientTest, ExclusiveWriterMakesItUnreadable)
{
    DevinDatabase writer(path_);
    writer.session("s", "m");
    writer.assistant("s", unixSeconds("2025-06-15T08:00:00Z"), "a", 5);
    // With a rollback journal an exclusive transaction shuts out readers; in WAL mode they could
    // still read the last committed state.
    writer.exec("PRAGMA journal_mode=DELETE");
    writer.exec("BEGIN EXCLUSIVE");
    writer.exec("INSERT INTO sessions(id) VALUES ('pending')");
    const auto usage = load();
    // The lock must be held until load() has returned, so the commit comes after it and before the
    // checks.
    writer.exec("COMMIT");
    ASSERT_FALSE(usage);
    EXPECT_EQ(usage.error(), DevinUsageError::unreadable);
    EXPECT_EQ(errorDescription(usage.error()), "Devin's local session index could not be read.");
}

TEST_F(DevinUsageClientTest, NotADatabaseIsUnreadable)
{
    // The file exists, so this must be reported as an error and not as the "unavailable" status of
    // a missing database.
    home_.write(".local/share/devin/cli/sessions.db", "not sqlite at all, just text that is long enough to matter");
    const auto usage = load();
    ASSERT_FALSE(usage);
    EXPECT_EQ(usage.error(), DevinUsageError::unreadable);
}

TEST_F(DevinUsageClientTest, ScanPastItsDeadlineTimesOut)
{
    {
        DevinDatabase database(path_);
        // Thousands of sessions, each scanning an unindexed table of many nodes: minutes of work.
        database.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                      "INSERT INTO sessions(id, model, last_activity_at) SELECT 's' || i, 'm', i FROM n");
        // Each session gets about 20 of the 100,000 nodes. With no index on session_id, finding
        // them means reading the whole table, so 5,000 sessions cost around 500 million row
        // visits.
        database.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                      "INSERT INTO message_nodes(session_id, created_at, chat_message) SELECT 's' || (i % 5000), "
                      "1700000000, json_object('role', 'assistant', 'message_id', 'm' || i, 'metadata', "
                      "json_object('metrics', json_object('input_tokens', 1))) FROM n");
    }
    const auto started = std::chrono::steady_clock::now();
    const auto usage
        = DevinUsageClient {.databaseURL = path_, .home = home_.path(), .deadline = 200ms}.load(now_, paris_);
    ASSERT_FALSE(usage);
    EXPECT_EQ(usage.error(), DevinUsageError::timedOut);
    EXPECT_EQ(errorDescription(usage.error()), "Devin's local session scan exceeded its 30-second limit.");
    // The bound is far above the 200 ms deadline to allow for slow machines, yet well below the
    // time a full scan would need.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST_F(DevinUsageClientTest, AnEndlessSessionsViewFailsWithoutWritingTemporaryFiles)
{
    {
        DevinDatabase database(path_);
        // A view cannot take the name while the table still exists.
        database.exec("DROP TABLE sessions");
        // The recursion has no end condition, so the view produces rows for as long as it is read.
        database.exec("CREATE VIEW sessions AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                      "SELECT 's' || i AS id, 'm' AS model, i AS last_activity_at FROM n");
    }
    Testing::SqliteTemporaryFolder temporary(home_ / "temporary");
    // Sorting the sessions never ends: the deadline or the heap limit does, whichever comes first.
    const auto usage = DevinUsageClient {.databaseURL = path_, .home = home_.path(), .deadline = 3s}.load(now_, paris_);
    ASSERT_FALSE(usage);
    EXPECT_TRUE(usage.error() == DevinUsageError::timedOut || usage.error() == DevinUsageError::unreadable)
        << errorDescription(usage.error());
    // A large sort can spill to temporary files; none may appear, so the work has to stay in
    // memory until it is stopped.
    EXPECT_EQ(temporary.filesCreated(), 0);
}

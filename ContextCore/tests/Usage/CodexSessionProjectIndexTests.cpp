/*
 * Checks how Codex session files are mapped to working directories, using real SQLite files under
 * a temporary home. Tests write rows through CodexDatabase, then call load() and compare either
 * the whole map or the error. Keys are rollout paths relative to the sessions folder without their
 * ending, and values are the cwd column. The later tests cover damaged files, a concurrent writer,
 * the row budget and the deadline.
 */
#include "ContextCore/Usage/CodexSessionProjectIndex.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

namespace ContextCore {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace that
// encloses the error's class. Failed comparisons then show the description instead of a bare
// value.
void PrintTo(CodexSessionProjectIndex::IndexError error, std::ostream* stream)
{
    *stream << errorDescription(error);
}

} // namespace ContextCore

using namespace ContextCore;
using namespace std::chrono_literals;
using Testing::FakeHome;
using Map = std::map<std::string, std::string>;
using IndexError = CodexSessionProjectIndex::IndexError;

namespace {

// Codex's own read-write connection to its state database.
class CodexDatabase {
public:
    explicit CodexDatabase(const std::filesystem::path& path)
    {
        // SQLite creates a missing file but not its missing folders.
        std::filesystem::create_directories(path.parent_path());
        if (sqlite3_open_v2(path.c_str(), &handle_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot create " << path;
        // IF NOT EXISTS lets a test reopen a database it filled earlier and keep its rows, which
        // the row budget test relies on.
        exec("CREATE TABLE IF NOT EXISTS threads(id INTEGER PRIMARY KEY, rollout_path TEXT, cwd TEXT)");
    }
    ~CodexDatabase() { sqlite3_close_v2(handle_); }
    // A copy would close the same handle a second time.
    CodexDatabase(const CodexDatabase&) = delete;
    CodexDatabase& operator=(const CodexDatabase&) = delete;

    void exec(const std::string& sql) const
    {
        // Stays null unless sqlite3_exec fails; sqlite3_free accepts null, so one release covers
        // both outcomes.
        char* message = nullptr;
        if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            ADD_FAILURE() << sql << ": " << (message ? message : "?");
        sqlite3_free(message);
    }

    // An absent argument is left unbound, which SQLite stores as NULL. The id is not given either,
    // so SQLite assigns rising ids and insertion order becomes id order.
    void add(const std::optional<std::string>& rollout, const std::optional<std::string>& cwd) const
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(handle_, "INSERT INTO threads(rollout_path, cwd) VALUES (?1, ?2)", -1, &statement, nullptr);
        if (rollout)
            sqlite3_bind_text(statement, 1, rollout->c_str(), static_cast<int>(rollout->size()), SQLITE_TRANSIENT);
        if (cwd)
            sqlite3_bind_text(statement, 2, cwd->c_str(), static_cast<int>(cwd->size()), SQLITE_TRANSIENT);
        if (sqlite3_step(statement) != SQLITE_DONE)
            ADD_FAILURE() << "insert failed";
        sqlite3_finalize(statement);
    }

    // `count` rows of sessions under `sessions`, in one transaction.
    void addMany(const std::filesystem::path& sessions, int count) const
    {
        // Without an enclosing transaction every insert would commit on its own, which is very
        // slow for the 100,000 rows asked for below.
        exec("BEGIN");
        for (int index = 0; index < count; ++index)
            add((sessions / ("r" + std::to_string(index) + ".jsonl")).string(), "/w");
        exec("COMMIT");
    }

private:
    sqlite3* handle_ = nullptr;
};

} // namespace

TEST(CodexSessionProjectIndexTests, NoDatabaseGivesAnEmptyMap)
{
    FakeHome home;
    const CodexSessionProjectIndex index {.home = home.path()};
    EXPECT_EQ(index.load(), Map {});
}

TEST(CodexSessionProjectIndexTests, ReadsTheSecondDefaultPlaceAndKeepsOnlyUsableRows)
{
    FakeHome home;
    const auto sessions = (home / ".codex/sessions").string();
    // Nothing exists at .codex/state_5.sqlite here, so the rows are found only if the search goes
    // on to the sqlite subfolder.
    CodexDatabase database(home / ".codex/sqlite/state_5.sqlite");
    database.add(sessions + "/2025/06/01/rollout-a.jsonl", "/Users/me/app");
    database.add(sessions + "/2025/06/01/rollout-b.jsonl", "/first");
    database.add(sessions + "/2025/06/01/rollout-b.jsonl", "/second"); // the later row wins
    database.add(sessions + "/2025/06/01/rollout-c.json", "/w"); // wrong ending
    database.add(home.path().string() + "/elsewhere/rollout-d.jsonl", "/w"); // outside the folder
    database.add(sessions + "-other/rollout-e.jsonl", "/w"); // a sibling folder is not inside
    database.add(sessions + "/.jsonl", "/w"); // empty key
    // From here the keys are fine and the directory decides: the bare root, a relative path,
    // control or format characters and overlong paths are all dropped.
    database.add(sessions + "/root.jsonl", "/");
    database.add(sessions + "/relative.jsonl", "me/app");
    // The literal is split because a hex escape takes every hex digit that follows; joined up, the
    // "a" of "app" would become part of the escape.
    database.add(sessions + "/control.jsonl",
        "/me/\x01"
        "app");
    database.add(sessions + "/format.jsonl", "/me/\u200Eapp");
    // The slash makes this 4097 bytes, one too many; the next row has exactly 4096 and is kept.
    database.add(sessions + "/long.jsonl", "/" + std::string(4096, 'a'));
    database.add(sessions + "/limit.jsonl", "/" + std::string(4095, 'a'));
    database.add(std::nullopt, "/w");
    database.add(sessions + "/null.jsonl", std::nullopt);

    const CodexSessionProjectIndex index {.home = home.path()};
    const auto map = index.load();
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(*map,
        (Map {{"2025/06/01/rollout-a", "/Users/me/app"}, {"2025/06/01/rollout-b", "/second"},
            {"limit", "/" + std::string(4095, 'a')}}));
}

TEST(CodexSessionProjectIndexTests, FirstDefaultPlaceWinsAndAGivenDatabaseIsTheOnlyCandidate)
{
    FakeHome home;
    const auto sessions = home / ".codex/sessions";
    CodexDatabase first(home / ".codex/state_5.sqlite");
    first.add((sessions / "a.jsonl").string(), "/first");
    CodexDatabase second(home / ".codex/sqlite/state_5.sqlite");
    // Both databases hold the same key with different values, so the result shows which one was
    // read.
    second.add((sessions / "a.jsonl").string(), "/second");
    EXPECT_EQ(CodexSessionProjectIndex {.home = home.path()}.load(), (Map {{"a", "/first"}}));

    // A given sessions root is standardised before it is compared.
    CodexDatabase other(home / "elsewhere.db");
    other.add((home / "logs/x/b.jsonl").string(), "/other");
    // The root reduces to logs/x, so logs/x/b.jsonl gets the key "b".
    const CodexSessionProjectIndex given {
        .databaseURL = home / "elsewhere.db", .sessionsRoot = home / "logs/./x/../x/", .home = home.path()};
    EXPECT_EQ(given.load(), (Map {{"b", "/other"}}));
    // The default databases above still hold a row for "a", so an empty map proves that a missing
    // given database does not fall back to them.
    EXPECT_EQ((CodexSessionProjectIndex {.databaseURL = home / "missing.db", .home = home.path()}.load()), Map {});
}

TEST(CodexSessionProjectIndexTests, UnreadableDatabasesFail)
{
    FakeHome home;
    // SQLite opens a file lazily, so text like this is usually rejected at the first read, not at
    // the open.
    home.write(".codex/state_5.sqlite", "not a database at all, just text that is long enough to be looked at");
    EXPECT_EQ(CodexSessionProjectIndex {.home = home.path()}.load(), std::unexpected(IndexError::unreadable));

    FakeHome other;
    {
        CodexDatabase database(other / ".codex/state_5.sqlite");
        // This is a valid database whose threads table lacks the cwd column, so the query itself
        // cannot be prepared.
        database.exec("DROP TABLE threads; CREATE TABLE threads(rollout_path TEXT)");
    }
    EXPECT_EQ(CodexSessionProjectIndex {.home = other.path()}.load(), std::unexpected(IndexError::unreadable));
}

TEST(CodexSessionProjectIndexTests, ReadsAWalDatabaseWhileCodexWrites)
{
    FakeHome home;
    const auto sessions = home / ".codex/sessions";
    CodexDatabase database(home / ".codex/state_5.sqlite");
    // In WAL mode a reader sees the last committed state while another connection is writing.
    database.exec("PRAGMA journal_mode = WAL");
    database.add((sessions / "2025/06/01/rollout-a.jsonl").string(), "/home/me/app");
    // Codex holds a write transaction open with a row not yet committed.
    database.exec("BEGIN IMMEDIATE");
    database.add((sessions / "uncommitted.jsonl").string(), "/w");

    EXPECT_EQ(CodexSessionProjectIndex {.home = home.path()}.load(), (Map {{"2025/06/01/rollout-a", "/home/me/app"}}));
    // The commit has to come after load(), or the second row would no longer be pending while the
    // index reads.
    database.exec("COMMIT");
}

TEST(CodexSessionProjectIndexTests, RowBudgetAndDeadline)
{
    FakeHome home;
    const auto sessions = home / ".codex/sessions";
    {
        CodexDatabase database(home / ".codex/state_5.sqlite");
        database.addMany(sessions, 100'000);
    }
    const CodexSessionProjectIndex index {.home = home.path()};
    const auto whole = index.load();
    ASSERT_TRUE(whole.has_value());
    // Exactly 100,000 rows still fit the budget. The row added next makes 100,001, and the load
    // then fails instead of returning a shortened map.
    EXPECT_EQ(whole->size(), 100'000u);

    {
        CodexDatabase database(home / ".codex/state_5.sqlite");
        database.add((sessions / "one-more.jsonl").string(), "/w");
    }
    EXPECT_EQ(index.load(), std::unexpected(IndexError::boundedScanExceeded));

    // A deadline that has passed stops the scan at once; so does a stop request.
    CodexSessionProjectIndex hurried = index;
    hurried.deadline = 0ms;
    EXPECT_EQ(hurried.load(), std::unexpected(IndexError::boundedScanExceeded));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(CodexSessionProjectIndex {.home = home.path()}.load(stop.get_token()),
        std::unexpected(IndexError::boundedScanExceeded));
}

TEST(CodexSessionProjectIndexTests, ALongSingleStepEndsAtTheDeadline)
{
    FakeHome home;
    {
        CodexDatabase database(home / ".codex/state_5.sqlite");
        // A view whose first row needs a huge join: one step would take minutes without the deadline.
        database.exec("CREATE TABLE n(x INTEGER)");
        // The LIMIT is what ends the recursion, leaving the numbers 1 to 3000 in n.
        database.exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 3000) "
                      "INSERT INTO n SELECT x FROM c");
        database.exec("DROP TABLE threads");
        // Every x is at least 1, so the sum is at least 3 and no row ever matches. SQLite would
        // try 3000 × 3000 × 3000 = 27 billion combinations inside a single step, so a deadline
        // checked only between rows would never be reached.
        database.exec("CREATE VIEW threads AS SELECT 'x' AS rollout_path, '/w' AS cwd FROM n a, n b, n c "
                      "WHERE a.x + b.x + c.x < 0");
    }
    CodexSessionProjectIndex index {.home = home.path()};
    index.deadline = 200ms;
    EXPECT_EQ(index.load(), std::unexpected(IndexError::boundedScanExceeded));
}

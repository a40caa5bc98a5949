/*
 * Checks ReadOnlyDatabase and its statements against real SQLite files in a temporary home folder.
 * A test typically builds its file through a separate read-write connection, closes that
 * connection, opens the path read-only under some limits, and then compares column values or the
 * kind of failure. Where a test is about locking or committed state, the writer stays open next to
 * the reader. Helpers at the top turn a one-row query into a single string and a folder into a set
 * of names, so that results and side effects can be compared in one line.
 */
#include "ContextCore/Support/ReadOnlyDatabase.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/SqliteTemporaryFolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <ostream>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace ContextCore {

// Failure kinds and step results print as words in test failures.
void PrintTo(DatabaseError::Kind kind, std::ostream* stream)
{
    *stream << errorDescription(DatabaseError {.kind = kind});
}

// GoogleTest finds these overloads through the namespace of the printed type, so they have to stay
// in ContextCore and not move to the unnamed namespace below.
void PrintTo(StepResult result, std::ostream* stream)
{
    *stream << (result == StepResult::row ? "row" : "done");
}

} // namespace ContextCore

using namespace ContextCore;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Kind = DatabaseError::Kind;

namespace {

// A read-write connection through the C API, standing in for the agent that owns the database.
class WritableDatabase {
public:
    // Failures here are recorded with ADD_FAILURE because the fatal ASSERT macros return from the
    // function, which a constructor does not allow. SQLite normally hands back a handle even when
    // opening fails, which is why its message can be read and the handle still gets closed later.
    explicit WritableDatabase(const fs::path& path)
    {
        if (sqlite3_open_v2(path.c_str(), &handle_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot create " << path << ": " << sqlite3_errmsg(handle_);
    }
    // Closing a null handle does nothing, so this also holds after an open that gave no handle.
    ~WritableDatabase() { sqlite3_close_v2(handle_); }
    // The object owns its handle; a copy would close the same connection twice.
    WritableDatabase(const WritableDatabase&) = delete;
    WritableDatabase& operator=(const WritableDatabase&) = delete;

    // Runs all statements in the text one after another and stops at the first that fails. A
    // failure marks the test as failed but does not end it.
    void exec(const std::string& sql) const
    {
        char* message = nullptr;
        if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            ADD_FAILURE() << sql << ": " << (message ? message : "?");
        // SQLite allocates the message, so it must be released with sqlite3_free, which accepts
        // null when there was no error.
        sqlite3_free(message);
    }

    // The first column of the first row as text ("" when there is none or it is NULL).
    std::string scalar(const std::string& sql) const
    {
        sqlite3_stmt* statement = nullptr;
        std::string value;
        // When preparing fails SQLite leaves the statement null, so the early return has nothing
        // to finalize.
        if (sqlite3_prepare_v2(handle_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(handle_);
            return value;
        }
        // The null check keeps a NULL column from reaching std::string, where a null pointer is
        // undefined. The text is copied before the finalize below, which ends the life of SQLite's
        // buffer, and the copy stops at the first NUL byte.
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return value;
    }

private:
    sqlite3* handle_ = nullptr;
};

// Creates the parent folders, runs the script and gives the path back, so the call can sit
// directly inside an open.
fs::path makeDatabase(const fs::path& path, const std::string& script)
{
    fs::create_directories(path.parent_path());
    // The temporary connection lives only until the end of this statement, so the file is complete
    // and unlocked when the caller opens it.
    WritableDatabase(path).exec(script);
    return path;
}

DatabaseLimits noLimits()
{
    return DatabaseLimits {};
}

// The single text value a one-row query gives, or the failure kind as text, for compact checks.
template <typename... Values> std::string firstText(ReadOnlyDatabase& database, SqlText sql, const Values&... values)
{
    // The statement is local, so its read ends when this function returns. A second call on the
    // same database therefore starts a fresh read and can see what was committed in between.
    auto statement = database.query(sql, values...);
    if (!statement)
        return "error: " + errorDescription(statement.error());
    auto stepped = statement->step();
    if (!stepped)
        return "error: " + errorDescription(stepped.error());
    if (*stepped != StepResult::row)
        return "no row";
    // A stored text of NULL and a real NULL look the same here, so tests that must tell them apart
    // read the columns themselves.
    return statement->columnText(0).value_or("NULL");
}

// Lists everything below the folder by relative path. A journal or other side file left next to a
// database shows up as an extra name; changed contents do not.
std::set<std::string> folderEntries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).string());
    return names;
}

// The count has to consume all billion rows before it can give its first one, so a single step
// call stays busy inside SQLite until something interrupts it.
constexpr SqlText longQuery = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 1000000000) "
                              "SELECT count(*) FROM c";

// Only compile-time text makes SQL.
static_assert(!std::is_convertible_v<std::string, SqlText>);
// A string literal still converts, as the queries below show, but a pointer whose text is only
// known at run time must not.
static_assert(!std::is_convertible_v<const char*, SqlText>);
static_assert(!std::is_convertible_v<std::string_view, SqlText>);

} // namespace

TEST(ReadOnlyDatabase, ReadsEveryColumnType)
{
    Testing::FakeHome home;
    // The second row holds the edge values: the lowest 64-bit integer, a very large negative real,
    // and an empty text beside NULLs.
    const auto path = makeDatabase(home / "types.db",
        "CREATE TABLE t(i INTEGER, r REAL, s TEXT, n, b BLOB);"
        "INSERT INTO t VALUES (42, 2.5, 'héllo', NULL, x'00ff41');"
        "INSERT INTO t VALUES (-9223372036854775808, -1e300, '', NULL, "
        "NULL);");
    auto database = ReadOnlyDatabase::open(path, noLimits());
    // The message after << is evaluated only when the assertion fails, so error() is not called on
    // a result that holds a value. ASSERT also leaves the test before the result is dereferenced.
    ASSERT_TRUE(database.has_value()) << database.error().diagnostic;
    auto statement = database->prepare("SELECT i, r, s, n, b FROM t ORDER BY rowid");
    ASSERT_TRUE(statement.has_value()) << statement.error().diagnostic;

    ASSERT_EQ(statement->columnCount(), 5);
    const std::vector<std::string> names = {"i", "r", "s", "n", "b"};
    for (int index = 0; index < 5; ++index)
        EXPECT_EQ(statement->columnName(index), names[static_cast<std::size_t>(index)]);
    // Five columns have indexes 0 to 4, so 5 and -1 lie just outside on either side.
    EXPECT_EQ(statement->columnName(5), "");
    EXPECT_EQ(statement->columnName(-1), "");

    // Before the first row nothing reads as a value.
    EXPECT_EQ(statement->columnInt64(0), 0);
    EXPECT_EQ(statement->columnText(2), std::nullopt);
    EXPECT_TRUE(statement->columnIsNull(0));

    ASSERT_EQ(statement->step(), StepResult::row);
    EXPECT_EQ(statement->columnInt64(0), 42);
    // Reading an integer column as a double converts it; it does not fail.
    EXPECT_DOUBLE_EQ(statement->columnDouble(0), 42.0);
    EXPECT_DOUBLE_EQ(statement->columnDouble(1), 2.5);
    EXPECT_EQ(statement->columnText(2), "héllo");
    EXPECT_TRUE(statement->columnIsNull(3));
    EXPECT_EQ(statement->columnText(3), std::nullopt);
    EXPECT_EQ(statement->columnInt64(3), 0);
    EXPECT_FALSE(statement->columnIsNull(4));
    // The blob is the bytes 00, ff and 41, which is the letter A. The length 3 is given because
    // the text starts with a NUL, and the literal is split because \xff followed directly by A
    // would be read as one longer hex escape.
    EXPECT_EQ(statement->columnText(4),
        std::string("\0\xff"
                    "A",
            3));
    // SQLite leaves the result undefined for a column index out of range, so these defaults have
    // to come from a check in the wrapper, also while a row is current.
    for (const int outside : {-1, 5, 1000}) {
        EXPECT_EQ(statement->columnInt64(outside), 0) << outside;
        EXPECT_EQ(statement->columnDouble(outside), 0.0) << outside;
        EXPECT_EQ(statement->columnText(outside), std::nullopt) << outside;
        EXPECT_TRUE(statement->columnIsNull(outside)) << outside;
    }

    ASSERT_EQ(statement->step(), StepResult::row);
    EXPECT_EQ(statement->columnInt64(0), std::numeric_limits<std::int64_t>::min());
    EXPECT_DOUBLE_EQ(statement->columnDouble(1), -1e300);
    // Empty text is a value, unlike NULL.
    EXPECT_EQ(statement->columnText(2), "");
    EXPECT_FALSE(statement->columnIsNull(2));
    EXPECT_EQ(statement->columnText(4), std::nullopt);

    // Once the rows are used up, the values of the last one must not linger: the reads go back to
    // what they gave before the first step.
    ASSERT_EQ(statement->step(), StepResult::done);
    EXPECT_EQ(statement->columnText(2), std::nullopt);
    EXPECT_EQ(statement->columnInt64(0), 0);
}

TEST(ReadOnlyDatabase, BindsEachTypeAndReusesAStatementWithNewBindings)
{
    Testing::FakeHome home;
    auto database = ReadOnlyDatabase::open(makeDatabase(home / "empty.db", "CREATE TABLE t(x);"), noLimits());
    ASSERT_TRUE(database.has_value());
    // One parameter is seen three ways: its storage type, its value and its size. The cast to BLOB
    // makes length count bytes and go past an embedded NUL, so ü gives 2 and a, NUL, b gives 3.
    // For NULL the length is NULL too, which columnInt64 reads as 0.
    auto statement = database->prepare("SELECT typeof(?1), ?1, length(CAST(?1 AS BLOB))");
    ASSERT_TRUE(statement.has_value());

    using Binder = std::expected<void, DatabaseError> (*)(DatabaseStatement&);
    // Each row carries its own bind call as a lambda without captures, so the C++ type of the
    // argument picks the conversion under test. The unsigned 4'000'000'000 is too large for a
    // signed 32-bit integer and would turn negative if it were narrowed to one.
    const struct {
        const char* label;
        Binder bind;
        std::string type;
        std::optional<std::string> text;
        std::int64_t bytes;
    } cases[] = {
        {"int64", [](DatabaseStatement& s) { return s.bind(1, std::int64_t {-7}); }, "integer", "-7", 2},
        {"int", [](DatabaseStatement& s) { return s.bind(1, 12); }, "integer", "12", 2},
        {"bool", [](DatabaseStatement& s) { return s.bind(1, true); }, "integer", "1", 1},
        {"unsigned", [](DatabaseStatement& s) { return s.bind(1, 4'000'000'000u); }, "integer", "4000000000", 10},
        {"double", [](DatabaseStatement& s) { return s.bind(1, 0.25); }, "real", "0.25", 4},
        {"literal", [](DatabaseStatement& s) { return s.bind(1, "it's"); }, "text", "it's", 4},
        {"string with NUL", [](DatabaseStatement& s) { return s.bind(1, std::string("a\0b", 3)); }, "text",
            std::string("a\0b", 3), 3},
        {"empty text", [](DatabaseStatement& s) { return s.bind(1, std::string_view()); }, "text", "", 0},
        {"null", [](DatabaseStatement& s) { return s.bind(1, std::nullopt); }, "null", std::nullopt, 0},
        {"absent optional", [](DatabaseStatement& s) { return s.bind(1, std::optional<std::int64_t>()); }, "null",
            std::nullopt, 0},
        {"present optional", [](DatabaseStatement& s) { return s.bind(1, std::optional<std::string>("ü")); }, "text",
            "ü", 2},
        // A reset clears the earlier binding, so an unbound parameter reads as NULL.
        {"unbound", [](DatabaseStatement&) { return std::expected<void, DatabaseError>(); }, "null", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The reset comes before the bind because it drops bindings; the other way round every
        // case would read as NULL.
        statement->reset();
        ASSERT_TRUE(c.bind(*statement).has_value());
        ASSERT_EQ(statement->step(), StepResult::row);
        EXPECT_EQ(statement->columnText(0), c.type);
        EXPECT_EQ(statement->columnText(1), c.text);
        // Empty text and NULL both have 0 bytes, so only this check and the text itself tell them
        // apart.
        EXPECT_EQ(statement->columnIsNull(1), !c.text.has_value());
        EXPECT_EQ(statement->columnInt64(2), c.bytes);
        EXPECT_EQ(statement->step(), StepResult::done);
    }

    // Parameters count from 1 and this statement has just one, so 0 and 2 are the nearest indexes
    // that do not exist.
    for (const int index : {0, 2, -1}) {
        const auto bound = statement->bind(index, 1);
        ASSERT_FALSE(bound.has_value()) << index;
        EXPECT_EQ(bound.error().kind, Kind::queryFailed) << index;
    }

    // The variadic form binds in order and stops at the first failure.
    EXPECT_EQ(firstText(*database, "SELECT (?1 + ?2) || ?3", 40, 2.0, "!"), "42.0!");
    // The 1 binds, but the 2 would need a second parameter. The failure comes from query itself,
    // so no half-bound statement reaches the caller.
    auto tooMany = database->query("SELECT ?1", 1, 2);
    ASSERT_FALSE(tooMany.has_value());
    EXPECT_EQ(tooMany.error().kind, Kind::queryFailed);
}

TEST(ReadOnlyDatabase, BoundTextStaysData)
{
    Testing::FakeHome home;
    const std::string payload = "x'); DROP TABLE t; --";
    const auto path = makeDatabase(home / "people.db", "CREATE TABLE t(name TEXT); INSERT INTO t VALUES ('alice');");
    WritableDatabase writer(path);
    {
        // The payload contains a quote and would break a script built from text, so it is inserted
        // through a bound parameter with the plain C API.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, "INSERT INTO t VALUES (?1)", -1, &insert, nullptr), SQLITE_OK);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, and the length -1 means up
        // to the terminating NUL.
        sqlite3_bind_text(insert, 1, payload.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_finalize(insert);
        sqlite3_close(raw);
    }

    auto database = ReadOnlyDatabase::open(path, noLimits());
    ASSERT_TRUE(database.has_value());
    // Only the exact name may match. If the second value were pasted into the SQL, its OR would
    // match both rows; % and * mean nothing special to the = operator.
    for (const std::string& value : {payload, std::string("alice' OR '1'='1"), std::string("%"), std::string("*")})
        EXPECT_EQ(firstText(*database, "SELECT count(*) FROM t WHERE name = ?1", value), value == payload ? "1" : "0")
            << value;
    // With LIKE the bound % does act as a wildcard, while the quote and the bracket before it
    // still count as plain characters.
    EXPECT_EQ(firstText(*database, "SELECT name FROM t WHERE name LIKE ?1 ESCAPE '\\'", "x'); DROP%"), payload);
    // Table names are ordinary run-time strings too. An unknown one is an answer, false or an
    // empty list, and not a failure.
    EXPECT_EQ(database->tableExists(payload), false);
    EXPECT_EQ(database->columnNames(payload), std::vector<std::string>());
    EXPECT_EQ(database->tableExists("t"), true);
    // The two rows are alice and the payload, so the DROP inside the payload never ran.
    EXPECT_EQ(writer.scalar("SELECT count(*) FROM t"), "2");
}

TEST(ReadOnlyDatabase, WritesFailAndChangeNothing)
{
    Testing::FakeHome home;
    const auto path = makeDatabase(home / "keep.db", "CREATE TABLE t(name TEXT); INSERT INTO t VALUES ('alice');");
    // The snapshot is taken after makeDatabase has closed its connection, so no pending write can
    // change the bytes later.
    const auto before = Testing::readFile(path);
    const auto entriesBefore = folderEntries(home.path());

    auto database = ReadOnlyDatabase::open(path, noLimits());
    ASSERT_TRUE(database.has_value());
    const SqlText writes[] = {
        "INSERT INTO t VALUES ('mallory')",
        "UPDATE t SET name = 'mallory'",
        "DELETE FROM t",
        "CREATE TABLE u(x)",
        "DROP TABLE t",
        "CREATE INDEX t_name ON t(name)",
        "PRAGMA user_version = 7",
    };
    for (const auto& sql : writes) {
        SCOPED_TRACE(std::string(sql.text()));
        // A write may be refused either when it is prepared or at its first step. Both count, as
        // long as the kind is readOnly.
        auto statement = database->prepare(sql);
        std::optional<DatabaseError> failure;
        if (!statement)
            failure = statement.error();
        else if (auto stepped = statement->step(); !stepped)
            failure = stepped.error();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind, Kind::readOnly) << failure->diagnostic;
    }
    // The statements ended with each pass of the loop. That matters because a statement can
    // outlive its database, and one left over would keep the connection open during the comparison
    // below.
    database = std::unexpected(DatabaseError {}); // closes the connection

    EXPECT_EQ(Testing::readFile(path), before);
    EXPECT_EQ(folderEntries(home.path()), entriesBefore);
    // This read-write connection opens only after the file and folder have been compared, so it
    // cannot be the cause of a difference there.
    WritableDatabase check(path);
    EXPECT_EQ(check.scalar("SELECT group_concat(name) FROM t"), "alice");
    // The schema table also lists indexes, so the single name t rules out both the new table u and
    // the index t_name.
    EXPECT_EQ(check.scalar("SELECT group_concat(name) FROM sqlite_master"), "t");
    EXPECT_EQ(check.scalar("PRAGMA user_version"), "0");
}

TEST(ReadOnlyDatabase, MissingOrUnusablePathsFailAndCreateNothing)
{
    Testing::FakeHome home;
    home.write("plain.txt", "not a folder");
    home.mkdir("folder.db");
    ASSERT_EQ(::mkfifo((home / "pipe.db").c_str(), 0600), 0);
    const auto entriesBefore = folderEntries(home.path());

    // The last path is 3 + 1 + 7 = 11 characters with a NUL in the middle, so its length has to be
    // given. Cut at the NUL it would name a different file, bad, so it is expected to be refused
    // and not reported as missing.
    const struct {
        fs::path path;
        Kind kind;
    } cases[] = {
        {home / "missing.db", Kind::missingFile},
        {home / "no-folder/missing.db", Kind::missingFile},
        {home / "plain.txt/missing.db", Kind::missingFile},
        {fs::path(), Kind::missingFile},
        {home.symlink("dangling.db", home / "gone.db"), Kind::missingFile},
        {home / "folder.db", Kind::openFailed},
        // A FIFO would block SQLite's open until a writer came; this would hang without the check.
        {home / "pipe.db", Kind::openFailed},
        {fs::path(std::string("bad\0name.db", 11)), Kind::openFailed},
    };
    // Listed again because building the cases above creates the dangling link. This second list is
    // the one the opens must leave unchanged.
    const auto entriesWithLink = folderEntries(home.path());
    for (const auto& [path, kind] : cases) {
        const auto database = ReadOnlyDatabase::open(path, noLimits());
        ASSERT_FALSE(database.has_value()) << path;
        EXPECT_EQ(database.error().kind, kind) << path << ": " << database.error().diagnostic;
    }
    EXPECT_EQ(folderEntries(home.path()), entriesWithLink);
    // The link itself is the one extra entry. Its target gone.db must not appear, which it would
    // if an open through the link created the file.
    EXPECT_EQ(entriesWithLink.size(), entriesBefore.size() + 1);
}

TEST(ReadOnlyDatabase, RejectsFilesThatAreNotIntactDatabases)
{
    Testing::FakeHome home;
    std::string garbage;
    // The bytes follow a fixed pattern, so each run sees the same file. They start 7, 138, 18,
    // which is not how a SQLite header begins.
    for (int i = 0; i < 8192; ++i)
        garbage += static_cast<char>((i * 131 + 7) % 251);
    for (const auto& [name, content] :
        {std::pair {"garbage.db", garbage}, std::pair {"text.db", std::string("hello, world\n")}}) {
        // SQLite does not look at the contents when it opens a file, only at the first read. For
        // this to fail here, open has to read from the database itself.
        const auto database = ReadOnlyDatabase::open(home.write(name, content), noLimits());
        ASSERT_FALSE(database.has_value()) << name;
        EXPECT_EQ(database.error().kind, Kind::notADatabase) << name << ": " << database.error().diagnostic;
    }

    // An empty file is an empty database to SQLite.
    auto empty = ReadOnlyDatabase::open(home.write("empty.db"), noLimits());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->tableExists("t"), false);

    // Intact header and schema, damaged table pages.
    const auto path = makeDatabase(home / "damaged.db",
        "PRAGMA page_size = 4096; CREATE TABLE t(x TEXT);"
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
        "FROM c WHERE n < 2000) INSERT INTO t SELECT printf('%0100d', "
        "n) FROM c;");
    auto bytes = Testing::readFile(path);
    ASSERT_GT(bytes.size(), 3 * 4096u);
    // The first 4096 bytes are page 1 with the header and the schema, and they stay intact. So
    // opening and preparing succeed, and the damage is met only when the step reads the rows.
    for (std::size_t i = 4096; i < bytes.size(); ++i)
        bytes[i] = garbage[i % garbage.size()];
    home.write("damaged.db", bytes);
    auto damaged = ReadOnlyDatabase::open(path, noLimits());
    ASSERT_TRUE(damaged.has_value()) << damaged.error().diagnostic;
    auto scan = damaged->prepare("SELECT count(*), sum(length(x)) FROM t");
    ASSERT_TRUE(scan.has_value());
    const auto stepped = scan->step();
    ASSERT_FALSE(stepped.has_value());
    EXPECT_EQ(stepped.error().kind, Kind::corrupt) << stepped.error().diagnostic;
}

TEST(ReadOnlyDatabase, OpensExactlyThePathGivenWhateverItsCharacters)
{
    Testing::FakeHome home;
    // Each decoy sits where a URI that left the name unencoded (or decoded it twice) would point.
    const struct {
        // For example percent%41.db has to enter the URI as percent%2541.db, which decodes once to
        // the real name. Left as it is, the %41 would decode to A and open the decoy percentA.db.
        std::string name;
        // Empty when no second file is made for the case.
        std::string decoy;
    } cases[] = {
        {"query?mode=rw.db", "query"},
        {"hash#fragment.db", "hash"},
        {"percent%41.db", "percentA.db"},
        {"twice%253F.db", "twice%3F.db"},
        {"with space.db", ""},
        {"ünïcödé 数据.db", ""},
        {"odd folder?#%/plus+semi;colon:=&.db", ""},
    };
    for (const auto& c : cases) {
        // Each file stores its own name, so the row read back tells which file was really opened.
        // The names go into the script unescaped and so must not contain a single quote.
        makeDatabase(home / c.name, "CREATE TABLE v(x TEXT); INSERT INTO v VALUES ('" + c.name + "');");
        if (!c.decoy.empty())
            makeDatabase(home / c.decoy, "CREATE TABLE v(x TEXT); INSERT INTO v VALUES ('decoy');");
    }
    for (const auto& c : cases) {
        auto database = ReadOnlyDatabase::open(home / c.name, noLimits());
        ASSERT_TRUE(database.has_value()) << c.name << ": " << database.error().diagnostic;
        EXPECT_EQ(firstText(*database, "SELECT x FROM v"), c.name);
    }

    // Links are followed.
    auto linked = ReadOnlyDatabase::open(home.symlink("link.db", home / cases[0].name), noLimits());
    ASSERT_TRUE(linked.has_value());
    EXPECT_EQ(firstText(*linked, "SELECT x FROM v"), cases[0].name);

    // Slashes stay as they are, and other special characters are encoded byte by byte, so ü
    // becomes %C3%BC.
    EXPECT_EQ(readOnlyDatabaseUri("/a b/c?d#e%f/\xc3\xbc.db"), "file:///a%20b/c%3Fd%23e%25f/%C3%BC.db?mode=ro");
    // The empty host part before the path keeps a leading double slash from being read as the name
    // of a host.
    EXPECT_EQ(readOnlyDatabaseUri("//host/x.db"), "file:////host/x.db?mode=ro");
}

TEST(ReadOnlyDatabase, DeadlineStopsAQueryAndEveryLaterOne)
{
    Testing::FakeHome home;
    const auto path = makeDatabase(home / "slow.db", "CREATE TABLE t(x);");
    // The deadline is a fixed point in time counted from this call, so opening and preparing
    // already use up part of the 200 ms.
    auto database = ReadOnlyDatabase::open(path, DatabaseLimits::within(200ms));
    ASSERT_TRUE(database.has_value());
    // A billion recursive steps would run for minutes; the progress handler ends it at the deadline.
    auto statement = database->prepare(longQuery);
    ASSERT_TRUE(statement.has_value());
    const auto stepped = statement->step();
    ASSERT_FALSE(stepped.has_value());
    EXPECT_EQ(stepped.error().kind, Kind::timedOut) << stepped.error().diagnostic;

    // Past the deadline even a statement too short for the progress handler fails.
    EXPECT_EQ(firstText(*database, "SELECT 'late'"), "error: " + errorDescription(DatabaseError {Kind::timedOut}));
    // New limits replace the old deadline, and the same connection works again after a timeout.
    database->setLimits(DatabaseLimits::within(1h));
    EXPECT_EQ(firstText(*database, "SELECT 'again'"), "again");

    // A budget of zero puts the deadline at the present moment, which has passed by the time open
    // checks it.
    const auto expired = ReadOnlyDatabase::open(path, DatabaseLimits::within(0s));
    ASSERT_FALSE(expired.has_value());
    EXPECT_EQ(expired.error().kind, Kind::timedOut);

    // Budgets beyond the clock's range do not overflow into the past.
    const auto now = std::chrono::steady_clock::now();
    // Adding the largest duration to the current time would overflow, so the deadline is held at
    // the latest time the clock can express.
    EXPECT_EQ(DatabaseLimits::within(std::chrono::steady_clock::duration::max()).deadline,
        std::chrono::steady_clock::time_point::max());
    // A hundred years is about 3.2e18 nanoseconds, which still fits in a signed 64-bit count of up
    // to about 9.2e18.
    EXPECT_GT(DatabaseLimits::within(std::chrono::hours(24 * 365 * 100)).deadline, now);
    const auto alreadyPassed = DatabaseLimits::within(-5s).deadline;
    EXPECT_LE(alreadyPassed, std::chrono::steady_clock::now());
}

TEST(ReadOnlyDatabase, SortsStayInMemoryWithinTheHeapLimit)
{
    Testing::FakeHome home;
    const auto path = makeDatabase(home / "sorts.db", "CREATE TABLE t(x);");
    // Declared before the database, so it is in place before the connection opens and is destroyed
    // only after the connection and its statements.
    Testing::SqliteTemporaryFolder temporary(home / "temporary");
    auto database = ReadOnlyDatabase::open(path, noLimits());
    ASSERT_TRUE(database.has_value());
    // A negative argument reads the limit without changing it. The limit belongs to the whole
    // process, so it also covers the other SQLite connections in it.
    EXPECT_EQ(sqlite3_hard_heap_limit64(-1), ReadOnlyDatabase::heapLimit);

    // About 12 MB to sort, far more than SQLite sorts in memory when it may spill to a file.
    auto spillSized = database->prepare("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                                        "WHERE n < 100000) SELECT n, zeroblob(100) FROM c ORDER BY n DESC");
    ASSERT_TRUE(spillSized.has_value());
    // The first row in descending order is known only after all 100,000 have been sorted, so one
    // successful step proves the whole sort.
    const auto first = spillSized->step();
    ASSERT_TRUE(first.has_value()) << first.error().diagnostic;
    EXPECT_EQ(spillSized->columnInt64(0), 100000);

    // A gigabyte to sort: the heap limit ends it, nothing grows on disk instead.
    auto tooLarge = database->prepare("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                                      "WHERE n < 1000) SELECT n, zeroblob(1000000) FROM c ORDER BY n DESC");
    ASSERT_TRUE(tooLarge.has_value());
    const auto failed = tooLarge->step();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, Kind::queryFailed);
    // The kind is the same as for faulty SQL; only the result code tells that memory ran out.
    EXPECT_EQ(failed.error().resultCode, SQLITE_NOMEM);

    // Checked last so that it covers both the sort that succeeded and the one that failed.
    EXPECT_EQ(temporary.filesCreated(), 0);
}

TEST(ReadOnlyDatabase, StopRequestFromAnotherThreadCancelsAQuery)
{
    Testing::FakeHome home;
    const auto path = makeDatabase(home / "slow.db", "CREATE TABLE t(x);");
    std::stop_source stop;
    auto database = ReadOnlyDatabase::open(path, DatabaseLimits {.stopToken = stop.get_token()});
    ASSERT_TRUE(database.has_value());
    auto statement = database->prepare(longQuery);
    ASSERT_TRUE(statement.has_value());

    // The thread holds a reference to stop, which is declared earlier and so destroyed later. The
    // jthread joins in its destructor, so the reference stays valid even when an assertion leaves
    // the test early.
    std::jthread canceller([&stop] {
        std::this_thread::sleep_for(50ms);
        stop.request_stop();
    });
    const auto stepped = statement->step();
    ASSERT_FALSE(stepped.has_value());
    EXPECT_EQ(stepped.error().kind, Kind::cancelled) << stepped.error().diagnostic;
    canceller.join();

    // A stop request cannot be taken back, so a token from the same source makes open fail at
    // once.
    const auto stopped = ReadOnlyDatabase::open(path, DatabaseLimits {.stopToken = stop.get_token()});
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().kind, Kind::cancelled);
}

TEST(ReadOnlyDatabase, ReadsTheLastCommittedStateOfAWalDatabaseWhileItIsBeingWritten)
{
    Testing::FakeHome home;
    const auto path = makeDatabase(home / "state.db",
        "PRAGMA journal_mode = WAL; CREATE TABLE t(x INTEGER);"
        "INSERT INTO t VALUES (1), (2);");
    WritableDatabase writer(path);
    // WAL mode is stored in the file, so a new connection finds it without setting it again.
    ASSERT_EQ(writer.scalar("PRAGMA journal_mode"), "wal");
    // The transaction stays open across the read-only open below, so the row with 30 is written
    // but not committed.
    writer.exec("BEGIN IMMEDIATE; INSERT INTO t VALUES (30);");

    auto database = ReadOnlyDatabase::open(path, DatabaseLimits::within(1h));
    ASSERT_TRUE(database.has_value()) << database.error().diagnostic;
    // Two committed rows with 1 + 2 = 3; the pending 30 must not be counted.
    EXPECT_EQ(firstText(*database, "SELECT count(*) || ':' || sum(x) FROM t"), "2:3");

    writer.exec("INSERT INTO t VALUES (400); COMMIT;");
    // The same reader now sees four rows with 1 + 2 + 30 + 400 = 433, because the earlier query
    // has ended and this one starts from the newest commit.
    EXPECT_EQ(firstText(*database, "SELECT count(*) || ':' || sum(x) FROM t"), "4:433");
}

TEST(ReadOnlyDatabase, ALockedRollbackJournalDatabaseFailsAsBusyTimedOutOrCancelled)
{
    Testing::FakeHome home;
    const auto path = makeDatabase(home / "locked.db", "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
    WritableDatabase writer(path);
    // Without WAL, an exclusive transaction keeps readers out as well, so open cannot make its
    // first read until the commit further down.
    writer.exec("BEGIN EXCLUSIVE; INSERT INTO t VALUES (2);");

    // The lock is not released while this call runs, yet it must not wait out the hour. Expecting
    // busy means that waiting for a lock has a limit of its own, apart from the deadline.
    const auto busy = ReadOnlyDatabase::open(path, DatabaseLimits::within(1h));
    ASSERT_FALSE(busy.has_value());
    EXPECT_EQ(busy.error().kind, Kind::busy) << busy.error().diagnostic;

    // Here the deadline comes before that wait ends, so the failure is reported as a timeout and
    // not as a busy database.
    const auto timedOut = ReadOnlyDatabase::open(path, DatabaseLimits::within(50ms));
    ASSERT_FALSE(timedOut.has_value());
    EXPECT_EQ(timedOut.error().kind, Kind::timedOut) << timedOut.error().diagnostic;

    std::stop_source stop;
    std::jthread canceller([&stop] {
        std::this_thread::sleep_for(50ms);
        stop.request_stop();
    });
    // There is no deadline here, so the stop request after 50 ms has to break into the wait for
    // the lock.
    const auto cancelled = ReadOnlyDatabase::open(path, DatabaseLimits {.stopToken = stop.get_token()});
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().kind, Kind::cancelled) << cancelled.error().diagnostic;

    // The commit releases the lock, and the same path opens normally with both rows visible.
    writer.exec("COMMIT;");
    auto database = ReadOnlyDatabase::open(path, noLimits());
    ASSERT_TRUE(database.has_value());
    EXPECT_EQ(firstText(*database, "SELECT count(*) FROM t"), "2");
}

TEST(ReadOnlyDatabase, TellsTablesAndTheirColumns)
{
    Testing::FakeHome home;
    const auto path = makeDatabase(home / "schema.db",
        "CREATE TABLE threads(id INTEGER PRIMARY KEY, title TEXT, \"odd name\" TEXT, "
        "updated_at INTEGER);"
        "CREATE TABLE \"we\"\"ird'\"(x);"
        "CREATE VIEW recent AS SELECT id FROM threads;"
        "CREATE INDEX threads_updated ON threads(updated_at);");
    auto database = ReadOnlyDatabase::open(path, noLimits());
    ASSERT_TRUE(database.has_value());

    // Names match without regard to case, as in SQLite. A view has columns but does not count as a
    // table, and an index has neither. The doubled quote in the script stands for a single one, so
    // the table is looked up as we"ird'.
    const struct {
        std::string table;
        bool exists;
        std::vector<std::string> columns;
    } cases[] = {
        {"threads", true, {"id", "title", "odd name", "updated_at"}},
        {"THREADS", true, {"id", "title", "odd name", "updated_at"}},
        {"we\"ird'", true, {"x"}},
        {"recent", false, {"id"}},
        {"threads_updated", false, {}},
        {"missing", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(database->tableExists(c.table), c.exists) << c.table;
        EXPECT_EQ(database->columnNames(c.table), c.columns) << c.table;
    }
}

TEST(ReadOnlyDatabase, BadStatementsFailAsQueries)
{
    Testing::FakeHome home;
    auto database = ReadOnlyDatabase::open(makeDatabase(home / "q.db", "CREATE TABLE t(x);"), noLimits());
    ASSERT_TRUE(database.has_value());
    // SQLite itself accepts three of these: it compiles only the first of two statements, and
    // gives no statement and no error for a comment or empty text. The wrapper must refuse them
    // and supply its own diagnostic.
    const SqlText failing[]
        = {"SELEC 1", "SELECT * FROM nowhere", "SELECT 1; SELECT 2", "-- nothing", "", "SELECT unknown_function(1)"};
    for (const auto& sql : failing) {
        const auto statement = database->prepare(sql);
        ASSERT_FALSE(statement.has_value()) << sql.text();
        EXPECT_EQ(statement.error().kind, Kind::queryFailed) << sql.text();
        EXPECT_FALSE(statement.error().diagnostic.empty()) << sql.text();
    }
    // A closing semicolon followed only by white space does not count as a second statement.
    EXPECT_EQ(firstText(*database, "SELECT 'one'; \n"), "one");

    // A failed step leaves the statement usable.
    auto statement = database->prepare("SELECT abs(?1)");
    ASSERT_TRUE(statement.has_value());
    // The lowest 64-bit integer has no positive counterpart in 64 bits, so abs fails with an
    // overflow while the statement runs, not when it is prepared.
    ASSERT_TRUE(statement->bind(1, std::numeric_limits<std::int64_t>::min()).has_value());
    const auto overflow = statement->step();
    ASSERT_FALSE(overflow.has_value());
    EXPECT_EQ(overflow.error().kind, Kind::queryFailed);
    // Binding works straight after the failed step, without a reset by the caller.
    ASSERT_TRUE(statement->bind(1, -5).has_value());
    ASSERT_EQ(statement->step(), StepResult::row);
    EXPECT_EQ(statement->columnInt64(0), 5);
}

TEST(ReadOnlyDatabase, StatementsOutliveTheirDatabaseAndMovedFromObjectsFailCleanly)
{
    Testing::FakeHome home;
    const auto path = makeDatabase(home / "life.db", "CREATE TABLE t(x); INSERT INTO t VALUES (7);");
    // The database object is destroyed when the lambda returns, so the statement must keep the
    // connection open on its own.
    auto statement = [&] {
        auto database = ReadOnlyDatabase::open(path, noLimits());
        using Result = std::expected<DatabaseStatement, DatabaseError>;
        // Result gives both branches of the conditional the same type, which it needs to compile.
        return database ? database->prepare("SELECT x FROM t") : Result(std::unexpected(database.error()));
    }();
    ASSERT_TRUE(statement.has_value());
    ASSERT_EQ(statement->step(), StepResult::row);
    EXPECT_EQ(statement->columnInt64(0), 7);

    // The expected object still holds a value after this, but that value is a moved-from
    // statement, so the calls below are valid and must fail or give defaults.
    DatabaseStatement moved = std::move(*statement);
    EXPECT_FALSE(statement->step().has_value());
    EXPECT_FALSE(statement->bind(1, 1).has_value());
    EXPECT_EQ(statement->columnCount(), 0);
    EXPECT_EQ(statement->columnInt64(0), 0);
    // The current row moves along with the statement, so 7 can be read without another step.
    EXPECT_EQ(moved.columnInt64(0), 7);

    auto database = ReadOnlyDatabase::open(path, noLimits());
    ASSERT_TRUE(database.has_value());
    ReadOnlyDatabase other = std::move(*database);
    // A moved-from database answers with an ordinary failure, while the connection goes on working
    // in its new owner.
    EXPECT_EQ(database->prepare("SELECT 1").error().kind, Kind::queryFailed);
    EXPECT_EQ(database->tableExists("t").error().kind, Kind::queryFailed);
    EXPECT_EQ(other.tableExists("t"), true);
}

TEST(ReadOnlyDatabase, EachFailureHasItsOwnPlainSentence)
{
    // This list is kept by hand, so a new kind is covered only once it is added here.
    const Kind kinds[] = {Kind::missingFile, Kind::openFailed, Kind::notADatabase, Kind::corrupt, Kind::busy,
        Kind::timedOut, Kind::cancelled, Kind::readOnly, Kind::readFailed, Kind::queryFailed};
    std::set<std::string> sentences;
    for (const auto kind : kinds) {
        // The diagnostic carries a piece of SQL and a file path on purpose, to show that neither
        // gets into the sentence.
        const DatabaseError error {.kind = kind, .resultCode = 1, .diagnostic = "near \"DROP\": /home/al/secret.db"};
        const auto sentence = errorDescription(error);
        EXPECT_FALSE(sentence.empty());
        EXPECT_EQ(sentence.back(), '.') << sentence;
        EXPECT_EQ(sentence.find("secret"), std::string::npos) << sentence;
        EXPECT_EQ(sentence.find("DROP"), std::string::npos) << sentence;
        sentences.insert(sentence);
    }
    // The set drops repeats, so its size matches the ten kinds only when no two share a sentence.
    EXPECT_EQ(sentences.size(), std::size(kinds));
}

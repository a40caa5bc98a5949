#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

// Read-only access to SQLite databases that belong to other programs (the agents' state and log
// databases), which may be writing them while we read.
//
// SQL safety rule: the text of every statement is a compile-time constant in our own code. `SqlText`
// can only be made from a string literal or another constant expression, so a statement can never be
// assembled from outside text; outside values (names, ids, search words) only ever enter through
// bound parameters (`bind`, `query(sql, values...)`), where they stay data.
//
// A connection and its statements belong to one thread at a time (the connection has no mutex). The
// stop token may be requested from any thread.
namespace ContextCore {

struct DatabaseError {
    enum class Kind {
        missingFile, // nothing at the path; nothing is created there
        openFailed, // not a regular file, not permitted, or SQLite could not open it
        notADatabase, // the file is not a SQLite database
        corrupt, // a SQLite database whose pages are damaged
        busy, // another program held a lock for longer than the busy time-out
        timedOut, // the deadline passed; the statement was interrupted
        cancelled, // the stop token was requested; the statement was interrupted
        readOnly, // the statement tried to change the database
        readFailed, // the system failed to read the file
        queryFailed, // any other failure of a statement (syntax, unknown table, bad parameter index, …)
    };

    Kind kind = Kind::queryFailed;
    int resultCode = 0; // SQLite's extended result code, 0 when the failure is ours
    std::string diagnostic; // SQLite's own message: for logs and tests, never shown to people

    friend bool operator==(const DatabaseError&, const DatabaseError&) = default;
};

// One plain sentence for people. It never includes the diagnostic, which may quote paths or SQL.
std::string errorDescription(const DatabaseError& error);

// The text of one SQL statement, fixed at compile time (see the safety rule above).
class SqlText {
public:
    template <std::size_t N>
    consteval SqlText(const char (&text)[N])
        : text_(text, N - 1)
    {
    }
    consteval explicit SqlText(std::string_view text)
        : text_(text)
    {
    }

    std::string_view text() const { return text_; }

private:
    std::string_view text_;
};

// When the work on a connection must stop. The progress handler checks both about every thousand
// virtual-machine steps, and every prepare and step checks them before it starts, so even a query that
// would run for hours ends soon after the deadline or the stop request.
struct DatabaseLimits {
    // The default deadline never comes: callers pass their own.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::stop_token stopToken;

    // A deadline `budget` from now; a budget too large for the clock means no deadline.
    static DatabaseLimits within(std::chrono::steady_clock::duration budget, std::stop_token stopToken = {});

    friend bool operator==(const DatabaseLimits&, const DatabaseLimits&) = default;
};

enum class StepResult { row, done };

class DatabaseConnection;

// One prepared statement. Parameters are numbered from 1 and columns from 0, as in SQLite. The
// statement keeps its connection alive, so it may outlive the ReadOnlyDatabase it came from.
class DatabaseStatement {
public:
    DatabaseStatement(DatabaseStatement&& other) noexcept;
    DatabaseStatement& operator=(DatabaseStatement&& other) noexcept;
    DatabaseStatement(const DatabaseStatement&) = delete;
    DatabaseStatement& operator=(const DatabaseStatement&) = delete;
    ~DatabaseStatement();

    // Text is copied into the statement, so the view need not outlive the call.
    std::expected<void, DatabaseError> bind(int index, std::int64_t value);
    std::expected<void, DatabaseError> bind(int index, double value);
    std::expected<void, DatabaseError> bind(int index, std::string_view value);
    std::expected<void, DatabaseError> bind(int index, std::nullopt_t);

    // Any integer that fits in 64 signed bits (so not uint64_t, which the caller must range-check).
    template <std::integral T>
    requires(std::signed_integral<T> || sizeof(T) < sizeof(std::int64_t)) std::expected<void, DatabaseError> bind(
        int index, T value)
    {
        return bind(index, static_cast<std::int64_t>(value));
    }

    template <typename T> std::expected<void, DatabaseError> bind(int index, const std::optional<T>& value)
    {
        if (!value)
            return bind(index, std::nullopt);
        return bind(index, *value);
    }

    // Binds the values to parameters 1, 2, … in order.
    template <typename... Values> std::expected<void, DatabaseError> bindAll(const Values&... values)
    {
        std::expected<void, DatabaseError> result;
        int index = 0;
        ((result = result ? bind(++index, values) : result), ...);
        return result;
    }

    // Runs the statement to its next row. After `done`, stepping again runs it again from the start.
    std::expected<StepResult, DatabaseError> step();

    // Rewinds the statement and clears its bindings, ready for new ones.
    void reset();

    // Column reads of the current row. Outside a row, or for a column index out of range, they give
    // 0, 0.0, no text and true for isNull. Numbers follow SQLite's conversions (NULL reads as 0).
    std::int64_t columnInt64(int index) const;
    double columnDouble(int index) const;
    std::optional<std::string> columnText(int index) const; // NULL gives no value; a blob gives its bytes
    bool columnIsNull(int index) const;

    // The result shape, known before the first step.
    int columnCount() const;
    std::string columnName(int index) const;

private:
    friend class ReadOnlyDatabase;
    DatabaseStatement(std::shared_ptr<DatabaseConnection> connection, sqlite3_stmt* statement);
    bool hasColumn(int index) const;
    std::expected<void, DatabaseError> bindResult(int resultCode) const;

    std::shared_ptr<DatabaseConnection> connection_;
    sqlite3_stmt* statement_ = nullptr;
};

// A read-only connection to one database file.
class ReadOnlyDatabase {
public:
    // SQLite's whole heap in this process, for every connection together (its own hard heap limit).
    // Only this class uses SQLite here, and reading other programs' databases never needs more; a
    // query that would (a hostile view that sorts without end) fails instead of growing.
    static constexpr std::int64_t heapLimit = std::int64_t {256} << 20;

    // Opens `path` through a `file:` URI with mode=ro (never immutable=1: the owner may be writing
    // it), a busy time-out of one second and the given limits. Symbolic links are followed. The file
    // must be a regular file that exists; it is never created. Its header is read at once, so a file
    // that is not a database fails here. Sorts and temporary tables stay in memory (never in the
    // system's temporary folder), within `heapLimit`, which the first open puts in force.
    static std::expected<ReadOnlyDatabase, DatabaseError> open(
        const std::filesystem::path& path, DatabaseLimits limits);

    // Replaces the limits for the statements that follow, e.g. for the next operation on a kept
    // connection.
    void setLimits(DatabaseLimits limits);

    // Prepares exactly one statement; SQL with a second statement after the first fails.
    std::expected<DatabaseStatement, DatabaseError> prepare(SqlText sql);

    // Prepares the statement and binds the values to parameters 1, 2, … in order.
    template <typename... Values>
    std::expected<DatabaseStatement, DatabaseError> query(SqlText sql, const Values&... values)
    {
        auto statement = prepare(sql);
        if (!statement)
            return statement;
        if (auto bound = statement->bindAll(values...); !bound)
            return std::unexpected(std::move(bound.error()));
        return statement;
    }

    // Whether the main schema has a table of that name (compared as SQLite compares names, ignoring
    // ASCII case). Views do not count.
    std::expected<bool, DatabaseError> tableExists(std::string_view table);

    // The table's column names in declaration order; none for a table that does not exist.
    std::expected<std::vector<std::string>, DatabaseError> columnNames(std::string_view table);

private:
    explicit ReadOnlyDatabase(std::shared_ptr<DatabaseConnection> connection)
        : connection_(std::move(connection))
    {
    }

    std::shared_ptr<DatabaseConnection> connection_;
};

// The `file:` URI that opens exactly `path` read-only: every byte outside the unreserved set and '/'
// is percent-encoded, so '?', '#', '%', spaces and non-ASCII names stay part of the path.
std::string readOnlyDatabaseUri(const std::filesystem::path& absolutePath);

} // namespace ContextCore

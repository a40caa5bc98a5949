#include "ContextCore/Support/ReadOnlyDatabase.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace ContextCore {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto busyTimeout = 1000ms;
constexpr auto busyPause = 5ms;
constexpr int progressInterval = 1000; // virtual-machine steps between two looks at the limits

DatabaseError ownError(DatabaseError::Kind kind, std::string diagnostic)
{
    return DatabaseError {.kind = kind, .resultCode = 0, .diagnostic = std::move(diagnostic)};
}

// Lowers SQLite's hard heap limit to ours once per process; a lower limit already set stays.
void limitHeap()
{
    static const bool limited = [] {
        const sqlite3_int64 current = sqlite3_hard_heap_limit64(-1);
        if (current == 0 || current > ReadOnlyDatabase::heapLimit)
            sqlite3_hard_heap_limit64(ReadOnlyDatabase::heapLimit);
        return true;
    }();
    (void)limited;
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

} // namespace

// The state a connection's callbacks need. It lives on the heap behind a shared pointer so that its
// address, which SQLite keeps for the callbacks, survives moves of the database and its statements.
class DatabaseConnection {
public:
    enum class Interruption { none, timedOut, cancelled };

    DatabaseConnection() = default;
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;
    ~DatabaseConnection() { sqlite3_close_v2(handle_); }

    sqlite3* handle() const { return handle_; }
    sqlite3** handleSlot() { return &handle_; }
    void setLimits(DatabaseLimits limits) { limits_ = std::move(limits); }

    void installCallbacks()
    {
        sqlite3_busy_handler(handle_, &DatabaseConnection::busyWait, this);
        sqlite3_progress_handler(handle_, progressInterval, &DatabaseConnection::progress, this);
    }

    // Checked before any work starts, so that a statement shorter than the progress interval still
    // honours the limits. Also clears the reason left by an earlier interruption.
    std::optional<DatabaseError> beginWork()
    {
        interruption_ = Interruption::none;
        if (limits_.stopToken.stop_requested())
            return ownError(DatabaseError::Kind::cancelled, "stop requested before the statement ran");
        if (Clock::now() >= limits_.deadline)
            return ownError(DatabaseError::Kind::timedOut, "deadline passed before the statement ran");
        return std::nullopt;
    }

    DatabaseError failure(int resultCode) const
    {
        using Kind = DatabaseError::Kind;
        const auto interrupted = [&](Kind otherwise) {
            switch (interruption_) {
            case Interruption::timedOut:
                return Kind::timedOut;
            case Interruption::cancelled:
                return Kind::cancelled;
            case Interruption::none:
                break;
            }
            return otherwise;
        };
        Kind kind = Kind::queryFailed;
        switch (resultCode & 0xff) {
        case SQLITE_INTERRUPT:
            kind = interrupted(Kind::cancelled);
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            kind = interrupted(Kind::busy);
            break;
        case SQLITE_NOTADB:
            kind = Kind::notADatabase;
            break;
        case SQLITE_CORRUPT:
            kind = Kind::corrupt;
            break;
        case SQLITE_READONLY:
            // Plain READONLY is a write attempt; the extended ones mean the file needs a recovery or a
            // lock that a reader may not take, so it cannot be opened as it is.
            kind = resultCode == SQLITE_READONLY ? Kind::readOnly : Kind::openFailed;
            break;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            kind = Kind::openFailed;
            break;
        case SQLITE_IOERR:
            kind = Kind::readFailed;
            break;
        default:
            break;
        }
        const char* message = handle_ ? sqlite3_errmsg(handle_) : sqlite3_errstr(resultCode);
        return DatabaseError {.kind = kind, .resultCode = resultCode, .diagnostic = message ? message : ""};
    }

private:
    static int progress(void* context)
    {
        auto& connection = *static_cast<DatabaseConnection*>(context);
        if (connection.limits_.stopToken.stop_requested()) {
            connection.interruption_ = Interruption::cancelled;
            return 1;
        }
        if (Clock::now() >= connection.limits_.deadline) {
            connection.interruption_ = Interruption::timedOut;
            return 1;
        }
        return 0;
    }

    // The one-second busy time-out, written out so that waiting for a lock also ends at the
    // deadline or the stop request instead of sleeping through them.
    static int busyWait(void* context, int attempt)
    {
        auto& connection = *static_cast<DatabaseConnection*>(context);
        const auto now = Clock::now();
        if (attempt == 0)
            connection.busySince_ = now;
        if (connection.limits_.stopToken.stop_requested()) {
            connection.interruption_ = Interruption::cancelled;
            return 0;
        }
        if (now >= connection.limits_.deadline) {
            connection.interruption_ = Interruption::timedOut;
            return 0;
        }
        const auto giveUp = connection.busySince_ + busyTimeout;
        if (now >= giveUp)
            return 0;
        std::this_thread::sleep_for(
            std::min<Clock::duration>({busyPause, giveUp - now, connection.limits_.deadline - now}));
        return 1;
    }

    sqlite3* handle_ = nullptr;
    DatabaseLimits limits_;
    Interruption interruption_ = Interruption::none;
    Clock::time_point busySince_;
};

std::string errorDescription(const DatabaseError& error)
{
    using Kind = DatabaseError::Kind;
    switch (error.kind) {
    case Kind::missingFile:
        return "The database file does not exist.";
    case Kind::openFailed:
        return "The database file could not be opened.";
    case Kind::notADatabase:
        return "The file is not a SQLite database.";
    case Kind::corrupt:
        return "The database file is damaged.";
    case Kind::busy:
        return "The database is locked by another program.";
    case Kind::timedOut:
        return "Reading the database took too long.";
    case Kind::cancelled:
        return "Reading the database was cancelled.";
    case Kind::readOnly:
        return "The database can only be read, not changed.";
    case Kind::readFailed:
        return "The database file could not be read.";
    case Kind::queryFailed:
        break;
    }
    return "The database could not answer the query.";
}

DatabaseLimits DatabaseLimits::within(Clock::duration budget, std::stop_token stopToken)
{
    const auto now = Clock::now();
    DatabaseLimits limits {.deadline = now, .stopToken = std::move(stopToken)};
    if (budget >= Clock::time_point::max() - now)
        limits.deadline = Clock::time_point::max();
    else if (budget > Clock::duration::zero())
        limits.deadline = now + budget;
    return limits;
}

std::string readOnlyDatabaseUri(const std::filesystem::path& absolutePath)
{
    // An empty authority ("file://" then the path) keeps a path that starts with "//" a path.
    std::string uri = "file://";
    for (const char character : absolutePath.native()) {
        const auto c = static_cast<unsigned char>(character);
        if (isUnreserved(c) || c == '/')
            uri += static_cast<char>(c);
        else
            uri += fmt::format("%{:02X}", c);
    }
    uri += "?mode=ro";
    return uri;
}

DatabaseStatement::DatabaseStatement(std::shared_ptr<DatabaseConnection> connection, sqlite3_stmt* statement)
    : connection_(std::move(connection))
    , statement_(statement)
{
}

DatabaseStatement::DatabaseStatement(DatabaseStatement&& other) noexcept
    : connection_(std::move(other.connection_))
    , statement_(std::exchange(other.statement_, nullptr))
{
}

DatabaseStatement& DatabaseStatement::operator=(DatabaseStatement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        connection_ = std::move(other.connection_);
    }
    return *this;
}

DatabaseStatement::~DatabaseStatement()
{
    // Finalised before the connection reference goes, so the connection never closes under it.
    sqlite3_finalize(statement_);
}

std::expected<void, DatabaseError> DatabaseStatement::bindResult(int resultCode) const
{
    if (resultCode == SQLITE_OK)
        return {};
    return std::unexpected(connection_->failure(resultCode));
}

std::expected<void, DatabaseError> DatabaseStatement::bind(int index, std::int64_t value)
{
    if (!statement_)
        return std::unexpected(ownError(DatabaseError::Kind::queryFailed, "no statement"));
    return bindResult(sqlite3_bind_int64(statement_, index, value));
}

std::expected<void, DatabaseError> DatabaseStatement::bind(int index, double value)
{
    if (!statement_)
        return std::unexpected(ownError(DatabaseError::Kind::queryFailed, "no statement"));
    return bindResult(sqlite3_bind_double(statement_, index, value));
}

std::expected<void, DatabaseError> DatabaseStatement::bind(int index, std::string_view value)
{
    if (!statement_)
        return std::unexpected(ownError(DatabaseError::Kind::queryFailed, "no statement"));
    // A null data pointer would bind NULL, so an empty view gets a real (empty) string.
    const char* data = value.empty() ? "" : value.data();
    return bindResult(sqlite3_bind_text64(
        statement_, index, data, static_cast<sqlite3_uint64>(value.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
}

std::expected<void, DatabaseError> DatabaseStatement::bind(int index, std::nullopt_t)
{
    if (!statement_)
        return std::unexpected(ownError(DatabaseError::Kind::queryFailed, "no statement"));
    return bindResult(sqlite3_bind_null(statement_, index));
}

std::expected<StepResult, DatabaseError> DatabaseStatement::step()
{
    if (!statement_)
        return std::unexpected(ownError(DatabaseError::Kind::queryFailed, "no statement"));
    if (auto stopped = connection_->beginWork())
        return std::unexpected(std::move(*stopped));
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return StepResult::row;
    if (result == SQLITE_DONE)
        return StepResult::done;
    auto error = connection_->failure(result);
    // Leave the statement ready to run again rather than stuck on its error.
    sqlite3_reset(statement_);
    return std::unexpected(std::move(error));
}

void DatabaseStatement::reset()
{
    if (!statement_)
        return;
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool DatabaseStatement::hasColumn(int index) const
{
    // data_count is 0 unless the last step gave a row, which also covers reads outside a row.
    return statement_ && index >= 0 && index < sqlite3_data_count(statement_);
}

std::int64_t DatabaseStatement::columnInt64(int index) const
{
    return hasColumn(index) ? sqlite3_column_int64(statement_, index) : 0;
}

double DatabaseStatement::columnDouble(int index) const
{
    return hasColumn(index) ? sqlite3_column_double(statement_, index) : 0.0;
}

std::optional<std::string> DatabaseStatement::columnText(int index) const
{
    if (!hasColumn(index) || sqlite3_column_type(statement_, index) == SQLITE_NULL)
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    // The length is asked after the text, as SQLite requires for the converted value.
    const int length = sqlite3_column_bytes(statement_, index);
    if (!text)
        return std::string(); // an empty blob, or no memory for the conversion
    return std::string(text, static_cast<std::size_t>(length));
}

bool DatabaseStatement::columnIsNull(int index) const
{
    return !hasColumn(index) || sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

int DatabaseStatement::columnCount() const
{
    return statement_ ? sqlite3_column_count(statement_) : 0;
}

std::string DatabaseStatement::columnName(int index) const
{
    if (!statement_ || index < 0 || index >= sqlite3_column_count(statement_))
        return {};
    const char* name = sqlite3_column_name(statement_, index);
    return name ? name : "";
}

std::expected<ReadOnlyDatabase, DatabaseError> ReadOnlyDatabase::open(
    const std::filesystem::path& path, DatabaseLimits limits)
{
    using Kind = DatabaseError::Kind;
    const std::string& native = path.native();
    if (native.empty())
        return std::unexpected(ownError(Kind::missingFile, "empty path"));
    if (native.find('\0') != std::string::npos)
        return std::unexpected(ownError(Kind::openFailed, "path contains a NUL byte"));

    // Only a regular file is handed to SQLite: it would create a missing one's journal, block on a
    // FIFO, and fail late and vaguely on a folder.
    struct stat status { };
    if (::stat(native.c_str(), &status) != 0) {
        const int error = errno;
        const auto kind = (error == ENOENT || error == ENOTDIR) ? Kind::missingFile : Kind::openFailed;
        return std::unexpected(ownError(kind, std::generic_category().message(error)));
    }
    if (!S_ISREG(status.st_mode))
        return std::unexpected(ownError(Kind::openFailed, "not a regular file"));

    std::error_code absoluteError;
    const auto absolutePath = std::filesystem::absolute(path, absoluteError);
    if (absoluteError)
        return std::unexpected(ownError(Kind::openFailed, absoluteError.message()));

    limitHeap();
    auto connection = std::make_shared<DatabaseConnection>();
    connection->setLimits(std::move(limits));
    const int opened = sqlite3_open_v2(readOnlyDatabaseUri(absolutePath).c_str(), connection->handleSlot(),
        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK || !connection->handle()) {
        auto error = connection->failure(opened);
        // The file may have gone between the check above and the open.
        if (::stat(native.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR))
            error.kind = Kind::missingFile;
        return std::unexpected(std::move(error));
    }
    sqlite3_extended_result_codes(connection->handle(), 1);
    // The schema comes from another program: its views and triggers may not call functions with
    // side effects, and the file may not be changed by any means.
    sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // A sort spilled to disk would write outside the support folder, and the sorter's file work runs
    // between two progress checks, past the deadline. In memory it is bounded by the heap limit.
    if (const int stored = sqlite3_exec(connection->handle(), "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
        stored != SQLITE_OK)
        return std::unexpected(connection->failure(stored));
    connection->installCallbacks();

    ReadOnlyDatabase database(std::move(connection));
    // SQLite reads the header lazily; reading the schema now makes a file that is no database, or a
    // locked one, fail at open instead of at some later query.
    auto probe = database.prepare("SELECT 1 FROM sqlite_master LIMIT 1");
    if (!probe)
        return std::unexpected(std::move(probe.error()));
    if (auto stepped = probe->step(); !stepped)
        return std::unexpected(std::move(stepped.error()));
    return database;
}

void ReadOnlyDatabase::setLimits(DatabaseLimits limits)
{
    if (connection_)
        connection_->setLimits(std::move(limits));
}

std::expected<DatabaseStatement, DatabaseError> ReadOnlyDatabase::prepare(SqlText sql)
{
    using Kind = DatabaseError::Kind;
    if (!connection_)
        return std::unexpected(ownError(Kind::queryFailed, "no connection"));
    if (auto stopped = connection_->beginWork())
        return std::unexpected(std::move(*stopped));

    const std::string_view text = sql.text();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int prepared
        = sqlite3_prepare_v2(connection_->handle(), text.data(), static_cast<int>(text.size()), &raw, &tail);
    DatabaseStatement statement(connection_, raw);
    if (prepared != SQLITE_OK)
        return std::unexpected(connection_->failure(prepared));
    if (!raw)
        return std::unexpected(ownError(Kind::queryFailed, "the SQL holds no statement"));
    const std::string_view rest = tail ? text.substr(static_cast<std::size_t>(tail - text.data())) : "";
    if (rest.find_first_not_of(" \t\r\n") != std::string_view::npos)
        return std::unexpected(ownError(Kind::queryFailed, "the SQL holds more than one statement"));
    return statement;
}

std::expected<bool, DatabaseError> ReadOnlyDatabase::tableExists(std::string_view table)
{
    auto statement
        = query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE LIMIT 1", table);
    if (!statement)
        return std::unexpected(std::move(statement.error()));
    const auto stepped = statement->step();
    if (!stepped)
        return std::unexpected(stepped.error());
    return *stepped == StepResult::row;
}

std::expected<std::vector<std::string>, DatabaseError> ReadOnlyDatabase::columnNames(std::string_view table)
{
    auto statement = query("SELECT name FROM pragma_table_info(?1) ORDER BY cid", table);
    if (!statement)
        return std::unexpected(std::move(statement.error()));
    std::vector<std::string> names;
    while (true) {
        const auto stepped = statement->step();
        if (!stepped)
            return std::unexpected(stepped.error());
        if (*stepped == StepResult::done)
            return names;
        names.push_back(statement->columnText(0).value_or(""));
    }
}

} // namespace ContextCore

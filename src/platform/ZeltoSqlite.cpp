#include "platform/ZeltoSqlite.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "platform/ZeltoFiles.h"

namespace {

// The system's error number behind a failure of the disk. SQLite keeps one
// for some failures only (a commit whose sync failed leaves it 0), so the
// thread's own is taken then: read before anything else runs, it is still
// the failing call's.
int systemErrnoOf(sqlite3* db, int code, int seen)
{
    const int kept = db ? sqlite3_system_errno(db) : 0;
    if (kept != 0)
        return kept;
    const int primary = code & 0xFF;
    const bool disk = primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN
                      || primary == SQLITE_READONLY;
    return disk ? seen : 0;
}

[[noreturn]] void throwFrom(sqlite3* db, int code)
{
    const int seen = errno;
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw ZeltoSqliteError(code, message ? message : "SQLite error", systemErrnoOf(db, code, seen));
}

// SQLite creates new database files with the process umask; the program's
// files must be private, so a missing file is made 0600 before SQLite sees
// it (its log and index then take that mode). Only a missing one: closing
// any descriptor of a file drops every lock this process holds on it,
// SQLite's included, and a connection in write-ahead log mode keeps one for
// as long as it is open, which tells any other program closing the file
// that the log beside it is still in use. Made here, the file is new and no
// connection holds it.
void createPrivateFile(const QString& path)
{
    const QByteArray native = path.toLocal8Bit();
    const int fd =
        ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ZeltoFiles::kFileMode);
    if (fd < 0) {
        if (errno == EEXIST)
            return;
        throw ZeltoFileError(errno, "open", path);
    }
    ::close(fd);
}

}  // namespace

ZeltoSqliteError::ZeltoSqliteError(int code, const std::string& message, int systemErrno)
    : std::runtime_error(message), m_code(code), m_systemErrno(systemErrno)
{
}

bool ZeltoSqliteError::isBusy() const
{
    const int primary = m_code & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

ZeltoSqlite ZeltoSqlite::open(const QString& path, const Options& options)
{
    if (!options.readOnly)
        createPrivateFile(path);
    sqlite3* db = nullptr;
    const int flags = (options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
                      | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX;
    const int result = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    ZeltoSqlite connection(db);
    if (result != SQLITE_OK)
        throwFrom(db, result);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, options.busyTimeoutMilliseconds);
    if (!options.readOnly) {
        connection.exec("PRAGMA synchronous = EXTRA;");
        if (options.writeAheadLog) {
            connection.exec("PRAGMA journal_mode = WAL;");
            // A transaction of a hundred megabytes leaves a log as large;
            // once the log starts over it is cut back to this.
            connection.exec("PRAGMA journal_size_limit = " + std::to_string(kWriteAheadLogSizeLimit) + ";");
        }
        for (const std::string& statement : options.schema)
            connection.exec(statement);
        // Again after the schema, which may name a weaker level of its own.
        connection.exec("PRAGMA synchronous = EXTRA;");
    }
    return connection;
}

ZeltoSqlite::ZeltoSqlite(sqlite3* db) : m_db(db), m_kept(std::make_unique<std::unordered_map<std::string, sqlite3_stmt*>>())
{
}

ZeltoSqlite::ZeltoSqlite(ZeltoSqlite&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_kept(std::move(other.m_kept))
{
}

ZeltoSqlite& ZeltoSqlite::operator=(ZeltoSqlite&& other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_kept = std::move(other.m_kept);
    }
    return *this;
}

ZeltoSqlite::~ZeltoSqlite()
{
    close();
}

void ZeltoSqlite::close()
{
    if (m_kept) {
        for (const auto& [sql, statement] : *m_kept)
            sqlite3_finalize(statement);
        m_kept->clear();
    }
    if (m_db)
        sqlite3_close_v2(std::exchange(m_db, nullptr));
}

void ZeltoSqlite::exec(const std::string& sql)
{
    char* error = nullptr;
    const int result = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
    if (result != SQLITE_OK) {
        const int seen = errno;
        const std::string message = error ? error : sqlite3_errstr(result);
        sqlite3_free(error);
        const int code = sqlite3_extended_errcode(m_db);
        throw ZeltoSqliteError(code, message, systemErrnoOf(m_db, code, seen));
    }
}

void ZeltoSqlite::readBlob(const char* table, const char* column, int64_t rowid,
                           const std::function<void(std::string_view)>& piece)
{
    sqlite3_blob* blob = nullptr;
    const int opened = sqlite3_blob_open(m_db, "main", table, column, rowid, 0, &blob);
    // Closed on every path: an open handle keeps the connection from closing.
    const std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob*)> handle(blob, sqlite3_blob_close);
    if (opened != SQLITE_OK)
        throwFrom(m_db, opened);
    constexpr int kPiece = 1 << 20;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
    const int size = sqlite3_blob_bytes(blob);
    for (int offset = 0; offset < size; offset += kPiece) {
        const int count = std::min(kPiece, size - offset);
        const int read = sqlite3_blob_read(blob, buffer.get(), count, offset);
        if (read != SQLITE_OK)
            throwFrom(m_db, read);
        piece(std::string_view(buffer.get(), size_t(count)));
    }
}

ZeltoSqliteStatement ZeltoSqlite::prepare(std::string_view sql)
{
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v2(m_db, sql.data(), int(sql.size()), &statement, nullptr);
    if (result != SQLITE_OK)
        throwFrom(m_db, result);
    return ZeltoSqliteStatement(m_db, statement);
}

ZeltoSqliteStatement ZeltoSqlite::prepareKept(std::string_view sql)
{
    if (!m_kept)
        m_kept = std::make_unique<std::unordered_map<std::string, sqlite3_stmt*>>();
    const auto [slot, added] = m_kept->try_emplace(std::string(sql), nullptr);
    // Handed out already: this one is the caller's alone.
    if (!added && !slot->second)
        return prepare(sql);
    if (slot->second)
        return ZeltoSqliteStatement(m_db, std::exchange(slot->second, nullptr), &slot->second);
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v3(m_db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                                          nullptr);
    if (result != SQLITE_OK) {
        m_kept->erase(slot);
        throwFrom(m_db, result);
    }
    return ZeltoSqliteStatement(m_db, statement, &slot->second);
}

void ZeltoSqlite::rewriteFirstPage()
{
    // SQLite leaves out of a commit a row updated to the value it holds,
    // but always marks the header's page written when a cookie is set.
    int64_t version = 0;
    {
        ZeltoSqliteStatement read = prepare("PRAGMA user_version;");
        if (read.step())
            version = read.int64(0);
    }
    exec("PRAGMA user_version = " + std::to_string(version) + ";");
}

int ZeltoSqlite::changes() const
{
    return sqlite3_changes(m_db);
}

int64_t ZeltoSqlite::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

ZeltoSqliteStatement::ZeltoSqliteStatement(sqlite3* db, sqlite3_stmt* statement, sqlite3_stmt** keptIn)
    : m_db(db), m_statement(statement), m_keptIn(keptIn)
{
}

ZeltoSqliteStatement::ZeltoSqliteStatement(ZeltoSqliteStatement&& other) noexcept
    : m_db(other.m_db),
      m_statement(std::exchange(other.m_statement, nullptr)),
      m_keptIn(std::exchange(other.m_keptIn, nullptr))
{
}

ZeltoSqliteStatement& ZeltoSqliteStatement::operator=(ZeltoSqliteStatement&& other) noexcept
{
    if (this != &other) {
        release();
        m_db = other.m_db;
        m_statement = std::exchange(other.m_statement, nullptr);
        m_keptIn = std::exchange(other.m_keptIn, nullptr);
    }
    return *this;
}

ZeltoSqliteStatement::~ZeltoSqliteStatement()
{
    release();
}

void ZeltoSqliteStatement::release()
{
    if (m_keptIn && m_statement) {
        // Back for the next caller, holding no bytes of this one's.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        *std::exchange(m_keptIn, nullptr) = std::exchange(m_statement, nullptr);
        return;
    }
    sqlite3_finalize(std::exchange(m_statement, nullptr));
    m_keptIn = nullptr;
}

void ZeltoSqliteStatement::check(int result) const
{
    if (result != SQLITE_OK)
        throwFrom(m_db, result);
}

ZeltoSqliteStatement& ZeltoSqliteStatement::bindNull(int index)
{
    check(sqlite3_bind_null(m_statement, index));
    return *this;
}

ZeltoSqliteStatement& ZeltoSqliteStatement::bind(int index, int64_t value)
{
    check(sqlite3_bind_int64(m_statement, index, value));
    return *this;
}

ZeltoSqliteStatement& ZeltoSqliteStatement::bind(int index, double value)
{
    check(sqlite3_bind_double(m_statement, index, value));
    return *this;
}

ZeltoSqliteStatement& ZeltoSqliteStatement::bind(int index, const QString& text)
{
    return bind(index, std::string_view(text.toStdString()));
}

ZeltoSqliteStatement& ZeltoSqliteStatement::bind(int index, std::string_view utf8Text)
{
    check(sqlite3_bind_text64(m_statement, index, utf8Text.data(), utf8Text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

ZeltoSqliteStatement& ZeltoSqliteStatement::bindBlob(int index, const QByteArray& bytes)
{
    return bindBlob(index, std::string_view(bytes.constData(), size_t(bytes.size())));
}

namespace {

// An empty blob must stay a blob, not become NULL.
const char* blobData(std::string_view bytes)
{
    static const char kEmpty = 0;
    return bytes.empty() ? &kEmpty : bytes.data();
}

}  // namespace

ZeltoSqliteStatement& ZeltoSqliteStatement::bindBlob(int index, std::string_view bytes)
{
    check(sqlite3_bind_blob64(m_statement, index, blobData(bytes), bytes.size(), SQLITE_TRANSIENT));
    return *this;
}

ZeltoSqliteStatement& ZeltoSqliteStatement::bindBlobInPlace(int index, std::string_view bytes)
{
    check(sqlite3_bind_blob64(m_statement, index, blobData(bytes), bytes.size(), SQLITE_STATIC));
    return *this;
}

bool ZeltoSqliteStatement::step()
{
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    throwFrom(m_db, result);
}

void ZeltoSqliteStatement::run()
{
    while (step()) {
    }
}

void ZeltoSqliteStatement::reset()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

bool ZeltoSqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

int64_t ZeltoSqliteStatement::int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double ZeltoSqliteStatement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QString ZeltoSqliteStatement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
}

std::string ZeltoSqliteStatement::utf8(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return data ? std::string(data, size_t(sqlite3_column_bytes(m_statement, column))) : std::string();
}

QByteArray ZeltoSqliteStatement::blob(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    return QByteArray(data, sqlite3_column_bytes(m_statement, column));
}

std::string ZeltoSqliteStatement::blobBytes(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    return data ? std::string(data, size_t(sqlite3_column_bytes(m_statement, column))) : std::string();
}

ZeltoSqliteTransaction::ZeltoSqliteTransaction(ZeltoSqlite& db) : m_db(db)
{
    m_db.prepareKept("BEGIN IMMEDIATE;").run();
}

ZeltoSqliteTransaction::~ZeltoSqliteTransaction()
{
    if (!m_done) {
        try {
            m_db.exec("ROLLBACK;");
        } catch (...) {
            // Nothing more can be done; the connection closes next.
        }
    }
}

void ZeltoSqliteTransaction::commit()
{
    m_db.prepareKept("COMMIT;").run();
    m_done = true;
}

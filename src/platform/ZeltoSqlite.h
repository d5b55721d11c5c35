#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// A failure reported by SQLite. The text is SQLite's own (English); callers
// turn it into the Spanish message their screen shows.
class ZeltoSqliteError : public std::runtime_error {
public:
    ZeltoSqliteError(int code, const std::string& message, int systemErrno = 0);
    int code() const { return m_code; }
    // The system's error number behind a failure of the disk (ENOSPC, EROFS,
    // EIO…); 0 when there is none.
    int systemErrno() const { return m_systemErrno; }
    // SQLITE_BUSY or SQLITE_LOCKED: another connection holds the database.
    bool isBusy() const;

private:
    int m_code;
    int m_systemErrno;
};

class ZeltoSqliteStatement {
public:
    ZeltoSqliteStatement(ZeltoSqliteStatement&& other) noexcept;
    ZeltoSqliteStatement& operator=(ZeltoSqliteStatement&& other) noexcept;
    ZeltoSqliteStatement(const ZeltoSqliteStatement&) = delete;
    ZeltoSqliteStatement& operator=(const ZeltoSqliteStatement&) = delete;
    ~ZeltoSqliteStatement();

    // Parameters are numbered from 1, as in SQLite.
    ZeltoSqliteStatement& bindNull(int index);
    ZeltoSqliteStatement& bind(int index, int64_t value);
    ZeltoSqliteStatement& bind(int index, int value) { return bind(index, int64_t(value)); }
    ZeltoSqliteStatement& bind(int index, double value);
    ZeltoSqliteStatement& bind(int index, const QString& text);
    ZeltoSqliteStatement& bind(int index, std::string_view utf8Text);
    ZeltoSqliteStatement& bind(int index, const char* utf8Text) { return bind(index, std::string_view(utf8Text)); }
    ZeltoSqliteStatement& bindBlob(int index, const QByteArray& bytes);
    ZeltoSqliteStatement& bindBlob(int index, std::string_view bytes);
    // Binds the bytes where they are, without SQLite's own copy (a document of
    // a hundred megabytes): they must stay alive and unchanged until the
    // statement is reset, bound again or destroyed.
    ZeltoSqliteStatement& bindBlobInPlace(int index, std::string_view bytes);

    // Steps once: true when a row is available, false when done.
    bool step();
    // Steps to completion, for statements without rows.
    void run();
    void reset();

    // Columns are numbered from 0, as in SQLite.
    bool isNull(int column) const;
    int64_t int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    std::string utf8(int column) const;
    QByteArray blob(int column) const;
    std::string blobBytes(int column) const;

private:
    friend class ZeltoSqlite;
    ZeltoSqliteStatement(sqlite3* db, sqlite3_stmt* statement, sqlite3_stmt** keptIn = nullptr);
    void check(int result) const;
    void release();

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    // Where a kept statement goes back to once let go.
    sqlite3_stmt** m_keptIn = nullptr;
};

// One connection, opened for one operation and closed when it goes out of
// scope. Opening creates the file (mode 0600) when missing, sets the busy
// timeout, "PRAGMA synchronous = EXTRA;" and runs the schema statements,
// which must be idempotent (CREATE ... IF NOT EXISTS); EXTRA is set again
// after them, whatever level a schema script names. A rollback journal
// unless the opening asks for the write-ahead log.
//
// EXTRA and not FULL: a commit ends by deleting the rollback journal, and
// only EXTRA syncs the folder after that delete. Without it a power cut
// after a change was reported saved can bring the journal back, and the
// next open rolls the change back. The file format is the same.
//
// With the write-ahead log (`writeAheadLog`), a commit appends the changed
// pages to "<file>-wal" and syncs that file once before it returns (EXTRA
// is FULL there); the folder is synced the first time a connection syncs
// the log, so a log just made is found after a power cut. Pages are copied
// into the database later (every 1,000 pages, and when the last connection
// closes), the database synced before the log is reused, cut or removed.
// The mode is stored in the file: every later connection, whatever its
// options, reads and writes through the log, and "<file>-wal" and
// "<file>-shm" belong with the file while a connection is open (they take
// its mode and are opened without following links). A copy of the file is
// only whole once the last connection has closed; read it through SQLite.
class ZeltoSqlite {
public:
    struct Options {
        std::vector<std::string> schema;
        int busyTimeoutMilliseconds = 5000;
        // Opens without creating and without running the schema.
        bool readOnly = false;
        // Puts the file in write-ahead log mode (see above); ignored when
        // read-only.
        bool writeAheadLog = false;
    };
    // The size a write-ahead log is cut back to once it starts over: about
    // twice what it grows to between two copies into the database.
    static constexpr int64_t kWriteAheadLogSizeLimit = 8 << 20;

    static ZeltoSqlite open(const QString& path, const Options& options);
    static ZeltoSqlite open(const QString& path) { return open(path, Options{}); }

    ZeltoSqlite(ZeltoSqlite&& other) noexcept;
    ZeltoSqlite& operator=(ZeltoSqlite&& other) noexcept;
    ZeltoSqlite(const ZeltoSqlite&) = delete;
    ZeltoSqlite& operator=(const ZeltoSqlite&) = delete;
    ~ZeltoSqlite();

    void exec(const std::string& sql);
    ZeltoSqliteStatement prepare(std::string_view sql);
    // The same, compiled once for this connection: once the statement
    // handed out is let go, it is reset, unbound and handed out again for
    // the same text. For a connection kept open, or a statement run in a
    // loop.
    ZeltoSqliteStatement prepareKept(std::string_view sql);
    // Hands the blob in `column` of the row `rowid` of `table` to `piece` a
    // part at a time, so a value of a hundred megabytes is never held whole.
    void readBlob(const char* table, const char* column, int64_t rowid,
                  const std::function<void(std::string_view)>& piece);
    // Inside a write transaction: writes the file's first page again as it
    // is (its header's user version set to the value it holds), so that the
    // commit writes a page even when nothing else changed. In write-ahead
    // log mode that commit is a record at the end of the log that the
    // shared index names, written over whatever lies past that end.
    void rewriteFirstPage();
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    int64_t lastInsertRowId() const;
    sqlite3* handle() const { return m_db; }

private:
    explicit ZeltoSqlite(sqlite3* db);
    void close();

    sqlite3* m_db = nullptr;
    // The kept statements by their text; null while handed out. On the
    // heap, so that a statement's way back survives a move.
    std::unique_ptr<std::unordered_map<std::string, sqlite3_stmt*>> m_kept;
};

// BEGIN IMMEDIATE on construction, ROLLBACK on destruction unless committed.
class ZeltoSqliteTransaction {
public:
    explicit ZeltoSqliteTransaction(ZeltoSqlite& db);
    ZeltoSqliteTransaction(const ZeltoSqliteTransaction&) = delete;
    ZeltoSqliteTransaction& operator=(const ZeltoSqliteTransaction&) = delete;
    ~ZeltoSqliteTransaction();
    void commit();

private:
    ZeltoSqlite& m_db;
    bool m_done = false;
};

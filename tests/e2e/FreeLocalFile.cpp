/*
 * Reads the stored business straight from its SQLite file, opened read-only, and returns it parsed
 * as JSON. The payload of the single state row is either the JSON itself or a marked list of
 * pieces, which is then joined from a second table before parsing. Failures to open, query, join
 * or parse are thrown as std::runtime_error.
 */
#include "e2e/FreeLocalFile.h"

#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include <sqlite3.h>

#include <QtEndian>

namespace {

const QByteArray kListMark("ZELTO-PIECES-1\n");
// Two 64-bit little-endian integers: the piece's row id, then its size in bytes.
constexpr qsizetype kEntryBytes = 16;

using Database = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Statement prepared(sqlite3* database, const char* sql)
{
    sqlite3_stmt* made = nullptr;
    if (sqlite3_prepare_v2(database, sql, -1, &made, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("the stored file does not answer ") + sql + ": " + sqlite3_errmsg(database));
    return Statement(made, &sqlite3_finalize);
}

QByteArray blob(sqlite3_stmt* row, int column)
{
    const void* bytes = sqlite3_column_blob(row, column);
    // Copies the bytes, because SQLite's pointer is valid only until the statement steps again or
    // is finalized.
    return QByteArray(static_cast<const char*>(bytes), sqlite3_column_bytes(row, column));
}

}  // namespace

namespace FreeLocalFile {

JsonValue document(const QString& path)
{
    sqlite3* opened = nullptr;
    const int status = sqlite3_open_v2(path.toUtf8().constData(), &opened, SQLITE_OPEN_READONLY, nullptr);
    // Owned before the status is checked, since SQLite usually hands out a handle to close even
    // when opening fails. Statements declared later are finalized first, as sqlite3_close
    // requires.
    Database database(opened, &sqlite3_close);
    if (status != SQLITE_OK)
        throw std::runtime_error("the stored file does not open: " + path.toStdString());
    Statement state = prepared(database.get(), "SELECT payload FROM demo_state WHERE id = 1");
    if (sqlite3_step(state.get()) != SQLITE_ROW)
        throw std::runtime_error("the stored file holds no business");
    QByteArray stored = blob(state.get(), 0);
    if (stored.startsWith(kListMark)) {
        std::map<int64_t, QByteArray> pieces;
        Statement rows = prepared(database.get(), "SELECT id, payload FROM demo_piece");
        while (sqlite3_step(rows.get()) == SQLITE_ROW)
            pieces[sqlite3_column_int64(rows.get(), 0)] = blob(rows.get(), 1);
        QByteArray joined;
        // The mark takes 15 bytes, so the entries begin at offsets 15, 31, 47 and so on. Their
        // order, not that of the row ids, decides how the pieces are joined.
        for (qsizetype at = kListMark.size(); at + kEntryBytes <= stored.size(); at += kEntryBytes) {
            const int64_t row = qFromLittleEndian<qint64>(stored.constData() + at);
            const int64_t size = qFromLittleEndian<qint64>(stored.constData() + at + 8);
            const auto piece = pieces.find(row);
            if (piece == pieces.end() || piece->second.size() != size)
                throw std::runtime_error("the stored file lists a piece it does not hold whole");
            joined += piece->second;
        }
        stored = joined;
    }
    try {
        return parseJson(stored);
    } catch (const JsonError& error) {
        throw std::runtime_error(std::string("the stored business is no JSON: ") + error.what());
    }
}

}  // namespace FreeLocalFile

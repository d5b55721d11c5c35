#pragma once

#include <QByteArray>
#include <QString>

#include "platform/ZeltoSqlite.h"

// The baseline of the save benchmarks: the bare SQLite work of storing a
// local business document, one blob row in a file of the repository's kind,
// updated under a revision guard with the file opened and closed each time.
namespace ZeltoBareBlob {

inline ZeltoSqlite::Options options()
{
    ZeltoSqlite::Options options;
    options.schema = {"CREATE TABLE IF NOT EXISTS demo_state (id INTEGER PRIMARY KEY CHECK (id = 1), revision "
                      "INTEGER NOT NULL, payload BLOB NOT NULL);"};
    return options;
}

// Creates `file` holding `payload` at revision 1.
inline void create(const QString& file, const QByteArray& payload)
{
    ZeltoSqlite::open(file, options())
        .prepare("INSERT INTO demo_state (id, revision, payload) VALUES (1, 1, ?)")
        .bindBlob(1, payload)
        .run();
}

// The same work as a save: open, update guarded by the revision, close.
inline void update(const QString& file, const QByteArray& payload, int64_t& revision)
{
    ZeltoSqlite db = ZeltoSqlite::open(file, options());
    db.prepare("UPDATE demo_state SET revision = ?, payload = ? WHERE id = 1 AND revision = ?")
        .bind(1, revision + 1)
        .bindBlob(2, payload)
        .bind(3, revision)
        .run();
    ++revision;
}

}  // namespace ZeltoBareBlob

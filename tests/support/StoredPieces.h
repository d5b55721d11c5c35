#pragma once

#include <cstdint>
#include <map>

#include <QByteArray>
#include <QString>

#include "platform/ZeltoSqlite.h"

// What a save of the local business wrote, read back from its file.
namespace StoredPieces {

// The stored pieces by row, and the list that orders them under row 0.
inline std::map<int64_t, QByteArray> rows(const QString& file)
{
    ZeltoSqlite db = ZeltoSqlite::open(file);
    std::map<int64_t, QByteArray> rows;
    ZeltoSqliteStatement pieces = db.prepare("SELECT id, payload FROM demo_piece");
    while (pieces.step())
        rows[pieces.int64(0)] = pieces.blob(1);
    ZeltoSqliteStatement list = db.prepare("SELECT payload FROM demo_state WHERE id = 1");
    if (list.step())
        rows[0] = list.blob(0);
    return rows;
}

// The bytes of the rows that `after` holds and `before` did not hold alike:
// what a save had to write.
inline qsizetype changedBytes(const std::map<int64_t, QByteArray>& before, const std::map<int64_t, QByteArray>& after)
{
    qsizetype bytes = 0;
    for (const auto& [row, payload] : after) {
        const auto found = before.find(row);
        if (found == before.end() || found->second != payload)
            bytes += payload.size();
    }
    return bytes;
}

}  // namespace StoredPieces

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "connected/orders/ZeltoImportedDraftRecord.h"
#include "platform/JsonValue.h"

// The replies of the records a migration imported; anything that does not
// read is ZeltoConnectedError::invalidResponse.
namespace ZeltoImportedRecordsWire {

constexpr qsizetype kLargestArchive = 26'214'400;
constexpr size_t kPageSize = 50;

struct Record {
    QString id;
    QString sourceID;
    QString type;
    QString date;
    QString state;
    // What "Copia del registro…" saves.
    QByteArray copy;
    std::optional<ZeltoImportedDraftRecord> recoverable;
};

struct Page {
    std::vector<Record> records;
    int64_t pageCount = 0;
};

// One row of a page: a missing key or a value of another type fails it.
Record record(const JsonValue& row);

// The page `page` the service was asked for: at most 50 rows of distinct
// ids, and a pagination naming that page with a count of at least 0.
Page page(const QByteArray& reply, int64_t page);

// Succeeds only for a migration archive kept as the service stores it
// (format "quembino-zelto-migration", version 1, a snapshot and assets
// objects), of at most 25 MiB.
void requireArchive(const QByteArray& reply);

}  // namespace ZeltoImportedRecordsWire

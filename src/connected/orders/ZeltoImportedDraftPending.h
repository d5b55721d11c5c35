#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QUuid>

#include "connected/orders/ZeltoConnectedOrderDraftStore.h"
#include "connected/orders/ZeltoImportedDraftRecord.h"

// The adoptions of imported records that this register recorded before
// their claim left, kept beside the working-orders document until the order
// is stored or the claim is known refused. A claim the service took while
// the register lost its answer then leaves the built order here, not only
// in the service. Every call must run inside the store's locked().
class ZeltoImportedDraftPending {
public:
    struct Entry {
        // Which run of the adoption wrote it: a run only ever drops its own.
        QUuid attempt;
        ZeltoImportedDraftRecord record;
        ZeltoConnectedOrderDraft order;
        bool operator==(const Entry&) const = default;
    };

    explicit ZeltoImportedDraftPending(const ZeltoConnectedOrderDraftStore& store);

    // The document's name with ".adopciones.json" in place of ".json".
    const QString& path() const { return m_path; }

    // Every entry, oldest first. Throws the store's corrupt for a file it
    // cannot read back (left as it is) and ZeltoFileError for other failures.
    std::vector<Entry> entries() const;
    // The file's bytes as entries() reads them, and as write() makes them;
    // decode() throws the store's corrupt for anything else.
    static std::vector<Entry> decode(const QByteArray& bytes);
    static QByteArray encode(const std::vector<Entry>& entries);
    std::optional<Entry> find(const QString& recordID) const;
    // Puts `entry` in place of any entry of the same record; durable
    // (atomic, synced, 0600) when it returns.
    void put(const Entry& entry) const;
    // Removes the record's entry when `attempt` wrote it.
    void drop(const QString& recordID, const QUuid& attempt) const;

private:
    void write(const std::vector<Entry>& entries) const;

    QString m_path;
};

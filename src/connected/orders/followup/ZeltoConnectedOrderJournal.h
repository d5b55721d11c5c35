#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include "connected/orders/wire/ZeltoConnectedOrderPayment.h"
#include "connected/session/ZeltoConnectedOwner.h"

// The register's record of the one unresolved write on each service-side
// order (a payment on account or a cancellation), written before the request
// leaves and removed only once the service's answer proves it applied or not
// applied. One SQLite file for every order, operator and register of this
// user; the value holds only its path, and every call opens the file, works
// and closes it. A row exists exactly while its write is unresolved: rows
// are inserted and deleted, never updated. A row released by hand leaves a
// copy with its reason, kept for good.
//
// Every failure is ZeltoConnectedOrderError: `pending` when the order
// already has a write recorded (by anyone, for a claim; by another owner,
// for a read), `storage` for everything else. No failure alters a row.
class ZeltoConnectedOrderJournal {
public:
    struct Mutation {
        // Absent: the order's cancellation.
        std::optional<ZeltoConnectedOrderPayment> payment;
        // The cash handed over, for the change.
        std::optional<int64_t> receivedCents;

        static Mutation cancellation() { return {}; }
        static Mutation paying(ZeltoConnectedOrderPayment request, std::optional<int64_t> received)
        {
            return {std::move(request), received};
        }
        bool isCancellation() const { return !payment; }

        bool operator==(const Mutation&) const = default;
    };

    struct Entry {
        QUuid id;
        QString orderID;
        // The order's total when the write was prepared.
        int64_t totalCents = 0;
        // The shift open on this register when the write was recorded.
        QString shiftID;
        Mutation mutation;

        bool operator==(const Entry&) const = default;
    };

    static constexpr const char* kRelativePath = "Quembino Zelto/Conectado/operaciones-pedido.sqlite3";
    // A run under "--ui-testing" keeps its writes apart.
    static constexpr const char* kUITestingFileName = "operaciones-pedido-pruebas-de-interfaz.sqlite3";
    static constexpr qsizetype kLargestBody = 16'384;
    static constexpr int kBusyTimeoutMilliseconds = 5000;
    static const char* const kSchema;

    explicit ZeltoConnectedOrderJournal(QString path) : m_path(std::move(path)) {}
    // The journal in the user's data folder; the folder's own error passes on.
    static ZeltoConnectedOrderJournal inApplicationSupport(bool uiTesting = false);

    const QString& path() const { return m_path; }

    // Records `entry` as the order's one unresolved write. storage, with
    // nothing written, for an order or shift id that is not a service id, a
    // total outside 0 to 10^12 or a body over 16 KiB; pending when any owner
    // already recorded a write on the order.
    // `at`, when valid, is kept as the moment the write was recorded.
    void claim(const Entry& entry, const ZeltoConnectedOwner& owner, const QDateTime& at = {}) const;
    // The order's unresolved write when `owner` recorded it; nothing when
    // the order has none; pending when another owner did.
    std::optional<Entry> pending(const QString& orderID, const ZeltoConnectedOwner& owner) const;
    // Removes the entry's row; a row already gone, or another owner's or
    // command's, is left as it is and the call succeeds.
    void resolve(const Entry& entry, const ZeltoConnectedOwner& owner) const;
    // When the entry was recorded. A row of a file from before the moment
    // was kept takes `now` on its first reading: its wait starts then.
    QDateTime recordedAt(const Entry& entry, const QDateTime& now) const;
    // Removes the entry's row as resolve does, keeping its body, `reason`
    // and `at` in the released list, in one transaction.
    void release(const Entry& entry, const ZeltoConnectedOwner& owner, const QString& reason, const QDateTime& at) const;
    // The reason an entry was released with; nothing when it was not.
    std::optional<QString> releaseReason(const QUuid& id) const;

    // Lower-case SHA-256 hex of the parts written as their UTF-8 length, ":"
    // and the part: {"ab", "c"} hashes "2:ab1:c".
    static QString digest(const std::vector<QString>& parts);
    // One key per order of a company and branch, whoever writes on it.
    static QString orderKey(const QString& orderID, const ZeltoConnectedOwner& owner);
    // The operator, register and installation that recorded a write.
    static QString ownerKey(const ZeltoConnectedOwner& owner);

    // The row's body: {"id", "orderID", "totalCents", "shiftID",
    // "mutation": {"payment": {"_0": request, "receivedCents"}} or
    // {"cancellation": {}}}; storage for a body that does not read back.
    static QByteArray body(const Entry& entry);
    static Entry entry(const QByteArray& body);

private:
    QString m_path;
};

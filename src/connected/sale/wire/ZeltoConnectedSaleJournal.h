#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QString>
#include <QUuid>

#include "connected/sale/wire/ZeltoConnectedSaleJournalFailure.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "platform/ZeltoLockFile.h"
#include "platform/ZeltoSqlite.h"

// The connected register's outbox of sales: one SQLite file in which every
// sale is written, with its exact request body and idempotency key, before
// its create request leaves this computer. The value holds only the file's
// path; every operation opens what it needs and closes it before returning.
class ZeltoConnectedSaleJournal {
public:
    enum class State : int32_t { prepared = 0, awaitingOrder = 1, orderLinked = 2, completed = 3, acknowledged = 4, rejected = 5 };

    struct Keys {
        QString ownerKey;
        QString registerKey;
        bool operator==(const Keys&) const = default;
    };

    // The per-register write lease: an exclusive flock on
    // "<file>.locks/<register key>", released when the last holder drops it
    // (a crashed process releases it too).
    class WriteLease {
    public:
        WriteLease(WriteLease&&) noexcept = default;
        WriteLease& operator=(WriteLease&&) noexcept = default;
        WriteLease(const WriteLease&) = delete;
        WriteLease& operator=(const WriteLease&) = delete;

    private:
        friend class ZeltoConnectedSaleJournal;
        explicit WriteLease(ZeltoLockFile lock) : m_lock(std::move(lock)) {}
        ZeltoLockFile m_lock;
    };

    static constexpr const char* kRelativePath = "Quembino Zelto/Conectado/ventas.sqlite3";
    static constexpr qsizetype kLargestPayload = 4'250'000;
    // The database's schema, run on every opening.
    static const char* const kSchema;

    explicit ZeltoConnectedSaleJournal(QString path) : m_path(std::move(path)) {}
    // The journal in the user's data folder; the folder's own error passes on.
    static ZeltoConnectedSaleJournal inApplicationSupport();

    const QString& path() const { return m_path; }

    // (owner key, register key): SHA-256 of the compact JSON arrays
    // [tenantDocumentId, branchId, registerId] and that followed by
    // [userId, tenantId, deviceID]. invalidOwner for an invalid destination
    // or device id.
    static Keys keys(const ZeltoConnectedOwner& owner);
    // "zelto:" and the SHA-256 of "<owner key>:<lower-case draft id>".
    static QString key(const QUuid& draftID, const QString& ownerKey);
    static QString digest(const QByteArray& bytes);
    // 1 to 200 bytes of ASCII letters, digits, "-" and "_".
    static bool validIdentifier(const QString& text);
    // Not blank once trimmed, at most 200 bytes, no control character.
    static bool validFolio(const QString& text);

    // inFlight when the register's lease is held elsewhere, in this process
    // or another one; storage when the lock file cannot be made.
    WriteLease acquire(const QString& registerKey) const;

    // Runs `body` on a fresh connection, closed afterwards in every case.
    // The body's own journal failure passes on unchanged; every other
    // failure, SQLite's included, is storage.
    template <typename Body>
    auto withDatabase(Body&& body) const
    {
        try {
            ZeltoSqlite db = open();
            return body(db);
        } catch (const ZeltoConnectedSaleJournalFailure&) {
            throw;
        } catch (const std::exception&) {
            throw ZeltoConnectedSaleJournalFailure(ZeltoConnectedSaleJournalFailure::Case::storage);
        }
    }

private:
    ZeltoSqlite open() const;

    QString m_path;
};

#pragma once

#include <memory>
#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "admin/organization/ZeltoOrganizationAdminCommand.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "platform/ZeltoLockFile.h"

// The recorded change: stored before its request leaves, kept until the
// service's data confirms it or proves it refused.
struct ZeltoOrganizationAdminPending {
    ZeltoOrganizationAdminCommand command;
    // The records of the affected kind that existed before (empty for updates).
    QStringList beforeIDs;
    // Seconds since 2001-01-01 00:00 UTC, written so that it reads back
    // identical: clear() compares it exactly.
    double requestedAt = 0;

    bool operator==(const ZeltoOrganizationAdminPending&) const = default;
};

// At most one organization change per user and company on this computer:
// a folder per owner with "pending.json" and "pending.lock", the lock taken
// without waiting so a second holder is refused at once.
class ZeltoOrganizationAdminJournal {
public:
    struct Owner {
        QString tenantID;
        QString tenantDocumentID;
        QString userID;

        // The company of the scope; branch and register are no part of it.
        static Owner of(const ZeltoConnectedScope& scope, const QString& userID);
        // SHA-256 hex of the owner as compact JSON with sorted keys, "/" escaped.
        QString key() const;
        bool operator==(const Owner&) const = default;
    };

    // Proof that the owner's lock is held; the lock lives as long as it.
    class Lease {
    public:
        const Owner& owner() const { return m_owner; }
        const QString& directory() const { return m_directory; }

    private:
        friend class ZeltoOrganizationAdminJournal;
        Lease(Owner owner, QString directory, ZeltoLockFile lock)
            : m_owner(std::move(owner)), m_directory(std::move(directory)), m_lock(std::move(lock))
        {
        }
        Owner m_owner;
        QString m_directory;
        ZeltoLockFile m_lock;
    };

    static constexpr int64_t kMaxFileBytes = 1048576;

    // `ownFolders` below `userFolder` are the program's (never links).
    ZeltoOrganizationAdminJournal(QString userFolder, QString ownFolders);
    // The data folder + "Quembino Zelto/Conectado/Administración"; creates nothing.
    static ZeltoOrganizationAdminJournal inApplicationSupport();

    QString directory() const;
    QString directoryFor(const Owner& owner) const;

    // Makes the owner's folder (0700) and takes "pending.lock" without
    // waiting: busy when another holder has it, storage for anything else.
    std::unique_ptr<Lease> acquire(const Owner& owner) const;
    // The owner's change, or nothing; no lock. storage for a file that is
    // not this owner's readable record (a link, a folder, 0 bytes, too big).
    std::optional<ZeltoOrganizationAdminPending> pending(const Owner& owner) const;
    // Records `pending` (0600, file and folder synced) and reads it back.
    // pending when an entry exists, storage otherwise. A failure after the
    // write removes the file again: the slot was empty under the lease and
    // nothing has been sent, so what stays would only block for good.
    void store(const ZeltoOrganizationAdminPending& pending, const Lease& lease) const;
    // Removes the entry, which must equal `pending` exactly; storage.
    void clear(const ZeltoOrganizationAdminPending& pending, const Lease& lease) const;
    // Gives the entry up: it is kept beside as "released-<hash>.json" with
    // when and why, then removed from the slot; storage.
    void release(const ZeltoOrganizationAdminPending& pending, const QString& reason, const QDateTime& at,
                 const Lease& lease) const;
    // The given-up entries of an owner with their reasons, oldest first.
    QStringList releasedReasons(const Owner& owner) const;

private:
    QString m_userFolder;
    QString m_ownFolders;
};

namespace ZeltoOrganizationWire {

JsonValue toJson(const ZeltoOrganizationAdminPending& pending);
ZeltoOrganizationAdminPending pendingFromJson(const JsonValue& json);

}  // namespace ZeltoOrganizationWire

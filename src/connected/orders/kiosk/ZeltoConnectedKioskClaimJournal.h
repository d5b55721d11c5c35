#pragma once

#include <optional>

#include <QString>
#include <QUuid>

#include "connected/session/ZeltoConnectedOwner.h"
#include "platform/ZeltoLockFile.h"

// One stable claim id per kiosk order that this owner reserves on this
// computer, and a lock under which one reservation of it runs at a time.
// The id is on disk before it is first sent, so a reservation repeated after
// a lost answer, a crash or a restart sends the same id again. Per identity
// (the owner's destination and device, the order) the folder holds a record
// "<key>.json" and a lock file "<key>.lock"; neither is ever removed.
class ZeltoConnectedKioskClaimJournal {
public:
    // Holds the identity's lock while it lives; dropping it releases the
    // lock and changes nothing on disk.
    class Lease {
    public:
        const QUuid& claimID() const { return m_claimID; }

    private:
        friend class ZeltoConnectedKioskClaimJournal;
        Lease(QUuid claimID, ZeltoLockFile lock) : m_claimID(claimID), m_lock(std::move(lock)) {}
        QUuid m_claimID;
        ZeltoLockFile m_lock;
    };

    static constexpr const char* kFolder = "Quembino Zelto/Conectado/Reservas de Zuzud";
    // A run under "--ui-testing" keeps its reservations apart.
    static constexpr const char* kUITestingFolder = "Quembino Zelto/Conectado/Reservas de Zuzud (pruebas de interfaz)";
    // A record is a few hundred bytes; anything larger is not one of ours.
    static constexpr int64_t kLargestRecord = 6144;

    explicit ZeltoConnectedKioskClaimJournal(QString directory) : m_directory(std::move(directory)) {}
    // The folder in the user's data folder; made by the first acquire.
    static ZeltoConnectedKioskClaimJournal inApplicationSupport(bool uiTesting = false);

    const QString& directory() const { return m_directory; }

    // The lease of the order's identity, with its stored claim id, or with
    // `canonicalClaim` (the claim the service already shows) or a new id
    // when there is none yet, written and synced first. Throws invalidScope
    // for an invalid destination, device or order id (nothing touched);
    // ZeltoConnectedKioskReservationError inFlight while another lease of
    // the identity lives (in any process), changed when the stored id is not
    // `canonicalClaim`, storage for any file that cannot be made, read or
    // trusted.
    Lease acquire(const ZeltoConnectedOwner& owner, const QString& documentID,
                  const std::optional<QUuid>& canonicalClaim) const;

    // The lowercase SHA-256 hex of the identity's JSON text, keys sorted at
    // every level and "/" escaped: the name of its files.
    static QString key(const ZeltoConnectedOwner& owner, const QString& documentID);

private:
    QString m_directory;
};

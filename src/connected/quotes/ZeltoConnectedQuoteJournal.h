#pragma once

#include <chrono>
#include <optional>

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "connected/quotes/ZeltoConnectedQuoteCreation.h"
#include "connected/session/ZeltoConnectedOwner.h"

class ZeltoClock;
class ZeltoLockFile;

// This Mac's record of quote creations, one JSON file per owner (operator,
// company, branch, register and installation) beside a lock file, both
// named by the owner's key. The service keeps nothing that would identify a
// creation, so a creation is recorded here before its request leaves: at
// most one pending entry per owner, and a cart that produced a quote never
// produces another. The value keeps no state; every operation takes the
// owner's lock for one read-modify-write.
//
// The lock is tried every 20 ms on the clock for up to 2 s, never waited for
// in the kernel: a stopped second instance holding it must not freeze the
// register. Files are replaced atomically and synced with their folder.
class ZeltoConnectedQuoteJournal {
public:
    static constexpr qsizetype kLargestFile = 1'500'000;
    static constexpr size_t kCompletedKept = 200;
    static constexpr std::chrono::milliseconds kLockRetry{20};
    static constexpr std::chrono::milliseconds kLockPatience{2000};

    // An unlinked entry dropped because the service kept nothing of it.
    struct Discarded {
        QUuid cartID;
        QString title;
        QString reason;
        QDateTime at;
        bool operator==(const Discarded&) const = default;
    };

    ZeltoConnectedQuoteJournal(QString directory, ZeltoClock& clock);
    // "Quembino Zelto/ConnectedQuotes" in the data folder; a run under
    // "--ui-testing" keeps its own folder inside it. Throws the folder's
    // error.
    static ZeltoConnectedQuoteJournal inApplicationSupport(ZeltoClock& clock, bool uiTesting = false);

    const QString& directory() const { return m_directory; }
    // Lower-case SHA-256 hex of the compact JSON array of the owner's user,
    // company id, company document, branch, register and device ids.
    static QString ownerKey(const ZeltoConnectedOwner& owner);

    QCoro::Task<std::optional<ZeltoConnectedQuoteCreation>> pending(ZeltoConnectedOwner owner) const;
    // When the pending entry was claimed; none without one.
    QCoro::Task<std::optional<QDateTime>> claimedAt(ZeltoConnectedOwner owner) const;
    // The quote the cart produced, the oldest record first.
    QCoro::Task<std::optional<QString>> completed(QUuid cartID, ZeltoConnectedOwner owner) const;
    QCoro::Task<std::vector<Discarded>> discarded(ZeltoConnectedOwner owner) const;

    // Makes `creation` the pending entry, claimed now. ZeltoError::invalid
    // while any entry is pending or when the cart already produced a quote.
    QCoro::Task<> claim(ZeltoConnectedQuoteCreation creation, ZeltoConnectedOwner owner) const;
    // Records the service's quote on the pending entry of `cartID`; the same
    // id again changes nothing. scopeChanged for another cart, no entry or
    // another id already linked.
    QCoro::Task<> link(QString documentID, QUuid cartID, ZeltoConnectedOwner owner) const;
    // Moves the linked pending entry to the completed carts (the newest 200
    // kept). scopeChanged unless the entry is `cartID`'s and linked.
    QCoro::Task<> finish(QUuid cartID, ZeltoConnectedOwner owner) const;
    // Drops an unlinked entry the service refused or never received.
    // scopeChanged for another cart, no entry or a linked one.
    QCoro::Task<> abandonRejected(QUuid cartID, ZeltoConnectedOwner owner) const;
    // Drops an unlinked entry a read proved absent, keeping its title, the
    // reason and the moment in the discarded list (the newest 200 kept).
    // scopeChanged as for abandonRejected.
    QCoro::Task<> discard(QUuid cartID, QString reason, ZeltoConnectedOwner owner) const;

private:
    struct Contents;
    template <typename Body>
    QCoro::Task<> locked(const ZeltoConnectedOwner& owner, bool writes, Body body) const;
    QCoro::Task<ZeltoLockFile> acquire(QString path) const;
    Contents read(const QString& key) const;
    void write(const QString& key, const Contents& contents) const;

    QString m_directory;
    ZeltoClock* m_clock;
};

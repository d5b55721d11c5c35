#pragma once

#include <cstdint>
#include <exception>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include "connected/cash/ZeltoConnectedCashEvidence.h"
#include "connected/cash/ZeltoConnectedCashJournalCommand.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "domain/ZeltoDescribedError.h"
#include "platform/ZeltoLockFile.h"

class ZeltoClock;
class ZeltoSqlite;

// The local, crash-proof record of every cash write of the connected
// register: a write is claimed here (stored pending, the register's
// cross-process lock taken) before it is sent, and a pending entry blocks
// every further cash write of its register on this machine until it is
// settled. One SQLite file for every register and user of the machine,
// opened and closed for each operation; rows are never deleted, and change
// only from pending, once.
class ZeltoConnectedCashJournal {
public:
    using Owner = ZeltoConnectedOwner;
    using Command = ZeltoConnectedCashJournalCommand;
    using Evidence = ZeltoConnectedCashEvidence;

    enum class State : int32_t { pending = 0, confirmed = 1, rejected = 2, reconciled = 3 };

    struct Entry {
        QUuid id;
        Owner owner;
        Command command;
        QDateTime preparedAt;
        State state = State::pending;
        std::optional<QString> serverSessionID;
        std::optional<QString> evidenceID;

        bool operator==(const Entry&) const = default;
    };

    class Failure final : public ZeltoDescribedError {
    public:
        enum class Case {
            invalidOwner,
            invalidCommand,
            inFlight,
            unresolvedOperation,
            reusedOperation,
            staleOperation,
            invalidEvidence,
            usedEvidence,
            storage,
        };

        explicit Failure(Case kind) : m_case(kind), m_what(description().toUtf8()) {}
        Case kind() const { return m_case; }
        QString description() const override;
        const char* what() const noexcept override { return m_what.constData(); }
        bool operator==(const Failure& other) const { return m_case == other.m_case; }

    private:
        Case m_case;
        QByteArray m_what;
    };

    // A pending entry and the register's write lock, held until the claim
    // goes away (a crashed process lets go of it too).
    class Claim {
    public:
        Claim(Claim&&) noexcept = default;
        Claim& operator=(Claim&&) noexcept = default;

        const Entry& entry() const { return m_entry; }
        const QString& journalPath() const { return m_journalPath; }

    private:
        friend class ZeltoConnectedCashJournal;
        Claim(Entry entry, QString journalPath, ZeltoLockFile lease)
            : m_entry(std::move(entry)), m_journalPath(std::move(journalPath)), m_lease(std::move(lease))
        {
        }
        Entry m_entry;
        QString m_journalPath;
        ZeltoLockFile m_lease;
    };

    static constexpr const char* kRelativePath = "Quembino Zelto/Conectado/turnos.sqlite3";
    static constexpr qsizetype kLargestCommand = 16'384;
    // Run as it stands on every opening.
    static const char* const kSchema;

    ZeltoConnectedCashJournal(QString path, const ZeltoClock& clock);
    // The journal in the user's data folder; the folder's own error passes on.
    static ZeltoConnectedCashJournal inApplicationSupport(const ZeltoClock& clock);

    const QString& path() const { return m_path; }
    // The register's lock file: the SHA-256 of [tenantDocumentId, branchId,
    // registerId] in "<file>.locks", shared by every user and device.
    QString lockPath(const Owner& owner) const;

    // Stores `command` as pending under `id` and takes the register's lock.
    // invalidOwner, invalidCommand, inFlight (the lock is held, here or in
    // another process), unresolvedOperation (a pending entry of the register,
    // whoever wrote it), reusedOperation (the id was stored before), storage.
    Claim claim(const Command& command, const Owner& owner, const QUuid& id) const;
    // Settles a claim with the session the service reported; invalidEvidence
    // for another journal, a bad session id or one that is not the command's;
    // staleOperation when the entry is no longer pending.
    void confirm(const Claim& claim, const QString& serverSessionID) const;
    // The service provably did not apply it.
    void reject(const Claim& claim) const;
    // Settles the pending `entry` with an audit event that proves its
    // command, under the register's lock: invalidOwner (also for an owner
    // that is not the entry's), inFlight, staleOperation (the stored entry
    // changed or is no longer pending), invalidEvidence, usedEvidence (the
    // event already settled another entry of the register), storage.
    void reconcile(const Entry& entry, const Owner& owner, const Evidence& evidence, const QDateTime& now) const;
    // The owner's entry of that id (any state); invalidOwner, storage (also
    // for a stored row that no longer reads as a sound entry).
    std::optional<Entry> record(const QUuid& id, const Owner& owner) const;
    // The owner's pending entry, exactly this owner's (all six texts);
    // invalidOwner, storage.
    std::optional<Entry> pending(const Owner& owner) const;
    // The pending entry of the owner's register, whoever wrote it: one
    // operator's unanswered write blocks the next one's; invalidOwner,
    // storage.
    std::optional<Entry> registerPending(const Owner& owner) const;

    // The earliest date an audit event may carry and still be the entry's
    // write. The service may date in whole seconds and this clock may run
    // ahead, so 300 s before the claim; but from the claim itself while an
    // equal command of the owner, settled, was prepared in those 300 s (its
    // event would pass for this one's).
    QDateTime earliestEvidence(const Entry& entry) const;
    // Whether `occurredAt` lies from `earliest` to 300 s past `now`.
    static bool inEvidenceWindow(const QDateTime& occurredAt, const QDateTime& earliest, const QDateTime& now);
    // The owner's confirmed or reconciled entries of shift `sessionID` with
    // the entry's kind and figures, texts aside.
    int settledTwins(const Entry& entry, const QString& sessionID) const;
    // Gives up the pending `entry` as never applied, under the register's
    // lock after reading it again: invalidOwner, inFlight, staleOperation,
    // storage. Nothing is sent.
    void release(const Entry& entry) const;

private:
    static bool validOwner(const Owner& owner);
    ZeltoSqlite open() const;
    std::optional<Entry> load(const Owner& owner, const char* condition, const std::optional<QString>& id) const;
    void transition(const Entry& entry, State state, const std::optional<QString>& sessionID,
                    const std::optional<QString>& evidenceID = std::nullopt) const;
    // Whether `evidence` proves the entry's command: the owner's own event
    // in its register and shift, within the evidence window, with the
    // command's figures and texts.
    static bool proves(const Evidence& evidence, const Entry& entry, const QDateTime& earliest, const QDateTime& now);
    ZeltoLockFile acquire(const Owner& owner) const;

    QString m_path;
    const ZeltoClock* m_clock;
};

#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QDateTime>

#include <QByteArray>
#include <QString>
#include <QUuid>

#include "connected/sale/wire/ZeltoConnectedSaleItem.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournalFailure.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "platform/ZeltoLockFile.h"
#include "platform/ZeltoSqlite.h"

class ZeltoClock;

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

    // A card charge on a terminal inside a sale; its last five fields move
    // only through the terminal updates.
    struct Terminal {
        QString provider;
        QString key;
        QString label;
        int64_t amountCents = 0;
        std::optional<QString> orderFolio;
        bool sendClaimed = false;
        std::optional<QString> providerIntentID;
        bool cancelRequested = false;
        bool confirmedNoCharge = false;
        bool operator==(const Terminal&) const = default;
    };

    struct PaymentPlan {
        // "cash", "card", "transfer", "mixed", "credit" or "cod".
        QString method;
        int64_t cashAppliedCents = 0;
        // What stays open after the tenders paid now.
        int64_t remainingCents = 0;
        std::optional<Terminal> terminal;
        bool operator==(const PaymentPlan&) const = default;
    };

    // The order as read back and verified.
    struct Receipt {
        QString documentID;
        QString folio;
        int64_t totalCents = 0;
        int64_t paidCents = 0;
        int64_t remainingCents = 0;
        // The read-back reply as it came.
        QByteArray response;
        bool operator==(const Receipt&) const = default;
    };

    // Who recorded a sale, so that whoever else the unresolved sale blocks
    // can act on its row: the rest of the owner is the register's own.
    struct Recorder {
        QString userId;
        QString tenantId;
        QString deviceID;
        // The name the operator signed in with, shown to the others.
        std::optional<QString> name;
        bool operator==(const Recorder&) const = default;
    };

    // Why a sent sale was given up, kept in its row for good: a read of the
    // branch's orders found it absent long after its last send and a person
    // confirmed it, its card part was not charged and a person left its
    // order owing that part, or the card's provider never answered and a
    // person left the charge in doubt.
    struct Abandonment {
        QString userId;
        std::optional<QString> name;
        // Seconds since 1970.
        double at = 0;
        QString reason;
        // The order the sale had been linked to: not this sale, or, when the
        // order was kept, this sale's order, left owing its card part.
        std::optional<QString> linkedOrderID;
        bool orderKept = false;
        // The order was kept owing a charge the provider took and never
        // answered: the row keeps the charge's record, intent id included,
        // for the answer that may still come.
        bool chargeInDoubt = false;
        bool operator==(const Abandonment&) const = default;
    };

    // The ticket lines of a service sale.
    struct ReceiptDetails {
        struct ServiceLine {
            // Position of the sale line in the body's "lines".
            int64_t index = 0;
            std::optional<QString> responsibleName;
            std::optional<QDateTime> appointment;
            bool operator==(const ServiceLine&) const = default;
        };
        QString orderNote;
        std::vector<ServiceLine> services;

        bool isValid(const std::vector<ZeltoConnectedSaleItem>& lines) const;
        bool operator==(const ReceiptDetails&) const = default;
    };

    // What one row keeps: everything needed to finish or recover the sale.
    struct Payload {
        QString key;
        QString shiftID;
        int64_t totalCents = 0;
        int64_t receivedCents = 0;
        QByteArray body;
        QByteArray quoteResponse;
        // Seconds since 1970.
        double preparedAt = 0;
        std::optional<bool> stockException;
        std::optional<PaymentPlan> paymentPlan;
        std::optional<QString> serverOrderID;
        std::optional<Receipt> receipt;
        std::optional<ReceiptDetails> receiptDetails;
        // Seconds since 1970 at the last claim that could send the body;
        // absent in rows written before it was kept (preparedAt stands in).
        std::optional<double> sentAt;
        std::optional<Recorder> recordedBy;
        std::optional<Abandonment> abandonment;
        bool operator==(const Payload&) const = default;
    };

    // One row in memory, as read or written under `owner`.
    struct Entry {
        QUuid id;
        ZeltoConnectedOwner owner;
        State state = State::prepared;
        int64_t revision = 0;
        Payload payload;

        const QUuid& draftID() const { return id; }
        const QString& idempotencyKey() const { return payload.key; }
        const QString& shiftID() const { return payload.shiftID; }
        int64_t totalCents() const { return payload.totalCents; }
        int64_t receivedCents() const { return payload.receivedCents; }
        const QByteArray& body() const { return payload.body; }
        const QByteArray& quoteResponse() const { return payload.quoteResponse; }
        const std::optional<QString>& serverOrderID() const { return payload.serverOrderID; }
        const std::optional<Receipt>& receipt() const { return payload.receipt; }
        const std::optional<ReceiptDetails>& receiptDetails() const { return payload.receiptDetails; }
        QDateTime preparedAt() const;
        // The last moment the body may have left; the preparation for rows
        // that predate the mark.
        QDateTime lastSentAt() const;
        const std::optional<Abandonment>& abandonment() const { return payload.abandonment; }
        bool stockException() const { return payload.stockException == true; }
        QString method() const;
        int64_t cashAppliedCents() const;
        int64_t remainingCents() const;
        std::optional<Terminal> terminal() const;
        bool operator==(const Entry&) const = default;
    };

    // The register taken for sending one sale: while it lives no other
    // window or process can prepare, claim or discard a sale there. Made
    // only by claim(); dropping it frees the register.
    class Claim;

    // What prepare records; `makeBody` turns the idempotency key into the
    // create body and may throw.
    struct Preparation {
        QUuid draftID;
        ZeltoConnectedOwner owner;
        QString shiftID;
        int64_t totalCents = 0;
        int64_t receivedCents = 0;
        QByteArray quoteResponse;
        std::optional<PaymentPlan> paymentPlan;
        bool stockException = false;
        std::optional<ReceiptDetails> receiptDetails;
        std::function<QByteArray(const QString&)> makeBody;
        // The operator's name as the service gave it.
        std::optional<QString> operatorName;
    };

    // The register's unresolved sale whoever recorded it. `actionable` is
    // false for a row of another operator written before rows named their
    // recorder: its owner is then the reader's, and only shown.
    struct RegisterEntry {
        Entry entry;
        bool own = true;
        bool actionable = true;
    };

    class Claim {
    public:
        Claim(Claim&&) noexcept = default;
        Claim& operator=(Claim&&) noexcept = default;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

        const Entry& entry() const { return m_entry; }
        // The claim moved the sale out of prepared: its first request is
        // being sent now.
        bool beganFromPrepared() const { return m_beganFromPrepared; }
        const QString& journalPath() const { return m_journalPath; }

    private:
        friend class ZeltoConnectedSaleJournal;
        Claim(Entry entry, bool beganFromPrepared, QString journalPath, WriteLease lease)
            : m_entry(std::move(entry)), m_beganFromPrepared(beganFromPrepared), m_journalPath(std::move(journalPath)),
              m_lease(std::move(lease))
        {
        }
        Entry m_entry;
        bool m_beganFromPrepared = false;
        QString m_journalPath;
        WriteLease m_lease;
    };

    static constexpr const char* kRelativePath = "Quembino Zelto/Conectado/ventas.sqlite3";
    static constexpr qsizetype kLargestPayload = 4'250'000;
    // UTF-16 units of the reason given for abandoning a sale.
    static constexpr qsizetype kLongestAbandonReason = 500;
    // The database's schema, run on every opening.
    static const char* const kSchema;
    // The index of finished sales by service order, run after the schema.
    static const char* const kOrderIndex;

    explicit ZeltoConnectedSaleJournal(QString path, const ZeltoClock* clock = nullptr)
        : m_path(std::move(path)), m_clock(clock)
    {
    }
    // A run under "--ui-testing" keeps its sales, and their locks, apart.
    static constexpr const char* kUITestingFileName = "ventas-pruebas-de-interfaz.sqlite3";

    // The journal in the user's data folder; the folder's own error passes on.
    static ZeltoConnectedSaleJournal inApplicationSupport(bool uiTesting = false);
    // The same journal reading time from `clock`.
    ZeltoConnectedSaleJournal withClock(const ZeltoClock& clock) const { return ZeltoConnectedSaleJournal(m_path, &clock); }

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

    // The payload's stored bytes (storage above the size limit) and back
    // (nothing for bytes that do not decode).
    static QByteArray encode(const Payload& payload);
    static std::optional<Payload> decode(const QByteArray& bytes);
    // Whether a payload may be stored or read in `state`.
    static bool valid(const Payload& payload, State state);
    static bool valid(const Receipt& receipt, int64_t totalCents, int64_t remainingCents);
    static bool valid(const std::optional<Terminal>& terminal, State state);

    // The owner's unresolved sale on its register.
    std::optional<Entry> pending(const ZeltoConnectedOwner& owner) const;
    // The owner's sale with that id, in any state.
    std::optional<Entry> record(const QUuid& id, const ZeltoConnectedOwner& owner) const;
    // The owner's completed or acknowledged sale linked to that service
    // order; invalidIntent for an id that is not a valid identifier.
    std::optional<Entry> completedRecord(const QString& orderID, const ZeltoConnectedOwner& owner) const;
    // The unresolved sale of `reader`'s register, recorded by `reader` or by
    // anyone else.
    std::optional<RegisterEntry> registerPending(const ZeltoConnectedOwner& reader) const;
    // Whether another sale of the register is linked to that service order.
    bool linkedElsewhere(const Entry& entry, const QString& serverOrderID) const;
    // The sale of `reader`'s company on this computer whose order `orderID`
    // was kept owing a card charge that left and was confirmed neither way
    // (the last one so, should there be several): its record names the
    // terminal, the amount and when it left. Nothing for an order id that is
    // not a valid identifier.
    std::optional<Entry> unconfirmedChargeLeftOwing(const QString& orderID, const ZeltoConnectedOwner& reader) const;

    // Records a sale before anything is sent; the same draft with the same
    // content returns the row already there.
    Entry prepare(const Preparation& preparation) const;
    Claim claim(const Entry& entry, bool allowUncertainResend) const;
    Entry link(Claim& claim, const QString& serverOrderID) const;
    Entry complete(Claim& claim, const Receipt& receipt) const;
    void claimTerminalSend(Claim& claim, const QString& folio) const;
    void identifyTerminalSend(Claim& claim, const QString& providerIntentID) const;
    void claimTerminalCancel(Claim& claim) const;
    void confirmTerminalNotCharged(Claim& claim, const QString& providerIntentID) const;
    void releaseTerminalUnsent(Claim& claim) const;
    void releaseUnsent(Claim& claim) const;
    void reject(Claim& claim) const;
    void discardPrepared(const Entry& entry) const;
    Entry acknowledge(const Entry& entry) const;

    // Takes the register for settling a sent sale found by a read, without
    // sending anything: the entry must still be as read and awaiting its
    // order or linked to one. Its revision does not move.
    Claim claimToSettle(const Entry& entry) const;
    // The order a read found to be the sale, verified: the sale is
    // completed with it, linked or not before. invalidReceipt when another
    // sale of the register is linked to that order or the receipt does not
    // match.
    Entry settle(Claim& claim, const Receipt& receipt) const;
    // The order a read found to be a card sale whose charge never left,
    // verified: the sale is linked to it, linked or not before, and its
    // charge may be sent. explicitRecoveryRequired for a sale without a card
    // charge or with one already claimed; invalidReceipt when another sale
    // of the register is linked to that order.
    Entry linkFound(Claim& claim, const QString& serverOrderID) const;
    // Gives up a sale a read found absent: final, kept with who, when and
    // why. explicitRecoveryRequired for a card charge already claimed.
    Entry abandon(Claim& claim, const Abandonment& abandonment) const;
    // Ends a card sale whose order stays at the service owing the card part:
    // the charge never left, the provider confirmed it did not charge, or it
    // left without the provider naming it (the caller proves that no
    // payment came). With `chargeInDoubt` set, only a charge the provider
    // named and never settled is ended so, its record kept as it stood.
    // Final, kept with who, when and why. explicitRecoveryRequired for a
    // charge the provider named and did not settle without `chargeInDoubt`
    // (or one that is not so with it), or a sale without a linked order and
    // a card part.
    Entry leaveUnpaid(Claim& claim, const Abandonment& abandonment) const;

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
    std::optional<Entry> load(const ZeltoConnectedOwner& owner, const std::string& condition,
                              const std::vector<QString>& values) const;
    Entry transition(const Entry& entry, State target, const Payload& payload) const;
    void advance(Claim& claim, State target, const Payload& payload) const;
    // `sends`: the change claims a charge that may leave from now on.
    void updateTerminal(Claim& claim, const std::function<bool(Terminal&)>& change,
                        ZeltoConnectedSaleJournalFailure::Case refusal, bool sends = false) const;
    void settleFirstAttempt(Claim& claim, State target) const;
    // The register's lease, with the row read again and still `entry`;
    // staleEntry when it moved.
    WriteLease takeUnchanged(const Entry& entry) const;
    double nowSeconds() const;

    QString m_path;
    const ZeltoClock* m_clock = nullptr;
};

#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QUuid>

#include "connected/invoicing/ZeltoConnectedInvoiceProvider.h"
#include "connected/invoicing/ZeltoConnectedInvoiceSummary.h"
#include "domain/ZeltoConnectedScope.h"

// This computer's record of the fiscal writes sent through the invoicing
// service: a write is pending here before its request leaves, and a branch
// has at most one pending write. An issued folio keeps its row for good, so
// it can never be journaled again in that branch. Opened afresh for every
// call; several windows and processes share the file through SQLite's locks.
class ZeltoConnectedInvoiceJournal {
public:
    struct Record {
        struct Issue {
            // Empty when the draft had none.
            QString serie;
            // The invoice's calendar day, "yyyy-MM-dd".
            QString date;
            QString rfcFingerprint;
            // No member initialiser: it would keep the enclosing record from
            // being default-constructed; a variant value-initialises it.
            int64_t totalCents;
            bool operator==(const Issue&) const = default;
        };
        struct Cancel {
            QString invoiceID;
            bool operator==(const Cancel&) const = default;
        };

        QUuid id;
        QString actor;
        // The actor's name as shown to people, so that whoever the write
        // blocks learns whose it is; empty when unknown.
        QString actorName;
        ZeltoConnectedInvoiceProvider provider = ZeltoConnectedInvoiceProvider::manual;
        bool sandbox = false;
        // The draft's folio, or the cancelled invoice's folio as shown.
        QString reference;
        std::variant<Issue, Cancel> operation;
        // When the row was written: a request older than its time-out can no
        // longer reach the provider, which is what lets a read prove it absent.
        QDateTime preparedAt;

        bool operator==(const Record&) const = default;

        const Issue* issue() const { return std::get_if<Issue>(&operation); }
        std::optional<QString> issuedFolio() const;
        // Whether a listed invoice is what this pending issue made.
        bool matchesIssued(const ZeltoConnectedInvoiceSummary& summary) const;
    };

    // Someone other than its operator who settled a pending write: an
    // invoicing administrator, when its operator is not here to do it.
    struct Settler {
        QString userID;
        // As shown to people; empty when unknown.
        QString userName;
        QDateTime at;
    };
    // What the journal keeps of a write settled by someone other than its
    // operator.
    struct Settlement {
        QString reference;
        QString actor;
        QString settledBy;
        QString settledByName;
        // "completed" (an issue found made), "removed" (a cancellation found
        // done) or "released" (proved never made or done: its reason is in
        // releasedReasons).
        QString outcome;
        bool operator==(const Settlement&) const = default;
    };

    // Records larger than this are refused, before writing and on reading.
    static constexpr qsizetype kLargestPayload = 8192;

    explicit ZeltoConnectedInvoiceJournal(QString databasePath) : m_databasePath(std::move(databasePath)) {}
    // "Quembino Zelto/fiscal-v1.sqlite3" in the data folder; a file of its
    // own under "--ui-testing".
    static ZeltoConnectedInvoiceJournal application(bool uiTesting = false);

    const QString& databasePath() const { return m_databasePath; }

    // The branch's pending write when it is `userID`'s; throws
    // anotherOperator, naming its operator and its kind, when it is someone
    // else's, storage when unreadable.
    std::optional<Record> current(const ZeltoConnectedScope& scope, const QString& userID) const;
    // The branch's pending write whoever started it, for the one who may
    // settle it in its operator's stead; throws storage when unreadable.
    std::optional<Record> branchPending(const ZeltoConnectedScope& scope) const;
    // Makes `record` the branch's pending write; throws pending (another is
    // pending), alreadyIssued (its folio was issued here) or storage.
    void prepare(const Record& record, const ZeltoConnectedScope& scope) const;
    // Settles the pending `record`: an issue that happened keeps its row as
    // the folio's mark, anything else is removed. Throws storage unless
    // exactly that pending row changed. A `settler` is kept with the
    // outcome, in the same transaction.
    void release(const Record& record, const ZeltoConnectedScope& scope, bool issued,
                 const std::optional<Settler>& settler = std::nullopt) const;
    // Removes the pending `record` that the provider's data proved never
    // made (an issue) or never done (a cancellation), keeping `reason` and
    // the time in the journal's trace of such releases. Throws storage
    // unless exactly that row went. A `settler` is kept as in release().
    void releaseUnissued(const Record& record, const ZeltoConnectedScope& scope, const QString& reason,
                         const QDateTime& at, const std::optional<Settler>& settler = std::nullopt) const;
    // The reasons kept for `scope`, oldest first.
    QStringList releasedReasons(const ZeltoConnectedScope& scope) const;
    // The writes of `scope` settled by someone other than their operator,
    // oldest first.
    std::vector<Settlement> settlements(const ZeltoConnectedScope& scope) const;

    // SHA-256 hex of "len:tenant", "len:document" and "len:branch" (UTF-8
    // lengths): one pending slot per branch, whichever register.
    static QString scopeKey(const ZeltoConnectedScope& scope);

private:
    QString m_databasePath;
};

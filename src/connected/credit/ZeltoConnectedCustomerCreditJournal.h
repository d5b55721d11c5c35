#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "connected/credit/ZeltoConnectedCustomerCreditIntent.h"
#include "connected/credit/ZeltoConnectedCustomerCreditReceipt.h"
#include "connected/session/ZeltoConnectedOwner.h"

// This computer's record of every payment on a customer's account: written
// before the request leaves, confirmed once the service's receipt verified,
// deleted only when it is proven the service did not apply it. One SQLite
// file for every customer, operator and register; at most one unresolved
// payment per customer of a company's branch, whoever started it, kept by a
// partial unique index and compare-and-set writes. The value holds only its
// path; every call opens the file, runs one statement and closes it.
//
// Failures are ZeltoConnectedCustomerCreditError: `pending` when a claim
// meets an unresolved payment of the customer or a key already used,
// `storage` for everything else. No failure alters a row.
class ZeltoConnectedCustomerCreditJournal {
public:
    // The payment being made.
    struct Pending {
        ZeltoConnectedCustomerCreditIntent input;
        // The cash handed over, for a cash payment.
        std::optional<int64_t> receivedCents;

        bool operator==(const Pending&) const = default;
    };

    struct Snapshot {
        // The asking operator's unresolved payment for the customer.
        std::optional<Pending> pending;
        // Another operator's, register's or device's unresolved payment for
        // the customer: it blocks new payments here until it is settled.
        std::optional<Pending> otherPending;
        // The asking operator's confirmed payments, newest claim first.
        std::vector<ZeltoConnectedCustomerCreditReceipt> receipts;

        bool operator==(const Snapshot&) const = default;
    };

    static constexpr const char* kRelativePath = "Quembino Zelto/Conectado/abonos-cuenta.sqlite3";
    // A run under "--ui-testing" keeps its payments apart.
    static constexpr const char* kUITestingFileName = "abonos-cuenta-pruebas-de-interfaz.sqlite3";
    static constexpr int kBusyTimeoutMilliseconds = 5000;
    static constexpr qsizetype kLargestRecord = 12'000'000;
    static const char* const kSchema;

    explicit ZeltoConnectedCustomerCreditJournal(QString path) : m_path(std::move(path)) {}
    // The journal in the user's data folder; the folder's own error passes on.
    static ZeltoConnectedCustomerCreditJournal inApplicationSupport(bool uiTesting = false);

    const QString& path() const { return m_path; }

    Snapshot snapshot(const QString& customerID, const ZeltoConnectedOwner& owner) const;
    // Records a new unresolved payment of `owner`.
    void claim(const Pending& pending, const QString& customerID, const ZeltoConnectedOwner& owner) const;
    // Stores the verified receipt on `owner`'s unresolved row of the payment.
    void confirm(const ZeltoConnectedCustomerCreditReceipt& receipt, const Pending& pending, const QString& customerID,
                 const ZeltoConnectedOwner& owner) const;
    // Stores the verified receipt on the customer's unresolved row of the
    // payment whoever recorded it; the row keeps its owner.
    void confirmAny(const ZeltoConnectedCustomerCreditReceipt& receipt, const Pending& pending,
                    const QString& customerID, const ZeltoConnectedOwner& owner) const;
    // Deletes `owner`'s unresolved row of the payment.
    void release(const Pending& pending, const QString& customerID, const ZeltoConnectedOwner& owner) const;

    // One key per customer of a company's branch, whoever pays.
    static QString destination(const QString& customerID, const ZeltoConnectedOwner& owner);
    // The operator, register and device that pay.
    static QString operatorKey(const ZeltoConnectedOwner& owner);

    // {"input": intent, "receivedCents"?}: the intent's own bytes inside.
    static QByteArray body(const Pending& pending);
    static Pending pending(const QByteArray& body);

private:
    QString m_path;
};

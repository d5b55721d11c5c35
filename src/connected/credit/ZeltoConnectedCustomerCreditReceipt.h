#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "connected/credit/ZeltoConnectedCustomerCreditIntent.h"
#include "connected/credit/ZeltoConnectedCustomerCreditMethod.h"
#include "platform/JsonValue.h"

// The service's proof that a payment on account was applied. Decoded
// without any check: believed, and stored, only after `verify`.
struct ZeltoConnectedCustomerCreditReceipt {
    struct Allocation {
        QString documentId;
        QString orderNumber;
        int64_t amountCents = 0;
        bool operator==(const Allocation&) const = default;
    };

    QString documentId;
    QString createdAt;
    QString customerDocumentId;
    QString branchDocumentId;
    int64_t amountCents = 0;
    ZeltoConnectedCustomerCreditMethod method = ZeltoConnectedCustomerCreditMethod::cash;
    // Absent and empty differ; an absent one is not written back.
    std::optional<QString> reference;
    std::vector<Allocation> appliedOrders;
    int64_t standaloneAmountCents = 0;
    int64_t customerBalanceCents = 0;

    const QString& id() const { return documentId; }

    // The receipt of a payment reply {"data": {"receipt": receipt}}.
    static ZeltoConnectedCustomerCreditReceipt submitted(const QByteArray& reply);
    // The receipt of a look-up reply {"data": receipt or null}; "data" is
    // required, null gives nothing.
    static std::optional<ZeltoConnectedCustomerCreditReceipt> lookup(const QByteArray& reply);
    // Proves this is the payment `intent` describes, for that customer and
    // branch: receipt when it is not, statement when the allocations and the
    // amount on the account overflow the bounded sum.
    void verify(const ZeltoConnectedCustomerCreditIntent& intent, const QString& customerID,
                const QString& branchID) const;

    // Compact, the keys in field order.
    QByteArray encoded() const;
    // Every key but "reference" required; JsonError otherwise.
    static ZeltoConnectedCustomerCreditReceipt decoded(const JsonValue& json);

    bool operator==(const ZeltoConnectedCustomerCreditReceipt&) const = default;
};

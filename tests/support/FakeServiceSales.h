#pragma once

#include <map>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "support/FakeServiceOperations.h"

// The service's side of a connected sale behind FakeServiceOperations: it
// creates orders from canonical bodies only (keys sorted at every depth,
// "/" escaped, no key twice, amounts in their shortest form), deduplicates
// by "idempotencyKey" (the same bytes give the same order marked
// deduplicated, other bytes 422) and reads orders back, sending money as
// integers on one order and as digit strings on the next. It also charges
// an order's card amount on a Clip terminal, found by the order's folio;
// the payment shows in the order's card payments only once it settles.
class FakeServiceSales {
public:
    struct Order {
        QString documentID;
        QString folio;
        QByteArray body;
    };

    explicit FakeServiceSales(FakeServiceOperations& operations);

    // The orders made, by idempotency key; one per key by construction.
    const std::map<QString, Order>& orders() const { return m_orders; }
    // Create requests answered 400 for their form, with the reason.
    QStringList refusals;
    // One-shot faults: the next create answers `beforeCreate` without
    // applying it, or applies it and answers `afterCreate`; the next
    // read-back answers `readBack`.
    std::optional<FakeService::Reply> beforeCreate;
    std::optional<FakeService::Reply> afterCreate;
    std::optional<FakeService::Reply> readBackFault;
    // One-shot: the next charge is made, then answered with this instead of
    // its intent id.
    std::optional<FakeService::Reply> chargeFault;

    // The charges made, by folio.
    const std::map<QString, int>& charges() const { return m_charges; }
    // The charges made so far reach their orders' card payments.
    void settleCharges();

    // Whether `body` is in the one byte form the service takes; the reason
    // when it is not.
    static std::optional<QString> nonCanonical(const QByteArray& body);
    // The read-back of an order made from `body`.
    static JsonValue readBack(const Order& order, bool moneyAsText);

private:
    FakeService::Reply create(const FakeService::Request& request);
    FakeService::Reply read(const Order& order, bool moneyAsText);
    FakeService::Reply charge(const FakeService::Request& request);
    FakeService::Reply cardPayments(const Order& order) const;

    FakeServiceOperations& m_operations;
    std::map<QString, Order> m_orders;
    std::map<QString, int> m_charges;
    // Card amounts by order document id: charged, and settled.
    std::map<QString, int64_t> m_charged;
    std::map<QString, int64_t> m_settled;
};

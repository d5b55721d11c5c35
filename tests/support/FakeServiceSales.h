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
// integers on one order and as digit strings on the next.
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

    // Whether `body` is in the one byte form the service takes; the reason
    // when it is not.
    static std::optional<QString> nonCanonical(const QByteArray& body);
    // The read-back of an order made from `body`.
    static JsonValue readBack(const Order& order, bool moneyAsText);

private:
    FakeService::Reply create(const FakeService::Request& request);
    FakeService::Reply read(const Order& order, bool moneyAsText);

    FakeServiceOperations& m_operations;
    std::map<QString, Order> m_orders;
};

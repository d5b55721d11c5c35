#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "platform/JsonValue.h"
#include "platform/ZeltoClock.h"
#include "support/FakeService.h"

class FakeServiceOperations;

// Customers' accounts behind the routes of FakeServiceOperations: each
// customer owes on orders and on the account itself, and its statement is
// read from that state. A payment on account is applied once per
// idempotency key (the same key answers the same receipt again), to the
// oldest orders first and the rest to the account, and is looked up by
// "Idempotency-Key". What it applied is kept per payment, so a fault run
// counts by customer and amount, never by key.
class FakeServiceCredit {
public:
    struct Order {
        QString documentId;
        QString orderNumber;
        int64_t totalCents = 0;
        int64_t paidCents = 0;
        QString date = QStringLiteral("2026-01-10T09:00:00Z");
    };
    struct Customer {
        QString name;
        std::vector<Order> orders;
        int64_t accountBalanceCents = 0;
        QString currency = QStringLiteral("MXN");
    };
    // One payment as the service applied it.
    struct Applied {
        QString customerID;
        QString key;
        int64_t amountCents = 0;
        QByteArray body;
        JsonValue receipt;
    };

    explicit FakeServiceCredit(FakeServiceOperations& operations);

    // Opens the customer's routes; a later call replaces its state.
    void put(const QString& customerID, Customer customer);
    Customer& customer(const QString& customerID) { return m_customers.at(customerID); }
    // The statement reply as the service would answer it now.
    JsonValue statement(const QString& customerID) const;
    // What the customer owes now.
    int64_t debt(const QString& customerID) const;

    // A payment another register of the branch made with `body`, applied
    // as a request would be.
    void payElsewhere(const QString& customerID, const QByteArray& body, const QString& branchID = "branch-1");

    // Every payment applied, oldest first.
    const std::vector<Applied>& applied() const { return m_applied; }
    int applied(const QString& customerID) const;

    // One-shot faults of the next payment: answered before it applies
    // (nothing applied), or after it applied in place of its reply.
    std::optional<FakeService::Reply> beforePayment;
    std::optional<FakeService::Reply> afterPayment;
    // Lasting: asked on every payment before and after it applies; an
    // empty answer lets it through.
    std::function<std::optional<FakeService::Reply>()> eachBeforePayment;
    std::function<std::optional<FakeService::Reply>()> eachAfterPayment;
    // Runs when a payment has applied, before its reply.
    std::function<void()> onApplied;

    // When set, a customer's orders are read here at every use (a shop
    // whose sales hold them) in place of Customer::orders, and a payment's
    // share of an order is paid through payOrder(order id, cents, body).
    std::function<std::vector<Order>(const QString& customerID)> ordersOf;
    std::function<void(const QString& orderID, int64_t cents, const JsonValue& body)> payOrder;
    // Dates receipts and statements by this clock when set.
    const ZeltoClock* clock = nullptr;
    // The business a statement is headed by.
    JsonValue business = parseJson(R"({"name":"Abarrotes Quembino","branchName":"Centro"})");
    // The customers kept, by id.
    const std::map<QString, Customer>& customers() const { return m_customers; }
    // One-shot: the next look-up answers this instead.
    std::optional<FakeService::Reply> nextLookup;

private:
    std::vector<Order> ordersNow(const QString& customerID) const;
    FakeService::Reply statementReply(const QString& customerID, const FakeService::Request& request) const;
    FakeService::Reply pay(const QString& customerID, const FakeService::Request& request);
    // The receipt of the payment `body` asks for, applied once per key;
    // nothing when it cannot apply.
    std::optional<JsonValue> apply(const QString& customerID, const QByteArray& body, const QString& branchID);
    FakeService::Reply lookup(const QString& customerID, const FakeService::Request& request);

    FakeServiceOperations& m_operations;
    std::map<QString, Customer> m_customers;
    std::vector<Applied> m_applied;
};

/*
 * Answers the customer credit routes from state held in memory, so a payment posted to one route
 * shows in the statement read from another. put() opens three routes per customer, whose handlers
 * build a statement, apply a payment or search the payments already applied. Orders are read
 * through ordersNow(), which can take them from an outside source, while the account balance is
 * kept here either way. A customer must be put before its debt, statement or payment is asked for,
 * since those reads use std::map::at, which throws on an unknown id.
 */
#include "support/FakeServiceCredit.h"

#include <algorithm>
#include <utility>

#include "support/FakeServiceOperations.h"

using Reply = FakeService::Reply;

namespace {

QString path(const QString& customerID, const char* last)
{
    return QStringLiteral("/api/crm/customers/") + customerID + QLatin1Char('/') + QLatin1String(last);
}

JsonValue data(JsonValue value)
{
    return JsonValue(JsonValue::Object{{"data", std::move(value)}});
}

}  // namespace

FakeServiceCredit::FakeServiceCredit(FakeServiceOperations& operations) : m_operations(operations) {}

void FakeServiceCredit::put(const QString& customerID, Customer customer)
{
    // The routes are registered on the first put only. Each handler keeps the id and reads the
    // state when a request comes, so replacing the customer needs no new route. The handlers also
    // hold this, so the object must stay in place while requests are answered.
    if (!m_customers.contains(customerID)) {
        m_operations.answer("GET", path(customerID, "statement"),
                            [this, customerID](const auto& request) { return statementReply(customerID, request); });
        m_operations.answer("POST", path(customerID, "credit-payments"),
                            [this, customerID](const auto& request) { return pay(customerID, request); });
        m_operations.answer("GET", path(customerID, "credit-payments"),
                            [this, customerID](const auto& request) { return lookup(customerID, request); });
    }
    m_customers[customerID] = std::move(customer);
}

std::vector<FakeServiceCredit::Order> FakeServiceCredit::ordersNow(const QString& customerID) const
{
    // The orders are returned by value, so changing an element reaches neither the stored orders
    // nor the outside source.
    return ordersOf ? ordersOf(customerID) : m_customers.at(customerID).orders;
}

int64_t FakeServiceCredit::debt(const QString& customerID) const
{
    const Customer& customer = m_customers.at(customerID);
    // An order of 10000 cents with 4000 paid adds 6000, so with an account balance of 500 the debt
    // is 6500.
    int64_t total = customer.accountBalanceCents;
    for (const Order& order : ordersNow(customerID))
        total += order.totalCents - order.paidCents;
    return total;
}

int FakeServiceCredit::applied(const QString& customerID) const
{
    // A repeated key adds no entry to m_applied, so a retried payment counts once.
    return int(std::count_if(m_applied.begin(), m_applied.end(),
                             [&](const Applied& made) { return made.customerID == customerID; }));
}

JsonValue FakeServiceCredit::statement(const QString& customerID) const
{
    const Customer& customer = m_customers.at(customerID);
    JsonValue::Array orders;
    int64_t outstanding = 0;
    for (const Order& order : ordersNow(customerID)) {
        const int64_t remaining = order.totalCents - order.paidCents;
        // A settled order is left out of the list and therefore out of orderCount.
        if (remaining == 0)
            continue;
        outstanding += remaining;
        orders.push_back(JsonValue(JsonValue::Object{{"documentId", order.documentId},
                                                     {"orderNumber", order.orderNumber},
                                                     {"date", order.date},
                                                     {"status", "pending"},
                                                     {"totalCents", order.totalCents},
                                                     {"paidCents", order.paidCents},
                                                     {"remainingCents", remaining}}));
    }
    // The size is read here because the array is moved into the reply below.
    const int64_t count = int64_t(orders.size());
    // Without a clock the date is a fixed one, so two statements of the same state are equal.
    return data(JsonValue(JsonValue::Object{
        {"generatedAt", clock ? clock->now().toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("2026-01-15T10:20:30.125Z")},
        {"currency", customer.currency},
        {"locale", "es_MX"},
        {"timezone", "America/Mexico_City"},
        {"business", business},
        {"customer", JsonValue(JsonValue::Object{{"documentId", customerID}, {"name", customer.name}})},
        {"orders", JsonValue(std::move(orders))},
        {"summary", JsonValue(JsonValue::Object{{"orderCount", count},
                                                {"orderOutstandingCents", outstanding},
                                                {"accountBalanceCents", customer.accountBalanceCents},
                                                {"totalDebtCents", outstanding + customer.accountBalanceCents}})},
    }));
}

Reply FakeServiceCredit::statementReply(const QString& customerID, const FakeService::Request& request) const
{
    // Any other format, or none, gets the document reply below, with data naming the customer.
    if (request.queryValue(QStringLiteral("format")) == QStringLiteral("json"))
        return Reply::json(200, statement(customerID));
    JsonValue reply = FakeServiceOperations::documentReply(QStringLiteral("estado.pdf"));
    reply.set("data", JsonValue(JsonValue::Object{{"customer", JsonValue(JsonValue::Object{{"documentId", customerID}})}}));
    return Reply::json(200, reply);
}

void FakeServiceCredit::payElsewhere(const QString& customerID, const QByteArray& body, const QString& branchID)
{
    apply(customerID, body, branchID);
}

std::optional<JsonValue> FakeServiceCredit::apply(const QString& customerID, const QByteArray& bytes,
                                                  const QString& branchID)
{
    const JsonValue body = parseJson(bytes);
    const QString key = body.find("idempotencyKey")->toQString();
    // The key is looked up before the amount is checked: a repeat must get its receipt even when
    // the debt it paid is gone and the amount would now be refused.
    const auto known = std::find_if(m_applied.begin(), m_applied.end(),
                                    [&](const Applied& made) { return made.key == key; });
    if (known != m_applied.end())
        return known->receipt;
    const int64_t amount = *body.find("amountCents")->exactInteger();
    // A payment may clear the whole debt but not exceed it. This bound also means that what the
    // orders leave over fits in the account balance.
    if (amount < 1 || amount > debt(customerID))
        return std::nullopt;
    Customer& customer = m_customers.at(customerID);
    // The oldest debts first, then the account's own.
    int64_t left = amount;
    JsonValue::Array allocations;
    // This is a working copy, walked in the order given. Nothing sorts it, so the source has to
    // list the oldest order first.
    std::vector<Order> orders = ordersNow(customerID);
    for (Order& order : orders) {
        // With 5000 and 3000 cents owed on two orders and 2000 on the account, a payment of 9000
        // gives shares of 5000 and 3000 and leaves 1000 for the account.
        const int64_t share = std::min(left, order.totalCents - order.paidCents);
        if (share <= 0)
            continue;
        // The share has to be written back to wherever the orders live: through payOrder, or into
        // the stored order with the same documentId, as the loop variable is only a copy.
        if (payOrder)
            payOrder(order.documentId, share, body);
        else
            for (Order& kept : customer.orders)
                if (kept.documentId == order.documentId)
                    kept.paidCents += share;
        left -= share;
        allocations.push_back(JsonValue(JsonValue::Object{
            {"documentId", order.documentId}, {"orderNumber", order.orderNumber}, {"amountCents", share}}));
    }
    customer.accountBalanceCents -= left;
    const bool cash = body.find("method")->toQString() == u"cash";
    // Built after the shares and the balance are written, so customerBalanceCents is the debt that
    // remains. The number in documentId counts from 1, as this payment is not yet in m_applied.
    JsonValue receipt(JsonValue::Object{
        {"documentId", QStringLiteral("abono-%1").arg(m_applied.size() + 1)},
        {"createdAt", clock ? clock->now().toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("2026-01-15T10:25:00.000Z")},
        {"customerDocumentId", customerID},
        {"branchDocumentId", branchID},
        {"amountCents", amount},
        {"method", *body.find("method")},
        {"reference", cash ? JsonValue() : *body.find("reference")},
        {"appliedOrders", JsonValue(std::move(allocations))},
        {"standaloneAmountCents", left},
        {"customerBalanceCents", debt(customerID)},
    });
    // Recorded before onApplied runs, so the hook already sees this payment in applied(). A
    // repeated key returned earlier and does not run the hook.
    m_applied.push_back({customerID, key, amount, bytes, receipt});
    if (onApplied)
        onApplied();
    return receipt;
}

Reply FakeServiceCredit::pay(const QString& customerID, const FakeService::Request& request)
{
    // Taking the fault also clears it. A reply given here leaves the key unrecorded, so a retry
    // with the same key still applies the payment.
    if (std::optional<Reply> early = std::exchange(beforePayment, std::nullopt))
        return *early;
    if (eachBeforePayment)
        if (std::optional<Reply> early = eachBeforePayment())
            return *early;
    const std::optional<JsonValue> receipt =
        apply(customerID, request.body, request.queryValue(QStringLiteral("branch")).value_or(QString()));
    // A refusal ends here, leaving afterPayment set for a later payment.
    if (!receipt)
        return Reply::json(422, JsonValue::emptyObject());
    // The payment is recorded by now, so a retry after this reply gets the stored receipt instead
    // of paying twice.
    if (std::optional<Reply> late = std::exchange(afterPayment, std::nullopt))
        return *late;
    if (eachAfterPayment)
        if (std::optional<Reply> late = eachAfterPayment())
            return *late;
    return Reply::json(201, data(JsonValue(JsonValue::Object{{"receipt", *receipt}})));
}

Reply FakeServiceCredit::lookup(const QString& customerID, const FakeService::Request& request)
{
    if (std::optional<Reply> answer = std::exchange(nextLookup, std::nullopt))
        return *answer;
    const QString key = QString::fromUtf8(request.header("Idempotency-Key").value_or(QByteArray()));
    // Both customer and key must match. No match is still a 200, with a default JsonValue as data,
    // so the caller tells the cases apart by the data and not by the status.
    for (const Applied& made : m_applied)
        if (made.customerID == customerID && made.key == key)
            return Reply::json(200, data(made.receipt));
    return Reply::json(200, data(JsonValue()));
}

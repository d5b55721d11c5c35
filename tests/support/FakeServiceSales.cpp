/*
 * Keeps each order as the exact bytes of its create request and works out everything else on
 * reading: status, paid and remaining come from those bytes plus the settled card charges, the
 * payments on account and the cancellations held beside them. A create goes through apply(), which
 * checks the body and its idempotency key, and then keep(), which stores the order and opens its
 * own routes. A card charge passes through charge(), then settleCharges(), and only then do
 * recover() and the order's reads show it as paid. Hooks placed before and after each change let a
 * test lose the request or just the reply. The report, the home figures and the best sellers are
 * drawn from the same orders.
 */
#include "support/FakeServiceSales.h"

#include <algorithm>
#include <utility>

#include "domain/ZeltoDecimal.h"
#include "platform/JsonStreamWriter.h"

namespace {

using Reply = FakeService::Reply;

// Looks at each level of objects and arrays, so a key repeated deep inside a payment or a line is
// found too. Plain values give false.
bool repeatsAKey(const JsonValue& value)
{
    if (value.isObject()) {
        if (value.hasDuplicateKeys())
            return true;
        for (const auto& [key, member] : value.object())
            if (repeatsAKey(member))
                return true;
    }
    if (value.isArray())
        for (const JsonValue& item : value.array())
            if (repeatsAKey(item))
                return true;
    return false;
}

// A customer's name as the report gives it: her first and last names, or
// her id when the order names her by it alone.
QString nameOf(const JsonValue& customer)
{
    QStringList names;
    // A missing or empty part is skipped, so one name alone is joined without a stray space. If
    // both are missing the id must be there, as it is dereferenced.
    for (const char* key : {"firstName", "lastName"})
        if (const JsonValue* name = customer.find(key); name && name->isString() && !name->toQString().isEmpty())
            names << name->toQString();
    return names.isEmpty() ? customer.find("documentId")->toQString() : names.join(u' ');
}

// The same amount in either of the two forms a client has to accept: 1250 or "1250".
JsonValue money(int64_t cents, bool asText)
{
    return asText ? JsonValue(QString::number(cents)) : JsonValue(cents);
}

// Turns a decimal amount into cents, 12.5 into 1250. The result is dereferenced, so the amount
// must be one that can be expressed in whole cents.
int64_t cents(const JsonValue& amount)
{
    return *amount.scaledInteger(2);
}

}  // namespace

// Sets up the routes that exist without any order; those of a single order are added by keep().
// The handlers hold `this`, so the object must stay at its address while they can be called.
FakeServiceSales::FakeServiceSales(FakeServiceOperations& operations) : m_operations(operations)
{
    m_operations.answer("POST", QStringLiteral("/api/mobile/pos/orders"), [this](const auto& request) { return create(request); });
    m_operations.answer("GET", QStringLiteral("/api/mobile/pos/orders"), [this](const auto& request) { return history(request); });
    m_operations.answer("GET", QStringLiteral("/api/mobile/home"), [this](const auto& request) { return overview(request); });
    m_operations.answer("POST", QStringLiteral("/api/mobile/clip/payment"), [this](const auto& request) { return charge(request); });
    m_operations.answer("POST", QStringLiteral("/api/mobile/pos/terminal-recovery"),
                        [this](const auto& request) { return recover(request); });
    // A starting value only: the handler below reads the member at each request, so a test can
    // replace it at any time.
    availability = parseJson(R"({"cardProvider":"clip","manualCardEnabled":true,"terminals":[)"
                             R"({"key":"clip:T-1","provider":"clip","reference":"T-1","label":"Caja 1","enabled":true,)"
                             R"("configured":true,"assignment":"branch"}],)"
                             R"("tenantId":"tenant-1","branchDocumentId":"branch-1","userId":"user-1"})");
    m_operations.answer("GET", QStringLiteral("/api/mobile/pos/card/availability"),
                        [this](const auto&) { return Reply::json(200, availability); });
}

// Prices the lines of a request, with the tax cut to whole cents on each line and then summed. It
// needs `lines`, each with an `id`, which is echoed so that the client can match the results.
JsonValue FakeServiceSales::quoteReply(const JsonValue& request, int64_t taxPercent)
{
    JsonValue::Array lines;
    int64_t subtotal = 0, tax = 0;
    for (const JsonValue& line : request.find("lines")->array()) {
        // A missing, non-numeric or fractional value counts as 0, so a line without a discount is
        // simply not discounted.
        const auto whole = [&line](std::string_view key) {
            const JsonValue* value = line.find(key);
            return value && value->isNumber() ? value->exactInteger().value_or(0) : int64_t(0);
        };
        const int64_t net = whole("price") * whole("qty") - whole("discountCents");
        // Integer division drops the fraction: 999 at 16 % is 159.84 and becomes 159.
        const int64_t added = net * taxPercent / 100;
        subtotal += net;
        tax += added;
        lines.push_back(JsonValue(JsonValue::Object{
            {"id", *line.find("id")}, {"net", JsonValue(net)}, {"tax", JsonValue(added)}, {"gross", JsonValue(net + added)}}));
    }
    return JsonValue(JsonValue::Object{{"subtotal", JsonValue(subtotal)},
                                       {"taxTotal", JsonValue(tax)},
                                       {"total", JsonValue(subtotal + tax)},
                                       {"context", JsonValue(JsonValue::Object{{"quoteHash", JsonValue(kQuoteHash)}})},
                                       {"lines", JsonValue(std::move(lines))},
                                       {"taxSummary", JsonValue::emptyArray()}});
}

// Moves the charges to paid, as if the customers had now used their cards. While the provider is
// silent nothing moves, and the charges stay pending for a later call.
void FakeServiceSales::settleCharges()
{
    if (providerSilent)
        return;
    // Pending amounts are not removed, so a second call writes the same figures again and pays
    // nothing twice. There is one amount for each order, that of its latest charge.
    for (const auto& [documentID, cents] : m_charged)
        m_settled[documentID] = cents;
    for (auto& [intent, attempt] : m_attempts)
        if (!attempt.declined && !attempt.voided && !attempt.taken) {
            // Marks the attempt so that a further call does not count it again. Two live attempts
            // on one order both count, so a card charged twice shows as 2 even though the order
            // holds a single settled amount.
            attempt.taken = true;
            ++m_taken[attempt.folio];
        }
}

// Starts a charge on the order whose folio the request gives. An unknown folio is refused before
// an attempt is counted.
Reply FakeServiceSales::charge(const FakeService::Request& request)
{
    const JsonValue json = parseJson(request.body);
    const QString folio = json.find("reference")->toQString();
    const auto order = std::find_if(m_orders.begin(), m_orders.end(), [&](const auto& entry) { return entry.second.folio == folio; });
    if (order == m_orders.end())
        return Reply::json(404, JsonValue(JsonValue::Object{{"error", JsonValue(JsonValue::Object{{"code", QString("ORDER_NOT_FOUND")}})}}));
    // Counted for each folio, so every attempt has an id of its own: the second on F-3 is
    // "pinpad-F-3-00000002".
    const int attempt = ++m_charges[folio];
    const QString intent = QStringLiteral("pinpad-%1-%2").arg(folio).arg(attempt, 8, 10, QChar('0'));
    const bool declined = std::exchange(declineNextCharge, false);
    // Recorded before any fault is returned, so an attempt whose reply was lost can still be found
    // by recover(). It starts with no cancellation asked, not voided and not taken.
    m_attempts[intent] = {order->second.documentID, folio, declined, false, false, false};
    // A decline also drops the amount an earlier attempt on the same order left pending.
    if (declined)
        m_charged.erase(order->second.documentID);
    else
        m_charged[order->second.documentID] = cents(*json.find("amount"));
    // By now the charge stands: an error given here is a lost reply, and settleCharges() can still
    // take the money.
    if (auto fault = std::exchange(chargeFault, std::nullopt))
        return *fault;
    // Asked only when no single fault was set, so the single one takes precedence.
    if (eachCharge)
        if (auto fault = eachCharge())
            return *fault;
    return Reply::json(200, JsonValue(JsonValue::Object{{"providerIntentId", intent}, {"status", QString("pending")}}));
}

// Answers what became of an attempt, and takes the request to cancel it. The cases are tried in
// order: paid, provider silent, declined or already cancelled, newly cancelled, and else still
// pending.
Reply FakeServiceSales::recover(const FakeService::Request& request)
{
    const JsonValue json = parseJson(request.body);
    const QString action = json.find("action")->toQString();
    const QString intent = json.find("providerIntentId")->toQString();
    // Noted before the lookup, so questions about unknown attempts are on record too.
    recoveries << action;
    const auto attempt = m_attempts.find(intent);
    if (attempt == m_attempts.end())
        return Reply::json(404, JsonValue(JsonValue::Object{{"error", JsonValue(JsonValue::Object{{"code", QString("INTENT_NOT_FOUND")}})}}));
    Attempt& known = attempt->second;
    // Settlement is held by order, not by attempt, so once the order is settled each of its
    // attempts that was not declined reads as paid.
    const bool paid = !known.declined && m_settled.contains(known.orderID);
    QString status = QStringLiteral("pending");
    QString message = QStringLiteral("El cobro sigue en la terminal.");
    // Payment comes first: a cancellation that arrives after the money was taken gets "paid" and
    // is not recorded.
    if (paid) {
        status = QStringLiteral("paid");
        message = QStringLiteral("Pago aprobado.");
    } else if (providerSilent) {
        // The service asked the provider and heard nothing back.
        known.cancelRequested = known.cancelRequested || action == QLatin1String("cancel");
        // The wish to cancel is remembered during the silence, so it takes effect once the
        // provider answers again. Until then the status stays "pending".
        message = QStringLiteral("El proveedor de la terminal no ha respondido.");
    } else if (known.declined || known.cancelRequested) {
        // A cancellation goes through by the next question about it.
        status = QStringLiteral("not_charged");
        message = QStringLiteral("La terminal no cobró.");
        // Takes the pending amount away and voids the attempt, so that a later settleCharges()
        // neither pays the order with it nor counts it as taken.
        m_charged.erase(known.orderID);
        known.voided = true;
    } else if (action == QLatin1String("cancel")) {
        // The first cancel is only noted and still answers "pending"; the next request, with any
        // action, finds the flag and answers "not_charged". Clients therefore have to ask again.
        known.cancelRequested = true;
        message = QStringLiteral("Cancelación solicitada en la terminal.");
    }
    // Order, reference and amount are echoed from the request, which must carry them, and not
    // looked up.
    JsonValue reply(JsonValue::Object{{"status", status},
                                      {"providerIntentId", intent},
                                      {"orderDocumentId", *json.find("orderDocumentId")},
                                      {"reference", *json.find("reference")},
                                      {"amountCents", *json.find("amountCents")},
                                      {"cancelRequested", JsonValue(known.cancelRequested)},
                                      {"message", message}});
    // A transaction id exists only for money taken. It is built from the folio just as readBack()
    // and cardPayments() build it, so the three can be matched.
    if (paid) {
        const auto order = std::find_if(m_orders.begin(), m_orders.end(),
                                        [&](const auto& entry) { return entry.second.documentID == known.orderID; });
        reply.append("transactionId", QString("TX-" + order->second.folio));
    }
    return Reply::json(200, reply);
}

// Makes an unpaid order through the same checks as a real create, without the create hooks. Its
// body has no lines, so the read-back shows no items. at() throws if `settleOrder` refused the
// order.
FakeServiceSales::Order FakeServiceSales::makeOpenOrder(int64_t totalCents, const std::optional<QString>& customerID)
{
    // Numbered by the orders kept so far, so each call gets a new key and does not count as a
    // repeat of the one before.
    const QString key = QStringLiteral("elsewhere-%1").arg(m_orders.size() + 1);
    JsonValue body(JsonValue::Object{{"cod", JsonValue(false)},
                                     {"expectedQuoteHash", QString(kQuoteHash)},
                                     {"expectedTotalCents", JsonValue(totalCents)},
                                     {"idempotencyKey", key},
                                     {"payments", JsonValue::emptyArray()}});
    if (customerID)
        body.set("customer", JsonValue(JsonValue::Object{{"documentId", *customerID}}));
    // apply() refuses bodies whose bytes are not canonical, so keys have to be sorted and slashes
    // escaped here just as a client does it.
    JsonStreamWriter writer({.sortedKeys = true, .escapeSlashes = true});
    writer.value(body);
    makeElsewhere(writer.takeBytes());
    return m_orders.at(key);
}

// Records a payment made at another register. It takes no hooks and checks neither the amount nor
// the status, and it leaves no idempotency key behind, so no later request can be a repeat of it.
// An unknown order is ignored.
void FakeServiceSales::payOnAccountElsewhere(const QString& orderID, int64_t cents, const QString& method,
                                             const QString& transactionID)
{
    const auto order = std::find_if(m_orders.begin(), m_orders.end(),
                                    [&](const auto& entry) { return entry.second.documentID == orderID; });
    if (order == m_orders.end())
        return;
    // Read before the payment is added, since the receipt is worked out from the figures before
    // it. Money is asked for as numbers because exactInteger() reads it.
    const JsonValue data = current(order->second, false);
    const int64_t remaining = data.find("remaining")->exactInteger().value_or(0);
    const int64_t paid = data.find("paid_cents")->exactInteger().value_or(0);
    // The number runs over the payments of all orders, so these ids are unique across them.
    JsonValue payment(JsonValue::Object{{"documentId", QStringLiteral("abono-%1").arg(m_onAccount.size() + 1)},
                                        {"transactionId", transactionID},
                                        {"amount", JsonValue(cents)},
                                        {"method", method},
                                        {"status", QString("completed")},
                                        {"purpose", QString("credit_settlement")},
                                        {"createdAt", (clock ? *clock : ZeltoClock::system()).now().toUTC().toString(Qt::ISODateWithMs)}});
    // The receipt freezes the state right after this payment. With 2000 paid and 8000 remaining, a
    // payment of 3000 gives paid 5000 and remaining 5000, and later payments do not alter it.
    JsonValue receipt(JsonValue::Object{
        {"payment", std::move(payment)},
        {"order", JsonValue(JsonValue::Object{{"documentId", orderID},
                                              {"orderNumber", order->second.folio},
                                              {"total", *data.find("total")},
                                              {"paid", JsonValue(paid + cents)},
                                              {"remaining", JsonValue(remaining - cents)}})},
        {"branch", JsonValue(JsonValue::Object{{"documentId", QString("branch-1")}})},
        {"tenant", JsonValue(JsonValue::Object{{"tenantId", QString("tenant-1")}})},
    });
    m_onAccount.push_back({orderID, QByteArray(), std::move(receipt)});
}

// Built from the order's present state, so a payment or cancellation made after the sale shows in
// the report.
JsonValue FakeServiceSales::reportRow(const Order& order) const
{
    const JsonValue data = current(order, false);
    const auto cents = [&](const char* key) { return data.find(key)->exactInteger().value_or(0); };
    JsonValue::Array methods;
    QStringList seen;
    for (const JsonValue& payment : data.find("payments")->array()) {
        // The report does not tell debit from credit: both become "card", and a sale paid with the
        // two lists it once.
        QString method = payment.find("payment_method")->toQString();
        if (method == QLatin1String("debit_card") || method == QLatin1String("credit_card"))
            method = QStringLiteral("card");
        if (!seen.contains(method)) {
            seen << method;
            methods.push_back(JsonValue(method));
        }
    }
    // The stored body tells whether there is a customer, but her name is taken from the current
    // data, where `customerOf` may have replaced it.
    const JsonValue body = parseJson(order.body);
    const JsonValue* customer = body.find("customer");
    // The report's word for a paid order differs from the one in the order's own read.
    QString status = data.find("order_status")->toQString();
    if (status == QLatin1String("complete"))
        status = QStringLiteral("completed");
    return JsonValue(JsonValue::Object{
        {"documentId", order.documentID},
        {"orderNumber", order.folio},
        {"date", order.createdAt.toUTC().toString(Qt::ISODateWithMs)},
        {"status", status},
        {"customerName", customer ? nameOf(*data.find("customer")) : QString()},
        {"totalCents", cents("total")},
        {"paidCents", cents("paid_cents")},
        {"remainingCents", cents("remaining")},
        {"paymentMethods", JsonValue(std::move(methods))},
        {"imported", order.migrated.has_value()},
    });
}

// Puts an order together in layers: its body and the settled card amount first, then the payments
// on account and the final status, then the customer. Nothing is stored, so each call reflects the
// state at that moment.
JsonValue FakeServiceSales::current(const Order& order, bool moneyAsText) const
{
    const auto settled = m_settled.find(order.documentID);
    // An imported order brings its own tax; otherwise the hook works it out from the body, and
    // without a hook it is 0.
    const int64_t tax = order.migrated ? order.migrated->taxCents : taxOf ? taxOf(parseJson(order.body)) : 0;
    JsonValue data = followed(order, readBack(order, moneyAsText, settled == m_settled.end() ? 0 : settled->second, tax),
                              moneyAsText);
    // The hook replaces the whole customer, looked up by the id the body gave.
    if (const JsonValue* customer = data.find("customer"); customer && customerOf)
        data.set("customer", customerOf(customer->find("documentId")->toQString()));
    return data;
}

// Adds the payments on account to data from readBack() and sets paid, remaining and status anew.
// `moneyAsText` must be the value the data was built with, or one reply would mix the two forms.
JsonValue FakeServiceSales::followed(const Order& order, JsonValue data, bool moneyAsText) const
{
    int64_t paid = 0;
    JsonValue payments = *data.find("payments");
    for (const OnAccount& payment : m_onAccount) {
        if (payment.orderID != order.documentID)
            continue;
        // The receipt is the only record of the payment, so the row here and the receipt a client
        // got cannot differ in amount.
        const JsonValue& made = *payment.receipt.find("payment");
        paid += made.find("amount")->exactInteger().value_or(0);
        JsonValue row(JsonValue::Object{{"documentId", *made.find("documentId")},
                                        {"payment_method", *made.find("method")},
                                        {"payment_status", QString("complete")},
                                        {"amount", money(made.find("amount")->exactInteger().value_or(0), moneyAsText)},
                                        {"purpose", *made.find("purpose")},
                                        {"transaction_id", *made.find("transactionId")}});
        payments.push(std::move(row));
    }
    data.set("payments", std::move(payments));
    // The figures may already be digit strings at this point, so both forms are read.
    const auto amount = [&](const char* key) {
        const JsonValue* value = data.find(key);
        return value->isString() ? value->toQString().toLongLong() : value->exactInteger().value_or(0);
    };
    // With 4000 paid and 6000 remaining, payments of 6000 give 10000 and 0, and the order turns
    // complete.
    const int64_t nowPaid = amount("paid_cents") + paid;
    const int64_t remaining = amount("remaining") - paid;
    data.set("paid_cents", money(nowPaid, moneyAsText));
    data.set("remaining", money(remaining, moneyAsText));
    // The status is chosen in this order: a cancellation wins over a full payment, and an open
    // order is "cod_pending" or "pending" by the flag in its body.
    const bool cod = parseJson(order.body).find("cod")->toBool();
    data.set("order_status", QString(m_canceled.contains(order.documentID) ? "canceled"
                                     : remaining == 0                      ? "complete"
                                     : cod                                 ? "cod_pending"
                                                                           : "pending"));
    return data;
}

// Takes a payment on an open order, once for each idempotency key. The order passed in gives only
// its id, folio and body; what is owed is worked out afresh from the shared state.
Reply FakeServiceSales::payOnAccount(const Order& order, const FakeService::Request& request)
{
    // Stops before anything is recorded, so a retry with the same key counts as the first. The
    // repeating hook is asked only when no single reply was set.
    std::optional<Reply> early = std::exchange(beforePayment, std::nullopt);
    if (!early && eachBeforePayment)
        early = eachBeforePayment();
    if (early)
        return *early;
    const JsonValue json = parseJson(request.body);
    const QString key = json.find("idempotencyKey")->toQString();
    const auto refuse = [](const char* code) {
        return Reply::json(422, JsonValue(JsonValue::Object{{"error", JsonValue(JsonValue::Object{{"code", QString(code)}})}}));
    };
    // A key belongs to one body, byte for byte, and one order. A true repeat gets the first
    // receipt back with 201, adds no payment and does not reach the hooks after payment, even if
    // the order has been paid off since.
    if (const auto known = m_onAccountByKey.find(key); known != m_onAccountByKey.end()) {
        if (known->second.body != request.body || known->second.orderID != order.documentID)
            return refuse("IDEMPOTENCY_KEY_REUSED");
        return Reply::json(201, JsonValue(JsonValue::Object{
                                    {"data", JsonValue(JsonValue::Object{{"receipt", known->second.receipt}})}}));
    }
    const JsonValue data = current(order, false);
    const int64_t total = data.find("total")->exactInteger().value_or(0);
    const int64_t paid = data.find("paid_cents")->exactInteger().value_or(0);
    const int64_t remaining = data.find("remaining")->exactInteger().value_or(0);
    const JsonValue* amountValue = json.find("amountCents");
    // A missing or wrongly typed amount becomes 0, which the range check below refuses.
    const int64_t amount = amountValue && amountValue->isNumber() ? amountValue->exactInteger().value_or(0) : 0;
    const QString status = data.find("order_status")->toQString();
    const JsonValue* confirmed = json.find("confirmed");
    // Leaves out complete and cancelled orders. The test stands after the key lookup, so repeating
    // the payment that completed an order is not refused.
    if (status != QLatin1String("pending") && status != QLatin1String("cod_pending"))
        return refuse("ORDER_NOT_PAYABLE");
    // The amount may be anything from 1 to the remainder: with 5000 owed, 5000 passes and 5001
    // does not. `confirmed` has to be a real true; a missing key or the text "true" is refused.
    if (amount < 1 || amount > remaining || !confirmed || !confirmed->isBool() || !confirmed->toBool())
        return refuse("INVALID_PAYMENT");
    // The request spells the key `transactionID` and the receipt `transactionId`; both it and
    // `method` must be in the request.
    JsonValue payment(JsonValue::Object{{"documentId", QStringLiteral("abono-%1").arg(m_onAccount.size() + 1)},
                                        {"transactionId", *json.find("transactionID")},
                                        {"amount", JsonValue(amount)},
                                        {"method", *json.find("method")},
                                        {"status", QString("completed")},
                                        {"purpose", QString("credit_settlement")},
                                        {"createdAt", (clock ? *clock : ZeltoClock::system()).now().toUTC().toString(Qt::ISODateWithMs)}});
    if (const JsonValue* reference = json.find("reference"))
        payment.append("reference", *reference);
    JsonValue receipt(JsonValue::Object{
        {"payment", std::move(payment)},
        {"order", JsonValue(JsonValue::Object{{"documentId", order.documentID},
                                              {"orderNumber", order.folio},
                                              {"total", JsonValue(total)},
                                              {"paid", JsonValue(paid + amount)},
                                              {"remaining", JsonValue(remaining - amount)}})},
        {"branch", JsonValue(JsonValue::Object{{"documentId", QString("branch-1")}})},
        {"tenant", JsonValue(JsonValue::Object{{"tenantId", QString("tenant-1")}})},
    });
    // Stored in the list and under its key before the late hooks run, so that after a lost reply
    // the retry finds this payment instead of paying again.
    const OnAccount made{order.documentID, request.body, receipt};
    m_onAccount.push_back(made);
    m_onAccountByKey.emplace(key, made);
    // An error from here on is a lost reply only, as the payment already counts.
    std::optional<Reply> late = std::exchange(afterPayment, std::nullopt);
    if (!late && eachAfterPayment)
        late = eachAfterPayment();
    if (late)
        return *late;
    return Reply::json(201, JsonValue(JsonValue::Object{{"data", JsonValue(JsonValue::Object{{"receipt", receipt}})}}));
}

// Cancels whatever the order's status, and lists an id once however often it is called. current()
// reads this list, so the change shows at once.
void FakeServiceSales::cancelElsewhere(const QString& documentID)
{
    if (!m_canceled.contains(documentID))
        m_canceled << documentID;
}

// Any PUT on the order's route cancels it, as the request body is not looked at. A fault before
// leaves the order as it was; one after leaves it cancelled with the reply lost. Repeating the
// call answers 200 again.
Reply FakeServiceSales::cancelOrder(const Order& order)
{
    if (auto fault = std::exchange(beforeCancel, std::nullopt))
        return *fault;
    cancelElsewhere(order.documentID);
    if (auto fault = std::exchange(afterCancel, std::nullopt))
        return *fault;
    return Reply::json(200, JsonValue(JsonValue::Object{{"data", current(order, false)}}));
}

// Lists what was paid after checkout: the receipts on account as they were issued, then the
// settled card charge if there is one. Payments sent in the create body are not included.
Reply FakeServiceSales::cardPayments(const Order& order) const
{
    JsonValue::Array rows;
    for (const OnAccount& payment : m_onAccount)
        if (payment.orderID == order.documentID)
            rows.push_back(payment.receipt);
    // The row carries the amount that was settled and the total from the body, which need not be
    // equal when the card paid only a part.
    if (const auto settled = m_settled.find(order.documentID); settled != m_settled.end()) {
        const int64_t total = parseJson(order.body).find("expectedTotalCents")->exactInteger().value_or(0);
        rows.push_back(JsonValue(JsonValue::Object{
            {"payment", JsonValue(JsonValue::Object{{"documentId", QString("pay-" + order.documentID)},
                                                    {"transactionId", QString("TX-" + order.folio)},
                                                    {"amount", JsonValue(settled->second)},
                                                    {"method", QString("credit_card")},
                                                    {"status", QString("completed")},
                                                    {"purpose", QString("checkout")}})},
            {"order", JsonValue(JsonValue::Object{{"documentId", order.documentID}, {"total", JsonValue(total)}})},
            {"branch", JsonValue(JsonValue::Object{{"documentId", QString("branch-1")}})},
            {"tenant", JsonValue(JsonValue::Object{{"tenantId", QString("tenant-1")}})},
        }));
    }
    return Reply::json(200, JsonValue(JsonValue::Object{{"data", JsonValue(std::move(rows))}}));
}

// Gives what was bought without the key it was sent under, so two creates that differ only in
// their idempotency key compare equal. Sorted keys make the order they were sent in irrelevant.
QByteArray FakeServiceSales::purchase(const QByteArray& body)
{
    JsonValue json = parseJson(body);
    JsonValue::Object kept;
    for (const auto& [key, value] : json.object())
        if (key != "idempotencyKey")
            kept.emplace_back(key, value);
    JsonStreamWriter writer({.sortedKeys = true, .escapeSlashes = true});
    writer.value(JsonValue(std::move(kept)));
    return writer.takeBytes();
}

// Tells why a body is not in canonical form, or nothing when it is. apply() compares repeats byte
// for byte, which works only if one purchase has one spelling.
std::optional<QString> FakeServiceSales::nonCanonical(const QByteArray& body)
{
    JsonValue json;
    try {
        json = parseJson(body);
    } catch (const JsonError&) {
        return QStringLiteral("not JSON");
    }
    if (!json.isObject())
        return QStringLiteral("not an object");
    if (repeatsAKey(json))
        return QStringLiteral("a key named twice");
    // Amounts are checked on the text of the number, as its value would not show the difference:
    // 12.5 passes and 12.50 does not.
    if (const JsonValue* payments = json.find("payments"); payments && payments->isArray())
        for (const JsonValue& payment : payments->array()) {
            const JsonValue* amount = payment.find("amount");
            const auto decimal = amount && amount->isNumber() ? ZeltoDecimal::parse(amount->numberText()) : std::nullopt;
            if (!decimal || decimal->toString() != amount->numberText())
                return QStringLiteral("an amount not in its shortest form");
        }
    // Writing the parsed value again and comparing bytes finds unsorted keys, white space and bare
    // slashes in one go, though not which of them it was.
    JsonStreamWriter writer({.sortedKeys = true, .escapeSlashes = true});
    writer.value(json);
    if (writer.takeBytes() != body)
        return QStringLiteral("keys out of order, white space or \"/\" not escaped");
    return std::nullopt;
}

// The single fault goes before the repeating one, and either hides the order without changing it.
Reply FakeServiceSales::read(const Order& order, bool moneyAsText)
{
    if (auto fault = std::exchange(readBackFault, std::nullopt))
        return *fault;
    if (eachReadBack)
        if (auto fault = eachReadBack())
            return *fault;
    return Reply::json(200, JsonValue(JsonValue::Object{{"data", current(order, moneyAsText)}}));
}

// Hooks before apply() lose the request, hooks after it lose just the reply. A client that resends
// after the second kind must get the same order back.
Reply FakeServiceSales::create(const FakeService::Request& request)
{
    std::optional<Reply> early = std::exchange(beforeCreate, std::nullopt);
    if (!early && eachBeforeCreate)
        early = eachBeforeCreate();
    if (early) {
        // A held request is kept so that applyHeldCreates() can let it arrive late, possibly after
        // the client has already resent it.
        if (early->kind == Reply::Kind::hold)
            m_heldCreates.push_back(request);
        return *early;
    }
    bool repeated = false;
    if (auto refusal = apply(request, repeated))
        return *refusal;
    // The order exists by now, and a repeated create passes through these hooks as well.
    if (auto fault = std::exchange(afterCreate, std::nullopt))
        return *fault;
    if (eachAfterCreate)
        if (auto fault = eachAfterCreate())
            return *fault;
    // apply() accepted the body, so the key is in the map, whether from this request or from an
    // earlier one.
    const Order& order = m_orders.at(parseJson(request.body).find("idempotencyKey")->toQString());
    JsonValue data(JsonValue::Object{{"documentId", order.documentID}, {"order_number", order.folio}});
    if (repeated)
        data.append("deduplicated", JsonValue(true));
    // The first create answers 201; a repeat answers 200 with the same ids and `deduplicated`.
    return Reply::json(repeated ? 200 : 201, JsonValue(JsonValue::Object{{"data", std::move(data)}}));
}

// The one way in for creates from the route, from elsewhere and from held requests. It returns a
// reply only to refuse; `repeated` tells the caller that the order was there already.
std::optional<Reply> FakeServiceSales::apply(const FakeService::Request& request, bool& repeated)
{
    if (const auto reason = nonCanonical(request.body)) {
        // Kept so that a test can see a malformed body even where the reply is dropped.
        refusals << *reason;
        return Reply::json(400, JsonValue(JsonValue::Object{{"error", JsonValue(JsonValue::Object{{"message", *reason}})}}));
    }
    const JsonValue json = parseJson(request.body);
    const QString key = json.find("idempotencyKey")->toQString();
    const auto known = m_orders.find(key);
    // The same key with other bytes is a different purchase and is refused; the first order stays
    // as it is.
    if (known != m_orders.end() && known->second.body != request.body)
        return Reply::json(422, JsonValue(JsonValue::Object{{"error", JsonValue(JsonValue::Object{{"code", QString("IDEMPOTENCY_KEY_REUSED")}})}}));
    repeated = known != m_orders.end();
    if (!repeated) {
        // With two orders kept, the next is ord-3 with folio F-3.
        const int number = int(m_orders.size()) + 1;
        Order order{QStringLiteral("ord-%1").arg(number), QStringLiteral("F-%1").arg(number), request.body,
                    (clock ? *clock : ZeltoClock::system()).now(), std::nullopt};
        // May still refuse the order. As nothing is stored yet, the key stays free and the next
        // order takes the same number. A repeat does not get here, so the hook settles an order
        // once.
        if (settleOrder)
            if (std::optional<Reply> refused = settleOrder(json, order.documentID, order.folio))
                return refused;
        keep(key, order);
    }
    return std::nullopt;
}

// Stores the order under its key for lookups and in order of arrival for the reports, then opens
// its routes.
void FakeServiceSales::keep(const QString& key, const Order& order)
{
    m_orders.emplace(key, order);
    m_applied.push_back(order);
    // Counted after the insertion, so the first order reads with integers, the second with digit
    // strings, and so on. The choice is captured by the route, and an order's own read keeps one
    // form.
    const bool asText = m_orders.size() % 2 == 0;
    // The handlers hold a copy of the order. That is enough, because what changes later is kept
    // outside it and found by its id.
    m_operations.answer("GET", QStringLiteral("/api/mobile/pos/orders/") + order.documentID,
                        [this, order, asText](const auto&) { return read(order, asText); });
    m_operations.answer("GET", QStringLiteral("/api/mobile/pos/orders/%1/credit-payments").arg(order.documentID),
                        [this, order](const auto&) { return cardPayments(order); });
    m_operations.answer("POST", QStringLiteral("/api/mobile/pos/orders/%1/credit-payments").arg(order.documentID),
                        [this, order](const auto& request) { return payOnAccount(order, request); });
    m_operations.answer("PUT", QStringLiteral("/api/mobile/pos/orders/") + order.documentID,
                        [this, order](const auto&) { return cancelOrder(order); });
}

// Puts in an order with a date of its own, past the checks of the body and past `settleOrder`. It
// still takes the next number and gets the same routes as any other.
const FakeServiceSales::Order& FakeServiceSales::importOrder(const QByteArray& body, const QDateTime& createdAt,
                                                             Migrated migrated)
{
    const int number = int(m_orders.size()) + 1;
    keep(parseJson(body).find("idempotencyKey")->toQString(),
         Order{QStringLiteral("ord-%1").arg(number), QStringLiteral("F-%1").arg(number), body, createdAt,
               std::move(migrated)});
    return m_applied.back();
}

// Like a create from another register: no create hooks are used up. The reply is dropped, so a
// refusal shows only in the missing order or, for a malformed body, in `refusals`.
void FakeServiceSales::makeElsewhere(const QByteArray& body)
{
    FakeService::Request request;
    request.body = body;
    bool repeated = false;
    apply(request, repeated);
}

void FakeServiceSales::applyHeldCreates()
{
    // The list is emptied first, so each request arrives once. If the client has resent the same
    // bytes meanwhile, the late one is a repeat and makes no second order.
    for (const FakeService::Request& request : std::exchange(m_heldCreates, {})) {
        bool repeated = false;
        apply(request, repeated);
    }
}

// Rebuilds the order from its create body, with `card` as the settled card amount in cents, 0 for
// none. current() passes the result on to followed(), which sets paid, remaining and status once
// more.
JsonValue FakeServiceSales::readBack(const Order& order, bool moneyAsText, int64_t card, int64_t tax)
{
    const JsonValue body = parseJson(order.body);
    const int64_t total = body.find("expectedTotalCents")->exactInteger().value_or(0);
    int64_t paid = 0;
    JsonValue::Array payments;
    for (const JsonValue& payment : body.find("payments")->array()) {
        const QString method = payment.find("method")->toQString();
        const int64_t amount = cents(*payment.find("amount"));
        // Store credit is listed as a payment but stays owed: 10000 with 6000 in cash and 4000 in
        // store credit gives paid 6000 and remaining 4000.
        if (method != QLatin1String("store_credit"))
            paid += amount;
        // A "card" payment in the create body is read back as a debit card, while the charge from
        // the terminal below is a credit card.
        JsonValue row(JsonValue::Object{{"payment_method", method == QLatin1String("card") ? QStringLiteral("debit_card") : method},
                                        {"payment_status", QString("complete")},
                                        {"amount", money(amount, moneyAsText)},
                                        {"purpose", QString("checkout")}});
        if (const JsonValue* reference = payment.find("transactionId"))
            row.append("transaction_id", *reference);
        if (const JsonValue* attachment = payment.find("attachmentId"))
            row.append("attachment", JsonValue(JsonValue::Object{{"id", *attachment}}));
        payments.push_back(std::move(row));
    }
    // Added beside the payments of the body, under the transaction id that recover() reports for
    // it.
    if (card > 0) {
        paid += card;
        payments.push_back(JsonValue(JsonValue::Object{{"payment_method", QString("credit_card")},
                                                       {"payment_status", QString("complete")},
                                                       {"amount", money(card, moneyAsText)},
                                                       {"purpose", QString("checkout")},
                                                       {"transaction_id", QString("TX-" + order.folio)}}));
    }
    // Not held at zero: paying more than the total gives a negative remainder, which does not
    // count as complete.
    const int64_t remaining = total - paid;
    const bool cod = body.find("cod")->toBool();
    // A table portion's tip is part of its total, beside subtotal and tax.
    const JsonValue* serve = body.find("serveHandoff");
    // Only orders handed over from a table carry the tip, and it counts as 0 when absent. A total
    // of 12600 with 1600 tax and 1000 tip leaves a subtotal of 10000.
    const JsonValue* tipValue = serve ? serve->find("tipCents") : nullptr;
    const int64_t tip = tipValue ? tipValue->exactInteger().value_or(0) : 0;
    JsonValue data(JsonValue::Object{
        {"documentId", order.documentID},
        {"order_number", order.folio},
        {"order_status", QString(remaining == 0 ? "complete" : cod ? "cod_pending" : "pending")},
        {"subtotal", money(total - tax - tip, moneyAsText)},
        {"tax", money(tax, moneyAsText)},
        {"total", money(total, moneyAsText)},
        {"paid_cents", money(paid, moneyAsText)},
        {"remaining", money(remaining, moneyAsText)},
        {"tax_snapshot", JsonValue(JsonValue::Object{{"quoteHash", *body.find("expectedQuoteHash")}})},
        {"payments", JsonValue(std::move(payments))},
        {"createdAt", order.createdAt.toUTC().toString(Qt::ISODateWithMs)},
        // The key the order was made under, as the service echoes it.
        {"idempotencyKey", *body.find("idempotencyKey")},
    });
    if (const JsonValue* customer = body.find("customer"))
        data.append("customer", *customer);
    // The key is left out rather than sent as 0, so its presence means there was a tip.
    if (tip > 0)
        data.append("serve_tip_cents", money(tip, moneyAsText));
    data.append("order_items", items(body, moneyAsText));
    if (order.migrated) {
        data.append("zelto_migration_origin", order.migrated->job);
        data.append("zelto_source_number", order.migrated->sourceNumber);
    }
    return data;
}

// Gives the lines of the body under the names the read uses. A body without a list of lines, as
// makeOpenOrder() writes it, gives an empty array.
JsonValue FakeServiceSales::items(const JsonValue& body, bool moneyAsText)
{
    JsonValue::Array items;
    const JsonValue* lines = body.find("lines");
    for (const JsonValue& line : lines && lines->isArray() ? lines->array() : JsonValue::Array{}) {
        const auto whole = [&line](std::string_view key) {
            const JsonValue* value = line.find(key);
            return value && value->isNumber() ? value->exactInteger().value_or(0) : int64_t(0);
        };
        JsonValue item(JsonValue::Object{{"quantity", whole("qty")},
                                         {"unit_price", money(whole("price"), moneyAsText)},
                                         {"discount_cents", money(whole("discountCents"), moneyAsText)}});
        // Name and SKU are passed on only when they are text; otherwise the item has no such key.
        for (const auto& [sent, read] : {std::pair("name", "product_name"), std::pair("sku", "product_sku")})
            if (const JsonValue* value = line.find(sent); value && value->isString())
                item.set(read, *value);
        items.push_back(std::move(item));
    }
    return JsonValue(std::move(items));
}

// One route serves both the history and the report, told apart by the `report` parameter. The
// history filters first and cuts the page afterwards, so its totals count the matches.
Reply FakeServiceSales::history(const FakeService::Request& request)
{
    if (request.queryValue("report") == QStringLiteral("1"))
        return report(request);
    const QString search = request.queryValue("q").value_or(QString());
    const std::optional<QString> status = request.queryValue("status");
    // Each history request is noted, an empty search included, so a test can follow what was
    // asked.
    historySearches << search;
    std::vector<const Order*> made;
    for (const auto& [key, order] : m_orders)
        made.push_back(&order);
    // The map is sorted by idempotency key, which says nothing about age. The number after "ord-"
    // does, and it is compared as a number so that ord-10 comes before ord-9.
    std::sort(made.begin(), made.end(), [](const Order* a, const Order* b) {
        return a->documentID.mid(4).toInt() > b->documentID.mid(4).toInt();
    });
    JsonValue::Array rows;
    // Money as integers on one row and as digit strings on the next, as the
    // service sends it.
    bool moneyAsText = false;
    for (const Order* order : made) {
        JsonValue row = current(*order, moneyAsText);
        moneyAsText = !moneyAsText;
        // Changed before the filter below runs, so paid orders are found under "completed" and not
        // under "complete".
        if (row.find("order_status")->toQString() == QLatin1String("complete"))
            row.set("order_status", QString("completed"));
        rows.push_back(std::move(row));
    }
    // Past sales follow all the orders made here, in the order the test gave them.
    rows.insert(rows.end(), pastSales.begin(), pastSales.end());
    const auto holds = [&](const JsonValue& row, const char* key) {
        const JsonValue* value = row.find(key);
        return value && value->isString() && value->toQString().contains(search, Qt::CaseInsensitive);
    };
    JsonValue::Array found;
    for (const JsonValue& row : rows) {
        const JsonValue* rowStatus = row.find("order_status");
        if (status && !(rowStatus && rowStatus->isString() && rowStatus->toQString() == *status))
            continue;
        // The search looks in the id and the order number only, ignoring case; a row where neither
        // is text is found only by an empty search.
        if (search.isEmpty() || holds(row, "documentId") || holds(row, "order_number"))
            found.push_back(row);
    }
    // Thirty rows a page: page 2 covers indexes 30 to 59, and 31 matches make two pages. A page
    // past the end is empty but carries the same totals.
    const int64_t pageSize = 30;
    const int64_t page = request.queryValue("page").value_or("1").toLongLong();
    const int64_t total = int64_t(found.size());
    JsonValue::Array data;
    for (int64_t i = (page - 1) * pageSize; i < std::min(total, page * pageSize); ++i)
        data.push_back(found[size_t(i)]);
    JsonValue pagination(JsonValue::Object{{"page", page},
                                           {"pageSize", pageSize},
                                           {"pageCount", (total + pageSize - 1) / pageSize},
                                           {"total", total}});
    return Reply::json(200, JsonValue(JsonValue::Object{
                                {"data", JsonValue(std::move(data))},
                                {"meta", JsonValue(JsonValue::Object{{"pagination", std::move(pagination)}})}}));
}

// Stamped with the time it was added, not the date inside the row. The stamp decides whether a
// report pinned to an earlier moment can see it.
void FakeServiceSales::addReportRow(JsonValue row)
{
    const QDateTime now = clock ? clock->now() : QDateTime::currentDateTimeUtc();
    m_reportRows.emplace_back(now, std::move(row));
}

JsonValue::Array FakeServiceSales::reportRows(const FakeService::Request& request, const QDateTime& asOf) const
{
    return reportRows(request, asOf, QDate::fromString(request.queryValue("fromDay").value_or(QString()), Qt::ISODate),
                      QDate::fromString(request.queryValue("toDay").value_or(QString()), Qt::ISODate));
}

// Collects the rows for the report and for the home figures with the same filters, so the two
// agree. Orders come first in the order they were made, then the added rows; nothing is sorted.
JsonValue::Array FakeServiceSales::reportRows(const FakeService::Request& request, const QDateTime& asOf,
                                              const QDate& from, const QDate& to) const
{
    const QTimeZone zone(reportTimezone.toUtf8());
    const QString search = request.queryValue("q").value_or(QString());
    const QString status = request.queryValue("status").value_or(QString());
    const QString method = request.queryValue("paymentMethod").value_or(QString());
    std::vector<std::pair<QDateTime, JsonValue>> all;
    if (reportsOrders)
        for (const Order& order : m_applied)
            all.emplace_back(order.createdAt, reportRow(order));
    all.insert(all.end(), m_reportRows.begin(), m_reportRows.end());
    JsonValue::Array rows;
    for (const auto& [added, row] : all) {
        // Hides what was added after the pinned moment, so pages read one after another stay
        // aligned. Only new rows are hidden: a later payment on an older order still changes its
        // row.
        if (added > asOf)
            continue;
        // The day is that of the report's time zone: a sale at 03:00 UTC falls on the day before
        // in a zone six hours behind. Both end days are included.
        const QDate day = QDateTime::fromString(row.find("date")->toQString(), Qt::ISODateWithMs).toTimeZone(zone).date();
        if (day < from || day > to)
            continue;
        if (!search.isEmpty() && !row.find("orderNumber")->toQString().contains(search, Qt::CaseInsensitive))
            continue;
        if (!status.isEmpty() && row.find("status")->toQString() != status)
            continue;
        // One match among the methods is enough, so a sale paid in cash and by card is found under
        // either.
        if (!method.isEmpty()) {
            bool paidWith = false;
            for (const JsonValue& each : row.find("paymentMethods")->array())
                paidWith = paidWith || each.toQString() == method;
            if (!paidWith)
                continue;
        }
        rows.push_back(row);
    }
    return rows;
}

// Answers one page of the report with the snapshot it was drawn from, and can spoil one chosen
// page in a chosen way so that a client's consistency checks are put to work.
Reply FakeServiceSales::report(const FakeService::Request& request)
{
    const int64_t page = request.queryValue("page").value_or("1").toLongLong();
    // Called before the time is read and the rows are gathered, so a sale the hook makes can
    // affect this very page.
    if (onReportPage)
        onReportPage(page);
    const QDateTime now = (clock ? clock->now() : QDateTime::currentDateTimeUtc()).toUTC();
    const std::optional<QString> pinned = request.queryValue("asOf");
    // Without a pin the report is taken as of now, and the reply states that moment so that the
    // following pages can ask for the same one.
    QDateTime asOf = now;
    if (pinned && !ignoreAsOf)
        asOf = QDateTime::fromString(*pinned, Qt::ISODateWithMs);
    // The fault waits for its page and is spent there; other pages leave it in place.
    const ReportFault fault = page == faultPage ? std::exchange(reportFault, ReportFault::none) : ReportFault::none;
    if (fault == ReportFault::held)
        return Reply::hold();
    JsonValue::Array rows = reportRows(request, asOf);
    const int64_t pageSize = 100;
    int64_t total = int64_t(rows.size());
    JsonValue::Array data;
    for (int64_t i = (page - 1) * pageSize; i < std::min(total, page * pageSize); ++i)
        data.push_back(rows[size_t(i)]);
    // Worked out before the total is raised, so with 100 rows `grownTotal` reports 101 in a single
    // page, and the total is the only figure that moved.
    int64_t pageCount = (total + pageSize - 1) / pageSize;
    if (fault == ReportFault::grownTotal)
        ++total;
    // The last row of the page gives way to the first row of the whole report, so the count stays
    // right while an order shows twice.
    if (fault == ReportFault::repeatedOrder && !rows.empty())
        data.back() = rows.front();
    if (fault == ReportFault::shortLastPage && !data.empty())
        data.pop_back();
    const auto text = [&](const char* name) { return JsonValue(request.queryValue(name).value_or(QString())); };
    // Echoes the filters as asked, with empty text for those left out. `movedSnapshot` shifts the
    // stated moment by one second while the rows remain those of the true one.
    JsonValue snapshot(JsonValue::Object{
        {"version", int64_t(1)},
        {"tenantId", "tenant-1"},
        {"branchDocumentId", request.queryValue("branch").value_or(QString())},
        {"fromDay", text("fromDay")},
        {"toDay", text("toDay")},
        {"status", text("status")},
        {"paymentMethod", text("paymentMethod")},
        {"query", text("q")},
        {"asOf", (fault == ReportFault::movedSnapshot ? asOf.addSecs(1) : asOf).toUTC().toString(Qt::ISODateWithMs)},
        {"timezone", reportTimezone},
        {"currency", "MXN"},
        {"locale", "es_MX"},
    });
    JsonValue pagination(JsonValue::Object{{"page", fault == ReportFault::badPage ? page + 1 : page},
                                           {"pageSize", pageSize},
                                           {"pageCount", pageCount},
                                           {"total", total}});
    return Reply::json(200, JsonValue(JsonValue::Object{
                                {"data", JsonValue(std::move(data))},
                                {"meta", JsonValue(JsonValue::Object{{"pagination", std::move(pagination)},
                                                                     {"report", std::move(snapshot)}})}}));
}

// Sums up the period from the rows the report would give as of now, so the two can be compared.
// The fault is spent at its first use.
Reply FakeServiceSales::overview(const FakeService::Request& request)
{
    if (overviewFault)
        return *std::exchange(overviewFault, std::nullopt);
    const QDateTime now = (clock ? clock->now() : QDateTime::currentDateTimeUtc()).toUTC();
    const QTimeZone zone(reportTimezone.toUtf8());
    const QDate from = QDate::fromString(request.queryValue("fromDay").value_or(QString()), Qt::ISODate);
    const QDate to = QDate::fromString(request.queryValue("toDay").value_or(QString()), Qt::ISODate);
    int64_t paidOrders = 0, revenue = 0, receivables = 0;
    for (const JsonValue& row : reportRows(request, now)) {
        const JsonValue* paid = row.find("paidCents");
        const JsonValue* remaining = row.find("remainingCents");
        // An order counts once anything has been paid on it, and only the paid part is revenue:
        // 3000 paid of 10000 adds one order, 3000 to revenue and 7000 to receivables. Rows whose
        // amounts are not numbers are skipped.
        if (paid && paid->isNumber() && *paid->exactInteger() > 0) {
            ++paidOrders;
            revenue += *paid->exactInteger();
        }
        if (remaining && remaining->isNumber())
            receivables += *remaining->exactInteger();
    }
    // A fixed trend for tests that supply their own rows; it is replaced below when the orders
    // themselves are reported.
    JsonValue trends(JsonValue::Object{{"revenuePct", JsonValue::number("0.125")}});
    JsonValue::Array products = topProducts;
    if (reportsOrders) {
        trends = JsonValue(JsonValue::Object{{"revenuePct", revenueChange(request, now, from, to, revenue)}});
        // The end is the start of the day after `to`, not included, so the last day counts in
        // full. The products set by the test stay in front.
        for (JsonValue& sold : bestSellers(from.startOfDay(zone), to.addDays(1).startOfDay(zone)))
            products.push_back(std::move(sold));
    }
    // The period is given in UTC from local midnights. The average is cut to whole cents, 10000
    // over 3 orders giving 3333, and is 0 without paid orders rather than a division by zero.
    JsonValue data(JsonValue::Object{
        {"period", JsonValue(JsonValue::Object{
                       {"fromUtc", from.startOfDay(zone).toUTC().toString(Qt::ISODateWithMs)},
                       {"toUtc", to.addDays(1).startOfDay(zone).toUTC().toString(Qt::ISODateWithMs)}})},
        {"metrics", JsonValue(JsonValue::Object{{"paidOrders", paidOrders},
                                                {"revenueCents", revenue},
                                                {"avgTicketCents", paidOrders ? revenue / paidOrders : int64_t(0)},
                                                {"receivablesCents", receivables}})},
        {"trends", std::move(trends)},
        {"topProducts", JsonValue(std::move(products))},
    });
    JsonValue meta(JsonValue::Object{
        {"tenantId", "tenant-1"},
        {"branchDocumentId", QString::fromUtf8(request.header("X-Branch-DocumentId").value_or("branch-1"))},
        {"timezone", reportTimezone},
        {"locale", "es_MX"},
        {"currencyCode", "MXN"},
        {"permissions", JsonValue(JsonValue::Object{{"canViewSensitiveData", canViewSensitiveData}})},
        {"sectionErrors", JsonValue(sectionErrors)},
    });
    return Reply::json(200, JsonValue(JsonValue::Object{{"data", std::move(data)}, {"meta", std::move(meta)}}));
}

JsonValue FakeServiceSales::revenueChange(const FakeService::Request& request, const QDateTime& now, const QDate& from,
                                          const QDate& to, int64_t revenue) const
{
    // The period of as many days just before.
    const int64_t days = from.daysTo(to) + 1;
    // The range runs back the same number of days and ends the day before `from`: the 8th to the
    // 14th is compared with the 1st to the 7th.
    int64_t before = 0;
    for (const JsonValue& row : reportRows(request, now, from.addDays(-days), from.addDays(-1)))
        if (const JsonValue* paid = row.find("paidCents"); paid && paid->isNumber())
            before += paid->exactInteger().value_or(0);
    // Without earlier revenue there is nothing to divide by, so the change is null and not 0,
    // which would mean no change.
    if (before <= 0)
        return JsonValue();
    // The change as a fraction to four decimals, rounded half away from zero.
    const int64_t scaled = (revenue - before) * 10'000;
    // Half the divisor is added with the sign of the change before dividing, since division cuts
    // toward zero. From 3 to 1, −20000 − 1 over 3 gives −6667, that is −0.6667; without it the
    // result would be −6666.
    const int64_t rounded = (scaled + (scaled < 0 ? -before / 2 : before / 2)) / before;
    // The sign is written apart, because a change such as −0.5 has a whole part of 0, which would
    // lose the minus.
    const int64_t magnitude = rounded < 0 ? -rounded : rounded;
    return JsonValue::number(QStringLiteral("%1%2.%3")
                                 .arg(rounded < 0 ? QStringLiteral("-") : QString(), QString::number(magnitude / 10'000))
                                 .arg(magnitude % 10'000, 4, 10, QLatin1Char('0'))
                                 .toStdString());
}

// Adds up the sold lines by SKU over a half-open span of time. Cancelled orders are left out,
// while unpaid ones count, as this measures what was sold and not what was collected.
JsonValue::Array FakeServiceSales::bestSellers(const QDateTime& from, const QDateTime& until) const
{
    struct Sold {
        QString name;
        QString sku;
        int64_t quantity = 0;
        int64_t cents = 0;
    };
    // Lines without a SKU all fall under the empty key and are added into one entry.
    std::map<QString, Sold> bySku;
    for (const Order& order : m_applied) {
        if (order.createdAt < from || order.createdAt >= until || m_canceled.contains(order.documentID))
            continue;
        const JsonValue body = parseJson(order.body);
        const JsonValue* lines = body.find("lines");
        for (const JsonValue& line : lines && lines->isArray() ? lines->array() : JsonValue::Array{}) {
            const auto whole = [&line](std::string_view key) {
                const JsonValue* value = line.find(key);
                return value && value->isNumber() ? value->exactInteger().value_or(0) : int64_t(0);
            };
            const auto named = [&line](std::string_view key) {
                const JsonValue* value = line.find(key);
                return value && value->isString() ? value->toQString() : QString();
            };
            Sold& sold = bySku[named("sku")];
            // The name is overwritten by each line, so a product renamed between sales appears
            // under its latest name.
            sold.name = named("name");
            sold.sku = named("sku");
            sold.quantity += whole("qty");
            // Price times quantity, before discounts: two at 500 add 1000 even if the line was
            // discounted.
            sold.cents += whole("price") * whole("qty");
        }
    }
    std::vector<Sold> ranked;
    for (auto& [sku, sold] : bySku)
        ranked.push_back(std::move(sold));
    // Highest revenue first. Equal revenue is settled by name, which keeps the order from
    // depending on the SKUs.
    std::sort(ranked.begin(), ranked.end(), [](const Sold& a, const Sold& b) {
        return a.cents != b.cents ? a.cents > b.cents : a.name < b.name;
    });
    JsonValue::Array best;
    // Cut after ranking, so the entries dropped are the weakest; fewer products than the limit are
    // all returned.
    for (size_t i = 0; i < std::min<size_t>(ranked.size(), kBestSellers); ++i)
        best.push_back(JsonValue(JsonValue::Object{{"name", ranked[i].name},
                                                   {"sku", ranked[i].sku},
                                                   {"qty", ranked[i].quantity},
                                                   {"revenueCents", ranked[i].cents}}));
    return best;
}

/*
 * Checks that an order the service reports is the one this sale asked for, and turns the reply
 * into an id or a receipt. The helpers read single parts and signal a broken rule through require,
 * whose private marker the public functions translate into unverifiedReceipt. created and
 * checkoutLookup yield the order's id, receipt compares the order read back with the quote, the
 * request and the terminal, and requireMadeFor tests the date that receipt extracted. orderNumber
 * stands apart: it finds a folio to show and proves nothing about the order.
 */
#include <QRegularExpression>

#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/SaleWireValue.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"

// The replies that name and show a created order: the create reply, the
// table checkout look-up and the read-back.

namespace {

using WireError = ZeltoConnectedSaleWireError;
using Receipt = ZeltoConnectedSaleReceipt;
using namespace ZeltoConnectedJson;

// Thrown by require and by nothing else here. It does not derive from std::exception, so a catch
// for that type would let it through.
struct Unverified {};

void require(bool holds)
{
    if (!holds)
        throw Unverified{};
}

int64_t money(const JsonValue& object, std::string_view key)
{
    return fromJson<SaleWireMoney>(required(object, key)).value;
}

std::optional<int64_t> optionalMoney(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = optional(object, key);
    return value ? std::optional(fromJson<SaleWireMoney>(*value).value) : std::nullopt;
}

// One amount the service may send under two names: one of them, or both
// equal.
int64_t balance(const JsonValue& order, std::string_view a, std::string_view b)
{
    const auto merged = SaleWireValue::match(optionalMoney(order, a), optionalMoney(order, b));
    require(merged.has_value());
    return *merged;
}

// The service's order id from a create or look-up reply's "data".
QString orderID(const JsonValue& data)
{
    const QString id = requiredString(object(data, "data"), "documentId");
    require(SaleWireValue::isIdentifier(id, 1, 200));
    return id;
}

// The hash may sit in the snapshot itself or in its context. An order without one yields nullopt,
// and receipt decides whether that is acceptable: it is not when the quote carried a hash or there
// is a stored request.
std::optional<QString> resolvedHash(const JsonValue& order)
{
    const JsonValue* snapshot = optional(order, "tax_snapshot");
    if (!snapshot)
        return std::nullopt;
    object(*snapshot, "tax_snapshot");
    const JsonValue* context = optional(*snapshot, "context");
    const auto hash = SaleWireValue::match(optionalString(*snapshot, "quoteHash"),
                                           context ? optionalString(object(*context, "context"), "quoteHash") : std::nullopt);
    require(!hash || SaleWireValue::isQuoteHash(*hash));
    return hash;
}

// "-" between date parts, "T", ":" between time parts, an optional fraction,
// and "Z", an offset or nothing (read as UTC).
std::optional<QDateTime> orderDate(const JsonValue& order)
{
    const JsonValue* text = optional(order, "date");
    if (!text)
        text = optional(order, "createdAt");
    if (!text)
        return std::nullopt;
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})(\\.\\d+)?(Z|[+-]\\d{2}:?\\d{2})?$"));
    const QString value = string(*text, "date");
    const auto match = form.match(value);
    require(match.hasMatch());
    QDateTime moment = QDateTime::fromString(match.captured(1), Qt::ISODate);
    require(moment.isValid());
    const QString fraction = match.captured(2);
    // Padding before the cut gives exactly three digits: ".5" becomes "500", so 500 ms, and
    // ".123456" becomes "123", so finer digits are cut off, not rounded.
    if (!fraction.isEmpty())
        moment = moment.addMSecs(QString(fraction.mid(1) + "00").left(3).toInt());
    const QString zone = match.captured(3);
    int offsetSeconds = 0;
    if (!zone.isEmpty() && zone != u'Z') {
        // Without its colon the offset has fixed positions: "-05:30" becomes "-0530", giving 5 *
        // 3600 + 30 * 60 = 19800 seconds, negated. So 12:00:00-05:30 comes out as 17:30:00 UTC.
        const QString digits = QString(zone).remove(u':');
        offsetSeconds = (digits.mid(1, 2).toInt() * 3600 + digits.mid(3, 2).toInt() * 60) * (zone[0] == u'-' ? -1 : 1);
    }
    moment.setOffsetFromUtc(offsetSeconds);
    return moment.toUTC();
}

Receipt::Payment orderPayment(const JsonValue& json)
{
    object(json, "payments");
    std::optional<int64_t> attachment;
    if (const JsonValue* media = optional(json, "attachment"))
        attachment = optionalInteger(object(*media, "attachment"), "id");
    return {optionalString(json, "documentId"), requiredString(json, "payment_method"),
            requiredString(json, "payment_status"), money(json, "amount"),
            optionalString(json, "purpose"), optionalString(json, "transaction_id"), attachment};
}

// A payment without a purpose counts as a checkout payment. The terminal charge in verifyPayments
// is held to more and must name "checkout".
bool checkoutPurpose(const std::optional<QString>& purpose)
{
    return !purpose || *purpose == QLatin1String("checkout");
}

// Pairs the order's payments one to one with the request's, leaving exactly the terminal's charge
// when there is one. The list is taken by value because matched entries are erased from it.
void verifyPayments(const QString& status, int64_t paid, int64_t remaining, std::vector<Receipt::Payment> payments,
                    const ZeltoConnectedSaleCreateRequest& request,
                    const std::optional<ZeltoConnectedSaleTerminalEvidence>& terminal)
{
    // What is still owed decides the status: nothing left means complete, otherwise cod_pending
    // for a request with cod set and pending for one without.
    const QString expected = remaining == 0 ? QStringLiteral("complete")
                             : request.cod  ? QStringLiteral("cod_pending")
                                            : QStringLiteral("pending");
    require(!terminal || SaleWireMoney::valid(terminal->amountCents));
    const int64_t terminalPart = terminal ? terminal->amountCents : 0;
    // The request's own payments do not include the terminal's charge, so it is added back: 4000
    // cash listed and 6000 on the terminal must show 10000 paid.
    require(paid == terminalPart + request.paidCents());
    require(status == expected);
    require(std::all_of(payments.begin(), payments.end(), [](const auto& p) { return p.status == QLatin1String("complete"); }));
    // Fixes the count first, so that once each wanted payment has removed one entry, nothing
    // unexplained can remain.
    require(payments.size() == request.payments.size() + (terminal ? 1 : 0));
    require(remaining >= request.creditAmountCents());
    for (const auto& wanted : request.payments) {
        const auto cents = wanted.amountCents();
        const QString method = wanted.method == QLatin1String("card") ? QStringLiteral("debit_card") : wanted.method;
        const auto found = std::find_if(payments.begin(), payments.end(), [&](const Receipt::Payment& p) {
            return cents && p.method == method && p.amountCents == *cents && checkoutPurpose(p.purpose)
                && (!wanted.transactionId || p.transactionID == wanted.transactionId)
                && p.attachmentID == wanted.attachmentId;
        });
        require(found != payments.end());
        // Erasing the match keeps one order payment from serving twice: two cash parts of 500 need
        // two entries of 500.
        payments.erase(found);
    }
    if (!terminal)
        return;
    require(terminal->amountCents > 0 && !terminal->transactionID.isEmpty());
    // With a terminal, card money may come from it alone, and its transaction id may not also back
    // a listed payment.
    require(std::none_of(request.payments.begin(), request.payments.end(), [&](const auto& p) {
        return p.method == QLatin1String("card") || p.transactionId == terminal->transactionID;
    }));
    // The count check and one erase per request payment leave a single entry here, so front() is
    // valid and must be the terminal's charge.
    const Receipt::Payment& charged = payments.front();
    static const QStringList cardMethods{"debit_card", "credit_card", "card", "debit"};
    require(cardMethods.contains(charged.method) && charged.amountCents == terminal->amountCents
            && charged.transactionID == terminal->transactionID && charged.purpose == QLatin1String("checkout"));
}

}  // namespace

ZeltoConnectedSaleCreated ZeltoConnectedSaleWire::created(const QByteArray& data)
{
    try {
        const JsonValue json = parseJson(data);
        const JsonValue& order = required(object(json, "reply"), "data");
        return {orderID(order), optionalString(order, "order_number"),
                optionalBool(json, "deduplicated").value_or(false) || optionalBool(order, "deduplicated").value_or(false)};
    } catch (...) {
        throw WireError(WireError::Case::unverifiedReceipt);
    }
}

std::optional<QString> ZeltoConnectedSaleWire::checkoutLookup(const QByteArray& data)
{
    const JsonValue json = parseJson(data);
    object(json, "reply");
    // Uses find because a missing "data" and a null one mean different things here: the first is a
    // fault, the second an answer.
    const JsonValue* order = json.find("data");
    if (!order)
        throw WireError(WireError::Case::unverifiedReceipt);
    if (order->isNull())
        return std::nullopt;
    try {
        return orderID(*order);
    } catch (const Unverified&) {
        throw WireError(WireError::Case::unverifiedReceipt);
    }
}

ZeltoConnectedSaleReceipt ZeltoConnectedSaleWire::receipt(const QByteArray& data, const QString& documentID,
                                                          const ZeltoConnectedSaleQuote& quote,
                                                          const std::optional<ZeltoConnectedSaleCreateRequest>& intent,
                                                          const std::optional<ZeltoConnectedSaleTerminalEvidence>& terminal)
{
    try {
        const JsonValue json = parseJson(data);
        const JsonValue& order = object(required(object(json, "reply"), "data"), "data");
        Receipt receipt;
        receipt.documentID = requiredString(order, "documentId");
        receipt.orderNumber = requiredString(order, "order_number");
        receipt.status = requiredString(order, "order_status");
        receipt.subtotalCents = money(order, "subtotal");
        receipt.taxCents = money(order, "tax");
        receipt.totalCents = money(order, "total");
        const int64_t tip = optionalMoney(order, "serve_tip_cents").value_or(0);
        receipt.paidCents = balance(order, "paid", "paid_cents");
        receipt.remainingCents = balance(order, "remaining", "remaining_cents");
        if (optional(order, "payments"))
            for (const JsonValue& item : requiredArray(order, "payments"))
                receipt.payments.push_back(orderPayment(item));
        const auto hash = resolvedHash(order);
        std::optional<QString> customer;
        if (const JsonValue* named = optional(order, "customer"))
            customer = requiredString(object(*named, "customer"), "documentId");

        require(SaleWireValue::isIdentifier(documentID, 1, 200) && receipt.documentID == documentID);
        require(!receipt.orderNumber.trimmed().isEmpty());
        require(!optional(order, "zelto_migration_origin"));
        require(receipt.subtotalCents == quote.subtotalCents && receipt.taxCents == quote.taxCents
                && receipt.totalCents == quote.totalCents);
        const int64_t handedTip = intent && intent->serveHandoff ? intent->serveHandoff->tipCents.value_or(0) : 0;
        // Quote, order and hand-off must agree on the tip, with a missing one read as 0. Without a
        // stored request the handed tip is 0, so an order with a tip cannot pass.
        require(quote.tipCents == tip && tip == handedTip);
        require(receipt.paidCents + receipt.remainingCents == receipt.totalCents);
        require(!quote.quoteHash || hash == quote.quoteHash);
        // With no request to compare, the order must explain itself: no terminal, nothing left to
        // pay, and either no payments for a paid amount of 0 or one completed cash payment of the
        // whole amount.
        if (!intent) {
            require(!terminal && receipt.status == QLatin1String("complete") && receipt.remainingCents == 0);
            if (receipt.paidCents == 0) {
                require(receipt.payments.empty());
            } else {
                require(receipt.payments.size() == 1);
                const auto& cash = receipt.payments.front();
                require(cash.method == QLatin1String("cash") && cash.status == QLatin1String("complete")
                        && cash.amountCents == receipt.paidCents && checkoutPurpose(cash.purpose));
            }
        } else {
            intent->validate();
            // The service's echo of the key this request carried is the one
            // proof that the order is this request's and no other's: an
            // order of the same cart made under another key is refused.
            // A reply without the member proves nothing either way and is
            // judged by the rest, as the service's documented reply has none.
            if (const auto echoed = optionalString(order, "idempotencyKey"))
                require(*echoed == intent->idempotencyKey);
            require(intent->expectedTotalCents == receipt.totalCents);
            // Stricter than the quote's test above: with a request the order must carry a hash,
            // even if the quote had none.
            require(hash && *hash == intent->expectedQuoteHash);
            // An order may name a customer the request left out, but not a different one from the
            // one the request named.
            require(!intent->customer || customer == intent->customer->documentId);
            verifyPayments(receipt.status, receipt.paidCents, receipt.remainingCents, receipt.payments, *intent, terminal);
        }
        // A date that is present but malformed refuses the receipt like the other checks; a
        // missing one stays nullopt and passes requireMadeFor.
        receipt.date = orderDate(order);
        return receipt;
    } catch (...) {
        throw WireError(WireError::Case::unverifiedReceipt);
    }
}

void ZeltoConnectedSaleWire::requireMadeFor(const ZeltoConnectedSaleReceipt& receipt, const QDateTime& preparedAt)
{
    // For a sale prepared at 12:00:00, an order dated 11:55:00 passes and one dated 11:54:59 does
    // not. There is no upper limit, so later dates pass.
    if (receipt.date && *receipt.date < preparedAt.addSecs(-std::chrono::seconds(kOrderPredatesSale).count()))
        throw WireError(WireError::Case::unverifiedReceipt);
}

std::optional<QString> ZeltoConnectedSaleWire::orderNumber(const QByteArray& data)
{
    try {
        const JsonValue json = parseJson(data);
        const JsonValue* order = json.find("data");
        const JsonValue* number = order && order->isObject() ? order->find("order_number") : nullptr;
        if (number && number->isString() && ZeltoConnectedSaleJournal::validFolio(number->toQString()))
            return number->toQString().trimmed();
    } catch (const std::exception&) {
    }
    // An exception swallowed above ends here too, the same as a reply without a usable folio.
    return std::nullopt;
}

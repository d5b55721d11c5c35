/*
 * Decodes the service's receipt for a payment on account and decides whether it proves a given
 * request. Decoding checks only the form; matches() then ties the receipt to an order and scope,
 * and verifies() builds on it to compare the money, transaction and method with the request. A
 * caller holding a freshly decoded receipt therefore knows nothing yet about whom it belongs to.
 */
#include "connected/orders/wire/ZeltoConnectedOrderReceipt.h"

#include "connected/orders/wire/ZeltoConnectedOrderWire.h"

using namespace ZeltoConnectedJson;

namespace {

int64_t amount(const JsonValue& object, std::string_view key)
{
    return ZeltoConnectedOrderWire::Cents::fromJson(required(object, key), key).value;
}

}  // namespace

bool ZeltoConnectedOrderReceipt::matches(const QString& orderID, const ZeltoConnectedScope& scope) const
{
    return order.documentId == orderID && branch.documentId == scope.branchID && tenant.tenantId == scope.tenantID;
}

bool ZeltoConnectedOrderReceipt::verifies(const ZeltoConnectedOrderPayment& request, const QString& orderID,
                                          const ZeltoConnectedScope& scope, int64_t totalCents) const
{
    if (!matches(orderID, scope) || !ZeltoConnectedOrderWire::validID(payment.documentId))
        return false;
    // The paid sum may exceed the request, because earlier payments count too. With a total of
    // 10000 and a request of 4000, paid 7000 and remaining 3000 pass; paid 3000 and remaining 7000
    // fail, as the request cannot be in there.
    if (order.total != totalCents || order.paid + order.remaining != order.total || order.paid < request.amountCents)
        return false;
    if (payment.transactionId != request.transactionID || payment.amount != request.amountCents)
        return false;
    if (payment.status != u"completed" || (payment.purpose != u"checkout" && payment.purpose != u"credit_settlement"))
        return false;
    // Not a plain text comparison: a request sent as "card" is also proved by a receipt saying
    // "debit_card".
    if (!ZeltoConnectedOrderPaymentMethods::matches(request.method, payment.method))
        return false;
    // Cash ignores whatever reference the receipt has. For the others the optionals are compared
    // whole: both absent is a match, absent against an empty text is not.
    return request.method == ZeltoConnectedOrderPaymentMethod::cash || payment.reference == request.reference;
}

template <>
ZeltoConnectedOrderReceipt ZeltoConnectedJson::fromJson<ZeltoConnectedOrderReceipt>(const JsonValue& json)
{
    object(json, "receipt");
    ZeltoConnectedOrderReceipt receipt;
    const JsonValue& payment = object(required(json, "payment"), "payment");
    receipt.payment.documentId = requiredString(payment, "documentId");
    receipt.payment.transactionId = requiredString(payment, "transactionId");
    receipt.payment.amount = amount(payment, "amount");
    receipt.payment.method = requiredString(payment, "method");
    receipt.payment.status = requiredString(payment, "status");
    receipt.payment.purpose = requiredString(payment, "purpose");
    receipt.payment.reference = optionalString(payment, "reference");
    receipt.payment.createdAt = optionalString(payment, "createdAt");
    const JsonValue& order = object(required(json, "order"), "order");
    receipt.order.documentId = requiredString(order, "documentId");
    receipt.order.orderNumber = requiredString(order, "orderNumber");
    receipt.order.total = amount(order, "total");
    receipt.order.paid = amount(order, "paid");
    receipt.order.remaining = amount(order, "remaining");
    receipt.branch.documentId = requiredString(object(required(json, "branch"), "branch"), "documentId");
    receipt.tenant.tenantId = requiredString(object(required(json, "tenant"), "tenant"), "tenantId");
    return receipt;
}

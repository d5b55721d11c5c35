/*
 * Turns the service's payment and look-up replies into receipts, checks a receipt against the
 * payment that was asked for, and writes it back as JSON. Both reply forms unwrap their envelope
 * and end in the same decoder, which settles only the shape: a missing key or an unknown method is
 * a JsonError. Whether the values belong to this payment is a separate question, answered by the
 * verifying step, so a decoded receipt proves nothing until that has run. The encoder writes the
 * keys the decoder reads.
 */
#include "connected/credit/ZeltoConnectedCustomerCreditReceipt.h"

#include <set>

#include "connected/credit/ZeltoConnectedCustomerCreditError.h"
#include "connected/credit/ZeltoConnectedCustomerCreditStatement.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "platform/JsonStreamWriter.h"

using Receipt = ZeltoConnectedCustomerCreditReceipt;
using Error = ZeltoConnectedCustomerCreditError;
using namespace ZeltoConnectedJson;

namespace {

[[noreturn]] void mismatch()
{
    throw Error(Error::Case::receipt);
}

}  // namespace

Receipt Receipt::decoded(const JsonValue& json)
{
    object(json, "receipt");
    Receipt receipt;
    receipt.documentId = requiredString(json, "documentId");
    receipt.createdAt = requiredString(json, "createdAt");
    receipt.customerDocumentId = requiredString(json, "customerDocumentId");
    receipt.branchDocumentId = requiredString(json, "branchDocumentId");
    receipt.amountCents = requiredInteger(json, "amountCents");
    // A method outside the known set stops the decoding here; without the check the field would
    // keep its default, cash, and misstate how the customer paid.
    const auto method = ZeltoConnectedCustomerCreditMethods::fromRaw(requiredString(json, "method"));
    if (!method)
        throw JsonError("unknown payment method");
    receipt.method = *method;
    receipt.reference = optionalString(json, "reference");
    for (const JsonValue& entry : requiredArray(json, "appliedOrders")) {
        object(entry, "appliedOrders");
        receipt.appliedOrders.push_back({requiredString(entry, "documentId"), requiredString(entry, "orderNumber"),
                                         requiredInteger(entry, "amountCents")});
    }
    receipt.standaloneAmountCents = requiredInteger(json, "standaloneAmountCents");
    receipt.customerBalanceCents = requiredInteger(json, "customerBalanceCents");
    return receipt;
}

Receipt Receipt::submitted(const QByteArray& reply)
{
    const JsonValue json = parseJson(reply);
    const JsonValue& data = object(required(object(json, "reply"), "data"), "data");
    return decoded(required(data, "receipt"));
}

std::optional<Receipt> Receipt::lookup(const QByteArray& reply)
{
    const JsonValue json = parseJson(reply);
    const JsonValue* data = object(json, "reply").find("data");
    // A missing "data" is a malformed reply and throws, while an explicit null is the service's
    // answer that it has no such payment. Treating both as null would let a broken reply pass for
    // proof that nothing was found.
    if (!data)
        throw JsonError("the look-up reply has no \"data\"");
    if (data->isNull())
        return std::nullopt;
    return decoded(*data);
}

void Receipt::verify(const ZeltoConnectedCustomerCreditIntent& intent, const QString& customerID,
                     const QString& branchID) const
{
    using ZeltoConnectedOrderWire::Cents;
    using ZeltoConnectedOrderWire::validID;
    // An absent reference counts as empty in this comparison, so a receipt without one matches an
    // intent whose reference is empty.
    if (customerDocumentId != customerID || branchDocumentId != branchID || amountCents != intent.amountCents
        || method != intent.method || reference.value_or(QString()) != intent.reference)
        mismatch();
    if (!validID(documentId) || !ZeltoConnectedOrderWire::date(createdAt))
        mismatch();
    if (!Cents::valid(standaloneAmountCents) || !Cents::valid(customerBalanceCents))
        mismatch();
    // An order may appear once only: two allocations to the same order are refused even when the
    // amounts add up.
    std::set<QString> ids;
    for (const Allocation& allocation : appliedOrders)
        if (!ids.insert(allocation.documentId).second)
            mismatch();
    std::vector<int64_t> parts;
    parts.reserve(appliedOrders.size() + 1);
    for (const Allocation& allocation : appliedOrders) {
        // The lower bound of 1 is needed besides the range check because zero is a valid amount
        // elsewhere, such as the standalone part.
        if (!validID(allocation.documentId) || allocation.orderNumber.isEmpty() || allocation.amountCents < 1
            || !Cents::valid(allocation.amountCents))
            mismatch();
        parts.push_back(allocation.amountCents);
    }
    // What no order absorbed goes in last, so the parts must cover the whole payment: 5000 cents
    // with allocations of 3000 and 1500 needs a standalone amount of exactly 500.
    parts.push_back(standaloneAmountCents);
    if (ZeltoConnectedCustomerCreditStatement::sum(parts) != amountCents)
        mismatch();
}

QByteArray Receipt::encoded() const
{
    JsonStreamWriter writer;
    writer.beginObject();
    writer.key("documentId");
    writer.string(documentId);
    writer.key("createdAt");
    writer.string(createdAt);
    writer.key("customerDocumentId");
    writer.string(customerDocumentId);
    writer.key("branchDocumentId");
    writer.string(branchDocumentId);
    writer.key("amountCents");
    writer.integer(amountCents);
    writer.key("method");
    writer.string(ZeltoConnectedCustomerCreditMethods::rawValue(method));
    if (reference) {
        writer.key("reference");
        writer.string(*reference);
    }
    writer.key("appliedOrders");
    writer.beginArray();
    // Written in the order held, since comparing two receipts compares their allocations position
    // by position.
    for (const Allocation& allocation : appliedOrders) {
        writer.beginObject();
        writer.key("documentId");
        writer.string(allocation.documentId);
        writer.key("orderNumber");
        writer.string(allocation.orderNumber);
        writer.key("amountCents");
        writer.integer(allocation.amountCents);
        writer.endObject();
    }
    writer.endArray();
    writer.key("standaloneAmountCents");
    writer.integer(standaloneAmountCents);
    writer.key("customerBalanceCents");
    writer.integer(customerBalanceCents);
    writer.endObject();
    return writer.takeBytes();
}

/*
 * Converts a sale receipt to JSON and back, so that a written receipt can be read again with its
 * payments in the same order. The reader throws on a missing required field or an unusable date,
 * but it does not compare the amounts with each other. Both directions name the same keys, so a
 * key changed in one must change in the other, and receipts already written under the old key
 * would stop reading if the field is required.
 */
#include "connected/sale/wire/ZeltoConnectedSaleReceipt.h"

#include "platform/ZeltoClock.h"

namespace {

// 1 January 2001 00:00:00 UTC in seconds since 1970.
constexpr int64_t kReceiptReferenceEpoch = 978'307'200;

}  // namespace

JsonValue toJson(const ZeltoConnectedSaleReceipt& receipt)
{
    JsonValue::Array payments;
    for (const auto& payment : receipt.payments) {
        JsonValue json(JsonValue::Object{});
        if (payment.documentID)
            json.append("documentID", *payment.documentID);
        json.append("method", payment.method);
        json.append("status", payment.status);
        json.append("amountCents", JsonValue(payment.amountCents));
        if (payment.purpose)
            json.append("purpose", *payment.purpose);
        if (payment.transactionID)
            json.append("transactionID", *payment.transactionID);
        if (payment.attachmentID)
            json.append("attachmentID", JsonValue(*payment.attachmentID));
        payments.push_back(std::move(json));
    }
    JsonValue json(JsonValue::Object{{"documentID", receipt.documentID},
                                     {"orderNumber", receipt.orderNumber},
                                     {"status", receipt.status},
                                     {"subtotalCents", JsonValue(receipt.subtotalCents)},
                                     {"taxCents", JsonValue(receipt.taxCents)},
                                     {"totalCents", JsonValue(receipt.totalCents)},
                                     {"paidCents", JsonValue(receipt.paidCents)},
                                     {"remainingCents", JsonValue(receipt.remainingCents)},
                                     {"payments", JsonValue(std::move(payments))}});
    // Converts from milliseconds since 1970 to seconds since 2001, keeping the fraction:
    // 978307201500 ms becomes 978307201.5, then 1.5. A moment before 2001 comes out negative.
    if (receipt.date)
        json.append("date", JsonValue::fromDouble(double(receipt.date->toMSecsSinceEpoch()) / 1000.0 - kReceiptReferenceEpoch));
    return json;
}

template <>
ZeltoConnectedSaleReceipt ZeltoConnectedJson::fromJson<ZeltoConnectedSaleReceipt>(const JsonValue& json)
{
    object(json, "receipt");
    // Filled by position: the five amounts share one type, so swapping two would still compile and
    // silently exchange, say, paid and remaining. Payments start empty and are added below.
    ZeltoConnectedSaleReceipt receipt{requiredString(json, "documentID"),
                                      requiredString(json, "orderNumber"),
                                      requiredString(json, "status"),
                                      requiredInteger(json, "subtotalCents"),
                                      requiredInteger(json, "taxCents"),
                                      requiredInteger(json, "totalCents"),
                                      requiredInteger(json, "paidCents"),
                                      requiredInteger(json, "remainingCents"),
                                      {},
                                      std::nullopt};
    // The key must be there even for an order without payments, which is written as an empty list.
    for (const JsonValue& item : requiredArray(json, "payments")) {
        object(item, "payments");
        // Also by position, in the order of Payment's fields; method, status and amount are
        // required, the rest may be missing.
        receipt.payments.push_back({optionalString(item, "documentID"), requiredString(item, "method"),
                                    requiredString(item, "status"), requiredInteger(item, "amountCents"),
                                    optionalString(item, "purpose"), optionalString(item, "transactionID"),
                                    optionalInteger(item, "attachmentID")});
    }
    // A receipt without a date is accepted and keeps it absent; a date that is there but unusable
    // refuses the whole receipt.
    if (const JsonValue* date = optional(json, "date")) {
        if (!date->isNumber())
            throw JsonError("\"date\": expected a number");
        // A number past what milliseconds can count is no date: refused
        // rather than converted.
        const QDateTime at = ZeltoDate{date->toDouble()}.toDateTime();
        if (!at.isValid())
            throw JsonError("\"date\": not a date");
        receipt.date = at;
    }
    return receipt;
}

#include "connected/sale/wire/ZeltoConnectedSaleCreateRequest.h"

#include <QSet>

#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/SaleWireValue.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"

namespace {

using WireError = ZeltoConnectedSaleWireError;
constexpr int64_t kLargestAttachment = 9'007'199'254'740'991;

[[noreturn]] void fail(WireError::Case kind = WireError::Case::invalidIntent)
{
    throw WireError(kind);
}

// The cents of the first payment with `method`, 0 without one or when its
// amount is not whole cents.
int64_t firstPaymentCents(const std::vector<ZeltoConnectedSaleCreateRequest::Payment>& payments, QLatin1String method)
{
    for (const auto& payment : payments)
        if (payment.method == method)
            return payment.amountCents().value_or(0);
    return 0;
}

}  // namespace

std::optional<int64_t> ZeltoConnectedSaleCreateRequest::Payment::amountCents() const
{
    try {
        return SaleWireMoney::cents(amount);
    } catch (const ZeltoConnectedSaleWireError&) {
        return std::nullopt;
    }
}

int64_t ZeltoConnectedSaleCreateRequest::Payment::validate() const
{
    const auto cents = amountCents();
    if (!cents || *cents < 1)
        fail();
    const bool cash = method == QLatin1String("cash") || method == QLatin1String("store_credit");
    const bool referenced = method == QLatin1String("card") || method == QLatin1String("transfer");
    if (!cash && !referenced)
        fail();
    if (cash && (transactionId || confirmed || attachmentId))
        fail();
    if (referenced) {
        if (confirmed != true || !transactionId || !ZeltoConnectedSaleWire::validReference(*transactionId, method)
            || *transactionId != transactionId->trimmed())
            fail();
        if (attachmentId
            && (method != QLatin1String("transfer") || *attachmentId < 1 || *attachmentId > kLargestAttachment))
            fail();
    }
    return *cents;
}

int64_t ZeltoConnectedSaleCreateRequest::paidCents() const
{
    int64_t paid = 0;
    for (const auto& payment : payments)
        if (payment.method != QLatin1String("store_credit"))
            paid += payment.amountCents().value_or(0);
    return paid;
}

int64_t ZeltoConnectedSaleCreateRequest::cashAmountCents() const
{
    return firstPaymentCents(payments, QLatin1String("cash"));
}

int64_t ZeltoConnectedSaleCreateRequest::creditAmountCents() const
{
    return firstPaymentCents(payments, QLatin1String("store_credit"));
}

void ZeltoConnectedSaleCreateRequest::validate() const
{
    if (lines.empty() || lines.size() > 200)
        fail();
    if (!SaleWireMoney::valid(expectedTotalCents))
        fail();
    if (!SaleWireValue::isQuoteHash(expectedQuoteHash) || notes.size() > 4000 || !SaleWireValue::isIdentifier(idempotencyKey, 8, 180))
        fail();
    if (customer && !SaleWireValue::isIdentifier(customer->documentId, 1, 200))
        fail();
    QSet<QString> methods;
    for (const auto& payment : payments)
        methods.insert(payment.method);
    if (payments.size() > 4 || methods.size() != qsizetype(payments.size()))
        fail();
    if (serveHandoff && kioskHandoff)
        fail();
    const int64_t credit = creditAmountCents();
    if (serveHandoff && (cod || credit != 0))
        fail();
    if (discountApprovalId) {
        const bool serveDiscount = serveHandoff && serveHandoff->tableDiscountCents.value_or(0) > 0;
        const bool lineDiscount = !serveHandoff && !kioskHandoff
            && std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.discountCents.value_or(0) > 0; });
        if (!SaleWireValue::isIdentifier(*discountApprovalId, 1, 128) || !(serveDiscount || lineDiscount))
            fail();
    }
    if (kioskHandoff
        && (!SaleWireValue::isIdentifier(kioskHandoff->documentId, 1, 128) || !SaleWireValue::isIdentifier(kioskHandoff->registerDocumentId, 1, 128)))
        fail();
    if (allowOutOfStock && (serveHandoff || kioskHandoff))
        fail();
    for (const auto& line : lines)
        line.discountedBase();
    std::vector<int64_t> paid;
    for (const auto& payment : payments)
        paid.push_back(payment.validate());
    if (serveHandoff) {
        const auto& serve = *serveHandoff;
        if (!serve.isValid())
            fail();
        const int64_t tip = serve.tipCents.value_or(0);
        if (serve.tipCents && expectedTotalCents < tip)
            fail();
        if (serve.fixedAmountCents && *serve.fixedAmountCents != expectedTotalCents - tip)
            fail();
        std::vector<int64_t> settled{serve.terminalCardCents.value_or(0)};
        settled.insert(settled.end(), paid.begin(), paid.end());
        if (SaleWireMoney::sum(settled) != expectedTotalCents)
            fail();
        if (serve.terminalCardCents && methods.contains(QStringLiteral("card")))
            fail();
    }
    if (SaleWireMoney::sum(paid) > expectedTotalCents)
        fail();
    QSet<QString> references;
    for (const auto& payment : payments) {
        if (!payment.transactionId)
            continue;
        if (references.contains(*payment.transactionId))
            fail();
        references.insert(*payment.transactionId);
    }
    if (credit > 0 && (cod || !customer))
        fail();
}

template <>
ZeltoConnectedSaleCreateRequest ZeltoConnectedJson::fromJson<ZeltoConnectedSaleCreateRequest>(const JsonValue& json)
{
    object(json, "request");
    ZeltoConnectedSaleCreateRequest request;
    for (const JsonValue& item : requiredArray(json, "lines"))
        request.lines.push_back(fromJson<ZeltoConnectedSaleItem>(item));
    if (const JsonValue* customer = optional(json, "customer"))
        request.customer = ZeltoConnectedSaleCreateRequest::Customer{requiredString(object(*customer, "customer"), "documentId")};
    for (const JsonValue& item : requiredArray(json, "payments")) {
        object(item, "payments");
        const JsonValue& amount = required(item, "amount");
        const auto decimal = amount.isNumber() ? ZeltoDecimal::parse(amount.numberText()) : std::nullopt;
        if (!decimal)
            throw JsonError("\"amount\": expected a decimal number");
        std::optional<int64_t> attachment = optionalInteger(item, "attachmentId");
        request.payments.push_back({requiredString(item, "method"), *decimal, optionalString(item, "transactionId"),
                                    optionalBool(item, "confirmed"), attachment});
    }
    request.expectedTotalCents = requiredInteger(json, "expectedTotalCents");
    request.expectedQuoteHash = requiredString(json, "expectedQuoteHash");
    request.notes = requiredString(json, "notes");
    request.idempotencyKey = requiredString(json, "idempotencyKey");
    request.cod = requiredBool(json, "cod");
    request.allowOutOfStock = requiredBool(json, "allowOutOfStock");
    if (const JsonValue* serve = optional(json, "serveHandoff"))
        request.serveHandoff = fromJson<ZeltoConnectedServeHandoff>(*serve);
    if (const JsonValue* kiosk = optional(json, "kioskHandoff"))
        request.kioskHandoff = fromJson<ZeltoConnectedKioskHandoff>(*kiosk);
    request.discountApprovalId = optionalString(json, "discountApprovalId");
    return request;
}

JsonValue toJson(const ZeltoConnectedSaleCreateRequest& request)
{
    JsonValue::Array lines;
    for (const auto& line : request.lines)
        lines.push_back(toJson(line));
    JsonValue::Array payments;
    for (const auto& payment : request.payments) {
        JsonValue json(JsonValue::Object{{"method", payment.method},
                                         {"amount", JsonValue::number(payment.amount.toString())}});
        if (payment.transactionId)
            json.append("transactionId", *payment.transactionId);
        if (payment.confirmed)
            json.append("confirmed", JsonValue(*payment.confirmed));
        if (payment.attachmentId)
            json.append("attachmentId", JsonValue(*payment.attachmentId));
        payments.push_back(std::move(json));
    }
    JsonValue json(JsonValue::Object{{"lines", JsonValue(std::move(lines))}});
    if (request.customer)
        json.append("customer", JsonValue(JsonValue::Object{{"documentId", request.customer->documentId}}));
    json.append("payments", JsonValue(std::move(payments)));
    json.append("expectedTotalCents", JsonValue(request.expectedTotalCents));
    json.append("expectedQuoteHash", request.expectedQuoteHash);
    json.append("notes", request.notes);
    json.append("idempotencyKey", request.idempotencyKey);
    json.append("cod", JsonValue(request.cod));
    json.append("allowOutOfStock", JsonValue(request.allowOutOfStock));
    if (request.serveHandoff)
        json.append("serveHandoff", toJson(*request.serveHandoff));
    if (request.kioskHandoff)
        json.append("kioskHandoff", toJson(*request.kioskHandoff));
    if (request.discountApprovalId)
        json.append("discountApprovalId", *request.discountApprovalId);
    return json;
}

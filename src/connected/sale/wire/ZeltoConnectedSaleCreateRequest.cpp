/*
 * Checks a create-order request as a whole and converts it to and from JSON. Validation tests the
 * overall shape first, then lets each line and payment check itself, and compares the sums last,
 * once every amount is known to be valid. Decoding applies none of these rules, so a request read
 * from JSON still needs validate(). Amounts stay decimals in the payments and become cents on
 * demand through amountCents().
 */
#include "connected/sale/wire/ZeltoConnectedSaleCreateRequest.h"

#include <QSet>

#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/SaleWireValue.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"

namespace {

using WireError = ZeltoConnectedSaleWireError;
constexpr int64_t kLargestAttachment = 9'007'199'254'740'991;

[[noreturn]] void failCreateRequest(WireError::Case kind = WireError::Case::invalidIntent)
{
    throw WireError(kind);
}

// The cents of the first payment with `method`, 0 without one or when its
// amount is not whole cents.
int64_t firstPaymentCents(const std::vector<ZeltoConnectedSaleCreateRequest::Payment>& payments, QLatin1String method)
{
    // Only the first match counts. In a request that passed validate() it is also the only one,
    // since a repeated method is refused there.
    for (const auto& payment : payments)
        if (payment.method == method)
            return payment.amountCents().value_or(0);
    return 0;
}

}  // namespace

std::optional<int64_t> ZeltoConnectedSaleCreateRequest::Payment::amountCents() const
{
    // A refused amount becomes an empty result here, so the summing methods can count it as 0
    // while validate() turns it into an error.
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
        failCreateRequest();
    const bool cash = method == QLatin1String("cash") || method == QLatin1String("store_credit");
    const bool referenced = method == QLatin1String("card") || method == QLatin1String("transfer");
    if (!cash && !referenced)
        failCreateRequest();
    // These test presence, not value: a cash payment carrying confirmed = false is refused just
    // like one carrying true.
    if (cash && (transactionId || confirmed || attachmentId))
        failCreateRequest();
    if (referenced) {
        // An absent confirmation and a false one both fail. The reference must come without outer
        // spaces already; it is refused, not trimmed.
        if (confirmed != true || !transactionId || !ZeltoConnectedSaleWire::validReference(*transactionId, method)
            || *transactionId != transactionId->trimmed())
            failCreateRequest();
        // Only a transfer may name an attachment, so one on a card payment is refused whatever its
        // number.
        if (attachmentId
            && (method != QLatin1String("transfer") || *attachmentId < 1 || *attachmentId > kLargestAttachment))
            failCreateRequest();
    }
    return *cents;
}

// An amount that does not convert adds 0, so the sum is exact only for valid payments. Cash of
// 100.00 with store credit of 50.00 gives 10000.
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

// Stops at the first broken rule. The request's own rules throw invalidIntent, while a bad line
// throws invalidItems from its own check.
void ZeltoConnectedSaleCreateRequest::validate() const
{
    if (lines.empty() || lines.size() > 200)
        failCreateRequest();
    if (!SaleWireMoney::valid(expectedTotalCents))
        failCreateRequest();
    if (!SaleWireValue::isQuoteHash(expectedQuoteHash) || notes.size() > 4000 || !SaleWireValue::isIdentifier(idempotencyKey, 8, 180))
        failCreateRequest();
    if (customer && !SaleWireValue::isIdentifier(customer->documentId, 1, 200))
        failCreateRequest();
    QSet<QString> methods;
    for (const auto& payment : payments)
        methods.insert(payment.method);
    // A set smaller than the list means a method came twice: cash, cash gives 1 against 2. Unknown
    // method names are left to the payment check further down.
    if (payments.size() > 4 || methods.size() != qsizetype(payments.size()))
        failCreateRequest();
    if (serveHandoff && kioskHandoff)
        failCreateRequest();
    // Read before the payments are validated: an amount that does not convert counts as 0 here and
    // is refused by its own validate() below.
    const int64_t credit = creditAmountCents();
    if (serveHandoff && (cod || credit != 0))
        failCreateRequest();
    if (discountApprovalId) {
        // An approval must have a discount to approve: the table's in a serve handoff, or a line's
        // in a sale without any handoff. It follows that a kiosk request cannot carry an approval
        // id.
        const bool serveDiscount = serveHandoff && serveHandoff->tableDiscountCents.value_or(0) > 0;
        const bool lineDiscount = !serveHandoff && !kioskHandoff
            && std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.discountCents.value_or(0) > 0; });
        if (!SaleWireValue::isIdentifier(*discountApprovalId, 1, 128) || !(serveDiscount || lineDiscount))
            failCreateRequest();
    }
    if (kioskHandoff
        && (!SaleWireValue::isIdentifier(kioskHandoff->documentId, 1, 128) || !SaleWireValue::isIdentifier(kioskHandoff->registerDocumentId, 1, 128)))
        failCreateRequest();
    if (allowOutOfStock && (serveHandoff || kioskHandoff))
        failCreateRequest();
    // Called for its exceptions only; the discounted amounts are not compared with the expected
    // total here.
    for (const auto& line : lines)
        line.discountedBase();
    std::vector<int64_t> paid;
    for (const auto& payment : payments)
        paid.push_back(payment.validate());
    if (serveHandoff) {
        const auto& serve = *serveHandoff;
        if (!serve.isValid())
            failCreateRequest();
        const int64_t tip = serve.tipCents.value_or(0);
        if (serve.tipCents && expectedTotalCents < tip)
            failCreateRequest();
        // The fixed amount leaves the tip out: with a total of 11500 and a tip of 1500 it must be
        // 10000.
        if (serve.fixedAmountCents && *serve.fixedAmountCents != expectedTotalCents - tip)
            failCreateRequest();
        // A serve handoff must be settled to the cent: for a total of 11500, 6000 on the terminal
        // needs payments of exactly 5500.
        std::vector<int64_t> settled{serve.terminalCardCents.value_or(0)};
        settled.insert(settled.end(), paid.begin(), paid.end());
        if (SaleWireMoney::sum(settled) != expectedTotalCents)
            failCreateRequest();
        if (serve.terminalCardCents && methods.contains(QStringLiteral("card")))
            failCreateRequest();
    }
    // Outside a serve handoff only overpaying is refused: 4000 paid towards a total of 10000
    // passes.
    if (SaleWireMoney::sum(paid) > expectedTotalCents)
        failCreateRequest();
    // One reference cannot prove two payments, even of different methods. The comparison is exact,
    // so references differing in letter case count as different.
    QSet<QString> references;
    for (const auto& payment : payments) {
        if (!payment.transactionId)
            continue;
        if (references.contains(*payment.transactionId))
            failCreateRequest();
        references.insert(*payment.transactionId);
    }
    // Store credit needs a named customer and cannot be mixed with cod.
    if (credit > 0 && (cod || !customer))
        failCreateRequest();
}

// Reads the shape only and throws at the first member that does not decode. Totals, methods and
// handoff rules are not looked at.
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
        // Parsed from the number's own text, without passing through a double, so 0.1 stays
        // exactly 0.1. An amount sent as a string, such as "12.50", is refused.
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

// Members are appended in a fixed order, so equal requests produce the same sequence of keys.
// Nothing is validated on the way out.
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
        // Tests presence, so a confirmation of false is written as false and only an absent one is
        // left out.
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

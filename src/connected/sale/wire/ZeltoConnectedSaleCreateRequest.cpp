#include "connected/sale/wire/ZeltoConnectedSaleCreateRequest.h"

#include <QRegularExpression>
#include <QSet>

#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"

namespace {

using WireError = ZeltoConnectedSaleWireError;
constexpr int64_t kLargestMoney = 1'000'000'000'000;
constexpr int64_t kLargestAttachment = 9'007'199'254'740'991;

[[noreturn]] void fail(WireError::Case kind = WireError::Case::invalidIntent)
{
    throw WireError(kind);
}

// No white space, line break or control character, and `minimum` to
// `maximum` bytes.
bool isIdentifier(const QString& text, qsizetype minimum, qsizetype maximum)
{
    const qsizetype bytes = text.toUtf8().size();
    if (bytes < minimum || bytes > maximum)
        return false;
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; });
}

bool isQuoteHash(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9a-f]{64}\\z"));
    return pattern.match(text).hasMatch();
}

// Adds in order; every value and running total within 0…10^12.
int64_t moneySum(const std::vector<int64_t>& values)
{
    int64_t total = 0;
    for (const int64_t value : values) {
        if (value < 0 || value > kLargestMoney || total + value > kLargestMoney)
            fail(WireError::Case::invalidQuote);
        total += value;
    }
    return total;
}

// Card and transfer references: 3 to 100 UTF-16 units (64 for a transfer),
// no control character, once trimmed.
bool validReference(const QString& text, const QString& method)
{
    const QString trimmed = text.trimmed();
    const qsizetype longest = method == QLatin1String("transfer") ? 64 : 100;
    return trimmed.size() >= 3 && trimmed.size() <= longest
        && std::none_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

}  // namespace

int64_t ZeltoConnectedSaleCreateRequest::Payment::validate() const
{
    const auto cents = JsonValue::number(amount.toString()).scaledInteger(2);
    if (!cents || *cents < 1 || *cents > kLargestMoney)
        fail();
    const bool cash = method == QLatin1String("cash") || method == QLatin1String("store_credit");
    const bool referenced = method == QLatin1String("card") || method == QLatin1String("transfer");
    if (!cash && !referenced)
        fail();
    if (cash && (transactionId || confirmed || attachmentId))
        fail();
    if (referenced) {
        if (confirmed != true || !transactionId || !validReference(*transactionId, method)
            || *transactionId != transactionId->trimmed())
            fail();
        if (attachmentId
            && (method != QLatin1String("transfer") || *attachmentId < 1 || *attachmentId > kLargestAttachment))
            fail();
    }
    return *cents;
}

void ZeltoConnectedSaleCreateRequest::validate() const
{
    if (lines.empty() || lines.size() > 200)
        fail();
    if (expectedTotalCents < 0 || expectedTotalCents > kLargestMoney)
        fail();
    if (!isQuoteHash(expectedQuoteHash) || notes.size() > 4000 || !isIdentifier(idempotencyKey, 8, 180))
        fail();
    if (customer && !isIdentifier(customer->documentId, 1, 200))
        fail();
    QSet<QString> methods;
    for (const auto& payment : payments)
        methods.insert(payment.method);
    if (payments.size() > 4 || methods.size() != qsizetype(payments.size()))
        fail();
    if (serveHandoff && kioskHandoff)
        fail();
    int64_t credit = 0;
    for (const auto& payment : payments) {
        if (payment.method == QLatin1String("store_credit")) {
            credit = JsonValue::number(payment.amount.toString()).scaledInteger(2).value_or(0);
            break;
        }
    }
    if (serveHandoff && (cod || credit != 0))
        fail();
    if (discountApprovalId) {
        const bool serveDiscount = serveHandoff && serveHandoff->tableDiscountCents.value_or(0) > 0;
        const bool lineDiscount = !serveHandoff && !kioskHandoff
            && std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.discountCents.value_or(0) > 0; });
        if (!isIdentifier(*discountApprovalId, 1, 128) || !(serveDiscount || lineDiscount))
            fail();
    }
    if (kioskHandoff
        && (!isIdentifier(kioskHandoff->documentId, 1, 128) || !isIdentifier(kioskHandoff->registerDocumentId, 1, 128)))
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
        if (moneySum(settled) != expectedTotalCents)
            fail();
        if (serve.terminalCardCents && methods.contains(QStringLiteral("card")))
            fail();
    }
    if (moneySum(paid) > expectedTotalCents)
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

/*
 * Reads the service's replies about one order: its detail, its payment history and the receipt of
 * a submission. Each entry point parses the bytes, unwraps "data" and decodes field by field, with
 * amounts going through Cents::fromJson. Bad form throws, and so does a detail or history row
 * belonging to another order; an inconsistent balance or an unreadable tax breakdown is merely
 * left out. The methods of ZeltoConnectedOrderDetail at the end interpret the decoded values, and
 * payable() relies on the balance rule kept in order().
 */
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"

#include <QSet>

#include "connected/orders/wire/ZeltoConnectedOrderError.h"
#include "connected/session/ZeltoCashWireValue.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoConnectedServiceID.h"
#include "platform/JsonStreamReader.h"

using namespace ZeltoConnectedJson;
using Detail = ZeltoConnectedOrderDetail;

namespace {

// Being noreturn, it lets callers use a value straight after the check, as order() does when it
// dereferences the total.
[[noreturn]] void invalidOrderWire()
{
    throw ZeltoConnectedOrderError::invalidResponse();
}

// An order of thousands of payments and its history are read on the main
// thread as the screen opens: lexed by the stream reader.
JsonValue parsed(const QByteArray& reply)
{
    return JsonStreamReader::tree(std::string_view(reply.constData(), size_t(reply.size())));
}

int64_t cents(const JsonValue& value, std::string_view key)
{
    return ZeltoConnectedOrderWire::Cents::fromJson(value, key).value;
}

// Only absence gives nothing: an amount that is there but unreadable still throws.
std::optional<int64_t> optionalCents(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = optional(object, key);
    return value ? std::optional(cents(*value, key)) : std::nullopt;
}

// One of two keys naming the same amount: the one present, or both when
// they agree; nothing when neither is there or they disagree.
std::optional<int64_t> settled(const JsonValue& object, std::string_view key, std::string_view alias)
{
    // With 500 under both keys the result is 500; with 500 and 600 it is nothing. A disagreement
    // does not refuse the order, it only leaves the balance unknown, and payable() is then false.
    const auto first = optionalCents(object, key);
    const auto second = optionalCents(object, alias);
    if (first && second)
        return *first == *second ? first : std::nullopt;
    return first ? first : second;
}

Detail::Line lineOrderWire(const JsonValue& json)
{
    object(json, "order_items");
    return {optionalString(json, "product_name"), optionalString(json, "product_sku"),
            optionalInteger(json, "quantity"), optionalCents(json, "unit_price"), optionalCents(json, "discount_cents")};
}

Detail::Tax tax(const JsonValue& json)
{
    object(json, "taxSummary");
    Detail::Tax tax{optionalString(json, "code"), optionalString(json, "name"), std::nullopt,
                    optionalBool(json, "inclusive"), optionalCents(json, "amount")};
    if (const JsonValue* rate = optional(json, "rate")) {
        if (!rate->isNumber())
            throw JsonError("\"rate\": not a number");
        // Parsed from the number's own text, so the rate does not pass through binary floating
        // point and 0.16 stays 0.16.
        tax.rate = ZeltoDecimal::parse(rate->numberText());
    }
    return tax;
}

// Amount, method and status are required: a payment lacking one of them throws, and order() lets
// that refuse the whole detail.
Detail::Payment payment(const JsonValue& json)
{
    object(json, "payments");
    Detail::Payment payment;
    payment.documentId = optionalString(json, "documentId");
    payment.amount = cents(required(json, "amount"), "amount");
    payment.payment_method = requiredString(json, "payment_method");
    payment.payment_status = requiredString(json, "payment_status");
    payment.transaction_id = optionalString(json, "transaction_id");
    payment.purpose = optionalString(json, "purpose");
    payment.createdAt = optionalString(json, "createdAt");
    if (const JsonValue* attachment = optional(json, "attachment")) {
        object(*attachment, "attachment");
        payment.attachment = Detail::Payment::Attachment{optionalString(*attachment, "name"),
                                                         optionalString(*attachment, "url")};
    }
    return payment;
}

// A missing list is an empty one, but a key that is present must hold an array. An item that fails
// to decode throws out of the loop, so no partial list is returned.
template <typename T>
std::vector<T> list(const JsonValue& json, std::string_view key, T (*decode)(const JsonValue&))
{
    std::vector<T> items;
    if (optional(json, key)) {
        for (const JsonValue& item : requiredArray(json, key))
            items.push_back(decode(item));
    }
    return items;
}

Detail order(const JsonValue& json)
{
    object(json, "data");
    Detail detail;
    detail.id = requiredString(json, "documentId");
    if (!ZeltoConnectedOrderWire::validID(detail.id))
        invalidOrderWire();
    detail.serverFolio = ZeltoConnectedOrderWire::text(optionalString(json, "order_number"));
    detail.originalFolio = ZeltoConnectedOrderWire::text(optionalString(json, "zelto_source_number"));
    if (const JsonValue* customer = optional(json, "customer")) {
        object(*customer, "customer");
        QStringList names;
        for (const char* key : {"firstName", "lastName"}) {
            if (const auto name = optionalString(*customer, key))
                names.append(*name);
        }
        // Either name may be missing: "Ana" alone reads "Ana". Two empty names join to a single
        // space, which text() trims away to nothing.
        detail.customerName = names.isEmpty() ? std::nullopt : ZeltoConnectedOrderWire::text(names.join(u' '));
        detail.customerEmail = ZeltoConnectedOrderWire::text(optionalString(*customer, "email"));
        detail.customerWhatsapp = ZeltoConnectedOrderWire::text(optionalString(*customer, "whatsapp"));
    }
    detail.notes = ZeltoConnectedOrderWire::text(optionalString(json, "notes"));
    // Kept apart because text() turns blank notes into nothing, after which they could not be told
    // from notes that were not sent.
    detail.includesNotes = json.contains("notes");
    detail.date = ZeltoConnectedOrderWire::date(optionalString(json, "date"));
    // The creation time stands in only when "date" gave no instant.
    if (!detail.date)
        detail.date = ZeltoConnectedOrderWire::date(optionalString(json, "createdAt"));
    detail.status = requiredString(json, "order_status");
    // Looked up without decoding, since the mere presence of a value other than null marks the
    // order as imported, whatever its type.
    const JsonValue* origin = json.find("zelto_migration_origin");
    detail.imported = origin && !origin->isNull();
    detail.subtotalCents = optionalCents(json, "subtotal");
    detail.taxCents = optionalCents(json, "tax");
    detail.tipCents = optionalCents(json, "serve_tip_cents");
    // Fetched as optional so that a missing total ends in invalidResponse here instead of the
    // reader's missing-key error.
    const JsonValue* total = optional(json, "total");
    if (!total)
        invalidOrderWire();
    detail.totalCents = cents(*total, "total");

    // Needs the status and total set above: closed() reads the first and the balance test compares
    // with the second.
    if (const auto paid = settled(json, "paid", "paid_cents")) {
        if (const auto remaining = settled(json, "remaining", "remaining_cents")) {
            // For a total of 10000, an open order needs paid 4000 with remaining 6000. Once
            // canceled it owes nothing, so paid 4000 with remaining 0 is kept and remaining 6000
            // is not.
            const bool consistent = detail.closed() ? *remaining == 0 && *paid <= detail.totalCents
                                                    : *paid + *remaining == detail.totalCents;
            // Both are set or neither is, so a lone paid or remaining amount is never shown as
            // half a balance.
            if (consistent) {
                detail.paidCents = paid;
                detail.remainingCents = remaining;
            }
        }
    }
    detail.lines = list(json, "order_items", lineOrderWire);
    // The tax breakdown is a courtesy: one that does not read is left out.
    try {
        if (const JsonValue* snapshot = optional(json, "tax_snapshot")) {
            object(*snapshot, "tax_snapshot");
            std::vector<Detail::Tax> taxes = list(*snapshot, "taxSummary", tax);
            const auto mode = optionalString(*snapshot, "pricingMode");
            // Either a known pricing mode or at least one tax is enough. The list is tested here,
            // before the next line moves it away.
            detail.hasFiscalPricing = (mode && (*mode == u"taxInclusive" || *mode == u"taxExclusive")) || !taxes.empty();
            detail.taxes = std::move(taxes);
        }
    } catch (const std::exception&) {
        detail.taxes.clear();
        detail.hasFiscalPricing = false;
    }
    // Outside the try block on purpose of strictness: a payment that does not read refuses the
    // order, unlike a tax.
    detail.payments = list(json, "payments", payment);
    return detail;
}

}  // namespace

namespace ZeltoConnectedOrderWire {

Cents Cents::fromJson(const JsonValue& value, std::string_view key)
{
    // A whole number is accepted only if valid() takes it; one that fails falls through to the
    // string check, where the reader's error is raised.
    if (value.isNumber()) {
        if (const auto whole = value.exactInteger(); whole && valid(*whole))
            return {*whole};
    }
    // A number past this point is out of range or fractional: the reader's
    // error, as any other type that is no string.
    if (!value.isString())
        string(value, key);
    const std::string& text = value.string();
    // Thirteen digits stay below 10^13, far inside int64_t, so the loop below cannot overflow.
    // Length counts before value: fourteen characters are refused even if they are leading zeros
    // and a 1.
    if (text.empty() || text.size() > 13)
        invalidOrderWire();
    int64_t amount = 0;
    for (const char c : text) {
        // Digits only: a sign, a space or a decimal point is refused, so "12.50" does not become
        // 1250.
        if (c < '0' || c > '9')
            invalidOrderWire();
        // "125" builds up as 1, 12, 125.
        amount = amount * 10 + (c - '0');
    }
    // The length limit only guards the arithmetic; the range rule is the same one applied to
    // numbers above.
    if (!valid(amount))
        invalidOrderWire();
    return {amount};
}

bool validID(const QString& text)
{
    return ZeltoConnectedServiceID::validID(text);
}

// Blank and missing become the same nothing, so readers of the detail need no separate test for
// empty text.
std::optional<QString> text(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    QString trimmed = value->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(std::move(trimmed));
}

std::optional<QDateTime> date(const std::optional<QString>& value)
{
    return value ? ZeltoCashWireValue::date(*value) : std::nullopt;
}

ZeltoConnectedOrderDetail detail(const QByteArray& reply, const QString& orderID)
{
    const JsonValue json = parsed(reply);
    object(json, "order");
    ZeltoConnectedOrderDetail decoded = order(required(json, "data"));
    // A well-formed reply about a different order is refused too, so the caller never shows it
    // under the id it asked for.
    if (decoded.id != orderID)
        invalidOrderWire();
    return decoded;
}

// All or nothing: one row of another order, branch or company, or with a bad payment id, refuses
// the whole history. An empty "data" array is a valid, empty history, and rows keep the order of
// the reply.
std::vector<ZeltoConnectedOrderReceipt> history(const QByteArray& reply, const QString& orderID,
                                                const ZeltoConnectedScope& scope)
{
    const JsonValue json = parsed(reply);
    object(json, "history");
    std::vector<ZeltoConnectedOrderReceipt> receipts;
    QSet<QString> seen;
    for (const JsonValue& item : requiredArray(json, "data")) {
        ZeltoConnectedOrderReceipt receipt = ZeltoConnectedJson::fromJson<ZeltoConnectedOrderReceipt>(item);
        if (!receipt.matches(orderID, scope) || !validID(receipt.id()))
            invalidOrderWire();
        // The payment id is a row's identity, so a repeated one would make two rows
        // indistinguishable.
        if (seen.contains(receipt.id()))
            invalidOrderWire();
        seen.insert(receipt.id());
        receipts.push_back(std::move(receipt));
    }
    return receipts;
}

// Decodes "receipt" inside "data" and compares it with nothing;
// ZeltoConnectedOrderReceipt::verifies is what ties it to the request.
ZeltoConnectedOrderReceipt submittedReceipt(const QByteArray& reply)
{
    const JsonValue json = parseJson(reply);
    object(json, "submission");
    const JsonValue& data = object(required(json, "data"), "data");
    return ZeltoConnectedJson::fromJson<ZeltoConnectedOrderReceipt>(required(data, "receipt"));
}

}  // namespace ZeltoConnectedOrderWire

QString ZeltoConnectedOrderDetail::folio() const
{
    return serverFolio.value_or(QStringLiteral("Folio no disponible"));
}

bool ZeltoConnectedOrderDetail::closed() const
{
    return status == u"canceled" || status == u"refunded";
}

// Needs a known balance with something left to pay, which order() sets only when the sums agree. A
// missing folio or an imported order rules it out whatever the balance.
bool ZeltoConnectedOrderDetail::payable() const
{
    return !imported && (status == u"pending" || status == u"cod_pending") && serverFolio && paidCents
        && remainingCents && *remainingCents > 0;
}

QString ZeltoConnectedOrderDetail::Payment::id() const
{
    if (documentId)
        return *documentId;
    if (transaction_id)
        return *transaction_id;
    // The last resort, for example "cash-5000-" when the creation text is missing too.
    return payment_method + u'-' + QString::number(amount) + u'-' + createdAt.value_or(QString());
}

/*
 * Builds the JSON bodies that ask for a tax quote and create a sale, and reads back the quote
 * reply and a stored create body. quoteRequest sends the cart, quote turns the reply into a
 * checked quote, createRequest joins cart, quote and payment into one request, and intent re-reads
 * such bytes and applies the same request check. A quote must carry its hash before createRequest
 * takes it. The helpers let parser errors rise, and quote and intent each fold them into a single
 * error case.
 */
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/SaleWireValue.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"
#include "domain/ZeltoError.h"
#include "platform/JsonStreamWriter.h"

namespace {

// False for anything that is not an object, so callers need no separate shape check. The list says
// which keys may appear, not which must: an empty object passes.
bool keysWithin(const JsonValue& object, std::initializer_list<std::string_view> allowed)
{
    if (!object.isObject())
        return false;
    for (const auto& [key, value] : object.object())
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
            return false;
    return true;
}

bool arrayOfObjectsWithin(const JsonValue* list, std::initializer_list<std::string_view> allowed)
{
    if (!list || !list->isArray())
        return false;
    for (const JsonValue& item : list->array())
        if (!keysWithin(item, allowed))
            return false;
    return true;
}

// A key named twice could be read one way here and another by the service.
bool namesEveryKeyOnce(const JsonValue& value)
{
    // The descent goes through objects and arrays alike, so a repeated key deep inside a hand-off
    // fails the whole value. Scalars hold no keys and pass.
    if (value.isObject())
        return !value.hasDuplicateKeys()
            && std::all_of(value.object().begin(), value.object().end(),
                           [](const auto& member) { return namesEveryKeyOnce(member.second); });
    if (value.isArray())
        return std::all_of(value.array().begin(), value.array().end(), namesEveryKeyOnce);
    return true;
}

using WireError = ZeltoConnectedSaleWireError;
using Quote = ZeltoConnectedSaleQuote;

[[noreturn]] void failWire(WireError::Case kind)
{
    throw WireError(kind);
}

// Uses the same writer options as encode, so quote and create bodies share one byte form; change
// both together.
QByteArray sortedBytes(const JsonValue& json)
{
    JsonStreamWriter writer({.sortedKeys = true, .escapeSlashes = true});
    writer.value(json);
    return writer.takeBytes();
}

int64_t moneyWire(const JsonValue& object, std::string_view key)
{
    return ZeltoConnectedJson::fromJson<SaleWireMoney>(ZeltoConnectedJson::required(object, key)).value;
}

std::optional<int64_t> optionalMoneyWire(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = ZeltoConnectedJson::optional(object, key);
    return value ? std::optional(ZeltoConnectedJson::fromJson<SaleWireMoney>(*value).value) : std::nullopt;
}

Quote::Tax replyTax(const JsonValue& json)
{
    using namespace ZeltoConnectedJson;
    object(json, "tax");
    const JsonValue& rate = required(json, "rate");
    // A rate sent as a string gives nullopt here and fails the check below, and so does number
    // text that ZeltoDecimal cannot parse.
    const auto decimal = rate.isNumber() ? ZeltoDecimal::parse(rate.numberText()) : std::nullopt;
    const QString code = requiredString(json, "code");
    // A normalised decimal within 0…1 is written "0", "1" or "0.…".
    const std::string text = decimal ? decimal->toString() : std::string();
    // The range test works on the text form: 0.16 gives "0.16" and passes, while 16 or 1.5 matches
    // none of the three forms. An empty code is refused too.
    if (!decimal || code.isEmpty() || decimal->isNegative() || !(text == "0" || text == "1" || text.starts_with("0.")))
        failWire(WireError::Case::invalidQuote);
    return {code,
            requiredString(json, "name"),
            *decimal,
            moneyWire(json, "amount"),
            optionalMoneyWire(json, "base"),
            optionalBool(json, "inclusive"),
            optionalBool(json, "compound"),
            optionalString(json, "zoneCode"),
            optionalString(json, "ruleDocumentId"),
            optionalString(json, "rateDocumentId")};
}

std::vector<Quote::Tax> replyTaxes(const JsonValue::Array& list)
{
    std::vector<Quote::Tax> taxes;
    for (const JsonValue& item : list)
        taxes.push_back(replyTax(item));
    return taxes;
}

// An absent mode stays nullopt, but text that matches neither name throws, which quote reports as
// invalidQuote. The comparison is exact, so "perline" is not taken for "perLine".
template <typename T>
std::optional<T> mode(const std::optional<QString>& text, const char* first, T firstMode, const char* second, T secondMode)
{
    if (!text)
        return std::nullopt;
    if (*text == QLatin1String(first))
        return firstMode;
    if (*text == QLatin1String(second))
        return secondMode;
    throw JsonError("unknown mode");
}

// Reads the reply field by field without judging it against the cart; quote calls validate for
// that. Hash, version, modes, zone and country may stand at the top level or inside "context", so
// both places are read and handed to SaleWireValue::match.
Quote quoteFromReply(const JsonValue& json)
{
    using namespace ZeltoConnectedJson;
    object(json, "quote");
    static const JsonValue none;
    const JsonValue* contextValue = optional(json, "context");
    const JsonValue& context = contextValue ? object(*contextValue, "context") : none;
    const auto text = [&](std::string_view key) {
        return SaleWireValue::match(optionalString(json, key), context.isObject() ? optionalString(context, key) : std::nullopt);
    };
    Quote quote;
    quote.subtotalCents = moneyWire(json, "subtotal");
    quote.taxCents = moneyWire(json, "taxTotal");
    quote.totalCents = moneyWire(json, "total");
    quote.quoteHash = text("quoteHash");
    quote.version = SaleWireValue::match(optionalInteger(json, "version"),
                                         context.isObject() ? optionalInteger(context, "version") : std::nullopt);
    quote.pricingMode = mode(text("pricingMode"), "taxInclusive", Quote::PricingMode::taxInclusive, "taxExclusive",
                             Quote::PricingMode::taxExclusive);
    quote.roundingMode =
        mode(text("roundingMode"), "perLine", Quote::RoundingMode::perLine, "perOrder", Quote::RoundingMode::perOrder);
    quote.zoneCode = text("zoneCode");
    quote.country = text("country");
    for (const JsonValue& item : requiredArray(json, "lines")) {
        object(item, "lines");
        Quote::Line line{requiredInteger(item, "id"), moneyWire(item, "net"), moneyWire(item, "tax"), moneyWire(item, "gross"),
                         std::nullopt};
        if (optional(item, "taxLines"))
            line.taxLines = replyTaxes(requiredArray(item, "taxLines"));
        quote.lines.push_back(std::move(line));
    }
    quote.taxSummary = replyTaxes(requiredArray(json, "taxSummary"));
    quote.tipCents = optionalMoneyWire(json, "tipCents").value_or(0);
    if (optional(json, "lineDiscountCents")) {
        std::vector<int64_t> discounts;
        for (const JsonValue& value : requiredArray(json, "lineDiscountCents"))
            discounts.push_back(integer(value, "lineDiscountCents"));
        quote.serveLineDiscountCents = std::move(discounts);
    }
    return quote;
}

}  // namespace

QByteArray ZeltoConnectedSaleWire::quoteRequest(const std::vector<ZeltoConnectedSaleItem>& items,
                                                const std::optional<QString>& customerID,
                                                const std::optional<ZeltoConnectedServeHandoff>& serve)
{
    if (items.empty() || items.size() > 200)
        failWire(WireError::Case::invalidItems);
    if (customerID && !SaleWireValue::isIdentifier(*customerID, 1, 200))
        failWire(WireError::Case::invalidItems);
    JsonValue::Array lines;
    for (const auto& item : items) {
        // The result is dropped: the call is made for what it may throw, so a line whose
        // discounted base cannot be worked out stops the request before it is written.
        item.discountedBase();
        lines.push_back(toJson(item));
    }
    // A terminal amount has no place in the hand-off yet; createRequest sets it once the payment
    // is known.
    if (serve && (!serve->isValid() || serve->terminalCardCents))
        failWire(WireError::Case::invalidIntent);
    JsonValue json(JsonValue::Object{{"lines", JsonValue(std::move(lines))}});
    if (customerID)
        json.append("customer", JsonValue(JsonValue::Object{{"documentId", *customerID}}));
    if (serve)
        json.append("serveHandoff", toJson(*serve));
    return sortedBytes(json);
}

ZeltoConnectedSaleQuote ZeltoConnectedSaleWire::quote(const QByteArray& data,
                                                      const std::vector<ZeltoConnectedSaleItem>& items,
                                                      const std::optional<ZeltoConnectedServeHandoff>& serve,
                                                      const std::optional<QString>& serveDiscountApprovalID)
{
    Quote quote;
    std::optional<QString> outcome;
    // Reading and comparing the reply sits inside the try, so parser errors, a failed validate and
    // the approval check all end as invalidQuote. The discount verdicts come after it, since the
    // catch-all would replace their own sentences.
    try {
        const JsonValue json = parseJson(data);
        quote = quoteFromReply(json);
        quote.validate(items, serve);
        // An approval is accepted just with a hand-off that carries a table discount of at least 1
        // cent. With tableDiscountCents missing, value_or(0) gives 0 and the approval is refused.
        if (serveDiscountApprovalID
            && (!serve || serve->tableDiscountCents.value_or(0) < 1 || !SaleWireValue::isIdentifier(*serveDiscountApprovalID, 1, 128)))
            failWire(WireError::Case::invalidQuote);
        if (const JsonValue* evaluation = ZeltoConnectedJson::optional(json, "discountEvaluation"))
            outcome = ZeltoConnectedJson::requiredString(ZeltoConnectedJson::object(*evaluation, "discountEvaluation"), "outcome");
    } catch (...) {
        failWire(WireError::Case::invalidQuote);
    }
    if (!serve || !outcome || *outcome == QLatin1String("allowed"))
        return quote;
    // approval_required passes when the caller holds an approval id, whose form was checked above.
    // Without one it falls to the last throw, as does an outcome not named here.
    if (*outcome == QLatin1String("approval_required") && serveDiscountApprovalID)
        return quote;
    if (*outcome == QLatin1String("blocked"))
        throw ZeltoError::invalid(QStringLiteral("El descuento supera el máximo permitido. Revisa la precuenta de Vivid."));
    throw ZeltoError::invalid(QStringLiteral("El descuento requiere una autorización vigente. Vuelve a Mesas de Vivid."));
}

QByteArray ZeltoConnectedSaleWire::createRequest(const CreateInput& input)
{
    // The checks build on each other: the quote must fit the items and hand-off, and its total is
    // then what the payment is checked against. The hash test also guards the dereference further
    // down.
    input.quote.validate(input.items, input.serve);
    if (!input.quote.quoteHash)
        failWire(WireError::Case::invalidQuote);
    input.payment.validate(input.quote.totalCents);
    // The terminal charges either nothing or the whole card amount. With 6000 cents on card, 0 and
    // 6000 pass, while 4000 fails.
    if (input.terminalCardCents < 0
        || (input.terminalCardCents > 0 && input.terminalCardCents != input.payment.cardAmountCents()))
        failWire(WireError::Case::invalidPayment);

    ZeltoConnectedSaleCreateRequest request;
    for (const auto& part : input.payment.parts) {
        using Method = ZeltoConnectedSalePaymentMethod;
        // A card part charged at the terminal is left out of the listed payments, because the
        // read-back check adds the terminal amount to them. For 4000 cash and 6000 card on the
        // terminal, the list holds just the cash.
        if (part.method == Method::card && input.terminalCardCents > 0)
            continue;
        ZeltoConnectedSaleCreateRequest::Payment payment{rawValue(part.method), SaleWireMoney::amount(part.amountCents),
                                                         std::nullopt, std::nullopt, std::nullopt};
        if (part.method == Method::card || part.method == Method::transfer) {
            // Trimmed here so that the bytes sent carry no outer blanks. Methods other than card
            // and transfer skip this block and leave transactionId, confirmed and attachmentId
            // unset.
            const QString reference = part.reference.value_or(QString()).trimmed();
            if (!part.reference || !validReference(reference, payment.method))
                failWire(WireError::Case::invalidPayment);
            payment.transactionId = reference;
            payment.confirmed = true;
            payment.attachmentId = part.attachmentID;
        }
        request.payments.push_back(std::move(payment));
    }
    request.serveHandoff = input.serve;
    // Overwrites whatever the hand-off held, so the amount comes from this input alone; 0 becomes
    // an absent member rather than a zero.
    if (request.serveHandoff)
        request.serveHandoff->terminalCardCents =
            input.terminalCardCents > 0 ? std::optional(input.terminalCardCents) : std::nullopt;
    request.lines = input.items;
    if (input.payment.customerID)
        request.customer = ZeltoConnectedSaleCreateRequest::Customer{*input.payment.customerID};
    request.expectedTotalCents = input.quote.totalCents;
    request.expectedQuoteHash = *input.quote.quoteHash;
    request.notes = input.notes;
    request.idempotencyKey = input.idempotencyKey;
    request.cod = input.payment.cod;
    request.allowOutOfStock = input.allowOutOfStock;
    request.kioskHandoff = input.kiosk;
    // The table's approval wins when both are set, since the body has one field for the two.
    request.discountApprovalId = input.serveDiscountApprovalID ? input.serveDiscountApprovalID : input.saleDiscountApprovalID;
    request.validate();
    return encode(request);
}

ZeltoConnectedSaleCreateRequest ZeltoConnectedSaleWire::intent(const QByteArray& data, bool stockException)
{
    try {
        const JsonValue json = parseJson(data);
        // keysWithin comes first because it also proves the value is an object, and short-circuit
        // evaluation keeps the two find calls from running on anything else.
        const bool shaped =
            keysWithin(json, {"lines", "customer", "payments", "expectedTotalCents", "expectedQuoteHash", "notes",
                              "idempotencyKey", "cod", "allowOutOfStock", "serveHandoff", "kioskHandoff",
                              "discountApprovalId"})
            && arrayOfObjectsWithin(json.find("lines"), {"id", "sku", "name", "price", "qty", "taxCategory",
                                                         "discountCents", "costCents"})
            && arrayOfObjectsWithin(json.find("payments"), {"amount", "method", "transactionId", "confirmed",
                                                            "attachmentId"});
        const JsonValue* customer = json.isObject() ? json.find("customer") : nullptr;
        if (!shaped || !namesEveryKeyOnce(json) || (customer && customer->isObject() && (customer->object().size() != 1 || !customer->contains("documentId"))))
            throw ZeltoConnectedSaleWireError(ZeltoConnectedSaleWireError::Case::invalidIntent);
        auto request = ZeltoConnectedJson::fromJson<ZeltoConnectedSaleCreateRequest>(json);
        if (request.allowOutOfStock != stockException)
            throw ZeltoConnectedSaleWireError(ZeltoConnectedSaleWireError::Case::invalidIntent);
        request.validate();
        return request;
    } catch (...) {
        throw ZeltoConnectedSaleWireError(ZeltoConnectedSaleWireError::Case::invalidIntent);
    }
}

bool ZeltoConnectedSaleWire::validReference(const QString& text, const QString& method)
{
    // Length counts UTF-16 units after trimming, so "ab " fails with 2. The character test runs on
    // whole code points, so a surrogate pair is judged as the one character it stands for.
    const QString trimmed = text.trimmed();
    const qsizetype longest = method == QLatin1String("transfer") ? 64 : 100;
    return trimmed.size() >= 3 && trimmed.size() <= longest
        && std::ranges::none_of(trimmed.toUcs4(), [](char32_t c) {
               // Format characters (Cf) too: an invisible mark would make
               // two references look alike.
               return QChar::category(c) == QChar::Other_Control || QChar::category(c) == QChar::Other_Format;
           });
}

QByteArray ZeltoConnectedSaleWire::encode(const ZeltoConnectedSaleCreateRequest& request)
{
    JsonStreamWriter json({.sortedKeys = true, .escapeSlashes = true});
    json.value(toJson(request));
    return json.takeBytes();
}

/*
 * Reads the service's replies about quotes and refuses those that break a rule. Most replies go
 * through a streaming reader: entity() or readPage() opens the envelope, and the read functions
 * gather an object's members as they pass, whatever their order, and judge them once the object
 * ends. Inside, a broken rule is a JsonError, which those two turn into invalidResponse.
 * document() and requireDeleted() parse the whole body instead and expect no "data" envelope. None
 * of the readers sees the HTTP status, so success() has to come before them.
 */
#include "connected/orders/wire/ZeltoConnectedQuoteWire.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QDate>

#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoConnectedServiceID.h"
#include "domain/ZeltoDecimal.h"
#include "platform/JsonNumber.h"
#include "platform/JsonStreamReader.h"
#include "platform/ZeltoBase64.h"

namespace {

using Type = JsonValue::Type;
using Value = JsonStreamReader::Value;

// The largest amount a JSON number carries exactly (2^53 − 1).
constexpr int64_t kLargestMoney = 9'007'199'254'740'991;
// Quantities and unit prices are 32-bit on the service's side.
constexpr int64_t kLargestLinePart = 2'147'483'647;
// The page size that ZeltoConnectedQuoteRead asks for; change both together, or full pages will be
// refused.
constexpr size_t kPageSize = 25;

// Every rule broken reads as malformed JSON, which the entry points turn
// into invalidResponse: one bad value fails the whole reply.
[[noreturn]] void fail(const char* problem)
{
    throw JsonError(problem);
}

// The first value given for a key (a key sent twice counts once), kept
// until its object has been read. Texts live as long as the reader.
struct Field {
    bool given = false;
    Type type = Type::Null;
    std::string_view text;

    // A bool, list or object leaves only its type behind, which is enough for the later checks to
    // refuse it.
    void read(Value& value)
    {
        given = true;
        type = value.type();
        if (type == Type::String)
            text = value.string();
        else if (type == Type::Number)
            text = value.numberText();
    }
    // Null counts as absent for the value but still as given, so a later copy of the key cannot
    // replace a null.
    bool absent() const { return !given || type == Type::Null; }
};

QString qstring(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// A missing or null text gives none, but any other type fails the reply and is not treated as
// missing.
std::optional<QString> textQuoteWire(const Field& field)
{
    if (field.absent())
        return std::nullopt;
    if (field.type != Type::String)
        fail("expected a string");
    return qstring(field.text);
}

QString requiredText(const Field& field)
{
    std::optional<QString> value = textQuoteWire(field);
    if (!value)
        fail("a required text is missing");
    return *value;
}

// A JSON integer written without fraction or exponent.
std::optional<int64_t> integerQuoteWire(const Field& field)
{
    if (field.absent())
        return std::nullopt;
    if (field.type != Type::Number || !JsonNumber::isIntegerLiteral(field.text))
        fail("expected an integer");
    // A scale of 0 keeps the number as written; no result means it does not fit 64 bits.
    const std::optional<int64_t> value = JsonNumber::scaledInteger(field.text, 0);
    if (!value)
        fail("an integer out of range");
    return value;
}

// The money rule: a JSON integer or a text of digits, 0 to 2^53 − 1.
std::optional<int64_t> money(const Field& field)
{
    if (field.absent())
        return std::nullopt;
    if (field.type == Type::Number) {
        const std::optional<int64_t> cents = integerQuoteWire(field);
        // The value is present here, because absent fields have returned above and
        // integerQuoteWire() fails on anything else it cannot read.
        if (*cents < 0 || *cents > kLargestMoney)
            fail("an amount out of range");
        return cents;
    }
    if (field.type != Type::String || field.text.empty())
        fail("not an amount of cents");
    int64_t cents = 0;
    // Only digits pass, so a sign, a space or a decimal point fails, while leading zeros are
    // harmless: "007" is 7 cents.
    for (const char c : field.text) {
        if (c < '0' || c > '9')
            fail("not an amount of cents");
        // The value before this step is at most 2^53 − 1, so the result is at most
        // 90,071,992,547,409,919, well inside 64 bits.
        cents = cents * 10 + (c - '0');
        // Checked at every digit, so the value never leaves 64 bits.
        if (cents > kLargestMoney)
            fail("an amount out of range");
    }
    return cents;
}

// `percent` (plain decimal text, 0 to 100) of `gross` cents, rounded to the
// nearest cent with halves away from zero, computed exactly: the digits of
// the percent times the gross, then the point moved.
int64_t percentOf(const std::string& percent, int64_t gross)
{
    // Worked through for 12.5 percent of 999: the digits become "125" and the scale 3, the product
    // is 124875, the digits above the scale give 124, and the first dropped digit, 8, rounds it up
    // to 125.
    std::string digits = percent;
    // Two places for the division by one hundred; each digit after the point adds one more.
    size_t scale = 2;
    if (const size_t dot = digits.find('.'); dot != std::string::npos) {
        scale += digits.size() - dot - 1;
        digits.erase(dot, 1);
    }
    // Least significant digit first.
    std::vector<int> product;
    unsigned __int128 carry = 0;
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
        const unsigned __int128 step = (unsigned __int128)(*digit - '0') * (unsigned __int128)gross + carry;
        product.push_back(int(step % 10));
        carry = step / 10;
    }
    // What is left of the carry supplies the leading digits of the product.
    for (; carry > 0; carry /= 10)
        product.push_back(int(carry % 10));
    int64_t whole = 0;
    // When the product has no more digits than the scale, the loop does not run and the whole part
    // stays 0.
    for (size_t i = product.size(); i > scale; --i)
        whole = whole * 10 + product[i - 1];
    // A product shorter than the scale has a zero in this place. For 0.01 percent of 50 the scale
    // is 4 and the product has three digits, so the result is 0.
    const int firstDropped = scale >= 1 && scale <= product.size() ? product[scale - 1] : 0;
    // The first dropped digit alone settles the rounding, since the amount is not negative: 10
    // percent of 5 cents is exactly half a cent and gives 1.
    return firstDropped >= 5 ? whole + 1 : whole;
}

// The discount a line gives as a percentage of its gross: a finite number
// from 0 to 100; absent counts as 0.
int64_t percentDiscount(const Field& field, int64_t gross)
{
    if (field.absent())
        return 0;
    if (field.type != Type::Number)
        fail("a percentage that is not a number");
    const std::optional<ZeltoDecimal> percent = ZeltoDecimal::parse(field.text);
    if (!percent || percent->isNegative())
        fail("a percentage out of range");
    const std::string plain = percent->toString();
    const size_t dot = plain.find('.');
    const std::string whole = plain.substr(0, dot);
    // The length is tested first because std::stoi throws its own exception on a number too large
    // for int, and that is not a JsonError, so the entry points would not turn it into
    // invalidResponse. A whole part of 100 passes only without a point, so 100.5 is refused.
    if (whole.size() > 3 || std::stoi(whole) > 100 || (std::stoi(whole) == 100 && dot != std::string::npos))
        fail("a percentage out of range");
    return percentOf(plain, gross);
}

void requireObject(Value& value)
{
    if (value.type() != Type::Object)
        fail("expected an object");
}

// {"documentId": text}; null gives none.
std::optional<ZeltoConnectedQuoteReference> reference(Value& value)
{
    // The id is checked for presence and type only. Callers still have to compare it with an id
    // they know or pass it to validID().
    if (value.isNull())
        return std::nullopt;
    requireObject(value);
    Field id;
    value.members([&](std::string_view key, Value& member) {
        if (key == "documentId" && !id.given)
            id.read(member);
    });
    return ZeltoConnectedQuoteReference{requiredText(id)};
}

// Collects the members first, then builds the line, because the discount depends on quantity and
// price, which may come after it. Name, quantity and unit price are required; a missing SKU
// becomes an empty text. Keys that are not listed are skipped.
ZeltoConnectedQuoteLine readLine(Value& value)
{
    requireObject(value);
    Field name, sku, qty, unitPrice, percent, discount, productID, taxCategory, lineTotal;
    bool productGiven = false;
    std::optional<QString> productObjectID;
    std::optional<ZeltoConnectedQuoteReference> productData;
    value.members([&](std::string_view key, Value& member) {
        const auto take = [&](Field& field) {
            if (!field.given)
                field.read(member);
        };
        if (key == "name")
            take(name);
        else if (key == "sku")
            take(sku);
        else if (key == "qty")
            take(qty);
        else if (key == "unit_price_cents")
            take(unitPrice);
        else if (key == "discount_percent")
            take(percent);
        else if (key == "discount_cents")
            take(discount);
        else if (key == "productDocumentId")
            take(productID);
        else if (key == "tax_category_code")
            take(taxCategory);
        else if (key == "line_total_cents")
            take(lineTotal);
        else if (key == "product" && !std::exchange(productGiven, true) && !member.isNull()) {
            // The product may carry its id directly or inside "data", and both are kept until the
            // choice below. The exchange marks the key as given even when its value is null, which
            // hasProductField relies on.
            requireObject(member);
            Field id;
            bool dataGiven = false;
            member.members([&](std::string_view part, Value& inner) {
                if (part == "documentId" && !id.given)
                    id.read(inner);
                else if (part == "data" && !std::exchange(dataGiven, true))
                    productData = reference(inner);
            });
            productObjectID = textQuoteWire(id);
        }
    });
    ZeltoConnectedQuoteLine line;
    line.name = requiredText(name);
    line.sku = textQuoteWire(sku).value_or(QString());
    const std::optional<int64_t> quantity = integerQuoteWire(qty);
    if (!quantity)
        fail("a line without quantity");
    line.quantity = *quantity;
    const std::optional<int64_t> price = money(unitPrice);
    if (!price)
        fail("a line without unit price");
    line.unitPrice = *price;
    // These limits must hold before the multiplication: two factors of at most 2^31 − 1 give less
    // than 2^62, so the gross cannot overflow. The price needs no lower check, since money() has
    // already refused negatives.
    if (line.quantity < 1 || line.quantity > kLargestLinePart || line.unitPrice > kLargestLinePart)
        fail("a line out of range");
    const int64_t gross = line.quantity * line.unitPrice;
    if (gross > kLargestMoney)
        fail("a line out of range");
    // Worked out even when "discount_cents" is present, so a bad percentage fails the line either
    // way.
    const int64_t derived = percentDiscount(percent, gross);
    // The amount in cents wins over the percentage. Two units at 500 cents with 10 percent give
    // 100, unless "discount_cents" says otherwise; an explicit 0 counts as an amount and gives no
    // discount.
    line.discount = money(discount).value_or(derived);
    // A discount equal to the gross is allowed and makes the line free.
    if (line.discount > gross)
        fail("a discount over the line");
    // The first id found wins, in this order: the product's own, the one inside its "data", then
    // "productDocumentId". The last is not even checked for type when an earlier one exists.
    std::optional<QString> product = productObjectID;
    if (!product && productData)
        product = productData->documentId;
    if (!product)
        product = textQuoteWire(productID);
    if (product) {
        if (!ZeltoConnectedQuoteWire::validID(*product))
            fail("a product id that is not one");
        line.product = ZeltoConnectedQuoteReference{*product};
    }
    line.taxCategory = textQuoteWire(taxCategory);
    line.hasProductField = productGiven || productID.given;
    line.lineTotal = money(lineTotal);
    return line;
}

// No part is required, so an empty object still gives a customer, whose name() then falls back. A
// part of another type than text fails the reply.
ZeltoConnectedQuoteCustomer readCustomer(Value& value)
{
    requireObject(value);
    Field id, first, last, email, phone, whatsapp;
    value.members([&](std::string_view key, Value& member) {
        Field* field = key == "documentId" ? &id
                       : key == "firstName" ? &first
                       : key == "lastName"  ? &last
                       : key == "email"     ? &email
                       : key == "phone"     ? &phone
                       : key == "whatsapp"  ? &whatsapp
                                            : nullptr;
        if (field && !field->given)
            field->read(member);
    });
    return {textQuoteWire(id), textQuoteWire(first), textQuoteWire(last), textQuoteWire(email), textQuoteWire(phone), textQuoteWire(whatsapp)};
}

ZeltoConnectedQuoteLinkedOrder readLinkedOrder(Value& value)
{
    requireObject(value);
    Field id, number, status, total, paid, remaining;
    value.members([&](std::string_view key, Value& member) {
        Field* field = key == "documentId"     ? &id
                       : key == "order_number" ? &number
                       : key == "order_status" ? &status
                       : key == "total"        ? &total
                       : key == "paid"         ? &paid
                       : key == "remaining"    ? &remaining
                                               : nullptr;
        if (field && !field->given)
            field->read(member);
    });
    ZeltoConnectedQuoteLinkedOrder order{requiredText(id), requiredText(number), textQuoteWire(status),
                                         money(total),     money(paid),          money(remaining)};
    // The number is trimmed just for this test and kept as sent; a blank one is refused like a
    // missing one.
    if (!ZeltoConnectedQuoteWire::validID(order.documentId) || order.number.trimmed().isEmpty())
        fail("a linked order that names none");
    return order;
}

// The snapshot is read leniently: any other shape leaves no hash.
std::optional<QString> snapshotHash(Value& value)
{
    if (value.type() != Type::Object)
        return std::nullopt;
    std::optional<QString> hash;
    bool given = false;
    value.members([&](std::string_view key, Value& member) {
        // The first "quoteHash" decides: if it is not a text, a later copy is not looked at.
        if (key == "quoteHash" && !std::exchange(given, true) && member.type() == Type::String)
            hash = qstring(member.string());
    });
    return hash;
}

// Reads one quote for both the list and the detail. Nested objects go into the record as they
// pass, while plain values wait in fields until the object ends. It demands a valid id and leaves
// it to the callers to require a branch or lines.
ZeltoConnectedQuoteRecord readRecord(Value& value)
{
    requireObject(value);
    Field id, title, folio, status, validity, createdAt, currency, subtotal, tax, total, notes;
    bool customerGiven = false, branchGiven = false, linesGiven = false, orderGiven = false, snapshotGiven = false;
    ZeltoConnectedQuoteRecord record;
    value.members([&](std::string_view key, Value& member) {
        const auto take = [&](Field& field) {
            if (!field.given)
                field.read(member);
        };
        // Keys are sorted by length before any text is compared. A new key must go under the case
        // of its exact length, such as 11 for "valid_until"; under another case it would never
        // match.
        switch (key.size()) {
        case 5:
            if (key == "title")
                take(title);
            else if (key == "lines" && !std::exchange(linesGiven, true) && !member.isNull()) {
                if (member.type() != Type::Array)
                    fail("lines that are not a list");
                std::vector<ZeltoConnectedQuoteLine> lines;
                // The first callback receives a count used only to reserve space; the second reads
                // each line, and one bad line fails the whole quote.
                member.elements([&](size_t count) { lines.reserve(count); },
                                [&](Value& line) { lines.push_back(readLine(line)); });
                record.lines = std::move(lines);
            } else if (key == "notes")
                take(notes);
            break;
        case 6:
            // Null is not tested here, unlike for the customer and the order, because reference()
            // itself accepts it and gives none.
            if (key == "branch" && !std::exchange(branchGiven, true))
                record.branch = reference(member);
            break;
        case 8:
            if (key == "customer" && !std::exchange(customerGiven, true) && !member.isNull())
                record.customer = readCustomer(member);
            break;
        case 9:
            if (key == "tax_cents")
                take(tax);
            else if (key == "createdAt")
                take(createdAt);
            break;
        case 10:
            if (key == "documentId")
                take(id);
            break;
        case 11:
            if (key == "valid_until")
                take(validity);
            else if (key == "total_cents")
                take(total);
            break;
        case 12:
            if (key == "quote_number")
                take(folio);
            else if (key == "quote_status")
                take(status);
            else if (key == "tax_snapshot" && !std::exchange(snapshotGiven, true))
                record.fiscalHash = snapshotHash(member);
            break;
        case 13:
            if (key == "currency_code")
                take(currency);
            break;
        case 14:
            if (key == "subtotal_cents")
                take(subtotal);
            break;
        case 15:
            if (key == "converted_order" && !std::exchange(orderGiven, true) && !member.isNull())
                record.linkedOrder = readLinkedOrder(member);
            break;
        default:
            break;
        }
    });
    record.id = requiredText(id);
    // The default title stands in for a missing or null one; a blank title is kept as sent.
    record.title = textQuoteWire(title).value_or(QStringLiteral("Cotización"));
    record.folio = textQuoteWire(folio);
    record.status = textQuoteWire(status).value_or(QString());
    record.validity = textQuoteWire(validity);
    record.createdAt = textQuoteWire(createdAt);
    record.currency = textQuoteWire(currency);
    record.subtotal = money(subtotal);
    record.tax = money(tax);
    record.total = money(total);
    record.notes = textQuoteWire(notes);
    if (!ZeltoConnectedQuoteWire::validID(record.id))
        fail("a quote id that is not one");
    return record;
}

// The service's replies are read up to a NUL byte, as every other reply.
std::string_view replyText(const QByteArray& body)
{
    std::string_view textQuoteWire(body.constData(), size_t(body.size()));
    // Without a NUL byte find() gives npos and the whole text is kept. The view borrows from the
    // body, which must outlive the reader built on it.
    return textQuoteWire.substr(0, textQuoteWire.find('\0'));
}

// Runs `read` over the envelope's "data"; every failure is invalidResponse.
template <typename Read>
auto entity(const QByteArray& body, Read&& read) -> decltype(read(std::declval<Value&>()))
{
    try {
        JsonStreamReader reader(replyText(body));
        Value& root = reader.root();
        requireObject(root);
        // Empty until "data" is met, which keeps a reply without that key apart from one whose
        // data was read. When `read` itself returns an optional, the two levels stay distinct.
        std::optional<decltype(read(std::declval<Value&>()))> result;
        bool given = false;
        root.members([&](std::string_view key, Value& member) {
            if (key == "data" && !std::exchange(given, true))
                result = read(member);
        });
        reader.finish();
        if (!result)
            fail("no data");
        // The reader and the texts it holds end with this block, so `read` must return values that
        // own their text, as the QString copies do.
        return std::move(*result);
    } catch (const JsonError&) {
        throw ZeltoConnectedError::invalidResponse();
    }
}

// Serves page() and listPage(). With a branch, each row must belong to it, no id may repeat and
// the page size is a hard limit; without one, those three checks are skipped. The page number is
// compared only when `asked` is given.
ZeltoConnectedQuotePage readPage(const QByteArray& body, std::optional<int64_t> asked, const QString* branch)
{
    try {
        JsonStreamReader reader(replyText(body));
        Value& root = reader.root();
        requireObject(root);
        ZeltoConnectedQuotePage result;
        bool dataGiven = false, metaGiven = false;
        root.members([&](std::string_view key, Value& member) {
            if (key == "data" && !std::exchange(dataGiven, true)) {
                if (member.type() != Type::Array)
                    fail("data that is not a list");
                // The reservation is capped at 26 rows, so the count alone cannot claim a large
                // block of memory.
                member.elements([&](size_t count) { result.data.reserve(std::min(count, kPageSize + 1)); },
                                [&](Value& row) {
                                    // Tested before the row is read, so a 26th quote fails the
                                    // reply without being decoded.
                                    if (branch && result.data.size() == kPageSize)
                                        fail("more quotes than a page holds");
                                    result.data.push_back(readRecord(row));
                                    if (!branch)
                                        return;
                                    const ZeltoConnectedQuoteRecord& quote = result.data.back();
                                    // A row without a branch fails too: it cannot be shown to
                                    // belong to the one asked for.
                                    if (!quote.branch || quote.branch->documentId != *branch)
                                        fail("a quote of another branch");
                                    // A page holds at most 25: a look at each is enough.
                                    for (size_t i = 0; i + 1 < result.data.size(); ++i)
                                        if (result.data[i].id == quote.id)
                                            fail("a quote twice");
                                });
            } else if (key == "meta" && !std::exchange(metaGiven, true) && !member.isNull()) {
                requireObject(member);
                bool paginationGiven = false;
                member.members([&](std::string_view name, Value& part) {
                    // The order of the tests matters: other keys leave before the exchange, so
                    // they do not use up the one "pagination" that counts.
                    if (name != "pagination" || std::exchange(paginationGiven, true) || part.isNull())
                        return;
                    requireObject(part);
                    Field page, pageCount;
                    part.members([&](std::string_view item, Value& number) {
                        if (item == "page" && !page.given)
                            page.read(number);
                        else if (item == "pageCount" && !pageCount.given)
                            pageCount.read(number);
                    });
                    result.page = integerQuoteWire(page);
                    result.pageCount = integerQuoteWire(pageCount);
                });
            }
        });
        reader.finish();
        if (!dataGiven)
            fail("no data");
        // Judged after the whole envelope, since "meta" may come before or after "data". A reply
        // that names no page is accepted.
        if (asked && result.page && *result.page != *asked)
            fail("another page");
        return result;
    } catch (const JsonError&) {
        throw ZeltoConnectedError::invalidResponse();
    }
}

}  // namespace

// Falls back from the named zone to Mexico City and then to UTC, so callers need not test the
// result. The list's day filter and day() both use it, which makes them agree on where a day
// begins for the same identifier.
QTimeZone ZeltoConnectedQuoteWire::zone(const std::optional<QString>& identifier)
{
    if (identifier) {
        const QTimeZone named(identifier->toUtf8());
        if (named.isValid())
            return named;
    }
    const QTimeZone mexico("America/Mexico_City");
    return mexico.isValid() ? mexico : QTimeZone::utc();
}

bool ZeltoConnectedQuoteWire::validID(const QString& text)
{
    // The exact word "all" is refused whatever the general id rule says about it, for branches,
    // quotes and products alike.
    return ZeltoConnectedServiceID::validID(text) && text != QLatin1String("all");
}

// The calendar day of the moment as seen in the zone, not in UTC: 03:00Z is still the day before
// at UTC−6. The format matches canonicalDay(), so the two results can be compared as text.
QString ZeltoConnectedQuoteWire::day(const QDateTime& moment, const std::optional<QString>& timeZone)
{
    return moment.toTimeZone(zone(timeZone)).date().toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QString> ZeltoConnectedQuoteWire::canonicalDay(const QString& text)
{
    // Whatever follows the first ten characters is ignored, so a full timestamp counts by its
    // written day, without any zone conversion.
    const QString first = text.left(10);
    const QByteArray bytes = first.toUtf8();
    // The cut counts UTF-16 units and this test counts bytes, so ten characters with a non-ASCII
    // one among them are refused here.
    if (bytes.size() != 10)
        return std::nullopt;
    for (int i = 0; i < 10; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? bytes[i] != '-' : (bytes[i] < '0' || bytes[i] > '9'))
            return std::nullopt;
    }
    // The digits may still name no real day: a 30th of February passes the loop and is refused
    // below.
    const QDate date = QDate::fromString(first, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid() || date.toString(QStringLiteral("yyyy-MM-dd")) != first)
        return std::nullopt;
    return first;
}

QByteArray ZeltoConnectedQuoteWire::success(const QByteArray& body, int64_t status)
{
    // Any 2xx passes the body through unchanged; otherwise the error carries the status and the
    // body is dropped.
    if (status < 200 || status > 299)
        throw ZeltoConnectedError::status(status);
    return body;
}

ZeltoConnectedQuoteRecord ZeltoConnectedQuoteWire::detail(const QByteArray& body, const QString& id, const QString& branch)
{
    ZeltoConnectedQuoteRecord record = entity(body, [](Value& value) { return readRecord(value); });
    // Stricter than a list row: the reply must be the quote asked for, in the branch asked for,
    // and must carry its lines. An empty list of lines is accepted; a missing or null one is not.
    if (record.id != id || !record.branch || record.branch->documentId != branch || !record.lines)
        throw ZeltoConnectedError::invalidResponse();
    return record;
}

ZeltoConnectedQuotePage ZeltoConnectedQuoteWire::page(const QByteArray& body)
{
    // Neither a page number nor a branch to hold the rows against, so the caller gets them
    // unmatched.
    return readPage(body, std::nullopt, nullptr);
}

ZeltoConnectedQuotePage ZeltoConnectedQuoteWire::listPage(const QByteArray& body, int64_t page, const QString& branch)
{
    return readPage(body, page, &branch);
}

QString ZeltoConnectedQuoteWire::created(const QByteArray& body)
{
    const std::optional<ZeltoConnectedQuoteReference> made = entity(body, [](Value& value) {
        // reference() would accept null as no reference, so the object is required first. A
        // created quote must name its id, though its other members are not read.
        requireObject(value);
        return reference(value);
    });
    if (!made || !validID(made->documentId))
        throw ZeltoConnectedError::invalidResponse();
    return made->documentId;
}

ZeltoConnectedQuoteLinkedOrder ZeltoConnectedQuoteWire::linkedOrder(const QByteArray& body)
{
    // Applies the same checks as the "converted_order" inside a quote, so both sources give an
    // equally complete order.
    return entity(body, [](Value& value) { return readLinkedOrder(value); });
}

ZeltoConnectedReplyDocument ZeltoConnectedQuoteWire::document(const QByteArray& body)
{
    // Nothing here catches JsonError, so malformed JSON or a missing key reaches the caller as
    // such, while text that is not strict Base64 is invalidResponse. Callers have to expect both.
    const JsonValue json = parseJson(body);
    ZeltoConnectedJson::object(json, "document");
    const std::optional<QByteArray> pdf = ZeltoBase64::strictDecoded(ZeltoConnectedJson::requiredString(json, "base64").toLatin1());
    if (!pdf)
        throw ZeltoConnectedError::invalidResponse();
    const QString fileName = ZeltoConnectedJson::requiredString(json, "fileName");
    // The title alone is optional; the file name and the content are required.
    const QString title = ZeltoConnectedJson::optionalString(json, "title").value_or(QStringLiteral("Comprobante"));
    return {*pdf, fileName, title};
}

void ZeltoConnectedQuoteWire::requireDeleted(const QByteArray& body)
{
    bool ok = false;
    try {
        const JsonValue json = parseJson(body);
        ok = ZeltoConnectedJson::requiredBool(ZeltoConnectedJson::object(json, "deleted"), "ok");
    } catch (const JsonError&) {
        throw ZeltoConnectedError::invalidResponse();
    }
    // An "ok" of false is treated like an unreadable reply, so a normal return means the service
    // confirmed the deletion.
    if (!ok)
        throw ZeltoConnectedError::invalidResponse();
}

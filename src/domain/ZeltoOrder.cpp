/*
 * Creates orders, checks them against their limits, and turns them into text, counts and JSON.
 * started gives an order its identity and leaves the rest at the defaults; readJson fills every
 * field from stored data without calling validate. The line totals multiply and add without checks
 * of their own, so validate has to pass before any amount derived from the order can be relied on.
 */
#include "domain/ZeltoOrder.h"

#include <cmath>
#include <unordered_set>

#include "domain/ZeltoError.h"

namespace {


// Both ends are accepted: a price of 0 and one of exactly kMaxAmountCents pass.
bool within(int64_t value, int64_t low, int64_t high)
{
    return value >= low && value <= high;
}

}  // namespace

ZeltoOrder ZeltoOrder::started(int64_t number, const ZeltoClock& clock)
{
    ZeltoOrder order;
    order.id = QUuid::createUuid();
    order.number = number;
    order.createdAt = ZeltoDate::now(clock);
    return order;
}

void ZeltoOrder::validate() const
{
    // A number below 1 only comes from damaged or foreign data; it is refused
    // together with the line rules, before anything else.
    bool distinct = number >= 1 && lines.size() <= kMaxLines;
    // Distinct means by product id alone: two lines of the same product are refused even when
    // their price overrides differ. The count is tested first, so the set never grows past 200
    // ids.
    if (distinct) {
        std::unordered_set<QString> seen;
        seen.reserve(lines.size());
        for (const ZeltoOrderLine& line : lines)
            if (!seen.insert(line.id()).second) {
                distinct = false;
                break;
            }
    }
    if (!distinct)
        throw ZeltoError::invalid(QStringLiteral("La orden admite hasta 200 productos distintos."));

    if (notes.size() > kMaxNotesLength || (discountReason && discountReason->size() > kMaxDiscountReasonLength)
        || (saleDate && !std::isfinite(saleDate->secondsSinceReference)))
        throw ZeltoError::invalid(
            QStringLiteral("Revisa la fecha y la longitud de las notas y del motivo del descuento."));

    // This loop has to finish before the sum below, because grossCents multiplies unchecked. The
    // product's own price is tested even when an override replaces it, and unitCents then tests
    // the override, so a negative typed price is refused too.
    for (const ZeltoOrderLine& line : lines) {
        if (!within(line.quantity, 1, kMaxLineQuantity) || !within(line.product.priceCents, 0, kMaxAmountCents)
            || !within(line.unitCents(), 0, kMaxAmountCents)
            || !within(line.product.taxBasisPoints, 0, kMaxRateBasisPoints))
            throw ZeltoError::invalid(QStringLiteral("Revisa el precio, la cantidad y los impuestos del producto."));
    }

    // Each line is now at most 9 999 × 10^12 and there are at most 200 of
    // them, so the sum stays far inside 64 bits.
    int64_t gross = 0;
    for (const ZeltoOrderLine& line : lines)
        gross += line.grossCents();
    // The worst sum is 200 × 9 999 × 10^12, about 2.0 × 10^18, against a 64-bit limit of about 9.2
    // × 10^18, so this compares a true total and not a wrapped one.
    if (gross > kMaxAmountCents)
        throw ZeltoError::invalid(QStringLiteral("El total de la orden supera el límite permitido."));

    // The meaning of the value depends on the kind: cents for fixed, basis points for percentage
    // (1 250 is 12.5 %), and ignored for none. A fixed discount is held to kMaxAmountCents here,
    // not to the gross.
    switch (discount.kind) {
    case ZeltoDiscount::Kind::none:
        break;
    case ZeltoDiscount::Kind::fixed:
        if (!within(discount.value, 0, kMaxAmountCents))
            throw ZeltoError::invalid(QStringLiteral("Revisa el importe del descuento."));
        break;
    case ZeltoDiscount::Kind::percentage:
        if (!within(discount.value, 0, kMaxRateBasisPoints))
            throw ZeltoError::invalid(QStringLiteral("El descuento debe estar entre 0 y 100%."));
        break;
    }
}

QString ZeltoOrder::folio() const
{
    // Five is a minimum width, so 123456 gives "#123456" uncut. The cast makes the argument match
    // %lld on platforms where int64_t is plain long.
    return QString::asprintf("#%05lld", static_cast<long long>(number));
}

int64_t ZeltoOrder::units() const
{
    int64_t total = 0;
    for (const ZeltoOrderLine& line : lines)
        total += line.quantity;
    return total;
}

void writeJson(JsonStreamWriter& json, const ZeltoOrder& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("id", value.id);
    out.add("number", value.number);
    out.add("createdAt", value.createdAt);
    out.add("customer", value.customer);
    out.add("lines", value.lines);
    out.add("discount", value.discount);
    out.add("notes", value.notes);
    out.add("saleDate", value.saleDate);
    out.add("discountReason", value.discountReason);
    out.add("demoQuoteMode", value.demoQuoteMode);
}

// The keys must stay the same as in writeJson, or a stored field would not come back.
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoOrder& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"id", value.id},
                           {"number", value.number},
                           {"createdAt", value.createdAt},
                           {"customer", value.customer},
                           {"lines", value.lines},
                           {"discount", value.discount},
                           {"notes", value.notes},
                           {"saleDate", value.saleDate},
                           {"discountReason", value.discountReason},
                           {"demoQuoteMode", value.demoQuoteMode}});
}

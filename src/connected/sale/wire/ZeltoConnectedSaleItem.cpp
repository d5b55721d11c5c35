/*
 * Prices a sale line and converts it to and from JSON. Pricing and checking are one step:
 * discountedBase() either returns the amount or throws, and decoding alone checks no ranges.
 */
#include "connected/sale/wire/ZeltoConnectedSaleItem.h"

#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"

namespace {

constexpr int64_t kLargestMoney = SaleWireMoney::kLargest;
constexpr int64_t kLargestID = 9'007'199'254'740'991;

}  // namespace

int64_t ZeltoConnectedSaleItem::discountedBase() const
{
    const auto refuse = [] { return ZeltoConnectedSaleWireError(ZeltoConnectedSaleWireError::Case::invalidItems); };
    // Negative ids are accepted; only 0 and values beyond the limit on either side are refused.
    if (id == 0 || id < -kLargestID || id > kLargestID)
        throw refuse();
    if (qty < 1 || qty > 9999)
        throw refuse();
    if (name.trimmed().isEmpty())
        throw refuse();
    // The category must arrive trimmed and in lower case; " General" is refused, not corrected.
    if (taxCategory.isEmpty() || taxCategory != taxCategory.trimmed().toLower())
        throw refuse();
    // With qty at most 9999 and price at most 10^12 the product fits.
    if (price < 0 || price > kLargestMoney || price * qty > kLargestMoney)
        throw refuse();
    // Three units at 2500 give 7500, and a discount of 500 leaves 7000. A discount equal to the
    // gross is allowed and leaves 0.
    const int64_t gross = price * qty;
    if (discountCents && (*discountCents < 0 || *discountCents > gross))
        throw refuse();
    // The cost is checked but takes no part in the result.
    if (costCents && (*costCents < 0 || *costCents > kLargestMoney))
        throw refuse();
    return gross - discountCents.value_or(0);
}

JsonValue toJson(const ZeltoConnectedSaleItem& item)
{
    JsonValue json(JsonValue::Object{
        {"id", JsonValue(item.id)},
        {"sku", item.sku},
        {"name", item.name},
        {"price", JsonValue(item.price)},
        {"qty", JsonValue(item.qty)},
        {"taxCategory", item.taxCategory},
    });
    if (item.discountCents)
        json.append("discountCents", JsonValue(*item.discountCents));
    if (item.costCents)
        json.append("costCents", JsonValue(*item.costCents));
    return json;
}

template <>
ZeltoConnectedSaleItem ZeltoConnectedJson::fromJson<ZeltoConnectedSaleItem>(const JsonValue& json)
{
    object(json, "line");
    // Filled by position, so this order must follow the fields' order in the struct.
    return {requiredInteger(json, "id"),          requiredString(json, "sku"),
            requiredString(json, "name"),         requiredInteger(json, "price"),
            requiredInteger(json, "qty"),         requiredString(json, "taxCategory"),
            optionalInteger(json, "discountCents"), optionalInteger(json, "costCents")};
}

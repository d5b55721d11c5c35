/*
 * Spreads an order's discount over its lines in whole cents, and converts the discount to and from
 * JSON. shares() works out the discount of the whole order, gives each line its proportional part
 * rounded down, and then hands out the cents left over by largest remainder.
 */
#include "connected/orders/ZeltoConnectedOrderDiscount.h"

#include <algorithm>
#include <numeric>

#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"

namespace {

constexpr int64_t kLargestAmount = 2'147'483'647;

[[noreturn]] void invalidItems()
{
    throw ZeltoConnectedSaleWireError(ZeltoConnectedSaleWireError::Case::invalidItems);
}

const char* key(ZeltoConnectedOrderDiscount::Kind kind)
{
    return kind == ZeltoConnectedOrderDiscount::Kind::fixed ? "fixed" : "percent";
}

}  // namespace

std::vector<int64_t> ZeltoConnectedOrderDiscount::shares(const std::vector<int64_t>& amounts) const
{
    if (amounts.empty())
        return {};
    if (std::any_of(amounts.begin(), amounts.end(), [](int64_t a) { return a < 0 || a > kLargestAmount; }))
        invalidItems();
    // At most 2^31 per line and far fewer than 2^32 lines: the total fits.
    const int64_t total = std::accumulate(amounts.begin(), amounts.end(), int64_t{0});
    // Returning here also keeps `total` from being zero in the divisions below.
    if (total < 1)
        return std::vector<int64_t>(amounts.size(), 0);
    int64_t discount = 0;
    if (kind == Kind::percent) {
        if (value < 0 || value > 10'000)
            invalidItems();
        // Adding 5 000 rounds halves up: 1 500 basis points of 333 cents give 499 500 + 5 000 =
        // 504 500, and so 50 cents.
        discount = static_cast<int64_t>((static_cast<__int128>(total) * value + 5'000) / 10'000);
    } else {
        if (value < 0)
            invalidItems();
        // Cut to the total, so that no line's share can exceed its amount.
        discount = std::min(value, total);
    }

    std::vector<int64_t> result(amounts.size());
    std::vector<__int128> remainders(amounts.size());
    int64_t distributed = 0;
    for (size_t i = 0; i < amounts.size(); ++i) {
        // Three lines of 100 with a discount of 100 get 33 each with a remainder of 100; the one
        // cent left goes to the first, giving 34, 33, 33.
        const __int128 product = static_cast<__int128>(amounts[i]) * discount;
        result[i] = static_cast<int64_t>(product / total);
        remainders[i] = product - static_cast<__int128>(result[i]) * total;
        distributed += result[i];
    }
    const int64_t left = discount - distributed;
    if (left < 0 || left > static_cast<int64_t>(amounts.size()))
        invalidItems();
    std::vector<size_t> order(amounts.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // The sort must be stable, since that alone settles ties in line order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return remainders[a] > remainders[b]; });
    // The remainders add up to `left` times `total` and each is below `total`, so the cents reach
    // only lines whose remainder is not zero.
    for (int64_t i = 0; i < left; ++i)
        ++result[order[static_cast<size_t>(i)]];
    return result;
}

JsonValue toJson(const ZeltoConnectedOrderDiscount& discount)
{
    return JsonValue(JsonValue::Object{{key(discount.kind), JsonValue(JsonValue::Object{{"_0", discount.value}})}});
}

template <>
ZeltoConnectedOrderDiscount ZeltoConnectedJson::fromJson<ZeltoConnectedOrderDiscount>(const JsonValue& json)
{
    object(json, "discount");
    std::vector<const JsonValue::Member*> cases;
    for (const auto& member : json.object())
        if (member.first == "fixed" || member.first == "percent")
            cases.push_back(&member);
    if (cases.size() != 1)
        throw JsonError("Invalid number of keys found, expected one.");
    const JsonValue& payload = object(cases.front()->second, cases.front()->first);
    const int64_t value = requiredInteger(payload, "_0");
    return cases.front()->first == "fixed" ? ZeltoConnectedOrderDiscount::fixed(value)
                                           : ZeltoConnectedOrderDiscount::percent(value);
}

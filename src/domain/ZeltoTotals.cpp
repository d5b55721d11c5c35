/*
 * Prices an order line by line and derives the order's sums from those lines. The constructor adds
 * up the gross amounts, settles the order discount, spreads it over the lines and only then splits
 * the tax, so each step needs the one before. Only the lines are stored; subtotal, tax and
 * discount are added up again on demand, so they cannot drift from the lines.
 */
#include "domain/ZeltoTotals.h"

#include <algorithm>
#include <numeric>

#include "domain/ZeltoMoney.h"
#include "domain/ZeltoOrder.h"

ZeltoTotals::ZeltoTotals(const ZeltoOrder& order)
{
    const size_t count = order.lines.size();
    std::vector<int64_t> gross(count);
    int64_t orderGross = 0;
    for (size_t i = 0; i < count; ++i) {
        gross[i] = order.lines[i].grossCents();
        orderGross += gross[i];
    }

    int64_t discount = 0;
    switch (order.discount.kind) {
    case ZeltoDiscount::Kind::none:
        break;
    case ZeltoDiscount::Kind::fixed:
        // A fixed discount is capped at the gross amount: 1500 off an order of 1200 takes 1200,
        // not more than there is to pay.
        discount = std::min(orderGross, order.discount.value);
        break;
    case ZeltoDiscount::Kind::percentage:
        discount = ZeltoMoney::percentage(orderGross, order.discount.value);
        break;
    }

    std::vector<int64_t> shares(count, 0);
    // This check also guards the divisions below: with a gross amount of 0, a fixed discount
    // cannot be above 0.
    if (discount > 0) {
        // g × D reaches 10^24, so it is formed and divided in 128 bits; the
        // quotient and the remainder fit back in 64.
        std::vector<int64_t> remainders(count);
        int64_t assigned = 0;
        // Each share is rounded down here. Gross amounts of 500, 300 and 200 with a discount of 99
        // give shares 49, 29 and 19 with remainders 500, 700 and 800, so 97 cents are assigned.
        for (size_t i = 0; i < count; ++i) {
            const __int128 product = static_cast<__int128>(gross[i]) * discount;
            shares[i] = static_cast<int64_t>(product / orderGross);
            remainders[i] = static_cast<int64_t>(product % orderGross);
            assigned += shares[i];
        }
        std::vector<size_t> ranking(count);
        std::iota(ranking.begin(), ranking.end(), size_t(0));
        std::stable_sort(ranking.begin(), ranking.end(),
                         [&](size_t a, size_t b) { return remainders[a] > remainders[b]; });
        // In that example 2 cents are left and go to the third and second lines, giving 49, 30 and
        // 20. Each remainder is below orderGross, so for gross amounts that are not negative the
        // leftover is smaller than the number of lines and the ranking is never overrun.
        const int64_t leftover = discount - assigned;
        for (int64_t k = 0; k < leftover; ++k)
            ++shares[ranking[size_t(k)]];
    }

    lines.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // The tax is split per line because each product carries its own rate.
        const ZeltoMoney::TaxSplit split =
            ZeltoMoney::splitIncludedTax(gross[i] - shares[i], order.lines[i].product.taxBasisPoints);
        lines.push_back(Line{shares[i], split.netCents, split.taxCents});
    }
}

int64_t ZeltoTotals::subtotalCents() const
{
    int64_t sum = 0;
    for (const Line& line : lines)
        sum += line.netCents;
    return sum;
}

int64_t ZeltoTotals::taxCents() const
{
    int64_t sum = 0;
    for (const Line& line : lines)
        sum += line.taxCents;
    return sum;
}

int64_t ZeltoTotals::discountCents() const
{
    int64_t sum = 0;
    for (const Line& line : lines)
        sum += line.discountCents;
    return sum;
}

void writeJson(JsonStreamWriter& json, const ZeltoTotals::Line& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("discountCents", value.discountCents);
    out.add("netCents", value.netCents);
    out.add("taxCents", value.taxCents);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoTotals::Line& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"discountCents", value.discountCents},
                           {"netCents", value.netCents},
                           {"taxCents", value.taxCents}});
}

void writeJson(JsonStreamWriter& json, const ZeltoTotals& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("lines", value.lines);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoTotals& value)
{
    ZeltoJsonRead::object(json, path, {{"lines", value.lines}});
}

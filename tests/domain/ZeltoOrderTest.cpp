/*
 * Checks which orders are accepted and how their totals are split into discount, net and tax.
 * Orders are built from short line shapes, then either broken in one place to see which message
 * validate() gives or passed to ZeltoTotals to compare each line's amounts. The two halves depend
 * on each other: totals are computed here just for orders that validation accepts, and the limits
 * it sets keep the gross within 10^12 cents. Amounts are whole cents and rates are basis points.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/StringPrinter.h"

#include "domain/ZeltoError.h"
#include "domain/ZeltoOrder.h"
#include "domain/ZeltoTotals.h"

namespace {

// Filled by position as price, quantity, override and tax rate, so a tax rate needs an explicit
// std::nullopt before it when there is no override.
struct TestLine {
    int64_t priceCents;
    int64_t quantity;
    std::optional<int64_t> overrideCents = std::nullopt;
    int64_t taxBasisPoints = 0;
};

ZeltoOrder orderOf(const std::vector<TestLine>& shapes, ZeltoDiscount discount = ZeltoDiscount::none())
{
    ZeltoOrder order;
    order.id = QUuid::createUuid();
    // Validation refuses number 0, so an order built here starts from an acceptable one.
    order.number = 1;
    int n = 0;
    for (const TestLine& shape : shapes) {
        ZeltoOrderLine line;
        // Ids run p1, p2 and so on, because two lines with the same product would make the order
        // invalid.
        line.product.id = QStringLiteral("p%1").arg(++n);
        line.product.name = line.product.id;
        line.product.priceCents = shape.priceCents;
        line.product.taxBasisPoints = shape.taxBasisPoints;
        line.quantity = shape.quantity;
        line.priceOverrideCents = shape.overrideCents;
        order.lines.push_back(line);
    }
    order.discount = discount;
    return order;
}

// The message of validate(), or nothing when the order is valid.
std::optional<QString> validationMessage(const ZeltoOrder& order)
{
    try {
        order.validate();
        return std::nullopt;
    } catch (const ZeltoError& error) {
        // Checked here so that each refusal in the tables is also known to be of the invalid kind.
        // Other exception types are not caught and fail the test.
        EXPECT_EQ(error.kind(), ZeltoError::Kind::invalid);
        return error.message();
    }
}

// One message can stand for several rules: this one also answers a number of 0 and a repeated
// product, and the next covers notes, discount reason and sale date. Equal messages therefore do
// not show which rule of a group was broken.
const QString kLines = QStringLiteral("La orden admite hasta 200 productos distintos.");
const QString kTexts = QStringLiteral("Revisa la fecha y la longitud de las notas y del motivo del descuento.");
const QString kProduct = QStringLiteral("Revisa el precio, la cantidad y los impuestos del producto.");
const QString kTotal = QStringLiteral("El total de la orden supera el límite permitido.");
const QString kFixed = QStringLiteral("Revisa el importe del descuento.");
const QString kPercentage = QStringLiteral("El descuento debe estar entre 0 y 100%.");

// The upper limit in cents for a price, an override, a fixed discount and the gross of the whole
// order.
constexpr int64_t kTrillion = 1'000'000'000'000;

}  // namespace

TEST(ZeltoOrderValidation, RefusesWithTheFirstBrokenRule)
{
    struct Case {
        const char* name;
        // Applied to an order that is valid beforehand, so an error comes from this change alone.
        std::function<void(ZeltoOrder&)> change;
        std::optional<QString> message;
    };
    // Repeated 500 times it makes exactly 2'000 units, and one more letter passes the limit.
    // Counting visible characters would give far fewer and let the text through.
    const QString emoji = QString::fromUtf16(u"☕️🥐");  // 1 + 1 + 2 UTF-16 units
    const Case cases[] = {
        {"empty order", [](ZeltoOrder& o) { o.lines.clear(); }, std::nullopt},
        {"number 0", [](ZeltoOrder& o) { o.number = 0; }, kLines},
        {"number 0 wins over bad notes",
         [](ZeltoOrder& o) {
             // Two rules are broken at once; the message shows that the number is checked before
             // the notes.
             o.number = 0;
             o.notes = QString(3'000, u'x');
         },
         kLines},
        {"same product twice", [](ZeltoOrder& o) { o.lines.push_back(o.lines.front()); }, kLines},
        {"notes of 2 000 units", [](ZeltoOrder& o) { o.notes = QString(2'000, u'x'); }, std::nullopt},
        {"notes of 2 001 units", [](ZeltoOrder& o) { o.notes = QString(2'001, u'x'); }, kTexts},
        {"notes counted in UTF-16 units",
         [&](ZeltoOrder& o) { o.notes = emoji.repeated(500) + QStringLiteral("x"); }, kTexts},
        {"reason of 500 units", [](ZeltoOrder& o) { o.discountReason = QString(500, u'x'); }, std::nullopt},
        {"reason of 501 units", [](ZeltoOrder& o) { o.discountReason = QString(501, u'x'); }, kTexts},
        {"infinite sale date",
         [](ZeltoOrder& o) { o.saleDate = ZeltoDate{std::numeric_limits<double>::infinity()}; }, kTexts},
        {"quantity 0", [](ZeltoOrder& o) { o.lines[1].quantity = 0; }, kProduct},
        {"quantity 10 000", [](ZeltoOrder& o) { o.lines[1].quantity = 10'000; }, kProduct},
        {"quantity 9 999", [](ZeltoOrder& o) { o.lines[1].quantity = 9'999; }, std::nullopt},
        {"negative price", [](ZeltoOrder& o) { o.lines[0].product.priceCents = -1; }, kProduct},
        {"price above the limit even with an override",
         [](ZeltoOrder& o) {
             // The product's own price is checked even though the override would replace it in the
             // gross.
             o.lines[0].product.priceCents = kTrillion + 1;
             o.lines[0].priceOverrideCents = 100;
         },
         kProduct},
        {"override above the limit", [](ZeltoOrder& o) { o.lines[0].priceOverrideCents = kTrillion + 1; }, kProduct},
        {"override 0 sells free", [](ZeltoOrder& o) { o.lines[0].priceOverrideCents = 0; }, std::nullopt},
        {"tax above 100 %", [](ZeltoOrder& o) { o.lines[0].product.taxBasisPoints = 10'001; }, kProduct},
        {"negative tax", [](ZeltoOrder& o) { o.lines[0].product.taxBasisPoints = -1; }, kProduct},
        {"huge price and quantity do not overflow",
         [](ZeltoOrder& o) {
             // Multiplying these two would overflow, so price and quantity have to be checked
             // before their product is formed.
             o.lines[0].product.priceCents = std::numeric_limits<int64_t>::max();
             o.lines[0].quantity = std::numeric_limits<int64_t>::max();
         },
         kProduct},
        {"gross of exactly 10^12",
         [](ZeltoOrder& o) {
             o.lines = {o.lines[0]};
             // 250'000'000'000 × 4 is exactly 10^12: the limit itself is still accepted.
             o.lines[0].product.priceCents = kTrillion / 4;
             o.lines[0].quantity = 4;
         },
         std::nullopt},
        {"gross one cent above 10^12",
         [](ZeltoOrder& o) {
             // Each line is within its own limits and only the sum, 10^12 + 1, is too large, so
             // the check has to cover the whole order.
             o.lines[0].product.priceCents = kTrillion;
             o.lines[0].quantity = 1;
             o.lines[1].product.priceCents = 1;
             o.lines[1].quantity = 1;
         },
         kTotal},
        {"fixed discount above the gross", [](ZeltoOrder& o) { o.discount = ZeltoDiscount::fixed(kTrillion); },
         std::nullopt},
        {"fixed discount above 10^12", [](ZeltoOrder& o) { o.discount = ZeltoDiscount::fixed(kTrillion + 1); }, kFixed},
        {"negative fixed discount", [](ZeltoOrder& o) { o.discount = ZeltoDiscount::fixed(-1); }, kFixed},
        {"percentage of 100 %", [](ZeltoOrder& o) { o.discount = ZeltoDiscount::percentage(10'000); }, std::nullopt},
        {"percentage above 100 %", [](ZeltoOrder& o) { o.discount = ZeltoDiscount::percentage(10'001); },
         kPercentage},
        {"negative percentage", [](ZeltoOrder& o) { o.discount = ZeltoDiscount::percentage(-1); }, kPercentage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case so that changes do not add up. Its gross is 2 × 4'900 + 5'500 =
        // 15'300, far less than the fixed discount of 10^12 that is still accepted: a discount may
        // exceed the gross.
        ZeltoOrder order = orderOf({{4'900, 2, std::nullopt, 1'600}, {5'500, 1, std::nullopt, 1'600}});
        c.change(order);
        EXPECT_EQ(validationMessage(order), c.message);
    }
}

TEST(ZeltoOrderValidation, AllowsAtMostTwoHundredDistinctProducts)
{
    // The ids differ and the amounts are small, so between 200 and 201 lines the count alone
    // decides.
    ZeltoOrder order = orderOf(std::vector<TestLine>(200, TestLine{100, 1}));
    EXPECT_EQ(validationMessage(order), std::nullopt);
    order = orderOf(std::vector<TestLine>(201, TestLine{100, 1}));
    EXPECT_EQ(validationMessage(order), kLines);
}

TEST(ZeltoOrder, FolioAndUnits)
{
    ZeltoOrder order = orderOf({{100, 2}, {100, 5}});
    order.number = 428;
    EXPECT_EQ(order.folio(), QStringLiteral("#00428"));
    order.number = 42;
    EXPECT_EQ(order.folio(), QStringLiteral("#00042"));
    // Folios are padded with zeros to five digits, but longer numbers are kept whole.
    order.number = 123456;
    EXPECT_EQ(order.folio(), QStringLiteral("#123456"));
    EXPECT_EQ(order.units(), 7);
    EXPECT_EQ(orderOf({}).units(), 0);
}

TEST(ZeltoTotals, SpreadsTheDiscountByLargestRemainderAndTakesTaxOutHalfUp)
{
    struct Case {
        const char* name;
        std::vector<TestLine> lines;
        ZeltoDiscount discount;
        // Each expected line reads discount, net, tax, and the three add up to the line's gross.
        std::vector<ZeltoTotals::Line> expected;
    };
    // Each line first gets its share of the discount rounded down, and the cents left over go to
    // the largest remainders, the earlier line winning a tie. With 100 over 333, 333 and 334 the
    // shares are 33.3, 33.3 and 33.4, so the third line gets the spare cent. Tax comes out after
    // the discount: 300 left at 1'600 gives a net of 259 and a tax of 41. In the last case a share
    // multiplies two numbers near 10^12, and that product of about 10^24 does not fit in 64 bits.
    const Case cases[] = {
        {"no lines", {}, ZeltoDiscount::fixed(500), {}},
        {"equal remainders: the leftover cent goes to the first line",
         {{100, 1}, {100, 1}, {100, 1}},
         ZeltoDiscount::fixed(100),
         {{34, 66, 0}, {33, 67, 0}, {33, 67, 0}}},
        {"two leftover cents on three equal lines",
         {{100, 1}, {100, 1}, {100, 1}},
         ZeltoDiscount::fixed(200),
         {{67, 33, 0}, {67, 33, 0}, {66, 34, 0}}},
        {"largest remainder wins over the earlier line",
         {{1, 1}, {1'000, 1}},
         ZeltoDiscount::fixed(1),
         {{0, 1, 0}, {1, 999, 0}}},
        {"earlier, larger remainder",
         {{1'000, 1}, {1, 1}},
         ZeltoDiscount::fixed(1),
         {{1, 999, 0}, {0, 1, 0}}},
        {"several tax rates, leftover to the largest remainder",
         {{333, 1, std::nullopt, 1'600}, {333, 1, std::nullopt, 800}, {334, 1, std::nullopt, 0}},
         ZeltoDiscount::fixed(100),
         {{33, 259, 41}, {33, 278, 22}, {34, 300, 0}}},
        {"percentage of mixed rates",
         {{11'600, 1, std::nullopt, 1'600}, {5'400, 2, std::nullopt, 800}, {5'000, 1, std::nullopt, 0}},
         ZeltoDiscount::percentage(1'000),
         {{1'160, 9'000, 1'440}, {1'080, 9'000, 720}, {500, 4'500, 0}}},
        {"quantity and override make the gross",
         {{9'999, 3, 2'500, 1'600}},
         ZeltoDiscount::none(),
         {{0, 6'466, 1'034}}},
        {"percentage rounds half up: 99.5 becomes 100", {{995, 1}}, ZeltoDiscount::percentage(1'000), {{100, 895, 0}}},
        {"percentage rounds half up: 99.4 becomes 99", {{994, 1}}, ZeltoDiscount::percentage(1'000), {{99, 895, 0}}},
        {"fixed discount above the gross takes exactly the gross",
         {{300, 1, std::nullopt, 1'600}, {200, 1, std::nullopt, 1'600}},
         ZeltoDiscount::fixed(800),
         {{300, 0, 0}, {200, 0, 0}}},
        {"percentage of 100 %", {{11'600, 1, std::nullopt, 1'600}}, ZeltoDiscount::percentage(10'000), {{11'600, 0, 0}}},
        {"net rounded half up at 16 %", {{100, 1, std::nullopt, 1'600}}, ZeltoDiscount::none(), {{0, 86, 14}}},
        {"exact 16 %", {{11'600, 1, std::nullopt, 1'600}}, ZeltoDiscount::none(), {{0, 10'000, 1'600}}},
        {"share products beyond 64 bits",
         {{kTrillion - 1, 1}, {1, 1}},
         ZeltoDiscount::fixed(kTrillion - 1),
         {{kTrillion - 2, 1, 0}, {1, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZeltoOrder order = orderOf(c.lines, c.discount);
        // Fatal, so totals are not computed for a case that validation would refuse.
        ASSERT_EQ(validationMessage(order), std::nullopt);
        const ZeltoTotals totals(order);
        EXPECT_EQ(totals.lines, c.expected);

        // Summed apart from ZeltoTotals, from the lines themselves, to give the next check an
        // independent figure.
        int64_t gross = 0;
        for (const ZeltoOrderLine& line : order.lines)
            gross += line.grossCents();
        // No cent may be lost or gained when the discount is spread, even when a fixed discount is
        // cut down to the gross: 800 off 500 must leave a discount of 500 and a total of 0.
        EXPECT_EQ(totals.totalCents() + totals.discountCents(), gross);
        EXPECT_EQ(totals.totalCents(), totals.subtotalCents() + totals.taxCents());
    }
}

/*
 * Checks that the parts of a sale's payment add up to its total and carry the details their method
 * allows. A table of inputs goes through validate(), which returns quietly for an accepted payment
 * and throws a ZeltoConnectedSaleWireError for a refused one; the kind of that error is what each
 * row compares. A second test reads amounts back by method and pins the names that methods have on
 * the wire.
 */
#include <gtest/gtest.h>

#include "connected/sale/wire/ZeltoConnectedSalePaymentInput.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"

namespace {

using Method = ZeltoConnectedSalePaymentMethod;
using Part = ZeltoConnectedSalePaymentPart;

TEST(ZeltoConnectedSalePaymentInput, PartsAreCheckedAgainstTheTotal)
{
    const std::optional<QString> customer = QString("cus-1");
    struct Case {
        const char* name;
        ZeltoConnectedSalePaymentInput input;
        int64_t total;
        std::optional<ZeltoConnectedSaleWireError::Case> failure;
    };
    const auto cash = [](int64_t cents, std::optional<int64_t> received = std::nullopt) {
        return Part{Method::cash, cents, received, std::nullopt, std::nullopt};
    };
    const auto card = [](int64_t cents) { return Part{Method::card, cents, std::nullopt, QString("AUTH-1"), std::nullopt}; };
    const auto invalidPayment = ZeltoConnectedSaleWireError::Case::invalidPayment;
    // Cash received is what the customer hands over, so 1000 against 500 applied passes and 400
    // does not. The flag that closes each input means payment on delivery: it allows the parts to
    // fall short of the total, but 501 against 500 is still refused. The parts of the negative row
    // sum to exactly 500 (501 - 1), so the sum cannot catch it; it is refused as invalidQuote, not
    // as invalidPayment.
    const Case cases[] = {
        {"cash with change", {{cash(500, 1000)}, {}, false}, 500, std::nullopt},
        {"cash and card", {{cash(200), card(300)}, {}, false}, 500, std::nullopt},
        {"paid on delivery, nothing now", {{}, {}, true}, 500, std::nullopt},
        {"nothing now without delivery", {{}, {}, false}, 500, invalidPayment},
        {"short without delivery", {{cash(499)}, {}, false}, 500, invalidPayment},
        {"above the total", {{cash(501)}, {}, true}, 500, invalidPayment},
        {"two cash parts", {{cash(200), cash(300)}, {}, false}, 500, invalidPayment},
        {"a part of 0", {{cash(500), card(0)}, {}, false}, 500, invalidPayment},
        {"a negative part", {{cash(501), card(-1)}, {}, false}, 500, ZeltoConnectedSaleWireError::Case::invalidQuote},
        {"credit with customer", {{{Method::credit, 500, {}, {}, {}}}, customer, false}, 500, std::nullopt},
        {"credit without customer", {{{Method::credit, 500, {}, {}, {}}}, {}, false}, 500, invalidPayment},
        {"credit on delivery", {{{Method::credit, 500, {}, {}, {}}}, customer, true}, 500, invalidPayment},
        {"less cash received than applied", {{cash(500, 400)}, {}, false}, 500, invalidPayment},
        {"card with cash received", {{{Method::card, 500, 600, QString("AUTH-1"), {}}}, {}, false}, 500, invalidPayment},
        {"card with its own amount received", {{{Method::card, 500, 500, QString("AUTH-1"), {}}}, {}, false}, 500, std::nullopt},
        {"transfer with proof", {{{Method::transfer, 500, {}, QString("SPEI-1"), 9}}, {}, false}, 500, std::nullopt},
        {"card with proof", {{{Method::card, 500, {}, QString("AUTH-1"), 9}}, {}, false}, 500, invalidPayment},
        {"cash with a reference", {{{Method::cash, 500, {}, QString("X-1"), {}}}, {}, false}, 500, invalidPayment},
        {"credit with proof", {{{Method::credit, 500, {}, {}, 9}}, customer, false}, 500, invalidPayment},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.input.validate(c.total);
            EXPECT_EQ(c.failure, std::nullopt);
        } catch (const ZeltoConnectedSaleWireError& error) {
            // A throw in a row that expects success fails here too, because a kind never equals an
            // empty optional.
            EXPECT_EQ(std::optional(error.kind()), c.failure);
        }
    }
}

TEST(ZeltoConnectedSalePaymentInput, FirstPartsAndWireNames)
{
    // The card part comes first, so the cash accessors have to look for their method instead of
    // taking the first part.
    const ZeltoConnectedSalePaymentInput input{
        {{Method::card, 300, {}, QString("A-1"), {}}, {Method::cash, 200, 500, {}, {}}}, {}, false};
    EXPECT_EQ(input.cardAmountCents(), 300);
    EXPECT_EQ(input.cashAmountCents(), 200);
    EXPECT_EQ(input.cashReceivedCents(), 500);
    EXPECT_EQ(ZeltoConnectedSalePaymentInput{}.cashReceivedCents(), 0);
    // The wire name differs from the enumerator, and the enumerator's own word is not accepted
    // when read back.
    EXPECT_EQ(rawValue(Method::credit), "store_credit");
    EXPECT_EQ(saleWirePaymentMethod("store_credit"), Method::credit);
    EXPECT_EQ(saleWirePaymentMethod("credit"), std::nullopt);
}

}  // namespace

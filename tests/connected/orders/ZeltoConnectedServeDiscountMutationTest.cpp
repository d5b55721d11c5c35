/*
 * Checks the path and body that each discount mutation turns into, and what it refuses to send.
 * The factories request(), decision() and cancel() take invalid values without throwing;
 * destination() checks them and throws an Error, which is why the table can hold invalid
 * mutations. Nothing is sent anywhere.
 */
#include <gtest/gtest.h>

#include "connected/orders/ZeltoConnectedServeDiscountError.h"
#include "connected/orders/ZeltoConnectedServeDiscountMutation.h"

namespace {

using Mutation = ZeltoConnectedServeDiscountMutation;
using Error = ZeltoConnectedServeDiscountError;

ZeltoConnectedSaleItem item(int64_t discount)
{
    // The gross is 3500 times 2, or 7000 cents, so the 7001 used below is the first discount above
    // it.
    return {7, "CAF", "Café", 3500, 2, "standard", discount, std::nullopt};
}

TEST(ZeltoConnectedServeDiscountMutation, Destinations)
{
    // The blanks around the reason are not sent.
    const auto request = Mutation::request({item(500)}, "  Cliente frecuente ").destination();
    EXPECT_EQ(request.first, "/api/mobile/pos/discount-approvals");
    EXPECT_EQ(*request.second,
              QByteArray(R"({"lines":[{"id":7,"sku":"CAF","name":"Café","price":3500,"qty":2,"taxCategory":"standard","discountCents":500}],"reason":"Cliente frecuente"})"));
    const auto decision = Mutation::decision("apr-1", ZeltoConnectedServeDiscountDecision::rejected, "No procede").destination();
    EXPECT_EQ(decision.first, "/api/mobile/pos/discount-approvals/apr-1/decision");
    EXPECT_EQ(*decision.second, QByteArray(R"({"decision":"rejected","comment":"No procede"})"));
    const auto cancel = Mutation::cancel("apr-1").destination();
    EXPECT_EQ(cancel.first, "/api/mobile/pos/discount-approvals/apr-1/cancel");
    // A cancellation has no body at all, as opposed to an empty JSON object.
    EXPECT_FALSE(cancel.second);

    struct Case {
        const char* name;
        Mutation mutation;
        Error::Case failure;
    };
    // Lengths are taken after trimming, so the four characters of " ok " count as two. The id is
    // judged before the comment: the row where both are wrong ends in invalidResponse, not in
    // needsDecisionReason.
    const Case cases[] = {
        {"a reason of two characters", Mutation::request({item(500)}, " ok "), Error::Case::needsReason},
        {"a reason of 501 characters", Mutation::request({item(500)}, QString(501, 'a')), Error::Case::needsReason},
        {"lines without discount", Mutation::request({item(0)}, "Cliente"), Error::Case::invalidResponse},
        {"a discount above the gross", Mutation::request({item(7001)}, "Cliente"), Error::Case::invalidResponse},
        {"501 lines", Mutation::request(std::vector<ZeltoConnectedSaleItem>(501, item(1)), "Cliente"), Error::Case::invalidResponse},
        {"a bad id with a short comment", Mutation::decision("apr/1", ZeltoConnectedServeDiscountDecision::approved, "x"),
         Error::Case::invalidResponse},
        {"a short comment", Mutation::decision("apr-1", ZeltoConnectedServeDiscountDecision::approved, "si"),
         Error::Case::needsDecisionReason},
        {"a cancellation of a bad id", Mutation::cancel(QString(129, 'a')), Error::Case::invalidResponse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.mutation.destination();
            ADD_FAILURE() << "accepted";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), c.failure);
        }
    }
}

}  // namespace

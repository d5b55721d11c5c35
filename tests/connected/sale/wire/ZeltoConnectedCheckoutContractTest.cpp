/*
 * Pins the value types a checkout passes around: payment parts, sale states, methods, options,
 * terminal phases and the stored customer. Most checks build a value and compare it whole, so they
 * depend on equality covering the fields. The customer test also goes through JSON bytes and back,
 * since that form must be readable later.
 */
#include <gtest/gtest.h>

#include "connected/sale/wire/ZeltoConnectedCheckoutCustomer.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutInput.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutOptions.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutTerminalStatus.h"
#include "connected/sale/wire/ZeltoConnectedSaleState.h"
#include "platform/JsonValue.h"

namespace {

using Tender = ZeltoConnectedCheckoutTender;
using CheckoutMethod = ZeltoConnectedCheckoutMethod;

// Change is worked out from a single received amount, so later cash parts are not added in. In the
// first row the card part is skipped and the first cash part gives 20,000, not its own amount of
// 5,000 nor the 24,000 both cash parts would make.
TEST(ZeltoConnectedCheckoutInput, ReceivedCashIsTheFirstCashPart)
{
    struct Case {
        const char* name;
        std::vector<ZeltoConnectedCheckoutPart> parts;
        int64_t received;
    };
    const Case cases[] = {
        {"first cash part wins",
         {{Tender::card, 10'000, {}, QString("4242"), {}}, {Tender::cash, 5'000, 20'000, {}, {}},
          {Tender::cash, 3'000, 4'000, {}, {}}},
         20'000},
        {"without a received amount, the amount", {{Tender::cash, 7'500, {}, {}, {}}}, 7'500},
        {"no cash part", {{Tender::transfer, 7'500, {}, QString("SPEI1"), 12}}, 0},
        {"no parts", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // between macro arguments.
        EXPECT_EQ((ZeltoConnectedCheckoutInput{CheckoutMethod::mixed, c.parts, {}}.receivedCents()), c.received);
    }
}

TEST(ZeltoConnectedSaleState, EqualOnlyInCaseAndValue)
{
    const ZeltoConnectedSaleQuoteDisplay display{"r-1", 1000, 160, 1160, 0, {}, false};
    // Both states hold the same display, so only the case can make them differ.
    EXPECT_NE(ZeltoConnectedSaleState::quoted(display), ZeltoConnectedSaleState::charging(display));
    EXPECT_EQ(ZeltoConnectedSaleState::quoted(display), ZeltoConnectedSaleState::quoted(display));
    EXPECT_EQ(ZeltoConnectedSaleState::recovery("A"), ZeltoConnectedSaleState::recovery("A"));
    EXPECT_NE(ZeltoConnectedSaleState::recovery("A"), ZeltoConnectedSaleState::recovery("B"));
    // A default-constructed state is the editing one, so code that never sets a state starts
    // there.
    EXPECT_EQ(ZeltoConnectedSaleState::editing(), ZeltoConnectedSaleState());
    EXPECT_NE(ZeltoConnectedSaleState::editing(), ZeltoConnectedSaleState::quoting());
    EXPECT_EQ(ZeltoConnectedSaleState::charging(display).quote()->id, "r-1");

    ZeltoConnectedSaleReceiptDisplay zeroPaid{"F-1", 1160, 2000, 840, CheckoutMethod::cash, 0, 0, QString("doc-1"), {}};
    // The copy differs in paidCents alone, so the inequality rests on that field: a value that is
    // present, even zero, is not equal to none.
    ZeltoConnectedSaleReceiptDisplay noPaid = zeroPaid;
    noPaid.paidCents.reset();
    EXPECT_NE(zeroPaid, noPaid);
}

// Matching is case-sensitive. A whole checkout can be "mixed", but one tender can't, so that word
// gives nothing for Tender.
TEST(ZeltoConnectedCheckoutMethod, RawValuesAreExact)
{
    EXPECT_EQ(fromRaw<CheckoutMethod>("cod"), CheckoutMethod::cod);
    EXPECT_EQ(fromRaw<CheckoutMethod>("Cash"), std::nullopt);
    EXPECT_EQ(fromRaw<CheckoutMethod>("CASH"), std::nullopt);
    EXPECT_EQ(fromRaw<Tender>("credit"), Tender::credit);
    EXPECT_EQ(fromRaw<Tender>("mixed"), std::nullopt);
    std::vector<std::string_view> raws;
    for (const CheckoutMethod method : ZeltoConnectedCheckoutMethods::allCases)
        raws.push_back(rawValue(method));
    // Vectors compare in order, so moving an entry in allCases fails here just as renaming one
    // does.
    EXPECT_EQ(raws, (std::vector<std::string_view>{"cash", "card", "transfer", "mixed", "cod", "credit"}));
}

TEST(ZeltoConnectedCheckoutOptions, CashOnlyOffersCashAlone)
{
    ZeltoConnectedCheckoutOptions expected;
    expected.cashEnabled = true;
    EXPECT_EQ(ZeltoConnectedCheckoutOptions::cashOnly(), expected);
    // The equality above would still hold if manual card became enabled by default, because
    // expected starts from the same defaults. This line catches that.
    EXPECT_FALSE(ZeltoConnectedCheckoutOptions::cashOnly().manualCardEnabled);
}

TEST(ZeltoConnectedCheckoutTerminalPhase, TitlesAndSymbols)
{
    using Phase = ZeltoConnectedCheckoutTerminalPhase;
    // The review title says the charge is still being looked into, while verifiedNoCharge states
    // that no charge was confirmed; the two must not be swapped.
    EXPECT_EQ(title(Phase::needsReview), "Cobro en revisión");
    EXPECT_EQ(symbol(Phase::needsReview), "exclamationmark.shield");
    EXPECT_EQ(title(Phase::verifiedNoCharge), "Sin cargo confirmado");
    EXPECT_EQ(symbol(Phase::declined), "creditcard.trianglebadge.exclamationmark");
    EXPECT_EQ(symbol(Phase::approved), "checkmark.circle");
}

TEST(ZeltoConnectedCheckoutCustomer, StoredFormIsStrict)
{
    const ZeltoConnectedCheckoutCustomer customer{"cus_1", "Ana", true, 500'000, 12'000};
    const QByteArray stored = writeJsonBytes(toJson(customer));
    EXPECT_EQ(ZeltoConnectedJson::fromJson<ZeltoConnectedCheckoutCustomer>(parseJson(stored.toStdString())), customer);

    // An unknown key is ignored, so a stored customer with additional fields can still be read.
    const JsonValue extra = parseJson(std::string_view(
        R"({"id":"cus_1","name":"Ana","creditEnabled":true,"creditLimitCents":500000,"creditBalanceCents":12000,"x":1})"));
    EXPECT_EQ(ZeltoConnectedJson::fromJson<ZeltoConnectedCheckoutCustomer>(extra), customer);

    // One defect per row: a missing limit, a boolean given as text, and a null name. None of them
    // falls back to a default.
    const char* broken[] = {
        R"({"id":"cus_1","name":"Ana","creditEnabled":true,"creditBalanceCents":12000})",
        R"({"id":"cus_1","name":"Ana","creditEnabled":"true","creditLimitCents":500000,"creditBalanceCents":12000})",
        R"({"id":"cus_1","name":null,"creditEnabled":true,"creditLimitCents":500000,"creditBalanceCents":12000})",
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        // Parsing happens inside the macro too, so a row that is not well-formed JSON would pass
        // for the wrong reason.
        EXPECT_ANY_THROW(ZeltoConnectedJson::fromJson<ZeltoConnectedCheckoutCustomer>(parseJson(std::string_view(text))));
    }
}

}  // namespace

/*
 * Exercises both directions of a sale quote: the request body built from a cart, and the service's
 * reply, which is accepted only when it agrees with that cart. reply() holds one consistent answer
 * for coffeeAndTea(), and the tests replace top-level keys of it to break or bend one rule at a
 * time. The cart, the hash constant and the reply literal share their numbers, so a change to one
 * needs the others changed too. Replies for a table are also matched against its handoff, which
 * brings the expected tip, the discount and the approval rules into play.
 */
#include <gtest/gtest.h>

#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"
#include "domain/ZeltoError.h"

namespace {

using WireError = ZeltoConnectedSaleWireError;
using Items = std::vector<ZeltoConnectedSaleItem>;

// Has to equal the quoteHash written out in reply(), 64 letters c.
const QString kQuoteHash(64, 'c');

// The coffee line comes to 1000 x 2 - 100 = 1900 and the tea to 500, which are the nets that
// reply() states. The order matters too, since reply lines are matched to the cart by position.
Items coffeeAndTea()
{
    return {{7, "CAF", "Café", 1000, 2, "standard", 100, std::nullopt}, {9, "TE", "Té", 500, 1, "exento", {}, {}}};
}

// A tax-exclusive version 2 quote of coffeeAndTea(): 1900 + 304 tax and
// 500 exempt, with `changes` set at the top level.
QByteArray reply(const char* changes = "{}")
{
    // The tax is 1900 x 0.16 = 304 and the total 2400 + 304 = 2704. Some amounts are digit strings
    // and others integers, so even an unchanged reply takes both forms through the parser.
    JsonValue json = parseJson(std::string_view(
        R"({"subtotal":2400,"taxTotal":"304","total":2704,"version":2,"pricingMode":"taxExclusive",)"
        R"("context":{"roundingMode":"perLine","quoteHash":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc"},)"
        R"("lines":[{"id":7,"net":1900,"tax":304,"gross":"2204","taxLines":[{"code":"IVA","name":"IVA 16%","rate":0.16,"amount":304,"inclusive":false}]},)"
        R"({"id":9,"net":500,"tax":0,"gross":500,"taxLines":[]}],)"
        R"("taxSummary":[{"code":"IVA","name":"IVA 16%","rate":0.16,"amount":"304","base":1900}]})"));
    // Each key replaces the whole value of that name, without merging: a test that changes one
    // field of "lines" or "context" has to spell out the rest of it.
    const JsonValue set = parseJson(std::string_view(changes));
    for (const auto& [key, value] : set.object())
        json.set(key, value);
    return writeJsonBytes(json);
}

// The parameters take the tip first, while the handoff's initializer takes the discount before the
// tip; table(500, 200) is a tip of 500 and a discount of 200.
ZeltoConnectedServeHandoff table(std::optional<int64_t> tip = std::nullopt, std::optional<int64_t> discount = std::nullopt)
{
    ZeltoConnectedServeHandoff serve{"reg-1", "acc-1", QString(64, 'e'), std::nullopt, std::nullopt, discount, tip, std::nullopt};
    return serve;
}

// Catches wire errors alone. An exception of another type passes through and fails the test, so
// nullopt means that the call really returned.
std::optional<WireError::Case> wireFailure(const auto& call)
{
    try {
        call();
        return std::nullopt;
    } catch (const WireError& error) {
        return error.kind();
    }
}

TEST(ZeltoConnectedSaleQuote, RequestBodiesAreSortedAndChecked)
{
    // Keys come out in alphabetical order, the slash is escaped, and the absent discount leaves no
    // key behind.
    EXPECT_EQ(ZeltoConnectedSaleWire::quoteRequest({coffeeAndTea()[1]}, QString("cus/1"), std::nullopt).toStdString(),
              R"({"customer":{"documentId":"cus\/1"},"lines":[{"id":9,"name":"Té","price":500,"qty":1,"sku":"TE","taxCategory":"exento"}]})");
    const auto handed = ZeltoConnectedSaleWire::quoteRequest(coffeeAndTea(), std::nullopt, table(500));
    EXPECT_TRUE(handed.startsWith(R"({"lines":[{"discountCents":100,"id":7,)"));
    EXPECT_TRUE(handed.contains(R"("serveHandoff":{"accountId":"acc-1",)"));

    auto charged = table();
    charged.terminalCardCents = 100;
    const auto badLine = Items{{7, "CAF", " ", 1000, 1, "standard", {}, {}}};
    const std::pair<const char*, std::function<QByteArray()>> refusals[] = {
        {"no lines", [] { return ZeltoConnectedSaleWire::quoteRequest({}, {}, {}); }},
        {"201 lines", [] { return ZeltoConnectedSaleWire::quoteRequest(Items(201, coffeeAndTea()[1]), {}, {}); }},
        {"a customer id with a blank", [] { return ZeltoConnectedSaleWire::quoteRequest(coffeeAndTea(), QString("cus 1"), {}); }},
        {"a line without a name", [&] { return ZeltoConnectedSaleWire::quoteRequest(badLine, {}, {}); }},
    };
    for (const auto& [name, call] : refusals)
        EXPECT_EQ(wireFailure(call), WireError::Case::invalidItems) << name;
    // The cart is valid here; the terminal card amount on the handoff is what gets refused, hence
    // a different kind from the rows above.
    EXPECT_EQ(wireFailure([&] { ZeltoConnectedSaleWire::quoteRequest(coffeeAndTea(), {}, charged); }),
              WireError::Case::invalidIntent);
}

TEST(ZeltoConnectedSaleQuote, RepliesAreTiedToTheCart)
{
    const auto quote = ZeltoConnectedSaleWire::quote(reply(), coffeeAndTea(), {}, {});
    EXPECT_EQ(quote.totalCents, 2704);
    EXPECT_EQ(quote.taxCents, 304);
    EXPECT_EQ(quote.quoteHash, kQuoteHash);
    EXPECT_EQ(quote.roundingMode, ZeltoConnectedSaleQuote::RoundingMode::perLine);
    EXPECT_EQ(quote.lines[0].taxLines->at(0).rate, *ZeltoDecimal::parse("0.16"));
    EXPECT_EQ(quote.taxSummary[0].baseCents, 1900);
    EXPECT_EQ(quote.tipCents, 0);
    // Digit strings and integers are one amount.
    EXPECT_EQ(ZeltoConnectedSaleWire::quote(reply(R"({"subtotal":"2400","taxTotal":304})"), coffeeAndTea(), {}, {}), quote);
    // The codable form reads back as the same quote.
    EXPECT_EQ(ZeltoConnectedJson::fromJson<ZeltoConnectedSaleQuote>(toJson(quote)), quote);

    // Several rows keep the sums right so that one rule is left to catch them. The tip row adds up
    // (2704 + 500 = 3204) but there is no table to owe a tip. With subtotal 2401 the total 2705
    // fits, yet the lines still sum to 2400. In the last row 1901 + 499 is 2400, but the coffee's
    // base in the cart is 1900. Other rows swap the line order, drop tax lines that version 2
    // needs, contradict the cart's discount of 100, or give a second hash that differs from the
    // one in "context".
    const char* refused[] = {
        R"({"quoteHash":"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"})",
        R"({"total":27.04})",
        R"({"total":"27.04"})",
        R"({"tipCents":500,"total":3204})",
        R"({"version":3})",
        R"({"version":1,"pricingMode":"perLine"})",
        R"({"context":{"roundingMode":null},"quoteHash":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc"})",
        R"({"lines":[{"id":7,"net":1900,"tax":304,"gross":2204},{"id":9,"net":500,"tax":0,"gross":500,"taxLines":[]}]})",
        R"({"lines":[{"id":9,"net":500,"tax":0,"gross":500,"taxLines":[]},{"id":7,"net":1900,"tax":304,"gross":2204,"taxLines":[{"code":"IVA","name":"IVA","rate":0.16,"amount":304,"inclusive":false}]}]})",
        R"({"lines":[{"id":7,"net":1900,"tax":304,"gross":2204,"taxLines":[{"code":"IVA","name":"IVA","rate":1.01,"amount":304,"inclusive":false}]},{"id":9,"net":500,"tax":0,"gross":500,"taxLines":[]}]})",
        R"({"taxSummary":[{"code":"","name":"IVA","rate":0.16,"amount":304}]})",
        R"({"taxSummary":[{"code":"IVA","name":"IVA","rate":-0.01,"amount":304}]})",
        R"({"subtotal":2401,"total":2705})",
        R"({"lineDiscountCents":[0,0]})",
        R"({"lines":[{"id":7,"net":1901,"tax":304,"gross":2205,"taxLines":[{"code":"IVA","name":"IVA","rate":0.16,"amount":304,"inclusive":false}]},{"id":9,"net":499,"tax":0,"gross":499,"taxLines":[]}]})",
    };
    for (const char* changes : refused)
        EXPECT_EQ(wireFailure([&] { ZeltoConnectedSaleWire::quote(reply(changes), coffeeAndTea(), {}, {}); }),
                  WireError::Case::invalidQuote)
            << changes;
    // A rate of exactly one and a version 1 quote without tax lines pass.
    const auto lines = Items{{9, "TE", "Té", 500, 1, "exento", {}, {}}};
    // The body has no version, quote hash or summary base, so a reply may leave these out.
    EXPECT_NO_THROW(ZeltoConnectedSaleWire::quote(
        R"({"subtotal":500,"taxTotal":0,"total":500,"lines":[{"id":9,"net":500,"tax":0,"gross":500}],"taxSummary":[{"code":"X","name":"X","rate":1,"amount":0}]})",
        lines, {}, {}));
}

TEST(ZeltoConnectedSaleQuote, TableTipsAndDiscountVerdicts)
{
    // Tax-inclusive lines that differ from the cart's base pass only for a
    // table, whose amounts the table service owns.
    const char* inclusive =
        R"({"pricingMode":"taxInclusive","version":1,"tipCents":500,"total":3204,"lines":[{"id":7,"net":1900,"tax":304,"gross":2204},{"id":9,"net":500,"tax":0,"gross":500}]})";
    EXPECT_EQ(wireFailure([&] { ZeltoConnectedSaleWire::quote(reply(inclusive), coffeeAndTea(), {}, {}); }),
              WireError::Case::invalidQuote);
    EXPECT_EQ(ZeltoConnectedSaleWire::quote(reply(inclusive), coffeeAndTea(), table(500), {}).tipCents, 500);
    // A table's tip has to match exactly: the reply's 500 is refused when the handoff says 400.
    EXPECT_EQ(wireFailure([&] { ZeltoConnectedSaleWire::quote(reply(inclusive), coffeeAndTea(), table(400), {}); }),
              WireError::Case::invalidQuote);

    // Turns the outcome into text, so that one comparison tells a discount ruling, with its
    // message for the cashier, from a plain mismatch of the quote.
    const auto verdict = [&](const char* outcome, const ZeltoConnectedServeHandoff& serve,
                             std::optional<QString> approval) -> QString {
        const std::string changes = std::string(R"({"pricingMode":"taxInclusive","version":1,"tipCents":500,"total":3204,"discountEvaluation":{"outcome":")")
            + outcome + R"("}})";
        try {
            ZeltoConnectedSaleWire::quote(reply(changes.c_str()), coffeeAndTea(), serve, approval);
            return "accepted";
        } catch (const ZeltoError& error) {
            return error.description();
        } catch (const WireError& error) {
            return error.description();
        }
    };
    const QString needsApproval = "El descuento requiere una autorización vigente. Vuelve a Mesas de Vivid.";
    EXPECT_EQ(verdict("allowed", table(500), {}), "accepted");
    // An approval_required outcome passes only with both a discount on the handoff and an approval
    // id. Without the id the cashier is told to get one; with an id but no discount there is
    // nothing to approve, and the quote itself is refused.
    EXPECT_EQ(verdict("approval_required", table(500, 200), QString("apr-1")), "accepted");
    EXPECT_EQ(verdict("approval_required", table(500, 200), {}), needsApproval);
    EXPECT_EQ(verdict("approval_required", table(500), QString("apr-1")), WireError(WireError::Case::invalidQuote).description());
    // An outcome the code does not know is handled as needing approval, never as allowed.
    EXPECT_EQ(verdict("maybe", table(500), {}), needsApproval);
    EXPECT_EQ(verdict("blocked", table(500), {}), "El descuento supera el máximo permitido. Revisa la precuenta de Vivid.");
}

}  // namespace

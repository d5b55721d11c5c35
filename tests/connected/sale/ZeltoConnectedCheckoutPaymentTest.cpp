/*
 * Exercises the checkout's payment rules, its list of options and its customer search against a
 * scripted service. The helpers normalized and options run the code under test over the fixture's
 * transport and hand back the error text, which is empty on success, while an optional result
 * takes the value. Scripted answers stay in place until a test replaces them, so the tests with
 * several steps depend on the order of those steps. Request counts separate the refusals decided
 * from the input alone from the others.
 */
#include "SaleStepsFixture.h"
#include "connected/sale/ZeltoConnectedCheckoutPayment.h"

// What the checkout may offer and what it may send, read through the real
// account from the fake service.

namespace {

namespace Payment = ZeltoConnectedCheckoutPayment;
using Tender = ZeltoConnectedCheckoutTender;
using Method = ZeltoConnectedCheckoutMethod;
using Part = ZeltoConnectedCheckoutPart;

// Shared by all the cases where method, parts and total do not fit together; TenderRules also uses
// it to pick the cases that must cause no request.
const QString kInvalidPayment = "Revisa que los importes y las referencias correspondan al medio de pago elegido.";
// One sentence covers an exceeded limit, a customer of another branch and a record with the wrong
// id, so the text alone does not tell which check refused.
const QString kCredit = "El importe supera el crédito disponible del cliente.";

// Must match the terminal the fixture offers in every field: the options test compares it whole,
// and a copy that differs only in its name is refused as no longer available.
const ZeltoConnectedTerminal kCheckoutPaymentClip{"clip:T-1", ZeltoConnectedTerminalProvider::clip, "T-1", "Caja 1", true, true,
                                   ZeltoConnectedTerminal::Assignment::branch};

// The defaults describe a usable account with no holder. The empty holder is deliberate input too:
// the instructions expected below go from the bank's name straight to the CLABE, with no blank
// line between.
JsonValue settings(bool enabled, const char* bank = "Banco Norte", const char* holder = "", const char* clabe = "012180001234567891",
                   const char* instructions = "Envía tu comprobante.")
{
    return JsonValue(JsonValue::Object{
        {"settings", JsonValue(JsonValue::Object{{"enabled", JsonValue(enabled)},
                                                 {"bank_name", QString(bank)},
                                                 {"account_holder", QString(holder)},
                                                 {"clabe", QString(clabe)},
                                                 {"instructions", QString(instructions)}})}});
}

class CheckoutPaymentTest : public SaleStepsTest {
protected:
    // Starts each test with transfers enabled and customer cus-1 having 100000 - 70000 = 30000
    // cents of credit left, the limit the credit cases are built around.
    void SetUp() override
    {
        SaleStepsTest::SetUp();
        operations.answer("GET", "/api/mobile/pos/transfer/settings", FakeService::Reply::json(200, settings(true)));
        // Limit 1000.00, 700.00 of it used.
        customer(R"({"documentId":"cus-1","name":"Ana","credit_limit":100000,"credit_balance":70000})");
        // Asked for cus-2, the service answers with the record of cus-1. Its limit of 100000 with
        // no balance would cover the 30000 charged, so only the id that does not match can cause
        // the refusal.
        operations.answer("GET", "/api/crm/customers/cus-2",
                          FakeService::Reply::text(200, R"({"data":{"documentId":"cus-1","name":"Ana","credit_limit":100000}})"));
    }
    // Takes the bare record as JSON and wraps it in "data". A later call replaces the earlier
    // answer for cus-1, which lets one test walk through several versions of the same customer.
    void customer(const char* record)
    {
        operations.answer("GET", "/api/crm/customers/cus-1",
                          FakeService::Reply::text(200, QByteArray(R"({"data":)") + record + "}"));
    }
    // Returns the error text, or an empty string when the payment was accepted. The same transport
    // serves for both of the first two arguments, and the branch is fixed to branch-1, which the
    // customer's branch is later held against.
    QString normalized(const ZeltoConnectedCheckoutInput& input, int64_t total, std::optional<ZeltoConnectedTerminal> chosen = {},
                       bool tableService = false, std::optional<ZeltoConnectedSalePaymentInput>* result = nullptr)
    {
        return run(Payment::normalizedPayment(&*transport, &*transport, input, total, owner(), chosen, tableService, "branch-1"),
                   result);
    }
    // Table service is off unless asked for; turning it on is what removes credit and payment on
    // delivery from the result.
    QString options(std::optional<ZeltoConnectedCheckoutOptions>* result, bool tableService = false)
    {
        return run(Payment::paymentOptions(&*transport, &*transport, owner().scope(), tableService), result);
    }
};

// Only tender and amount are set. The remaining fields stay empty, so a case is decided by its
// amounts, method, customer and terminal.
Part part(Tender tender, int64_t cents)
{
    return {tender, cents, std::nullopt, std::nullopt, std::nullopt};
}

// Runs each row through normalized in one fixture, so the rows share the service's answers and
// differ only in their input.
TEST_F(CheckoutPaymentTest, TenderRules)
{
    struct Case {
        const char* name;
        ZeltoConnectedCheckoutInput input;
        int64_t total;
        std::optional<ZeltoConnectedTerminal> chosen;
        bool tableService;
        QString expected;
    };
    // Amounts are in cents. The credit part of 30000 is exactly what cus-1 has left, which makes
    // it the largest accepted amount and 30001 the first one refused.
    const auto cash = part(Tender::cash, 5000);
    const auto card = part(Tender::card, 4000);
    const auto transfer = part(Tender::transfer, 1000);
    const auto credit = part(Tender::credit, 30000);
    const std::optional<QString> ana = QString("cus-1");
    // The accepted mixed row adds up to its total, 6000 + 4000 = 10000. On delivery the parts may
    // fall short of it, as 2000 of 5000 does, and an order of 0 in cash takes no part at all, not
    // even one of 1 cent.
    const Case cases[] = {
        {"cash", {Method::cash, {cash}, {}}, 5000, {}, false, ""},
        {"cash of an order of 0 without parts", {Method::cash, {}, {}}, 0, {}, false, ""},
        {"cash of an order of 0 with 1 cent", {Method::cash, {part(Tender::cash, 1)}, {}}, 0, {}, false, kInvalidPayment},
        {"cash paid by card", {Method::cash, {card}, {}}, 4000, {}, false, kInvalidPayment},
        {"mixed cash and card", {Method::mixed, {part(Tender::cash, 6000), card}, {}}, 10000, {}, false, ""},
        {"mixed of two cash parts", {Method::mixed, {cash, cash}, {}}, 10000, {}, false, kInvalidPayment},
        {"mixed of one part", {Method::mixed, {cash}, {}}, 5000, {}, false, kInvalidPayment},
        {"five parts", {Method::mixed, {cash, card, transfer, credit, cash}, ana}, 90000, {}, false, kInvalidPayment},
        {"a part of 0", {Method::cash, {part(Tender::cash, 0)}, {}}, 5000, {}, false, kInvalidPayment},
        {"a part above 10^12 cents", {Method::cash, {part(Tender::cash, 1'000'000'000'001)}, {}}, 5000, {}, false, kInvalidPayment},
        {"on delivery, partly in cash", {Method::cod, {part(Tender::cash, 2000)}, {}}, 5000, {}, false, ""},
        {"on delivery with credit", {Method::cod, {credit}, ana}, 30000, {}, false, kInvalidPayment},
        {"on delivery at a table", {Method::cod, {}, {}}, 5000, {}, true, kInvalidPayment},
        {"credit at a table", {Method::credit, {credit}, ana}, 30000, {}, true, kInvalidPayment},
        {"credit within the limit", {Method::credit, {credit}, ana}, 30000, {}, false, ""},
        {"credit over the limit", {Method::credit, {part(Tender::credit, 30001)}, ana}, 30001, {}, false, kCredit},
        {"credit without a customer", {Method::credit, {credit}, {}}, 30000, {}, false,
         "Selecciona un cliente con crédito habilitado."},
        {"credit for a customer read back with another id", {Method::credit, {credit}, QString("cus-2")}, 30000, {}, false, kCredit},
        {"card on the terminal", {Method::card, {card}, {}}, 4000, kCheckoutPaymentClip, false, ""},
        {"card on a terminal renamed since",
         {Method::card, {card}, {}}, 4000, ZeltoConnectedTerminal{kCheckoutPaymentClip.key, kCheckoutPaymentClip.provider, kCheckoutPaymentClip.reference, "Caja 2", true, true, kCheckoutPaymentClip.assignment},
         false, "La terminal ya no está disponible para este operador. Actualiza las terminales autorizadas."},
        {"a terminal chosen for cash", {Method::cash, {cash}, {}}, 5000, kCheckoutPaymentClip, false,
         "Revisa los datos del cobro antes de enviarlo a la terminal."},
        {"card by typed reference", {Method::card, {card}, {}}, 4000, {}, false, ""},
        {"transfer", {Method::transfer, {transfer}, {}}, 1000, {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the call, because the count runs on through the rows and only the difference
        // belongs to this one.
        const int before = traffic();
        std::optional<ZeltoConnectedSalePaymentInput> payment;
        EXPECT_EQ(normalized(c.input, c.total, c.chosen, c.tableService, &payment), c.expected);
        // A payment that contradicts itself must be refused without a request. The other refusals
        // are not held to this, since limits and terminals depend on what the service answers.
        if (c.expected == kInvalidPayment) {
            EXPECT_EQ(traffic(), before) << "refused before asking the service";
        }
        // A refused row produces no payment, so the checks below would fail on it for the wrong
        // reason.
        if (!c.expected.isEmpty())
            continue;
        ASSERT_TRUE(payment);
        // Asserted, not just expected: the loop below indexes the input's parts with the payment's
        // positions.
        ASSERT_EQ(payment->parts.size(), c.input.parts.size());
        // Parts keep their order and amounts, so nothing is merged, split or rounded on the way.
        for (std::size_t i = 0; i < payment->parts.size(); ++i)
            EXPECT_EQ(payment->parts[i].amountCents, c.input.parts[i].amountCents);
        // Holds for rows without a customer too, where both sides are empty.
        EXPECT_EQ(payment->customerID, c.input.customerID);
        // The flag follows the method alone: a delivery order with a cash part of 2000 still
        // counts as one.
        EXPECT_EQ(payment->cod, c.input.method == Method::cod);
    }
}

// Changes one answer at a time and repeats the same payment, so each new sentence can be traced to
// that change.
TEST_F(CheckoutPaymentTest, WhatTheCompanyAndTheCustomerAllow)
{
    const ZeltoConnectedCheckoutInput transfer{Method::transfer, {part(Tender::transfer, 1000)}, {}};
    operations.answer("GET", "/api/mobile/pos/transfer/settings", FakeService::Reply::json(200, settings(false)));
    EXPECT_EQ(normalized(transfer, 1000), "La transferencia está deshabilitada para esta empresa.");

    // A card payment with no terminal chosen counts as a manual card, which the account can switch
    // off separately.
    const ZeltoConnectedCheckoutInput manual{Method::card, {part(Tender::card, 1000)}, {}};
    const_cast<JsonValue*>(&sales->availability)->set("manualCardEnabled", JsonValue(false));
    EXPECT_EQ(normalized(manual, 1000), "La tarjeta manual está deshabilitada para esta cuenta.");

    // The same credit sentence for a customer of another branch.
    const ZeltoConnectedCheckoutInput credit{Method::credit, {part(Tender::credit, 30000)}, QString("cus-1")};
    // One cent more used leaves 100000 - 70001 = 29999, one short of the 30000 asked for.
    customer(R"({"documentId":"cus-1","name":"Ana","credit_limit":100000,"credit_balance":70001})");
    EXPECT_EQ(normalized(credit, 30000), kCredit);
    // The limit would cover the amount here; the refusal comes from branch-2, as the payment is
    // made for branch-1.
    customer(R"({"documentId":"cus-1","name":"Ana","credit_limit":100000,"branch":{"documentId":"branch-2"}})");
    EXPECT_EQ(normalized(credit, 30000), kCredit);
    // Without its documentId the record cannot be checked against the customer asked for, so this
    // reads as a bad response and not as missing credit.
    customer(R"({"name":"Ana","credit_limit":100000})");
    EXPECT_EQ(normalized(credit, 30000), "Quembino devolvió una respuesta que Zelto no pudo verificar.");
    // A missing balance counts as 0 and a missing branch does not exclude the customer, so the
    // full 100000 is available.
    customer(R"({"documentId":"cus-1","name":"Ana","credit_limit":100000})");
    EXPECT_EQ(normalized(credit, 30000), "");
}

// A source that fails removes its own tender and leaves the call successful. The expected value is
// edited along with the answers, so each step builds on the one before.
TEST_F(CheckoutPaymentTest, OptionsDegradeToWhatCouldBeRead)
{
    std::optional<ZeltoConnectedCheckoutOptions> read;
    EXPECT_EQ(options(&read), "");
    // The single terminal offered is also the preferred one, and the transfer text joins the
    // bank's name, the CLABE and the instructions by line breaks.
    ZeltoConnectedCheckoutOptions expected{true, true, true, true, true, true, {kCheckoutPaymentClip}, QString("clip:T-1"),
                                          QString("Banco Norte\nCLABE: 012180001234567891\nEnvía tu comprobante.")};
    EXPECT_EQ(read, expected);

    // Settings that do not decode switch transfers off; card and cash stay.
    operations.answer("GET", "/api/mobile/pos/transfer/settings",
                      FakeService::Reply::text(200, R"({"settings":{"bank_name":"Banco Norte"}})"));
    EXPECT_EQ(options(&read, true), "");
    expected.transferEnabled = false;
    expected.transferInstructions.reset();
    // Table service causes this pair, not the unreadable settings; both changes are checked in one
    // call.
    expected.creditEnabled = expected.codEnabled = false;
    EXPECT_EQ(read, expected);

    // Manual card only, and then no card at all.
    sales->availability.set("terminals", JsonValue(JsonValue::Array{}));
    // With no terminal left, the manual card alone keeps cards on offer and there is no key to
    // prefer.
    EXPECT_EQ(options(&read), "");
    EXPECT_TRUE(read->cardEnabled);
    EXPECT_TRUE(read->manualCardEnabled);
    EXPECT_EQ(read->preferredTerminalKey, std::nullopt);
    sales->availability.set("manualCardEnabled", JsonValue(false));
    EXPECT_EQ(options(&read), "");
    EXPECT_FALSE(read->cardEnabled);
    // A failed availability request is not reported as an error: cards go and cash stays.
    operations.answer("GET", "/api/mobile/pos/card/availability", FakeService::Reply::json(500, JsonValue::emptyObject()));
    EXPECT_EQ(options(&read), "");
    EXPECT_FALSE(read->cardEnabled);
    EXPECT_TRUE(read->cashEnabled);
}

// Luis belongs to branch-2 and is left out. The others show how a name is formed: first and last
// name are joined when there is no full name, and surrounding spaces are trimmed.
TEST_F(CheckoutPaymentTest, CustomerSearchKeepsTheUsableRecords)
{
    operations.answer("GET", "/api/crm/customers",
                      FakeService::Reply::text(200, R"({"data":[{"documentId":"cus-1","firstName":"Ana","lastName":"Pérez"},)"
                                                    R"({"documentId":"cus-2","name":"Luis","branch":{"documentId":"branch-2"}},)"
                                                    R"({"documentId":"cus-3","name":"  Eva  ","credit_limit":50000}]})"));
    std::optional<std::vector<ZeltoConnectedCheckoutCustomer>> found;
    EXPECT_EQ(run(Payment::searchCustomers(&*transport, owner().scope(), "a"), &found), "");
    // Eva's limit of 50000 turns her credit flag on, while Ana, with no limit in her record, gets
    // false and zeros.
    EXPECT_EQ(found, (std::vector<ZeltoConnectedCheckoutCustomer>{{"cus-1", "Ana Pérez", false, 0, 0}, {"cus-3", "Eva", true, 50000, 0}}));
}

}  // namespace
